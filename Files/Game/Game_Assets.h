#pragma once
// Asset names by index and kind, over the asset tables that exist. The asset
// kind code is the low 24 bits of an asset reference type id.
#include <cstdint>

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
};

// The asset's name, or null when the index names no asset of that kind.
const char* GetAssetName(int32_t index, int32_t assetKind);

// The index of the asset with that name, or -1; writes its kind code into
// typeCode (0 when none is found).
int32_t Audio_Find(const char* name, int32_t* typeCode);
