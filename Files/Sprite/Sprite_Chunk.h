#pragma once
// The "SPRT" chunk: a count and one record offset per sprite (0: an empty
// slot). Main thread only.
#include <cstdint>

struct PackageView;

// Every record and every part it names lies inside the image; false
// refuses the package.
bool Sprite_CheckChunk(const PackageView& image, uint32_t body, uint32_t length);
// Replaces the sprite table with the chunk's sprites (of a checked chunk).
void Sprite_LoadChunk(const PackageView& image, uint32_t body);
