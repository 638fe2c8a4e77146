/*
 * Turns a struct into text and walks its members for a callback. StructText_Build prints the
 * struct's own members through AppendMembers and AppendValue, then the accessor members found up
 * its prototype chain. StructText_ForEachMember walks the same chain but hands out copies, leaving
 * out hidden members and methods. Both pass the struct itself to an accessor, even when a
 * prototype holds it, and both limit the walk so that a looped chain ends.
 */
#include "Files/ScriptObject/StructText.h"

#include <cstdint>

#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kChainLimit = 10000;

bool IsInternalName(const char* name) { return name != nullptr && name[0] == '@' && name[1] == '@'; }

// A member's copy and the nesting depth of its print, undone also when a
// report unwinds through the print.
class MemberPrint {
 public:
  // The copy starts as undefined so the destructor can release it even when a getter reports an
  // error before writing a value.
  MemberPrint() {
    SetRValueUndefined(&copy);
    ++g_TextNestingDepth;
  }
  ~MemberPrint() {
    FreeRValue(&copy);
    --g_TextNestingDepth;
  }
  MemberPrint(const MemberPrint&) = delete;
  MemberPrint& operator=(const MemberPrint&) = delete;
  RValue copy;
};

// Undefined and already visited values are settled first, without a copy or a deeper nesting
// level. The visited test looks at the stored value, so it comes before any accessor runs.
void AppendValue(StringBuilder* out, QVObjectBase* object, RValue* slot) {
  if (GetRValueKind(slot) == VALUE_UNDEFINED) {
    out->Append("undefined");
    return;
  }
  if (slot->kind == VALUE_OBJECT && slot->pObj != nullptr && TextVisitedSet_Contains(slot->pObj)) {
    out->Append("\"Warning: recursive struct found\"");
    return;
  }
  MemberPrint print;
  if (IsPropertyAccessorValue(slot)) GetAccessorProperty(&print.copy, slot, object, ARRAY_INDEX_NONE);
  else AssignRValue(&print.copy, slot);  // an ownerless array takes the current owner here
  TextBlock text(256);
  if (text.Append(&print.copy)) out->Append(text.Text());
}

// `holder` owns the map being walked, while `object` is the struct being printed. `first` is
// shared between calls, so the comma also falls correctly between the members of two holders.
void AppendMembers(StringBuilder* out, QVObjectBase* object, QVObjectBase* holder, bool propertiesOnly, bool* first) {
  if (holder->m_members == nullptr) return;
  holder->m_members->ForEach([&](int32_t id, RValue* slot) {
    if (slot == nullptr || GetRValueKind(slot) == VALUE_UNSET) return;
    if (VM_IsStaticMark(id)) return;
    if (propertiesOnly && !IsPropertyAccessorValue(slot)) return;
    const char* name = Variable_GetName(id);
    if (name == nullptr || IsInternalName(name)) return;
    if (!*first) out->Append(", ");
    *first = false;
    out->Append(name);
    out->Append(" : ");
    AppendValue(out, object, slot);
  });
}

}  // namespace

// Two members a and b holding undefined give "{ a : undefined, b : undefined }"; a null or empty
// struct gives the two brackets with two spaces between them.
void StructText_Build(RValue* result, QVObjectBase* object) {
  StringBuilder text;
  text.Reserve(4);
  text.Append("{ ");
  bool first = true;
  if (object != nullptr) {
    AppendMembers(&text, object, object, false, &first);
    int32_t guard = kChainLimit;
    for (QVObjectBase* p = object->m_prototype; p != nullptr && guard-- > 0; p = p->m_prototype)
      AppendMembers(&text, object, p, true, &first);
  }
  text.Append(" }");
  SetRValueString(result, text.Text());
}

namespace {

// True when a holder nearer the struct than `holder` has its own member `id`,
// which then hides the one further up the chain.
bool HiddenByNearerMember(QVObjectBase* object, QVObjectBase* holder, int32_t id) {
  // An unset slot hides nothing, but a set one does even if the visit itself leaves it out, such
  // as a method. The loop needs no step limit because the caller reached `holder` along this same
  // chain.
  for (QVObjectBase* nearer = object; nearer != nullptr && nearer != holder; nearer = nearer->m_prototype) {
    if (nearer->m_members == nullptr) continue;
    RValue* slot = nearer->m_members->Find(id);
    if (slot != nullptr && GetRValueKind(slot) != VALUE_UNSET) return true;
  }
  return false;
}

}  // namespace

void StructText_ForEachMember(QVObjectBase* object, MemberVisit visit, void* context) {
  if (object == nullptr || visit == nullptr) return;
  int32_t guard = kChainLimit;
  for (QVObjectBase* holder = object; holder != nullptr && guard-- > 0; holder = holder->m_prototype) {
    if (holder->m_members == nullptr) continue;
    holder->m_members->ForEach([&](int32_t id, RValue* slot) {
      if (slot == nullptr || GetRValueKind(slot) == VALUE_UNSET || VM_IsStaticMark(id)) return;
      if (holder != object && HiddenByNearerMember(object, holder, id)) return;
      const char* name = Variable_GetName(id);
      if (name == nullptr || IsInternalName(name)) return;
      RValue value;
      SetRValueUndefined(&value);
      if (IsPropertyAccessorValue(slot)) GetAccessorProperty(&value, slot, object, ARRAY_INDEX_NONE);
      else AssignRValue(&value, slot);  // an ownerless array takes the current owner here
      // Tested on the copy, so an accessor whose getter returns a function is left out as well.
      const bool isMethod =
          value.kind == VALUE_OBJECT && value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_FUNCTION;
      if (!isMethod) visit(context, name, &value);
      FreeRValue(&value);
    });
  }
}
