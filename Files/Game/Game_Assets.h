#pragma once
// The asset registry: asset kinds and their names, the lookup of a name
// across every asset store, asset names by index and kind, and the indices
// of all assets of a kind. An asset reference carries 0x01000000 + kind in
// its high word and the index in its low word.
#include <cstdint>
#include <vector>

struct RValue;

enum AssetKind : int32_t {
  ASSET_OBJECT = 0,
  ASSET_SPRITE = 1,
  ASSET_SOUND = 2,
  ASSET_ROOM = 3,
  ASSET_PATH = 4,
  ASSET_SCRIPT = 5,
  ASSET_FONT = 6,
  ASSET_TIMELINE = 7,
  ASSET_SHADER = 8,
  ASSET_SEQUENCE = 9,
  ASSET_ANIMCURVE = 10,
  ASSET_PARTICLESYSTEM = 11,
  ASSET_TILESET = 13,
};

// The asset's name, or null when the index names no asset of that kind.
const char* GetAssetName(int32_t index, int32_t assetKind);

// The first asset with exactly that name, searched store by store (objects,
// sprites, sounds, tile sets, paths, fonts, timelines, scripts then builtins,
// rooms, shaders, sequences, curves, particle systems); -1 when none. kind is
// written on success only.
int32_t Asset_FindByName(const char* name, int32_t* kind);
// The payload of an asset reference (kind written), -1 for any other value.
int64_t Asset_RefToIndex(const RValue* value, int32_t* kind);
// "object" ... "tile set"; "unknown" for 12 and any code without a kind.
const char* Asset_KindName(int32_t kind);
// The builtin with exactly that name; -1 when absent or for "@@" names.
int32_t Builtin_FindIndexByName(const char* name);
// The indices of every existing asset of the kind, in index order.
void Asset_ListIds(int32_t kind, std::vector<int32_t>& out);

// As Asset_FindByName, with typeCode 0 when no asset has that name.
int32_t Audio_Find(const char* name, int32_t* typeCode);

// asset_get_index, asset_get_type, asset_get_ids.
class CInstance;
void F_AssetGetIndex(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AssetGetType(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AssetGetIds(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
