#pragma once
// Callable values for native callers (time sources, deferred calls): method
// objects whose native entry runs a test's action. Up to 16 per test; the
// objects are left to the collector when the holder goes: an engine record
// that held one (a time source's callback holder) may still reach it until
// the collector takes both.
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include <utility>

class CInstance;

namespace test {

class NativeCallbacks {
 public:
  using Action = std::function<void(int32_t argc, RValue** args)>;
  static constexpr int kSlots = 16;

  NativeCallbacks() { Current() = this; }
  ~NativeCallbacks() { Current() = nullptr; }  // a later call runs nothing
  NativeCallbacks(const NativeCallbacks&) = delete;
  NativeCallbacks& operator=(const NativeCallbacks&) = delete;

  // A method value whose call appends name to calls() and runs the action.
  RValue Make(const std::string& name, Action action = nullptr) {
    const int slot = static_cast<int>(objects_.size());
    auto* f = new FunctionObject();
    f->m_nativeMethod = reinterpret_cast<void*>(Entries()[slot]);
    objects_.push_back(f);
    names_.push_back(name);
    actions_.push_back(std::move(action));
    RValue v;
    v.pObj = f;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
  }
  const std::vector<std::string>& calls() const { return calls_; }
  size_t Count(const std::string& name) const {
    size_t n = 0;
    for (const std::string& c : calls_) n += c == name ? 1 : 0;
    return n;
  }
  void clear() { calls_.clear(); }

 private:
  using Entry = void (*)(CInstance*, CInstance*, RValue*, int32_t, RValue**);
  template <int N>
  static void Run(CInstance*, CInstance*, RValue*, int32_t argc, RValue** args) {
    NativeCallbacks* self = Current();
    if (self == nullptr || N >= static_cast<int>(self->names_.size())) return;
    self->calls_.push_back(self->names_[N]);
    if (self->actions_[N]) self->actions_[N](argc, args);
  }
  template <int... N>
  static const Entry* Table(std::integer_sequence<int, N...>) {
    static const Entry table[] = {&Run<N>...};
    return table;
  }
  static const Entry* Entries() { return Table(std::make_integer_sequence<int, kSlots>()); }
  static NativeCallbacks*& Current() {
    static NativeCallbacks* current = nullptr;
    return current;
  }
  std::vector<FunctionObject*> objects_;
  std::vector<std::string> names_;
  std::vector<Action> actions_;
  std::vector<std::string> calls_;
};

}  // namespace test
