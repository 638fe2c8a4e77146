// Which instance or tile map a point, rectangle, ellipse, line or self at a
// place meets: the first hit as a reference, or (the _list forms) every hit
// appended to a script ds_list, nearest first when asked.
#include <algorithm>
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Collision/Collision_Place.h"
#include "Files/Collision/Collision_Query.h"
#include "Files/Function/Function_Game_Collision.h"
#include "Files/Function/Function_Game_Handlers.h"
#include "Files/Function/Function_Game_Tilemap.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Lists.h"

namespace {

// Point and Position both test a single point but call different instance commands: Point passes
// self, precise and notMe, Position passes the space instead. Place tests self as if it stood at
// (x1, y1).
enum class Shape { Point, Rectangle, Ellipse, Line, Position, Place };

// One test, ready to run against any number of targets. x2 and y2 are read only for rectangles,
// ellipses and lines. A non-null hits both collects the hits and tells TestTarget not to stop at
// the first.
struct Query {
  Shape shape;
  CInstance* self;  // an instance, or null
  int32_t space;
  bool precise;
  bool notMe;
  float x1, y1, x2, y2;
  CDsList* hits;  // null for a single form
};

// The reference a script gets for no hit. Its low half is -4 as a signed number, which differs
// from the plain -1 that TestTarget uses for no hit.
constexpr int64_t kNone = (static_cast<int64_t>(RefKind::Instance) << 32) | 0xFFFFFFFCu;

// The kind sits in the high 32 bits and the id in the low 32. The cast to uint32_t keeps a
// negative id from extending its sign over the kind.
int64_t InstancePayload(const CInstance* i) {
  return (static_cast<int64_t>(RefKind::Instance) << 32) | static_cast<uint32_t>(i != nullptr ? i->i_id : -1);
}

// Tests one tile map with the query's shape. Precise has no effect on the point shapes, and Place
// needs an instance as self, so it misses when a struct is the caller.
bool TilemapHit(const Query& q, const RValue* tilemap) {
  switch (q.shape) {
    case Shape::Point:
    case Shape::Position: return Tilemap_PointPlace(tilemap, q.hits, q.x1, q.y1);
    case Shape::Rectangle: return Tilemap_CollisionRect(tilemap, q.hits, q.precise, q.x1, q.y1, q.x2, q.y2);
    case Shape::Ellipse: return Tilemap_CollisionEllipse(tilemap, q.hits, q.precise, q.x1, q.y1, q.x2, q.y2);
    case Shape::Line: return Tilemap_CollisionLine(tilemap, q.hits, q.precise, q.x1, q.y1, q.x2, q.y2);
    case Shape::Place: return q.self != nullptr && Tilemap_InstancePlace(q.self, tilemap, q.hits, q.x1, q.y1);
  }
  return false;
}

// The instance side of the same choice. The space is passed on only for Position, Rectangle and
// Line, the three shapes for which MakeQuery looks it up.
CInstance* InstanceHit(const Query& q, int32_t target) {
  switch (q.shape) {
    case Shape::Point: return Command_CollisionPoint(q.self, target, q.precise, q.notMe, q.hits, q.x1, q.y1);
    case Shape::Position: return Command_InstancePosition(q.space, target, q.hits, q.x1, q.y1);
    case Shape::Rectangle:
      return Command_CollisionRectangle(q.self, q.space, target, q.precise, q.notMe, q.hits, q.x1, q.y1, q.x2, q.y2);
    case Shape::Ellipse:
      return Command_CollisionEllipse(q.self, target, q.precise, q.notMe, q.hits, q.x1, q.y1, q.x2, q.y2);
    case Shape::Line:
      return Command_CollisionLine(q.self, q.space, target, q.precise, q.notMe, q.hits, q.x1, q.y1, q.x2, q.y2);
    case Shape::Place: return q.self != nullptr ? Command_InstancePlace(q.self, target, q.hits, q.x1, q.y1) : nullptr;
  }
  return nullptr;
}

// One target of any form; the first hit's payload, or -1. A list form
// walks every element of an array.
int64_t TestTarget(const Query& q, RValue* target, const char* foreignMessage) {
  if (target->kind == VALUE_ARRAY) {
    ScriptArray* array = target->pArray;
    int64_t first = -1;
    // A null or empty array gives -1. Tile maps and instances can be mixed, since the kind is
    // decided for each element.
    for (int32_t k = 0; array != nullptr && k < array->length; ++k) {
      RValue* e = &array->items[k];
      int64_t hit = -1;
      if (IsTilemapRef(e)) {
        // A tile map's own reference serves as the payload, so the script gets back the value it
        // passed in.
        if (TilemapHit(q, e)) hit = e->v64;
      } else if (CInstance* i = InstanceHit(q, RValueToInt32(e))) {
        hit = InstancePayload(i);
      }
      if (hit != -1 && first == -1) first = hit;
      // A single form needs one hit and stops here. A list form goes on so that q.hits receives
      // the hits of the later elements too, while first keeps the earliest.
      if (first != -1 && q.hits == nullptr) break;
    }
    return first;
  }
  // Tile maps are taken out first, so that the check below complains only about references that
  // are neither tile map, instance nor object. Plain numbers are not references and pass it.
  if (IsTilemapRef(target)) return TilemapHit(q, target) ? target->v64 : -1;
  if (target->kind == VALUE_REF && RefTypeOf(target) != RefKind::Instance && RefTypeOf(target) != RefKind::Object)
    QVError(foreignMessage, static_cast<int32_t>(RefTypeOf(target)));
  CInstance* i = InstanceHit(q, RValueToInt32(target));
  return i != nullptr ? InstancePayload(i) : -1;
}

// Writes the fields directly and releases nothing, so the value must not own anything when it
// comes in.
void SetPayload(RValue* result, int64_t payload) {
  result->v64 = payload;
  result->flags = 0;
  result->kind = VALUE_REF;
}

// The distance is squared, which sorts the same way as the true distance and saves the root.
struct Hit {
  int64_t payload;
  float distance;
};

// A hit list entry as the reference the script sees.
int64_t EntryPayload(const RValue* entry) {
  // Instance hits are stored as bare pointers and need a payload built; other entries already hold
  // one in v64.
  if (entry->kind == VALUE_PTR) return InstancePayload(static_cast<const CInstance*>(entry->ptr));
  return entry->v64;
}

// The result starts as kNone and is replaced only on a hit, so the internal -1 never reaches the
// script.
void RunSingle(RValue* result, Query q, RValue* target, const char* foreignMessage) {
  SetPayload(result, kNone);
  const int64_t hit = TestTarget(q, target, foreignMessage);
  if (hit != -1) SetPayload(result, hit);
}

// The list form: argument `listArg` names the script list.
void RunList(RValue* result, Query q, RValue* args, int32_t targetArg, int32_t listArg, const char* foreignMessage,
             float ox, float oy) {
  const int32_t index = QVGI32(args, listArg);
  const CDsList* named = FindDsList(index);
  // With no list at that index no test is run and the result is left as it was.
  if (named == nullptr) return;
  // The index alone cannot tell the list from a later one that took its place, so the serial is
  // kept to compare after the test.
  const uint64_t serial = named->serial;
  const bool ordered = QVGB(args, listArg + 1);
  // Hits gather in a local list, so no pointer to the script's list has to stay valid while the
  // test runs.
  CDsList hits;
  q.hits = &hits;
  SetPayload(result, kNone);
  // Testing a skeleton poses it, which runs its owner's animation events;
  // they may destroy the list and make another at its index.
  TestTarget(q, &args[targetArg], foreignMessage);
  const int32_t n = hits.m_Size;
  // The list is looked up again by index and serial, and the hits are dropped if it is gone. The
  // script still gets their number.
  if (CDsList* list = DsFindSame(DsTables.lists, index, serial)) CopyHitsToList(&hits, list, ordered, ox, oy);
  SetRValueReal(result, n);
}

// Builds a single-form query; RunList sets hits on its own copy. notMe is dropped when the caller
// is not an instance, as there is nobody to leave out, and shapes that take no space get 0.
Query MakeQuery(Shape shape, CInstance* self, bool precise, bool notMe, float x1, float y1, float x2, float y2) {
  CInstance* instance = InstanceOf(self);
  const bool spaced = shape == Shape::Rectangle || shape == Shape::Line || shape == Shape::Position;
  return {shape, instance, spaced ? CallerCollisionSpace(self) : 0, precise, notMe && instance != nullptr, x1, y1, x2,
          y2,    nullptr};
}

constexpr const char* kCollisionTest =
    "Collision test being called with handle that isn't a tilemap, instance or object %d\n";

}  // namespace

// Works in two passes: the entries are first turned into payloads with distances, then sorted if
// asked, then appended. What the list already held stays in front.
void CopyHitsToList(CDsList* hits, CDsList* list, bool ordered, float ox, float oy) {
  const int32_t n = hits->m_Size;
  if (n == 0) return;
  std::vector<Hit> entries;
  entries.reserve(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    const RValue* e = &hits->m_Elements.items[k];
    // An entry that is neither an instance nor a tile map found in the current room keeps distance
    // 0 and so sorts to the front.
    float d = 0.0f;
    if (e->kind == VALUE_PTR && e->ptr != nullptr) {
      const auto* i = static_cast<const CInstance*>(e->ptr);
      // Measured to the instance's position, not to its box or the point of contact. From (0, 0),
      // an instance at (3, 4) gets 25 and comes before one at (6, 0) with 36.
      d = (i->i_x - ox) * (i->i_x - ox) + (i->i_y - oy) * (i->i_y - oy);
    } else if (const CLayerTilemapElement* map =
                   IsTilemapRef(e) ? Room_FindTilemapElement(Room_GetCurrent(), e->v32) : nullptr) {
      // From the element's own position, without the layer's offset.
      d = (map->m_x - ox) * (map->m_x - ox) + (map->m_y - oy) * (map->m_y - oy);
    }
    entries.push_back({EntryPayload(e), d});
  }
  // Unordered hits keep the order in which they were found. std::sort is not stable, so hits at
  // equal distance may come out in either order.
  if (ordered)
    std::sort(entries.begin(), entries.end(), [](const Hit& a, const Hit& b) { return a.distance < b.distance; });
  for (const Hit& h : entries) {
    RValue v;
    SetPayload(&v, h.payload);
    list->Add(&v);
  }
}

// Unlike the builtins, this hands back the raw payload with -1 for no hit, so callers must not
// compare it with kNone.
int64_t CollisionTarget_InstancePlace(CInstance* self, RValue* target, float x, float y) {
  const Query q = MakeQuery(Shape::Place, self, false, false, x, y, x, y);
  return TestTarget(q, target, kCollisionTest);
}

void F_CollisionPoint(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  const Query q = MakeQuery(Shape::Point, self, QVGB(args, 3), QVGB(args, 4), QVGF(args, 0), QVGF(args, 1), 0, 0);
  RunSingle(result, q, &args[2],
            "collision_point being called with handle that isn't a tilemap, instance or object %d\n");
}

void F_CollisionPointList(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  // The point is read once and used twice, for the test and as the origin that the hits are
  // ordered from.
  const float x = QVGF(args, 0), y = QVGF(args, 1);
  const Query q = MakeQuery(Shape::Point, self, QVGB(args, 3), QVGB(args, 4), x, y, 0, 0);
  // The target is argument 2 and the list argument 5; RunList takes the ordered flag from the
  // argument after the list, here 6.
  RunList(result, q, args, 2, 5,
          "collision_point_list being called with handle that isn't a tilemap, instance or object %d\n", x, y);
}

void F_CollisionRectangle(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  const Query q = MakeQuery(Shape::Rectangle, self, QVGB(args, 5), QVGB(args, 6), QVGF(args, 0), QVGF(args, 1),
                            QVGF(args, 2), QVGF(args, 3));
  RunSingle(result, q, &args[4],
            "collision_rectangle being called with handle that isn't a tilemap, instance or object %d\n");
}

void F_CollisionRectangleList(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  const Query q = MakeQuery(Shape::Rectangle, self, QVGB(args, 5), QVGB(args, 6), QVGF(args, 0), QVGF(args, 1),
                            QVGF(args, 2), QVGF(args, 3));
  // Distances run from the middle of the rectangle: corners (10, 20) and (30, 60) give the origin
  // (20, 40).
  RunList(result, q, args, 4, 7,
          "collision_rectangle_list being called with handle that isn't a tilemap, instance or object %d\n",
          (q.x1 + q.x2) / 2, (q.y1 + q.y2) / 2);
}

void F_CollisionCircle(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1), r = QVGF(args, 2);
  // A circle is an ellipse in a square box: centre (50, 40) with radius 10 becomes (40, 30) to
  // (60, 50).
  const Query q = MakeQuery(Shape::Ellipse, self, QVGB(args, 4), QVGB(args, 5), x - r, y - r, x + r, y + r);
  RunSingle(result, q, &args[3], kCollisionTest);
}

void F_CollisionCircleList(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1), r = QVGF(args, 2);
  const Query q = MakeQuery(Shape::Ellipse, self, QVGB(args, 4), QVGB(args, 5), x - r, y - r, x + r, y + r);
  // The origin is the circle's centre as passed in, so it need not be worked out from the box.
  RunList(result, q, args, 3, 6, kCollisionTest, x, y);
}

void F_CollisionEllipse(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  const Query q = MakeQuery(Shape::Ellipse, self, QVGB(args, 5), QVGB(args, 6), QVGF(args, 0), QVGF(args, 1),
                            QVGF(args, 2), QVGF(args, 3));
  RunSingle(result, q, &args[4], kCollisionTest);
}

void F_CollisionEllipseList(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  const Query q = MakeQuery(Shape::Ellipse, self, QVGB(args, 5), QVGB(args, 6), QVGF(args, 0), QVGF(args, 1),
                            QVGF(args, 2), QVGF(args, 3));
  // The ellipse is given by its bounding box, so the middle of the two corners is its centre.
  RunList(result, q, args, 4, 7, kCollisionTest, (q.x1 + q.x2) / 2, (q.y1 + q.y2) / 2);
}

void F_CollisionLine(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  const Query q = MakeQuery(Shape::Line, self, QVGB(args, 5), QVGB(args, 6), QVGF(args, 0), QVGF(args, 1),
                            QVGF(args, 2), QVGF(args, 3));
  RunSingle(result, q, &args[4],
            "collision_line being called with handle that isn't a tilemap, instance or object %d\n");
}

void F_CollisionLineList(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  const Query q = MakeQuery(Shape::Line, self, QVGB(args, 5), QVGB(args, 6), QVGF(args, 0), QVGF(args, 1),
                            QVGF(args, 2), QVGF(args, 3));
  // Hits on a line are ordered from its first end point, so swapping the end points reverses which
  // end counts as near.
  RunList(result, q, args, 4, 7,
          "collision_line_list being called with handle that isn't a tilemap, instance or object %d\n", q.x1, q.y1);
}

void F_InstancePosition(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  // The precise and notMe values given here go unread, as neither the tile map nor the instance
  // test for Position takes them.
  const Query q = MakeQuery(Shape::Position, self, true, false, QVGF(args, 0), QVGF(args, 1), 0, 0);
  RunSingle(result, q, &args[2],
            "instance_position being called with handle that isn't a tilemap, instance or object %d\n");
}

void F_InstancePositionList(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1);
  const Query q = MakeQuery(Shape::Position, self, true, false, x, y, 0, 0);
  RunList(result, q, args, 2, 3,
          "instance_position_list being called with handle that isn't a tilemap, instance or object %d\n", x, y);
}

void F_InstancePlace(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  // Place needs an instance as self; for any other caller both tests miss and the script gets
  // kNone.
  const Query q = MakeQuery(Shape::Place, self, false, false, QVGF(args, 0), QVGF(args, 1), 0, 0);
  RunSingle(result, q, &args[2], kCollisionTest);
}

void F_InstancePlaceList(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1);
  const Query q = MakeQuery(Shape::Place, self, false, false, x, y, 0, 0);
  // Distances run from the tested place, not from where self stands now.
  RunList(result, q, args, 2, 3,
          "instance_place_list being called with handle that isn't a tilemap, instance or object %d\n", x, y);
}
