/*
 * Compares two rollback snapshots and prints their differences to the error console. Diff finds
 * the first differing byte, decodes each side into detached instances and pairs them by position.
 * Each pair is compared field by field, then through its property maps, where DiffRValue recurses
 * into arrays, structs, methods and curves. The set of visited values is shared by the whole walk,
 * so cycles end and differently shaped graphs show up. Dump runs the same walk on one state
 * against itself with printing of equal values switched on.
 */
#include "multiplayer/rollback_diff.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Method.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Object/Object_Type.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "multiplayer/rollback_deserialize.h"
#include "multiplayer/rollback_managed.h"
#include "multiplayer/rollback_snapshot.h"

namespace {

// Used for printing addresses in 32-bit formats: null prints as 0, and on 64-bit targets the upper
// half is dropped.
uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Both strcmp and the %s format need a real pointer.
const char* TextOf(const char* text) { return text != nullptr ? text : ""; }

// The next entry of a property map at or after *slot, in slot order.
const VarSlotMap::Slot* NextEntry(const VarSlotMap* map, int32_t* slot) {
  if (map->slots == nullptr) return nullptr;
  // *slot is left on the entry returned, so the caller must step it on before asking again or it
  // gets the same entry.
  for (; *slot < map->capacity; ++*slot) {
    const VarSlotMap::Slot& s = map->slots[*slot];
    // Slots with a zero hash or with the top bit set are skipped: 0x00000005 is returned,
    // 0x80000005 is passed over.
    if (s.hash != 0 && (s.hash & 0x80000000u) == 0) return &s;
  }
  return nullptr;
}

// A private copy of one snapshot: the typed reads fail at its end instead of
// running past it.
struct DiffSide {
  // The detached instances belong to this side. Reading starts where the constructor left the
  // buffer position, so Read works once per object.
  CBuffer buffer;
  std::vector<CInstance*> instances;
  uint64_t frame = 0;
  bool readable = false;

  // A length of zero or less still allocates one byte, but the size is then set to 0, so the first
  // typed read faults.
  DiffSide(const uint8_t* bytes, int32_t length) : buffer(length > 0 ? length : 1, BUFFER_FIXED, 1) {
    if (length > 0) memcpy(buffer.data, bytes, static_cast<size_t>(length));
    // The bytes were copied in directly, so the sizes and the position are set by hand.
    buffer.size = length > 0 ? length : 0;
    buffer.usedSize = buffer.size;
    buffer.position = 0;
    RollbackDeserializer header;
    // The header is an 8-byte frame number and a 4-byte value. Reading both leaves the position at
    // 12, where ReadDetachedInstances takes over.
    frame = RollbackRead_U64(&header, &buffer);
    RollbackRead_S32(&header, &buffer);
    const char* reason = nullptr;
    int32_t at = 0;
    // A malformed snapshot is not decoded at all.
    readable = !header.fault && length > 0 && Rollback_CheckSnapshot(bytes, length, &reason, &at);
  }
  // Also runs after a failed read, so instances loaded before the failure are released too.
  ~DiffSide() { FreeDetachedInstances(&instances); }
  bool Read() { return readable && ReadDetachedInstances(&buffer, &instances); }
};

}  // namespace

// The overloads share one rule: equal values stay silent unless m_printAll is set. The field's
// type picks the overload, and with it the comparison and the print format.
void RollbackStateDiff::DiffField(int32_t position, const char* objectName, const char* label, int32_t o, int32_t r) {
  if (o != r || m_printAll) ErrorConsole->Output("Instance %d (%s) diff in %s: %d %d\n", position, objectName, label, o, r);
}
void RollbackStateDiff::DiffField(int32_t position, const char* objectName, const char* label, uint32_t o,
                                  uint32_t r) {
  if (o != r || m_printAll) ErrorConsole->Output("Instance %d (%s) diff in %s: %u %u\n", position, objectName, label, o, r);
}
void RollbackStateDiff::DiffField(int32_t position, const char* objectName, const char* label, uint64_t o,
                                  uint64_t r) {
  // The comparison covers all 64 bits; the casts make the arguments match %lu.
  if (o != r || m_printAll)
    ErrorConsole->Output("Instance %d (%s) diff in %s: %lu %lu\n", position, objectName, label,
                         static_cast<unsigned long>(o), static_cast<unsigned long>(r));
}
// Exact comparison with no tolerance, though 0.0 and -0.0 count as equal.
void RollbackStateDiff::DiffField(int32_t position, const char* objectName, const char* label, float o, float r) {
  // NaN is unequal to itself, so a NaN on either side prints.
  if (!(o == r) || m_printAll)
    ErrorConsole->Output("Instance %d (%s) diff in %s: %f %f\n", position, objectName, label, static_cast<double>(o),
                         static_cast<double>(r));
}
void RollbackStateDiff::DiffField(int32_t position, const char* objectName, const char* label, const char* o,
                                  const char* r) {
  // An absent text compares as the empty one.
  const char* a = TextOf(o);
  const char* b = TextOf(r);
  if (strcmp(a, b) != 0 || m_printAll)
    ErrorConsole->Output("Instance %d (%s) diff in %s: %s %s\n", position, objectName, label, a, b);
}

// Walks both maps in step in slot order and pairs entries by that order, not by key. The same keys
// stored in a different order are therefore reported as differing variable ids. Neither map may be
// null; the callers check this.
void RollbackStateDiff::DiffVarMaps(int32_t position, const char* objectName, const std::string& path,
                                    const VarSlotMap* o, const VarSlotMap* r) {
  int32_t oSlot = 0, rSlot = 0;
  for (;;) {
    const VarSlotMap::Slot* oe = NextEntry(o, &oSlot);
    const VarSlotMap::Slot* re = NextEntry(r, &rSlot);
    if (oe == nullptr) {
      // If both maps end together nothing is printed. Otherwise the first surplus entry is
      // reported by its address, with 0 for the side that ran out, and the walk stops.
      if (re != nullptr)
        ErrorConsole->Output("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n",
                             position, 0u, Low32(re));
      return;
    }
    if (re == nullptr) {
      ErrorConsole->Output("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n",
                           position, Low32(oe), 0u);
      return;
    }
    // The path grows by one name per level, such as varMap.hp, using the key from the original
    // side.
    const std::string child = path + "." + Variable_GetName(oe->key);
    if (oe->key == re->key) {
      DiffRValue(position, objectName, child, oe->value, re->value);
    } else {
      ErrorConsole->Output("Instance %d (%s) diff in variable ids %s: %d %d\n", position, objectName, child.c_str(),
                           oe->key, re->key);
    }
    // The two slot numbers move on separately: entries found at 3 and 5 continue the search at 4
    // and 6.
    ++oSlot;
    ++rSlot;
  }
}

// Reports a difference in the full kind word, but goes on as long as the masked kinds agree. A
// missing value on either side ends the comparison silently.
void RollbackStateDiff::DiffRValue(int32_t position, const char* objectName, const std::string& path, const RValue* o,
                                   const RValue* r) {
  if (o == nullptr || r == nullptr) return;
  if (o->kind != r->kind)
    ErrorConsole->Output("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", position, objectName, path.c_str(),
                         static_cast<int32_t>(o->kind), static_cast<int32_t>(r->kind));
  // Values are recognised by address, and both are entered before descending, so a struct that
  // contains itself stops here. Each side decodes its own copy, so even identical states have
  // separate addresses.
  const bool oSeen = !m_visited.insert(o).second;
  const bool rSeen = !m_visited.insert(r).second;
  if (oSeen && rSeen) return;
  // One side has come back to a known value while the other reached a new one, so the two graphs
  // have different shapes and are not followed further here.
  if (oSeen != rSeen) {
    ErrorConsole->Output("Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n",
                         position, objectName, oSeen ? 1u : 0u, rSeen ? 1u : 0u);
    return;
  }
  const uint32_t kind = GetRValueKind(o);
  if (kind != GetRValueKind(r)) return;
  const char* label = path.c_str();
  switch (kind) {
    case VALUE_REAL:
      // Compared with float precision: 16777216 and 16777217 both become 16777216 and count as
      // equal.
      DiffField(position, objectName, label, static_cast<float>(o->val), static_cast<float>(r->val));
      return;
    case VALUE_STRING: {
      const char* a = o->pRefString != nullptr ? o->pRefString->text : nullptr;
      const char* b = r->pRefString != nullptr ? r->pRefString->text : nullptr;
      DiffField(position, objectName, label, a, b);
      return;
    }
    case VALUE_ARRAY: DiffArrays(position, objectName, path, o->pArray, r->pArray); return;
    // The raw 64-bit payloads are compared; whatever they refer to is not followed.
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
      DiffField(position, objectName, label, static_cast<uint64_t>(o->v64), static_cast<uint64_t>(r->v64));
      return;
    // These kinds have no payload to compare; a difference in kind was reported above.
    case VALUE_UNDEFINED:
    case VALUE_NULL: return;
    // The values go along with the objects because reading a method's self needs a value as
    // argument.
    case VALUE_OBJECT: DiffObjects(position, objectName, path, o->pObj, r->pObj, o, r); return;
    case VALUE_INT32: DiffField(position, objectName, label, o->v32, r->v32); return;
    case VALUE_BOOL: {
      // Truncated the way the stored double would be read as an integer; out
      // of range values are clamped rather than left undefined.
      auto truncate = [](double d) -> int32_t {
        // Catches NaN, which would fail both range tests below. Examples: NaN gives 0, 1.9 gives
        // 1, -0.5 gives 0 and 3e9 gives 2147483647.
        if (!(d == d)) return 0;
        if (d >= 2147483647.0) return INT32_MAX;
        if (d <= -2147483648.0) return INT32_MIN;
        return static_cast<int32_t>(d);
      };
      DiffField(position, objectName, label, truncate(o->val), truncate(r->val));
      return;
    }
    default: QVError("Type unknown\n"); return;
  }
}

// Elements are compared only when both arrays exist and have the same length; otherwise a single
// line reports the addresses or the lengths.
void RollbackStateDiff::DiffArrays(int32_t position, const char* objectName, const std::string& path,
                                   const ScriptArray* o, const ScriptArray* r) {
  if (o == nullptr && r == nullptr) return;
  if (o == nullptr || r == nullptr) {
    ErrorConsole->Output("Instance %d (%s) diff in %s arrays: %d %d\n", position, objectName, path.c_str(),
                         static_cast<int32_t>(Low32(o)), static_cast<int32_t>(Low32(r)));
    return;
  }
  if (o->length != r->length) {
    ErrorConsole->Output("Instance %d (%s) diff in %s array lengths: %d %d\n", position, objectName, path.c_str(),
                         o->length, r->length);
    return;
  }
  for (int32_t k = 0; k < o->length; ++k)
    DiffRValue(position, objectName, path + "[" + std::to_string(k) + "]", &o->items[k], &r->items[k]);
}

// Compares what is special to the object's kind first, then the members that objects of different
// kinds can all have.
void RollbackStateDiff::DiffObjects(int32_t position, const char* objectName, const std::string& path,
                                    QVObjectBase* o, QVObjectBase* r, const RValue* oValue, const RValue* rValue) {
  if (o == nullptr && r == nullptr) return;
  if (o == nullptr || r == nullptr) {
    ErrorConsole->Output("Instance %d (%s) diff in %s ojbs: %d %d\n", position, objectName, path.c_str(),
                         static_cast<int32_t>(Low32(o)), static_cast<int32_t>(Low32(r)));
    return;
  }
  // Must return here, because the casts below choose one class for both sides from the original's
  // kind.
  if (o->m_kind != r->m_kind) {
    ErrorConsole->Output("Instance %d (%s) diff in %s kind: %u %u\n", position, objectName, path.c_str(), o->m_kind,
                         r->m_kind);
    return;
  }
  switch (o->m_kind) {
    case OBJECT_KIND_FUNCTION: {
      // The selves are kept in m_selves rather than in locals because DiffRValue records their
      // addresses; a reused stack address would look like a value already seen. The container must
      // keep references valid as it grows, since oSelf is used after the second emplace_back.
      RValue& oSelf = m_selves.emplace_back();
      RValue& rSelf = m_selves.emplace_back();
      oSelf.kind = rSelf.kind = VALUE_UNDEFINED;
      // The builtin takes a writable argument, while the values passed in are const.
      RValue oArg = *oValue, rArg = *rValue;
      F_MethodGetSelf(&oSelf, nullptr, nullptr, 1, &oArg);
      F_MethodGetSelf(&rSelf, nullptr, nullptr, 1, &rArg);
      // The bound self is reported under the method's own path, with nothing added to tell them
      // apart.
      DiffRValue(position, objectName, path, &oSelf, &rSelf);
      break;
    }
    case OBJECT_KIND_ANIMCURVE:
      DiffAnimationCurve(position, objectName, path, static_cast<const AnimationCurve*>(o),
                         static_cast<const AnimationCurve*>(r));
      break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
      DiffCurveChannel(position, objectName, path, static_cast<const AnimationCurveChannel*>(o),
                       static_cast<const AnimationCurveChannel*>(r));
      break;
    case OBJECT_KIND_ANIMCURVE_POINT:
      DiffCurvePoint(position, objectName, path, static_cast<const CurvePoint*>(o), static_cast<const CurvePoint*>(r));
      break;
    default: break;
  }
  // Two absent maps count as equal and print nothing; a map on just one side is reported by
  // address.
  if (o->m_members != nullptr && r->m_members != nullptr) {
    DiffVarMaps(position, objectName, path + ".varMap", o->m_members, r->m_members);
  } else if (o->m_members != nullptr || r->m_members != nullptr) {
    ErrorConsole->Output("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", position, objectName, path.c_str(),
                         Low32(o->m_members), Low32(r->m_members));
  }
}

// The name, channel count and created-in-IDE flag are printed under the same path, so the lines
// are told apart by their order and format.
void RollbackStateDiff::DiffAnimationCurve(int32_t position, const char* objectName, const std::string& path,
                                           const AnimationCurve* o, const AnimationCurve* r) {
  const char* label = path.c_str();
  DiffField(position, objectName, label, o->m_name, r->m_name);
  const auto oCount = static_cast<int32_t>(o->m_channels.size());
  const auto rCount = static_cast<int32_t>(r->m_channels.size());
  DiffField(position, objectName, label, oCount, rCount);
  DiffField(position, objectName, label, static_cast<int32_t>(o->m_createdInIDE),
            static_cast<int32_t>(r->m_createdInIDE));
  // With different counts the channels cannot be paired by index, so the reported count is the
  // last line for this curve.
  if (oCount != rCount) return;
  for (int32_t k = 0; k < oCount; ++k) {
    const AnimationCurveChannel* a = o->m_channels[static_cast<size_t>(k)];
    const AnimationCurveChannel* b = r->m_channels[static_cast<size_t>(k)];
    // A pair with a null channel is passed over without a line.
    if (a == nullptr || b == nullptr) continue;
    DiffCurveChannel(position, objectName, path + ".channels[" + std::to_string(k) + "]", a, b);
  }
}

// Prints name, type, iterations and point count under one label, in that order. Points are
// compared only when the counts match, each under a path ending in .points[k].
void RollbackStateDiff::DiffCurveChannel(int32_t position, const char* objectName, const std::string& path,
                                         const AnimationCurveChannel* o, const AnimationCurveChannel* r) {
  const char* label = path.c_str();
  DiffField(position, objectName, label, o->m_name, r->m_name);
  DiffField(position, objectName, label, o->m_type, r->m_type);
  DiffField(position, objectName, label, o->m_iterations, r->m_iterations);
  const auto oCount = static_cast<int32_t>(o->m_points.size());
  const auto rCount = static_cast<int32_t>(r->m_points.size());
  DiffField(position, objectName, label, oCount, rCount);
  if (oCount != rCount) return;
  for (int32_t k = 0; k < oCount; ++k) {
    const CurvePoint* a = o->m_points[static_cast<size_t>(k)];
    const CurvePoint* b = r->m_points[static_cast<size_t>(k)];
    if (a == nullptr || b == nullptr) continue;
    DiffCurvePoint(position, objectName, path + ".points[" + std::to_string(k) + "]", a, b);
  }
}

// All six lines carry the same label; a full print gives posx, value, inDx, inDy, outDx and outDy
// in that order.
void RollbackStateDiff::DiffCurvePoint(int32_t position, const char* objectName, const std::string& path,
                                       const CurvePoint* o, const CurvePoint* r) {
  const char* label = path.c_str();
  DiffField(position, objectName, label, o->posx, r->posx);
  DiffField(position, objectName, label, o->value, r->value);
  DiffField(position, objectName, label, o->inDx, r->inDx);
  DiffField(position, objectName, label, o->inDy, r->inDy);
  DiffField(position, objectName, label, o->outDx, r->outDx);
  DiffField(position, objectName, label, o->outDy, r->outDy);
}

namespace {

// The labels are fixed texts that differ from the member names: i_pathend shows pathEndAction, and
// i_pathxstart shows pathOriginX. Both records must exist, which DiffInstances checks.
void DiffPathRecords(RollbackStateDiff* d, int32_t p, const char* name, const PathTimelineState* o,
                     const PathTimelineState* r) {
  d->DiffField(p, name, "pPath->i_pathindex", o->pathIndex, r->pathIndex);
  d->DiffField(p, name, "pPath->i_pathposition", o->pathPosition, r->pathPosition);
  d->DiffField(p, name, "pPath->i_pathpositionprevious", o->pathPositionPrevious, r->pathPositionPrevious);
  d->DiffField(p, name, "pPath->i_pathspeed", o->pathSpeed, r->pathSpeed);
  d->DiffField(p, name, "pPath->i_pathscale", o->pathScale, r->pathScale);
  d->DiffField(p, name, "pPath->i_pathorientation", o->pathOrientation, r->pathOrientation);
  d->DiffField(p, name, "pPath->i_pathend", o->pathEndAction, r->pathEndAction);
  d->DiffField(p, name, "pPath->i_pathxstart", o->pathOriginX, r->pathOriginX);
  d->DiffField(p, name, "pPath->i_pathystart", o->pathOriginY, r->pathOriginY);
  d->DiffField(p, name, "pPath->i_timelineindex", o->timelineIndex, r->timelineIndex);
  d->DiffField(p, name, "pPath->i_timelineprevposition", o->timelinePositionPrevious, r->timelinePositionPrevious);
  d->DiffField(p, name, "pPath->i_timelineposition", o->timelinePosition, r->timelinePosition);
  d->DiffField(p, name, "pPath->i_timelinespeed", o->timelineSpeed, r->timelineSpeed);
}

// Here p is the place in the snapshot's instance order, not an instance id.
void DiffInstances(RollbackStateDiff* d, int32_t p, const CInstance* o, const CInstance* r) {
  // The name comes from the original side and is used for both, even when the object indices
  // differ.
  const char* name = Object_GetName(o->i_objindex);
  d->DiffField(p, name, "m_Instflags", o->i_flags, r->i_flags);
  d->DiffField(p, name, "i_objectindex", o->i_objindex, r->i_objindex);
  d->DiffField(p, name, "i_spriteindex", o->i_spriteindex, r->i_spriteindex);
  // Some labels differ from the members they show: this one prints i_sequenceFrameTime, and
  // i_sequenceDir below prints i_sequenceSpeedFactor.
  d->DiffField(p, name, "i_sequencePos", o->i_sequenceFrameTime, r->i_sequenceFrameTime);
  // No previous sequence position is kept: both sides read 0.
  d->DiffField(p, name, "i_lastSequencePos", 0.0f, 0.0f);
  d->DiffField(p, name, "i_sequenceDir", o->i_sequenceSpeedFactor, r->i_sequenceSpeedFactor);
  d->DiffField(p, name, "i_imageindex", o->i_imageindex, r->i_imageindex);
  d->DiffField(p, name, "i_imagespeed", o->i_imagespeed, r->i_imagespeed);
  d->DiffField(p, name, "i_imagescalex", o->i_imagescalex, r->i_imagescalex);
  d->DiffField(p, name, "i_imagescaley", o->i_imagescaley, r->i_imagescaley);
  d->DiffField(p, name, "i_imageangle", o->i_imageangle, r->i_imageangle);
  d->DiffField(p, name, "i_imagealpha", o->i_imagealpha, r->i_imagealpha);
  d->DiffField(p, name, "i_imageblend", o->i_imageblend, r->i_imageblend);
  d->DiffField(p, name, "i_maskindex", o->i_maskindex, r->i_maskindex);
  d->DiffField(p, name, "i_depth", o->i_depth, r->i_depth);
  d->DiffField(p, name, "i_x", o->i_x, r->i_x);
  d->DiffField(p, name, "i_y", o->i_y, r->i_y);
  d->DiffField(p, name, "i_xstart", o->i_xstart, r->i_xstart);
  d->DiffField(p, name, "i_ystart", o->i_ystart, r->i_ystart);
  d->DiffField(p, name, "i_xprevious", o->i_xprevious, r->i_xprevious);
  d->DiffField(p, name, "i_yprevious", o->i_yprevious, r->i_yprevious);
  d->DiffField(p, name, "i_direction", o->i_direction, r->i_direction);
  d->DiffField(p, name, "i_speed", o->i_speed, r->i_speed);
  d->DiffField(p, name, "i_friction", o->i_friction, r->i_friction);
  d->DiffField(p, name, "i_gravitydir", o->i_gravitydir, r->i_gravitydir);
  d->DiffField(p, name, "i_gravity", o->i_gravity, r->i_gravity);
  d->DiffField(p, name, "i_hspeed", o->i_hspeed, r->i_hspeed);
  d->DiffField(p, name, "i_vspeed", o->i_vspeed, r->i_vspeed);
  // The box is kept as left, top, right, bottom.
  d->DiffField(p, name, "i_bbox.left", o->i_bbox[0], r->i_bbox[0]);
  d->DiffField(p, name, "i_bbox.right", o->i_bbox[2], r->i_bbox[2]);
  d->DiffField(p, name, "i_bbox.top", o->i_bbox[1], r->i_bbox[1]);
  d->DiffField(p, name, "i_bbox.bottom", o->i_bbox[3], r->i_bbox[3]);
  // This bit is also part of m_Instflags above, so a change in it alone prints two lines, here as
  // plain 0 or 1.
  d->DiffField(p, name, "persistent", (o->i_flags & INSTANCE_PERSISTENT) != 0 ? 1 : 0,
               (r->i_flags & INSTANCE_PERSISTENT) != 0 ? 1 : 0);
  // The twelve timers share one label without an index, so a line does not say which timer
  // differs.
  for (int k = 0; k < 12; ++k) d->DiffField(p, name, "timer[]", o->i_timer[k], r->i_timer[k]);
  const PathTimelineState* op = o->i_pathTimeline;
  const PathTimelineState* rp = r->i_pathTimeline;
  // The path record is optional per instance. Two missing records are equal, and a record on one
  // side only is reported as 1 against 0.
  if (op != nullptr && rp != nullptr) {
    DiffPathRecords(d, p, name, op, rp);
  } else if (op != nullptr || rp != nullptr) {
    ErrorConsole->Output("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", p, op != nullptr ? 1 : 0,
                         rp != nullptr ? 1 : 0);
  }
  // Compared as signed 16-bit numbers, so a stored 0xFFFF prints as -1.
  d->DiffField(p, name, "m_nMouseOver", static_cast<int32_t>(static_cast<int16_t>(o->i_mouseOver)),
               static_cast<int32_t>(static_cast<int16_t>(r->i_mouseOver)));
  // The label i_lastImageNumber shows the member i_frameCountSeen.
  d->DiffField(p, name, "i_lastImageNumber", o->i_frameCountSeen, r->i_frameCountSeen);
  if (o->m_members != nullptr && r->m_members != nullptr) {
    d->DiffVarMaps(p, name, "varMap", o->m_members, r->m_members);
  } else if (o->m_members != nullptr || r->m_members != nullptr) {
    // Prints the low half of each map's address, with 0 for the missing one, rather than a yes or
    // no.
    ErrorConsole->Output("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", p,
                         Low32(o->m_members), Low32(r->m_members));
  }
}

}  // namespace

// Works from coarse to fine: first differing byte, frame, length, instance count, then the
// instances themselves. Later steps still run after a decoding failure, so the byte position is
// printed even for unreadable input.
void RollbackStateDiff::Diff(const uint8_t* orig, int32_t origLength, const uint8_t* rollback,
                             int32_t rollbackLength) {
  ErrorConsole->Output("============= Diff =============\n");
  int32_t n = origLength < rollbackLength ? origLength : rollbackLength;
  // A null pointer or a negative length makes the byte loop compare nothing, and the position is
  // reported as 0.
  if (n < 0 || orig == nullptr || rollback == nullptr) n = 0;
  int32_t at = 0;
  while (at < n && orig[at] == rollback[at]) ++at;
  // For 1 2 3 against 1 2 4 this prints 2. When one state is a prefix of the other, or both are
  // equal, it prints the shorter length.
  ErrorConsole->Output("Diff at byte position %d\n", at);
  {
    // A null state is passed with length 0, so DiffSide never copies from it. The enclosing block
    // frees both sides before the closing line is printed.
    DiffSide o(orig, orig != nullptr ? origLength : 0);
    DiffSide r(rollback, rollback != nullptr ? rollbackLength : 0);
    if (o.frame != r.frame)
      ErrorConsole->Output("Diff in current frame: base: %llu rollback: %llu\n",
                           static_cast<unsigned long long>(o.frame), static_cast<unsigned long long>(r.frame));
    if (origLength != rollbackLength)
      ErrorConsole->Output("Diff in state len: base: %d rollback: %d\n", origLength, rollbackLength);
    // A failed read does not end the comparison; the counts below use whatever instances each list
    // then holds.
    if (!o.Read()) ErrorConsole->Output("Couldn't deserialize orig instances\n");
    if (!r.Read()) ErrorConsole->Output("Couldn't deserialize rollback instances\n");
    const auto count = static_cast<int32_t>(o.instances.size());
    // Instances are paired by position alone, so with different counts one extra instance would
    // shift the pairs after it; only the counts are reported.
    if (count != static_cast<int32_t>(r.instances.size())) {
      ErrorConsole->Output("Diff in number of instances: %d != %d\n", count,
                           static_cast<int32_t>(r.instances.size()));
    } else {
      for (int32_t p = 0; p < count; ++p)
        DiffInstances(this, p, o.instances[static_cast<size_t>(p)], r.instances[static_cast<size_t>(p)]);
    }
  }
  ErrorConsole->Output("=========== End Diff ===========\n");
}

// Passing the same state twice makes each compared field print with its value shown twice.
// Undefined and null values have no line of their own.
void RollbackStateDiff::Dump(const uint8_t* state, int32_t length) {
  m_printAll = true;
  Diff(state, length, state, length);
  // Reset so that a later Diff on this object goes back to printing differences only.
  m_printAll = false;
}
