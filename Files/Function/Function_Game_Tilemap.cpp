// Whether a point, rectangle, ellipse, line or an instance's shape meets
// the non-empty tiles of a tile map. Only the cells under the query's box
// are visited; the first hit ends a test.
#include "Files/Function/Function_Game_Tilemap.h"

#include <algorithm>
#include <cmath>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_TilemapCells.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Lists.h"

namespace {

// A non-empty cell: its world rectangle, masked word and image tile.
struct Tile {
  float x1, y1, x2, y2;
  uint32_t word, image;
};

// Exact for coordinates within +-32768.
float FloorNear(float v) { return std::trunc(v + 32768.0f) - 32768.0f; }

// The map, its tile set and the tile set's collision sprite, found; false
// (after the message for a missing tile set) when any is missing.
struct MapView {
  const CLayerTilemapElement* map = nullptr;
  const CBackground* set = nullptr;
  const CSprite* sprite = nullptr;
  float ox = 0, oy = 0, tw = 0, th = 0;
  int64_t frame = 0;

  bool Find(CRoom* room, const RValue* ref, const char* missingSet) {
    CLayerTilemapElement* found = Room_FindTilemapElement(room, ref->v32);
    // Cells still packed in the package image are unpacked before they are read as words.
    if (found == nullptr || !Tilemap_EnsureUnpacked(found) || found->m_pTiles == nullptr) return false;
    map = found;
    set = Background_GetByIndex(map->m_backgroundIndex);
    if (set == nullptr) {
      QVError("%s", missingSet);
      return false;
    }
    // A tile set without a collision sprite has nothing to meet.
    sprite = Sprite_Get(set->collisionSprite);
    if (sprite == nullptr || sprite->m_maskCount == 0 || set->tileWidth <= 0 || set->tileHeight <= 0) return false;
    ox = map->m_x + (map->m_layer != nullptr ? map->m_layer->m_xoffset : 0.0f);
    oy = map->m_y + (map->m_layer != nullptr ? map->m_layer->m_yoffset : 0.0f);
    tw = static_cast<float>(set->tileWidth);
    th = static_cast<float>(set->tileHeight);
    frame = TileSet_WholeFrame(map->m_animationFrame);
    return true;
  }
  // The cell's masked word when it shows an image tile, else 0; `image`
  // gets the image tile (the frame wraps and an index past the set is
  // empty, as the tile map's drawing has it).
  uint32_t Cell(int32_t cx, int32_t cy, uint32_t* image) const {
    const uint32_t word = map->m_pTiles[static_cast<size_t>(cx) + static_cast<size_t>(cy) * map->m_mapWidth] &
                          map->m_tileMask & g_TilemapGlobalMask;
    *image = TileSet_ImageTile(set, word, frame);
    return *image != 0 ? word : 0;
  }
  // Visits the cells under (ax, ay)-(bx, by); true at the first the test accepts.
  template <typename Test>
  bool Cells(float ax, float ay, float bx, float by, Test test) const {
    const float ua = (ax - ox) / tw, ub = (bx - ox) / tw, va = (ay - oy) / th, vb = (by - oy) / th;
    const float lastColumn = std::min(std::max(ua, ub), static_cast<float>(map->m_mapWidth - 1));
    const float lastRow = std::min(std::max(va, vb), static_cast<float>(map->m_mapHeight - 1));
    const float firstColumn = std::trunc(std::max(std::min(ua, ub), 0.0f));
    const float firstRow = std::trunc(std::max(std::min(va, vb), 0.0f));
    if (firstColumn > lastColumn) return false;
    for (int32_t cx = static_cast<int32_t>(firstColumn); static_cast<float>(cx) <= lastColumn; ++cx)
      for (int32_t cy = static_cast<int32_t>(firstRow); static_cast<float>(cy) <= lastRow; ++cy) {
        uint32_t image = 0;
        const uint32_t word = Cell(cx, cy, &image);
        if (word == 0) continue;
        const float tx1 = ox + static_cast<float>(cx) * tw, ty1 = oy + static_cast<float>(cy) * th;
        if (test(Tile{tx1, ty1, tx1 + tw, ty1 + th, word, image})) return true;
      }
    return false;
  }
  bool Precise(bool asked) const { return asked && sprite->m_collisionKind == 1; }
  // The tile's room and image quads (corners top-left, top-right,
  // bottom-right, bottom-left); false without image columns.
  bool Quads(const Tile& t, float* room, float* image) const {
    const int32_t columns = sprite->m_width / set->tileWidth;
    if (columns <= 0) return false;
    Tile_GetImageCorners(image, static_cast<int32_t>(t.image) / columns, static_cast<int32_t>(t.image) % columns,
                         set->tileWidth, set->tileHeight, t.word);
    const float q[8] = {t.x1, t.y1, t.x2, t.y1, t.x2, t.y2, t.x1, t.y2};
    std::copy(q, q + 8, room);
    return true;
  }
  // The tile mask tests of the sprite area, over the cell's quads.
  template <typename Test>
  bool OnMask(const Tile& t, Test test) const {
    float room[8], image[8];
    return Quads(t, room, image) && test(room, image, sprite->GetFrameMask(0));
  }
};

// The segment clipped to the tile's columns (x1 <= x2); false when its box
// misses the tile or the clipped part lies wholly above or below it.
bool ClipLineToTile(const Tile& t, float x1, float y1, float x2, float y2, float* out) {
  if (x1 >= t.x2 || x2 < t.x1 || std::min(y1, y2) >= t.y2 || std::max(y1, y2) < t.y1) return false;
  out[0] = x1, out[1] = y1, out[2] = x2, out[3] = y2;
  if (x1 == x2) return true;
  const float slope = (y2 - y1) / (x2 - x1);
  out[0] = std::max(x1, t.x1), out[2] = std::min(x2, t.x2);
  out[1] = y1 + (out[0] - x1) * slope, out[3] = y1 + (out[2] - x1) * slope;
  return !((out[1] < t.y1 && out[3] < t.y1) || (out[1] >= t.y2 && out[3] >= t.y2));
}

bool Hit(CDsList* hits, const RValue* ref) {
  if (hits != nullptr) hits->Add(ref);
  return true;
}

}  // namespace

void Tile_GetImageCorners(float* corners, int32_t row, int32_t column, int32_t tileWidth, int32_t tileHeight,
                          uint32_t word) {
  const float x0 = static_cast<float>(column * tileWidth), y0 = static_cast<float>(row * tileHeight);
  float p[4][2] = {{x0, y0}, {x0 + tileWidth, y0}, {x0 + tileWidth, y0 + tileHeight}, {x0, y0 + tileHeight}};
  auto permute = [&p](int a, int b, int c, int d) {
    const float q[4][2] = {{p[a][0], p[a][1]}, {p[b][0], p[b][1]}, {p[c][0], p[c][1]}, {p[d][0], p[d][1]}};
    for (int k = 0; k < 4; ++k) p[k][0] = q[k][0], p[k][1] = q[k][1];
  };
  if ((word & TILE_MIRROR) != 0) permute(1, 0, 3, 2);
  if ((word & TILE_FLIP) != 0) permute(3, 2, 1, 0);
  // A quarter turn clockwise after mirror and flip; bit 31 means nothing.
  if ((word & TILE_ROTATE) != 0) permute(3, 0, 1, 2);
  for (int k = 0; k < 4; ++k) corners[2 * k] = p[k][0], corners[2 * k + 1] = p[k][1];
}

bool Tilemap_PointPlace(const RValue* tilemap, CDsList* hits, float x, float y) {
  MapView v;
  if (!v.Find(Room_GetCurrent(), tilemap, "Tilemap_PointPlace() - could not find tileset for this map")) return false;
  const float u = (x - v.ox) / v.tw, w = (y - v.oy) / v.th;
  // The right and bottom edges belong to the next cell: outside the map.
  if (u < 0 || w < 0 || u >= static_cast<float>(v.map->m_mapWidth) || w >= static_cast<float>(v.map->m_mapHeight))
    return false;
  const int32_t cx = static_cast<int32_t>(u), cy = static_cast<int32_t>(w);
  uint32_t image = 0;
  const uint32_t word = v.Cell(cx, cy, &image);
  if (word == 0) return false;
  if (v.sprite->m_collisionKind != 1) return Hit(hits, tilemap);
  const int32_t columns = v.sprite->m_width / v.set->tileWidth;
  if (columns <= 0) return false;
  const int32_t column = static_cast<int32_t>(image) % columns, row = static_cast<int32_t>(image) / columns;
  float p[8];
  Tile_GetImageCorners(p, row, column, v.set->tileWidth, v.set->tileHeight, word);
  const float tx1 = v.ox + static_cast<float>(cx) * v.tw, ty1 = v.oy + static_cast<float>(cy) * v.th;
  const float s = (x - tx1) / v.tw, t = (y - ty1) / v.th;
  float mx = std::nearbyint(p[0] + s * (p[2] - p[0]) + t * (p[6] - p[0]));
  float my = std::nearbyint(p[1] + s * (p[3] - p[1]) + t * (p[7] - p[1]));
  mx = std::clamp(mx, static_cast<float>(column * v.set->tileWidth),
                  static_cast<float>((column + 1) * v.set->tileWidth - 1));
  my = std::clamp(my, static_cast<float>(row * v.set->tileHeight),
                  static_cast<float>((row + 1) * v.set->tileHeight - 1));
  if (!v.sprite->MaskHitsPoint(v.sprite->GetFrameMask(0), false, mx, my, 1.0f, 1.0f)) return false;
  return Hit(hits, tilemap);
}

bool Tilemap_CollisionRect(const RValue* tilemap, CDsList* hits, bool precise, float x1, float y1, float x2, float y2) {
  MapView v;
  if (!v.Find(Room_GetCurrent(), tilemap, "Tilemap_CollisionRect() - could not find tileset for this map"))
    return false;
  const bool pixels = v.Precise(precise);
  const float l = std::min(x1, x2), r = std::max(x1, x2), tp = std::min(y1, y2), b = std::max(y1, y2);
  return v.Cells(x1, y1, x2, y2, [&](const Tile& t) {
    if (!pixels) return true;
    if (l >= t.x2 || r < t.x1 || tp >= t.y2 || b < t.y1) return false;
    return v.OnMask(t, [&](const float* room, const float* image, const uint8_t* mask) {
      return CSprite::TileRectCollision(v.sprite, mask, room, image, l, tp, r, b);
    });
  }) && Hit(hits, tilemap);
}

bool Tilemap_CollisionEllipse(const RValue* tilemap, CDsList* hits, bool precise, float x1, float y1, float x2,
                              float y2) {
  MapView v;
  if (!v.Find(Room_GetCurrent(), tilemap, "Tilemap_CollisionRect() - could not find tileset for this map"))
    return false;
  const bool pixels = v.Precise(precise);
  return v.Cells(x1, y1, x2, y2, [&](const Tile& t) {
    const float room[8] = {t.x1, t.y1, t.x2, t.y1, t.x2, t.y2, t.x1, t.y2};
    if (!pixels) return TileEllipseOverlap(room, x1, y1, x2, y2);
    if (std::min(x1, x2) >= t.x2 || std::max(x1, x2) < t.x1 || std::min(y1, y2) >= t.y2 || std::max(y1, y2) < t.y1)
      return false;
    return v.OnMask(t, [&](const float* quad, const float* image, const uint8_t* mask) {
      return CSprite::TileEllipseCollision(v.sprite, mask, quad, image, x1, y1, x2, y2);
    });
  }) && Hit(hits, tilemap);
}

bool Tilemap_CollisionLine(const RValue* tilemap, CDsList* hits, bool precise, float x1, float y1, float x2, float y2) {
  MapView v;
  if (!v.Find(Room_GetCurrent(), tilemap, "Tilemap_CollisionLine() - could not find tileset for this map"))
    return false;
  if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
  const bool pixels = v.Precise(precise);
  return v.Cells(x1, y1, x2, y2, [&](const Tile& t) {
    if (!pixels) {
      const float room[8] = {t.x1, t.y1, t.x2, t.y1, t.x2, t.y2, t.x1, t.y2};
      return TileLineOverlap(room, x1, y1, x2, y2);
    }
    float c[4];
    if (!ClipLineToTile(t, x1, y1, x2, y2, c)) return false;
    return v.OnMask(t, [&](const float* room, const float* image, const uint8_t* mask) {
      return CSprite::TileLineCollision(v.sprite, mask, room, image, c[0], c[1], c[2], c[3]);
    });
  }) && Hit(hits, tilemap);
}

bool Tilemap_InstancePlace(CInstance* instance, const RValue* tilemap, CDsList* hits, float x, float y) {
  if (instance == nullptr) return false;
  instance->EnsureBoundingBox();
  const float savedX = instance->i_x, savedY = instance->i_y;
  float savedBox[4];
  std::copy(instance->i_bbox, instance->i_bbox + 4, savedBox);
  const uint32_t savedFlags = instance->i_flags & INSTANCE_BBOX_DIRTY;
  bool hit = false;
  MapView v;
  if (v.Find(Room_GetCurrent(), tilemap, "Tilemap_InstancePlace() - could not find tileset for this map")) {
    instance->SetPosition(x, y);
    instance->Compute_BoundingBox(false);
    const float* b = instance->i_bbox;
    const CSprite* own = instance->GetCollisionSprite();
    if (own != nullptr && own->m_maskCount != 0) {
      const float right = v.ox + static_cast<float>(v.map->m_mapWidth) * v.tw;
      const float bottom = v.oy + static_cast<float>(v.map->m_mapHeight) * v.th;
      const float l = std::max(b[0], v.ox), t = std::max(b[1], v.oy);
      const float r = std::min(b[2], right), btm = std::min(b[3], bottom);
      const bool pixels = v.sprite->m_collisionKind == 1 || own->m_collisionKind == 1;
      // The mask frame the instance's other precise tests take.
      const int32_t frame = own->FrameOf(instance->i_imageindex);
      hit = v.Cells(l, t, r, btm, [&](const Tile& c) {
        if (pixels) {
          return v.OnMask(c, [&](const float* room, const float* image, const uint8_t* mask) {
            return CSprite::TileInstanceCollision(own, frame, b, room, image, mask, v.sprite, instance->i_x,
                                                  instance->i_y, instance->i_imagescalex, instance->i_imagescaley,
                                                  instance->i_imageangle);
          });
        }
        return FloorNear(std::max(b[0], c.x1) + 0.49999f) != FloorNear(std::min(b[2], c.x2) + 0.5f) &&
               FloorNear(std::max(b[1], c.y1) + 0.49999f) != FloorNear(std::min(b[3], c.y2) + 0.5f);
      });
    }
  }
  // Back where it was, whatever the outcome.
  instance->i_x = savedX;
  instance->i_y = savedY;
  std::copy(savedBox, savedBox + 4, instance->i_bbox);
  instance->i_flags = (instance->i_flags & ~INSTANCE_BBOX_DIRTY) | savedFlags;
  CollisionMarkDirty(instance);
  return hit && Hit(hits, tilemap);
}
