/*
 * Splits a debug companion image into tagged chunks and publishes tables from them through
 * DebugCompanion and the g_Debug globals. Loading releases the previous companion first, so one
 * image is held at a time. Text and record offsets are filtered into arrays of their own, while
 * the line index and the instance list point straight into the image and end with it. Releasing
 * withdraws the globals before the memory behind them goes.
 */
#include "Files/Game/Game_Debug.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Main.h"
#include "Files/Base/PackageView.h"
#include "Platform/MemoryManager.h"

DebugCompanionState DebugCompanion;

namespace {

bool Aligned(const PackageView& image, uint32_t offset) {
  // The address counts, not the offset: with a base at 0x1002, offset 6 is aligned and offset 4 is
  // not.
  return (reinterpret_cast<uintptr_t>(image.base) + offset) % 4 == 0;
}

// A u32 count then that many u32 words, inside the chunk and aligned.
bool Table(const PackageView& image, uint32_t at, uint32_t end, uint32_t* count) {
  if (!Aligned(image, at) || at > end || end - at < 4) return false;
  *count = image.U32(at);
  // In 64 bits a huge count cannot wrap; in 32 bits 0x40000001 words would shrink to 4 bytes and
  // pass.
  return static_cast<uint64_t>(*count) * 4 <= end - at - 4;
}

uint32_t* NewOffsets(uint32_t count) {
  if (count == 0) return nullptr;
  return static_cast<uint32_t*>(MemoryManager::CheckedAlloc(4ull * count, __FILE__, __LINE__, true));
}

void ReadDebugInfo(const PackageView& image, uint32_t body, uint32_t end) {
  DebugCompanionState& d = DebugCompanion;
  uint32_t codes = 0, records = 0;
  if (!Table(image, body, end, &codes)) return;
  // The record table follows the code table directly: 3 codes put it at body + 16. The old offsets
  // are freed only after both tables pass, so a malformed chunk leaves them in use.
  const uint32_t recordsAt = body + 4 + 4 * codes;
  if (!Table(image, recordsAt, end, &records) || codes > INT32_MAX || records > INT32_MAX) return;
  MemoryManager::Free(d.recordOffsets);
  d.recordOffsets = NewOffsets(records);
  d.recordCount = d.recordOffsets != nullptr ? static_cast<int32_t>(records) : 0;
  for (int32_t i = 0; i < d.recordCount; ++i) {
    const uint32_t record = image.U32(recordsAt + 4 + 4 * static_cast<uint32_t>(i));
    if (record == 0 || !Aligned(image, record) || !image.Range(record, 4)) continue;
    if (image.Range(static_cast<uint64_t>(record) + 4, 4ull * image.U32(record))) d.recordOffsets[i] = record;
  }
  g_DebugLineIndex = reinterpret_cast<const int32_t*>(image.base + body + 4);
  g_DebugLineIndexCount = static_cast<int32_t>(codes);
  g_DebugLineOffsets = d.recordOffsets;
  g_DebugLineOffsetCount = d.recordCount;
}

void ReadSources(const PackageView& image, uint32_t body, uint32_t end) {
  DebugCompanionState& d = DebugCompanion;
  uint32_t count = 0;
  if (!Table(image, body, end, &count) || count > INT32_MAX) return;
  MemoryManager::Free(d.textOffsets);
  d.textOffsets = NewOffsets(count);
  d.textCount = d.textOffsets != nullptr ? static_cast<int32_t>(count) : 0;
  for (int32_t i = 0; i < d.textCount; ++i) {
    const uint32_t record = image.U32(body + 4 + 4 * static_cast<uint32_t>(i));
    if (record == 0 || !image.Range(record, 4)) continue;
    // Two steps lead to a source: the table gives a record, and the record's first word is the
    // text offset that is kept.
    const uint32_t text = image.U32(record);
    if (text != 0 && image.Text(text)) d.textOffsets[i] = text;
  }
  g_DebugTextOffsets = d.textOffsets;
  g_DebugTextCount = d.textCount;
}

}  // namespace

bool DebugCompanion_Load(uint8_t* image, uint32_t size) {
  DebugCompanion_Release();
  DebugCompanionState& d = DebugCompanion;
  d.image = image;
  d.size = size;
  const PackageView view{image, size};
  // The image is already owned here, so Release frees it even when this test gives up. A stored
  // length of 100 fits an image of 108 bytes.
  if (image == nullptr || size <= 8 || view.U32(4) != size - 8) return true;
  g_pDebugBase = image;
  g_DebugSize = size;
  for (uint32_t at = 8; at < size && size - at >= 8;) {
    const uint32_t length = view.U32(at + 4);
    const uint32_t body = at + 8;
    // An overlong chunk ends the walk; tables from earlier chunks stay.
    if (length > size - body) break;
    char tag[5] = {};
    memcpy(tag, image + at, 4);
    DebugConsole->Output("Process Chunk: %s   %d\n", tag, static_cast<int32_t>(length));
    const uint32_t end = body + length;
    if (length != 0) {
      if (memcmp(tag, "DBGI", 4) == 0) ReadDebugInfo(view, body, end);
      if (memcmp(tag, "SCPT", 4) == 0) ReadSources(view, body, end);
      if (memcmp(tag, "INST", 4) == 0) {
        uint32_t count = 0;
        if (Table(view, body, end, &count) && count <= INT32_MAX) {
          d.instanceOffsets = reinterpret_cast<const uint32_t*>(image + body + 4);
          d.instanceCount = static_cast<int32_t>(count);
        }
      }
    }
    at = end;
  }
  return true;
}

void DebugCompanion_Release() {
  DebugCompanionState& d = DebugCompanion;
  // Globals are cleared only while they still point at this companion's data, so values set by
  // another owner survive.
  if (d.image != nullptr && d.image == g_pDebugBase) {
    g_pDebugBase = nullptr;
    g_DebugSize = 0;
  }
  if (g_DebugTextOffsets == d.textOffsets) {
    g_DebugTextOffsets = nullptr;
    g_DebugTextCount = 0;
  }
  if (g_DebugLineOffsets == d.recordOffsets) {
    g_DebugLineOffsets = nullptr;
    g_DebugLineOffsetCount = 0;
    g_DebugLineIndex = nullptr;
    g_DebugLineIndexCount = 0;
  }
  MemoryManager::Free(d.image);
  MemoryManager::Free(d.textOffsets);
  MemoryManager::Free(d.recordOffsets);
  // The next Release must not see the freed pointers again.
  d = DebugCompanionState{};
}
