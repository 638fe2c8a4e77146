// Script arrays: creation, copying, element access with growth, and the
// copy-on-write rules that keep other holders from seeing a write.
#include "Files/Code/ScriptArray.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/Code_WalkRoom.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Option/Option_Main.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Platform/MemoryManager.h"

ArrayIndexErrorRecord ArrayIndexError;

// The count is widened to 64 bits before it is multiplied by the element size, so the reported
// byte total cannot wrap at 32 bits.
void ReportArrayTooLong(int64_t count) {
  QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
          static_cast<unsigned long long>(count) * sizeof(RValue));
}

namespace {

// As a count for CopyScriptArray this means everything from start to the end of the source.
constexpr int32_t kAllElements = 0x7fffffff;

// Keeps one record, so a later bad index replaces an earlier one; a null array is recorded with
// length 0.
inline void NoteIndexError(int32_t index, const ScriptArray* array) {
  ArrayIndexError.flag = 1;
  ArrayIndexError.index = index;
  ArrayIndexError.length = array != nullptr ? array->length : 0;
}

// The container a store is charged to when the access names none.
inline QVObjectBase* OwnerOrGlobal(QVObjectBase* owner) { return owner != nullptr ? owner : GlobalObject; }

// Grows the items block to capacity elements, new elements number 0. The
// array is unchanged when memory runs out.
bool ResizeItems(ScriptArray* array, int32_t capacity) {
  // The ceiling is tested before the allocator is asked, so a refusal leaves items and capacity
  // untouched: 1 << 27 elements pass, one more does not.
  if (capacity > kScriptArrayMaxLength) {
    ReportArrayTooLong(capacity);
    return false;
  }
  // The new block goes into a local first: storing a null result straight into items would lose
  // the only pointer to the elements still held.
  void* items = MemoryManager::Realloc(array->items, sizeof(RValue) * uint64_t(capacity), __FILE__, __LINE__, false);
  if (items == nullptr) return false;
  array->items = static_cast<RValue*>(items);
  // Only the added tail is cleared: going from 4 to 10 clears elements 4 to 9. The test also keeps
  // a smaller capacity from giving a negative count, which would become a huge size.
  if (capacity > array->capacity)
    memset(static_cast<void*>(array->items + array->capacity), 0, sizeof(RValue) * size_t(capacity - array->capacity));
  array->capacity = capacity;
  return true;
}

// Makes room for element index, which must be at or past the length; false
// (with the index error noted) when the index cannot be reached.
bool GrowToIndex(ScriptArray* array, int32_t index, bool byHalf) {
  // index + 1 must still be a length.
  if (index == INT32_MAX) {
    // INT32_MAX + 1 would overflow a signed 32-bit length.
    NoteIndexError(index, array);
    return false;
  }
  const int32_t needed = index + 1;
  if (needed > array->capacity) {
    int64_t capacity = needed;
    // Growth by half saves repeated reallocation when elements are added one at a time. Capacity 8
    // and index 8 give 12, so the next three additions fit; capacity 1 gives 1 again, which is why
    // needed is the lower bound.
    if (byHalf) {
      capacity = (int64_t(array->capacity) * 3) / 2;
      if (capacity < needed) capacity = needed;
      // Growth by half never reaches past the ceiling on its own.
      if (capacity > kScriptArrayMaxLength && needed <= kScriptArrayMaxLength) capacity = kScriptArrayMaxLength;
      if (capacity > INT32_MAX) capacity = INT32_MAX;
    }
    if (!ResizeItems(array, static_cast<int32_t>(capacity))) {
      NoteIndexError(index, array);
      return false;
    }
  }
  // The length moves only once the room exists, so a failure leaves it alone. Index 6 in an array
  // of 3 makes the length 7, and elements 3 to 5 become readable along with the one about to be
  // written.
  array->length = needed;
  return true;
}

// Replaces the variable's array by a private copy when another owner shares
// it; the copy is charged to container.
void CopyForWrite(RValue* variable, QVObjectBase* container) {
  // CopyScriptArray takes this variable's reference off the shared array and the copy starts with
  // a count of 1. The pointer is therefore simply swapped; calling FreeRValue on the variable as
  // well would release the same reference twice.
  ScriptArray* copy = CopyScriptArray(variable->pArray, 0, 0, kAllElements);
  if (copy == nullptr) return;
  variable->pArray = copy;
  // The container now refers to a holder it did not refer to before, and the collector has to be
  // told.
  GC_WriteBarrier(container, copy->holder);
}

// The value becomes a new empty array (its old content released).
ScriptArray* MakeArray(RValue* value, uint32_t flags) {
  // The flags arrive by value, so a caller may pass the flags of the very value released here. The
  // kind becomes VALUE_ARRAY even if allocation returned null, so callers test the returned
  // pointer before using it.
  FreeRValue(value);
  ScriptArray* array = AllocScriptArray();
  value->pArray = array;
  value->flags = flags;
  value->kind = VALUE_ARRAY;
  return array;
}

}  // namespace

// ---------------------------------------------------------------------------
// The holder

ArrayObject::ArrayObject() : SelfDeletingObject(0, DEFAULT_KIND_UNSET, OBJECT_KIND_ARRAY), m_array(nullptr) {}

// The holder lets go of the array before releasing its elements, so nothing reached through those
// releases can find a half-destroyed array here. Only elements below length are released; then the
// block and the ScriptArray itself are freed.
ArrayObject::~ArrayObject() {
  ScriptArray* array = m_array;
  m_array = nullptr;
  if (array == nullptr) return;
  for (int32_t i = 0; i < array->length; ++i) {
    ReplaceRValueUndefined(&array->items[i]);
  }
  if (array->items != nullptr) MemoryManager::Free(array->items);
  MemoryManager::Free(array);
}

// A false from the base class ends the work before any element is looked at. Otherwise each object
// an element refers to goes on the mark list, which is how nested arrays stay alive: their holders
// are found through this one.
bool ArrayObject::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  if (m_array != nullptr) {
    for (int32_t i = 0; i < m_array->length; ++i) {
      if (QVObjectBase* obj = RValueReferencedObject(&m_array->items[i])) GC_AddToMarkList(obj, false);
    }
  }
  return true;
}

// Empties the array ahead of destruction. With a batch, string and array elements are handed to it
// and the holder follows at the end; other elements are released at once, and without a batch so
// are all of them.
void ArrayObject::FreeDeferred(bool pooled, GCFreeBatch* batch) {
  FreeSlots(pooled, batch);
  if (m_array != nullptr) {
    for (int32_t i = 0; i < m_array->length; ++i) {
      RValue* element = &m_array->items[i];
      const uint32_t kind = GetRValueKind(element);
      if (batch != nullptr && (kind == VALUE_STRING || kind == VALUE_ARRAY)) {
        GCFreeBatch_AddValue(batch, element, 0);
        continue;
      }
      ReplaceRValueUndefined(element);
    }
    // With the length at 0 the destructor's loop finds nothing, so no element is released a second
    // time; the block itself is still freed there.
    m_array->length = 0;
  }
  if (batch == nullptr) DeleteObject(this);
  else GCFreeBatch_AddObject(batch, this);
}

// ---------------------------------------------------------------------------
// Making and copying

ScriptArray* NewResultArray(RValue* result) {
  // If allocation fails the result ends up undefined, not an array value with a null pointer.
  // Setting the current owner lets that owner's next write go ahead without a copy.
  FreeRValue(result);
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) {
    SetRValueUndefined(result);
    return nullptr;
  }
  array->owner = g_CurrentArrayOwner;
  result->pArray = array;
  result->flags = 0;
  result->kind = VALUE_ARRAY;
  return array;
}

// Makes the holder and the array and points each at the other. Items, length and capacity are not
// set because the block is requested cleared, which makes the array empty with no element block.
ScriptArray* AllocScriptArray() {
  ArrayObject* holder = new ArrayObject();
  if (holder == nullptr) return nullptr;
  auto* array = static_cast<ScriptArray*>(MemoryManager::CheckedAlloc(sizeof(ScriptArray), __FILE__, __LINE__, true));
  if (array == nullptr) return nullptr;
  array->holder = holder;
  holder->m_array = array;
  // The count of 1 stands for the value that is about to receive the array; owner 0 leaves it to
  // be claimed at a later access.
  if (g_ArrayCopyOnWrite) {
    array->owner = 0;
    array->refcount = 1;
  }
  return array;
}

// Elements are assigned one by one, so a nested array is shared with the source and not copied in
// depth. A null return happens before the source's count is touched.
ScriptArray* CopyScriptArray(ScriptArray* source, int32_t /*ignored*/, int32_t start, int32_t count) {
  if (source == nullptr) return nullptr;
  const int64_t owner = g_CurrentArrayOwner;
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) return nullptr;
  array->owner = owner;
  // "All" means all from start; a range outside the source is cut to it.
  if (start < 0) start = 0;
  // With a source of 5, start 3 and count 4, available is 2 and two elements are copied. A start
  // of 9 becomes 5, leaving none.
  if (start > source->length) start = source->length;
  const int32_t available = source->length - start;
  if (count == kAllElements || count > available) count = available;
  if (count < 0) count = 0;
  if (count > 0) {
    array->items =
        static_cast<RValue*>(MemoryManager::CheckedAlloc(sizeof(RValue) * uint64_t(count), __FILE__, __LINE__, true));
    if (array->items != nullptr) {
      array->length = count;
      array->capacity = count;
      // While the elements are assigned, the new holder is the top of the context stack, so
      // references stored into the copy are charged to it. The push and pop must stay paired.
      PushContextStack(array->holder);
      for (int32_t i = 0; i < count; ++i) AssignRValue(&array->items[i], &source->items[start + i]);
      PopContextStack();
    }
  }
  // The copy replaces the source in one holder's hands, so that holder's reference comes off here,
  // even when the range was empty.
  if (g_ArrayCopyOnWrite) source->refcount -= 1;
  return array;
}

// ---------------------------------------------------------------------------
// Element access

bool GetVariableArrayElement(RValue* out, RValue* variable, QVObjectBase* self, int32_t index, bool write, bool grow) {
  // Without an index the variable itself is the result. An unowned array is claimed for the
  // current owner first, before out comes to share it.
  if (index == ARRAY_INDEX_NONE) {
    if (IsPropertyAccessorValue(variable)) {
      GetAccessorProperty(out, variable, self, index);
      return true;
    }
    if (g_ArrayCopyOnWrite && GetRValueKind(variable) == VALUE_ARRAY && variable->pArray != nullptr &&
        variable->pArray->owner == 0)
      variable->pArray->owner = g_CurrentArrayOwner;
    AssignRValue(out, variable);
    return true;
  }

  // Reading a value that is no array is reported unless it is a property accessor. Writing instead
  // turns the variable into an empty array and drops its old value.
  if (GetRValueKind(variable) != VALUE_ARRAY) {
    if (!write) {
      if (!IsPropertyAccessorValue(variable)) QVError("trying to index a variable which is not an array");
      GetAccessorProperty(out, variable, self, index);
      return true;
    }
    ScriptArray* made = MakeArray(variable, variable->flags);
    if (made != nullptr) GC_WriteBarrier(OwnerOrGlobal(g_VariableOwner), made->holder);
  }

  ScriptArray* array = variable->pArray;
  // Claiming comes before the owner test below, so an array nobody owns yet is taken over instead
  // of copied.
  if (array != nullptr && array->owner == 0) array->owner = g_CurrentArrayOwner;

  if (index >= 0 && array != nullptr) {
    if (write && grow) {
      // Copy before growing, so the other holders never see the new length.
      if (g_ArrayCopyOnWrite && array->owner != g_CurrentArrayOwner) {
        CopyForWrite(variable, OwnerOrGlobal(g_VariableOwner));
        array = variable->pArray;
      }
      // Only a write with grow set gets here; any other index past the end falls through to the
      // index error at the bottom, as does a negative one.
      if (index >= array->length && !GrowToIndex(array, index, false)) {
        ReplaceRValueReal(out, 0.0);
        return false;
      }
    }
    if (index < array->length) {
      RValue* element = &array->items[index];
      if (!write) {
        GetAccessorProperty(out, element, self, index);
        // A read clears this and a write step sets it to the holder just written, so it reflects
        // the latest successful indexed access.
        g_LastWrittenArray = nullptr;
        return true;
      }
      // A write through this function is one step on the way to a deeper element. For a[0][2] = v
      // with a[0] holding 7, the 7 gives way to an empty array and out refers to that slot, so the
      // next index acts on the element in place.
      if (GetRValueKind(element) != VALUE_ARRAY) {
        ScriptArray* inner = MakeArray(element, 0);
        if (inner != nullptr) GC_WriteBarrier(array->holder, inner->holder);
      }
      FreeRValue(out);
      VM_MakeSlotReference(out, element);
      g_LastWrittenArray = array->holder;
      return true;
    }
  }

  NoteIndexError(index, array);
  ReplaceRValueReal(out, 0.0);
  return false;
}

// Stores into the array as it stands: it neither creates one nor copies a shared one.
// SetVariableArrayElement does both before calling it, and a direct caller must have settled them
// already.
void SetArrayElement(RValue* variable, RValue* value, QVObjectBase* self, int32_t index) {
  ScriptArray* array = GetRValueKind(variable) == VALUE_ARRAY ? variable->pArray : nullptr;
  if (array == nullptr) {
    NoteIndexError(index, nullptr);
    return;
  }
  if ((array->flags & ARRAY_FLAG_IMMUTABLE) != 0) QVError("Unable to write to immutable array");
  if (index >= array->length) {
    // The value may be an element of this very array: find it again in the
    // block that growth may move.
    const uintptr_t from = reinterpret_cast<uintptr_t>(array->items);
    // The addresses are compared as integers because ordering pointers into unrelated blocks is
    // not defined by the language. With 16-byte values, items at 1000 and value at 1032 give
    // offset 2, which is applied to the new block after growth.
    const uintptr_t at = reinterpret_cast<uintptr_t>(value);
    const bool inside = from != 0 && at >= from && at < from + sizeof(RValue) * size_t(array->capacity);
    const size_t offset = inside ? (at - from) / sizeof(RValue) : 0;
    if (!GrowToIndex(array, index, (array->flags & ARRAY_FLAG_GROW_BY_HALF) != 0)) return;
    if (inside) value = array->items + offset;
  }
  // A negative index is below every length, so it skips the growth branch and must be stopped here
  // before it indexes the block.
  if (index < 0) {
    NoteIndexError(index, array);
    return;
  }
  PushContextStack(array->holder);
  SetAccessorProperty(&array->items[index], value, self, index);
  PopContextStack();
}

void SetVariableArrayElement(RValue* variable, RValue* value, QVObjectBase* self, int32_t index) {
  // Splits the cases before any array work: accessors and unindexed stores to plain variables go
  // through SetAccessorProperty, an unindexed store to an array variable replaces the whole value,
  // and the rest is an element store.
  const bool isArray = GetRValueKind(variable) == VALUE_ARRAY;
  if ((!isArray && index == ARRAY_INDEX_NONE) || IsPropertyAccessorValue(variable)) {
    SetAccessorProperty(variable, value, self, index);
    return;
  }
  if (isArray && index == ARRAY_INDEX_NONE) {
    AssignRValue(variable, value);
    return;
  }
  if (!isArray) {
    ScriptArray* made = MakeArray(variable, variable->flags);
    if (made != nullptr) GC_WriteBarrier(GetContextStackTop(), made->holder);
  }
  ScriptArray* array = variable->pArray;
  if (array != nullptr) {
    // A sole holder writes in place whatever the owner id says. With owner 5, current owner 7 and
    // refcount 2 the array is copied; with refcount 1 it is not, and it keeps owner 5.
    if (g_ArrayCopyOnWrite && array->owner != g_CurrentArrayOwner && array->refcount != 1) {
      CopyForWrite(variable, OwnerOrGlobal(GetContextStackTop()));
      array = variable->pArray;
    }
    if (array->owner == 0) array->owner = g_CurrentArrayOwner;
  }
  SetArrayElement(variable, value, self, index);
}

// Returns null for a bad index without noting an index error. The pointer leads into the element
// block, so growing the array can leave it dangling.
RValue* GetArrayElementPtr(RValue* value, int32_t index) {
  const uint32_t kind = GetRValueKind(value);
  if (kind == VALUE_ARRAY) {
    ScriptArray* array = value->pArray;
    if (array != nullptr && index >= 0 && index < array->length) return &array->items[index];
    return nullptr;
  }
  if (kind == VALUE_UNSET) QVError("ARRAY argument is unset");
  return nullptr;
}

// Guarantees an array this owner may write to, then grows it to reach index. A failed growth has
// noted the index error already, while a negative index just gives null.
RValue* GetArrayElementPtrForWrite(RValue* value, int32_t index) {
  if (GetRValueKind(value) != VALUE_ARRAY || value->pArray == nullptr) {
    ScriptArray* made = MakeArray(value, 0);
    if (made == nullptr) return nullptr;
    made->owner = g_CurrentArrayOwner;
    GC_WriteBarrier(OwnerOrGlobal(GetContextStackTop()), made->holder);
  } else if (g_ArrayCopyOnWrite && value->pArray->owner != g_CurrentArrayOwner && value->pArray->refcount != 1) {
    CopyForWrite(value, OwnerOrGlobal(GetContextStackTop()));
  }
  // Read again here because both branches above may have given the value a different array.
  ScriptArray* array = value->pArray;
  if ((array->flags & ARRAY_FLAG_IMMUTABLE) != 0) QVError("Unable to write to immutable array");
  if (index >= array->length && !GrowToIndex(array, index, false)) return nullptr;
  if (index < 0) return nullptr;
  return &array->items[index];
}

// Cutting 5 elements to 2 releases elements 2 to 4 but keeps the capacity, so growing back to 4
// reuses the block and elements 2 and 3 read as undefined. When false is returned the length is
// unchanged.
bool ResizeRValueArray(ScriptArray* array, int32_t length) {
  if (length < 0) length = 0;
  for (int32_t i = length; i < array->length; ++i) {
    ReplaceRValueUndefined(&array->items[i]);
  }
  if (length > array->capacity && !ResizeItems(array, length)) return false;
  array->length = length;
  return true;
}

namespace {

// The order matters: {a, b} and {b, a} are different pairs.
struct ComparePair {
  const ScriptArray* a;
  const ScriptArray* b;
  bool operator==(const ComparePair&) const = default;
};

// One address is multiplied before the xor; a plain xor would give both orders of a pair the same
// hash and every {a, a} zero.
struct ComparePairHash {
  size_t operator()(const ComparePair& p) const {
    const auto a = reinterpret_cast<uintptr_t>(p.a);
    const auto b = reinterpret_cast<uintptr_t>(p.b);
    return std::hash<uintptr_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
  }
};

// The pairs being compared, outermost first: one met again inside its own
// comparison counts as equal. The walk may go as deep as the stack holds, so
// pairs past the first few are also kept in a set, for a search that does
// not grow with the depth.
struct Comparison {
  static constexpr size_t kScanned = 32;
  std::vector<ComparePair> open;
  std::unordered_set<ComparePair, ComparePairHash> deep;
  bool tooDeep = false;

  // The set is consulted only when more than kScanned pairs are open, so shallow comparisons never
  // hash anything.
  bool IsOpen(const ComparePair& p) const {
    const size_t scanned = open.size() < kScanned ? open.size() : kScanned;
    for (size_t i = 0; i < scanned; ++i)
      if (open[i] == p) return true;
    return open.size() > kScanned && deep.count(p) != 0;
  }
  void Enter(const ComparePair& p) {
    open.push_back(p);
    if (open.size() > kScanned) deep.insert(p);
  }
  // The size is tested before the pop, mirroring Enter. With 33 pairs open the last one is in the
  // set; popping first would show 32 and leave a stale entry that later counts as equal.
  void Leave() {
    if (open.size() > kScanned) deep.erase(open.back());
    open.pop_back();
  }
};

// Nested arrays are compared with the sides swapped. If a holds only itself and b only itself, the
// pairs run {a, b}, {b, a}, {a, b}; the third is already open, so the walk ends with 0.
int32_t CompareArrays(ScriptArray* a, ScriptArray* b, Comparison* c) {
  if (a->length != b->length) return b->length - a->length;
  if (c->IsOpen({a, b})) return 0;
  // The non-zero result stops the element loop at every outer level, and tooDeep tells this apart
  // from a real difference.
  if (!ValueWalkHasRoom()) {
    c->tooDeep = true;
    return 1;
  }
  c->Enter({a, b});
  int32_t result = 0;
  for (int32_t i = 0; i < a->length && result == 0; ++i) {
    RValue* x = &a->items[i];
    RValue* y = &b->items[i];
    if (x->kind == VALUE_ARRAY && y->kind == VALUE_ARRAY && x->pArray != nullptr && y->pArray != nullptr)
      result = CompareArrays(y->pArray, x->pArray, c);
    else result = RValueCompare(y, x, g_CompareEpsilon);
  }
  c->Leave();
  return result;
}

}  // namespace

// Each call starts with its own set of open pairs. The flag is written on every call when given,
// so the caller need not clear it.
int32_t ArrayCompare(ScriptArray* a, ScriptArray* b, bool* tooDeep) {
  Comparison c;
  const int32_t result = CompareArrays(a, b, &c);
  if (tooDeep != nullptr) *tooDeep = c.tooDeep;
  return result;
}

// ---------------------------------------------------------------------------

void RepeatString(RValue* countAndResult, RValue* text) {
  const int32_t count = RValueToInt32(countAndResult);
  StringBuilder builder;
  const char* repeated =
      GetRValueKind(text) == VALUE_STRING && text->pRefString != nullptr ? text->pRefString->Text() : "";
  // A count of 0 or less, or an empty or non-string text, leaves the builder empty and gives an
  // empty string. The product is taken in 64 bits: 65536 characters repeated 65536 times would
  // wrap to 0 in 32.
  const uint64_t repeatedLength = strlen(repeated);
  if (count > 0 && repeatedLength > 0) {
    const uint64_t total = repeatedLength * uint64_t(count);
    // A string's length is a signed 32-bit count.
    if (total >= 0x7fffffffu) {
      QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
              static_cast<unsigned long long>(total + 1));
    } else {
      for (int32_t i = 0; i < count; ++i) builder.Append(repeated);
    }
  }
  SetRValueString(countAndResult, builder.Text());
}

namespace {
// Overwrites result without releasing it, so it must hold nothing that needs freeing. If the array
// cannot be allocated, result stays undefined; with n at 0, values is never read and may be null.
template <class Number>
void MakeNumberArray(RValue* result, const Number* values, int32_t n) {
  SetRValueUndefined(result);
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) return;
  if (n > 0 && !ResizeItems(array, n)) {
    QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
            static_cast<unsigned long long>(sizeof(RValue) * static_cast<size_t>(n)));
  } else {
    array->length = n;
    for (int32_t i = 0; i < n; ++i) SetRValueReal(&array->items[i], static_cast<double>(values[i]));
  }
  array->owner = g_CurrentArrayOwner;
  result->pArray = array;
  result->kind = VALUE_ARRAY;
}
}  // namespace

void MakeRealArrayResult(RValue* result, std::initializer_list<double> values) {
  MakeNumberArray(result, values.begin(), static_cast<int32_t>(values.size()));
}

void MakeRealArrayResult(RValue* result, const float* values, int32_t count) { MakeNumberArray(result, values, count); }

void MakeMixedArrayResult(RValue* result, std::initializer_list<ArrayResultItem> items) {
  const auto n = static_cast<int32_t>(items.size());
  MakeNumberArray(result, static_cast<const double*>(nullptr), 0);
  // The call above, with no numbers, serves to get an empty array with kind and owner already set.
  ScriptArray* array = GetRValueKind(result) == VALUE_ARRAY ? result->pArray : nullptr;
  if (array == nullptr || n == 0) return;
  if (!ResizeItems(array, n)) {
    QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
            static_cast<unsigned long long>(sizeof(RValue) * static_cast<size_t>(n)));
    return;
  }
  // ResizeItems has just zeroed the new block, so every element under the new length is already a
  // valid number before the loop fills it.
  array->length = n;
  for (int32_t i = 0; i < n; ++i) {
    const ArrayResultItem& item = items.begin()[i];
    if (item.text != nullptr)
      SetRValueString(&array->items[i], item.text);
    else
      SetRValueReal(&array->items[i], item.number);
  }
}

void AppendArrayElement(ScriptArray* array, const RValue* value) {
  if (array == nullptr || value == nullptr) return;
  const int32_t index = array->length;
  // INT32_MAX is ruled out first so that index + 1 cannot overflow. If there is no room the array
  // is left as it was.
  if (index == INT32_MAX || (index + 1 > array->capacity && !ResizeItems(array, index + 1))) return;
  RValue* slot = &array->items[index];
  SetRValueUndefined(slot);
  AssignRValue(slot, value);
  // The length is raised last, so it never covers a slot that is not filled yet.
  array->length = index + 1;
  if (QVObjectBase* held = RValueReferencedObject(value)) GC_WriteBarrier(array->holder, held);
}
