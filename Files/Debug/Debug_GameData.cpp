/*
 * Turns the game's live state into the debugger's packets: values, variables, instances, the call
 * stack and pages of data structures, and stores edited elements back. Debug_WriteStateUpdate
 * composes the large reply out of the smaller writers, and almost everything ends in
 * Debug_WriteRValue. The fields carry no tags, so their order and width are the protocol, and an
 * absent part still sends a count or filler words. Lists of unknown length go through CountedList,
 * which patches the count afterwards. Page writers and setters count elements in the same order,
 * so a position taken from a page can be sent back as an edit.
 */
#include "Files/Debug/Debug_GameData.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Option/Option_Main.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Platform/MathConstants.h"

namespace {

// Ids of user variables start here; Debug_WriteGlobalVariables subtracts it to get the index it
// sends.
constexpr int32_t kUserVariableBase = 100000;
// Takes the place of the page header when no structure has the index.
constexpr uint32_t kNoStructure = 0xFFFFFFFFu;

// A u32 count written as 0 first and patched once the entries are out.
class CountedList {
 public:
  explicit CountedList(IBuffer* buffer) : buffer_(buffer) {
    Debug_WriteU32(buffer, 0);
    // Kept as an offset, not a pointer, so it stays right when the buffer's storage moves as
    // entries are added.
    countPosition_ = buffer->position - 4;
  }
  // Goes back to fill in the count, then returns to the end so that later writes append. It must
  // be called on every path, or the reader sees a count of 0 followed by entries.
  void Finish(uint32_t count) {
    const int32_t end = buffer_->position;
    buffer_->Seek(BUFFER_SEEK_START, countPosition_);
    Debug_WriteU32(buffer_, count);
    buffer_->Seek(BUFFER_SEEK_START, end);
  }

 private:
  IBuffer* buffer_;
  int32_t countPosition_;
};

// Addresses take 64 bits on the wire whatever the pointer size of the platform.
void WriteU64Pointer(IBuffer* buffer, const void* p) {
  Debug_WriteU64(buffer, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
}

void WriteFlag(IBuffer* buffer, bool set) { Debug_WriteU32(buffer, set ? 1u : 0u); }

// An instance is sent as its id alone. Anything else, such as a struct used as self, is sent as
// 0xFFFFFFFF followed by a value: the object, or an unset value for null. The local value only
// borrows the object, so it is not released.
void WriteInstanceReference(IBuffer* buffer, QVObjectBase* object) {
  if (object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE) {
    Debug_WriteU32(buffer, static_cast<uint32_t>(static_cast<CInstance*>(object)->i_id));
    return;
  }
  Debug_WriteU32(buffer, 0xFFFFFFFFu);
  RValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNSET;
  if (object != nullptr) {
    value.pObj = object;
    value.kind = VALUE_OBJECT;
  }
  Debug_WriteRValue(buffer, &value);
}

bool IsSet(const RValue* v) { return v != nullptr && GetRValueKind(v) != VALUE_UNSET; }

// Member slots of an object in map order; a static struct's initialised
// mark is the runtime's, no member to show.
template <typename Visit>
void ForEachMember(QVObjectBase* object, Visit&& visit) {
  // An object that never got a member map is treated as having no members.
  if (object == nullptr || object->m_members == nullptr) return;
  object->m_members->ForEach([&](int32_t id, RValue* slot) {
    if (!VM_IsStaticMark(id)) visit(id, slot);
  });
}

// Writes the value an accessor's getter returns, or the value itself.
void WriteMemberValue(IBuffer* buffer, QVObjectBase* owner, RValue* slot) {
  // A property accessor is sent as what its getter returns for this owner, so looking at a struct
  // can run code. The result belongs to this function and is released once written.
  if (GetRValueKind(slot) == VALUE_OBJECT && slot->pObj != nullptr && slot->pObj->m_kind == OBJECT_KIND_PROPERTY) {
    RValue got;
    SetRValueUndefined(&got);
    GetAccessorProperty(&got, slot, owner, ARRAY_INDEX_NONE);
    Debug_WriteRValue(buffer, &got);
    FreeRValue(&got);
    return;
  }
  // Under copy-on-write, an array that has no owner yet is given the current one before it is
  // sent, so this read can change the array's owner field.
  if (GetRValueKind(slot) == VALUE_ARRAY && slot->pArray != nullptr && slot->pArray->owner == 0 && g_ArrayCopyOnWrite)
    slot->pArray->owner = g_CurrentArrayOwner;
  Debug_WriteRValue(buffer, slot);
}

// Leaves out prototype levels with nothing to list and the two built-in classes named below. The
// caller skips just that level and goes on up the chain.
bool SkippedForStructList(const QVObjectBase* object) {
  if (object->m_members == nullptr) return true;
  const char* name = object->m_class;
  return name != nullptr && (strcmp(name, "[[Instance]]") == 0 || strcmp(name, "[[Method]]") == 0);
}

void WriteArguments(IBuffer* buffer, int32_t count, const RValue* arguments) {
  // Missing arguments are sent as a count of 0, so the field is there in either case.
  if (arguments == nullptr || count < 0) count = 0;
  Debug_WriteU32(buffer, static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) Debug_WriteRValue(buffer, &arguments[i]);
}

VMFrame* CallerFrame(const VMExecContext*, const VMFrame* frame) { return frame->callerFrame; }

const RValue* FrameArguments(const VMExecContext*, const VMFrame* frame) { return VM_FrameCallerArguments(frame); }

void WritePhysics(IBuffer* buffer, const CInstance* instance) {
  const CPhysicsObject* body = instance->i_physicsObject;
  if (body == nullptr || body->body == nullptr) {
    // Eighteen zero words match the eighteen fields written below for a body, so the record has
    // the same length with or without physics. A field added below needs this count changed too.
    for (int i = 0; i < 18; ++i) Debug_WriteU32(buffer, 0);
    return;
  }
  WriteFlag(buffer, body->IsActive());
  WriteFlag(buffer, body->IsFixedRotation());
  // The body works in radians; the angles go out in degrees.
  Debug_WriteF32(buffer, static_cast<float>(body->AngularVelocity() * kRadToDeg));
  // These six fields, and the two after the bullet flag, are sent as zero for every body.
  for (int i = 0; i < 6; ++i) Debug_WriteF32(buffer, 0.0f);
  Debug_WriteF32(buffer, static_cast<float>(body->Angle() * kRadToDeg));
  WriteFlag(buffer, body->IsBullet());
  Debug_WriteF32(buffer, 0.0f);
  Debug_WriteF32(buffer, 0.0f);
  WriteFlag(buffer, body->Type() == PHYSICS_BODY_DYNAMIC);
  WriteFlag(buffer, body->Type() == PHYSICS_BODY_KINEMATIC);
  Debug_WriteF32(buffer, body->Inertia());
  Debug_WriteF32(buffer, body->Mass());
  // The flag means asleep, hence the negation.
  WriteFlag(buffer, !body->IsAwake());
}

// The element at a position of a map in walk order, or null.
DsMapEntry* MapEntryAt(const CDsMap* map, int32_t position) {
  // Walks entry by entry, so position 2 is the third entry that NextEntry reaches and a late
  // position costs a long walk. The walk takes no lock itself; both callers hold g_DsLock.
  if (position < 0) return nullptr;
  for (DsMapEntry* e = map->FirstEntry(); e != nullptr; e = map->NextEntry(e)) {
    if (position == 0) return e;
    position -= 1;
  }
  return nullptr;
}

// Releases the element, then stores a copy of the value charged to the
// structure's collector holder (made when the value is its first object).
int32_t StoreElement(RValue* element, DsReference*& holder, int32_t kind, void* container, const RValue* value) {
  // The old value is released before the new one is read, so value must not point at the element
  // itself. The holder is passed by reference so that one made here lands in the structure's own
  // field, and it must exist before the store that uses it.
  ReplaceRValueUndefined(element);
  if (DsNeedsHolder(value)) DsHolder_Ensure(holder, kind, container);
  DsStoreValue(element, value, holder);
  return 1;
}

}  // namespace

// Writes the kind, then a payload whose size depends on it. Kinds without a case, unset and
// undefined among them, are the kind word alone, so the reader must know which kinds carry data.
void Debug_WriteRValue(IBuffer* buffer, const RValue* value) {
  Debug_WriteU32(buffer, value->kind);
  // The top four bits are masked off to choose the payload, but the kind word above is sent with
  // them.
  switch (value->kind & 0x0FFFFFFFu) {
    case VALUE_REAL:
    case VALUE_BOOL: Debug_WriteF64(buffer, value->val); break;
    case VALUE_STRING: {
      const RefCountedString* s = value->pRefString;
      Debug_WriteString(buffer, s != nullptr ? s->text : nullptr);
      break;
    }
    case VALUE_ARRAY:
    case VALUE_PTR: WriteU64Pointer(buffer, value->ptr); break;
    case VALUE_OBJECT:
      WriteU64Pointer(buffer, value->pObj);
      // The object's kind follows its address, and a null object sends 0 here so that the length
      // does not change.
      Debug_WriteS32(buffer, value->pObj != nullptr ? static_cast<int32_t>(value->pObj->m_kind) : 0);
      break;
    case VALUE_INT32: Debug_WriteS32(buffer, value->v32); break;
    case VALUE_INT64:
    case VALUE_REF: Debug_WriteU64(buffer, static_cast<uint64_t>(value->v64)); break;
    default: break;
  }
}

// Writes the total and the number of entries that follow, and returns that number for the caller's
// loop. A negative start asks for everything, which is granted only up to one page: a larger
// structure sends its total and 0 entries, and the IDE can then ask by position. For a total of
// 10, a start of 12 leaves -2, which becomes 0.
int32_t Debug_WritePageHeader(IBuffer* buffer, int32_t total, int32_t start) {
  int32_t n;
  if (start < 0) {
    n = total <= DEBUG_PAGE_SIZE ? total : 0;
  } else {
    const int64_t left = static_cast<int64_t>(total) - start;
    n = static_cast<int32_t>(left < DEBUG_PAGE_SIZE ? left : DEBUG_PAGE_SIZE);
  }
  // A start past the end sends no entries rather than a negative count.
  if (n < 0) n = 0;
  Debug_WriteU32(buffer, static_cast<uint32_t>(total));
  Debug_WriteU32(buffer, static_cast<uint32_t>(n));
  return n;
}

// Writes the members as id and value pairs without names. A part that was not asked for, or has no
// object, is a list of 0 entries.
void Debug_WriteVariableSlots(IBuffer* buffer, QVObjectBase* object, bool enabled) {
  CountedList list(buffer);
  if (!enabled || object == nullptr || object->m_members == nullptr) {
    list.Finish(0);
    return;
  }
  uint32_t count = 0;
  ForEachMember(object, [&](int32_t id, RValue* slot) {
    // A laid-out local not yet stored is no member yet.
    if (IsUnstoredMember(slot)) return;
    Debug_WriteS32(buffer, id);
    Debug_WriteRValue(buffer, slot);
    count += 1;
  });
  list.Finish(count);
}

// Unlike Debug_WriteVariableSlots, this leaves out unset members and sends names where they are
// needed. An id below g_DebugKnownNameLimit goes alone; from the limit on, -1 is sent and then the
// name.
void Debug_WriteNamedVariables(IBuffer* buffer, QVObjectBase* object) {
  CountedList list(buffer);
  uint32_t count = 0;
  ForEachMember(object, [&](int32_t id, RValue* slot) {
    if (!IsSet(slot)) return;
    if (id < g_DebugKnownNameLimit) {
      Debug_WriteS32(buffer, id);
    } else {
      Debug_WriteS32(buffer, -1);
      Debug_WriteString(buffer, Variable_GetName(id));
    }
    Debug_WriteRValue(buffer, slot);
    count += 1;
  });
  list.Finish(count);
}

// Lists the struct's own members and then those of each prototype above it, all by name under one
// count. A name present at two levels is sent twice, the nearer one first.
void Debug_WriteStructVariables(IBuffer* buffer, QVObjectBase* object) {
  CountedList list(buffer);
  uint32_t count = 0;
  for (QVObjectBase* o = object; o != nullptr; o = o->m_prototype) {
    if (SkippedForStructList(o)) continue;
    ForEachMember(o, [&](int32_t id, RValue* slot) {
      if (!IsSet(slot)) return;
      Debug_WriteString(buffer, Variable_GetName(id));
      // The getter gets the struct being shown, not the prototype level o that holds the accessor,
      // so it reads the right instance's data.
      WriteMemberValue(buffer, object, slot);
      count += 1;
    });
  }
  list.Finish(count);
}

// Sends the user's global variables by index or name. Ids below the user range, unset values, null
// objects, functions and engine references are left out and not counted.
void Debug_WriteGlobalVariables(IBuffer* buffer, bool enabled) {
  CountedList list(buffer);
  uint32_t count = 0;
  if (enabled) {
    ForEachMember(GlobalObject, [&](int32_t id, RValue* slot) {
      if (!IsSet(slot) || id < kUserVariableBase) return;
      if (GetRValueKind(slot) == VALUE_OBJECT) {
        const QVObjectBase* o = slot->pObj;
        if (o == nullptr || o->m_kind == OBJECT_KIND_FUNCTION || o->m_kind == OBJECT_KIND_ENGINE_REF) return;
      }
      // Id 100007 gives index 7, which is both the number sent and the slot in the name table.
      const int32_t index = id - kUserVariableBase;
      const char* name = nullptr;
      // The limit is compared with the full id, while the table is read by index. When the table
      // has no name, the variable falls through to being sent by its index.
      if (id >= g_DebugKnownNameLimit && index < g_GlobalVariableNames.count && g_GlobalVariableNames.names != nullptr)
        name = g_GlobalVariableNames.names[index];
      if (name != nullptr) {
        Debug_WriteS32(buffer, -1);
        Debug_WriteString(buffer, name);
      } else {
        Debug_WriteS32(buffer, index);
      }
      Debug_WriteRValue(buffer, slot);
      count += 1;
    });
  }
  list.Finish(count);
}

// Writes one instance as a fixed run of fields followed by its variables. Where the sprite, path
// record or physics body is missing, defaults are written instead of leaving fields out, since
// every later field is found by its position.
void Debug_WriteInstanceData(IBuffer* buffer, CInstance* inst) {
  Debug_WriteU32(buffer, static_cast<uint32_t>(inst->i_id));
  Debug_WriteU32(buffer, static_cast<uint32_t>(inst->i_objindex));
  for (float f : {inst->i_x, inst->i_y, inst->i_direction, inst->i_friction, inst->i_gravity, inst->i_gravitydir,
                  inst->i_hspeed, inst->i_vspeed, inst->i_speed, inst->i_xprevious, inst->i_yprevious})
    Debug_WriteF32(buffer, f);
  Debug_WriteU32(buffer, static_cast<uint32_t>(inst->i_spriteindex));
  Debug_WriteF32(buffer, inst->i_imagealpha);
  Debug_WriteF32(buffer, inst->i_imageangle);
  Debug_WriteU32(buffer, inst->i_imageblend);
  Debug_WriteF32(buffer, inst->GetImageIndex());
  const CSprite* sprite = Sprite_Get(inst->i_spriteindex);
  Debug_WriteU32(buffer, sprite != nullptr ? static_cast<uint32_t>(sprite->m_frameCount) : 0u);
  Debug_WriteF32(buffer, inst->i_imagespeed);
  Debug_WriteF32(buffer, inst->i_imagescalex);
  Debug_WriteF32(buffer, inst->i_imagescaley);
  for (int32_t alarm : inst->i_timer) Debug_WriteU32(buffer, static_cast<uint32_t>(alarm));

  const CPathTimelineRecord* pt = inst->i_pathTimeline;
  // Without a path record the index is -1 as an unsigned word, the scale 1 and the rest 0.
  Debug_WriteU32(buffer, pt != nullptr ? static_cast<uint32_t>(pt->pathIndex) : 0xFFFFFFFFu);
  Debug_WriteF32(buffer, pt != nullptr ? pt->pathPosition : 0.0f);
  Debug_WriteF32(buffer, pt != nullptr ? pt->pathPositionPrevious : 0.0f);
  Debug_WriteU32(buffer, pt != nullptr ? static_cast<uint32_t>(pt->pathEndAction) : 0u);
  Debug_WriteF32(buffer, pt != nullptr ? pt->pathScale : 1.0f);
  Debug_WriteF32(buffer, pt != nullptr ? pt->pathSpeed : 0.0f);
  Debug_WriteF32(buffer, pt != nullptr ? pt->pathOrientation : 0.0f);

  Debug_WriteF32(buffer, inst->i_xstart);
  Debug_WriteF32(buffer, inst->i_ystart);
  WriteFlag(buffer, (inst->i_flags & INSTANCE_PERSISTENT) != 0);
  Debug_WriteF32(buffer, inst->i_depth);
  WriteFlag(buffer, (inst->i_flags & INSTANCE_VISIBLE) != 0);
  Debug_WriteS32(buffer, inst->i_maskindex);
  WriteFlag(buffer, (inst->i_flags & INSTANCE_SOLID) != 0);
  // The box is computed on demand, so a stale one must be brought up to date before it is read.
  // This changes the instance's cached box.
  if ((inst->i_flags & INSTANCE_BBOX_DIRTY) != 0) inst->Compute_BoundingBox(true);
  // i_bbox is left, top, right, bottom; the record sends top, bottom, left, right.
  Debug_WriteF32(buffer, inst->i_bbox[1]);
  Debug_WriteF32(buffer, inst->i_bbox[3]);
  Debug_WriteF32(buffer, inst->i_bbox[0]);
  Debug_WriteF32(buffer, inst->i_bbox[2]);
  if (sprite != nullptr) {
    // Sizes and origins are sent as scaled: a width of 32 at scale 2 gives 64, and at scale -1
    // gives -32 for a mirrored sprite.
    Debug_WriteF32(buffer, static_cast<float>(sprite->m_width) * inst->i_imagescalex);
    Debug_WriteF32(buffer, static_cast<float>(sprite->m_height) * inst->i_imagescaley);
    Debug_WriteF32(buffer, static_cast<float>(sprite->m_xorigin) * inst->i_imagescalex);
    Debug_WriteF32(buffer, static_cast<float>(sprite->m_yorigin) * inst->i_imagescaley);
  } else {
    for (int i = 0; i < 4; ++i) Debug_WriteF32(buffer, 0.0f);
  }
  WritePhysics(buffer, inst);

  Debug_WriteU32(buffer, pt != nullptr ? static_cast<uint32_t>(pt->timelineIndex) : 0xFFFFFFFFu);
  WriteFlag(buffer, (inst->i_flags & INSTANCE_TIMELINE_RUNNING) != 0);
  Debug_WriteF32(buffer, pt != nullptr ? pt->timelineSpeed : -1.0f);
  Debug_WriteF32(buffer, pt != nullptr ? pt->timelinePosition : -1.0f);
  WriteFlag(buffer, (inst->i_flags & INSTANCE_TIMELINE_LOOPS) != 0);

  // Set up by hand as an unset value so that FreeRValue has something valid to work on if the
  // getter fails.
  RValue layer;
  layer.v64 = 0;
  layer.flags = 0;
  layer.kind = VALUE_UNSET;
  const int32_t layerId = BuiltinVariable_Find("layer");
  if (layerId < 0 || !BuiltinVariable_Get(inst, layerId, ARRAY_INDEX_NONE, &layer)) {
    // Without the built-in table the layer is sent as the reference it names.
    FreeRValue(&layer);
    // The reference kind fills the high 32 bits and the layer id the low ones. The cast to
    // unsigned matters: a layer of -1 would otherwise extend its sign over the kind.
    layer.v64 = (static_cast<int64_t>(RefKind::Layer) << 32) | static_cast<uint32_t>(inst->i_layer);
    layer.flags = 0;
    layer.kind = VALUE_REF;
  }
  Debug_WriteRValue(buffer, &layer);
  FreeRValue(&layer);

  // Only borrows the instance's sequence object, so unlike the layer it is not released after the
  // write.
  RValue sequence;
  SetRValueUndefined(&sequence);
  if (inst->i_sequenceInstance != nullptr) {
    sequence.pObj = inst->i_sequenceInstance;
    sequence.kind = VALUE_OBJECT;
  }
  Debug_WriteRValue(buffer, &sequence);

  WriteFlag(buffer, (inst->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0);
  // Sent as 2, 1 or 0, with the kind 4 layer tested first, so it wins when both flags are set.
  Debug_WriteU32(buffer, (inst->i_flags & INSTANCE_ON_LAYER_KIND4) != 0      ? 2u
                         : (inst->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0 ? 1u
                                                                             : 0u);
  Debug_WriteNamedVariables(buffer, inst);
}

// Sends the arguments of the running code, then every level outside it, innermost first. Two loops
// do this: the outer one goes through the nested interpreter runs, the inner one through the
// script calls within each run.
void Debug_WriteCallStack(IBuffer* buffer, bool enabled) {
  if (!enabled) {
    // This marks a stack that was not asked for; unlike a count of 0, neither arguments nor a list
    // come with it.
    Debug_WriteU32(buffer, 0xFFFFFFFFu);
    return;
  }
  WriteArguments(buffer, VM_CurrentArgumentCount(), VM_CurrentArguments());
  CountedList list(buffer);
  uint32_t count = 0;
  for (VMExecContext* ctx = g_pCurrentExec; ctx != nullptr; ctx = ctx->prev) {
    // The innermost level of the current run is skipped, as Debug_WriteStateUpdate has already
    // sent its position, self, other and locals. Older runs have had nothing sent yet, so theirs
    // is written here.
    if (ctx != g_pCurrentExec) {
      WriteU64Pointer(buffer, ctx->body->words);
      Debug_WriteU32(buffer, static_cast<uint32_t>(ctx->currentPc));
      WriteInstanceReference(buffer, ctx->self);
      WriteInstanceReference(buffer, ctx->other);
      WriteArguments(buffer, VM_RunningArgumentCount(ctx), VM_RunningArguments(ctx));
      Debug_WriteVariableSlots(buffer, ctx->locals, true);
      count += 1;
    }
    VMFrame* frame = ctx->frame;
    // Each level's self and other, walking outward: a frame that saved its
    // caller's has them, any other's caller runs with the frame's own.
    CInstance* self = ctx->self;
    CInstance* other = ctx->other;
    // The limit applies to each run separately and ends a damaged or very deep chain.
    for (int32_t n = 0; frame != nullptr && n < DEBUG_CALL_STACK_FRAME_LIMIT; ++n) {
      // A frame without a valid mark or a caller's body ends the walk before any of its other
      // fields are used.
      if (!VM_FrameMarked(frame->mark) || frame->callerBody == nullptr) break;
      // Updates self and other in place, so the values carry over from level to level. It must run
      // once per frame and before the two references are written.
      VM_FrameCallerSelf(frame, &self, &other);
      WriteU64Pointer(buffer, frame->callerBody->words);
      // A caller's position is the address it will return to, not the call itself.
      Debug_WriteU32(buffer, static_cast<uint32_t>(frame->returnPc));
      WriteInstanceReference(buffer, self);
      WriteInstanceReference(buffer, other);
      WriteArguments(buffer, VM_FrameCallerArgumentCount(frame), FrameArguments(ctx, frame));
      Debug_WriteVariableSlots(buffer, VM_FrameCallerLocals(frame), true);
      count += 1;
      frame = CallerFrame(ctx, frame);
    }
  }
  list.Finish(count);
}

void Debug_WriteRoomInstanceIds(IBuffer* buffer, bool enabled) {
  CountedList list(buffer);
  uint32_t count = 0;
  // With no current room the list is sent empty.
  const CRoom* room = g_CurrentRoom;
  if (enabled && room != nullptr) {
    for (const CInstance* inst = room->activeInstances; inst != nullptr; inst = inst->i_nextInRoom) {
      Debug_WriteU32(buffer, static_cast<uint32_t>(inst->i_id));
      Debug_WriteU32(buffer, static_cast<uint32_t>(inst->i_objindex));
      count += 1;
    }
  }
  list.Finish(count);
}

// Sends the table lengths in the order lists, stacks, maps, queues, priorities, grids. This is not
// the order of the kind numbers in the page requests, where maps are 1 and stacks 2.
void Debug_WriteDSCounts(IBuffer* buffer) {
  int32_t maps;
  int32_t lists;
  {
    // The map and list lengths are copied under the lock, which is released before anything is
    // written.
    DsLockScope lock(g_DsLock);
    maps = DsTables.maps.length;
    lists = DsTables.lists.length;
  }
  for (int32_t n :
       {lists, DsTables.stacks.length, maps, DsTables.queues.length, DsTables.priorities.length, DsTables.grids.length})
    Debug_WriteU32(buffer, static_cast<uint32_t>(n));
}

// Writes the full answer to a state request. The flags choose which parts are filled; a part not
// asked for sends its empty form, so the reader can walk the packet either way.
void Debug_WriteStateUpdate(IBuffer* buffer, uint32_t flags) {
  ErrorSuppressScope quiet;
  if (VMExecContext* ctx = g_pCurrentExec) {
    WriteU64Pointer(buffer, ctx->body->words);
    Debug_WriteU32(buffer, static_cast<uint32_t>(ctx->currentPc));
    WriteInstanceReference(buffer, ctx->self);
    WriteInstanceReference(buffer, ctx->other);
    Debug_WriteVariableSlots(buffer, ctx->locals, (flags & DEBUG_REQUEST_LOCALS) != 0);
    CInstance* self = ctx->self;
    // Self may be a struct or other object without an instance's fields, so the kind is checked
    // before the full record is written.
    if ((flags & DEBUG_REQUEST_SELF) != 0 && self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE) {
      Debug_WriteU32(buffer, 1);
      Debug_WriteInstanceData(buffer, self);
    } else {
      Debug_WriteU32(buffer, 0);
    }
    Debug_WriteCallStack(buffer, (flags & DEBUG_REQUEST_CALL_STACK) != 0);
  } else {
    // With no script running, this takes the place of the code address, and the program counter,
    // self, other, locals and call stack are all left out.
    Debug_WriteU64(buffer, 0xFFFFFFFFFFFFFFFFull);
  }
  Debug_WriteGlobalVariables(buffer, (flags & DEBUG_REQUEST_GLOBALS) != 0);
  Debug_WriteConsoleOutputBlock(buffer);
  Debug_WriteDSCounts(buffer);
  Debug_WriteRoomInstanceIds(buffer, (flags & DEBUG_REQUEST_ROOM_INSTANCES) != 0);
  if ((flags & DEBUG_REQUEST_GRAPHICS) != 0) {
    // The count covers the render states, numbered from 1, plus the colour, the alpha and a final
    // 0.
    Debug_WriteU32(buffer, RENDER_STATE_WORD_COUNT + 3);
    for (int32_t id = 1; id <= RENDER_STATE_WORD_COUNT; ++id)
      Debug_WriteU32(buffer, RenderStateManager::GetRenderState(id));
    Debug_WriteU32(buffer, g_DrawColour);
    Debug_WriteU32(buffer, g_DrawAlpha);
    Debug_WriteU32(buffer, 0);
  } else {
    Debug_WriteU32(buffer, 0);
  }
  if ((flags & DEBUG_REQUEST_TEXTURES) != 0) {
    Debug_WriteTextureSurfaceBlock(buffer);
  } else {
    // Two zero words stand for the texture and surface block when it was not requested.
    Debug_WriteU32(buffer, 0);
    Debug_WriteU32(buffer, 0);
  }
  // A pending message goes first and is cleared once written. An error waiting at the same time
  // keeps its pauseState of -1, so a later update can send it.
  if (g_DebugPendingMessage != nullptr) {
    Debug_WriteString(buffer, g_DebugPendingMessage);
    Debug_SetPendingMessage(nullptr);
  } else if (DebuggerState.currentError != nullptr && DebuggerState.pauseState == -1) {
    // The error that paused the game goes to the IDE once.
    Debug_WriteString(buffer, DebuggerState.currentError);
    DebuggerState.pauseState = 0;
  } else {
    // The text field is there in every update, empty when there is nothing to tell.
    Debug_WriteString(buffer, "");
  }
}

// ---------------------------------------------------------------------------
// Pages

void Debug_WriteDSListPage(IBuffer* buffer, int32_t index, int32_t start) {
  // The three simplest pages, list, stack and queue, share this shape: look up, write the header,
  // then send n values from first. When start lies past the end n is 0, so first is never used as
  // an index.
  const CDsList* list = DsList_Get(index);
  if (list == nullptr) {
    Debug_WriteU32(buffer, kNoStructure);
    return;
  }
  const int32_t n = Debug_WritePageHeader(buffer, list->m_Size, start);
  const int32_t first = start < 0 ? 0 : start;
  for (int32_t i = 0; i < n; ++i) Debug_WriteRValue(buffer, &list->m_Elements.items[first + i]);
}

void Debug_WriteDSStackPage(IBuffer* buffer, int32_t index, int32_t start) {
  const CDsStack* stack = DsStack_Get(index);
  if (stack == nullptr) {
    Debug_WriteU32(buffer, kNoStructure);
    return;
  }
  const int32_t n = Debug_WritePageHeader(buffer, stack->m_Size, start);
  const int32_t first = start < 0 ? 0 : start;
  // Position 0 is the top of the stack, which is the last item stored. With 5 items, position 1 is
  // item 5 - 1 - 1 = 3. Debug_SetDSStackValue uses the same reversal.
  for (int32_t i = 0; i < n; ++i) Debug_WriteRValue(buffer, &stack->m_Elements.items[stack->m_Size - 1 - first - i]);
}

void Debug_WriteDSQueuePage(IBuffer* buffer, int32_t index, int32_t start) {
  const CDsQueue* queue = DsQueue_Get(index);
  if (queue == nullptr) {
    Debug_WriteU32(buffer, kNoStructure);
    return;
  }
  // The live elements lie from m_Head up to m_Tail. With head 3 and tail 8 there are 5, and
  // position 0 is item 3.
  const int32_t n = Debug_WritePageHeader(buffer, queue->m_Tail - queue->m_Head, start);
  const int32_t first = queue->m_Head + (start < 0 ? 0 : start);
  for (int32_t i = 0; i < n; ++i) Debug_WriteRValue(buffer, &queue->m_Elements.items[first + i]);
}

void Debug_WriteDSPriorityPage(IBuffer* buffer, int32_t index, int32_t start) {
  const CDsPriority* priority = DsPriority_Get(index);
  if (priority == nullptr) {
    Debug_WriteU32(buffer, kNoStructure);
    return;
  }
  const int32_t n = Debug_WritePageHeader(buffer, priority->m_Size, start);
  const int32_t first = start < 0 ? 0 : start;
  for (int32_t i = 0; i < n; ++i) {
    Debug_WriteRValue(buffer, &priority->m_Values.items[first + i]);
    // Each entry is the value and then its priority, which is converted to a real whatever its
    // stored kind.
    Debug_WriteF64(buffer, RValueToReal(&priority->m_Priorities.items[first + i]));
  }
}

void GetDSMap(IBuffer* buffer, int32_t index, int32_t start) {
  // Held until the function returns, so that entries cannot be moved or freed by other holders of
  // the lock during the walk.
  DsLockScope lock(g_DsLock);
  const CDsMap* map = DsTables.maps.Find(index);
  if (map == nullptr) {
    Debug_WriteU32(buffer, kNoStructure);
    return;
  }
  const int32_t n = Debug_WritePageHeader(buffer, map->Count(), start);
  // The number of entries is the last word of the page header; its place is kept in case the walk
  // ends early.
  const int32_t countPosition = buffer->position - 4;
  int32_t written = 0;
  for (const DsMapEntry* e = MapEntryAt(map, start < 0 ? 0 : start); e != nullptr && written < n;
       e = map->NextEntry(e)) {
    Debug_WriteRValue(buffer, &e->pair.key);
    Debug_WriteRValue(buffer, &e->pair.value);
    written += 1;
  }
  // In the usual case the header is already right and nothing needs patching.
  if (written == n) return;
  for (int32_t i = written; i < n; ++i)
    ErrorConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map->Count(), start, n);
  // The header must announce what was really sent.
  const int32_t end = buffer->position;
  buffer->Seek(BUFFER_SEEK_START, countPosition);
  Debug_WriteU32(buffer, static_cast<uint32_t>(written));
  buffer->Seek(BUFFER_SEEK_START, end);
}

// A grid page has its own header of width, height and number of columns, then the cells column by
// column. A negative start sends the whole grid if it is small enough, otherwise no columns; a
// start of 0 or more sends that single column.
void Debug_WriteDSGridPage(IBuffer* buffer, int32_t index, int32_t start) {
  const CDsGrid* grid = DsGrid_Get(index);
  if (grid == nullptr) {
    Debug_WriteU32(buffer, kNoStructure);
    return;
  }
  const int32_t width = grid->m_Width;
  const int32_t height = grid->m_Height;
  int32_t first = 0;
  int32_t columns;
  if (start < 0) {
    // Multiplied in 64 bits, as 70000 by 70000 cells would overflow 32 and could pass for a small
    // grid.
    columns = static_cast<int64_t>(width) * height <= DEBUG_GRID_WHOLE_LIMIT ? width : 0;
  } else {
    first = start;
    // A column outside the grid has no cells to send.
    columns = start < width ? 1 : 0;
  }
  Debug_WriteU32(buffer, static_cast<uint32_t>(width));
  Debug_WriteU32(buffer, static_cast<uint32_t>(height));
  Debug_WriteU32(buffer, static_cast<uint32_t>(columns));
  // Cells are stored row by row, so a column is gathered with a stride of the width: at width 4,
  // column 2 is cells 2, 6, 10 and so on.
  for (int32_t x = first; x < first + columns; ++x)
    for (int32_t y = 0; y < height; ++y) Debug_WriteRValue(buffer, &grid->m_Cells[x + static_cast<int64_t>(width) * y]);
}

// ---------------------------------------------------------------------------
// Edits

int32_t Debug_SetDSListValue(int32_t index, int32_t element, const RValue* value) {
  // Each setter returns 0 and changes nothing when the structure is gone or the position is
  // outside it, as the game may have altered it since the page was sent. Edits replace existing
  // elements and never grow a structure.
  CDsList* list = DsList_Get(index);
  if (list == nullptr || element < 0 || element >= list->m_Size) return 0;
  return StoreElement(&list->m_Elements.items[element], list->m_Holder, DS_KIND_LIST, list, value);
}

int32_t Debug_SetDSStackValue(int32_t index, int32_t element, const RValue* value) {
  CDsStack* stack = DsStack_Get(index);
  if (stack == nullptr || element < 0 || element >= stack->m_Size) return 0;
  return StoreElement(&stack->m_Elements.items[stack->m_Size - 1 - element], stack->m_Holder, DS_KIND_STACK, stack,
                      value);
}

int32_t Debug_SetDSQueueValue(int32_t index, int32_t element, const RValue* value) {
  CDsQueue* queue = DsQueue_Get(index);
  if (queue == nullptr || element < 0 || element >= queue->m_Tail - queue->m_Head) return 0;
  // The position counts from the head, as in the page, so the head is added back after the range
  // check.
  return StoreElement(&queue->m_Elements.items[queue->m_Head + element], queue->m_Holder, DS_KIND_QUEUE, queue, value);
}

int32_t Debug_SetDSPriorityValue(int32_t index, int32_t element, const RValue* value) {
  CDsPriority* priority = DsPriority_Get(index);
  if (priority == nullptr || element < 0 || element >= priority->m_Size) return 0;
  // Replaces the value alone; the element keeps its priority.
  return StoreElement(&priority->m_Values.items[element], priority->m_Holder, DS_KIND_PRIORITY, priority, value);
}

int32_t Debug_SetDSMapValue(int32_t index, int32_t element, const RValue* value) {
  DsLockScope lock(g_DsLock);
  CDsMap* map = DsTables.maps.Find(index);
  if (map == nullptr) return 0;
  // The element is a place in walk order, not a key, and the entry keeps its key. Lookup and store
  // share one lock, so the entry found is still there when it is written.
  DsMapEntry* entry = MapEntryAt(map, element);
  if (entry == nullptr) return 0;
  return StoreElement(&entry->pair.value, map->holder, DS_KIND_MAP, map, value);
}

int32_t Debug_SetDSGridValue(int32_t index, int32_t x, int32_t y, const RValue* value) {
  CDsGrid* grid = DsGrid_Get(index);
  if (grid == nullptr || x < 0 || y < 0 || x >= grid->m_Width || y >= grid->m_Height) return 0;
  // The grid's own Set does the storing here, instead of StoreElement, and its result is reduced
  // to 1 or 0.
  return grid->Set(x, y, value) ? 1 : 0;
}
