#pragma once
// Writes game package images for tests: the "FORM" container with its chunks
// in a chosen order, bodies built with symbolic labels and strings interned
// into "STRG", absolute offsets patched after layout, the code, script,
// global-initialisation, variable and function chunks generated from what a
// test adds, and malformed variants. The result is the image the engine
// reads in place, with the offsets of what was placed where.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/Assembler.h"

namespace test {

enum class CodeFormat { Old, New };

struct CodeEntryInfo {
  std::string name;
  std::vector<uint32_t> words;
  // New format only (the old entry has no room for them: its bytecode starts
  // where these fields would be).
  uint16_t locals = 0;
  uint16_t argumentCount = 0;  // 13 bits
  uint16_t argumentFlags = 0;  // 3 bits, stored above the count
  // New format only: where this code starts in its block (a multiple of 4).
  uint32_t entryOffset = 0;
  // New format only: point this entry at the bytecode block of an earlier
  // entry (the words are then ignored), as code that shares one body does.
  int32_t sharesWordsWith = -1;
  // References by name (byte offsets of their instructions): linked into the
  // "VARI" and "FUNC" chains when the package has those chunks.
  std::vector<NameSite> variableSites;
  std::vector<NameSite> functionSites;
};

// A chunk body under construction. Labels are package-wide names for places
// in bodies; references to them and to interned strings are patched once
// the whole image is laid out.
class ChunkBody {
 public:
  ChunkBody& u8(uint8_t v);
  ChunkBody& u16(uint16_t v);
  ChunkBody& u32(uint32_t v);
  ChunkBody& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  ChunkBody& u64(uint64_t v);
  ChunkBody& f32(float v);
  ChunkBody& bytes(const std::vector<uint8_t>& b);
  // u32 package offset of the text's first character, interned into "STRG".
  ChunkBody& text(const std::string& s);
  // u32 package offset of a label; an empty name writes 0 (none).
  ChunkBody& ref(const std::string& label);
  // i32 distance from this field to a label.
  ChunkBody& relative(const std::string& label);
  ChunkBody& label(const std::string& name);
  ChunkBody& align4();
  // Plain bytes of a text and its NUL, not interned.
  ChunkBody& cstring(const std::string& s);
  // Overwrites a u32 already written at a body offset.
  void set32(uint32_t at, uint32_t v);
  uint32_t size() const { return static_cast<uint32_t>(data_.size()); }

 private:
  friend class PackageWriter;
  enum class Fix { Text, Ref, Relative };
  struct Fixup {
    uint32_t at;
    Fix kind;
    std::string name;
  };
  std::vector<uint8_t> data_;
  std::vector<Fixup> fixups_;
  std::vector<std::pair<std::string, uint32_t>> labels_;
};

// The general header's fields.
struct GeneralHeader {
  std::string tag = "GEN8";
  uint8_t debugDisabled = 1;  // set in every test package: no run waits for a debugger
  int version = -1;  // -1: 17 for the new code format, 14 for the old one
  std::string name, configName, displayName;  // "" writes 0 (none)
  uint32_t lastInstanceId = 100000, secondIdCounter = 10000000;
  int32_t gameId = 0;
  uint32_t identifier[4] = {};
  uint32_t width = 640, height = 480;
  uint32_t flags = 0;
  uint64_t facilityMask = 0;
  uint32_t debuggerPort = 6502;
  std::vector<uint32_t> roomOrder;
  float gameSpeed = 60.0f;
};

struct Package {
  std::vector<uint8_t> image;  // the whole file; keep it alive while records point into it
  CodeFormat format = CodeFormat::New;
  uint32_t stringChunkBody = 0;  // image offset of the "STRG" body
  uint32_t codeChunkBody = 0;  // image offset of the "CODE" body
  std::vector<uint32_t> codeEntryOffsets;  // by code index; 0 = no entry
  std::vector<uint32_t> bytecodeOffsets;  // by code index: where its words are; 0 = none
  std::vector<uint32_t> nameOffsets;  // by code index: its name text
  std::map<std::string, uint32_t> chunkBodies;  // tag -> image offset of the first such body
  std::vector<uint32_t> scriptRecordOffsets;  // by script index; 0 = empty entry
  std::map<std::string, uint32_t> labels;  // label -> image offset
  std::map<std::string, uint32_t> strings;  // interned text -> image offset of its first character

  uint8_t* base() { return image.data(); }
  const uint8_t* base() const { return image.data(); }
  uint32_t size() const { return static_cast<uint32_t>(image.size()); }
  // The code chunk's table: one package offset of a code entry per code index.
  const uint32_t* codeEntryTable() const;
  uint32_t codeCount() const;
  // The string chunk's table: per string index the offset of its length word.
  const uint32_t* stringTable() const;
  uint32_t stringCount() const;
  const uint32_t* wordsOf(int32_t codeIndex) const;
  uint32_t u32At(uint32_t offset) const;
  uint32_t label(const std::string& name) const;
};

// The records of an "EXTN" chunk. Empty texts are written as offset 0
// (none); option values are stored as given (the package holds base64).
struct ExtensionFunctionDesc {
  std::string name, externalName;
  int32_t id = 0;
  uint32_t kind = 1;
  uint32_t resultType = 2;
  std::vector<uint32_t> argumentTypes;  // the stored count is their number
};
struct ExtensionFileDesc {
  std::string fileName, initName, finalName;
  uint32_t kind = 1;
  std::vector<ExtensionFunctionDesc> functions;
};
struct ExtensionOptionDesc {
  std::string name, value;
  uint32_t kind = 0;
};
struct ExtensionDesc {
  std::string internalName, name, version, extra;
  std::vector<ExtensionFileDesc> files;
  std::vector<ExtensionOptionDesc> options;
};

class PackageWriter {
 public:
  // The default chunk order; tags outside it follow in call order.
  static const std::vector<std::string>& DefaultOrder();

  explicit PackageWriter(CodeFormat format = CodeFormat::New) : format_(format) {}

  // Appends a string-table entry; returns its index (entries are never merged,
  // so indices follow the order of the calls).
  uint32_t addString(const std::string& text);
  void addStrings(const std::vector<std::string>& texts);

  // Appends a code entry; returns its code index. Throws std::invalid_argument
  // for fields the format cannot hold.
  int32_t addCode(const CodeEntryInfo& entry);
  int32_t addCode(const std::string& name, const std::vector<uint32_t>& words, uint16_t locals = 0,
                  uint16_t argumentCount = 0);
  // The words and the name sites of an assembled program.
  int32_t addProgram(const std::string& name, const Program& program, uint16_t locals = 0, uint16_t argumentCount = 0);
  // A code index with no entry (its table offset is 0).
  int32_t addEmptyCodeSlot();

  // A further chunk with a raw body, or one built with labels and strings.
  // A tag may be given more than once.
  void addChunk(const std::string& tag, std::vector<uint8_t> body);
  ChunkBody& chunk(const std::string& tag);

  // Script table entries in index order: a record {name, code word}; for
  // packages without a code chunk a record {name, text}; or an empty entry.
  int32_t addScript(const std::string& name, uint32_t codeWord);
  int32_t addScriptText(const std::string& name, const std::string& text);
  int32_t addEmptyScript();
  // Global initialisation and game-end code, run in call order.
  void addGlobalInit(uint32_t codeIndex);
  void addGameEnd(uint32_t codeIndex);
  // An "EXTN" chunk slot, in call order; addEmptyExtension leaves a zero
  // offset.
  void addExtension(const ExtensionDesc& extension);
  void addEmptyExtension();
  // Leaves the "CODE" chunk out (the package then carries no bytecode).
  void omitCodeChunk() { omitCode_ = true; }

  // The general header. setGeneralInfo keeps the short form: the low byte of
  // flags is the debugger-disabled byte.
  GeneralHeader& header() { return header_; }
  void setGeneralInfo(uint32_t flags, int32_t gameId, const std::string& displayName, const std::string& projectName);
  void omitHeader() { omitHeader_ = true; }

  // "VARI" and "FUNC" from the code's name sites; names with no site may be
  // added so they appear in the chunk.
  void linkReferences() { link_ = true; }
  void addVariable(const std::string& name);
  void addFunction(const std::string& name);
  void setVariableCounts(uint32_t globals, uint32_t instances, uint32_t maxLocals);

  // Malformed images: the stored container size off by delta.
  void setFormSizeDelta(int32_t delta) { formDelta_ = delta; }
  void setOrder(std::vector<std::string> order) { order_ = std::move(order); }

  Package build() const;

 private:
  struct Named {
    std::string tag;
    ChunkBody body;
  };
  void writeHeader(ChunkBody* b) const;
  void writeCode(ChunkBody* b) const;
  void writeScripts(ChunkBody* b) const;
  void writeList(ChunkBody* b, const std::vector<uint32_t>& list) const;
  void writeExtensions(ChunkBody* b) const;
  void writeVariables(ChunkBody* b) const;
  void writeFunctions(ChunkBody* b) const;
  std::vector<Named> chunks() const;

  CodeFormat format_;
  GeneralHeader header_;
  bool omitHeader_ = false;
  std::vector<std::string> strings_;
  std::vector<CodeEntryInfo> code_;
  std::vector<bool> empty_;
  std::vector<Named> extra_;
  struct ScriptEntry {
    bool empty;
    bool hasText;
    std::string name;
    uint32_t codeWord;
    std::string text;
  };
  std::vector<ScriptEntry> scripts_;
  std::vector<uint32_t> globals_, gameEnd_;
  std::vector<std::pair<bool, ExtensionDesc>> extensions_;  // false: an empty slot
  bool omitCode_ = false;
  bool link_ = false;
  std::vector<std::string> variables_, functions_;
  uint32_t globalCount_ = 0, instanceCount_ = 0, maxLocals_ = 0;
  int32_t formDelta_ = 0;
  std::vector<std::string> order_;
};

}  // namespace test
