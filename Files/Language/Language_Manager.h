#pragma once
// The localisation table of the "LANG" chunk: entry keys and, per language
// (name and region), one translated string per key. The strings stay in the
// package image; the table owns only its arrays. Main thread only.
#include <cstdint>

#include "Files/Base/PackageView.h"

struct LanguageRecord {
  const char* name;
  const char* region;
  const char** strings;  // entryCount of them
};

struct LanguageTable {
  int32_t languageCount = 0;
  int32_t entryCount = 0;
  const char** keys = nullptr;
  LanguageRecord* languages = nullptr;
  int32_t current = -1;  // 0 after a load with languages
};
extern LanguageTable g_LanguageTable;

// Every string reference inside the image and terminated, the records inside the chunk.
bool Language_CheckChunk(const PackageView& image, uint32_t body, uint32_t length);
void Language_LoadChunk(const uint8_t* body, const uint8_t* base);
// Prefers an exact region, then the first region-less language of that
// name, then the first of that name, then language 0.
void Language_Select(const char* name, const char* region);
// Copies of the current language's name and region (the caller frees them
// with MemoryManager::Free), or null for both.
void Language_GetCurrent(char** name, char** region);
// Frees the table's arrays; the table is empty afterwards.
void Language_Free();
