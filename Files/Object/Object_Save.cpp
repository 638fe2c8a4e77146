// The saved form of one instance in a binary buffer, and its text dump.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Record.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RValue_Save.h"
#include "Files/Code/RefString.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Object/Object_Type.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// The smallest saved member: its id and a saved value's kind field.
constexpr int32_t kMinMemberBytes = 8;

// The float rows 5 to 10, and 13 to 30 (the box left, right, top, bottom).
using FloatField = float CInstance::*;
// The order of these tables is the order in the buffer. Saving and loading both walk them, so
// reordering one changes the saved form.
constexpr FloatField kImageRows[] = {&CInstance::i_imageindex,  &CInstance::i_imagespeed, &CInstance::i_imagescalex,
                                     &CInstance::i_imagescaley, &CInstance::i_imageangle, &CInstance::i_imagealpha};
// The depth must stay first: SaveToBuffer writes entry 0 through SavedDepth and starts its loop at
// 1, and ReadSaved range-checks motion[0].
constexpr FloatField kMotionRows[] = {&CInstance::i_depth,     &CInstance::i_x,          &CInstance::i_y,
                                      &CInstance::i_xstart,    &CInstance::i_ystart,     &CInstance::i_xprevious,
                                      &CInstance::i_yprevious, &CInstance::i_direction,  &CInstance::i_speed,
                                      &CInstance::i_friction,  &CInstance::i_gravitydir, &CInstance::i_gravity,
                                      &CInstance::i_hspeed,    &CInstance::i_vspeed};
// i_bbox holds left, top, right, bottom, so the saved order left, right, top, bottom picks entries
// 0, 2, 1, 3.
constexpr int kBoxRows[] = {0, 2, 1, 3};
constexpr int kMotionCount = static_cast<int>(sizeof(kMotionRows) / sizeof(kMotionRows[0]));

// The room places an instance on the layer of its whole depth, saturated to
// the integer range; the top integer's depth is held as its float, 2^31. A
// depth outside that (NaN, infinite, further out) is damage.
constexpr float kDepthLowest = -2147483648.0f, kDepthHighest = 2147483648.0f;
// NaN fails both comparisons and is refused along with values out of range.
bool DepthFits(float depth) { return depth >= kDepthLowest && depth <= kDepthHighest; }

// A depth set but not yet applied may lie outside the range: it saves as the
// depth its layer will have, which the load takes.
float SavedDepth(float depth) {
  // Tested first because clamping does not turn a NaN into a number, and ReadSaved would then
  // refuse the whole record.
  if (std::isnan(depth)) return 0.0f;
  return std::clamp(depth, kDepthLowest, kDepthHighest);
}

}  // namespace

// Writes the rows in the exact order ReadSaved takes them. The rows carry no tags, so a row added,
// dropped or moved here needs the same change there.
void CInstance::SaveToBuffer(IBuffer* buffer) {
  // A dirty flag means the stored box is out of date, so it is recomputed before its edges are
  // written.
  if ((i_flags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(true);
  Record_PutS32(buffer, i_id);
  Record_PutU32(buffer, i_flags);
  Record_PutS32(buffer, i_objindex);
  Record_PutS32(buffer, i_spriteindex);
  for (FloatField f : kImageRows) Record_PutF32(buffer, this->*f);
  Record_PutU32(buffer, i_imageblend);
  Record_PutS32(buffer, i_maskindex);
  Record_PutF32(buffer, SavedDepth(i_depth));
  for (int k = 1; k < kMotionCount; ++k) Record_PutF32(buffer, this->*kMotionRows[k]);
  for (int edge : kBoxRows) Record_PutF32(buffer, i_bbox[edge]);
  // Persistent and visible are also bits of the flags written above. The load applies these two
  // rows last, so they decide.
  Record_PutS32(buffer, (i_flags & INSTANCE_PERSISTENT) != 0 ? 1 : 0);
  Record_PutS32(buffer, (i_flags & INSTANCE_VISIBLE) != 0 ? 1 : 0);
  for (int32_t t : i_timer) Record_PutS32(buffer, t);
  const PathTimelineState* pt = i_pathTimeline;
  // A presence mark comes first, then thirteen 4-byte values or none at all. An instance that
  // never used a path or timeline therefore costs 4 bytes here.
  Record_PutS32(buffer, pt != nullptr ? 1 : 0);
  if (pt != nullptr) {
    Record_PutS32(buffer, pt->pathIndex);
    Record_PutF32(buffer, pt->pathPosition);
    Record_PutF32(buffer, pt->pathPositionPrevious);
    Record_PutF32(buffer, pt->pathSpeed);
    Record_PutF32(buffer, pt->pathScale);
    Record_PutF32(buffer, pt->pathOrientation);
    Record_PutS32(buffer, pt->pathEndAction);
    Record_PutF32(buffer, pt->pathOriginX);
    Record_PutF32(buffer, pt->pathOriginY);
    Record_PutS32(buffer, pt->timelineIndex);
    Record_PutF32(buffer, pt->timelinePositionPrevious);
    Record_PutF32(buffer, pt->timelinePosition);
    Record_PutF32(buffer, pt->timelineSpeed);
  }
  Record_PutS32(buffer, i_layer);
  // The count goes ahead of the members and the reader expects exactly that many.
  const int32_t n = m_members != nullptr ? m_members->count : 0;
  Record_PutS32(buffer, n);
  int32_t written = 0;
  // Walks the hash table's slots, where a hash of 0 or below marks one without a member. The walk
  // ends early once all counted members are written; with 3 members in 16 slots it may stop long
  // before the last slot.
  for (int32_t s = 0; n > 0 && s < m_members->capacity && written < n; ++s) {
    const auto& slot = m_members->slots[s];
    if (static_cast<int32_t>(slot.hash) <= 0) continue;
    const int32_t id = slot.key;
    Record_PutS32(buffer, id);
    SaveRValue(FindOrAllocSlot(id), buffer);
    ++written;
  }
}

namespace {

// Has no destructor of its own: the SavedInstance that holds it frees the value.
struct SavedMember {
  int32_t id;
  RValue value;
};

// One record read whole: the values of rows 1 to 46 and the members.
struct SavedInstance {
  int32_t id, object, sprite, mask, layer;
  uint32_t flags, blend;
  float image[6];
  float motion[kMotionCount];
  float box[4];
  bool persistent, visible, hasPath;
  int32_t timers[12];
  PathTimelineState pt;
  std::vector<SavedMember> members;

  // Frees whatever values are still held, on a failed read as well as after a load. LoadFromBuffer
  // sets each value it has moved out to undefined, so none is released twice.
  ~SavedInstance() {
    for (SavedMember& m : members) FreeRValue(&m.value);
  }
};

// False on a short record, a value no field can take or a member count beyond
// the bytes left; what was read is released by the record.
bool ReadSaved(IBuffer* buffer, SavedInstance& r) {
  // The reader notes a short buffer in its ok flag, so the fixed rows are read in one run and the
  // flag is tested before a value is judged or used as a count.
  RecordReader in{buffer};
  r.id = in.S32();
  r.flags = in.U32();
  r.object = in.S32();
  r.sprite = in.S32();
  for (float& f : r.image) f = in.F32();
  r.blend = in.U32();
  r.mask = in.S32();
  for (float& f : r.motion) f = in.F32();
  if (in.ok && !DepthFits(r.motion[0])) return false;
  for (float& f : r.box) f = in.F32();
  // Any number above 0 counts as true; 0 and negative numbers are false.
  r.persistent = in.S32() > 0;
  r.visible = in.S32() > 0;
  for (int32_t& t : r.timers) t = in.S32();
  r.hasPath = in.S32() > 0;
  PathTimelineState& pt = r.pt;
  // Without the mark no path rows follow in the buffer, and pt keeps its defaults.
  if (r.hasPath) {
    pt.pathIndex = in.S32();
    pt.pathPosition = in.F32();
    pt.pathPositionPrevious = in.F32();
    pt.pathSpeed = in.F32();
    pt.pathScale = in.F32();
    pt.pathOrientation = in.F32();
    pt.pathEndAction = in.S32();
    pt.pathOriginX = in.F32();
    pt.pathOriginY = in.F32();
    pt.timelineIndex = in.S32();
    pt.timelinePositionPrevious = in.F32();
    pt.timelinePosition = in.F32();
    pt.timelineSpeed = in.F32();
  }
  r.layer = in.S32();
  const int32_t n = in.S32();
  // A member takes at least 8 bytes, so 80 bytes left allow a count of 10 at most. The test comes
  // before the reserve, which keeps a damaged count from asking for a huge allocation.
  if (!in.ok || n < 0 || n > in.BytesLeft() / kMinMemberBytes) return false;
  r.members.reserve(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    const int32_t id = in.S32();
    if (!in.ok) return false;
    // The entry is added and made undefined before its value is loaded. If the load fails halfway,
    // the destructor then finds a value it can free.
    r.members.push_back(SavedMember{id, {}});
    SetRValueUndefined(&r.members.back().value);
    if (!LoadRValue(&r.members.back().value, buffer)) return false;
  }
  return true;
}

}  // namespace

// Steps over one saved instance without creating it, and checks it on the way. Member values are
// built and released again, since their size is known only by reading them. The id is handed out
// only on success, and the buffer has moved on even when the object is unknown.
bool Instance_SkipSaved(IBuffer* buffer, int32_t* id) {
  SavedInstance r;
  // An instance of an object this game does not have (a save of another
  // game, or of another version of it) would be one that no event reaches.
  if (!ReadSaved(buffer, r) || Object_FindByIndex(r.object) == nullptr) return false;
  if (id != nullptr) *id = r.id;
  return true;
}

// A false result leaves this instance as it was, though the buffer has been read from. With
// addToObject set, the instance also joins its object's lists unless it was saved deactivated.
bool CInstance::LoadFromBuffer(IBuffer* buffer, bool addToObject) {
  // Everything is read (and checked) before anything is applied.
  SavedInstance r;
  if (!ReadSaved(buffer, r)) return false;
  const int32_t id = r.id;
  const uint32_t flags = r.flags;
  const int32_t object = r.object, sprite = r.sprite, mask = r.mask, layer = r.layer;
  const uint32_t blend = r.blend;
  const float* image = r.image;
  const float* motion = r.motion;
  const float* box = r.box;
  const bool persistent = r.persistent, visible = r.visible, hasPath = r.hasPath;
  const int32_t* timers = r.timers;
  const PathTimelineState& pt = r.pt;

  i_id = id;
  // The on-layer bit keeps the live instance's state, and the other bits come from the save.
  i_flags = (flags & ~INSTANCE_ON_LAYER) | (i_flags & INSTANCE_ON_LAYER);
  // Runs before the saved fields are assigned, so the saved sprite, mask and other values have the
  // last word over anything set along with the object.
  SetObjectIndex(object, addToObject && (flags & INSTANCE_DEACTIVATED) == 0);
  // The saved solid state stands, not the object's.
  i_flags = (i_flags & ~INSTANCE_SOLID) | (flags & INSTANCE_SOLID);
  i_frameCountSeen = -1.0f;
  // Has to be compared while i_spriteindex still holds the old sprite; the assignment below would
  // make the two equal.
  if (sprite != i_spriteindex) {
    // Another sprite's skeleton would animate the wrong data; remade on demand.
    SkeletonInstance_Delete(i_skeletonCache);
    i_skeletonCache = nullptr;
  }
  i_spriteindex = sprite;
  for (int k = 0; k < 6; ++k) this->*kImageRows[k] = image[k];
  i_imageblend = blend;
  i_maskindex = mask;
  for (int k = 0; k < kMotionCount; ++k) this->*kMotionRows[k] = motion[k];
  for (int k = 0; k < 4; ++k) i_bbox[kBoxRows[k]] = box[k];
  // Applied after the flags as a whole, so these rows overrule the same two bits in the saved
  // flags.
  i_flags = persistent ? (i_flags | INSTANCE_PERSISTENT) : (i_flags & ~INSTANCE_PERSISTENT);
  i_flags = visible ? (i_flags | INSTANCE_VISIBLE) : (i_flags & ~INSTANCE_VISIBLE);
  memcpy(i_timer, timers, sizeof(i_timer));
  // The setters make the path record on first use, so an instance saved without one does not gain
  // one here.
  if (hasPath) {
    SetPathIndex(pt.pathIndex);
    SetPathPosition(pt.pathPosition);
    SetPathPositionPrevious(pt.pathPositionPrevious);
    SetPathSpeed(pt.pathSpeed);
    SetPathScale(pt.pathScale);
    SetPathOrientation(pt.pathOrientation);
    SetPathEndAction(pt.pathEndAction);
    SetPathOriginX(pt.pathOriginX);
    SetPathOriginY(pt.pathOriginY);
    SetTimelineIndex(pt.timelineIndex);
    SetTimelinePrevPosition(pt.timelinePositionPrevious);
    SetTimelinePosition(pt.timelinePosition);
    SetTimelineSpeed(pt.timelineSpeed);
  }
  i_layer = layer;
  for (SavedMember& m : r.members) {
    RValue* slot = FindOrAllocSlot(m.id);
    // A member that gets no slot is skipped; its value stays with r and is freed there.
    if (slot == nullptr) continue;
    // The slot may already hold a value, which is released before it is overwritten.
    FreeRValue(slot);
    *slot = m.value;  // the loaded value moves into the slot
    // A loaded object is now referenced from this instance, and the collector has to be told of
    // the new reference.
    const uint32_t kind = GetRValueKind(slot);
    if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && slot->pObj != nullptr) GC_WriteBarrier(this, slot->pObj);
    // The slot owns the value now. Without this the destructor of r would free it a second time.
    SetRValueUndefined(&m.value);
  }
  return true;
}

// Prints the built-in fields under their own names, then the members that have a value. A missing
// sprite or sprite name prints as <undefined>, so the dump also works on an instance with a stale
// sprite index.
void CInstance::Dump(IConsole* sink) {
  const CSprite* sprite = Sprite_Get(i_spriteindex);
  const char* spriteName = sprite != nullptr && sprite->m_name != nullptr ? sprite->m_name : "<undefined>";
  sink->Output("i_id                   = %d\n", i_id);
  sink->Output("i_spriteindex          = %d(%s)\n", i_spriteindex, spriteName);
  sink->Output("i_imageindex           = %f\n", i_imageindex);
  sink->Output("i_imagespeed           = %f\n", i_imagespeed);
  sink->Output("i_imagescalex          = %f\n", i_imagescalex);
  sink->Output("i_imagescaley          = %f\n", i_imagescaley);
  sink->Output("i_imageangle           = %f\n", i_imageangle);
  sink->Output("i_imagealpha           = %f\n", i_imagealpha);
  sink->Output("i_imageblend           = %d\n", static_cast<int32_t>(i_imageblend));
  sink->Output("i_maskindex            = %d\n", i_maskindex);
  sink->Output("i_depth                = %f\n", i_depth);
  sink->Output("i_x                    = %f\n", i_x);
  sink->Output("i_y                    = %f\n", i_y);
  sink->Output("i_xstart               = %f\n", i_xstart);
  sink->Output("i_ystart               = %f\n", i_ystart);
  sink->Output("i_xprevious            = %f\n", i_xprevious);
  sink->Output("i_yprevious            = %f\n", i_yprevious);
  sink->Output("i_direction            = %f\n", i_direction);
  sink->Output("i_speed                = %f\n", i_speed);
  sink->Output("i_friction             = %f\n", i_friction);
  sink->Output("i_gravitydir           = %f\n", i_gravitydir);
  sink->Output("i_gravity              = %f\n", i_gravity);
  sink->Output("i_hspeed               = %f\n", i_hspeed);
  sink->Output("i_vspeed               = %f\n", i_vspeed);
  // The cast cuts off the fraction, so an edge at 31.9 prints as 31. The entries are picked as in
  // kBoxRows: 2 is the right edge and 1 the top.
  sink->Output("i_bbox.left            = %d\n", static_cast<int32_t>(i_bbox[0]));
  sink->Output("i_bbox.right           = %d\n", static_cast<int32_t>(i_bbox[2]));
  sink->Output("i_bbox.top             = %d\n", static_cast<int32_t>(i_bbox[1]));
  sink->Output("i_bbox.bottom          = %d\n", static_cast<int32_t>(i_bbox[3]));
  sink->Output("i_objindex             = %d\n", i_objindex);
  for (int32_t k = 0; k < 12; ++k) sink->Output("i_timer[%d]           = %d\n", k, i_timer[k]);
  if (m_members == nullptr) return;
  for (int32_t s = 0; s < m_members->capacity; ++s) {
    const auto& slot = m_members->slots[s];
    // Skips slots without a member, by the same hash test as in SaveToBuffer, and members without
    // a value.
    if (static_cast<int32_t>(slot.hash) <= 0 || slot.value == nullptr) continue;
    if (GetRValueKind(slot.value) == VALUE_UNSET) continue;
    bool owned = false;
    // The conversion reports through owned whether the text was allocated for this call; only then
    // is it freed below.
    const char* text = ValueToNewText(slot.value, &owned);
    const char* name = Variable_GetName(slot.key);
    sink->Output("%s = %s\n", name != nullptr ? name : "<unknown>", text != nullptr ? text : "");
    if (owned) QVFree(const_cast<char*>(text));
  }
}
