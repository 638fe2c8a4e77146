/*
 * Turns containers into text dumps and rebuilds them from such text. For writing, WriteBody puts a
 * version word, the container's fields and its values into a CStream, which DsWriteDump converts
 * to text. For reading, DsReadDump checks the version word, picks a value layout and passes a
 * DumpReader to the function for the kind, which fills a scratch container and assigns it to the
 * real one after the whole read has succeeded. The reader's ok flag never returns to true once
 * cleared, and the loops stop on it. Field order in WriteBody and in the Read functions must stay
 * the same.
 */
#include "Files/Support/Support_Data_Structures_Dump.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

// These numbers are part of the dump format and are used by both writer and reader, so changing
// one makes existing dumps of that kind unreadable. A list is 3, which makes its newest version
// word 303.
int32_t DsFormatKind(int32_t dsKind) {
  switch (dsKind) {
    case DS_KIND_STACK: return 1;
    case DS_KIND_QUEUE: return 2;
    case DS_KIND_LIST: return 3;
    case DS_KIND_MAP: return 4;
    case DS_KIND_PRIORITY: return 5;
    case DS_KIND_GRID: return 6;
    default: return 0;
  }
}

namespace {

// --- writing ---

void WriteI32(CStream* s, int32_t v) { s->WriteInteger(static_cast<uint32_t>(v)); }

}  // namespace

bool WriteValue(CStream* stream, const RValue* value, int32_t depth) {
  // The reader refuses a value nested deeper, and an array that holds itself
  // would nest without end.
  if (depth > kDsDumpMaxDepth) return false;
  const uint32_t kind = GetRValueKind(value);
  // The kind goes first because the reader decides from it how many payload bytes follow.
  WriteI32(stream, static_cast<int32_t>(kind));
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: stream->WriteDouble(value->val); return true;
    case VALUE_STRING: {
      const char* text = value->pRefString != nullptr ? value->pRefString->Text() : nullptr;
      // The length leaves out the terminator, which the reader adds itself. A null text is written
      // like an empty one, so it comes back as an empty string.
      const int32_t n = text != nullptr ? static_cast<int32_t>(strlen(text)) : 0;
      WriteI32(stream, n);
      if (n > 0) stream->Write(text, n);
      return true;
    }
    case VALUE_ARRAY: {
      const ScriptArray* array = value->pArray;
      // A null array is written with length 0 and therefore comes back as an empty array.
      const int32_t length = array != nullptr ? array->length : 0;
      WriteI32(stream, length);
      // Elements sit one level below their array. A refusal at any depth is passed straight up,
      // which ends the recursion for an array that holds itself.
      for (int32_t i = 0; i < length; ++i)
        if (!WriteValue(stream, &array->items[i], depth + 1)) return false;
      return true;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: stream->WriteInt64(static_cast<uint64_t>(value->v64)); return true;
    case VALUE_UNDEFINED: return true;
    case VALUE_INT32: WriteI32(stream, value->v32); return true;
    // Returning true lets the rest of the container be written. The reader takes no payload for
    // such a kind either, so the values after it stay in step.
    default: ErrorConsole->Output("Attempting to WriteValue for unsupported type %d\n", value->kind); return true;
  }
}

namespace {

// Version codes of the value layout.
enum ReadCode : int32_t { CODE_NEWEST = 0, CODE_LEGACY = 1, CODE_FIRST = 2, CODE_SECOND = 3 };

// Expects 1 to 3; callers turn away the 0 that Subversion gives for a foreign word before they get
// here.
int32_t CodeOfSubversion(int32_t sub) { return sub == 3 ? CODE_NEWEST : sub == 2 ? CODE_SECOND : CODE_FIRST; }

// Reads values from a decoded dump. Every count is checked against the bytes
// left (each value takes at least its 4-byte kind), so a crafted count can
// neither run the reader past the data nor make it allocate more than the
// dump could fill.
class DumpReader {
 public:
  explicit DumpReader(const char* text) { stream_.ConvertFromString(text); }

  int64_t Left() const { return stream_.size - stream_.position; }
  // Cleared by the first failed read and not set again. Later reads may still return zeros, so a
  // result counts only while this holds.
  bool ok = true;

  // A field cut by the end of the dump refuses it (the stream would give 0).
  int32_t I32() { return Has(4) ? static_cast<int32_t>(stream_.ReadInteger()) : 0; }
  double F64() { return Has(8) ? stream_.ReadDouble() : 0.0; }
  int64_t I64() { return Has(8) ? static_cast<int64_t>(stream_.ReadInt64()) : 0; }

  // A count of items each at least `itemBytes` long; refuses the dump when
  // negative or more than the bytes left can hold.
  int32_t Count(int64_t itemBytes) {
    const int32_t n = I32();
    // The product is taken in 64 bits so a large count cannot wrap. A count of 5 with 8-byte items
    // needs 40 bytes left. A count field that is itself cut reads as 0 and leaves ok false.
    if (n < 0 || static_cast<int64_t>(n) * itemBytes > Left()) {
      ok = false;
      return 0;
    }
    return n;
  }

  // The version word; its subversion (1 to 3) when it is this kind's, else 0.
  int32_t Subversion(int32_t kind) {
    if (Left() < 4) return 0;
    const int32_t word = I32();
    // Subtracted in 64 bits because an extreme negative word would overflow 32. For a map, 403 -
    // 400 gives 3, while a list's 303 gives -97 and is turned into 0.
    const int64_t sub = static_cast<int64_t>(word) - DsFormatKind(kind) * 100;
    return sub >= 1 && sub <= 3 ? static_cast<int32_t>(sub) : 0;
  }

  void Value(RValue* out, int32_t code, int32_t depth = 0);

 private:
  void Text(RValue* out);
  void Array(RValue* out, int32_t length, int32_t code, int32_t depth);
  void Rows(RValue* out, int32_t rows, int32_t code, int32_t depth);
  template <class Fill>
  void Elements(RValue* out, int32_t length, Fill fill);

  bool Has(int64_t bytes) {
    if (Left() >= bytes) return true;
    ok = false;
    return false;
  }

  CStream stream_;
};

void DumpReader::Text(RValue* out) {
  const int32_t n = Count(1);
  if (!ok) return;
  // One byte more than the count, for the terminator; widening first keeps the addition from
  // overflowing.
  char* text = static_cast<char*>(MemoryManager::CheckedAlloc(static_cast<uint64_t>(n) + 1, __FILE__, __LINE__, false));
  if (text == nullptr) {
    ok = false;
    return;
  }
  stream_.Read(text, n);
  text[n] = '\0';
  CreateRValueString(out, text);
  MemoryManager::Free(text);
}

template <class Fill>
void DumpReader::Elements(RValue* out, int32_t length, Fill fill) {
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) {
    ok = false;
    return;
  }
  // The array is handed to out before anything else can fail, so after a refusal the caller's
  // FreeRValue(out) has the part-filled array to release.
  out->pArray = array;
  out->kind = VALUE_ARRAY;
  if (!ResizeRValueArray(array, length)) {
    ok = false;
    return;
  }
  // Elements are stored with the array's holder on the context stack.
  PushContextStack(array->holder);
  // A failed element ends the loop rather than returning, so PopContextStack below still balances
  // the push. The element that failed is stored as far as it was read and goes with the array.
  for (int32_t i = 0; i < length && ok; ++i) {
    RValue element;
    SetRValueUndefined(&element);
    fill(&element);
    AssignRValue(&array->items[i], &element);
    FreeRValue(&element);
  }
  PopContextStack();
}

void DumpReader::Array(RValue* out, int32_t length, int32_t code, int32_t depth) {
  Elements(out, length, [&](RValue* element) { Value(element, code, depth + 1); });
}

// Reads an array of arrays, each row with its own count. The row arrays are a nesting level too:
// for a value at depth 2, rows are at 3 and their cells are read at 4.
void DumpReader::Rows(RValue* out, int32_t rows, int32_t code, int32_t depth) {
  Elements(out, rows, [&](RValue* row) {
    const int32_t m = Count(4);
    if (ok) Array(row, m, code, depth + 1);
  });
}

void DumpReader::Value(RValue* out, int32_t code, int32_t depth) {
  // The old content is released first, so out must already hold a valid value; callers set it to
  // undefined before the call.
  FreeRValue(out);
  SetRValueUndefined(out);
  if (depth > kDsDumpMaxDepth) {
    ok = false;
    return;
  }
  const uint32_t kind = static_cast<uint32_t>(I32());
  // The legacy layout gives each value the same fields: kind, an 8-byte number, a text length and
  // the text. All of them must be consumed whatever the kind, or the next value would start at the
  // wrong byte.
  if (code == CODE_LEGACY) {
    const double number = F64();
    if (kind == VALUE_STRING) {
      Text(out);
    } else {
      const int32_t n = Count(1);
      // Steps over the text of a value that is not a string. Count has already checked that n
      // bytes are left. Kinds other than real and string stay undefined.
      if (ok) stream_.position += n;
      if (kind == VALUE_REAL) SetRValueReal(out, number);
    }
    return;
  }
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      out->val = F64();
      out->kind = kind;
      return;
    case VALUE_STRING: Text(out); return;
    case VALUE_ARRAY: {
      // The first layout stores an array as rows, so even a single row comes back as an array
      // within an array.
      if (code == CODE_FIRST) {
        const int32_t rows = Count(4);
        if (ok) Rows(out, rows, code, depth);
        return;
      }
      const int32_t n = Count(4);
      if (!ok) return;
      if (code == CODE_NEWEST) {
        Array(out, n, code, depth);
      } else if (n == 1) {
        const int32_t length = Count(4);
        if (ok) Array(out, length, code, depth);
      } else {
        Rows(out, n, code, depth);
      }
      return;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
      // The first layout has no payload for these kinds, so reading one here would eat into the
      // next value.
      if (code == CODE_FIRST) {
        out->v64 = 0;
      } else {
        out->v64 = I64();
      }
      out->kind = kind;
      return;
    case VALUE_UNDEFINED: return;
    case VALUE_INT32:
      // Clears all 64 bits first, because the read below fills just the low 32.
      out->v64 = 0;
      if (code != CODE_FIRST) out->v32 = I32();
      out->kind = kind;
      return;
    default:
      // The oldest layout keeps other kinds with a zero payload; only kinds
      // whose payload holds no reference can do so safely.
      if (code != CODE_FIRST)
        ErrorConsole->Output("Attempting to ReadValue for unsupported type %d\n", static_cast<int32_t>(kind));
      // The value stays undefined and ok is left alone, so an unsupported kind does not refuse the
      // dump.
      return;
  }
}

// Reads `n` values into slots that have room for them.
template <typename T>
void ReadSlots(DumpReader& in, int32_t code, RValue* slots, int32_t n, DsReference*& holder, T* container,
               int32_t kind) {
  // The loop tests ok after a value has been stored, so a value that failed part-way can already
  // be in its slot. Callers therefore pass the slots to Refused when ok is false.
  for (int32_t i = 0; i < n && in.ok; ++i) {
    RValue value;
    SetRValueUndefined(&value);
    in.Value(&value, code);
    // The holder has to exist before DsStoreValue is given it, and it is made for the scratch
    // container, not the caller's.
    if (DsNeedsHolder(&value)) DsHolder_Ensure(holder, kind, container);
    DsStoreValue(&slots[i], &value, holder);
    FreeRValue(&value);
  }
}

// A refused read gives back the values it stored: the scratch container
// frees only its live values, and none are live until the read succeeds.
bool Refused(DsValueArray& slots, int32_t n) {
  // Each slot is reset to a plain real after being freed, so nothing later can release the same
  // value again. The constant false lets callers return the call directly.
  for (int32_t i = 0; i < n; ++i) {
    FreeRValue(&slots.items[i]);
    SetRValueReal(&slots.items[i], 0);
  }
  return false;
}

// --- per kind ---

bool ReadList(CDsList* list, DumpReader& in, int32_t code) {
  CDsList scratch;
  const int32_t count = in.Count(4);
  if (!in.ok || !scratch.m_Elements.ResizeTo(count)) return false;
  ReadSlots(in, code, scratch.m_Elements.items, count, scratch.m_Holder, &scratch, DS_KIND_LIST);
  if (!in.ok) return Refused(scratch.m_Elements, count);
  // Set after the read, since the size is what makes the slots live. Up to this point list has not
  // been touched, so a refused dump leaves its old content in place.
  scratch.m_Size = count;
  list->Clear();
  list->Assign(&scratch);
  return true;
}

bool ReadStack(CDsStack* stack, DumpReader& in, int32_t code) {
  CDsStack scratch;
  const int32_t count = in.Count(4);
  if (!in.ok || !scratch.m_Elements.ResizeTo(count)) return false;
  ReadSlots(in, code, scratch.m_Elements.items, count, scratch.m_Holder, &scratch, DS_KIND_STACK);
  if (!in.ok) return Refused(scratch.m_Elements, count);
  // As in ReadList, the values become live here, and stack is changed after the last point of
  // failure.
  scratch.m_Size = count;
  stack->Clear();
  stack->Assign(&scratch);
  return true;
}

bool ReadQueue(CDsQueue* queue, DumpReader& in, int32_t code) {
  CDsQueue scratch;
  // The tail comes before the head, in the order WriteBody puts them.
  const int32_t tail = in.I32();
  const int32_t head = in.I32();
  const int32_t capacity = in.Count(4);
  // The three comparisons together give 0 <= head <= tail <= capacity, which rules out a negative
  // tail as well. Head 2, tail 5 and capacity 8 pass; head 6 with tail 5 is refused.
  if (!in.ok || head < 0 || head > tail || tail > capacity) return false;
  if (!scratch.m_Elements.ResizeTo(capacity)) return false;
  // The dump holds all slots up to the capacity, not just those between head and tail, so that
  // many must be read.
  ReadSlots(in, code, scratch.m_Elements.items, capacity, scratch.m_Holder, &scratch, DS_KIND_QUEUE);
  if (!in.ok) return Refused(scratch.m_Elements, capacity);
  scratch.m_Head = head;
  scratch.m_Tail = tail;
  queue->Clear();
  queue->Assign(&scratch);
  return true;
}

bool ReadPriority(CDsPriority* priority, DumpReader& in, int32_t code) {
  CDsPriority scratch;
  // Each entry is two values.
  const int32_t count = in.Count(8);
  if (!in.ok || !scratch.m_Values.ResizeTo(count) || !scratch.m_Priorities.ResizeTo(count)) return false;
  // All priorities come first, then all values, not in pairs. If the first run fails, the second
  // stops at once because ok is already false.
  ReadSlots(in, code, scratch.m_Priorities.items, count, scratch.m_Holder, &scratch, DS_KIND_PRIORITY);
  ReadSlots(in, code, scratch.m_Values.items, count, scratch.m_Holder, &scratch, DS_KIND_PRIORITY);
  if (!in.ok) {
    // Both arrays need clearing, since the failure may have come after the priorities were stored.
    Refused(scratch.m_Priorities, count);
    return Refused(scratch.m_Values, count);
  }
  scratch.m_Size = count;
  priority->Assign(&scratch);
  return true;
}

bool ReadGrid(CDsGrid* grid, DumpReader& in, int32_t code) {
  const int32_t width = in.I32();
  const int32_t height = in.I32();
  // Multiplied in 64 bits, as two 32-bit sizes can overflow 32.
  const int64_t cells = width >= 1 && height >= 1 ? static_cast<int64_t>(width) * height : 0;
  // A cell takes at least 4 bytes, so a 3 by 4 grid needs 48 bytes left. Checking before the
  // scratch grid is built keeps its size in proportion to the dump.
  if (cells > in.Left() / 4 || cells > kDsGridMaxCells) return false;
  CDsGrid scratch(width, height);
  if (cells > 0 && scratch.m_Cells == nullptr) return false;
  // A size below 1 holds no cells, whatever the other size says.
  for (int32_t x = 0; cells > 0 && x < width && in.ok; ++x)
    for (int32_t y = 0; y < height && in.ok; ++y) {
      RValue value;
      SetRValueUndefined(&value);
      in.Value(&value, code);
      scratch.Set(x, y, &value);
      FreeRValue(&value);
    }
  // Also catches a width or height that was cut off: it reads as 0, gives no cells and so passes
  // the earlier bound.
  if (!in.ok) return false;
  grid->Assign(&scratch);
  return true;
}

// --- the legacy map text ---

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The terminator counts as a separator, which is what stops LegacyField's scan at the end of the
// text.
bool IsSeparator(char c) { return c == ':' || c == ',' || c == '\0'; }

// A field up to the next separator: a string of its bytes, or a big-endian
// double of at most 16 digits. False for a bad field.
bool LegacyField(const char*& p, bool isString, RValue* out) {
  const char* start = p;
  while (!IsSeparator(*p)) ++p;
  const size_t digits = static_cast<size_t>(p - start);
  // Two digits make a byte, so an odd number of them cannot be decoded.
  if (digits % 2 != 0) return false;
  for (size_t i = 0; i < digits; ++i)
    if (HexDigit(start[i]) < 0) return false;
  if (isString) {
    char* text = static_cast<char*>(MemoryManager::CheckedAlloc(digits / 2 + 1, __FILE__, __LINE__, false));
    if (text == nullptr) return false;
    // The first digit of a pair is the high half: "4A" becomes 4 << 4 | 10, the byte 0x4A.
    for (size_t i = 0; i < digits / 2; ++i)
      text[i] = static_cast<char>(HexDigit(start[2 * i]) << 4 | HexDigit(start[2 * i + 1]));
    text[digits / 2] = '\0';
    CreateRValueString(out, text);
    MemoryManager::Free(text);
    return true;
  }
  // At 16 digits i ends at 7 and the shift below at 0. One more byte would take 56 - 8 * i below
  // zero.
  if (digits > 16) return false;
  // Missing trailing digits stay zero: "3FF8" fills the top two bytes, giving 0x3FF8000000000000,
  // which is 1.5. An empty field gives 0.
  uint64_t bits = 0;
  for (size_t i = 0; i < digits / 2; ++i)
    bits |= static_cast<uint64_t>(HexDigit(start[2 * i]) << 4 | HexDigit(start[2 * i + 1])) << (56 - 8 * i);
  double d;
  // Copies the bit pattern; a cast would convert the integer's numeric value instead.
  memcpy(&d, &bits, sizeof d);
  SetRValueReal(out, d);
  return true;
}

// Each entry is a type digit, a colon, the key, a separator and the value. Bit 1 of the type marks
// a string key and bit 2 a string value, so "1:6869:3FF0" maps the string "hi" to the number 1.
bool ReadLegacyMap(CDsMap* map, const char* text) {
  const char* p = text;
  while (*p != '\0') {
    const int type = *p - '0';
    if (type < 0 || type > 3 || p[1] != ':') return false;
    p += 2;
    RValue key, value;
    SetRValueUndefined(&key);
    SetRValueUndefined(&value);
    bool ok = LegacyField(p, (type & 1) != 0, &key);
    // A key that runs to the end of the text has no value, which makes the entry bad.
    if (ok && *p != '\0') {
      ++p;
      ok = LegacyField(p, (type & 2) != 0, &value);
    } else {
      ok = false;
    }
    // Key and value are freed below on success and failure alike. Entries added before a bad one
    // remain in map, which is why ReadMap passes a scratch map.
    if (ok) map->Add(&key, &value);
    FreeRValue(&key);
    FreeRValue(&value);
    if (!ok) return false;
    // One separator after the last entry is accepted; otherwise p moves past it to the next type
    // digit.
    if (*p == '\0' || p[1] == '\0') break;
    ++p;
  }
  return true;
}

bool ReadMap(CDsMap* map, const char* text) {
  DsLockScope lock(g_DsLock);
  // Clearing comes before the text is looked at, so even a null text empties the map.
  map->Clear();
  // Makes sure there are two characters, since the next test looks at the second one.
  if (text == nullptr || text[0] == '\0' || text[1] == '\0') return false;
  CDsMap scratch;
  // A colon is not a hexadecimal digit, so in second place it tells the plain-text form from a
  // hexadecimal dump.
  if (text[1] == ':') {
    if (!ReadLegacyMap(&scratch, text)) return false;
  } else {
    DumpReader in(text);
    const int32_t sub = in.Subversion(DS_KIND_MAP);
    if (sub == 0) return false;
    const int32_t code = CodeOfSubversion(sub);
    // An entry is a key and a value, each with a 4-byte kind, hence 8 bytes at least.
    const int32_t count = in.Count(8);
    for (int32_t i = 0; i < count && in.ok; ++i) {
      RValue key, value;
      SetRValueUndefined(&key);
      SetRValueUndefined(&value);
      in.Value(&key, code);
      in.Value(&value, code);
      // A pair is added once both halves have been read whole.
      if (in.ok) scratch.Add(&key, &value);
      FreeRValue(&key);
      FreeRValue(&value);
    }
    if (!in.ok) return false;
  }
  map->Assign(&scratch);
  return true;
}

}  // namespace

bool DsReadDump(int32_t kind, void* container, const char* text, bool legacy) {
  if (container == nullptr) return false;
  // Maps leave before the null text test because ReadMap clears the map in that case too. The
  // legacy flag has no effect on them.
  if (kind == DS_KIND_MAP) return ReadMap(static_cast<CDsMap*>(container), text);
  if (text == nullptr) return false;
  DumpReader in(text);
  const int32_t sub = in.Subversion(kind);
  if (sub == 0) return false;
  // The version word is required even for a legacy read; the flag replaces the value layout, while
  // the container's own fields are read as usual.
  const int32_t code = legacy ? CODE_LEGACY : CodeOfSubversion(sub);
  switch (kind) {
    case DS_KIND_LIST: {
      DsLockScope lock(g_DsLock);
      return ReadList(static_cast<CDsList*>(container), in, code);
    }
    case DS_KIND_STACK: return ReadStack(static_cast<CDsStack*>(container), in, code);
    case DS_KIND_QUEUE: return ReadQueue(static_cast<CDsQueue*>(container), in, code);
    case DS_KIND_GRID: return ReadGrid(static_cast<CDsGrid*>(container), in, code);
    case DS_KIND_PRIORITY: return ReadPriority(static_cast<CDsPriority*>(container), in, code);
    // A kind without a format number has base 0, so a version word of 1 to 3 gets past Subversion
    // and is refused here.
    default: return false;
  }
}

namespace {

bool WriteValues(CStream* s, const RValue* values, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!WriteValue(s, &values[i])) return false;
  return true;
}

// False when a value nests too deeply to be read back.
bool WriteBody(CStream* s, int32_t kind, const void* container) {
  WriteI32(s, DsFormatVersion(kind));
  switch (kind) {
    case DS_KIND_LIST: {
      const auto* list = static_cast<const CDsList*>(container);
      WriteI32(s, list->m_Size);
      return WriteValues(s, list->m_Elements.items, list->m_Size);
    }
    case DS_KIND_STACK: {
      const auto* stack = static_cast<const CDsStack*>(container);
      WriteI32(s, stack->m_Size);
      return WriteValues(s, stack->m_Elements.items, stack->m_Size);
    }
    case DS_KIND_QUEUE: {
      const auto* queue = static_cast<const CDsQueue*>(container);
      WriteI32(s, queue->m_Tail);
      WriteI32(s, queue->m_Head);
      WriteI32(s, queue->m_Elements.capacity);
      // Writes the slots outside head and tail as well, because ReadQueue expects as many values
      // as the capacity says.
      return WriteValues(s, queue->m_Elements.items, queue->m_Elements.capacity);
    }
    case DS_KIND_MAP: {
      const auto* map = static_cast<const CDsMap*>(container);
      // The count must equal the number of entries walked below. DsWriteDump holds the lock around
      // both, so users of that lock cannot change the map in between.
      WriteI32(s, map->Count());
      for (const DsMapEntry* e = map->FirstEntry(); e != nullptr; e = map->NextEntry(e))
        if (!WriteValue(s, &e->pair.key) || !WriteValue(s, &e->pair.value)) return false;
      return true;
    }
    case DS_KIND_PRIORITY: {
      const auto* priority = static_cast<const CDsPriority*>(container);
      WriteI32(s, priority->m_Size);
      return WriteValues(s, priority->m_Priorities.items, priority->m_Size) &&
             WriteValues(s, priority->m_Values.items, priority->m_Size);
    }
    case DS_KIND_GRID: {
      const auto* grid = static_cast<const CDsGrid*>(container);
      WriteI32(s, grid->m_Width);
      WriteI32(s, grid->m_Height);
      // Without cells the dump ends after the two sizes.
      if (grid->m_Cells == nullptr) return true;
      // Cells go out with x outermost, column by column. ReadGrid loops the same way, and swapping
      // the loops on one side would transpose the grid.
      for (int32_t x = 0; x < grid->m_Width; ++x)
        for (int32_t y = 0; y < grid->m_Height; ++y)
          if (!WriteValue(s, grid->Get(x, y))) return false;
      return true;
    }
    default: return true;
  }
}

const char* WriterName(int32_t kind) {
  switch (kind) {
    case DS_KIND_STACK: return "ds_stack_write";
    case DS_KIND_QUEUE: return "ds_queue_write";
    case DS_KIND_LIST: return "ds_list_write";
    case DS_KIND_MAP: return "ds_map_write";
    case DS_KIND_PRIORITY: return "ds_priority_write";
    case DS_KIND_GRID: return "ds_grid_write";
    default: return "ds write";
  }
}

}  // namespace

char* DsWriteDump(int32_t kind, const void* container) {
  // A null container gives null without a report, unlike a value that nests too deeply.
  if (container == nullptr) return nullptr;
  bool written;
  CStream stream;
  // Maps and lists are written under the lock, as they are read. The braces end its scope before
  // the conversion to text and before any error is raised.
  if (kind == DS_KIND_MAP || kind == DS_KIND_LIST) {
    DsLockScope lock(g_DsLock);
    written = WriteBody(&stream, kind, container);
  } else {
    written = WriteBody(&stream, kind, container);
  }
  if (!written) {
    // Reported once the stream and the lock are let go: the report may throw.
    stream.FreeData();
    QVError("%s: value nests too deeply", WriterName(kind));
    return nullptr;
  }
  char* text = nullptr;
  stream.ConvertToString(&text);
  return text;
}
