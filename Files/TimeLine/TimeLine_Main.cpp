/*
 * Keeps the game's timelines in three parallel arrays (objects, names, name ownership) under one
 * count, and each timeline's moments in two more, times and entries, matched by position. A
 * package is loaded in two passes: TimeLine_CheckChunk walks every offset first, and
 * TimeLine_LoadChunk then follows them without testing ranges itself. Timelines can also be
 * appended and edited at run time. Deleting one leaves an empty slot, so the other indices stay
 * valid.
 */
#include "Files/TimeLine/TimeLine_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Main.h"
#include "Files/Base/PackageView.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// Holders come from new and are aligned, so their lowest bit is 0; a set bit therefore marks a
// script reference. A null entry counts as a holder, so callers test for null themselves.
bool IsScriptEntry(const void* entry) { return (reinterpret_cast<uintptr_t>(entry) & 1) != 0; }

CEvent* NewHolder(CCode* code) { return new CEvent{code, -1}; }

// Names of package timelines point into the image; only the store's own are freed.
void FreeNameAt(int32_t index) {
  // Clearing the flag with the pointer makes a second call on the same slot harmless; the loader
  // calls this on slots that are already empty.
  TimelineTableRecord& t = TimelineTable;
  if (t.ownsName[index]) MemoryManager::Free(const_cast<char*>(t.names[index]));
  t.names[index] = nullptr;
  t.ownsName[index] = false;
}

// Does not free the name already there, so the slot must be fresh or have gone through FreeNameAt.
void SetName(int32_t index, const char* name, bool owned) {
  TimelineTable.names[index] = name;
  TimelineTable.ownsName[index] = owned;
}

// Shrinking from 5 to 3 first deletes the timelines and owned names of slots 3 and 4; growing from
// 3 to 5 sets those two slots to null. When growing, the count is raised only after all three
// arrays have their new size, so a failure leaves the old indices usable.
bool ResizeStore(int32_t n) {
  TimelineTableRecord& t = TimelineTable;
  for (int32_t i = n; i < t.count; ++i) {
    delete t.timelines[i];
    t.timelines[i] = nullptr;
    FreeNameAt(i);
  }
  if (n == 0) {
    MemoryManager::Free(t.timelines);
    MemoryManager::Free(t.names);
    MemoryManager::Free(t.ownsName);
    t.timelines = nullptr;
    t.names = nullptr;
    t.ownsName = nullptr;
    t.count = 0;
    return true;
  }
  auto* lines = static_cast<CTimeLine**>(
      MemoryManager::Realloc(t.timelines, sizeof(CTimeLine*) * static_cast<uint64_t>(n), __FILE__, __LINE__, false));
  if (lines == nullptr) return false;
  // Stored at once because the block may have moved; if a later array fails to grow, the store
  // must not still point at the old block.
  t.timelines = lines;
  auto* names = static_cast<const char**>(
      MemoryManager::Realloc(t.names, sizeof(char*) * static_cast<uint64_t>(n), __FILE__, __LINE__, false));
  if (names == nullptr) return false;
  t.names = names;
  auto* owned = static_cast<bool*>(
      MemoryManager::Realloc(t.ownsName, sizeof(bool) * static_cast<uint64_t>(n), __FILE__, __LINE__, false));
  if (owned == nullptr) return false;
  t.ownsName = owned;
  for (int32_t i = t.count; i < n; ++i) t.timelines[i] = nullptr, t.names[i] = nullptr, t.ownsName[i] = false;
  t.count = n;
  return true;
}

bool Refuse(uint32_t index, const char* what) {
  ErrorConsole->Output("TMLN chunk: timeline %u %s\n", index, what);
  return false;
}

}  // namespace

// The entries are freed here because once the base destructor runs, this class's DeleteItem is no
// longer the one called.
MomentEntries::~MomentEntries() {
  for (uint64_t i = 0; i < count && items != nullptr; ++i) {
    if (IsScriptEntry(items[i])) items[i] = nullptr;
    DeleteItem(i);
  }
  SetLength(0);
}

// Leaves a null in the slot and does not close the gap; DeleteMoment does the shifting. False
// means the index is out of range, while an entry that was already null still gives true.
bool MomentEntries::DeleteItem(uint64_t index) {
  if (index >= count || items == nullptr) return false;
  if (items[index] != nullptr && !IsScriptEntry(items[index])) delete static_cast<CEvent*>(items[index]);
  items[index] = nullptr;
  return true;
}

CTimeLine::CTimeLine() : self(this) { Clear(); }

CTimeLine::~CTimeLine() { Clear(); }

// Leaves the timeline as it was when new, so it can be filled again. LoadFromPackage uses it both
// to start afresh and to back out when memory runs short.
void CTimeLine::Clear() {
  for (uint64_t i = entries.count; i-- > 0;)
    if (IsScriptEntry(entries.items[i])) entries.items[i] = nullptr;
  if (entries.count != 0) {
    for (uint64_t i = 0; i < entries.count; ++i) entries.DeleteItem(i);
    entries.SetLength(0);
  }
  MemoryManager::Free(times);
  times = nullptr;
  momentCount = 0;
}

// The record holds the name offset at 0, the moment count at 4 and, from 8 on, pairs of time and
// action list offset. Moment 2 thus has its time at record + 24 and its list at record + 28. Times
// are kept in package order; the editing methods need them ascending.
void CTimeLine::LoadFromPackage(const PackageView& image, uint32_t record) {
  Clear();
  const int32_t m = image.I32(record + 4);
  if (m <= 0) return;
  entries.SetLength(static_cast<uint64_t>(m));
  times =
      static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t) * static_cast<uint64_t>(m), __FILE__, __LINE__, true));
  if (times == nullptr || entries.count != static_cast<uint64_t>(m)) {
    Clear();
    return;
  }
  momentCount = m;
  for (int32_t k = 0; k < m; ++k) {
    const uint32_t pair = record + 8 + 8 * static_cast<uint32_t>(k);
    times[k] = image.I32(pair);
    CCode* code = nullptr;
    // Only the first action of the list is used. Any missing link (no list, no action, index -1,
    // no code table) leaves the code null, and the moment is still kept, but empty.
    const uint32_t actions = image.U32(pair + 4);
    const uint32_t action = actions != 0 ? image.U32(actions + 4) : 0;
    if (action != 0 && g_CodeChunkPresent) {
      const int32_t index = image.I32(action + 0x20);
      if (index != -1) {
        // The code table owns the record, as it does a room's creation code.
        const int32_t slot = Code_Add(index);
        code = g_ppCodeTable != nullptr && slot >= 0 ? g_ppCodeTable[slot] : nullptr;
      }
    }
    entries.items[k] = NewHolder(code);
  }
}

// Takes over the entry: a holder that cannot be placed is deleted here, so callers need not check.
// With times 10 and 30, inserting 20 at position 1 moves 30 to position 2, and its entry moves
// with it.
void CTimeLine::InsertAt(int32_t position, int32_t time, void* entry) {
  auto* grown = static_cast<int32_t*>(MemoryManager::Realloc(
      times, sizeof(int32_t) * static_cast<uint64_t>(momentCount + 1), __FILE__, __LINE__, false));
  if (grown == nullptr) {
    if (!IsScriptEntry(entry)) delete static_cast<CEvent*>(entry);
    return;
  }
  times = grown;
  const uint64_t old = entries.count;
  entries.SetLength(old + 1);
  if (entries.count != old + 1) {
    if (!IsScriptEntry(entry)) delete static_cast<CEvent*>(entry);
    return;
  }
  // Both shifts run from the end down, so each value is copied before its slot is overwritten.
  for (int32_t i = momentCount; i > position; --i) times[i] = times[i - 1];
  for (uint64_t i = old; i > static_cast<uint64_t>(position); --i) entries.items[i] = entries.items[i - 1];
  times[position] = time;
  entries.items[position] = entry;
  momentCount += 1;
}

// Finds the first moment not earlier than the time. With times 10 and 30, 20 stops at position 1
// and is inserted there; 30 also stops at 1 but is already present, so nothing changes.
void CTimeLine::AddMoment(int32_t time) {
  int32_t p = 0;
  while (p < momentCount && times[p] < time) ++p;
  if (p < momentCount && times[p] == time) return;
  InsertAt(p, time, NewHolder(nullptr));
}

// Searches from the end for the last moment not later than the time and inserts behind it. With
// times 10 and 30, time 20 gives q = 0 and position 1; time 5 leaves q at -1 and goes to position
// 0.
void CTimeLine::AddScript(int32_t time, int32_t script) {
  int32_t q = -1;
  if (momentCount > 0 && time >= times[0]) {
    q = momentCount - 1;
    while (q >= 0 && times[q] > time) --q;
    if (q >= 0 && times[q] == time) return;
  }
  // Script 5 becomes 11, and script 0 becomes 1, so a reference is never null. Masking to 31 bits
  // keeps the shifted value within 32.
  const uintptr_t entry = (static_cast<uintptr_t>(static_cast<uint32_t>(script) & 0x7FFFFFFFu) << 1) | 1;
  InsertAt(q + 1, time, reinterpret_cast<void*>(entry));
}

void CTimeLine::DeleteMoment(int32_t time) {
  if (momentCount == 0) return;
  int32_t p = 0;
  while (p < momentCount - 1 && times[p] < time) ++p;
  if (times[p] != time) return;
  if (IsScriptEntry(entries.items[p])) entries.items[p] = nullptr;
  if (entries.DeleteItem(static_cast<uint64_t>(p))) {
    for (uint64_t i = static_cast<uint64_t>(p); i + 1 < entries.count; ++i) entries.items[i] = entries.items[i + 1];
    // After the shift the last holder sits in two slots; this one is cleared before the length
    // drops so that the holder has a single owner.
    entries.items[entries.count - 1] = nullptr;
    entries.SetLength(entries.count - 1);
  }
  for (int32_t i = p; i + 1 < momentCount; ++i) times[i] = times[i + 1];
  momentCount -= 1;
  if (momentCount == 0) {
    MemoryManager::Free(times);
    times = nullptr;
  }
}

// An offset of 0 is valid at each level: no timeline in that slot, no action list, or no action.
// Each range is proved before anything inside it is read.
bool TimeLine_CheckChunk(const PackageView& image, uint32_t body, uint32_t length) {
  const int64_t count = image.OffsetTableCount(body, length);
  if (count < 0) return Refuse(0, "table is cut short");
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = image.U32(body + 4 + 4 * i);
    if (at == 0) continue;
    if (!image.Range(at, 8)) return Refuse(i, "record lies outside the package");
    if (!image.Text(image.U32(at))) return Refuse(i, "name lies outside the package");
    const int32_t m = image.I32(at + 4);
    // Worked out in 64 bits, so neither a large offset nor a large count can wrap round and appear
    // to fit.
    if (m < 0 || !image.Range(static_cast<uint64_t>(at) + 8, static_cast<uint64_t>(m) * 8))
      return Refuse(i, "moments lie outside the package");
    for (int32_t k = 0; k < m; ++k) {
      const uint32_t actions = image.U32(at + 8 + 8 * static_cast<uint32_t>(k) + 4);
      if (actions == 0) continue;
      if (!image.Range(actions, 8)) return Refuse(i, "a moment's action list lies outside the package");
      const uint32_t action = image.U32(actions + 4);
      // 0x24 bytes are needed because the code index read by LoadFromPackage is the four bytes at
      // 0x20.
      if (action != 0 && !image.Range(static_cast<uint64_t>(action), 0x24))
        return Refuse(i, "a moment's action lies outside the package");
    }
  }
  return true;
}

bool TimeLine_LoadChunk(const PackageView& image, uint32_t body) {
  const int32_t n = image.I32(body);
  if (!ResizeStore(n)) return true;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t at = image.U32(body + 4 + 4 * static_cast<uint32_t>(i));
    delete TimelineTable.timelines[i];
    TimelineTable.timelines[i] = nullptr;
    FreeNameAt(i);
    // The slot stays null, which keeps the later timelines at their package indices.
    if (at == 0) continue;
    auto* line = new CTimeLine();
    line->LoadFromPackage(image, at);
    TimelineTable.timelines[i] = line;
    // The name is not copied, so the image must stay in memory as long as this slot uses it.
    SetName(i, image.TextAt(image.U32(at)), false);
  }
  return true;
}

void TimeLine_Init() { ResizeStore(0); }

void TimeLine_Free() { ResizeStore(0); }

int32_t TimeLine_Count() { return TimelineTable.count; }

bool TimeLine_Exists(int32_t index) {
  return index >= 0 && index < TimelineTable.count && TimelineTable.timelines != nullptr &&
         TimelineTable.timelines[index] != nullptr;
}

CTimeLine* TimeLine_Get(int32_t index) { return TimeLine_Exists(index) ? TimelineTable.timelines[index] : nullptr; }

const char* TimeLine_GetName(int32_t index) {
  if (!TimeLine_Exists(index) || TimelineTable.names == nullptr) return "<undefined>";
  return TimelineTable.names[index];
}

// Compares case-sensitively and skips deleted slots; if two timelines share a name, the lower
// index wins.
int32_t TimeLine_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < TimelineTable.count; ++i)
    if (TimeLine_Exists(i) && TimelineTable.names[i] != nullptr && strcmp(TimelineTable.names[i], name) == 0) return i;
  return -1;
}

// Always appends and never reuses a deleted slot: with five slots, one of them deleted, the new
// index is 5. The name is allocated before the store grows, so running out of memory there leaves
// the store untouched.
int32_t TimeLine_Add() {
  const int32_t i = TimelineTable.count;
  char name[32];
  snprintf(name, sizeof name, "__newtimeline%d", i);
  const size_t length = strlen(name) + 1;
  auto* copy = static_cast<char*>(MemoryManager::Alloc(length, __FILE__, __LINE__, false));
  if (copy == nullptr || !ResizeStore(i + 1)) {
    MemoryManager::Free(copy);
    return -1;
  }
  memcpy(copy, name, length);
  SetName(i, copy, true);
  TimelineTable.timelines[i] = new CTimeLine();
  return i;
}

bool TimeLine_Delete(int32_t index) {
  if (!TimeLine_Exists(index)) return false;
  delete TimelineTable.timelines[index];
  TimelineTable.timelines[index] = nullptr;
  FreeNameAt(index);
  return true;
}
