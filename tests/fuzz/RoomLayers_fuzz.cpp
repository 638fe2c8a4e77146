// The layer part of a room record: bytes the check accepts are read into a
// room asset and copied into a live room, whose layers then keep every rule.
// The input is the package image; its first word is the layer list's offset.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Room/Room_LayerCopy.h"
#include "Files/Room/Room_LayerList.h"
#include "FuzzTarget.h"
#include "Files/Game/Game_Load.h"
#include "Files/Room/Room_Load.h"
#include "Files/Room/Room_Main.h"
#include "support/LayerInvariants.h"

namespace {
// Names the broken rule, so a finding says what it found.
void CheckRules(const char* which, CRoom* room) {
  const std::string broken = test::CheckLayers(room);
  if (!broken.empty()) std::fprintf(stderr, "%s: %s\n", which, broken.c_str());
  FUZZ_CHECK(broken.empty());
}
}  // namespace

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
    CheckRules("asset", &asset);
    Room_CopyLayers(&live, &asset);
    CheckRules("live room", &live);
  });
  Room_ClearLayers(&live);
  Room_ClearLayers(&asset);
  PackageReader.image = saved;
  LayerSystem_Reset();
}
