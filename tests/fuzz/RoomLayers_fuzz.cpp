// The layer part of a room record: bytes the check accepts are read into a
// room asset and copied into a live room, whose layers then keep every rule.
// The input is the package image; its first word is the layer list's offset.
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Game/Game_Load.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Load.h"
#include "Files/Room/Room_Main.h"
#include "support/LayerInvariants.h"

KOVRA_FUZZ_TARGET(roomlayers) {
  if (size < 4 || size > (1u << 24)) return;
  // Aligned as a package image is.
  std::vector<uint32_t> words(size / 4 + 1, 0);
  std::memcpy(words.data(), data, size);
  const PackageView view{reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(size)};
  const uint32_t list = view.U32(0);
  const PackageView saved = PackageReader.image;
  PackageReader.image = view;
  CRoom asset, live;
  fuzz::Guarded([&] {
    if (!Room_CheckLayerList(view, list, 0)) return;
    Room_LoadLayers(&asset, view, list);
    FUZZ_CHECK(test::CheckLayers(&asset).empty());
    Room_CopyLayers(&live, &asset);
    FUZZ_CHECK(test::CheckLayers(&live).empty());
  });
  Room_ClearLayers(&live);
  Room_ClearLayers(&asset);
  PackageReader.image = saved;
  LayerSystem_Reset();
}
