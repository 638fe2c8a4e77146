/*
 * Backs the script high-score functions with one global table, which they all share. Add, value,
 * name and draw first make sure the file has been read, while clear marks the table as loaded and
 * fills it with placeholders. A successful insert only sets the changed flag, and
 * HighScore_SaveIfChanged later turns that into a file write. Names are heap copies owned by their
 * entries, so replacing, shifting and freeing them must keep one owner for each pointer.
 */
#include "Files/Run/Run_Score.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Font/Font_Text.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

HighScoreTable g_HighScores;
namespace {
// The table is drawn as draw_text draws: current font, colour and alignment.
void DrawScoreText(float x, float y, const char* text) { Text_Draw(text, -1, -1, x, y); }
float ScoreTextWidth(const char* text) { return static_cast<float>(Text_StringWidth(text, -1, -1, 0)); }
}  // namespace

HighScoreTextSink g_HighScoreText = {&DrawScoreText, &ScoreTextWidth};

namespace {

constexpr const char* kFileName = "hiscore.dat";
constexpr uint8_t kPadding = 0xF0;

// Copies exactly n bytes and adds the terminator, so the source may be unterminated file data. The
// caller owns the result, which is null when the allocation fails.
char* CopyName(const char* text, size_t n) {
  auto* copy = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
  if (copy == nullptr) return nullptr;
  memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

// Takes ownership of name and frees the one the entry held.
void SetName(HighScoreEntry& e, char* name) {
  if (e.name != nullptr) MemoryManager::Free(e.name);
  e.name = name;
}

int32_t ReadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void PutI32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Positions 1 to 10; null outside.
HighScoreEntry* Entry(int32_t position) {
  if (position < 1 || position > HIGHSCORE_ENTRIES) return nullptr;
  return &g_HighScores.entries[position - 1];
}

// The flag is set even when no file could be read, so a missing file is tried once and not on
// every call.
void EnsureLoaded() {
  if (g_HighScores.loaded) return;
  HighScore_Load();
  g_HighScores.loaded = true;
}

}  // namespace

void HighScore_Clear() {
  for (HighScoreEntry& e : g_HighScores.entries) {
    SetName(e, CopyName("<nobody>", 8));
    e.value = 0;
  }
}

void HighScore_Free() {
  for (HighScoreEntry& e : g_HighScores.entries) {
    SetName(e, nullptr);
    e.value = 0;
  }
  // Unsaved changes are dropped here, so a save has to come first. With loaded cleared, the next
  // script call that needs the table reads the file again.
  g_HighScores.changed = false;
  g_HighScores.loaded = false;
}

void HighScore_Load() {
  char path[kLoadSavePathSize];
  int32_t size = 0;
  uint8_t* data = nullptr;
  if (LoadSave_ResolveSavePath(path, kFileName) == 0 && path[0] != '\0') data = LoadSave_ReadFile(path, &size);
  if (data != nullptr) {
    // The unsigned comparison also rejects a negative stored size.
    if (size >= 8 && memcmp(data, "HISC", 4) == 0 &&
        static_cast<uint32_t>(ReadI32(data + 4)) <= static_cast<uint32_t>(size)) {
      int64_t at = 8;
      for (HighScoreEntry& e : g_HighScores.entries) {
        SetName(e, nullptr);
        if (at + 4 > size) break;
        const int32_t length = ReadI32(data + at);
        at += 4;
        if (length < 0 || length > HIGHSCORE_MAX_NAME) break;
        // Names are padded to a multiple of four: length 5 takes 8 bytes, length 8 stays 8.
        const int64_t padded = (static_cast<int64_t>(length) + 3) & ~int64_t{3};
        if (at + padded + 4 > size) break;
        if (length > 0) SetName(e, CopyName(reinterpret_cast<const char*>(data + at), static_cast<size_t>(length)));
        at += padded;
        e.value = ReadI32(data + at);
        at += 4;
      }
    }
    MemoryManager::Free(data);
  }
  g_HighScores.changed = false;
}

void HighScore_SaveIfChanged() {
  if (!g_HighScores.changed) return;
  std::vector<uint8_t> out = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
  for (const HighScoreEntry& e : g_HighScores.entries) {
    if (e.name == nullptr) {
      PutI32(out, 0);
      PutI32(out, 0);
      continue;
    }
    const size_t n = strlen(e.name);
    PutI32(out, static_cast<uint32_t>(n));
    out.insert(out.end(), e.name, e.name + n);
    while (out.size() % 4 != 0) out.push_back(kPadding);
    PutI32(out, static_cast<uint32_t>(e.value));
  }
  const uint32_t total = static_cast<uint32_t>(out.size());
  // Fills in the size left as zeros after the magic. Ten "<nobody>" entries take 16 bytes each, so
  // the total is 8 + 160 = 168.
  for (int k = 0; k < 4; ++k) out[4 + k] = static_cast<uint8_t>(total >> (8 * k));
  if (!LoadSave_WriteFile(kFileName, out.data(), static_cast<int32_t>(out.size()))) {
    ErrorConsole->Output("Unable to write the high-score table to %s\n", kFileName);
    return;
  }
  g_HighScores.changed = false;
}

void HighScore_Add(const char* name, int32_t value) {
  HighScoreEntry* entries = g_HighScores.entries;
  int32_t at = 0;
  while (at < HIGHSCORE_ENTRIES && entries[at].value >= value) ++at;
  if (at == HIGHSCORE_ENTRIES) return;
  // The last entry drops out, so its name is freed before the shift overwrites the pointer.
  SetName(entries[HIGHSCORE_ENTRIES - 1], nullptr);
  for (int32_t k = HIGHSCORE_ENTRIES - 1; k > at; --k) entries[k] = entries[k - 1];
  // Assigned directly, not through SetName: after the shift the old pointer here belongs to the
  // next entry, and freeing it would leave that one dangling.
  entries[at].name = name != nullptr ? CopyName(name, strlen(name)) : nullptr;
  entries[at].value = value;
  g_HighScores.changed = true;
}

void HighScore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (g_HighScoreText.draw == nullptr) return;
  // In 64 bits: the ends may be any two integers.
  const int64_t step = (static_cast<int64_t>(y2) - y1) / 10;
  for (int32_t k = 0; k < HIGHSCORE_ENTRIES; ++k) {
    const HighScoreEntry& e = g_HighScores.entries[k];
    // With y1 = 0 and y2 = 200 the step is 20 and the last row starts at 180. If y2 is above y1
    // the rows run upwards.
    const auto y = static_cast<float>(y1 + k * step);
    if (e.name != nullptr) g_HighScoreText.draw(static_cast<float>(x1), y, e.name);
    char value[256];
    snprintf(value, sizeof(value), "%d", e.value);
    // The width shifts the value left so that it ends at x2; without a width function it starts
    // there.
    const float w = g_HighScoreText.width != nullptr ? g_HighScoreText.width(value) : 0.0f;
    g_HighScoreText.draw(static_cast<float>(x2) - w, y, value);
  }
}

void F_HighscoreClear(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  // Set so that a later EnsureLoaded does not read the file over the cleared table.
  g_HighScores.loaded = true;
  HighScore_Clear();
}

void F_HighscoreAdd(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  EnsureLoaded();
  const char* name = QVGS(args, 0);
  HighScore_Add(name, QVGI32(args, 1));
}

// Positions outside 1 to 10 give 0 and the empty string.
void F_HighscoreValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  EnsureLoaded();
  const HighScoreEntry* e = Entry(QVGI32(args, 0));
  SetRValueReal(result, e != nullptr ? e->value : 0);
}

void F_HighscoreName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  EnsureLoaded();
  const HighScoreEntry* e = Entry(QVGI32(args, 0));
  SetRValueString(result, e != nullptr && e->name != nullptr ? e->name : "");
}

void F_DrawHighscore(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  EnsureLoaded();
  HighScore_Draw(QVGI32(args, 0), QVGI32(args, 1), QVGI32(args, 2), QVGI32(args, 3));
}
