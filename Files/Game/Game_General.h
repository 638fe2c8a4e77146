#pragma once
// The general header ("GEN8"; the first pass also takes "GEN7" and "GENL")
// and the string table ("STRG").
#include <cstdint>

#include "Files/Base/PackageView.h"

// The header record is 176 bytes plus four per room of the room order.
constexpr uint32_t GENERAL_HEADER_FIXED_BYTES = 176;
constexpr uint32_t GENERAL_ROOM_COUNT = 128;

// The checks of both: every text the readers take, the room order inside
// the chunk, every string record inside the image and terminated.
bool GeneralHeader_Check(const PackageView& image, uint32_t body, uint32_t length);
bool StringChunk_Check(const PackageView& image, uint32_t body, uint32_t length);

// First pass: the header fields the window and the registrar need, then the
// builtin registrar.
void GeneralInfo_LoadFirst(const uint8_t* header, const uint8_t* base);
// Full pass ("GEN8" only): the rest of the header; true.
bool GeneralInfo_Load(const uint8_t* header);
// First pass: keeps the string table.
void StringTable_Load(const uint8_t* body);
