/*
 * Answers script queries about sprites and tile sets, and changes a sprite's origin, bounding box,
 * collision mask, playback speed and nine-slice. The sprite builtins turn their first argument
 * into an index, fetch the live CSprite with Sprite_Get, and read or write its fields directly. A
 * change of shape has to end with Sprite_InvalidateInstanceBBoxes, because instances in
 * g_CurrentRoom hold bounding boxes that depend on the sprite. That function is also installed as
 * the sprite-changed sink during static initialisation, so sprites loaded at run time reach the
 * instances by the same route.
 */
#include "Files/Function/Function_Sprite.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Runtime.h"

namespace {

// Passes the table's count and slots along so that a bad index is reported. The index can still
// name an empty slot, so callers test the result of Sprite_Get for null.
int32_t CheckedIndex(RValue* args, int index) {
  return QVGRefChecked(args, index, RefKind::Sprite, g_SpriteTable.count,
                       reinterpret_cast<void* const*>(g_SpriteTable.sprites));
}
// The live sprite of argument 1 after the range message, or null.
CSprite* CheckedSprite(RValue* args) { return Sprite_Get(CheckedIndex(args, 0)); }
// As CheckedSprite, with "Sprite id %d not found\n" for a missing sprite.
CSprite* FoundSprite(RValue* args) {
  const int32_t index = CheckedIndex(args, 0);
  CSprite* sprite = Sprite_Get(index);
  if (sprite == nullptr) ErrorConsolePrintf("Sprite id %d not found\n", index);
  return sprite;
}

// Releases what result held before overwriting it, since the plain field writes would otherwise
// drop the old value without freeing it. No reference is added to the object here.
void SetObject(RValue* result, QVObjectBase* object) {
  FreeRValue(result);
  result->pObj = object;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
}

// The field is a template argument, so each query builtin is a one-line instantiation. Checked
// selects whether a bad index is reported through CheckedIndex or quietly ends as -1.
template <typename T, T CSprite::*Field, bool Checked>
void Query(RValue* result, RValue* args) {
  const CSprite* sprite = Checked ? CheckedSprite(args) : Sprite_Get(QVGRef(args, 0, RefKind::Sprite));
  SetRValueReal(result, sprite != nullptr ? static_cast<double>(sprite->*Field) : -1.0);
}

// Side indexes m_bbox: 0 left, 1 top, 2 right, 3 bottom. The setters below fill their box arrays
// in the same order.
template <int Side>
void BBoxQuery(RValue* result, RValue* args) {
  const CSprite* sprite = CheckedSprite(args);
  SetRValueReal(result, sprite != nullptr ? static_cast<double>(sprite->m_bbox[Side]) : -1.0);
}

// Origin to the farthest frame corner: 32-bit differences and squares (both
// wrapping), a single-precision root, rounded up.
int32_t OffsetCullRadius(int32_t w, int32_t h, int32_t ox, int32_t oy) {
  // Unsigned arithmetic makes the wrapping well defined; the same overflow on int32_t would be
  // undefined behaviour.
  const auto x = static_cast<uint32_t>(ox), y = static_cast<uint32_t>(oy);
  const uint32_t corners[4][2] = {{x, y},
                                  {x, static_cast<uint32_t>(h) - y},
                                  {static_cast<uint32_t>(w) - x, static_cast<uint32_t>(h) - y},
                                  {static_cast<uint32_t>(w) - x, y}};
  // For a 64x32 sprite with its origin at 0,0 the farthest corner is (64, 32): 4096 + 1024 = 5120,
  // whose root is about 71.55, so the radius is 72. Rounding up keeps that corner inside the
  // circle.
  int32_t radius = 0;
  for (const auto& c : corners) {
    const uint32_t dx2 = c[0] * c[0];
    const uint32_t dy2 = c[1] * c[1];
    const float sum = static_cast<float>(static_cast<int32_t>(dx2 + dy2));
    const int32_t r = static_cast<int32_t>(std::ceil(std::sqrt(sum)));
    if (r > radius) radius = r;
  }
  return radius;
}

// Walks one of the room's instance lists through i_nextInRoom; a null head is an empty list.
void MarkInstances(CInstance* head, int32_t sprite) {
  for (CInstance* i = head; i != nullptr;) {
    CInstance* next = i->i_nextInRoom;
    // A mask sprite takes the place of the drawn sprite as the shape. An instance with mask 5 and
    // sprite 3 is marked when sprite 5 changes, not when sprite 3 does; with a negative mask index
    // it follows sprite 3.
    const int32_t shape = i->i_maskindex >= 0 ? i->i_maskindex : i->i_spriteindex;
    if (shape == sprite) {
      // Both steps are needed: the flag marks the instance's own box as stale, and
      // CollisionMarkDirty passes the change on to the collision side.
      i->i_flags |= INSTANCE_BBOX_DIRTY;
      CollisionMarkDirty(i);
    }
    i = next;
  }
}

// The kind is tested before pObj is read, because the pointer means something only for an object
// value.
bool IsStruct(const RValue* v) { return GetRValueKind(v) == VALUE_OBJECT && v->pObj != nullptr; }

// Builds a script array of count reals in a new value that the caller releases with FreeRValue. If
// no array can be allocated, the value stays undefined.
RValue ArrayOfReals(const uint32_t* items, int32_t count) {
  RValue v;
  SetRValueUndefined(&v);
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) return v;
  v.pArray = array;
  v.flags = 0;
  v.kind = VALUE_ARRAY;
  ResizeRValueArray(array, count);
  for (int32_t i = 0; i < count; ++i) SetRValueReal(&array->items[i], static_cast<double>(items[i]));
  return v;
}

// Animated tiles: a member per tile whose frame list (up to its first 0)
// starts with a frame and does not stay on the tile itself.
void AddFrames(QVObjectBase* info, const CBackground* b) {
  RValue framesValue;
  QVObjectBase* frames = Resource_NewStruct(&framesValue);
  if (frames == nullptr) return;
  const int32_t n = b->frameCount;
  // A tile set without frame data skips the loop, so its "frames" member is an empty struct. The
  // row offset is computed in 64 bits, as tile times frame count could exceed 32.
  for (int32_t t = 0; b->tileFrames != nullptr && n > 0 && t < b->tileCount; ++t) {
    const uint32_t* row = b->tileFrames + static_cast<int64_t>(t) * n;
    if (row[0] == 0) continue;
    int32_t length = 0;
    // With n = 4, tile 2 and the row {2, 5, 0, 0}, length becomes 2 and moves is set by the 5,
    // giving member "2" with [2, 5]. The row {3, 3, 0, 0} of tile 3 never leaves the tile and is
    // skipped.
    bool moves = false;
    while (length < n && row[length] != 0) moves |= row[length++] != static_cast<uint32_t>(t);
    if (!moves) continue;
    // Sixteen bytes hold any 32-bit decimal number with its sign and terminator.
    char name[16];
    snprintf(name, sizeof name, "%d", t);
    RValue list = ArrayOfReals(row, length);
    QVObjectBase::AddRValue(frames, name, &list, ERV_Default);
    FreeRValue(&list);
  }
  QVObjectBase::AddRValue(info, "frames", &framesValue, ERV_Default);
  FreeRValue(&framesValue);
}

}  // namespace

// Does nothing while no room is current. Deactivated instances are marked as well, so that they
// don't come back with a box from the old shape.
void Sprite_InvalidateInstanceBBoxes(int32_t sprite) {
  CRoom* room = g_CurrentRoom;
  if (room == nullptr) return;
  MarkInstances(room->activeInstances, sprite);
  MarkInstances(room->inactiveInstances, sprite);
}

// Sprites loaded or replaced at run time (downloads included) reach the
// instances through this.
[[maybe_unused]] const bool g_SpriteChangedSinkInstalled =
    (Sprite_SetChangedSink(&Sprite_InvalidateInstanceBBoxes), true);

// An index whose slot is empty counts as not existing and gives 0.
void F_SpriteExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, 0.0);
  if (Sprite_Get(Resource_ExistsIndex(args, 0, RefKind::Sprite)) != nullptr) SetRValueReal(result, 1.0);
}

void F_SpriteGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueString(result, Sprite_GetName(QVGRef(args, 0, RefKind::Sprite)));
}

// The frame count and the width use the unchecked lookup: a bad index gives -1 without the range
// message that the height and origin queries produce.
void F_SpriteGetNumber(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  Query<int32_t, &CSprite::m_frameCount, false>(r, a);
}
void F_SpriteGetWidth(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  Query<int32_t, &CSprite::m_width, false>(r, a);
}
void F_SpriteGetHeight(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  Query<int32_t, &CSprite::m_height, true>(r, a);
}
void F_SpriteGetXOffset(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  Query<int32_t, &CSprite::m_xorigin, true>(r, a);
}
void F_SpriteGetYOffset(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  Query<int32_t, &CSprite::m_yorigin, true>(r, a);
}
void F_SpriteGetBBoxMode(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  Query<int32_t, &CSprite::m_bboxMode, true>(r, a);
}
void F_SpriteGetBBoxLeft(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { BBoxQuery<0>(r, a); }
void F_SpriteGetBBoxTop(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { BBoxQuery<1>(r, a); }
void F_SpriteGetBBoxRight(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { BBoxQuery<2>(r, a); }
void F_SpriteGetBBoxBottom(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { BBoxQuery<3>(r, a); }

void F_SpriteSetOffset(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = CheckedIndex(args, 0);
  CSprite* sprite = Sprite_Get(index);
  if (sprite == nullptr) return;
  // The origin is stored first because the cull radius is measured from it. The instances are
  // marked last, when the sprite is already consistent.
  sprite->m_xorigin = QVGI32(args, 1);
  sprite->m_yorigin = QVGI32(args, 2);
  sprite->m_cullRadius = OffsetCullRadius(sprite->m_width, sprite->m_height, sprite->m_xorigin, sprite->m_yorigin);
  Sprite_InvalidateInstanceBBoxes(index);
}

void F_SpriteSetBBoxMode(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = CheckedIndex(args, 0);
  const int32_t mode = QVGI32(args, 1);
  CSprite* sprite = Sprite_Get(index);
  if (sprite == nullptr) return;
  // Mode 0 is refused for skeleton sprites before anything is changed, so the old mode and box
  // stay in force.
  if (sprite->m_type == kSpriteSkeleton && mode == 0) {
    QVError("sprite_set_bbox_mode: bboxmode_automatic cannot be set on Spine sprites (except via the IDE)");
    return;
  }
  // Only a new mode from 0 to 2 is stored and triggers a recomputation. Mode 3, for instance,
  // leaves the sprite as it was, though its instances are still marked below.
  if (mode >= 0 && mode <= 2 && mode != sprite->m_bboxMode) {
    sprite->m_bboxMode = mode;
    sprite->ComputeBoundingBox();
  }
  Sprite_InvalidateInstanceBBoxes(index);
}

void F_SpriteSetBBox(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = CheckedIndex(args, 0);
  // The order is left, top, right, bottom. Corners given as 20, 30, 5, 10 become 5, 10, 20, 30
  // after the two swaps, which keeps left <= right and top <= bottom for SetBoundingBoxManual.
  float box[4] = {QVGF(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4)};
  // A box given backwards is the same box, as sprite_collision_mask takes it.
  if (box[1] > box[3]) std::swap(box[1], box[3]);
  if (box[0] > box[2]) std::swap(box[0], box[2]);
  CSprite* sprite = Sprite_Get(index);
  if (sprite == nullptr) return;
  sprite->SetBoundingBoxManual(box);
  Sprite_InvalidateInstanceBBoxes(index);
}

// Takes the sprite, the separate-masks flag, the box mode, four box sides, the shape kind and the
// tolerance. Bitmap sprites get new masks through SetCollisionMask, while skeleton sprites only
// change their box and collision kind.
void F_SpriteCollisionMask(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = CheckedIndex(args, 0);
  const bool separate = QVGI32(args, 1) > 0;
  const int32_t bboxMode = QVGI32(args, 2);
  float box[4] = {QVGF(args, 3), QVGF(args, 4), QVGF(args, 5), QVGF(args, 6)};
  if (box[1] > box[3]) std::swap(box[1], box[3]);
  if (box[0] > box[2]) std::swap(box[0], box[2]);
  const int32_t kind = QVGI32(args, 7);
  const int32_t tolerance = QVGI32(args, 8);
  CSprite* sprite = Sprite_Get(index);
  // A sprite without frames has nothing to build a mask from.
  if (sprite == nullptr || sprite->m_frameCount < 1) return;
  if (sprite->m_type == kSpriteBitmap) {
    if (kind == 4) QVError("sprite_collision_mask: kind cannot be bboxkind_spine for bitmap sprites");
    // Kind 1, the rectangle, is stored as collision kind 0; the other kinds are stored as 1 and
    // are told apart by the kind passed to SetCollisionMask.
    sprite->m_collisionKind = kind == 1 ? 0 : 1;
    // The shift moves the tolerance into the top byte of a 32-bit word: 16 becomes 0x10000000.
    // Only its low eight bits survive, so 256 acts as 0.
    sprite->SetCollisionMask(separate, bboxMode, box, kind, static_cast<uint32_t>(tolerance) << 24);
  } else if (sprite->m_type == kSpriteSkeleton) {
    // Both argument checks come before the first write, so a refused call leaves the skeleton
    // sprite untouched.
    if (bboxMode != 1 && bboxMode != 2) {
      QVError("sprite_collision_mask: bboxmode must be bboxmode_fullimage or bboxmode_manual for Spine sprites");
      return;
    }
    if (kind != 1 && kind != 4) {
      QVError("sprite_collision_mask: kind must be bboxkind_rectangular or bboxkind_spine for Spine sprites");
      return;
    }
    // The new mode has to be in place before ComputeBoundingBox runs on the sprite.
    if (bboxMode != sprite->m_bboxMode) {
      sprite->m_bboxMode = bboxMode;
      sprite->ComputeBoundingBox();
    }
    sprite->SetBoundingBoxManual(box);
    sprite->ComputeBoundingBox();
    // Skeleton sprites use collision kind 0 for the rectangle and 3 for the skeleton's own shape.
    sprite->m_collisionKind = kind == 1 ? 0 : 3;
  } else {
    QVError("sprite_collision_mask: not supported for this sprite type");
    return;
  }
  Sprite_InvalidateInstanceBBoxes(index);
}

void F_SpriteDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The answer is -1 until the delete has gone through, so an empty slot reports failure.
  SetRValueReal(result, -1.0);
  const int32_t index = CheckedIndex(args, 0);
  if (Sprite_Get(index) == nullptr) return;
  // Pending quads may still sample its frames.
  Graphics::Flush();
  Sprite_Delete(index);
  SetRValueReal(result, 1.0);
}

void F_SpriteSetSpeed(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CSprite* sprite = FoundSprite(args);
  if (sprite == nullptr) return;
  const float speed = QVGF(args, 1);
  const int32_t type = QVGI32(args, 2);
  // The speed is kept in two places. When the sprite has a sequence its copy must change too,
  // because the getters prefer the sequence's values.
  sprite->m_playbackSpeed = speed;
  sprite->m_playbackSpeedType = type;
  if (CSequence* sequence = sprite->m_sequence) {
    sequence->m_playbackSpeed = speed;
    sequence->m_playbackSpeedType = type;
  }
}

void F_SpriteGetSpeed(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, -1.0);
  const CSprite* sprite = FoundSprite(args);
  if (sprite == nullptr) return;
  // A sequence, where there is one, decides the speed; the sprite's own field is only the
  // fallback.
  const CSequence* s = sprite->m_sequence;
  SetRValueReal(result, s != nullptr ? s->m_playbackSpeed : sprite->m_playbackSpeed);
}

void F_SpriteGetSpeedType(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, -1.0);
  const CSprite* sprite = FoundSprite(args);
  if (sprite == nullptr) return;
  // Same precedence as in F_SpriteGetSpeed, so the speed and its type come from the same holder.
  const CSequence* s = sprite->m_sequence;
  SetRValueReal(result, s != nullptr ? s->m_playbackSpeedType : sprite->m_playbackSpeedType);
}

void F_SpriteGetNineSlice(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  if (argc != 1) {
    QVError("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    return;
  }
  CSprite* sprite = FoundSprite(args);
  if (sprite == nullptr) return;
  // A sprite without a nine-slice gets a default one on the first query. The script receives the
  // object attached to the sprite, not a copy, so edits to it affect the sprite.
  if (sprite->m_nineSlice == nullptr) sprite->SetNineSlice(new NineSlice());
  SetObject(result, sprite->m_nineSlice);
}

void F_SpriteSetNineSlice(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  if (argc != 2) {
    QVError("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    return;
  }
  CSprite* sprite = FoundSprite(args);
  if (sprite == nullptr) return;
  // The struct test comes first so that QVGI32 is not asked to convert a struct to a number. The
  // number -1 detaches the nine-slice.
  if (!IsStruct(&args[1]) && QVGI32(args, 1) == -1) {
    sprite->SetNineSlice(nullptr);
  } else if (IsStruct(&args[1]) && dynamic_cast<NineSlice*>(args[1].pObj) != nullptr) {
    sprite->SetNineSlice(args[1].pObj);
  } else {
    // Reached by a number other than -1 and by a struct that is not a NineSlice; the sprite keeps
    // the nine-slice it had.
    ErrorConsolePrintf("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
  }
}

// The new object belongs to no sprite until it is passed to sprite_set_nineslice.
void F_SpriteNineSliceCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetObject(result, new NineSlice());
}

void F_SpriteGetTpe(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CheckedIndex(args, 0);
  // Only the exact kind VALUE_REAL passes; numbers held in another kind are reported too. The
  // message counts arguments from 1, so args[1] is argument 2.
  if (GetRValueKind(&args[1]) != VALUE_REAL) QVError("%s argument %d should be a Real!", Function_CurrentName(), 2);
  SetRValueReal(result, 0.0);
}

void F_CacheSizeIgnored(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetRValueReal(result, 0.0); }

void F_TilesetGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueString(result, Background_GetName(QVGI32(args, 0)));
}

void F_TilesetGetInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CBackground* b = Background_GetByIndex(QVGI32(args, 0));
  // Without a tile set at that index the result is left as it came in.
  if (b == nullptr) return;
  RValue value;
  QVObjectBase* info = Resource_NewStruct(&value);
  if (info == nullptr) return;
  // The struct passes to result by plain assignment, so value is not freed afterwards. info keeps
  // pointing at the same struct, and the members added below show up in the result.
  FreeRValue(result);
  *result = value;
  // A tile set with a page entry reports that entry's texture page; otherwise its own texture is
  // reported.
  const double texture = b->pageEntry != nullptr ? b->pageEntry->texturePage : b->texture;
  // frameLength is divided by 1000 to give milliseconds: a stored 100000 is reported as 100.
  const std::pair<const char*, double> members[] = {
      {"width", b->width},
      {"height", b->height},
      {"texture", texture},
      {"tile_width", b->tileWidth},
      {"tile_height", b->tileHeight},
      {"tile_horizontal_separator", b->tileSeparatorX},
      {"tile_vertical_separator", b->tileSeparatorY},
      {"tile_columns", b->tileColumns},
      {"tile_count", b->tileCount},
      {"frame_count", b->frameCount},
      {"frame_length_ms", static_cast<double>(b->frameLength) / 1000.0},
  };
  for (const auto& m : members) QVObjectBase::AddReal(info, m.first, m.second);
  AddFrames(info, b);
}
