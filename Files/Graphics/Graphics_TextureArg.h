#pragma once
// Texture values of scripts: the pointer values the texture queries hand out
// (a live texture page entry, or a texture id) and plain numbers, which are
// texture ids only and are never taken as an address.
#include <cstdint>

struct RValue;
struct TexturePageEntry;

struct TextureArg {
  int32_t id = -1;  // the texture id; the entry's page when entry is set
  TexturePageEntry* entry = nullptr;  // a live page entry, or null
  bool known = false;  // -1, a texture id of the table or a live entry
};
// The texture value of argument index (a pointer or a whole number).
TextureArg Texture_ReadArg(RValue* args, int index);
// Whether entry is a page entry of a sprite frame, font or tile set now;
// never dereferences it. Constant time for an entry a texture query handed
// out (or one found before) that is still where it was.
bool Texture_IsLiveEntry(const TexturePageEntry* entry);
// Where an entry handed to a script is held: its asset table, index and frame.
enum class TextureHolder : uint8_t { kSprite, kFont, kTileset };
// Notes an entry handed to a script; places no longer holding theirs are
// dropped whenever the record has doubled.
void Texture_HandOut(const TexturePageEntry* e, TextureHolder holder, int32_t index, int32_t frame);
// Makes result a fresh pointer value of the entry's address or of the id.
void Texture_SetEntryResult(RValue* result, TexturePageEntry* entry);
void Texture_SetIdResult(RValue* result, int64_t id);
