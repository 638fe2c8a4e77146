#include "Files/Debug/Overlay/DbgRef.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/ScopedRValue.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Json.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/WeakRef.h"
#include "Files/Variable/Variable_BuiltIn.h"

DbgRefTable g_DbgRefs;
int32_t g_DbgCallbackCounter = 0;

namespace {

// A stored name is at most this many bytes: names built from names (a
// reference indexed by itself doubles its name) would otherwise grow
// without end. A longer one is cut at a character boundary and ends "...".
constexpr size_t kNameLimit = 1024;
constexpr char kCut[] = "...";

std::string Capped(std::string name) {
  if (name.size() <= kNameLimit) return name;
  size_t keep = kNameLimit - (sizeof kCut - 1);
  // Never split a UTF-8 sequence: back off over its continuation bytes.
  while (keep > 0 && (static_cast<uint8_t>(name[keep]) & 0xC0) == 0x80) --keep;
  name.resize(keep);
  return name + kCut;
}

std::string NameWithIndex(const char* base, int32_t index) {
  std::string name = base != nullptr ? base : "";
  if (index >= 0) name += "@" + std::to_string(index);
  return Capped(std::move(name));
}
std::string NameWithRef(const std::string& base, const DbgRef* second) {
  return Capped(second != nullptr ? base + "@" + second->name : base);
}

// One evaluation or assignment reads at most kStepLimit references and
// nests at most kDepthLimit deep: a reference built on itself (its parent
// and its index both the last one) would take 2^n reads, and a long chain
// would exhaust the stack. Past either bound the whole evaluation fails.
constexpr int32_t kDepthLimit = 64;
constexpr int32_t kStepLimit = 1024;
struct EvaluationBudget {
  int32_t depth = 0;
  int32_t steps = 0;
  bool exhausted = false;
};
EvaluationBudget s_Budget;

// Held while one reference is read; ok() is false once a bound is passed.
class BudgetStep {
 public:
  BudgetStep() : outermost_(s_Budget.depth == 0) {
    if (outermost_) s_Budget = EvaluationBudget{};
    ++s_Budget.depth;
    if (++s_Budget.steps > kStepLimit || s_Budget.depth > kDepthLimit) s_Budget.exhausted = true;
  }
  ~BudgetStep() { --s_Budget.depth; }
  BudgetStep(const BudgetStep&) = delete;
  BudgetStep& operator=(const BudgetStep&) = delete;
  bool ok() const { return !s_Budget.exhausted; }
  // The outermost step answers for the whole evaluation.
  bool outermost() const { return outermost_; }

 private:
  bool outermost_;
};

// The owner link: a weak reference in the owner's list, itself rooted so the
// collector keeps it while the owner may die.
WeakRef* WeakOwner(QVObjectBase* owner) {
  if (owner == nullptr) return nullptr;
  auto* weak = new WeakRef();
  weak->m_target = owner;
  AddWeakRef(owner, weak);
  GC_AddRoot(weak);
  return weak;
}

// The index of a root reference: its own, or its index reference's value;
// false once the evaluation has passed its bounds.
bool RootIndex(const DbgRef* ref, int32_t* index) {
  *index = ref->arrayIndex;
  if (ref->indexRef != nullptr) {
    ScopedRValue v;
    if (DbgRef_Evaluate(ref->indexRef, &v.v)) *index = RValueToInt32(&v.v);
  }
  return !s_Budget.exhausted;
}

QVObjectBase* OwnerOf(const DbgRef* ref) { return ref->owner != nullptr ? ref->owner->m_target : nullptr; }

// Element `index` of an array value; an index past the end fails quietly.
bool ReadElement(RValue* array, int32_t index, RValue* out) {
  if (index != ARRAY_INDEX_NONE && (index < 0 || array->pArray == nullptr || index >= array->pArray->length))
    return false;
  return GetVariableArrayElement(out, array, nullptr, index, false, false);
}

}  // namespace

DbgRef* DbgRef_At(int32_t index) {
  if (index < 0 || index >= g_DbgRefs.count) return nullptr;
  return g_DbgRefs.items[index];
}

int32_t DbgRef_Register(DbgRef* ref) {
  // Every slot below firstFree is taken, so a search starts there and each
  // slot is passed over once in the table's life.
  DbgRefTable& t = g_DbgRefs;
  while (t.firstFree < t.count && t.items[t.firstFree] != nullptr) ++t.firstFree;
  if (t.firstFree < t.count) {
    t.items[t.firstFree] = ref;
    return t.firstFree++;
  }
  if (t.count >= t.capacity) {
    const int32_t capacity = std::max(t.count, 10) * 3 / 2;
    auto** items = static_cast<DbgRef**>(std::realloc(t.items, sizeof(DbgRef*) * size_t(capacity)));
    if (items == nullptr) std::abort();
    t.items = items;
    t.capacity = capacity;
  }
  t.items[t.count] = ref;
  t.firstFree = t.count + 1;
  return t.count++;
}

int32_t DbgRef_Create(const char* name, QVObjectBase* owner, int32_t variableId, int32_t arrayIndex) {
  auto* ref = new DbgRef();
  ref->owner = WeakOwner(owner);
  ref->variableId = variableId;
  ref->arrayIndex = arrayIndex;
  ref->name = NameWithIndex(name, arrayIndex);
  return DbgRef_Register(ref);
}

int32_t DbgRef_CreateIndexedVariable(const char* name, QVObjectBase* owner, int32_t variableId, int32_t indexRef) {
  auto* ref = new DbgRef();
  ref->owner = WeakOwner(owner);
  ref->variableId = variableId;
  ref->indexRef = DbgRef_At(indexRef);
  ref->name = NameWithRef(name != nullptr ? name : "", ref->indexRef);
  return DbgRef_Register(ref);
}

int32_t DbgRef_CreateElement(int32_t parent, int32_t arrayIndex) {
  return DbgRef_CreateMember(parent, -1, arrayIndex);
}

int32_t DbgRef_CreateMember(int32_t parent, int32_t variableId, int32_t arrayIndex) {
  auto* ref = new DbgRef();
  ref->parent = DbgRef_At(parent);
  ref->variableId = variableId;
  ref->arrayIndex = arrayIndex;
  ref->name = NameWithIndex(ref->parent != nullptr ? ref->parent->name.c_str() : "", arrayIndex);
  return DbgRef_Register(ref);
}

int32_t DbgRef_CreateIndexed(int32_t parent, int32_t indexRef) {
  auto* ref = new DbgRef();
  ref->parent = DbgRef_At(parent);
  ref->indexRef = DbgRef_At(indexRef);
  ref->name = NameWithRef(ref->parent != nullptr ? ref->parent->name : "", ref->indexRef);
  return DbgRef_Register(ref);
}

namespace {

// The owner a root reference names and its index there; null once the
// evaluation has passed its bounds, or with the owner gone.
QVObjectBase* RootTarget(const DbgRef* ref, int32_t* index) { return RootIndex(ref, index) ? OwnerOf(ref) : nullptr; }

// The index a member reference names in its parent's value: its own, or
// its index reference's value, the parent then an array; false where that
// cannot be read.
bool MemberIndex(const DbgRef* ref, const RValue* parent, int32_t* index) {
  *index = ref->arrayIndex;
  if (ref->indexRef == nullptr) return true;
  ScopedRValue i;
  if (GetRValueKind(parent) != VALUE_ARRAY || !DbgRef_Evaluate(ref->indexRef, &i.v)) return false;
  *index = RValueToInt32(&i.v);
  return true;
}

bool Evaluate(const DbgRef* ref, RValue* out) {
  int32_t index = 0;
  if (ref->parent == nullptr) {
    QVObjectBase* owner = RootTarget(ref, &index);
    return owner != nullptr && Variable_GetValue(owner, ref->variableId, index, out, 0, 0);
  }
  ScopedRValue parent;
  if (!DbgRef_Evaluate(ref->parent, &parent.v) || !MemberIndex(ref, &parent.v, &index)) return false;
  switch (GetRValueKind(&parent.v)) {
    case VALUE_ARRAY: return ReadElement(&parent.v, index, out);
    case VALUE_OBJECT:
      return parent.v.pObj != nullptr && Variable_GetValue(parent.v.pObj, ref->variableId, index, out, 0, 0);
    default: return false;
  }
}

bool Assign(const DbgRef* ref, RValue* value) {
  int32_t index = 0;
  if (ref->parent == nullptr) {
    QVObjectBase* owner = RootTarget(ref, &index);
    return owner != nullptr && Variable_SetValue(owner, ref->variableId, index, value);
  }
  ScopedRValue parent;
  // The element is written in the array the parent holds, never in a copy
  // made for the write, so the edit reaches the game's own array.
  if (!DbgRef_Evaluate(ref->parent, &parent.v) || !MemberIndex(ref, &parent.v, &index)) return false;
  switch (GetRValueKind(&parent.v)) {
    case VALUE_ARRAY:
      if (index == ARRAY_INDEX_NONE) return DbgRef_Assign(ref->parent, value);
      if (index < 0) return false;
      SetArrayElement(&parent.v, value, nullptr, index);
      return true;
    case VALUE_OBJECT:
      return parent.v.pObj != nullptr && Variable_SetValue(parent.v.pObj, ref->variableId, index, value);
    default: return false;
  }
}

}  // namespace

bool DbgRef_Evaluate(const DbgRef* ref, RValue* out) {
  if (ref == nullptr) return false;
  const BudgetStep step;
  if (!step.ok()) return false;
  const bool read = Evaluate(ref, out);
  if (!step.outermost() || !s_Budget.exhausted) return read;
  // A step past the bounds failed somewhere inside: no value at all.
  FreeRValue(out);
  SetRValueUndefined(out);
  return false;
}

bool DbgRef_Assign(const DbgRef* ref, RValue* value) {
  if (ref == nullptr) return false;
  const BudgetStep step;
  if (!step.ok()) return false;
  return Assign(ref, value) && !s_Budget.exhausted;
}

void DbgRef_WriteJson(const DbgRef* ref, json_object* object) {
  if (ref == nullptr || object == nullptr) return;
  ScopedRValue v;
  if (!DbgRef_Evaluate(ref, &v.v)) return;
  json_object_object_add(object, ref->name.c_str(), RValueToJson(ref->name.c_str(), &v.v));
}

void DbgRef_ReadJson(const DbgRef* ref, const char* key, json_object* value) {
  if (ref == nullptr || key == nullptr || ref->name != key) return;
  ScopedRValue v;
  JsonToRValue(&v.v, key, value);
  DbgRef_Assign(ref, &v.v);
}

void DbgRef_FreeAll() {
  for (int32_t i = 0; i < g_DbgRefs.count; ++i) {
    DbgRef* ref = g_DbgRefs.items[i];
    if (ref == nullptr) continue;
    if (ref->owner != nullptr) {
      GC_RemoveRoot(ref->owner);
      ref->owner->ReleaseWeakRefs();
    }
    delete ref;
  }
  std::free(g_DbgRefs.items);
  g_DbgRefs = DbgRefTable{};
  g_DbgCallbackCounter = 0;
}
