#pragma once
// The reader of the package's "EXTN" chunk.
#include <cstdint>

struct PackageView;

// Replaces the extension table with the chunk's records. Every offset and
// count is checked against the image first: a malformed chunk is refused on
// the error console, loads nothing and gives false (the game goes on
// without extensions).
bool EXTN_Load(const PackageView& image, uint32_t body, uint32_t length);

// The first pass's reader of the chunk: the records, then their preparation
// (libraries loaded, functions bound) when the chunk was sound.
void Extension_ReadChunk(const PackageView& image, uint32_t body, uint32_t length);
