/*
 * Turns a character position in a source text into a line number, a section name and the text of
 * the line. Code_FindPositionEntry picks the record for a bytecode offset. Its position then feeds
 * Code_GetLineNumber, which searches a table that TableFor builds on first use and caches, or
 * SourceLineText, which rescans the text on each call and needs no table. Both count positions in
 * characters through CharLength, so they agree on where a line begins.
 */
#include "Files/Code/Code_LineMap.h"

#include <cstdlib>
#include <cstring>

#include "Files/Code/RefString.h"
#include "Files/Code/VM_Decode.h"
#include "Platform/CHashMap.h"
#include "Platform/MemoryManager.h"

namespace {

// An entry covers the characters from its position up to the next entry's. After the first line, a
// line's entry starts on the line end before it, so "a\nb" gives positions 0 and 1, then 3 to
// close the table.
struct LineEntry {
  int32_t position;
  int32_t line;
  char* name;  // shared by the entries of one "#line" section; owned by the table
};

struct LineTable {
  int32_t count;
  LineEntry* entries;
};

// Texts live at least 256 bytes apart in practice, so the low bits add nothing.
uint32_t HashSourceKey(void* key) {
  return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(key) >> 8) + 1) & 0x7fffffffu;
}
using LineTableRules = hashmap_detail::Rules<void*, void*, HashSourceKey, hashmap_detail::EqualPtr, true, true, false>;
using LineTableMap = CHashMapLong<LineTableRules, 8>;

LineTableMap* g_lineTables = nullptr;
int32_t g_parseCount = 0;
char g_sourceLine[256];

// Bytes of the UTF-8 character that starts with lead; never past a NUL.
int32_t CharLength(const char* p) {
  // A byte that cannot lead a longer character, such as a stray 0x80, counts as one character, so
  // a scan still moves on through malformed text.
  auto lead = static_cast<uint8_t>(*p);
  int32_t n = 1;
  if (lead >= 0xF0 && lead <= 0xF7) n = 4;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3;
  else if (lead >= 0xC0 && lead <= 0xDF) n = 2;
  for (int32_t i = 1; i < n; ++i)
    if (p[i] == '\0') return i;
  return n;
}

void FreeTable(LineTable* table) {
  if (table == nullptr) return;
  // Entries that share a name are neighbours, so comparing with the last name seen frees it once.
  char* last = nullptr;
  for (int32_t i = 0; i < table->count; ++i) {
    char* name = table->entries[i].name;
    if (name != nullptr && name != last) MemoryManager::Free(name);
    if (name != nullptr) last = name;
  }
  MemoryManager::Free(table->entries);
  MemoryManager::Free(table);
}

LineTable* BuildTable(const char* source) {
  int32_t lineEnds = 0;
  for (const char* p = source; *p != '\0'; p += CharLength(p))
    if (*p == '\n') ++lineEnds;

  auto* table = static_cast<LineTable*>(MemoryManager::Alloc(sizeof(LineTable), __FILE__, __LINE__, true));
  if (table == nullptr) return nullptr;
  // One entry for the first line, one per line end and one to close the table: a text with two
  // line ends needs four.
  table->entries = static_cast<LineEntry*>(
      MemoryManager::Alloc(sizeof(LineEntry) * (static_cast<size_t>(lineEnds) + 2), __FILE__, __LINE__, true));
  if (table->entries == nullptr) {
    MemoryManager::Free(table);
    return nullptr;
  }
  int32_t n = 0;
  table->entries[n++] = {0, 1, nullptr};
  int32_t line = 1;
  char* name = nullptr;
  int32_t c = 0;
  for (const char* p = source; *p != '\0'; ++c) {
    const bool lineEnd = *p == '\n';
    p += CharLength(p);
    if (!lineEnd) continue;
    // The directive sits one character into the line.
    if (*p != '\0') {
      const char* d = p + CharLength(p);
      if (std::strncmp(d, "#line ", 6) == 0) {
        d += 6;
        const char* end = d;
        while (*end != '\0' && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n') ++end;
        auto length = static_cast<size_t>(end - d);
        char* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
        if (copy != nullptr) {
          std::memcpy(copy, d, length);
          copy[length] = '\0';
          name = copy;
        }
        // The increment below also applies to the directive's own line: "#line foo 5" sets 4 here,
        // so that line becomes 5 and the one after it 6.
        line = std::atoi(end) - 1;
      }
    }
    ++line;
    table->entries[n++] = {c, line, name};
  }
  table->entries[n++] = {c, line, nullptr};
  table->count = n;
  return table;
}

LineTable* TableFor(const char* source) {
  if (g_lineTables == nullptr) {
    g_lineTables = new LineTableMap();
    g_lineTables->Init(8);
  }
  void* key = const_cast<char*>(source);
  // The key is the text's address, not its characters. A text must stay unchanged in its place
  // while the tables live, or a lookup answers from the table of what stood there before.
  if (auto* slot = g_lineTables->Find(key)) return static_cast<LineTable*>(slot->value);
  LineTable* table = BuildTable(source);
  if (table == nullptr) return nullptr;
  ++g_parseCount;
  if (!g_lineTables->Insert(key, table)) {
    FreeTable(table);
    return nullptr;
  }
  return table;
}

}  // namespace

const CodePositionEntry* Code_FindPositionEntry(const VMCodeBlock* table, int32_t pc) {
  if (table == nullptr || table->words == nullptr) return nullptr;
  const auto* entries = reinterpret_cast<const CodePositionEntry*>(table->words);
  // The block's length is four times the record count, as CCode's constructor sets it, although a
  // record takes 8 bytes: three records give a length of 12.
  const int32_t count = table->length / 4;
  const CodePositionEntry* found = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i].offset > pc) break;
    found = &entries[i];
  }
  return found;
}

int32_t Code_GetLineNumber(const CodePositionEntry* entry, const char* source, char** outName) {
  if (outName != nullptr) *outName = nullptr;
  if (entry == nullptr || source == nullptr) return -1;
  LineTable* table = TableFor(source);
  if (table == nullptr) return -1;
  const int32_t p = entry->position;
  // The last entry only closes the table: a line covers [its position, the next one's).
  int32_t lo = 0;
  int32_t hi = table->count - 2;
  // An empty text has just two entries, both at 0, so every position is refused here.
  if (hi < 0 || p < table->entries[0].position || p >= table->entries[table->count - 1].position) return -1;
  while (lo < hi) {
    // Rounding up makes lo = mid advance when two entries are left; rounding down would loop
    // forever. It also finds the last of equal positions, as when the text begins with a line end.
    int32_t mid = lo + (hi - lo + 1) / 2;
    if (table->entries[mid].position <= p) lo = mid;
    else hi = mid - 1;
  }
  const LineEntry& e = table->entries[lo];
  if (outName != nullptr && e.name != nullptr) *outName = DuplicateString(e.name);
  return e.line;
}

const char* SourceLineText(const CodePositionEntry* entry, const char* source) {
  if (entry == nullptr) return "<unknown source line>";
  if (source == nullptr) source = "";
  int32_t total = 0;
  for (const char* p = source; *p != '\0'; p += CharLength(p)) ++total;
  int32_t target = entry->position;
  // A position past the end is pulled back to the last character. For an empty text the target
  // becomes -1 and the result is an empty line.
  if (target > total - 1) target = total - 1;
  const char* start = source;
  const char* p = source;
  for (int32_t c = 0; c < target && *p != '\0'; ++c) {
    const bool lineEnd = *p == '\n';
    p += CharLength(p);
    if (lineEnd) start = p;
  }
  // A position on a line end belongs to the line after it.
  if (target >= 0 && *p == '\n') start = p + 1;
  size_t used = 0;
  for (const char* q = start; *q != '\0' && *q != '\n';) {
    auto n = static_cast<size_t>(CharLength(q));
    // Characters are copied whole or not at all, so a long line is cut at 255 bytes or a little
    // less, never inside a character.
    if (used + n > sizeof g_sourceLine - 1) break;
    std::memcpy(g_sourceLine + used, q, n);
    used += n;
    q += n;
  }
  g_sourceLine[used] = '\0';
  return g_sourceLine;
}

void Code_FreeLineTables() {
  if (g_lineTables != nullptr) {
    for (int32_t i = 0; i < g_lineTables->capacity; ++i) {
      auto& slot = g_lineTables->slots[i];
      // A hash of 0 marks an unused slot, which holds no table.
      if (slot.hash != 0) FreeTable(static_cast<LineTable*>(slot.value));
    }
    delete g_lineTables;
    g_lineTables = nullptr;
  }
  g_parseCount = 0;
}

int32_t Code_LineTableParseCount() { return g_parseCount; }
