// Interpreter benchmark: assembled workloads run through VM_Execute; for each
// the time per iteration and the instructions executed per second. Every
// workload checks its own result, so a broken interpreter cannot look fast.
#include "Host/Thread/Thread.h"
#include "Platform/MemoryManager.h"
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Function/Function_Array.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "support/Assembler.h"

namespace {

// ---- instruction counting ----------------------------------------------------
// A counting run decodes its own copy of the words through wrappers around
// every handler; the timed runs use plain decodings.

uint64_t g_Executed = 0;
VMHandler g_Real[32];
VMHandler g_RealSpecial[VM_SPECIAL_COUNT];

template <int N>
uint8_t* Counted(uint32_t w, uint8_t* sp, const uint32_t* op, VMExecContext* ctx) {
  ++g_Executed;
  return g_Real[N](w, sp, op, ctx);
}
template <int N>
uint8_t* CountedSpecial(uint32_t w, uint8_t* sp, const uint32_t* op, VMExecContext* ctx) {
  ++g_Executed;
  return g_RealSpecial[N](w, sp, op, ctx);
}
template <int... N>
void InstallCounting(std::integer_sequence<int, N...>) {
  ((g_VMHandlerTable[N] = Counted<N>), ...);
}
template <int... N>
void InstallCountingSpecial(std::integer_sequence<int, N...>) {
  ((g_VMSpecialHandlers[N] = g_RealSpecial[N] != nullptr ? CountedSpecial<N> : nullptr), ...);
}

void CountingOn() {
  memcpy(g_Real, g_VMHandlerTable, sizeof g_Real);
  memcpy(g_RealSpecial, g_VMSpecialHandlers, sizeof g_RealSpecial);
  InstallCounting(std::make_integer_sequence<int, 32>());
  InstallCountingSpecial(std::make_integer_sequence<int, VM_SPECIAL_COUNT>());
}
void CountingOff() {
  memcpy(g_VMHandlerTable, g_Real, sizeof g_Real);
  memcpy(g_VMSpecialHandlers, g_RealSpecial, sizeof g_RealSpecial);
}

// ---- programs ----------------------------------------------------------------------

struct Program {
  std::vector<uint32_t> words;
  std::unique_ptr<CCode> code;
};

// Both copies of a program: one for counting, one for timing.
struct Workload {
  const char* name;
  int iterations;
  Program counted, timed;
  std::function<bool(const RValue&)> check;
};

test::Assembler g_Asm;

void Build(Program& p, const std::string& source, int32_t locals) {
  p.words = g_Asm.assemble(source).words;
  p.code = std::make_unique<CCode>(-1);
  p.code->body = new VMCodeBlock(p.words.data(), static_cast<int32_t>(p.words.size() * 4), locals, 0);
  p.code->localsCount = locals;
  p.code->name = "bench";
}

RValue RunOnce(CCode* code) {
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNSET;
  VM_Execute(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
  return result;
}

// ---- builtins the workloads call ---------------------------------------------------

int64_t g_Calls = 0;
FunctionObject* g_Function = nullptr;

void F_Arg0(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  if (g_ArgumentCount > 0) {
    *result = g_Arguments[0];
  }
}
void F_Count(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  ++g_Calls;
  result->val = 1.0;
  result->flags = 0;
  result->kind = VALUE_REAL;
}
void F_TheFunction(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  result->v64 = 0;
  result->pObj = g_Function;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
}

bool IsNumber(const RValue& v, double expected) { return GetRValueKind(&v) == VALUE_REAL && v.val == expected; }

}  // namespace

int main() {
  // As the runner starts: pools on before anything else allocates.
  MemoryManager::EnablePools();
  host::MarkMainThread();
  VM_InitHandlers();
  Function_Add("bench_arg0", F_Arg0, 0);
  Function_Add("bench_count", F_Count, -1);
  Function_Add("bench_function", F_TheFunction, 0);
  Function_Add("array_create", F_ArrayCreate, -1);
  int32_t arg0 = -1, count = -1, function = -1, arrayCreate = -1;
  Function_Find("array_create", &arrayCreate);
  Function_Find("bench_arg0", &arg0);
  Function_Find("bench_count", &count);
  Function_Find("bench_function", &function);
  g_Asm.bindFunction("arg0", arg0).bindFunction("count", count).bindFunction("the_function", function);
  g_Asm.bindFunction("array_create", arrayCreate);
  g_Asm.bindFunction("fib", 100000);
  g_Asm.bindVariable("i", 100001).bindVariable("sum", 100002).bindVariable("x", 100003).bindVariable("s", 100004);
  g_Asm.bindVariable("f", 100005);

  // fib(n) as a script: n comes from the running call's argument 0.
  const char* fibSource =
      "    call.i arg0 0\n    push.e 2\n    set.i.v lt\n    bf recurse\n    call.i arg0 0\n    ret.v\n"
      "recurse:\n"
      "    call.i arg0 0\n    push.e 1\n    sub.i.v\n    call.i fib 1\n"
      "    call.i arg0 0\n    push.e 2\n    sub.i.v\n    call.i fib 1\n"
      "    add.v.v\n    ret.v\n";
  CScript fibScript;
  Program fibBody;
  Build(fibBody, fibSource, 0);
  fibScript.code = fibBody.code.release();
  fibScript.name = "fib";
  CScript* table[] = {&fibScript};
  ScriptTable.items = table;
  ScriptTable.count = 1;
  ScriptTable.capacity = 1;

  g_Function = new FunctionObject();
  g_Function->m_builtin = reinterpret_cast<void*>(&F_Count);

  std::vector<Workload> workloads;
  auto add = [&](const char* name, int iterations, const std::string& source, int32_t locals,
                 std::function<bool(const RValue&)> check) {
    workloads.emplace_back();
    Workload& w = workloads.back();
    w.name = name;
    w.iterations = iterations;
    Build(w.counted, source, locals);
    Build(w.timed, source, locals);
    w.check = std::move(check);
  };

  add("fib(27) by script calls", 3, "push.e 27\nconv.i.v\ncall.i fib 1\nret.v", 0,
      [](const RValue& r) { return IsNumber(r, 196418); });
  add("sum 0..10^7 in a local", 3,
      "push.e 0\nconv.i.v\npop.v.v local.sum\npush.e 0\nconv.i.v\npop.v.v local.i\n"
      "loop:\n"
      "push.l.v local.sum\npush.l.v local.i\nadd.v.v\npop.v.v local.sum\n"
      "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
      "push.l.v local.i\npush.d 10000000\nset.d.v le\nbt loop\n"
      "push.l.v local.sum\nret.v\n",
      8, [](const RValue& r) { return IsNumber(r, 50000005000000.0); });
  add("double arithmetic, 10^6 steps", 3,
      "push.d 1\nconv.d.v\npop.v.v local.x\npush.e 0\nconv.i.v\npop.v.v local.i\n"
      "loop:\n"
      "push.l.v local.x\npush.d 1.0000001\nmul.d.v\npush.d 0.5\nadd.d.v\npush.d 3\ndiv.d.v\npop.v.v local.x\n"
      "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
      "push.l.v local.i\npush.d 1000000\nset.d.v lt\nbt loop\n"
      "push.l.v local.x\nret.v\n",
      8, [](const RValue& r) {
        double x = 1;
        for (int i = 0; i < 1000000; ++i) x = (x * 1.0000001 + 0.5) / 3;
        return IsNumber(r, x);
      });
  add("string concatenation, 10^5 pieces", 1,
      "push.e 7\nconv.i.s\nconv.s.v\npop.v.v local.s\npush.e 1\nconv.i.v\npop.v.v local.i\n"
      "loop:\n"
      "push.l.v local.s\npush.e 7\nconv.i.s\nadd.s.v\npop.v.v local.s\n"
      "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
      "push.l.v local.i\npush.d 100000\nset.d.v lt\nbt loop\n"
      "push.l.v local.s\nret.v\n",
      8, [](const RValue& r) {
        if (GetRValueKind(&r) != VALUE_STRING || r.pRefString == nullptr) return false;
        const char* t = r.pRefString->Text();
        size_t n = strlen(t);
        for (size_t k = 0; k < n; ++k)
          if (t[k] != '7') return false;
        return n == 100000;
      });
  add("10^6 builtin calls by id", 3,
      "push.e 0\nconv.i.v\npop.v.v local.i\n"
      "loop:\n"
      "push.l.v local.i\ncall.i count 1\npopz.v\n"
      "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
      "push.l.v local.i\npush.d 1000000\nset.d.v lt\nbt loop\n"
      "push.l.v local.i\nret.v\n",
      8, [](const RValue& r) { return IsNumber(r, 1000000); });
  add("10^6 call.v of a function value", 3,
      "call.i the_function 0\npop.v.v local.f\npush.e 0\nconv.i.v\npop.v.v local.i\n"
      "loop:\n"
      "push.e 0\nconv.i.v\npush.l.v local.f\ncall.v 0\npopz.v\n"
      "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
      "push.l.v local.i\npush.d 1000000\nset.d.v lt\nbt loop\n"
      "push.l.v local.i\nret.v\n",
      8, [](const RValue& r) { return IsNumber(r, 1000000); });
  // Reads of one element of a 1000-element array of zeros, summed.
  add("10^7 array element reads", 1,
      "push.e 1000\nconv.i.v\ncall.i array_create 1\npop.v.v local.x\n"
      "push.e 0\nconv.i.v\npop.v.v local.sum\npush.e 0\nconv.i.v\npop.v.v local.i\n"
      "loop:\n"
      "push.l.v local.sum\npush.l.v local.x\npush.i 999\npushaf\nadd.v.v\npop.v.v local.sum\n"
      "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
      "push.l.v local.i\npush.d 10000000\nset.d.v lt\nbt loop\n"
      "push.l.v local.i\nret.v\n",
      8, [](const RValue& r) { return IsNumber(r, 10000000); });

  int failures = 0;
  printf("%-36s %14s %16s\n", "workload", "ms/iteration", "instructions/s");
  for (Workload& w : workloads) {
    // The counting run (also the first check).
    CountingOn();
    g_Executed = 0;
    g_Calls = 0;
    RValue first = RunOnce(w.counted.code.get());
    CountingOff();
    uint64_t executed = g_Executed;
    bool ok = w.check(first);
    FreeRValue(&first);

    double total = 0;
    for (int k = 0; k < w.iterations && ok; ++k) {
      g_Calls = 0;
      auto start = std::chrono::steady_clock::now();
      RValue r = RunOnce(w.timed.code.get());
      auto end = std::chrono::steady_clock::now();
      total += std::chrono::duration<double>(end - start).count();
      ok = w.check(r);
      FreeRValue(&r);
    }
    if (!ok) {
      printf("%-36s %14s %16s\n", w.name, "FAILED", "-");
      ++failures;
      continue;
    }
    double perIteration = total / w.iterations;
    printf("%-36s %14.2f %16.3e\n", w.name, perIteration * 1000.0, static_cast<double>(executed) / perIteration);
  }

  ScriptTable = {};
  GC_FreeObjectSlot(g_Function, false);
  return failures == 0 ? 0 : 1;
}
