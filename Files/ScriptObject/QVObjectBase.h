#pragma once
// The base of every garbage-collected script object: its members (variable id
// to a 16-byte value slot), prototype, class name, the language layer's
// property hooks, the weak references aimed at it and the collector's
// bookkeeping. Objects are main-thread state.
#include <cstddef>
#include <cstdint>

#include "Files/Code/RValue.h"
#include "Platform/CHashMap.h"

struct GCFreeBatch;
struct LocalsLayout;
class WeakRef;

using VarSlotMap = CHashMap<int32_t, RValue*>;

// Object kinds (the kind field).
enum ObjectKind : uint32_t {
  OBJECT_KIND_STRUCT = 0,
  OBJECT_KIND_INSTANCE = 1,
  OBJECT_KIND_ACCESSOR_PAIR = 2,
  OBJECT_KIND_FUNCTION = 3,
  OBJECT_KIND_PROPERTY = 4,
  OBJECT_KIND_ARRAY = 5,
  OBJECT_KIND_WEAKREF = 6,
  OBJECT_KIND_ENGINE_REF = 7,
  OBJECT_KIND_SEQUENCE = 8,
  OBJECT_KIND_SEQUENCE_INSTANCE = 9,
  OBJECT_KIND_SEQUENCE_TRACK = 10,
  OBJECT_KIND_ANIMCURVE = 11,
  OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
  OBJECT_KIND_ANIMCURVE_POINT = 13,
  OBJECT_KIND_KEYFRAME_STORE = 14,
  OBJECT_KIND_KEYFRAME = 15,
  OBJECT_KIND_KEYFRAME_DATA = 16,
  OBJECT_KIND_EVALUATED_TRACK = 18,
  OBJECT_KIND_NINESLICE = 20,
  OBJECT_KIND_FILTER_HOST = 21,
  OBJECT_KIND_EFFECT_HOST = 22,
  OBJECT_KIND_SKELETON_SKIN = 23,
  OBJECT_KIND_AUDIO_BUS = 26,
  OBJECT_KIND_AUDIO_EFFECT = 27,
  OBJECT_KIND_ZIP = 28,
  OBJECT_KIND_NATIVE_PROTOTYPE = 29,
};
constexpr int OBJECT_KIND_COUNT = 30;

// Flags word.
constexpr uint32_t OBJFLAG_EXTENSIBLE = 1;
constexpr uint32_t OBJFLAG_DISPOSED = 2;
constexpr uint32_t OBJFLAG_CONSTRUCTOR = 4;
constexpr uint32_t OBJFLAG_QUEUED = 16;
constexpr uint32_t OBJFLAG_IN_GEN_SET = 32;
constexpr uint32_t OBJFLAG_IN_YOUNGER_SETS = 64;
// An object on a prototype chain whose walk a cache keeps (a function's
// declared length): a new link, or a member map made or dropped, counts as
// a change of a watched map (NoteChainChange).
constexpr uint32_t OBJFLAG_CHAIN_WATCHED = 0x400;

// Member slots of most objects read as unset until assigned; objects whose
// missing members read as undefined pass VALUE_UNDEFINED.
constexpr uint32_t DEFAULT_KIND_UNSET = VALUE_UNSET;

// The language layer's property hooks.
using GetOwnPropertyHook = void (*)(QVObjectBase* obj, RValue* result, const char* name);
using DeletePropertyHook = void (*)(QVObjectBase* obj, RValue* result, const char* name, bool strict);
using DefineOwnPropertyHook = uint32_t (*)(QVObjectBase* obj, const char* name, RValue* descriptor, bool throwFlag);

// The abstract root of the object classes: its destructor and the two
// member lookups every object answers.
class CScriptObjectInterface {
 public:
  virtual ~CScriptObjectInterface() = default;
  virtual RValue* GetMemberForRead(int32_t id) = 0;
  virtual RValue* FindOrAllocSlot(int32_t id) = 0;
};

struct QVObjectBase : public CScriptObjectInterface {
  VarSlotMap* m_members;  // null until the first member is made
  QVObjectBase* m_next;  // free list / pending list links
  QVObjectBase* m_prev;
  QVObjectBase* m_prototype;  // written through SetPrototype
  const char* m_class;  // may be null
  GetOwnPropertyHook m_getOwnProperty;
  DeletePropertyHook m_deleteProperty;
  DefineOwnPropertyHook m_defineOwnProperty;
  WeakRef** m_weakRefs;
  // A frame's locals laid out by a body's numbering of them (LocalsPool.h);
  // kept with the record, valid only while its member map is as laid out.
  LocalsLayout* m_layout;
  uint32_t m_weakRefCount;
  uint32_t m_slotCapacity;
  uint32_t m_flags;
  uint32_t m_largestCapacity;
  uint32_t m_markEpoch;
  int32_t m_generation;
  uint32_t m_birthEpoch;
  int32_t m_slot;  // index in the global object table, -1 when none
  uint32_t m_kind;
  uint32_t m_defaultKind;

  // A plain object of the given kind: a recycled one of that kind when one
  // is free, else a new record. Null (after the allocator's report) when
  // memory runs out.
  static QVObjectBase* Alloc(uint32_t capacity, uint32_t defaultKind, uint32_t kind);

  ~QVObjectBase() override;
  RValue* GetMemberForRead(int32_t id) final;
  RValue* FindOrAllocSlot(int32_t id) final;
  virtual bool Mark(uint32_t* bitmap, int32_t bitmapSize);
  virtual bool MarkSimple(uint32_t* bitmap, int32_t bitmapSize) final;
  virtual void MarkChildrenSimple(uint32_t* bitmap, int32_t bitmapSize) final;
  virtual void Free(bool pooled);
  virtual void FreeDeferred(bool pooled, GCFreeBatch* batch);
  virtual void ReleaseWeakRefs();
  virtual RValue* GetDisposeMethod() final;

  // Members by name and by variable id (Files/ScriptObject/ObjectMembers.cpp).
  // Finders never add names; setters return the slot, or null and change
  // nothing when the object is not extensible.
  static bool HasMember(QVObjectBase* obj, const char* name);
  static RValue* FindMember(QVObjectBase* obj, const char* name);
  static RValue* FindOrAllocMember(QVObjectBase* obj, const char* name);
  static RValue* AddObject(QVObjectBase* obj, const char* name, QVObjectBase* value, uint32_t flags);
  static RValue* AddObjectById(QVObjectBase* obj, int32_t id, QVObjectBase* value, uint32_t flags);
  static RValue* AddBool(QVObjectBase* obj, const char* name, bool value);
  static RValue* AddBoolById(QVObjectBase* obj, int32_t id, bool value);
  static RValue* AddInt(QVObjectBase* obj, const char* name, int32_t value);
  static RValue* AddIntById(QVObjectBase* obj, int32_t id, int32_t value, uint32_t flags);
  static RValue* AddReal(QVObjectBase* obj, const char* name, double value);
  static RValue* AddRealById(QVObjectBase* obj, int32_t id, double value);
  static RValue* AddInt64(QVObjectBase* obj, const char* name, int64_t value);
  static RValue* AddString(QVObjectBase* obj, const char* name, const char* text);
  static RValue* AddStringById(QVObjectBase* obj, int32_t id, const char* text);
  static RValue* AddPtr(QVObjectBase* obj, const char* name, void* ptr);
  static RValue* AddPtrById(QVObjectBase* obj, int32_t id, void* ptr, uint32_t flags);
  static RValue* AddRValue(QVObjectBase* obj, const char* name, const RValue* value, uint32_t flags);
  static RValue* AddRValueById(QVObjectBase* obj, int32_t id, const RValue* value);
  static RValue* AddNull(QVObjectBase* obj, const char* name, uint32_t flags);
  static RValue* AddNullById(QVObjectBase* obj, int32_t id, uint32_t flags);
  static RValue* AddReference(QVObjectBase* obj, const char* name, int64_t reference);
  static RValue* AddReferenceById(QVObjectBase* obj, int32_t id, int64_t reference);

  // Engine structs: extensible, the class name and the language layer's
  // hooks; with a cache, the shared prototype of the class (made on first
  // use, with one accessor per table entry, rooted) becomes its prototype.
  struct NativeProperty {
    const char* name;
    void* getter;  // native method shape
    void* setter;
  };
  static void InitNativeStruct(QVObjectBase* obj, QVObjectBase** cache, const char* className,
                               const char* prototypeClassName, const NativeProperty* table, int32_t count);
  // Clears every prototype cache InitNativeStruct filled (the object table
  // was emptied, prototypes and all).
  static void ForgetNativePrototypes();
  // Clears the shared prototype caches that hold this prototype, which is
  // leaving the object table (a collection that found it unrooted frees it).
  static void ForgetNativePrototype(const QVObjectBase* prototype);

  // Copies every set member of source (values cloned one level deep, see
  // CloneMembersAsSelf), replacing members of the same id. Without merge the
  // object's own members go first and it starts from a fresh map.
  void CopyMembersFrom(QVObjectBase* source, bool merge);

  // Empties the member map: slots go to the batch, or to the main-thread
  // cache. With pooled, a small map is kept for the next life.
  void FreeSlots(bool pooled, GCFreeBatch* batch);

  // Object records come from the engine allocator; a failed allocation
  // gives null and no object is built.
  static void* operator new(size_t size) noexcept;
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* p) noexcept;
  static void operator delete(void*, void*) noexcept {}

 protected:
  // Builds the base part as Alloc does for a new record, registers the
  // object with the collector and stamps generation and epoch. Derived
  // classes call this with their own kind.
  QVObjectBase(uint32_t capacity, uint32_t defaultKind, uint32_t kind);
};

// An object whose record is its own, not recycled by kind: freeing it
// empties its members (into the batch when the freeing thread passes one)
// and deletes it.
class SelfDeletingObject : public QVObjectBase {
 public:
  void Free(bool pooled) override;
  void FreeDeferred(bool pooled, GCFreeBatch* batch) override;

 protected:
  using QVObjectBase::QVObjectBase;
};

// Every change to an object with OBJFLAG_CHAIN_WATCHED that a cached walk
// of its chain would see.
inline void NoteChainChange(const QVObjectBase* obj) {
  if ((obj->m_flags & OBJFLAG_CHAIN_WATCHED) != 0) ++hashmap_detail::g_WatchedMapChanges;
}
// Every link of a prototype chain is written through here.
inline void SetPrototype(QVObjectBase* obj, QVObjectBase* prototype) {
  NoteChainChange(obj);
  obj->m_prototype = prototype;
}

// Deleting destruction (the "free flag" form).
inline void DeleteObject(QVObjectBase* obj) { delete obj; }

// Stamps a new or recycled object for the collector: registers it, sets the
// flags to extensible only, the allocation generation and the epoch, and
// widens the generation's slot range.
void InitObjectForCollector(QVObjectBase* obj);

// The global object table.
struct GCObjectTable {
  QVObjectBase** objects;
  int32_t capacity;
  int32_t used;
  int32_t hint;
  int32_t* ranges;  // pairs (first, last) of free indices
  int32_t rangeDepth;  // in i32 entries
  int32_t rangeCapacity;  // in i32 entries
  uint32_t* usedBits;
  int32_t usedWords;
};
extern GCObjectTable g_GCObjectTable;

int32_t GC_RegisterObject(QVObjectBase* obj);
void GC_FreeObjectSlot(QVObjectBase* obj, bool pooled);
// Gives the table slot back without destroying anything.
void GC_ReleaseObjectSlot(QVObjectBase* obj);
void FreeObjectDeferred(QVObjectBase* obj);
void PurgeFreeLists();
// Releases every slot and frees the map header.
void FreeVarSlotMap(VarSlotMap* map);

// Per-kind free lists and the lists the free-list thread fills.
extern QVObjectBase* g_ObjectFreeList[OBJECT_KIND_COUNT];
extern QVObjectBase* g_ObjectPendingHead[OBJECT_KIND_COUNT];
extern QVObjectBase* g_ObjectPendingTail[OBJECT_KIND_COUNT];

// Capacity the language layer gives new structs.
extern uint32_t g_DefaultSlotCapacity;

void AddWeakRef(QVObjectBase* obj, WeakRef* ref);
void CallReleaseWeakRefs(QVObjectBase* obj);
RValue* CallGetDisposeMethod(QVObjectBase* obj);

// The object a value refers to for the collector: structs and accessors
// their object, arrays their holder; null otherwise.
QVObjectBase* RValueReferencedObject(const RValue* v);

// Reports work done off the main thread and carries on.
void CheckMainThread(const char* what);
