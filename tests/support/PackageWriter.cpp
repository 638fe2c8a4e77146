#include "support/PackageWriter.h"

#include <cstring>
#include <stdexcept>

namespace test {

namespace {

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void SetU32(std::vector<uint8_t>* out, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Here(const std::vector<uint8_t>& out) { return static_cast<uint32_t>(out.size()); }

// Starts a chunk and returns the offset of its length field.
uint32_t BeginChunk(std::vector<uint8_t>* out, const std::string& tag) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(tag[i]));
  uint32_t at = Here(*out);
  PutU32(out, 0);
  return at;
}
void EndChunk(std::vector<uint8_t>* out, uint32_t lengthAt) { SetU32(out, lengthAt, Here(*out) - lengthAt - 4); }

// u32 length, the bytes, a NUL, padding to 4. Returns the offset of the text.
uint32_t PutString(std::vector<uint8_t>* out, const std::string& s) {
  PutU32(out, static_cast<uint32_t>(s.size()));
  uint32_t text = Here(*out);
  out->insert(out->end(), s.begin(), s.end());
  out->push_back(0);
  while (out->size() % 4) out->push_back(0);
  return text;
}

void PutWords(std::vector<uint8_t>* out, const std::vector<uint32_t>& words) {
  for (uint32_t w : words) PutU32(out, w);
}

}  // namespace

uint32_t Package::u32At(uint32_t offset) const {
  if (offset + 4 > image.size()) throw std::out_of_range("offset past the image");
  uint32_t v;
  std::memcpy(&v, image.data() + offset, 4);
  return v;
}

const uint32_t* Package::codeEntryTable() const {
  return reinterpret_cast<const uint32_t*>(image.data() + codeChunkBody + 4);
}
uint32_t Package::codeCount() const { return u32At(codeChunkBody); }

const uint32_t* Package::stringTable() const {
  return reinterpret_cast<const uint32_t*>(image.data() + stringChunkBody + 4);
}
uint32_t Package::stringCount() const { return u32At(stringChunkBody); }

const uint32_t* Package::wordsOf(int32_t codeIndex) const {
  uint32_t at = bytecodeOffsets.at(static_cast<size_t>(codeIndex));
  return at ? reinterpret_cast<const uint32_t*>(image.data() + at) : nullptr;
}

uint32_t PackageWriter::addString(const std::string& text) {
  strings_.push_back(text);
  return static_cast<uint32_t>(strings_.size() - 1);
}

void PackageWriter::addStrings(const std::vector<std::string>& texts) {
  for (const auto& t : texts) addString(t);
}

int32_t PackageWriter::addCode(const CodeEntryInfo& entry) {
  if (entry.words.size() * 4 > INT32_MAX) throw std::invalid_argument("bytecode too long");
  if (entry.argumentCount > 0x1FFF) throw std::invalid_argument("argument count does not fit 13 bits");
  if (entry.argumentFlags > 7) throw std::invalid_argument("argument flags do not fit 3 bits");
  if (format_ == CodeFormat::Old) {
    if (entry.locals || entry.argumentCount || entry.argumentFlags || entry.codeFlags)
      throw std::invalid_argument("the old code-entry format has no locals, argument or flag fields");
    if (entry.sharesWordsWith >= 0) throw std::invalid_argument("old-format entries carry their own bytecode");
  }
  if (entry.sharesWordsWith >= 0) {
    size_t other = static_cast<size_t>(entry.sharesWordsWith);
    if (other >= code_.size() || empty_[other] || code_[other].sharesWordsWith >= 0)
      throw std::invalid_argument("sharesWordsWith must name an earlier entry with its own bytecode");
  }
  code_.push_back(entry);
  empty_.push_back(false);
  return static_cast<int32_t>(code_.size() - 1);
}

int32_t PackageWriter::addCode(const std::string& name, const std::vector<uint32_t>& words, uint16_t locals,
                               uint16_t argumentCount) {
  CodeEntryInfo e;
  e.name = name;
  e.words = words;
  e.locals = locals;
  e.argumentCount = argumentCount;
  return addCode(e);
}

int32_t PackageWriter::addEmptyCodeSlot() {
  code_.emplace_back();
  empty_.push_back(true);
  return static_cast<int32_t>(code_.size() - 1);
}

void PackageWriter::addChunk(const std::string& tag, std::vector<uint8_t> body) {
  if (tag.size() != 4) throw std::invalid_argument("chunk tags are four characters");
  chunks_.emplace_back(tag, std::move(body));
}

int32_t PackageWriter::addScript(const std::string& name, uint32_t codeWord) {
  scripts_.push_back({false, false, name, codeWord, {}});
  return static_cast<int32_t>(scripts_.size() - 1);
}

int32_t PackageWriter::addScriptText(const std::string& name, const std::string& text) {
  scripts_.push_back({false, true, name, 0, text});
  return static_cast<int32_t>(scripts_.size() - 1);
}

int32_t PackageWriter::addEmptyScript() {
  scripts_.push_back({true, false, {}, 0, {}});
  return static_cast<int32_t>(scripts_.size() - 1);
}

void PackageWriter::addGlobalInit(uint32_t codeIndex) { globals_.push_back(codeIndex); }

void PackageWriter::setGeneralInfo(uint32_t flags, int32_t gameId, const std::string& displayName,
                                   const std::string& projectName) {
  hasGeneral_ = true;
  generalFlags_ = flags;
  gameId_ = gameId;
  displayName_ = displayName;
  projectName_ = projectName;
}

Package PackageWriter::build() const {
  Package pkg;
  pkg.format = format_;
  std::vector<uint8_t>& out = pkg.image;
  out.insert(out.end(), {'F', 'O', 'R', 'M'});
  PutU32(&out, 0);

  // The general record's names live in the string pool: patched below.
  uint32_t generalBody = 0;
  if (hasGeneral_) {
    uint32_t at = BeginChunk(&out, "GEN8");
    generalBody = Here(out);
    pkg.chunkBodies["GEN8"] = generalBody;
    PutU32(&out, generalFlags_);
    PutU32(&out, static_cast<uint32_t>(gameId_));
    PutU32(&out, 0);
    PutU32(&out, 0);
    EndChunk(&out, at);
  }

  // Strings: the table lists the added strings; code names live in the same
  // pool without a table entry, so string indices stay the caller's.
  uint32_t strg = BeginChunk(&out, "STRG");
  pkg.stringChunkBody = Here(out);
  pkg.chunkBodies["STRG"] = Here(out);
  PutU32(&out, static_cast<uint32_t>(strings_.size()));
  uint32_t table = Here(out);
  for (size_t i = 0; i < strings_.size(); ++i) PutU32(&out, 0);
  for (size_t i = 0; i < strings_.size(); ++i) {
    uint32_t text = PutString(&out, strings_[i]);
    SetU32(&out, table + static_cast<uint32_t>(4 * i), text - 4);
  }
  pkg.nameOffsets.assign(code_.size(), 0);
  for (size_t i = 0; i < code_.size(); ++i)
    if (!empty_[i]) pkg.nameOffsets[i] = PutString(&out, code_[i].name);
  std::vector<uint32_t> scriptName(scripts_.size(), 0), scriptText(scripts_.size(), 0);
  for (size_t i = 0; i < scripts_.size(); ++i) {
    if (scripts_[i].empty) continue;
    scriptName[i] = PutString(&out, scripts_[i].name);
    if (scripts_[i].hasText) scriptText[i] = PutString(&out, scripts_[i].text);
  }
  if (hasGeneral_) {
    SetU32(&out, generalBody + 8, PutString(&out, displayName_));
    SetU32(&out, generalBody + 12, PutString(&out, projectName_));
  }
  EndChunk(&out, strg);

  if (!omitCode_) writeCodeChunk(&pkg);

  if (!scripts_.empty()) {
    uint32_t at = BeginChunk(&out, "SCPT");
    pkg.chunkBodies["SCPT"] = Here(out);
    PutU32(&out, static_cast<uint32_t>(scripts_.size()));
    uint32_t table = Here(out);
    for (size_t i = 0; i < scripts_.size(); ++i) PutU32(&out, 0);
    pkg.scriptRecordOffsets.assign(scripts_.size(), 0);
    for (size_t i = 0; i < scripts_.size(); ++i) {
      if (scripts_[i].empty) continue;
      pkg.scriptRecordOffsets[i] = Here(out);
      SetU32(&out, table + static_cast<uint32_t>(4 * i), Here(out));
      PutU32(&out, scriptName[i]);
      PutU32(&out, scripts_[i].hasText ? scriptText[i] : scripts_[i].codeWord);
    }
    EndChunk(&out, at);
  }
  if (!globals_.empty()) {
    uint32_t at = BeginChunk(&out, "GLOB");
    pkg.chunkBodies["GLOB"] = Here(out);
    PutU32(&out, static_cast<uint32_t>(globals_.size()));
    for (uint32_t index : globals_) PutU32(&out, index);
    EndChunk(&out, at);
  }

  for (const auto& [tag, body] : chunks_) {
    uint32_t at = BeginChunk(&out, tag);
    pkg.chunkBodies.emplace(tag, Here(out));
    out.insert(out.end(), body.begin(), body.end());
    EndChunk(&out, at);
  }
  SetU32(&out, 4, Here(out) - 8);
  return pkg;
}

void PackageWriter::writeCodeChunk(Package* pkgOut) const {
  Package& pkg = *pkgOut;
  std::vector<uint8_t>& out = pkg.image;
  uint32_t codeChunk = BeginChunk(&out, "CODE");
  pkg.codeChunkBody = Here(out);
  pkg.chunkBodies["CODE"] = Here(out);
  PutU32(&out, static_cast<uint32_t>(code_.size()));
  uint32_t entryTable = Here(out);
  for (size_t i = 0; i < code_.size(); ++i) PutU32(&out, 0);
  pkg.codeEntryOffsets.assign(code_.size(), 0);
  pkg.bytecodeOffsets.assign(code_.size(), 0);
  std::vector<uint32_t> relativeFieldAt(code_.size(), 0);
  for (size_t i = 0; i < code_.size(); ++i) {
    if (empty_[i]) continue;
    const CodeEntryInfo& e = code_[i];
    uint32_t entry = Here(out);
    pkg.codeEntryOffsets[i] = entry;
    SetU32(&out, entryTable + static_cast<uint32_t>(4 * i), entry);
    PutU32(&out, pkg.nameOffsets[i]);
    const std::vector<uint32_t>& words =
        e.sharesWordsWith >= 0 ? code_[static_cast<size_t>(e.sharesWordsWith)].words : e.words;
    PutU32(&out, static_cast<uint32_t>(words.size() * 4));
    if (format_ == CodeFormat::Old) {
      pkg.bytecodeOffsets[i] = Here(out);
      PutWords(&out, words);
      continue;
    }
    PutU16(&out, e.locals);
    PutU16(&out, static_cast<uint16_t>(e.argumentCount | e.argumentFlags << 13));
    relativeFieldAt[i] = Here(out);
    PutU32(&out, 0);
    PutU32(&out, e.codeFlags);
  }
  if (format_ == CodeFormat::New) {
    // Bytecode blocks after the entries; a sharing entry points at its owner's block.
    for (size_t i = 0; i < code_.size(); ++i) {
      if (empty_[i] || code_[i].sharesWordsWith >= 0) continue;
      pkg.bytecodeOffsets[i] = Here(out);
      PutWords(&out, code_[i].words);
      // An empty block must not share its address with the next block: code
      // blocks are told apart by the address of their words.
      if (code_[i].words.empty()) PutU32(&out, 0);
    }
    for (size_t i = 0; i < code_.size(); ++i) {
      if (empty_[i]) continue;
      if (code_[i].sharesWordsWith >= 0) pkg.bytecodeOffsets[i] = pkg.bytecodeOffsets[static_cast<size_t>(code_[i].sharesWordsWith)];
      SetU32(&out, relativeFieldAt[i], pkg.bytecodeOffsets[i] - relativeFieldAt[i]);
    }
  }
  EndChunk(&out, codeChunk);
}

}  // namespace test
