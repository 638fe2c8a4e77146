// Object-world benchmark: event lookups and with-iterator walks per second
// over 1,000 and 10,000 instances of 50 object types with three-level
// parents, and instances stepped per second (a step event of a few
// instructions, with no locals and with two) at 1,000, 10,000 and 50,000
// instances.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "Files/Code/Code_Main.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Host/Thread/Thread.h"
#include "Platform/MemoryManager.h"
#include "support/Assembler.h"

namespace {

constexpr int32_t kTypes = 50;
constexpr int32_t kStep = 3;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Builds the globals the object code works on and puts them back on destruction. The type table,
// the current room and the code block point into this struct's members, so only one World may
// exist at a time and its vectors of types and words must not be resized after construction.
struct World {
  std::vector<CObjectType*> types;
  std::vector<CInstance*> instances;
  CRoom room;
  std::vector<uint32_t> words;
  std::unique_ptr<CCode> code;
  CEvent step{};

  // withLocals: the step stores two locals and reads them back, as most
  // event code does.
  explicit World(int32_t count, bool withLocals = false) {
    // Roots 0-9 own the step event; 10-29 are their children, 30-49 grandchildren.
    words = test::Assembler()
                .assemble(withLocals ? "push.e 1\nconv.i.v\npop.v.v local.100001\npush.l.v local.100001\npush.e 2\n"
                                       "add.i.v\npop.v.v local.100002\npush.l.v local.100002\npopz.v\nexit.i"
                                     : "push.e 1\npush.e 2\nadd.i.v\npopz.v\nexit.i")
                .words;
    code = std::make_unique<CCode>(-1);
    // Matches the two local ids the longer program stores to; the short one uses none.
    code->localsCount = withLocals ? 2 : 0;
    // The block refers to the words in place and takes their length in bytes, four per word.
    code->body = new VMCodeBlock(words.data(), static_cast<int32_t>(words.size() * 4), 0, 0);
    types.assign(kTypes, nullptr);
    ObjectTypeTable.types = types.data();
    ObjectTypeTable.count = kTypes;
    for (int32_t i = 0; i < kTypes; ++i) {
      auto* t = new CObjectType();
      t->m_index = i;
      // A parent has a lower index with the same last digit, so each chain ends at a root: 45 goes
      // to 25, then 15, then 5.
      t->m_parentIndex = i < 10 ? -1 : i - 10 * (i < 30 ? 1 : 2);
      types[static_cast<size_t>(i)] = t;
      // The roots share one event, passed by address; its code is filled in after the loop.
      if (i < 10) t->m_events.Insert(Event_Key(kStep, 0), &step);
    }
    step.code = code.get();
    // Linking needs the table set and every parent index assigned, so it follows the loop.
    Object_LinkTypes();
    g_CurrentRoom = &room;
    // Points at the link to fill next: first the room's list head, then the last instance's next
    // field. Instances are thus appended in creation order with no special case for the first.
    CInstance** tail = &room.activeInstances;
    for (int32_t n = 0; n < count; ++n) {
      // Types are dealt out in turn, so 1,000 instances give 20 of each type.
      CInstance* i = CInstance::Create(100000 + n, n % kTypes, true, 0, 0);
      i->i_flags |= INSTANCE_ALIVE;
      instances.push_back(i);
      *tail = i;
      tail = &i->i_nextInRoom;
    }
  }
  // Instances go first, then the event lists, then the types, while the global table still refers
  // to them. The globals are reset last, since they point at members about to be destroyed.
  ~World() {
    for (CInstance* i : instances) GC_FreeObjectSlot(i, false);
    Object_FreeEventLists();
    for (CObjectType* t : types) delete t;
    ObjectTypeTable = ObjectTypeTableRecord{};
    g_CurrentRoom = nullptr;
  }
};

// Times a hit and a miss for each instance. With 1,000 instances, 200 rounds make 400,000 lookups.
void Lookups(int32_t count) {
  World w(count);
  const auto start = std::chrono::steady_clock::now();
  int64_t found = 0, lookups = 0;
  for (int round = 0; round < 200; ++round) {
    for (CInstance* i : w.instances) {
      found += Object_FindEvent(i->i_objindex, kStep, 0, nullptr) != nullptr;
      // No type is given event 8, so this lookup has nothing to find.
      found += Object_FindEvent(i->i_objindex, 8, 0, nullptr) != nullptr;
      lookups += 2;
    }
  }
  const double s = Seconds(start);
  printf("event lookups, %6d instances: %12.0f /s (%lld found)\n", count, lookups / s, static_cast<long long>(found));
}

// Each round walks every type once, so 20 rounds make 1,000 walks whatever the instance count; the
// instances visited are counted apart.
void Walks(int32_t count) {
  World w(count);
  const auto start = std::chrono::steady_clock::now();
  int64_t visited = 0, walks = 0;
  for (int round = 0; round < 20; ++round) {
    for (int32_t target = 0; target < kTypes; ++target) {
      WithIterator it;
      WithIterator_Init(&it, target, nullptr, nullptr, 0);
      for (CInstance* i = WithIterator_Next(&it); i != nullptr; i = WithIterator_Next(&it)) {
        ++visited;
        WithIterator_Skip(&it);
      }
      ++walks;
    }
  }
  const double s = Seconds(start);
  printf("with walks,    %6d instances: %12.0f walks/s, %12.0f instances/s\n", count, walks / s, visited / s);
}

// The step as the frame runs it (a pass over the objects listed for the
// event), and over the room's whole active list.
void Steps(int32_t count, bool withLocals) {
  World w(count, withLocals);
  const char* what = withLocals ? "with 2 locals" : "no locals";
  // The pass reads these lists, so they are built once the world is complete, and before the clock
  // starts.
  Object_BuildEventLists();
  const int rounds = 20;
  auto start = std::chrono::steady_clock::now();
  // Each round begins a new pass, so that cost is part of the time.
  for (int round = 0; round < rounds; ++round) Object_RunEventPass(kStep, 0, EventPass_Begin());
  double s = Seconds(start);
  printf("step pass,     %6d instances, %-13s: %12.0f instances/s\n", count, what,
         static_cast<double>(count) * rounds / s);
  start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) RunEventOnAllInstances(kStep, 0);
  s = Seconds(start);
  printf("all instances, %6d instances, %-13s: %12.0f instances/s\n", count, what,
         static_cast<double>(count) * rounds / s);
}

}  // namespace

int main() {
  MemoryManager::EnablePools();
  host::MarkMainThread();
  VM_InitHandlers();
  g_CodeExecutionEnabled = true;
  // Each call destroys its World before returning, so the next size starts from reset globals.
  for (int32_t n : {1000, 10000}) Lookups(n);
  for (int32_t n : {1000, 10000}) Walks(n);
  for (const bool withLocals : {false, true}) {
    for (int32_t n : {1000, 10000, 50000}) Steps(n, withLocals);
  }
  return 0;
}
