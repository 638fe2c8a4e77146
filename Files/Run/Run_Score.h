#pragma once
// The high-score table: ten entries, best first, read from "hiscore.dat" in
// the save area on first use and written back at shutdown when changed.
#include <cstdint>

struct RValue;
class CInstance;

constexpr int32_t HIGHSCORE_ENTRIES = 10;
constexpr int32_t HIGHSCORE_MAX_NAME = 256;

struct HighScoreEntry {
  char* name = nullptr;  // owned; null: no name
  int32_t value = 0;
};
struct HighScoreTable {
  HighScoreEntry entries[HIGHSCORE_ENTRIES];
  bool changed = false;
  bool loaded = false;
};
extern HighScoreTable g_HighScores;

// Every entry "<nobody>" with value 0; the flags are not touched.
void HighScore_Clear();
// Reads the file into the table. A missing file, a wrong magic or a stored
// size past the data leaves the table as it was; a name length outside 0 to
// 256 or an entry running past the data ends the load there. Clears the
// changed flag.
void HighScore_Load();
// Writes the file when changed. A file that cannot be written is reported
// on the error console and the table stays changed.
void HighScore_SaveIfChanged();
// The ranked insert: nothing unless the value beats an entry (an equal value
// goes after it).
void HighScore_Add(const char* name, int32_t value);
// Frees the names (shutdown); the table is then empty and unchanged.
void HighScore_Free();

// Where draw_highscore's text goes: the text drawing, unless a test puts
// its own in; nothing is drawn without one.
struct HighScoreTextSink {
  void (*draw)(float x, float y, const char* text) = nullptr;
  float (*width)(const char* text) = nullptr;
};
extern HighScoreTextSink g_HighScoreText;
void HighScore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

void F_HighscoreClear(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_HighscoreAdd(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_HighscoreValue(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_HighscoreName(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DrawHighscore(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
