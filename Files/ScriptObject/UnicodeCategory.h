#pragma once
// General categories of Unicode code points in a two-stage table: a page
// index for each block of 256 code points, then a record index for each code
// point of that page. The table is generated (UnicodeCategoryTable.cpp, by
// scripts/gen-unicode-categories); code points past U+10FFFF take record 0.
#include <cstdint>

enum UnicodeCategory : int16_t {
  UNICODE_CN,
  UNICODE_LU,
  UNICODE_LL,
  UNICODE_LT,
  UNICODE_LM,
  UNICODE_LO,
  UNICODE_MN,
  UNICODE_MC,
  UNICODE_ME,
  UNICODE_ND,
  UNICODE_NL,
  UNICODE_NO,
  UNICODE_PC,
  UNICODE_PD,
  UNICODE_PS,
  UNICODE_PE,
  UNICODE_PI,
  UNICODE_PF,
  UNICODE_PO,
  UNICODE_SM,
  UNICODE_SC,
  UNICODE_SK,
  UNICODE_SO,
  UNICODE_ZS,
  UNICODE_ZL,
  UNICODE_ZP,
  UNICODE_CC,
  UNICODE_CF,
  UNICODE_CS,
  UNICODE_CO,
};

struct UnicodeCharRecord {
  int16_t category;  // a UnicodeCategory
};

constexpr uint32_t UNICODE_CODE_POINTS = 0x110000;
constexpr uint32_t UNICODE_PAGE_SIZE = 256;
constexpr uint32_t UNICODE_PAGE_COUNT = UNICODE_CODE_POINTS / UNICODE_PAGE_SIZE;
constexpr uint32_t UNICODE_RECORD_COUNT = 30;

extern const UnicodeCharRecord g_UnicodeRecords[UNICODE_RECORD_COUNT];
extern const uint16_t g_UnicodePageIndex[UNICODE_PAGE_COUNT];
extern const uint16_t g_UnicodeRecordIndex[][UNICODE_PAGE_SIZE];

inline int16_t Unicode_GetCategory(uint32_t codePoint) {
  if (codePoint >= UNICODE_CODE_POINTS) return g_UnicodeRecords[0].category;
  const uint16_t page = g_UnicodePageIndex[codePoint / UNICODE_PAGE_SIZE];
  return g_UnicodeRecords[g_UnicodeRecordIndex[page][codePoint % UNICODE_PAGE_SIZE]].category;
}
