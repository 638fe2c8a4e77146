/*
 * Builds a package image in memory: a "FORM" container whose chunks hold tables of offsets to
 * records, code words and texts. The add and set calls only collect data in the writer; build()
 * does the work on a copy and returns the image with a map of where things landed. Chunk bodies
 * are first written with zero placeholders plus lists of labels and fixups, since an offset is
 * unknown until every chunk has its place. build() then lays the chunks out, turns labels into
 * image offsets, patches the placeholders, and last threads the reference chains through the code
 * words and fills in the container size.
 */
#include "support/PackageWriter.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

namespace test {

namespace {

// Generated labels share one package-wide map with the labels a test sets itself, and a later
// label of the same name replaces an earlier one. The "$" prefixes keep the kinds apart, so code
// entry 3 and script 3 become "$entry3" and "$script3".
std::string EntryLabel(size_t i) { return "$entry" + std::to_string(i); }
std::string BlockLabel(size_t i) { return "$block" + std::to_string(i); }
std::string ScriptLabel(size_t i) { return "$script" + std::to_string(i); }
std::string TableStringLabel(size_t i) { return "$string" + std::to_string(i); }
std::string VariableLabel(const std::string& name) { return "$vari:" + name; }
std::string FunctionLabel(const std::string& name) { return "$func:" + name; }

// Stores the low byte first whatever the host's byte order. The four bytes must already exist:
// this overwrites and never grows the vector.
void Put32(std::vector<uint8_t>* out, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Goes through memcpy because the offset need not be aligned for a uint32_t. It takes the host's
// byte order, so it mirrors Put32 on a little-endian host.
uint32_t Get32(const std::vector<uint8_t>& out, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, out.data() + at, 4);
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// ChunkBody

ChunkBody& ChunkBody::u8(uint8_t v) {
  data_.push_back(v);
  return *this;
}
ChunkBody& ChunkBody::u16(uint16_t v) {
  data_.push_back(static_cast<uint8_t>(v));
  data_.push_back(static_cast<uint8_t>(v >> 8));
  return *this;
}
ChunkBody& ChunkBody::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) data_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}
// The low half goes first, which together with u32 makes the whole value little-endian.
ChunkBody& ChunkBody::u64(uint64_t v) {
  u32(static_cast<uint32_t>(v));
  return u32(static_cast<uint32_t>(v >> 32));
}
// Stores the float's bit pattern, not a converted integer: 60.0f is 0x42700000 and is written as
// the bytes 00 00 70 42.
ChunkBody& ChunkBody::f32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return u32(bits);
}
ChunkBody& ChunkBody::bytes(const std::vector<uint8_t>& b) {
  data_.insert(data_.end(), b.begin(), b.end());
  return *this;
}
// The fixup is recorded before the placeholder is written, so size() is still the offset of the
// field itself. build() interns the text and replaces the zero; an empty text is interned like any
// other here, so callers wanting "none" write a plain 0 instead.
ChunkBody& ChunkBody::text(const std::string& s) {
  fixups_.push_back({size(), Fix::Text, s});
  return u32(0);
}
// An empty label records no fixup, so the zero stays in the image for good. A label that is never
// defined makes build() throw when it resolves the fixup.
ChunkBody& ChunkBody::ref(const std::string& label) {
  if (!label.empty()) fixups_.push_back({size(), Fix::Ref, label});
  return u32(0);
}
ChunkBody& ChunkBody::relative(const std::string& label) {
  fixups_.push_back({size(), Fix::Relative, label});
  return u32(0);
}
// Names the current end of the body, that is, the next byte to be written, so it must be called
// before the thing it labels.
ChunkBody& ChunkBody::label(const std::string& name) {
  labels_.emplace_back(name, size());
  return *this;
}
// Counts from the start of this body, not of the image: a body of 5 bytes gets 3 zeros, one of 8
// gets none.
ChunkBody& ChunkBody::align4() {
  while (data_.size() % 4) data_.push_back(0);
  return *this;
}
ChunkBody& ChunkBody::cstring(const std::string& s) {
  data_.insert(data_.end(), s.begin(), s.end());
  data_.push_back(0);
  return *this;
}
// Needs at + 4 to lie within size(), as nothing is appended. A field that also has a fixup is
// overwritten again by build().
void ChunkBody::set32(uint32_t at, uint32_t v) { Put32(&data_, at, v); }

// ---------------------------------------------------------------------------
// Package

uint32_t Package::u32At(uint32_t offset) const {
  // The sum is done in 64 bits because it could wrap in 32: offset 0xFFFFFFFE plus 4 would become
  // 2 and pass. In an 8-byte image offset 4 is the last one accepted.
  if (static_cast<uint64_t>(offset) + 4 > image.size()) throw std::out_of_range("offset past the image");
  return Get32(image, offset);
}

// Skips the count word, so element i belongs to code index i. The pointer leads into the image
// vector and lives only as long as that buffer.
const uint32_t* Package::codeEntryTable() const {
  return reinterpret_cast<const uint32_t*>(image.data() + codeChunkBody + 4);
}
uint32_t Package::codeCount() const { return u32At(codeChunkBody); }

const uint32_t* Package::stringTable() const {
  return reinterpret_cast<const uint32_t*>(image.data() + stringChunkBody + 4);
}
uint32_t Package::stringCount() const { return u32At(stringChunkBody); }

// A negative index turns into a huge size_t, so at() throws for it as it does for one past the
// end. An empty code slot has offset 0 and gives nullptr.
const uint32_t* Package::wordsOf(int32_t codeIndex) const {
  uint32_t at = bytecodeOffsets.at(static_cast<size_t>(codeIndex));
  return at ? reinterpret_cast<const uint32_t*>(image.data() + at) : nullptr;
}

uint32_t Package::label(const std::string& name) const {
  auto it = labels.find(name);
  if (it == labels.end()) throw std::out_of_range("no label " + name);
  return it->second;
}

// ---------------------------------------------------------------------------
// PackageWriter

const std::vector<std::string>& PackageWriter::DefaultOrder() {
  static const std::vector<std::string> order = {"GEN8", "OPTN", "LANG", "EXTN", "SOND", "AGRP", "SPRT", "BGND", "PATH",
                                                 "SCPT", "GLOB", "SHDR", "FONT", "TMLN", "OBJT", "ACRV", "SEQN", "TAGS",
                                                 "ROOM", "DAFL", "EMBI", "TPAG", "TGIN", "CODE", "VARI", "FUNC", "FEAT",
                                                 "STRG", "TXTR", "AUDO", "PSYS", "PSEM", "FEDS", "UILR", "KVEN"};
  return order;
}

uint32_t PackageWriter::addString(const std::string& text) {
  strings_.push_back(text);
  return static_cast<uint32_t>(strings_.size() - 1);
}

void PackageWriter::addStrings(const std::vector<std::string>& texts) {
  for (const auto& t : texts) addString(t);
}

// Everything is checked before either vector grows, so a rejected entry leaves the writer
// unchanged and uses up no index. code_ and empty_ must stay the same length, since both are read
// by code index.
int32_t PackageWriter::addCode(const CodeEntryInfo& entry) {
  if (entry.words.size() * 4 > INT32_MAX) throw std::invalid_argument("bytecode too long");
  if (entry.argumentCount > 0x1FFF) throw std::invalid_argument("argument count does not fit 13 bits");
  if (entry.argumentFlags > 7) throw std::invalid_argument("argument flags do not fit 3 bits");
  if (entry.entryOffset % 4 != 0) throw std::invalid_argument("entry offsets are multiples of 4");
  if (format_ == CodeFormat::Old) {
    if (entry.locals || entry.argumentCount || entry.argumentFlags || entry.entryOffset)
      throw std::invalid_argument("the old code-entry format has no locals, argument or entry-offset fields");
    if (entry.sharesWordsWith >= 0) throw std::invalid_argument("old-format entries carry their own bytecode");
  }
  // The new entry is not in code_ yet, so it cannot name itself. Refusing an entry that itself
  // shares keeps sharing one step deep; writeCode and build() rely on this and look up the owner
  // just once.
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

// Carries the program's name sites along, which the overload taking bare words leaves empty.
// Without them build() has nothing to chain for this code.
int32_t PackageWriter::addProgram(const std::string& name, const Program& program, uint16_t locals,
                                  uint16_t argumentCount) {
  CodeEntryInfo e;
  e.name = name;
  e.words = program.words;
  e.locals = locals;
  e.argumentCount = argumentCount;
  e.variableSites = program.variableSites;
  e.functionSites = program.functionSites;
  return addCode(e);
}

// Uses up a code index, so later entries keep their numbers. The default entry only fills the
// place; empty_ is what makes the writers skip it.
int32_t PackageWriter::addEmptyCodeSlot() {
  code_.emplace_back();
  empty_.push_back(true);
  return static_cast<int32_t>(code_.size() - 1);
}

void PackageWriter::addChunk(const std::string& tag, std::vector<uint8_t> body) { chunk(tag).bytes(body); }

// The reference points into extra_, so it holds only until the next chunk() or addChunk() call,
// which may move the elements. Finish one body before starting another.
ChunkBody& PackageWriter::chunk(const std::string& tag) {
  if (tag.size() != 4) throw std::invalid_argument("chunk tags are four characters");
  extra_.push_back({tag, {}});
  return extra_.back().body;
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
void PackageWriter::addGameEnd(uint32_t codeIndex) { gameEnd_.push_back(codeIndex); }

// Only the low byte of flags is kept, in debugDisabled: 0x102 stores 2. The header's own flags
// word is left as it was.
void PackageWriter::setGeneralInfo(uint32_t flags, int32_t gameId, const std::string& displayName,
                                   const std::string& projectName) {
  header_.debugDisabled = static_cast<uint8_t>(flags);
  header_.gameId = gameId;
  header_.displayName = displayName;
  header_.name = projectName;
}

// Also switches linking on, so naming one variable is enough to get both the "VARI" and "FUNC"
// chunks. A repeated name is ignored, because two records would claim the same label.
void PackageWriter::addVariable(const std::string& name) {
  link_ = true;
  if (std::find(variables_.begin(), variables_.end(), name) == variables_.end()) variables_.push_back(name);
}

void PackageWriter::addFunction(const std::string& name) {
  link_ = true;
  if (std::find(functions_.begin(), functions_.end(), name) == functions_.end()) functions_.push_back(name);
}

// Only stores the numbers. They reach the image when linking is on and the format is New, as the
// old variable chunk has no such words.
void PackageWriter::setVariableCounts(uint32_t globals, uint32_t instances, uint32_t maxLocals) {
  globalCount_ = globals;
  instanceCount_ = instances;
  maxLocals_ = maxLocals;
}

// The fields are positional, so the zero runs matter as much as the values: dropping one shifts
// all that follows. The room count falls at body offset 128, and with no rooms the game speed sits
// at 172. The name is written twice, but both fields get the same offset because texts are
// interned once.
void PackageWriter::writeHeader(ChunkBody* b) const {
  const GeneralHeader& h = header_;
  const int version = h.version >= 0 ? h.version : (format_ == CodeFormat::New ? 17 : 14);
  auto textOrNone = [&](const std::string& s) -> ChunkBody& { return s.empty() ? b->u32(0) : b->text(s); };
  b->u8(h.debugDisabled).u8(static_cast<uint8_t>(version)).u16(0);
  textOrNone(h.name);
  textOrNone(h.configName);
  b->u32(h.lastInstanceId).u32(h.secondIdCounter).i32(h.gameId);
  for (uint32_t w : h.identifier) b->u32(w);
  textOrNone(h.name);
  for (int i = 0; i < 4; ++i) b->u32(0);
  b->u32(h.width).u32(h.height).u32(h.flags);
  for (int i = 0; i < 7; ++i) b->u32(0);
  textOrNone(h.displayName);
  b->u32(0).u32(0).u64(h.facilityMask).u32(0).u32(h.debuggerPort);
  b->u32(static_cast<uint32_t>(h.roomOrder.size()));
  for (uint32_t room : h.roomOrder) b->u32(room);
  for (int i = 0; i < 10; ++i) b->u32(0);
  b->f32(h.gameSpeed);
}

void PackageWriter::writeCode(ChunkBody* b) const {
  b->u32(static_cast<uint32_t>(code_.size()));
  // The table needs one word per index, empty slots included, or later entries would move to other
  // indices.
  for (size_t i = 0; i < code_.size(); ++i) b->ref(empty_[i] ? std::string() : EntryLabel(i));
  for (size_t i = 0; i < code_.size(); ++i) {
    if (empty_[i]) continue;
    const CodeEntryInfo& e = code_[i];
    const std::vector<uint32_t>& words =
        e.sharesWordsWith >= 0 ? code_[static_cast<size_t>(e.sharesWordsWith)].words : e.words;
    // The length is in bytes: 3 words give 12. A sharing entry writes the length of its owner's
    // words, not of its own ignored ones.
    b->label(EntryLabel(i)).text(e.name).u32(static_cast<uint32_t>(words.size() * 4));
    // In the old format the words follow the length directly, so the block label sits inside the
    // entry and no second pass is needed.
    if (format_ == CodeFormat::Old) {
      b->label(BlockLabel(i));
      for (uint32_t w : words) b->u32(w);
      continue;
    }
    // The shift binds tighter than the or, so flags land in the top 3 bits: count 2 with flags 1
    // gives 0x2002.
    b->u16(e.locals).u16(static_cast<uint16_t>(e.argumentCount | e.argumentFlags << 13));
    // The distance counts from this field, not from the start of the entry. A sharing entry aims
    // at its owner's block label, since it gets no block of its own.
    b->relative(BlockLabel(e.sharesWordsWith >= 0 ? static_cast<size_t>(e.sharesWordsWith) : i)).u32(e.entryOffset);
  }
  if (format_ == CodeFormat::New) {
    // Bytecode blocks after the entries.
    for (size_t i = 0; i < code_.size(); ++i) {
      if (empty_[i] || code_[i].sharesWordsWith >= 0) continue;
      b->label(BlockLabel(i));
      for (uint32_t w : code_[i].words) b->u32(w);
      // An empty block must not share its address with the next block: code
      // blocks are told apart by the address of their words.
      if (code_[i].words.empty()) b->u32(0);
    }
  }
}

// Every record is two words, a name offset followed by either a code word as given or the offset
// of the script's text. Empty entries keep a zero in the table and get no record.
void PackageWriter::writeScripts(ChunkBody* b) const {
  b->u32(static_cast<uint32_t>(scripts_.size()));
  for (size_t i = 0; i < scripts_.size(); ++i) b->ref(scripts_[i].empty ? std::string() : ScriptLabel(i));
  for (size_t i = 0; i < scripts_.size(); ++i) {
    const ScriptEntry& s = scripts_[i];
    if (s.empty) continue;
    b->label(ScriptLabel(i)).text(s.name);
    if (s.hasText) {
      b->text(s.text);
    } else {
      b->u32(s.codeWord);
    }
  }
}

void PackageWriter::addExtension(const ExtensionDesc& extension) { extensions_.push_back({true, extension}); }
void PackageWriter::addEmptyExtension() { extensions_.push_back({false, {}}); }

// Each list is a count, a table of offsets and then the records, nested as extension, file,
// function. Labels carry the whole path, such as "extn.0.file1.fn2", so that equal positions in
// different extensions or files do not collide.
void PackageWriter::writeExtensions(ChunkBody* b) const {
  auto text = [b](const std::string& s) -> ChunkBody& { return s.empty() ? b->u32(0) : b->text(s); };
  auto label = [](size_t e, const std::string& what) { return "extn." + std::to_string(e) + "." + what; };
  b->u32(static_cast<uint32_t>(extensions_.size()));
  for (size_t e = 0; e < extensions_.size(); ++e) b->ref(extensions_[e].first ? label(e, "record") : std::string());
  for (size_t e = 0; e < extensions_.size(); ++e) {
    if (!extensions_[e].first) continue;
    const ExtensionDesc& x = extensions_[e].second;
    b->label(label(e, "record"));
    text(x.internalName);
    text(x.name);
    text(x.version);
    text(x.extra);
    // Both lists are written after this point, the options behind all file and function records,
    // so the record reaches them through labels.
    b->ref(label(e, "files")).ref(label(e, "options"));
    b->label(label(e, "files")).u32(static_cast<uint32_t>(x.files.size()));
    for (size_t f = 0; f < x.files.size(); ++f) b->ref(label(e, "file" + std::to_string(f)));
    for (size_t f = 0; f < x.files.size(); ++f) {
      const ExtensionFileDesc& file = x.files[f];
      const std::string at = label(e, "file" + std::to_string(f));
      b->label(at);
      text(file.fileName);
      // The stored order is file, final, init, which differs from the member order in
      // ExtensionFileDesc.
      text(file.finalName);
      text(file.initName);
      b->u32(file.kind).u32(static_cast<uint32_t>(file.functions.size()));
      for (size_t k = 0; k < file.functions.size(); ++k) b->ref(at + ".fn" + std::to_string(k));
      for (size_t k = 0; k < file.functions.size(); ++k) {
        const ExtensionFunctionDesc& fn = file.functions[k];
        b->label(at + ".fn" + std::to_string(k));
        text(fn.name);
        b->i32(fn.id).u32(fn.kind).u32(fn.resultType);
        text(fn.externalName);
        b->u32(static_cast<uint32_t>(fn.argumentTypes.size()));
        for (uint32_t t : fn.argumentTypes) b->u32(t);
      }
    }
    b->label(label(e, "options")).u32(static_cast<uint32_t>(x.options.size()));
    for (size_t o = 0; o < x.options.size(); ++o) b->ref(label(e, "option" + std::to_string(o)));
    for (size_t o = 0; o < x.options.size(); ++o) {
      b->label(label(e, "option" + std::to_string(o)));
      text(x.options[o].name);
      text(x.options[o].value);
      b->u32(x.options[o].kind);
    }
  }
}

void PackageWriter::writeList(ChunkBody* b, const std::vector<uint32_t>& list) const {
  b->u32(static_cast<uint32_t>(list.size()));
  for (uint32_t index : list) b->u32(index);
}

void PackageWriter::writeVariables(ChunkBody* b) const {
  // Count and first occurrence are patched once the chains are laid out.
  if (format_ == CodeFormat::New) {
    // After these 12 bytes each record takes 20: name, two words left zero, the count at +12 and
    // the first occurrence at +16. One record fills exactly 32 bytes, so the padding below acts
    // only when there are no variables.
    b->u32(globalCount_).u32(instanceCount_).u32(maxLocals_);
    for (const std::string& name : variables_) b->label(VariableLabel(name)).text(name).u32(0).u32(0).u32(0).u32(0);
    while (b->size() < 32) b->u32(0);
    return;
  }
  // Old records take 12 bytes, with the count at +4 and the first occurrence at +8, and no words
  // stand before them. build() uses these same positions when it patches.
  for (const std::string& name : variables_) b->label(VariableLabel(name)).text(name).u32(0).u32(0);
}

// Records have the same 12-byte layout in both formats; only the leading count is particular to
// the new one.
void PackageWriter::writeFunctions(ChunkBody* b) const {
  if (format_ == CodeFormat::New) b->u32(static_cast<uint32_t>(functions_.size()));
  for (const std::string& name : functions_) b->label(FunctionLabel(name)).text(name).u32(0).u32(0);
}

// Generated chunks are pushed before the extra ones. With the stable sort this puts a generated
// chunk ahead of an extra one with the same tag, which decides which of them chunkBodies records.
std::vector<PackageWriter::Named> PackageWriter::chunks() const {
  std::vector<Named> out;
  if (!omitHeader_) {
    out.push_back({header_.tag, {}});
    writeHeader(&out.back().body);
  }
  if (!omitCode_) {
    out.push_back({"CODE", {}});
    writeCode(&out.back().body);
  }
  if (!scripts_.empty()) {
    out.push_back({"SCPT", {}});
    writeScripts(&out.back().body);
  }
  if (!globals_.empty()) {
    out.push_back({"GLOB", {}});
    writeList(&out.back().body, globals_);
  }
  if (!gameEnd_.empty()) {
    out.push_back({"KVEN", {}});
    writeList(&out.back().body, gameEnd_);
  }
  if (!extensions_.empty()) {
    out.push_back({"EXTN", {}});
    writeExtensions(&out.back().body);
  }
  if (link_) {
    out.push_back({"VARI", {}});
    writeVariables(&out.back().body);
    out.push_back({"FUNC", {}});
    writeFunctions(&out.back().body);
  }
  out.push_back({"STRG", {}});  // filled once every interned text is known
  for (const Named& n : extra_) out.push_back(n);
  const std::vector<std::string>& order = order_.empty() ? DefaultOrder() : order_;
  // Tags missing from the order all get the same rank past the end, so they come last and keep the
  // order in which they were pushed.
  auto rank = [&](const std::string& tag) {
    auto it = std::find(order.begin(), order.end(), tag);
    // The header keeps the header's place whatever its tag.
    if (it == order.end() && (tag == "GEN7" || tag == "GENL")) it = std::find(order.begin(), order.end(), "GEN8");
    return it == order.end() ? order.size() : static_cast<size_t>(it - order.begin());
  };
  std::stable_sort(out.begin(), out.end(), [&](const Named& a, const Named& b) { return rank(a.tag) < rank(b.tag); });
  return out;
}

Package PackageWriter::build() const {
  // build() is const and can be called again: names found in the code are added to this copy, and
  // chunks() must run on the copy to write records for them.
  PackageWriter self = *this;
  // Names used by the code appear in the chunks even when not added.
  if (self.link_) {
    std::set<std::string> variables(variables_.begin(), variables_.end());
    std::set<std::string> functions(functions_.begin(), functions_.end());
    for (size_t i = 0; i < code_.size(); ++i) {
      for (const NameSite& s : code_[i].variableSites)
        if (variables.insert(s.name).second) self.variables_.push_back(s.name);
      for (const NameSite& s : code_[i].functionSites)
        if (functions.insert(s.name).second) self.functions_.push_back(s.name);
    }
  }
  std::vector<Named> list = self.chunks();

  // The string chunk: the table entries, then every interned text once.
  std::vector<std::string> interned;
  // Keeps one copy per text, in order of first use. Table strings are not looked at, so a text
  // that is both in the table and interned is stored twice.
  std::set<std::string> seen;
  for (const Named& n : list)
    for (const auto& f : n.body.fixups_)
      if (f.kind == ChunkBody::Fix::Text && seen.insert(f.name).second) interned.push_back(f.name);
  for (Named& n : list) {
    // Picks the first "STRG" chunk that is still empty, which is the placeholder from chunks()
    // unless a test's own body is empty too. The loop stops there, so no other chunk is filled.
    if (n.tag != "STRG" || n.body.size() != 0) continue;
    ChunkBody& b = n.body;
    b.u32(static_cast<uint32_t>(strings_.size()));
    for (size_t i = 0; i < strings_.size(); ++i) b.ref(TableStringLabel(i));
    for (size_t i = 0; i < strings_.size(); ++i) {
      // The label stands on the length word, as table offsets lead there. The length leaves out
      // the NUL and the padding: "ab" is stored as 2, then 'a', 'b', 0 and one pad byte.
      b.label(TableStringLabel(i)).u32(static_cast<uint32_t>(strings_[i].size())).cstring(strings_[i]).align4();
    }
    for (const std::string& s : interned) {
      // Here the label comes after the length, so a text fixup leads to the first character and
      // the length can be read 4 bytes before it.
      b.u32(static_cast<uint32_t>(s.size())).label("$text:" + s).cstring(s).align4();
    }
    break;
  }

  Package pkg;
  pkg.format = format_;
  std::vector<uint8_t>& out = pkg.image;
  // The size word at offset 4 stays zero until the end, when the total is known; it leaves out
  // these 8 bytes. The first chunk's body therefore starts at 16, after its own tag and length.
  out.insert(out.end(), {'F', 'O', 'R', 'M', 0, 0, 0, 0});
  std::vector<uint32_t> bodyAt;
  for (const Named& n : list) {
    out.insert(out.end(), n.tag.begin(), n.tag.end());
    const uint32_t length = n.body.size();
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    bodyAt.push_back(static_cast<uint32_t>(out.size()));
    // emplace keeps the first body of a repeated tag, while the label assignment below lets the
    // last one win.
    pkg.chunkBodies.emplace(n.tag, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), n.body.data_.begin(), n.body.data_.end());
    for (const auto& [name, at] : n.body.labels_) pkg.labels[name] = bodyAt.back() + at;
  }
  for (const std::string& s : interned) pkg.strings[s] = pkg.labels.at("$text:" + s);
  // Runs only after all chunks are in place, since references may point forward, as code entry
  // names do into a later "STRG".
  for (size_t c = 0; c < list.size(); ++c) {
    for (const auto& f : list[c].body.fixups_) {
      const uint32_t at = bodyAt[c] + f.at;
      switch (f.kind) {
        case ChunkBody::Fix::Text: Put32(&out, at, pkg.strings.at(f.name)); break;
        case ChunkBody::Fix::Ref: Put32(&out, at, pkg.label(f.name)); break;
        // Unsigned wraparound gives the two's complement form of a negative distance: a field at
        // 100 with its label at 80 stores 0xFFFFFFEC, which is -20.
        case ChunkBody::Fix::Relative: Put32(&out, at, pkg.label(f.name) - at); break;
      }
    }
  }
  if (pkg.chunkBodies.count("STRG")) pkg.stringChunkBody = pkg.chunkBodies.at("STRG");
  if (pkg.chunkBodies.count("CODE")) pkg.codeChunkBody = pkg.chunkBodies.at("CODE");

  // Zero can mean "none" because offset 0 always holds the container tag and so is never the place
  // of an entry.
  pkg.codeEntryOffsets.assign(code_.size(), 0);
  pkg.bytecodeOffsets.assign(code_.size(), 0);
  pkg.nameOffsets.assign(code_.size(), 0);
  // With the chunk left out no entry labels exist, and looking them up would throw.
  if (!omitCode_) {
    for (size_t i = 0; i < code_.size(); ++i) {
      if (empty_[i]) continue;
      pkg.codeEntryOffsets[i] = pkg.label(EntryLabel(i));
      const size_t owner = code_[i].sharesWordsWith >= 0 ? static_cast<size_t>(code_[i].sharesWordsWith) : i;
      pkg.bytecodeOffsets[i] = pkg.label(BlockLabel(owner));
      pkg.nameOffsets[i] = pkg.strings.at(code_[i].name);
    }
  }
  pkg.scriptRecordOffsets.assign(scripts_.size(), 0);
  for (size_t i = 0; i < scripts_.size(); ++i)
    if (!scripts_[i].empty) pkg.scriptRecordOffsets[i] = pkg.label(ScriptLabel(i));

  // Reference chains: every site of a name in ascending image order, each
  // argument holding the distance to the next.
  if (link_ && !omitCode_) {
    const bool isNew = format_ == CodeFormat::New;
    // Every site of every name, gathered once.
    std::map<std::string, std::vector<uint32_t>> variableSites, functionSites;
    for (size_t i = 0; i < code_.size(); ++i) {
      // A sharing entry has no block of its own, so its sites are passed over and those of the
      // owner stand for the shared words.
      if (empty_[i] || code_[i].sharesWordsWith >= 0) continue;
      for (const NameSite& s : code_[i].variableSites)
        variableSites[s.name].push_back(pkg.bytecodeOffsets[i] + static_cast<uint32_t>(s.offset));
      for (const NameSite& s : code_[i].functionSites)
        functionSites[s.name].push_back(pkg.bytecodeOffsets[i] + static_cast<uint32_t>(s.offset));
    }
    // For a name with no site the map lookup yields an empty list, and the record gets count 0 and
    // first occurrence 0.
    auto link = [&](const std::string& name, bool variable, uint32_t entry) {
      std::vector<uint32_t> sites = (variable ? variableSites : functionSites)[name];
      // Chunk order and call order do not matter after this sort, and the unsigned distances below
      // need ascending sites.
      std::sort(sites.begin(), sites.end());
      // New-format function occurrences name the argument word itself.
      const uint32_t occurrenceDelta = (!variable && isNew) ? 4 : 0;
      // Variable arguments keep their top bits, four in the new format and three in the old;
      // function arguments are replaced whole.
      const uint32_t keep = variable ? (isNew ? 0xF0000000u : 0xE0000000u) : 0;
      // Sites at 1000, 1012 and 1040 store 12, 28 and 0 in the words at 1004, 1016 and 1044; the 0
      // ends the chain. A new-format variable argument of 0xA0000000 at the first site becomes
      // 0xA000000C.
      for (size_t k = 0; k < sites.size(); ++k) {
        const uint32_t distance = k + 1 < sites.size() ? sites[k + 1] - sites[k] : 0;
        const uint32_t argument = sites[k] + 4;
        Put32(&out, argument, (Get32(out, argument) & keep) | (distance & ~keep));
      }
      // The first occurrence always follows the count. For a new-format function whose first site
      // is 1000 it is stored as 1004, for a variable as 1000.
      const uint32_t countAt = variable ? (isNew ? entry + 12 : entry + 4) : entry + 4;
      Put32(&out, countAt, static_cast<uint32_t>(sites.size()));
      Put32(&out, countAt + 4, sites.empty() ? 0 : sites[0] + occurrenceDelta);
    };
    // Uses the copy's lists, since they also hold the names found only in the code, and each name
    // in them got a label when the chunks were written.
    for (const std::string& name : self.variables_) link(name, true, pkg.label(VariableLabel(name)));
    for (const std::string& name : self.functions_) link(name, false, pkg.label(FunctionLabel(name)));
  }
  // The container size last.
  Put32(&out, 4, static_cast<uint32_t>(out.size() - 8 + static_cast<int64_t>(formDelta_)));
  return pkg;
}

}  // namespace test
