// Object records, their member slots, recycling by kind and destruction.
#include "Files/ScriptObject/QVObjectBase.h"

#include <typeinfo>

#include "Files/Code/Code_Clone.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/Code_Runner.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/LocalsPool.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/SlotPool.h"
#include "Files/ScriptObject/WeakRef.h"
#include "Platform/MemoryManager.h"

// One list per object kind, linked through m_next and m_prev. Alloc takes from the free lists;
// objects on the pending lists were put there by FreeObjectDeferred and are not yet handed out.
QVObjectBase* g_ObjectFreeList[OBJECT_KIND_COUNT];
QVObjectBase* g_ObjectPendingHead[OBJECT_KIND_COUNT];
QVObjectBase* g_ObjectPendingTail[OBJECT_KIND_COUNT];
uint32_t g_DefaultSlotCapacity = 2;

// Being noexcept, a null from here makes the new expression skip the constructor and yield null,
// so Alloc can report failure by returning null.
void* QVObjectBase::operator new(size_t size) noexcept {
  return MemoryManager::CheckedAlloc(size, __FILE__, __LINE__, true);
}

void QVObjectBase::operator delete(void* p) noexcept { MemoryManager::Free(p); }

QVObjectBase::QVObjectBase(uint32_t capacity, uint32_t defaultKind, uint32_t kind)
    : m_members(nullptr),
      m_next(nullptr),
      m_prev(nullptr),
      m_prototype(nullptr),
      m_class(nullptr),
      m_getOwnProperty(nullptr),
      m_deleteProperty(nullptr),
      m_defineOwnProperty(nullptr),
      m_weakRefs(nullptr),
      m_layout(nullptr),
      m_weakRefCount(0),
      m_slotCapacity(capacity),
      m_flags(OBJFLAG_EXTENSIBLE),
      m_largestCapacity(capacity),
      m_markEpoch(0),
      m_generation(0),
      m_birthEpoch(g_GCEpoch),
      m_slot(-1),
      m_kind(kind),
      m_defaultKind(defaultKind) {
  InitObjectForCollector(this);
}

// Shared by new and recycled objects: takes a table index and starts the object in the current
// allocation generation. The flags are overwritten, so marks from an earlier life are dropped.
void InitObjectForCollector(QVObjectBase* obj) {
  obj->m_slot = GC_RegisterObject(obj);
  obj->m_flags = OBJFLAG_EXTENSIBLE;
  obj->m_generation = g_GCAllocGeneration;
  obj->m_birthEpoch = g_GCEpoch;
  if (obj->m_generation >= 0 && obj->m_generation < GC_GENERATION_COUNT) {
    // Widens the range of indexes known for this generation: with lowest 10 and highest 40, an
    // object at 52 moves highest to 52.
    GenerationRecord* record = &g_GCGenerations[obj->m_generation];
    if (obj->m_slot < record->lowestSlot) record->lowestSlot = obj->m_slot;
    if (obj->m_slot > record->highestSlot) record->highestSlot = obj->m_slot;
  }
}

// Takes the head of the kind's free list, or makes a new object when the list is empty. The
// constructor does not run for a recycled record, so what is not reset here, such as the hooks and
// m_layout, carries over; callers that depend on the hooks must set them.
QVObjectBase* QVObjectBase::Alloc(uint32_t capacity, uint32_t defaultKind, uint32_t kind) {
  QVObjectBase* obj = nullptr;
  if (kind < OBJECT_KIND_COUNT && g_ObjectFreeList[kind] != nullptr) {
    obj = g_ObjectFreeList[kind];
    g_ObjectFreeList[kind] = obj->m_next;
    if (obj->m_next != nullptr) obj->m_next->m_prev = nullptr;
    // Remembers the largest capacity ever asked of this record: one that once had 8 and is reused
    // for 2 has m_slotCapacity 2 and m_largestCapacity 8.
    if (capacity > obj->m_largestCapacity) obj->m_largestCapacity = capacity;
    obj->m_slotCapacity = capacity;
    obj->m_kind = kind;
    obj->m_defaultKind = defaultKind;
    obj->m_next = nullptr;
    obj->m_prev = nullptr;
    SetPrototype(obj, nullptr);
    InitObjectForCollector(obj);
    return obj;
  }
  return new QVObjectBase(capacity, defaultKind, kind);
}

// ---------------------------------------------------------------------------
// Members

RValue* QVObjectBase::FindOrAllocSlot(int32_t id) {
  if (m_members == nullptr) {
    NoteChainChange(this);
    m_members = VarSlotMap::Create(VarSlotMap::kInitialCapacity);
    if (m_members == nullptr) return nullptr;
  } else {
    RValue* found = m_members->Find(id);
    if (found != nullptr) {
      // A laid-out local asked for is a member from now on, as one made here.
      if ((found->flags & ERV_Unstored) != 0) found->flags &= ~ERV_Unstored;
      return found;
    }
  }
  RValue* slot = AllocValueSlot();
  if (slot == nullptr) return nullptr;
  slot->v64 = 0;
  slot->flags = 0;
  // A new member starts with zero bits and the object's default kind, so what it reads as before
  // its first write is decided by the Alloc call.
  slot->kind = m_defaultKind;
  if (!m_members->Insert(id, slot)) {
    // The slot never got into the map, so it goes back to the slot cache instead of leaking.
    CacheValueSlot(slot);
    return nullptr;
  }
  return slot;
}

// Looks in the object, then along its prototypes. An accessor found on the way is called and its
// result returned in scratch memory, so the pointer returned isn't always the stored member and
// must not be kept.
RValue* QVObjectBase::GetMemberForRead(int32_t id) {
  RValue* slot = m_members != nullptr ? m_members->Find(id) : nullptr;
  if (slot == nullptr) {
    // Bounded by the table size so a prototype cycle cannot hang the read.
    int32_t guard = g_GCObjectTable.capacity + 1;
    for (QVObjectBase* proto = m_prototype; proto != nullptr && guard-- > 0; proto = proto->m_prototype) {
      if (proto->m_members != nullptr) {
        slot = proto->m_members->Find(id);
        if (slot != nullptr) break;
      }
    }
  }
  // Found nowhere: the member is created on this object, not on a prototype, so reading an unknown
  // id adds a member.
  if (slot == nullptr) return FindOrAllocSlot(id);
  if (slot->kind == VALUE_OBJECT && slot->pObj != nullptr && slot->pObj->m_kind == OBJECT_KIND_PROPERTY) {
    // Passes this object, not the prototype that holds the accessor, so an inherited getter reads
    // the fields of the object asked.
    return ReadPropertyIntoScratch(slot, this);
  }
  return slot;
}

// Empties the object's members. With pooled set, a small map is kept for reuse; with a batch,
// values and slots are handed to it instead of being released here. The prototype link is cleared
// on every path.
void QVObjectBase::FreeSlots(bool pooled, GCFreeBatch* batch) {
  VarSlotMap* map = m_members;
  if (map == nullptr) {
    SetPrototype(this, nullptr);
    return;
  }
  if (map->slots != nullptr) {
    for (int32_t i = 0; i < map->capacity; ++i) {
      auto& entry = map->slots[i];
      if (entry.hash == 0) continue;
      RValue* value = entry.value;
      if (pooled) {
        // A map that may be kept must show each entry as empty; one about to be destroyed doesn't
        // need it.
        entry.hash = 0;
        map->count -= 1;
      }
      if (value == nullptr) continue;
      const uint32_t kind = GetRValueKind(value);
      if (batch != nullptr && (kind == VALUE_STRING || kind == VALUE_ARRAY)) {
        // Strings and arrays go to the batch with their contents still in place. Other kinds are
        // cleared here, and only the empty slot is passed on.
        GCFreeBatch_AddValue(batch, value, 1);
        continue;
      }
      ReplaceRValueUndefined(value);
      if (batch != nullptr) GCFreeBatch_AddSlot(batch, value);
      else CacheValueSlot(value);
    }
  }
  // Maps of up to 8 entries stay with the object, so its next use needs no new one. A map of 16 is
  // destroyed even when pooled is set.
  if (pooled && map->capacity <= 8) {
    map->count = 0;
    // The entries were emptied in place: slots found before are gone.
    map->NoteStructureChange();
  } else {
    // The slots were handed on above; only the map itself goes.
    map->FreeSlots();
    VarSlotMap::Destroy(map);
    NoteChainChange(this);
    m_members = nullptr;
  }
  SetPrototype(this, nullptr);
}

// Without merge the present members are released and replaced by copies; with merge the copies go
// into the existing map. A null source or one without a member map changes nothing, so the old
// members stay.
void QVObjectBase::CopyMembersFrom(QVObjectBase* source, bool merge) {
  // Copying onto itself without merge would free the very members it reads.
  if (source == nullptr || source == this || source->m_members == nullptr) return;
  if (!merge || m_members == nullptr) {
    NoteChainChange(this);
    FreeVarSlotMap(m_members);
    m_members = VarSlotMap::Create(VarSlotMap::kInitialCapacity);
  }
  CloneMembersAsSelf(this, source);
}

// Releases each value together with its slot, then the map. Unlike QVObjectBase::FreeSlots it has
// no pooling or batch; null is accepted.
void FreeVarSlotMap(VarSlotMap* map) {
  if (map == nullptr) return;
  map->ForEach([](int32_t, RValue* value) {
    if (value != nullptr) ReleaseValueSlot(value);
  });
  VarSlotMap::Destroy(map);
}

// ---------------------------------------------------------------------------
// Virtual operations

QVObjectBase::~QVObjectBase() {
  FreeVarSlotMap(m_members);
  m_members = nullptr;
  // The layout holds only pointers to slots already released with the map above, so the block
  // alone is freed.
  MemoryManager::Free(m_layout);
  m_layout = nullptr;
  // Weak references still aimed here must not keep a dangling target.
  for (uint32_t i = 0; i < m_weakRefCount; ++i) {
    if (m_weakRefs[i] != nullptr) m_weakRefs[i]->m_target = nullptr;
  }
  if (m_weakRefs != nullptr) MemoryManager::Free(m_weakRefs);
  m_weakRefs = nullptr;
  m_weakRefCount = 0;
  m_slotCapacity = 0;
  SetPrototype(this, nullptr);
}

// Weak references lose their target before the members go. The record itself survives, ready for a
// free list.
void QVObjectBase::Free(bool pooled) {
  ReleaseWeakRefs();
  FreeSlots(pooled, nullptr);
}

// Leaves the weak references alone, unlike Free; they are cleared by ReleaseWeakRefs or the
// destructor.
void QVObjectBase::FreeDeferred(bool pooled, GCFreeBatch* batch) { FreeSlots(pooled, batch); }

// The object is gone when this returns, so a caller must read whatever it still needs, such as the
// kind, beforehand. The destructor then clears the weak references.
void SelfDeletingObject::Free(bool pooled) {
  FreeSlots(pooled, nullptr);
  delete this;
}

void SelfDeletingObject::FreeDeferred(bool pooled, GCFreeBatch* batch) {
  FreeSlots(pooled, batch);
  delete this;
}

void QVObjectBase::ReleaseWeakRefs() {
  for (uint32_t i = 0; i < m_weakRefCount; ++i) {
    if (m_weakRefs[i] != nullptr) m_weakRefs[i]->m_target = nullptr;
  }
  if (m_weakRefs != nullptr) MemoryManager::Free(m_weakRefs);
  // With the pointer and count reset, a second call or the destructor finds nothing left to do.
  m_weakRefs = nullptr;
  m_weakRefCount = 0;
}

// Looks only at the object's own members, not its prototypes, and gives null while the game isn't
// running or the dispose id is unset. The member must hold an object.
RValue* QVObjectBase::GetDisposeMethod() {
  if (!g_GameRunning || g_GCDisposeVarId < 0 || m_members == nullptr) return nullptr;
  RValue* slot = m_members->Find(g_GCDisposeVarId);
  if (slot == nullptr || slot->kind != VALUE_OBJECT || slot->pObj == nullptr) return nullptr;
  return slot;
}

// The array grows by one entry per reference. When it can't, the old array stays valid and ref is
// not recorded.
void AddWeakRef(QVObjectBase* obj, WeakRef* ref) {
  if (obj == nullptr) return;
  void* grown = MemoryManager::Realloc(obj->m_weakRefs, sizeof(WeakRef*) * (uint64_t(obj->m_weakRefCount) + 1),
                                       __FILE__, __LINE__, false);
  if (grown == nullptr) return;
  obj->m_weakRefs = static_cast<WeakRef**>(grown);
  obj->m_weakRefs[obj->m_weakRefCount++] = ref;
  GC_WriteBarrier(obj, ref);
}

void CallReleaseWeakRefs(QVObjectBase* obj) { obj->ReleaseWeakRefs(); }
RValue* CallGetDisposeMethod(QVObjectBase* obj) { return obj->GetDisposeMethod(); }

// Gives the object the collector must follow for a value. An array is not an object itself, so its
// holder stands for it; null means there is nothing to follow.
QVObjectBase* RValueReferencedObject(const RValue* v) {
  switch (GetRValueKind(v)) {
    case VALUE_OBJECT:
    case VALUE_ACCESSOR: return v->pObj;
    case VALUE_ARRAY: return v->pArray != nullptr ? v->pArray->holder : nullptr;
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Freeing and recycling

static bool IsRecycledKind(uint32_t kind) {
  return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR_PAIR || kind == OBJECT_KIND_PROPERTY;
}

LocalsPool g_LocalsPool = {};

namespace {

// A waiting object that is freed leaves the pool.
void ForgetPooledLocals(QVObjectBase* obj) {
  for (int32_t i = 0; i < g_LocalsPool.count; ++i) {
    if (g_LocalsPool.items[i] != obj) continue;
    // Order in the pool doesn't matter, so the last entry fills the gap.
    g_LocalsPool.items[i] = g_LocalsPool.items[--g_LocalsPool.count];
    return;
  }
}

}  // namespace

QVObjectBase* GC_TakePooledLocals(uint32_t capacity) { return GC_TakePooledLocalsInline(capacity); }

// Keeps an emptied locals object for reuse; false means the caller still has to deal with it. The
// exact type is tested because a derived class may delete itself in Free, leaving a dangling pool
// entry. The object keeps its table index while it waits.
bool GC_PoolLocals(QVObjectBase* locals) {
  if (g_LocalsPool.count >= kLocalsPoolCapacity || (locals->m_flags & OBJFLAG_FRAME_LOCALS) == 0 ||
      locals->m_slot < 0 || typeid(*locals) != typeid(QVObjectBase))
    return false;
  locals->Free(true);
  SetPrototype(locals, nullptr);
  locals->m_flags |= OBJFLAG_POOLED;
  g_LocalsPool.items[g_LocalsPool.count++] = locals;
  return true;
}

// Gives locals one unstored member per id and records their slots in order, so that local k can be
// reached by position. The layout is valid only once key is written at the end.
bool GC_LayOutLocals(QVObjectBase* locals, uint64_t key, const int32_t* ids, int32_t count) {
  LocalsLayout* layout = locals->m_layout;
  if (layout != nullptr) {
    // Cleared before anything changes, so a failure further down can't leave an old key in front
    // of slots that no longer match.
    layout->key = 0;
    layout->mapStamp = 0;
  }
  if (locals->m_members != nullptr && locals->m_members->count != 0) locals->FreeSlots(true, nullptr);
  if (layout == nullptr || layout->capacity < count) {
    // Grown to the largest numbering it has held: a record serves many bodies.
    const int32_t capacity = layout != nullptr && layout->capacity * 2 > count ? layout->capacity * 2 : count;
    void* grown = MemoryManager::Realloc(layout, LocalsLayoutBytes(capacity), __FILE__, __LINE__, false);
    if (grown == nullptr) return false;
    layout = static_cast<LocalsLayout*>(grown);
    layout->key = 0;
    layout->mapStamp = 0;
    layout->count = 0;
    layout->capacity = capacity;
    locals->m_layout = layout;
  }
  for (int32_t k = 0; k < count; ++k) {
    RValue* slot = locals->FindOrAllocSlot(ids[k]);
    if (slot == nullptr) return false;
    // FindOrAllocSlot marks an existing slot as a real member, so the unstored state is put back
    // afterwards.
    ResetToUnstored(slot);
    LocalsLayoutSlots(layout)[k] = slot;
    LocalsLayoutIds(layout)[k] = ids[k];
  }
  layout->count = count;
  // Taken after the loop, so the stamp belongs to the map with all the ids in it.
  layout->mapStamp = locals->m_members->stamp;
  layout->key = key;
  return true;
}

// Releases what the locals from k onward hold, then returns the object to the pool. Slots before k
// are not touched, so the caller must have reset them already. The object must have a layout, as
// it is read without a null test.
void GC_PoolLaidOutLocalsFrom(QVObjectBase* locals, int32_t k) {
  const LocalsLayout* layout = locals->m_layout;
  RValue* const* slots = LocalsLayoutSlots(layout);
  for (const int32_t n = layout->count; k < n; ++k) {
    RValue* slot = slots[k];
    FreeRValueIfHeld(slot);
    ResetToUnstored(slot);
  }
  GC_PutBackLaidOutLocals(locals);
}

// Waiting objects still own table indexes, so their bits are set to keep a sweep from taking them
// for garbage. Indexes outside the bitmap are skipped.
void GC_MarkPooledLocals(uint32_t* bitmap, int32_t bitmapSize) {
  for (int32_t i = 0; i < g_LocalsPool.count; ++i) {
    const int32_t slot = g_LocalsPool.items[i]->m_slot;
    if (bitmap != nullptr && slot >= 0 && slot < bitmapSize) bitmap[slot >> 5] |= 1u << (slot & 31);
  }
}

int32_t GC_PooledLocalsCount() { return g_LocalsPool.count; }

// Frees one object and either recycles or destroys it by kind. The order matters: the pool and
// generation checks read flags that are reset below, and releasing the table slot needs m_slot and
// m_kind intact.
void GC_FreeObjectSlot(QVObjectBase* obj, bool pooled) {
  if (obj == nullptr) return;
  if ((obj->m_flags & OBJFLAG_POOLED) != 0) ForgetPooledLocals(obj);
  // Freed outside a collection: no generation set or mark entry may keep it.
  if ((obj->m_flags & (OBJFLAG_IN_GEN_SET | OBJFLAG_IN_YOUNGER_SETS | OBJFLAG_QUEUED)) != 0) GC_RemoveObject(obj);
  GC_ReleaseObjectSlot(obj);
  if (obj->m_kind == OBJECT_KIND_FUNCTION) {
    obj->ReleaseWeakRefs();
    DeleteObject(obj);
    return;
  }
  obj->m_generation = 0;
  obj->m_slot = -1;
  obj->m_flags = OBJFLAG_EXTENSIBLE;
  SetPrototype(obj, nullptr);
  obj->m_class = nullptr;
  const uint32_t kind = obj->m_kind;
  // A plain object of a kind that is not recycled has no Free of its own
  // that would destroy it.
  const bool plainUnrecycled = !IsRecycledKind(kind) && typeid(*obj) == typeid(QVObjectBase);
  // The kind and exact type were read before this call, because a self-deleting object no longer
  // exists after it.
  obj->Free(pooled);
  if (plainUnrecycled) {
    DeleteObject(obj);
    return;
  }
  // Derived kinds destroy themselves in Free; only the plain kinds are kept.
  if (IsRecycledKind(kind)) {
    QVObjectBase* head = g_ObjectFreeList[kind];
    obj->m_next = head;
    obj->m_prev = nullptr;
    if (head != nullptr) head->m_prev = obj;
    g_ObjectFreeList[kind] = obj;
  }
}

// Empties the object and queues it on its kind's pending list. The member map is destroyed and,
// with no batch, the values are released at once. The table index is not given back here.
void FreeObjectDeferred(QVObjectBase* obj) {
  if (obj == nullptr) return;
  if ((obj->m_flags & OBJFLAG_POOLED) != 0) ForgetPooledLocals(obj);
  const uint32_t kind = obj->m_kind;
  obj->FreeDeferred(false, nullptr);
  if (IsRecycledKind(kind)) {
    obj->m_next = g_ObjectPendingHead[kind];
    obj->m_prev = nullptr;
    if (g_ObjectPendingHead[kind] != nullptr) g_ObjectPendingHead[kind]->m_prev = obj;
    else g_ObjectPendingTail[kind] = obj;
    g_ObjectPendingHead[kind] = obj;
  }
}

// Destroys the objects waiting for reuse; the pending lists are left alone. Each list is detached
// first, and m_next is read before its object is deleted.
void PurgeFreeLists() {
  for (int kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
    QVObjectBase* obj = g_ObjectFreeList[kind];
    g_ObjectFreeList[kind] = nullptr;
    while (obj != nullptr) {
      QVObjectBase* next = obj->m_next;
      DeleteObject(obj);
      obj = next;
    }
  }
}
