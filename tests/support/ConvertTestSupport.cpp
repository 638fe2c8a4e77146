/*
 * Backs the conversion tests with scoped switches, error and console captures, and small owners of
 * script values. The captures work through file-level pointers, because the hooks they install are
 * plain functions without a context argument. Objects can also be given a toString:
 * TestVariableNames maps the name to a fixed id, SetToString stores a shared function object under
 * that id, and FakeToString looks up the body registered for the object it is called on.
 */
#include "support/ConvertTestSupport.h"

#include <cstring>
#include <map>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Option/Option_Main.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

namespace test {

// The setting is kept as on or off: any nonzero value counts as on and comes back as 1.
StrictNumbers::StrictNumbers(bool on) : saved_(g_StrictNumberParsing != 0) { g_StrictNumberParsing = on ? 1 : 0; }
StrictNumbers::~StrictNumbers() { g_StrictNumberParsing = saved_ ? 1 : 0; }

namespace {
ErrorCapture* g_Capture = nullptr;
// Records the message; returning makes QVError return to its caller, which
// then carries on with its fallback value.
void RecordError(RuntimeErrorThrowInfo& info) {
  // A report without a message still adds an entry, so the number of messages matches the number
  // of reports.
  if (g_Capture) g_Capture->messages.push_back(info.message ? info.message : "");
}
}  // namespace

ErrorCapture::ErrorCapture() : previous_(g_Capture) {
  g_Capture = this;
  Error_SetThrower(&RecordError);
}
ErrorCapture::~ErrorCapture() {
  // Captures nest, and each one records only while it is the newest; the thrower stays installed
  // until the outermost ends.
  g_Capture = previous_;
  if (g_Capture == nullptr) Error_SetThrower(nullptr);
}

// Joins the messages in the order they came and empties the list: "x" and "y" give "x|y". A single
// empty message gives "", the same as no message at all.
std::string ErrorCapture::Take() {
  std::string all;
  for (size_t i = 0; i < messages.size(); ++i) {
    if (i) all += '|';
    all += messages[i];
  }
  messages.clear();
  return all;
}

namespace {
std::string* g_ConsoleText = nullptr;
void CaptureConsole(const char* text) {
  if (g_ConsoleText) *g_ConsoleText += text;
}
}  // namespace

ErrorConsoleCapture::ErrorConsoleCapture() {
  g_ConsoleText = &text_;
  ConsoleOutputHook.store(&CaptureConsole);
}
ErrorConsoleCapture::~ErrorConsoleCapture() {
  // The hook is removed before the pointer it writes through is cleared.
  ConsoleOutputHook.store(nullptr);
  g_ConsoleText = nullptr;
}

Str::Str(const char* text) : v(Kind(VALUE_UNDEFINED, 0)) { CreateRValueString(&v, text); }
Str::~Str() { FreeRValue(&v); }

Array::Array(std::initializer_list<RValue> items) : v(Kind(VALUE_ARRAY, 0)) {
  v.pArray = AllocScriptArray();
  int32_t i = 0;
  for (const RValue& item : items) SetArrayElement(&v, const_cast<RValue*>(&item), nullptr, i++);
}
Array::~Array() {
  // A self reference has to be gone before the array is released, since it holds no count of its
  // own.
  ArrayClear(v);
  FreeRValue(&v);
}

// Objects stay with the collector's table; the tests make few of them.
Struct::Struct() : v(Kind(VALUE_OBJECT, 0)) { v.pObj = QVObjectBase::Alloc(4, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT); }
Struct::~Struct() = default;

Instance::Instance(int32_t id) : v(Kind(VALUE_OBJECT, 0)) { v.pObj = new CInstance(id, -1); }
Instance::~Instance() = default;

const char* StringText(const RValue& v) { return v.pRefString ? v.pRefString->text : nullptr; }
const RValue* ArrayItems(const RValue& v) { return v.pArray ? v.pArray->items : nullptr; }

void ArrayAppendSelf(const RValue& v) {
  RValue self = v;  // a plain second reference: no count, the test clears it
  ScriptArray* a = v.pArray;
  // The index equals the current length, one past the last element: an array of 2 gets itself as
  // element 2.
  SetArrayElement(const_cast<RValue*>(&v), &self, nullptr, a->length);
}

// Releases the elements but keeps the length: an array of a number, a string and itself ends as
// three undefined values. Each slot is overwritten after its release, so freeing the array later
// finds nothing left in it to release again.
void ArrayClear(const RValue& v) {
  ScriptArray* a = v.pArray;
  if (a == nullptr) return;
  for (int32_t i = 0; i < a->length; ++i) {
    RValue* item = &a->items[i];
    // Only a direct reference to the same array is recognised here; any other nested array is
    // released as a normal element.
    if (item->kind == VALUE_ARRAY && item->pArray == a) {
      *item = Undefined();  // the self reference was never counted
      continue;
    }
    FreeRValue(item);
    *item = Undefined();
  }
}

void SetImmutable(const RValue& v) { v.pArray->flags |= ARRAY_FLAG_IMMUTABLE; }
CInstance* AsInstance(const RValue& v) { return reinterpret_cast<CInstance*>(v.pObj); }

std::string TextOf(const RValue& v) {
  TextBlock text(16);
  text.Append(&v);
  // Copied out by length, since the text block ends with this function.
  return std::string(text.Text(), text.Length());
}

namespace {
constexpr int32_t kToStringId = 100777;
std::map<QVObjectBase*, std::function<std::string(QVObjectBase*)>>& ToStrings() {
  static std::map<QVObjectBase*, std::function<std::string(QVObjectBase*)>> m;
  return m;
}
// Answers the text registered for self; leaves the result alone otherwise.
void FakeToString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  auto it = ToStrings().find(reinterpret_cast<QVObjectBase*>(self));
  // With no body registered, the caller keeps whatever the result held before the call.
  if (it == ToStrings().end()) return;
  std::string text = it->second(reinterpret_cast<QVObjectBase*>(self));
  SetRValueString(result, text.c_str());
}
FunctionObject* FakeFunction() {
  // Made once and used for every object; the bodies differ only through the map, which is keyed by
  // self.
  static FunctionObject* f = [] {
    auto* fn = new FunctionObject();
    fn->m_builtin = reinterpret_cast<void*>(&FakeToString);
    return fn;
  }();
  return f;
}

}  // namespace

TestVariableNames::TestVariableNames() {
  Variable_InitNameTables(0, 8);
  for (const char* name : {"@@unused@@", "a", "b", "c", "hidden"}) Variable_RegisterName(name);
  // Must be the id SetToString stores under, or a read by name would not find the member.
  Variable_MapName("toString", kToStringId);
}
TestVariableNames::~TestVariableNames() { Variable_FreeNameTables(); }

// The object gets a member holding the fake function, which the real
// variable read finds; calling it answers the body's text.
void SetToString(QVObjectBase* object, std::function<std::string(QVObjectBase*)> body) {
  RValue* slot = object->FindOrAllocSlot(kToStringId);
  slot->pObj = FakeFunction();
  slot->flags = ERV_Default;
  slot->kind = VALUE_OBJECT;
  // Assigning through the key means a second SetToString on the same object replaces its body.
  ToStrings()[object] = std::move(body);
}
// Drops the bodies only. The member stays in the object, and calling it then leaves the result
// untouched.
void ClearToStrings() { ToStrings().clear(); }

}  // namespace test
