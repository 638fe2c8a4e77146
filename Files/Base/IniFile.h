#pragma once
// One INI file held in memory: named sections of named text values, kept in
// the order they were first read or created. Read from the save area when a
// copy is there, else from the game's files; always written to the save
// area.
//
// Text format read: an optional UTF-8 byte-order mark; "[name]" section
// headers (the name is every byte between the brackets); "name = value"
// keys, a value may be quoted with " or ' (quoted pieces that touch join);
// comments start at "#" or ";". Keys before the first section are lost, a
// key with no value is dropped, and a name seen twice keeps its first entry
// (a repeated section header continues the first section of that name).
// Written: "[name]" CR LF and name="value" CR LF, nothing else; a value
// holding " is written in ' quotes, one holding both in touching pieces.
#include <cstdint>
#include <map>
#include <string>

struct IniKey {
  std::string name;
  std::string value;
  uint32_t sequence;  // order of creation within its section
};

struct IniSection {
  std::string name;
  uint32_t keyCounter = 0;  // the next key sequence number
  uint32_t sequence = 0;  // order of creation within the file
  std::map<std::string, IniKey, std::less<>> keys;
};

class IniFile {
 public:
  // Loads and parses when load is set: from the game's files only when
  // gameFilesOnly is set, else from the save-area copy when one exists.
  IniFile(const char* fileName, bool load, bool gameFilesOnly);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Loads the text when none is loaded (false when there is none), parses
  // it and frees it.
  bool Parse();
  // The whole file as a new NUL-terminated block of the engine allocator
  // (the caller frees it), or null; its length through length.
  static char* LoadText(const char* fileName, uint32_t* length, bool gameFilesOnly = false);
  // Parses a copy of text.
  void OpenFromString(const char* text);

  IniSection* GetSection(const char* section);
  IniKey* GetKey(const char* section, const char* key);

  const char* ReadString(const char* section, const char* key, const char* defaultValue);
  int ReadInt(const char* section, const char* key, int defaultValue);
  float ReadFloat(const char* section, const char* key, float defaultValue);
  // Section "SYSTEM_COMMAND", key "INI_FILE_FLUSH", value "NOW" writes the
  // file at once and stores nothing.
  bool WriteString(const char* section, const char* key, const char* value);
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* section);

  // The file's text in a new block of exactly the needed size (the caller
  // frees it); written to the save area first when dirty and named.
  char* Flush();

  const char* FileName() const { return m_fileName; }
  bool IsDirty() const { return m_dirty != 0; }
  uint32_t SectionCount() const { return uint32_t(m_sections.size()); }
  // The sections in the order the object keeps them.
  const std::map<std::string, IniSection, std::less<>>& Sections() const { return m_sections; }

 private:
  void SkipBlanksAndComments();
  IniSection* ReadSection();
  void ReadKey(IniSection* section);
  IniSection* FindOrAddSection(const std::string& name);

  char* m_fileName;
  uint32_t m_contentLength = 0;
  int32_t m_position = 0;
  char* m_content = nullptr;
  uint32_t m_lineCount = 0;
  uint8_t m_dirty = 0;
  uint32_t m_sectionCounter = 0;
  std::map<std::string, IniSection, std::less<>> m_sections;
};

// The open-file dialog's choice as a byte string: each UTF-16 unit cut to its
// low 8 bits. Engine allocator; the caller frees it. Null for null.
char* CopyOpenFileDialogName(const uint16_t* wide);
// A 16-bit copy of a byte string, each byte widened with its sign. Engine
// allocator; the caller frees it. Null for null.
uint16_t* WidenCopy(const char* text);
