/*
 * Writes one instance as a fixed run of built-in values followed by its own variables, and reads
 * such a record back into a new or an existing instance. The record has no field names or lengths,
 * so both directions must keep exactly the same order and widths; a field added to one has to be
 * added to the other at the same place. Reading keeps the flags that tell where the instance sits
 * now, because they describe the running room and not the saved frame.
 */
#include "multiplayer/rollback_instance.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_PathTimeline.h"
#include "multiplayer/rollback_deserialize.h"
#include "multiplayer/rollback_serialize.h"

namespace {

// Bits that say where the instance sits now, never what it was.
constexpr uint32_t kUnsavedFlags = INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE;

}  // namespace

bool SerializeInstanceMembers(RollbackSerializer* s, IBuffer* buffer, CInstance* instance) {
  return SerializeMemberList(s, buffer, instance, instance->m_members);
}

bool SerializeInstance(RollbackSerializer* s, IBuffer* buffer, CInstance* instance) {
  // Brings a stale box up to date before the flags and the box are written, so that the record's
  // box matches its position.
  if ((instance->i_flags & INSTANCE_BBOX_DIRTY) != 0) instance->Compute_BoundingBox(true);
  RollbackWrite_U32(buffer, instance->i_flags & ~kUnsavedFlags);
  RollbackWrite_S32(buffer, instance->i_objindex);
  RollbackWrite_S32(buffer, instance->i_spriteindex);
  RollbackWrite_F32(buffer, instance->i_sequenceFrameTime);
  // No previous sequence position is kept between steps.
  RollbackWrite_F32(buffer, 0.0f);
  RollbackWrite_F32(buffer, instance->i_sequenceSpeedFactor);
  RollbackWrite_F32(buffer, instance->i_imageindex);
  for (float f : {instance->i_imagespeed, instance->i_imagescalex, instance->i_imagescaley, instance->i_imageangle,
                  instance->i_imagealpha})
    RollbackWrite_F32(buffer, f);
  // Written as unsigned and read back as unsigned, unlike the floats around it.
  RollbackWrite_U32(buffer, instance->i_imageblend);
  RollbackWrite_S32(buffer, instance->i_maskindex);
  RollbackWrite_F32(buffer, instance->i_depth);
  for (float f : {instance->i_x, instance->i_y, instance->i_xstart, instance->i_ystart, instance->i_xprevious,
                  instance->i_yprevious, instance->i_direction, instance->i_speed, instance->i_friction,
                  instance->i_gravitydir, instance->i_gravity, instance->i_hspeed, instance->i_vspeed})
    RollbackWrite_F32(buffer, f);
  // The box is kept as left, top, right, bottom; the record has right before top.
  for (int k : {0, 2, 1, 3}) RollbackWrite_F32(buffer, instance->i_bbox[k]);
  // Persistence is also among the flags above; on reading, this separate value is applied later
  // and decides.
  RollbackWrite_S32(buffer, (instance->i_flags & INSTANCE_PERSISTENT) != 0 ? 1 : 0);
  for (int32_t t : instance->i_timer) RollbackWrite_S32(buffer, t);
  const PathTimelineState* p = instance->i_pathTimeline;
  // A marker of 1 announces thirteen path and timeline values; without such state a single 0 is
  // written and they are absent.
  RollbackWrite_S32(buffer, p != nullptr ? 1 : 0);
  if (p != nullptr) {
    RollbackWrite_S32(buffer, p->pathIndex);
    for (float f : {p->pathPosition, p->pathPositionPrevious, p->pathSpeed, p->pathScale, p->pathOrientation})
      RollbackWrite_F32(buffer, f);
    RollbackWrite_S32(buffer, p->pathEndAction);
    RollbackWrite_F32(buffer, p->pathOriginX);
    RollbackWrite_F32(buffer, p->pathOriginY);
    RollbackWrite_S32(buffer, p->timelineIndex);
    for (float f : {p->timelinePositionPrevious, p->timelinePosition, p->timelineSpeed}) RollbackWrite_F32(buffer, f);
  }
  // Stored in 16 bits and cast back on reading, so 65535 is written as -1 and returns as 65535.
  RollbackWrite_S16(buffer, static_cast<int16_t>(instance->i_mouseOver));
  RollbackWrite_F32(buffer, instance->i_frameCountSeen);
  SerializeInstanceMembers(s, buffer, instance);
  return true;
}

bool DeserializeInstance(RollbackDeserializer* d, IBuffer* buffer, CInstance* instance, bool isNew,
                         bool enterObjectLists) {
  auto f32 = [&] { return RollbackRead_F32(d, buffer); };
  auto s32 = [&] { return RollbackRead_S32(d, buffer); };
  const uint32_t flags = RollbackRead_U32(d, buffer);
  const int32_t objectIndex = s32();
  // The object index has been read in either case, to keep the cursor in step, but an existing
  // instance ignores it.
  if (isNew) {
    // The recorded flags are in place before the object is set, except for the layer bit, which
    // stays the instance's own. They are assigned again below for new and existing instances
    // alike.
    instance->i_flags = (flags & ~INSTANCE_ON_LAYER) | (instance->i_flags & INSTANCE_ON_LAYER);
    // A deactivated instance gets its object but does not enter the object's lists, and neither
    // does one read for no room.
    instance->SetObjectIndex(objectIndex, enterObjectLists && (flags & INSTANCE_DEACTIVATED) == 0);
  }
  // Every flag from the record, but where it sits on a layer stays as it is.
  instance->i_flags = (flags & ~kUnsavedFlags) | (instance->i_flags & kUnsavedFlags);
  instance->i_spriteindex = s32();
  instance->i_sequenceFrameTime = f32();
  // Skips the unused sequence position the writer stores as 0. Without this read, each later field
  // would be taken from four bytes too early.
  f32();
  instance->i_sequenceSpeedFactor = f32();
  instance->i_imageindex = f32();
  for (float* f : {&instance->i_imagespeed, &instance->i_imagescalex, &instance->i_imagescaley, &instance->i_imageangle,
                   &instance->i_imagealpha})
    *f = f32();
  instance->i_imageblend = RollbackRead_U32(d, buffer);
  instance->i_maskindex = s32();
  instance->i_depth = f32();
  for (float* f : {&instance->i_x, &instance->i_y, &instance->i_xstart, &instance->i_ystart, &instance->i_xprevious,
                   &instance->i_yprevious, &instance->i_direction, &instance->i_speed, &instance->i_friction,
                   &instance->i_gravitydir, &instance->i_gravity, &instance->i_hspeed, &instance->i_vspeed})
    *f = f32();
  // Same index order as the writer: a box of left 10, top 20, right 30, bottom 40 is stored as 10,
  // 30, 20, 40 and lands in its own slots again.
  for (int k : {0, 2, 1, 3}) instance->i_bbox[k] = f32();
  if (s32() != 0) instance->i_flags |= INSTANCE_PERSISTENT;
  else instance->i_flags &= ~INSTANCE_PERSISTENT;
  for (int32_t& t : instance->i_timer) t = s32();
  if (s32() != 0) {
    // The setters are used because i_pathTimeline may be null on this instance. Each call reads
    // exactly one value, in the writer's order.
    instance->SetPathIndex(s32());
    instance->SetPathPosition(f32());
    instance->SetPathPositionPrevious(f32());
    instance->SetPathSpeed(f32());
    instance->SetPathScale(f32());
    instance->SetPathOrientation(f32());
    instance->SetPathEndAction(s32());
    instance->SetPathOriginX(f32());
    instance->SetPathOriginY(f32());
    instance->SetTimelineIndex(s32());
    instance->SetTimelinePrevPosition(f32());
    instance->SetTimelinePosition(f32());
    instance->SetTimelineSpeed(f32());
  }
  instance->i_mouseOver = static_cast<uint16_t>(RollbackRead_S16(d, buffer));
  instance->i_frameCountSeen = f32();
  // The variables come last because their length varies. The instance is passed twice, as the root
  // of the values and as the object that receives them.
  DeserializeMembers(d, buffer, instance, instance);
  return true;
}
