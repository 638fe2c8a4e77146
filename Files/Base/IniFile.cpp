/*
 * Parses INI text into nested maps, answers lookups and edits from them, and writes the text back
 * out. A cursor into m_content drives the parsing helpers: Parse dispatches to ReadSection or
 * ReadKey, with SkipBlanksAndComments between items, and frees the text when done. The maps sort
 * by name, so each section and key carries a sequence number that Flush sorts by to restore
 * creation order. Edits touch memory and set the dirty flag; the file is written by Flush.
 */
#include "Files/Base/IniFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

char* CopyBlock(const char* text, size_t length) {
  char* block = static_cast<char*>(MemoryManager::CheckedAlloc(length + 1, __FILE__, __LINE__, false));
  if (block == nullptr) return nullptr;
  if (length) std::memcpy(block, text, length);
  block[length] = '\0';
  return block;
}

// The value as written after "=": in double quotes, in single quotes when it
// holds a double quote, and as touching quoted pieces of alternating kinds
// when it holds both.
std::string QuotedValue(const std::string& value) {
  // The value a"b'c has both kinds and takes the loop below, giving "a" then '"b' then "'c", which
  // ReadKey joins back to a"b'c.
  if (value.find('"') == std::string::npos) return '"' + value + '"';
  if (value.find('\'') == std::string::npos) return '\'' + value + '\'';
  std::string out;
  size_t i = 0;
  while (i < value.size()) {
    // The quote chosen differs from the character at i, so each piece holds at least one character
    // and the loop advances.
    const char quote = value[i] == '"' ? '\'' : '"';
    size_t stop = value.find(quote, i);
    if (stop == std::string::npos) stop = value.size();
    out += quote;
    out.append(value, i, stop - i);
    out += quote;
    i = stop;
  }
  return out;
}

}  // namespace

IniFile::IniFile(const char* fileName, bool load, bool gameFilesOnly)
    : m_fileName(fileName ? CopyBlock(fileName, std::strlen(fileName)) : nullptr) {
  if (!load || m_fileName == nullptr) return;
  // Parse only what was found: it would otherwise look again, in the save
  // area too.
  m_content = LoadText(m_fileName, &m_contentLength, gameFilesOnly);
  if (m_content) Parse();
}

IniFile::~IniFile() {
  if (m_content) MemoryManager::Free(m_content);
  if (m_fileName) MemoryManager::Free(m_fileName);
}

// The save area is tried first unless gameFilesOnly is set. A save copy that is missing or cannot
// be read falls through to the game's own file. The length is zeroed up front, so it is 0 whenever
// null is returned.
char* IniFile::LoadText(const char* fileName, uint32_t* length, bool gameFilesOnly) {
  if (length) *length = 0;
  if (fileName == nullptr) return nullptr;
  char path[kLoadSavePathSize];
  int32_t size = 0;
  char* text = nullptr;
  if (!gameFilesOnly && LoadSave_ResolveSavePath(path, fileName) == 0 && path[0] != '\0' && LoadSave_FileExists(path)) {
    text = reinterpret_cast<char*>(LoadSave_ReadFile(path, &size));
  }
  if (text == nullptr && LoadSave_ResolveReadPath(path, fileName) == 0 && path[0] != '\0')
    text = reinterpret_cast<char*>(LoadSave_ReadFile(path, &size));
  if (text && length) *length = size > 0 ? uint32_t(size) : 0;
  return text;
}

// Sections already held are not cleared: the text is merged into them, and a key that exists keeps
// its present value. The dirty flag is left alone, so a parse by itself does not make Flush write
// the file.
void IniFile::OpenFromString(const char* text) {
  if (m_content) MemoryManager::Free(m_content);
  const size_t length = text ? std::strlen(text) : 0;
  m_content = CopyBlock(text ? text : "", length);
  m_contentLength = uint32_t(length);
  Parse();
}

// Blanks, and comments up to and including their line end. Every line end
// passed raises the line count, so a caller can tell that a line was crossed.
void IniFile::SkipBlanksAndComments() {
  const int32_t end = int32_t(m_contentLength);
  while (m_position < end) {
    const char c = m_content[m_position];
    if (IsBlank(c)) {
      if (IsLineEnd(c)) ++m_lineCount;
      ++m_position;
    } else if (c == '#' || c == ';') {
      while (m_position < end && !IsLineEnd(m_content[m_position])) ++m_position;
      if (m_position < end) {
        ++m_lineCount;
        // CR LF is stepped over as one line end here; among plain blanks it counts as two. Callers
        // test only whether the count changed, so the difference does not matter.
        if (m_content[m_position] == '\r' && m_position + 1 < end && m_content[m_position + 1] == '\n') ++m_position;
        ++m_position;
      }
    } else {
      break;
    }
  }
}

// The counter only grows, so a section deleted and added again gets a new number and is written
// last. The returned pointer stays valid until that section is erased, since map nodes do not
// move.
IniSection* IniFile::FindOrAddSection(const std::string& name) {
  auto it = m_sections.find(name);
  if (it != m_sections.end()) return &it->second;
  IniSection& section = m_sections[name];
  section.name = name;
  section.sequence = m_sectionCounter++;
  return &section;
}

// At "[": the header runs to the next "]" (or the end of the text).
IniSection* IniFile::ReadSection() {
  const int32_t end = int32_t(m_contentLength);
  const int32_t start = ++m_position;
  while (m_position < end && m_content[m_position] != ']') ++m_position;
  std::string name(m_content + start, size_t(m_position - start));
  // Steps over "]" when there is one; an unclosed header has taken the rest of the text as its
  // name, and parsing ends.
  if (m_position < end) ++m_position;
  // A repeated header continues the first section of that name, so none of
  // its keys are lost.
  return FindOrAddSection(name);
}

// The caller has already skipped leading blanks and comments, so the cursor stands on the first
// character of the name. Each path moves the cursor forward, which Parse's loop relies on to
// finish.
void IniFile::ReadKey(IniSection* section) {
  const int32_t end = int32_t(m_contentLength);
  const int32_t start = m_position;
  // The name runs to "=", across line ends if need be.
  while (m_position < end && m_content[m_position] != '=') ++m_position;
  if (m_position >= end) return;  // no "=": nothing more to read
  int32_t nameEnd = m_position;
  // Trailing blanks and comment marks are cut from the name: "speed ; = 5" gives the key "speed".
  while (nameEnd > start) {
    const char c = m_content[nameEnd - 1];
    if (!IsBlank(c) && c != '#' && c != ';') break;
    --nameEnd;
  }
  std::string name(m_content + start, size_t(nameEnd - start));
  ++m_position;

  const uint32_t linesBefore = m_lineCount;
  SkipBlanksAndComments();
  // In "a=" followed by "b=2" on the next line, the skip stops at b. Returning there drops a and
  // lets Parse read b as a key of its own; without the test, a would take "b=2" as its value.
  if (m_lineCount != linesBefore || m_position >= end) return;  // no value on the key's line

  std::string value;
  const char first = m_content[m_position];
  if (first == '"' || first == '\'') {
    // Quoted pieces that touch are one value: that is how a value holding
    // both kinds of quote is written.
    char quote = first;
    for (;;) {
      // Steps over the opening quote. A piece with no closing quote ends at the line end and keeps
      // what was read so far.
      const int32_t valueStart = ++m_position;
      while (m_position < end && m_content[m_position] != quote && !IsLineEnd(m_content[m_position])) ++m_position;
      value.append(m_content + valueStart, size_t(m_position - valueStart));
      if (m_position >= end || m_content[m_position] != quote) break;
      const int32_t next = m_position + 1;
      if (next >= end || (m_content[next] != '"' && m_content[next] != '\'')) break;
      // The cursor moves onto the next opening quote, which may be of either kind: "ab"'cd' gives
      // abcd. Whatever follows the last piece on the line is skipped.
      m_position = next;
      quote = m_content[next];
    }
    while (m_position < end && !IsLineEnd(m_content[m_position])) ++m_position;
  } else {
    const int32_t valueStart = m_position;
    while (m_position < end) {
      const char c = m_content[m_position];
      // An unquoted value stops at a comment mark, so "x = 5 ; note" gives 5 once the trailing
      // blank is trimmed. Flush quotes every value, which lets these marks survive a round trip.
      if (IsLineEnd(c) || c == '#' || c == ';') break;
      ++m_position;
    }
    int32_t valueEnd = m_position;
    while (valueEnd > valueStart && (m_content[valueEnd - 1] == ' ' || m_content[valueEnd - 1] == '\t')) --valueEnd;
    value.assign(m_content + valueStart, size_t(valueEnd - valueStart));
  }

  // The first entry wins. The test comes after the value has been read so that the cursor is past
  // a duplicate too.
  if (section == nullptr || section->keys.find(name) != section->keys.end()) return;
  IniKey& key = section->keys[name];
  key.name = std::move(name);
  key.value = std::move(value);
  key.sequence = section->keyCounter++;
}

// When no text is loaded this reads by file name with the default search, save area first.
bool IniFile::Parse() {
  if (m_content == nullptr) {
    m_content = LoadText(m_fileName, &m_contentLength);
    if (m_content == nullptr) return false;
  }
  const int32_t end = int32_t(m_contentLength);
  m_position = 0;
  // The cursor starts after the byte-order mark.
  if (m_contentLength >= 3 && static_cast<unsigned char>(m_content[0]) == 0xEF &&
      static_cast<unsigned char>(m_content[1]) == 0xBB && static_cast<unsigned char>(m_content[2]) == 0xBF)
    m_position = 3;
  m_lineCount = 0;

  // Whatever stands before the first "[" is ignored.
  SkipBlanksAndComments();
  while (m_position < end && m_content[m_position] != '[') ++m_position;
  if (m_position < end) {
    IniSection* current = ReadSection();
    for (;;) {
      SkipBlanksAndComments();
      if (m_position >= end) break;
      if (m_content[m_position] == '[') current = ReadSection();
      else ReadKey(current);
    }
  }
  // The maps hold their own strings, so the text can go; a later Parse then loads the file afresh.
  MemoryManager::Free(m_content);
  m_content = nullptr;
  m_contentLength = 0;
  m_position = 0;
  return true;
}

IniSection* IniFile::GetSection(const char* section) {
  if (section == nullptr) return nullptr;
  auto it = m_sections.find(std::string_view(section));
  return it == m_sections.end() ? nullptr : &it->second;
}

IniKey* IniFile::GetKey(const char* section, const char* key) {
  IniSection* s = GetSection(section);
  if (s == nullptr || key == nullptr) return nullptr;
  auto it = s->keys.find(std::string_view(key));
  return it == s->keys.end() ? nullptr : &it->second;
}

// The result points into the stored value and lasts until that key is rewritten or deleted; a
// missing key hands back defaultValue itself.
const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) {
  const IniKey* k = GetKey(section, key);
  return k ? k->value.c_str() : defaultValue;
}

// The default is for a missing key only. A value that is there but is not a number gives 0, and
// "12abc" gives 12.
int IniFile::ReadInt(const char* section, const char* key, int defaultValue) {
  const IniKey* k = GetKey(section, key);
  return k ? std::atoi(k->value.c_str()) : defaultValue;
}

float IniFile::ReadFloat(const char* section, const char* key, float defaultValue) {
  const IniKey* k = GetKey(section, key);
  return k ? static_cast<float>(std::strtod(k->value.c_str(), nullptr)) : defaultValue;
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
  // Set before the command test, so the flush command writes a named file even when nothing has
  // changed.
  m_dirty = 1;
  if (section != nullptr && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
    if (key != nullptr && value != nullptr && std::strcmp(key, "INI_FILE_FLUSH") == 0 &&
        std::strcmp(value, "NOW") == 0) {
      char* text = Flush();
      if (text) MemoryManager::Free(text);
    }
    return true;
  }
  if (section == nullptr || key == nullptr) return false;
  IniKey* k = GetKey(section, key);
  // Only a new key takes a sequence number; an existing one keeps its place in the file. A null
  // value is stored as empty text.
  if (k == nullptr) {
    IniSection* s = FindOrAddSection(section);
    k = &s->keys[key];
    k->name = key;
    k->sequence = s->keyCounter++;
  }
  k->value = value ? value : "";
  return true;
}

// The section stays even when its last key goes, and Flush still writes its header.
bool IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* s = GetSection(section);
  if (s == nullptr || key == nullptr) return false;
  auto it = s->keys.find(std::string_view(key));
  if (it == s->keys.end()) return false;
  s->keys.erase(it);
  m_dirty = 1;
  return true;
}

bool IniFile::DeleteSection(const char* section) {
  if (section == nullptr) return false;
  auto it = m_sections.find(std::string_view(section));
  if (it == m_sections.end()) return false;
  m_sections.erase(it);
  m_dirty = 1;
  return true;
}

// Works in two passes: the first adds up the exact size, the second fills the block. Both must
// count the same bytes, so a change to the written format has to be made in each.
char* IniFile::Flush() {
  std::vector<const IniSection*> sections;
  sections.reserve(m_sections.size());
  size_t length = 0;
  for (const auto& [name, section] : m_sections) {
    sections.push_back(&section);
    length += section.name.size() + 4;  // [ ] CR LF
    for (const auto& [keyName, key] : section.keys)
      length += key.name.size() + QuotedValue(key.value).size() + 3;  // = CR LF
  }
  std::sort(sections.begin(), sections.end(),
            [](const IniSection* a, const IniSection* b) { return a->sequence < b->sequence; });

  char* text = static_cast<char*>(MemoryManager::CheckedAlloc(length + 1, __FILE__, __LINE__, false));
  if (text == nullptr) return nullptr;
  char* out = text;
  auto put = [&out](const std::string& s) {
    std::memcpy(out, s.data(), s.size());
    out += s.size();
  };
  std::vector<const IniKey*> keys;
  for (const IniSection* section : sections) {
    *out++ = '[';
    put(section->name);
    *out++ = ']';
    *out++ = '\r';
    *out++ = '\n';
    keys.clear();
    for (const auto& [keyName, key] : section->keys) keys.push_back(&key);
    // Key numbers are unique within a section, so the order is fully determined.
    std::sort(keys.begin(), keys.end(), [](const IniKey* a, const IniKey* b) { return a->sequence < b->sequence; });
    for (const IniKey* key : keys) {
      put(key->name);
      *out++ = '=';
      put(QuotedValue(key->value));
      *out++ = '\r';
      *out++ = '\n';
    }
  }
  *out = '\0';

  // An unnamed or unchanged file is not written; the caller still gets the text.
  if (m_dirty && m_fileName != nullptr) {
    LoadSave_WriteFile(m_fileName, text, int32_t(length));
    m_dirty = 0;
  }
  return text;
}

char* CopyOpenFileDialogName(const uint16_t* wide) {
  if (wide == nullptr) return nullptr;
  size_t n = 0;
  while (wide[n]) ++n;
  char* out = static_cast<char*>(MemoryManager::CheckedAlloc(n + 1, __FILE__, __LINE__, false));
  if (out == nullptr) return nullptr;
  // U+0141 becomes 0x41, the letter A; units up to 0xFF keep their value.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(wide[i] & 0xFF);
  out[n] = '\0';
  return out;
}

// Byte 0xE9 becomes 0xFFE9, not 0x00E9. Cutting each unit to its low 8 bits, as
// CopyOpenFileDialogName does, gives the original byte back.
uint16_t* WidenCopy(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t n = std::strlen(text);
  uint16_t* out =
      static_cast<uint16_t*>(MemoryManager::CheckedAlloc((n + 1) * sizeof(uint16_t), __FILE__, __LINE__, false));
  if (out == nullptr) return nullptr;
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
  out[n] = 0;
  return out;
}
