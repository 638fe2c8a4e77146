#pragma once
// Writes a game package image for tests: the "FORM" container with an
// optional general-information chunk ("GEN8"), a string chunk ("STRG"), a
// code chunk ("CODE") in either code-entry format, the script table ("SCPT")
// and the global initialisation code ("GLOB") when given, plus any further
// chunks a test adds as raw bodies. The result is the image the
// engine reads in place, with the offsets of what was placed where.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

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
  uint32_t codeFlags = 0;
  // New format only: point this entry at the bytecode block of an earlier
  // entry (the words are then ignored), as code that shares one body does.
  int32_t sharesWordsWith = -1;
};

struct Package {
  std::vector<uint8_t> image;  // the whole file; keep it alive while records point into it
  CodeFormat format = CodeFormat::New;
  uint32_t stringChunkBody = 0;  // image offset of the "STRG" body
  uint32_t codeChunkBody = 0;    // image offset of the "CODE" body
  std::vector<uint32_t> codeEntryOffsets;  // by code index; 0 = no entry
  std::vector<uint32_t> bytecodeOffsets;   // by code index: where its words are; 0 = none
  std::vector<uint32_t> nameOffsets;       // by code index: its name text
  std::map<std::string, uint32_t> chunkBodies;  // tag -> image offset of the first such body
  std::vector<uint32_t> scriptRecordOffsets;    // by script index; 0 = empty entry

  const uint8_t* base() const { return image.data(); }
  // The code chunk's table: one package offset of a code entry per code index.
  const uint32_t* codeEntryTable() const;
  uint32_t codeCount() const;
  // The string chunk's table: per string index the offset of its length word.
  const uint32_t* stringTable() const;
  uint32_t stringCount() const;
  const uint32_t* wordsOf(int32_t codeIndex) const;
  uint32_t u32At(uint32_t offset) const;
};

class PackageWriter {
 public:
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
  // A code index with no entry (its table offset is 0).
  int32_t addEmptyCodeSlot();

  // A further chunk, written after the string, code, script and global
  // initialisation chunks in call order.
  void addChunk(const std::string& tag, std::vector<uint8_t> body);

  // Script table entries in index order: a record {name, code word}; for
  // packages without a code chunk a record {name, text}; or an empty entry.
  int32_t addScript(const std::string& name, uint32_t codeWord);
  int32_t addScriptText(const std::string& name, const std::string& text);
  int32_t addEmptyScript();
  // Global initialisation code, run in call order.
  void addGlobalInit(uint32_t codeIndex);
  // Leaves the "CODE" chunk out (the package then carries no bytecode).
  void omitCodeChunk() { omitCode_ = true; }
  // The "GEN8" record: flags word, game id, display name, project name.
  void setGeneralInfo(uint32_t flags, int32_t gameId, const std::string& displayName, const std::string& projectName);

  Package build() const;

 private:
  void writeCodeChunk(Package* pkg) const;

  CodeFormat format_;
  std::vector<std::string> strings_;
  std::vector<CodeEntryInfo> code_;
  std::vector<bool> empty_;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks_;
  struct ScriptEntry {
    bool empty;
    bool hasText;
    std::string name;
    uint32_t codeWord;
    std::string text;
  };
  std::vector<ScriptEntry> scripts_;
  std::vector<uint32_t> globals_;
  bool omitCode_ = false;
  bool hasGeneral_ = false;
  uint32_t generalFlags_ = 0;
  int32_t gameId_ = 0;
  std::string displayName_, projectName_;
};

}  // namespace test
