/*
 * Turns plain structs describing rooms into the bytes of a package chunk, so a test states only
 * the fields it cares about and defaults fill in the rest. WriteRoomChunk makes two passes over
 * the rooms: the first writes the offset table's records back to back, the second the lists those
 * records point to. Offsets are written as references to named labels, so every label used in one
 * pass must be placed in the other. WriteRoomLayers continues the second pass with a room's layers
 * and calls PackTileCells for tilemaps, whose stream can also be damaged on purpose. Values are
 * written as given, apart from tile cells, which are fitted to the map size.
 */
#pragma once
// Writes a "ROOM" chunk: one 0x64-byte record per room (or a gap), its name
// and caption interned, its background, view, instance, tile,
// creation-order and layer lists laid out after the records. Each layer's
// packed cell stream carries the label "$room:<room>:layer<k>:cells".
#include <cstdint>
#include <string>
#include <vector>

#include "support/PackageWriter.h"

namespace test {

// Its fourteen words go out in declaration order, so a new member also needs a place in
// WriteRoomChunk.
struct RoomViewDef {
  int32_t visible = 1, x = 0, y = 0, w = 320, h = 240, portX = 0, portY = 0, portW = 640, portH = 480;
  int32_t hborder = 16, vborder = 16, hspeed = 2, vspeed = 3, object = -1;
};

struct RoomInstanceDef {
  // The default id is the same for every instance; a room with several needs distinct ids set by
  // the caller, as nothing here assigns or checks them.
  int32_t x = 0, y = 0, object = 0, id = 100001, creationCode = -1;
  float scaleX = 1.0f, scaleY = 1.0f, imageSpeed = 1.0f;
  int32_t imageIndex = 0;
  uint32_t colour = 0xFFFFFFFFu;
  float angle = 0.0f;
  int32_t preCreateCode = -1;
};

// An effect property of a layer: value type 0 number, 1 colour, 2 text.
struct RoomEffectPropertyDef {
  int32_t type = 0;
  std::string name, value;
};

struct RoomTileDef {
  int32_t x = 0, y = 0, index = 0, left = 0, top = 0, width = 16, height = 16, depth = 0, id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
};

// A sprite or a sequence record (the eleventh word is the image index or
// the head position).
struct RoomSpriteDef {
  // Empty writes 0 in place of a string, for sprites and sequences alike.
  std::string name;
  int32_t index = 0, x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float speed = 1.0f;
  int32_t speedType = 0;
  float position = 0.0f, angle = 0.0f;
};

struct RoomParticleDef {
  std::string name;
  int32_t systemId = 0, resource = -1, x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float angle = 0.0f;
};

struct RoomTextDef {
  std::string name, text;
  int32_t x = 0, y = 0, font = -1;
  float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float xorigin = 0.0f, yorigin = 0.0f;
  int32_t alignment = 0;
  float charSpacing = 0.0f, lineSpacing = 0.0f, paragraphSpacing = 0.0f, frameW = -1.0f, frameH = -1.0f;
  int32_t wrap = 0, wrapMode = 0, origin = 0;
};

// How a tilemap's packed stream is written: packed from the cells, or with
// a fault.
enum class PackedCells {
  Packed,
  RunPastTheEnd,  // one last run of 10 where fewer cells are left
  Short,  // the packets add up to fewer cells (the stream ends early)
};

// The run-length packing of cells: runs of equal words (up to 128), literal
// blocks (up to 127) of the others.
inline std::vector<uint8_t> PackTileCells(const std::vector<uint32_t>& cells) {
  std::vector<uint8_t> out;
  auto word = [&out](uint32_t w) {
    // Lowest byte first, so the word 2 becomes 02 00 00 00.
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(w >> (8 * k)));
  };
  size_t i = 0;
  while (i < cells.size()) {
    size_t run = 1;
    while (i + run < cells.size() && cells[i + run] == cells[i] && run < 128) ++run;
    // Two equal cells already pay off as a run: five bytes against eight as literals. A single
    // cell falls through to the literal block.
    if (run >= 2) {
      // The top bit marks a run and the low seven bits hold its length less one, so lengths 2 to
      // 128 give 0x81 to 0xFF. For 1 1 1 2 3 4 4 4 the stream is 0x82 and the word 1, then 0x02
      // and the words 2 and 3, then 0x82 and the word 4: 19 bytes.
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      word(cells[i]);
      i += run;
      continue;
    }
    // The block grows until the next cell would begin a run, which is left for the next turn of
    // the outer loop. The last cell has no neighbour to compare with and is taken in.
    size_t n = 1;
    while (i + n < cells.size() && n < 127 && !(i + n + 1 < cells.size() && cells[i + n] == cells[i + n + 1])) ++n;
    // The count stays at 127 or below because bit 7 would turn this header into a run.
    out.push_back(static_cast<uint8_t>(n));
    for (size_t k = 0; k < n; ++k) word(cells[i + k]);
    i += n;
  }
  return out;
}

// A layer record: kind 1 background, 2 instances, 3 assets, 4 tilemap,
// 6 effect (any other: no data).
struct RoomLayerDef {
  std::string name = "Layer";  // "" writes 0
  int32_t id = 1, kind = 2, depth = 0;
  float x = 0.0f, y = 0.0f, hspeed = 0.0f, vspeed = 0.0f;
  int32_t visible = 1, effectEnabled = 1;
  std::string effectType;  // "" writes 0: no effect description
  std::vector<RoomEffectPropertyDef> properties;
  // Background: visible, foreground, sprite, htiled, vtiled, stretch, colour, image index, speed, speed type.
  int32_t bgVisible = 1, bgForeground = 0, bgSprite = -1, bgHTiled = 0, bgVTiled = 0, bgStretch = 0;
  uint32_t bgColour = 0xFFFFFFFFu;
  float bgImage = 0.0f, bgSpeed = 0.0f;
  int32_t bgSpeedType = 0;
  // Instance ids for kind 2, written unchecked against the room's own instances.
  std::vector<int32_t> instances;
  std::vector<RoomTileDef> tiles;
  std::vector<RoomSpriteDef> sprites, sequences;
  std::vector<RoomParticleDef> particles;
  std::vector<RoomTextDef> texts;
  // With the default tile set of -1 a tilemap gets its three words and no packets at all.
  int32_t tileSet = -1, mapWidth = 0, mapHeight = 0;
  std::vector<uint32_t> cells;  // mapWidth x mapHeight
  PackedCells packing = PackedCells::Packed;
};

// One layer of each kind with one record of each sort (fuzz seeds, tests).
inline std::vector<RoomLayerDef> EveryLayerKind() {
  std::vector<RoomLayerDef> layers(5);
  // The kinds are listed out because 5 is skipped, so the layer's position cannot serve as its
  // kind.
  const int32_t kinds[] = {1, 2, 3, 4, 6};
  for (size_t k = 0; k < layers.size(); ++k) {
    layers[k].name = "layer" + std::to_string(k);
    layers[k].id = static_cast<int32_t>(k) + 1;
    layers[k].kind = kinds[k];
    layers[k].depth = static_cast<int32_t>(k) * 100;
  }
  layers[1].instances = {100001, 100002};
  layers[2].tiles = {RoomTileDef{}};
  layers[2].sprites = {RoomSpriteDef{"s"}};
  layers[2].sequences = {RoomSpriteDef{"q"}};
  layers[2].particles = {RoomParticleDef{"p"}};
  layers[2].texts = {RoomTextDef{"t", "text"}};
  layers[3].tileSet = 0;
  layers[3].mapWidth = 4;
  layers[3].mapHeight = 2;
  // Mixes runs and single cells, so the packed stream contains both packet forms.
  layers[3].cells = {1, 1, 1, 2, 3, 4, 4, 4};
  layers[4].effectType = "_filter_seed";
  // The name "a" appears twice on purpose of the data: both entries are written as separate
  // records, nothing merges them.
  layers[4].properties = {{0, "a", "1"}, {0, "a", "2"}, {1, "c", "#FF000080"}, {2, "t", "x"}, {2, "i", "a.png"}};
  return layers;
}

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
  // Independent of the instances above: filling one does not fill the other.
  std::vector<int32_t> creationOrder;
  uint32_t physics = 0;
  float gravityX = 0.0f, gravityY = 10.0f, pixelsToMetres = 0.1f;
  std::vector<RoomLayerDef> layers;  // none: offset 0
};

// Writes the layer count, one offset per layer, then the records. The id prefixes every label, so
// it must be unique to the room or labels of two rooms would collide.
inline void WriteRoomLayers(ChunkBody& b, const std::string& id, const std::vector<RoomLayerDef>& layers) {
  b.label(id + ":layers").u32(static_cast<uint32_t>(layers.size()));
  for (size_t k = 0; k < layers.size(); ++k) b.ref(id + ":layer" + std::to_string(k));
  auto name = [&b](const std::string& text) {
    if (text.empty()) b.u32(0);
    else b.text(text);
  };
  for (size_t k = 0; k < layers.size(); ++k) {
    const RoomLayerDef& l = layers[k];
    const std::string lid = id + ":layer" + std::to_string(k);
    b.label(lid);
    name(l.name);
    b.i32(l.id).i32(l.kind).i32(l.depth).f32(l.x).f32(l.y).f32(l.hspeed).f32(l.vspeed).i32(l.visible);
    b.i32(l.effectEnabled);
    name(l.effectType);
    b.u32(static_cast<uint32_t>(l.properties.size()));
    for (const RoomEffectPropertyDef& p : l.properties) {
      // Property names and values are handed to text even when empty, unlike the layer's own name,
      // which becomes 0.
      b.i32(p.type).text(p.name);
      b.text(p.value);
    }
    // The data that follows the common part depends on the kind alone; fields set for another kind
    // are ignored.
    switch (l.kind) {
      case 1:
        b.i32(l.bgVisible).i32(l.bgForeground).i32(l.bgSprite).i32(l.bgHTiled).i32(l.bgVTiled).i32(l.bgStretch);
        b.u32(l.bgColour).f32(l.bgImage).f32(l.bgSpeed).i32(l.bgSpeedType);
        break;
      case 2:
        b.u32(static_cast<uint32_t>(l.instances.size()));
        for (int32_t i : l.instances) b.i32(i);
        break;
      case 3: {
        const size_t counts[5] = {l.tiles.size(), l.sprites.size(), l.sequences.size(), l.particles.size(),
                                  l.texts.size()};
        // All five offsets are present in fixed order (tiles, sprites, sequences, particles,
        // texts), with 0 for an empty list. The same sort numbers pick the record layout below, so
        // the order of counts and the branches must agree.
        for (int sort = 0; sort < 5; ++sort) b.ref(counts[sort] > 0 ? lid + ":list" + std::to_string(sort) : "");
        for (int sort = 0; sort < 5; ++sort) {
          if (counts[sort] == 0) continue;
          const std::string list = lid + ":list" + std::to_string(sort);
          b.label(list).u32(static_cast<uint32_t>(counts[sort]));
          // The record offsets form a table after the count, and the records start only once it is
          // complete.
          for (size_t r = 0; r < counts[sort]; ++r) b.ref(list + ":" + std::to_string(r));
          for (size_t r = 0; r < counts[sort]; ++r) {
            b.label(list + ":" + std::to_string(r));
            if (sort == 0) {
              const RoomTileDef& t = l.tiles[r];
              b.i32(t.x).i32(t.y).i32(t.index).i32(t.left).i32(t.top).i32(t.width).i32(t.height).i32(t.depth);
              b.i32(t.id).f32(t.xscale).f32(t.yscale).u32(t.colour);
            } else if (sort <= 2) {
              const RoomSpriteDef& e = sort == 1 ? l.sprites[r] : l.sequences[r];
              name(e.name);
              b.i32(e.index).i32(e.x).i32(e.y).f32(e.xscale).f32(e.yscale).u32(e.colour).f32(e.speed);
              b.i32(e.speedType).f32(e.position).f32(e.angle);
            } else if (sort == 3) {
              const RoomParticleDef& e = l.particles[r];
              name(e.name);
              b.i32(e.systemId).i32(e.resource).i32(e.x).i32(e.y).f32(e.xscale).f32(e.yscale).u32(e.colour);
              b.f32(e.angle);
            } else {
              const RoomTextDef& e = l.texts[r];
              name(e.name);
              b.i32(e.x).i32(e.y).i32(e.font).f32(e.xscale).f32(e.yscale).f32(e.angle).u32(e.colour);
              b.f32(e.xorigin).f32(e.yorigin);
              name(e.text);
              b.i32(e.alignment).f32(e.charSpacing).f32(e.lineSpacing).f32(e.paragraphSpacing).f32(e.frameW);
              b.f32(e.frameH).i32(e.wrap).i32(e.wrapMode).i32(e.origin);
            }
          }
        }
        break;
      }
      case 4: {
        b.i32(l.tileSet).i32(l.mapWidth).i32(l.mapHeight);
        // Placed before the size check, so the label exists even when no packets follow it.
        b.label(lid + ":cells");
        // No packets for a size the loader refuses.
        if (l.tileSet < 0 || l.mapWidth < 0 || l.mapHeight < 0 ||
            static_cast<uint64_t>(l.mapWidth) * static_cast<uint64_t>(l.mapHeight) > (1u << 20))
          break;
        std::vector<uint32_t> cells = l.cells;
        const size_t total = static_cast<size_t>(l.mapWidth) * static_cast<size_t>(l.mapHeight);
        // Missing cells become 0 and surplus ones are dropped, so a test may leave cells empty and
        // still get a full map.
        cells.resize(total, 0);
        // Makes room for the overlong run: a 4 x 2 map packs 4 of its 8 cells, then a run of 10
        // meets only 4 free places. Below 4 cells the subtraction would wrap, so all are kept and
        // the run finds no place left.
        if (l.packing == PackedCells::RunPastTheEnd && total >= 4) cells.resize(total - 4);
        if (l.packing == PackedCells::Short && !cells.empty()) cells.pop_back();
        std::vector<uint8_t> packed = PackTileCells(cells);
        if (l.packing == PackedCells::RunPastTheEnd) {
          packed.push_back(0x89);  // 10 cells
          // The repeated word is 9, low byte first.
          for (int k = 0; k < 4; ++k) packed.push_back(k == 0 ? 9 : 0);
        }
        // This closing header has a clear top bit and a count of 0, so it adds no cells and the
        // total stays one short of the map.
        if (l.packing == PackedCells::Short) packed.push_back(0x00);
        b.bytes(packed);
        // Packets are 1 + 4n bytes long, so the stream can end off a word boundary, while what
        // follows is written in words.
        b.align4();
        break;
      }
      default: break;
    }
  }
}

inline void WriteRoomChunk(PackageWriter& w, const std::vector<RoomDef>& rooms) {
  ChunkBody& b = w.chunk("ROOM");
  const std::string p = "$room:";
  // Gaps count too, so a room's index is its position in the vector.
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
    // Flags are masked to the low half so that they cannot spill into the version: flags 1 with
    // version 4 gives 0x00040001.
    b.u32((r.flags & 0xFFFFu) | static_cast<uint32_t>(static_cast<uint16_t>(r.dataVersion)) << 16);
    // These five offsets are set even for empty lists, which then consist of a count of 0.
    b.ref(id + ":bg").ref(id + ":views").ref(id + ":instances").ref(id + ":tiles").ref(id + ":order");
    b.u32(r.physics).u32(0).u32(0).u32(0).u32(0).f32(r.gravityX).f32(r.gravityY).f32(r.pixelsToMetres);
    // Closes the record at 25 words, the 0x64 bytes. The test for layers must match the one at the
    // end of the second pass, or this would refer to a label that is never placed.
    b.ref(r.layers.empty() ? "" : id + ":layers").u32(0);
  }
  for (size_t i = 0; i < rooms.size(); ++i) {
    const RoomDef& r = rooms[i];
    if (!r.present) continue;
    const std::string id = p + std::to_string(i);
    // The lists need not follow the order of their offsets in the record, since labels tie the two
    // together.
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
    if (!r.layers.empty()) WriteRoomLayers(b, id, r.layers);
  }
}

}  // namespace test
