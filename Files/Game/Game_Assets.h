#pragma once
// The asset registry: asset kinds and their names, the lookup of a name
// across every asset store, asset names by index and kind, and the indices
// of all assets of a kind. An asset reference carries AssetRefKind(kind) in
// its high word and the index in its low word.
#include <cstdint>
#include <vector>

#include "Files/Base/RefKind.h"

struct RValue;

enum AssetKind : int32_t {
  ASSET_OBJECT = RefAssetKind(RefKind::Object),
  ASSET_SPRITE = RefAssetKind(RefKind::Sprite),
  ASSET_SOUND = RefAssetKind(RefKind::Sound),
  ASSET_ROOM = RefAssetKind(RefKind::Room),
  ASSET_PATH = RefAssetKind(RefKind::Path),
  ASSET_SCRIPT = RefAssetKind(RefKind::Script),
  ASSET_FONT = RefAssetKind(RefKind::Font),
  ASSET_TIMELINE = RefAssetKind(RefKind::Timeline),
  ASSET_SHADER = RefAssetKind(RefKind::Shader),
  ASSET_SEQUENCE = RefAssetKind(RefKind::Sequence),
  ASSET_ANIMCURVE = RefAssetKind(RefKind::AnimCurve),
  ASSET_PARTICLESYSTEM = RefAssetKind(RefKind::ParticleSystemResource),
  ASSET_TILESET = RefAssetKind(RefKind::TileSet),
};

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
