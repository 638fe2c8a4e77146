/*
 * Turns plain function pointers, which carry no context, into calls on a particular recorder.
 * Every slot has its own trampoline, whose template number finds the owner and entry in a
 * process-wide table. Adding a builtin claims a free slot and registers that trampoline; a call
 * then goes from the handler through the trampoline to dispatch, which records it before running
 * the action.
 */
#include "support/RecordingBuiltins.h"

#include <set>
#include <stdexcept>
#include <utility>

#include "Files/Code/RefString.h"

namespace test {

namespace {

// Which recorder and entry each trampoline reports to. Slots are taken by
// living recorders only, so two recorders never share one.
struct Slot {
  RecordingBuiltins* owner = nullptr;
  size_t entry = 0;
};
Slot g_slots[RecordingBuiltins::kMaxBuiltins];

// The registry keeps name pointers for as long as it lives, possibly past one
// recorder, so names are interned for the whole run.
const char* InternName(const std::string& name) {
  static std::set<std::string> names;
  // Set nodes stay put when others are inserted, so the pointer remains valid, and a repeated name
  // yields the same one.
  return names.insert(name).first->c_str();
}

}  // namespace

// Both payload views are filled whatever the kind, so a reader has to check kind first to know
// which one means something.
RecordedValue RecordedValue::From(const RValue& v) {
  RecordedValue r;
  r.kind = v.kind & KIND_MASK;
  r.flags = v.flags;
  r.real = v.val;
  r.bits = v.v64;
  if (r.kind == VALUE_STRING && v.pRefString != nullptr) r.text = v.pRefString->Text();
  return r;
}

template <int N>
void RecordingBuiltins::Trampoline(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  const Slot& s = g_slots[N];
  // With no owner the result stays as the caller prepared it.
  if (s.owner != nullptr) s.owner->dispatch(s.entry, result, self, other, argc, args);
}

template <int... N>
const TRoutine* RecordingBuiltins::MakeTable(std::integer_sequence<int, N...>) {
  // The expansion creates one function per number in ascending order, so table[k] reports to
  // g_slots[k].
  static const TRoutine table[] = {&RecordingBuiltins::Trampoline<N>...};
  return table;
}

RecordingBuiltins::RecordingBuiltins() = default;

RecordingBuiltins::~RecordingBuiltins() {
  for (Slot& s : g_slots)
    if (s.owner == this) s = Slot{};
}

int32_t RecordingBuiltins::add(const std::string& name, int32_t argc, Action action) {
  static const TRoutine* table = MakeTable(std::make_integer_sequence<int, kMaxBuiltins>());
  int slot = 0;
  while (slot < kMaxBuiltins && g_slots[slot].owner != nullptr) ++slot;
  if (slot == kMaxBuiltins) throw std::length_error("too many recording builtins alive at once");
  const char* interned = InternName(name);
  int32_t before = g_BuiltinCount;
  Function_Add(interned, table[slot], argc);
  // The id is taken as the last registry index, which holds only if exactly one entry was
  // appended. The slot is still unclaimed when this throws.
  if (g_BuiltinCount != before + 1) throw std::runtime_error("Function_Add did not add " + name);
  int32_t id = g_BuiltinCount - 1;
  // Reads the size before the push, which makes it the index of the entry added next.
  g_slots[slot] = Slot{this, entries_.size()};
  entries_.push_back(Entry{interned, id, std::move(action)});
  return id;
}

int32_t RecordingBuiltins::addReturning(const std::string& name, double value, int32_t argc) {
  return add(name, argc, [value](RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    result->val = value;
    result->flags = 0;
    result->kind = VALUE_REAL;
  });
}

TRoutine RecordingBuiltins::handler(int32_t id) const {
  for (const Entry& e : entries_)
    if (e.id == id) return g_BuiltinTable[id].handler;
  throw std::out_of_range("no recording builtin with id " + std::to_string(id));
}

std::vector<std::string> RecordingBuiltins::callNames() const {
  std::vector<std::string> names;
  for (const auto& c : calls_) names.push_back(c.name);
  return names;
}

void RecordingBuiltins::dispatch(size_t entry, RValue* result, CInstance* self, CInstance* other, int32_t argc,
                                 RValue* args) {
  const Entry& e = entries_[entry];
  RecordedCall call;
  call.name = e.name;
  call.id = e.id;
  call.self = self;
  call.other = other;
  call.depth = running_;
  // Copied before the action runs, since the action may change or release its arguments.
  for (int32_t i = 0; i < argc; ++i) call.args.push_back(RecordedValue::From(args[i]));
  // Recording first places an outer call ahead of the calls its action makes.
  calls_.push_back(std::move(call));
  if (e.action) {
    Action action = e.action;  // the action may add builtins and move entries_
    ++running_;
    try {
      action(result, self, other, argc, args);
    } catch (...) {
      // Without this, calls after a throwing action would be recorded one level too deep.
      --running_;
      throw;
    }
    --running_;
  }
}

}  // namespace test
