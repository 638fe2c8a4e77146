#pragma once
// Writes a "ROOM" chunk: one 0x64-byte record per room (or a gap), its name
// and caption interned, its background, view, instance, tile and
// creation-order lists laid out after the records.
#include <cstdint>
#include <string>
#include <vector>

#include "support/PackageWriter.h"

namespace test {

struct RoomViewDef {
  int32_t visible = 1, x = 0, y = 0, w = 320, h = 240, portX = 0, portY = 0, portW = 640, portH = 480;
  int32_t hborder = 16, vborder = 16, hspeed = 2, vspeed = 3, object = -1;
};

struct RoomInstanceDef {
  int32_t x = 0, y = 0, object = 0, id = 100001, creationCode = -1;
  float scaleX = 1.0f, scaleY = 1.0f, imageSpeed = 1.0f;
  int32_t imageIndex = 0;
  uint32_t colour = 0xFFFFFFFFu;
  float angle = 0.0f;
  int32_t preCreateCode = -1;
};

struct RoomDef {
  bool present = true;  // false: offset 0 at this position
  std::string name = "rm", caption = "";
  uint32_t width = 1024, height = 768, speed = 60, persistent = 0;
  int32_t creationCode = -1;
  uint32_t flags = 0;  // bit 0 views, bit 1 clear views, bit 2 keep the display
  int16_t dataVersion = 4;  // the high half of the flags word
  uint32_t backgrounds = 0;  // entries in the background list (each a 0 word)
  uint32_t tiles = 0;  // entries in the tile list
  std::vector<RoomViewDef> views;
  std::vector<RoomInstanceDef> instances;
  std::vector<int32_t> creationOrder;
  uint32_t physics = 0;
  float gravityX = 0.0f, gravityY = 10.0f, pixelsToMetres = 0.1f;
};

inline void WriteRoomChunk(PackageWriter& w, const std::vector<RoomDef>& rooms) {
  ChunkBody& b = w.chunk("ROOM");
  const std::string p = "$room:";
  b.u32(static_cast<uint32_t>(rooms.size()));
  for (size_t i = 0; i < rooms.size(); ++i) b.ref(rooms[i].present ? p + std::to_string(i) : "");
  for (size_t i = 0; i < rooms.size(); ++i) {
    const RoomDef& r = rooms[i];
    if (!r.present) continue;
    const std::string id = p + std::to_string(i);
    b.label(id).text(r.name);
    if (r.caption.empty()) b.u32(0);
    else b.text(r.caption);
    b.u32(r.width).u32(r.height).u32(r.speed).u32(r.persistent).u32(0).u32(0).i32(r.creationCode);
    b.u32((r.flags & 0xFFFFu) | static_cast<uint32_t>(static_cast<uint16_t>(r.dataVersion)) << 16);
    b.ref(id + ":bg").ref(id + ":views").ref(id + ":instances").ref(id + ":tiles").ref(id + ":order");
    b.u32(r.physics).u32(0).u32(0).u32(0).u32(0).f32(r.gravityX).f32(r.gravityY).f32(r.pixelsToMetres);
    b.u32(0).u32(0);
  }
  for (size_t i = 0; i < rooms.size(); ++i) {
    const RoomDef& r = rooms[i];
    if (!r.present) continue;
    const std::string id = p + std::to_string(i);
    b.label(id + ":bg").u32(r.backgrounds);
    for (uint32_t k = 0; k < r.backgrounds; ++k) b.u32(0);
    b.label(id + ":tiles").u32(r.tiles);
    for (uint32_t k = 0; k < r.tiles; ++k) b.u32(0);
    b.label(id + ":order").u32(static_cast<uint32_t>(r.creationOrder.size()));
    for (int32_t v : r.creationOrder) b.i32(v);
    b.label(id + ":views").u32(static_cast<uint32_t>(r.views.size()));
    for (size_t k = 0; k < r.views.size(); ++k) b.ref(id + ":view" + std::to_string(k));
    for (size_t k = 0; k < r.views.size(); ++k) {
      const RoomViewDef& v = r.views[k];
      b.label(id + ":view" + std::to_string(k)).i32(v.visible).i32(v.x).i32(v.y).i32(v.w).i32(v.h);
      b.i32(v.portX).i32(v.portY).i32(v.portW).i32(v.portH).i32(v.hborder).i32(v.vborder).i32(v.hspeed);
      b.i32(v.vspeed).i32(v.object);
    }
    b.label(id + ":instances").u32(static_cast<uint32_t>(r.instances.size()));
    for (size_t k = 0; k < r.instances.size(); ++k) b.ref(id + ":instance" + std::to_string(k));
    for (size_t k = 0; k < r.instances.size(); ++k) {
      const RoomInstanceDef& n = r.instances[k];
      b.label(id + ":instance" + std::to_string(k)).i32(n.x).i32(n.y).i32(n.object).i32(n.id).i32(n.creationCode);
      b.f32(n.scaleX).f32(n.scaleY).f32(n.imageSpeed).i32(n.imageIndex).u32(n.colour).f32(n.angle);
      b.i32(n.preCreateCode);
    }
  }
}

}  // namespace test
