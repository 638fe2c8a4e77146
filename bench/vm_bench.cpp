// Interpreter benchmark: assembled workloads run through VM_Execute; for each
// the time per iteration and the instructions executed per second. Every
// workload checks its own result, so a broken interpreter cannot look fast.
// When lua5.4 (and luajit) are installed, the same algorithms run as the Lua
// scripts in bench/lua, in rounds interleaved with the workload's own runs,
// and the ratio of the times is printed per workload: the median of the
// rounds' ratios and their range. LuaJIT runs with its compiler off, as the
// interpreter it is. Both sides time by the process's CPU clock (the scripts'
// os.clock): on a busy machine a wall clock would charge the other
// processes' turns to whichever side was preempted more.
#include "BenchStats.h"
#include "Host/Thread/Thread.h"
#include "Platform/MemoryManager.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "support/Assembler.h"

namespace {

// ---- instruction counting ----------------------------------------------------
// A counting run decodes its own copy of the words through wrappers around
// every handler; the timed runs use plain decodings.

uint64_t g_Executed = 0;
VMHandler g_Real[32];
VMHandler g_RealSpecial[VM_SPECIAL_COUNT];

// Pairs of successive instructions, for choosing what to run inline: each
// instruction by its mnemonic and target kind (variable ids, constants and
// call ids left out).
bool g_CountPairs = false;
std::unordered_map<uint64_t, std::string> g_Names;
std::map<std::pair<std::string, std::string>, uint64_t> g_Pairs;
const std::string* g_Previous = nullptr;

std::string ShortName(uint32_t w, const uint32_t* op) {
  std::vector<uint32_t> words{w};
  for (int32_t k = 4; k < VM_InstructionLength(w); k += 4) words.push_back(op[k / 4 - 1]);
  std::string text;
  try {
    text = test::Disassemble(words);
  } catch (...) {
    return "?";
  }
  text.erase(0, text.find_first_not_of(" \t"));
  std::string name = text.substr(0, text.find_first_of(" \n"));
  const size_t at = text.find(' ');
  if (at != std::string::npos) {
    const std::string operand = text.substr(at + 1, text.find_first_of(" \n", at + 1) - at - 1);
    const size_t dot = operand.find('.');
    if (dot != std::string::npos)
      name += " " + operand.substr(0, dot) + (operand.find("[]") != std::string::npos ? "[]" : "");
  }
  return name;
}

void NotePair(uint32_t w, const uint32_t* op) {
  const uint64_t key = static_cast<uint64_t>(w) << 32 | (VM_InstructionLength(w) > 4 ? op[0] & 0xF8000000u : 0);
  auto found = g_Names.find(key);
  if (found == g_Names.end()) found = g_Names.emplace(key, ShortName(w, op)).first;
  if (g_Previous != nullptr) ++g_Pairs[{*g_Previous, found->second}];
  g_Previous = &found->second;
}

template <int N>
uint8_t* Counted(uint32_t w, uint8_t* sp, const uint32_t* op, VMExecContext* ctx) {
  ++g_Executed;
  if (g_CountPairs) NotePair(w, op);
  return g_Real[N](w, sp, op, ctx);
}
template <int N>
uint8_t* CountedSpecial(uint32_t w, uint8_t* sp, const uint32_t* op, VMExecContext* ctx) {
  ++g_Executed;
  if (g_CountPairs) NotePair(w, op);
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
  const char* lua;  // the script of bench/lua running the same algorithm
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

// A script the workloads call, in two copies like the workloads themselves.
struct Callee {
  Program counted, timed;
  CScript countedScript, timedScript;

  void Build(const char* name, const std::string& source, int32_t locals) {
    ::Build(counted, source, locals);
    ::Build(timed, source, locals);
    countedScript.code = counted.code.release();  // the script owns its code
    countedScript.name = name;
    timedScript.code = timed.code.release();
    timedScript.name = name;
  }
  CScript* Get(bool counting) { return counting ? &countedScript : &timedScript; }
};

CInstance* g_Self = nullptr;

RValue RunOnce(CCode* code) {
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNSET;
  VM_Execute(code, g_Self, g_Self, &result, nullptr, 0, nullptr);
  return result;
}

// Milliseconds per iteration of a Lua script of bench/lua run by the given
// interpreter command, or a negative number when it is missing or the
// script fails its own check.
double LuaMilliseconds(const char* interpreter, const char* script) {
  const std::string command = std::string(interpreter) + " " KOVRA_BENCH_DIR "/lua/" + script + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char line[64] = {};
  const bool read = fgets(line, sizeof line, pipe) != nullptr;
  const int status = pclose(pipe);
  char* end = nullptr;
  const double ms = read ? strtod(line, &end) : -1;
  return status == 0 && end != line ? ms : -1;
}

// The reference interpreters, each checked once for being there.
struct Reference {
  const char* name;
  const char* command;
  bool present;
};

bool Installed(const char* command) {
  const std::string probe = std::string(command) + " -e '' >/dev/null 2>&1";
  return system(probe.c_str()) == 0;
}

// ---- builtins the workloads call ---------------------------------------------------

int64_t g_Calls = 0;
FunctionObject* g_Function = nullptr;
QVObjectBase* g_Struct = nullptr;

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

void F_TheStruct(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  result->v64 = 0;
  result->pObj = g_Struct;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
}

bool IsNumber(const RValue& v, double expected) { return GetRValueKind(&v) == VALUE_REAL && v.val == expected; }

}  // namespace

// With an argument, only the workloads whose name contains it run ("" for
// all); with a second argument "once", each runs once, uncounted and without
// Lua (for instruction counts under a profiler); a number there is the count
// of interleaved rounds against the references (5 when not given); "pairs"
// there counts the successive instruction pairs of the counting runs and
// prints the most frequent over the workloads run, untimed.
int main(int argc, char** argv) {
  const char* only = argc > 1 && argv[1][0] != 0 ? argv[1] : nullptr;
  const bool once = argc > 2 && strcmp(argv[2], "once") == 0;
  g_CountPairs = argc > 2 && strcmp(argv[2], "pairs") == 0;
  const int rounds = argc > 2 && !once && atoi(argv[2]) > 0 ? atoi(argv[2]) : 5;
  // As the runner starts: pools on before anything else allocates.
  MemoryManager::EnablePools();
  host::MarkMainThread();
  VM_InitHandlers();
  Function_Add("bench_count", F_Count, -1);
  Function_Add("bench_function", F_TheFunction, 0);
  Function_Add("bench_struct", F_TheStruct, 0);
  int32_t count = -1, function = -1, theStruct = -1;
  Function_Find("bench_count", &count);
  Function_Find("bench_function", &function);
  Function_Find("bench_struct", &theStruct);
  g_Asm.bindFunction("count", count).bindFunction("the_function", function);
  g_Asm.bindFunction("the_struct", theStruct);
  g_Asm.bindFunction("fib", 100000).bindFunction("fib_locals", 100001).bindFunction("four_locals", 100002);
  g_Asm.bindVariable("argument0", g_BuiltinVariableFirstGlobal + 2);
  g_Asm.bindVariable("i", 100001).bindVariable("sum", 100002).bindVariable("x", 100003).bindVariable("s", 100004);
  g_Asm.bindVariable("f", 100005).bindVariable("m", 100006).bindVariable("a", 100007).bindVariable("j", 100008);
  g_Asm.bindVariable("b", 100009).bindVariable("c", 100010).bindVariable("d", 100011).bindVariable("g", 100012);

  // fib(n) as a script: n comes from the running call's argument 0.
  const char* fibSource =
      "    push.v argument.argument0\n    push.e 2\n    set.i.v lt\n    bf recurse\n    push.v argument.argument0\n    ret.v\n"
      "recurse:\n"
      "    push.v argument.argument0\n    push.e 1\n    sub.i.v\n    call.i fib 1\n"
      "    push.v argument.argument0\n    push.e 2\n    sub.i.v\n    call.i fib 1\n"
      "    add.v.v\n    ret.v\n";
  // The same with 8 locals declared, as every real package declares them.
  const std::string fibLocalsSource = [&] {
    std::string text = fibSource;
    for (size_t at = text.find("call.i fib 1"); at != std::string::npos; at = text.find("call.i fib 1", at + 1))
      text.replace(at, strlen("call.i fib 1"), "call.i fib_locals 1");
    return text;
  }();
  // four_locals(x): x, x + 1, x + 2 and x + 3 stored in locals a to d, then
  // read back into their sum: a callee whose every call uses its own locals.
  const char* fourLocalsSource =
      "    push.v argument.argument0\n    pop.v.v local.a\n"
      "    push.v argument.argument0\n    push.e 1\n    add.i.v\n    pop.v.v local.b\n"
      "    push.v argument.argument0\n    push.e 2\n    add.i.v\n    pop.v.v local.c\n"
      "    push.v argument.argument0\n    push.e 3\n    add.i.v\n    pop.v.v local.d\n"
      "    push.l.v local.a\n    push.l.v local.b\n    add.v.v\n    push.l.v local.c\n    add.v.v\n"
      "    push.l.v local.d\n    add.v.v\n    ret.v\n";
  Callee fib, fibLocals, fourLocals, methodCallee, methodLocalsCallee, methodFourLocalsCallee;
  fib.Build("fib", fibSource, 0);
  fibLocals.Build("fib_locals", fibLocalsSource, 8);
  fourLocals.Build("four_locals", fourLocalsSource, 4);
  methodCallee.Build("method", "push.v argument.argument0\nret.v\n", 0);
  methodLocalsCallee.Build("method_locals", "push.v argument.argument0\nret.v\n", 8);
  methodFourLocalsCallee.Build("method_four_locals", fourLocalsSource, 4);
  CScript* table[] = {nullptr, nullptr, nullptr};
  ScriptTable.items = table;
  ScriptTable.count = 3;
  ScriptTable.capacity = 3;

  g_Function = new FunctionObject();
  g_Function->m_builtin = reinterpret_cast<void*>(&F_Count);
  // A struct whose member m is a script method answering its argument,
  // whose member f does the same declaring 8 locals, and whose member g is
  // four_locals as a method.
  auto* method = new FunctionObject();
  auto* methodLocals = new FunctionObject();
  auto* methodFourLocals = new FunctionObject();
  // The counting run decodes the callees it reaches with the counting
  // handlers: the timed runs call copies of their own.
  auto useCallees = [&](bool counting) {
    table[0] = fib.Get(counting);
    table[1] = fibLocals.Get(counting);
    table[2] = fourLocals.Get(counting);
    method->m_script = methodCallee.Get(counting);
    methodLocals->m_script = methodLocalsCallee.Get(counting);
    methodFourLocals->m_script = methodFourLocalsCallee.Get(counting);
  };
  useCallees(false);
  g_Struct = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  RValue* member = g_Struct->FindOrAllocSlot(100006);
  member->pObj = method;
  member->flags = ERV_Default;
  member->kind = VALUE_OBJECT;
  member = g_Struct->FindOrAllocSlot(100005);
  member->pObj = methodLocals;
  member->flags = ERV_Default;
  member->kind = VALUE_OBJECT;
  member = g_Struct->FindOrAllocSlot(100012);
  member->pObj = methodFourLocals;
  member->flags = ERV_Default;
  member->kind = VALUE_OBJECT;

  std::vector<Workload> workloads;
  auto add = [&](const char* name, const char* lua, int iterations, const std::string& source, int32_t locals,
                 std::function<bool(const RValue&)> check) {
    workloads.emplace_back();
    Workload& w = workloads.back();
    w.name = name;
    w.lua = lua;
    w.iterations = iterations;
    Build(w.counted, source, locals);
    Build(w.timed, source, locals);
    w.check = std::move(check);
  };

  add("fib(27) by script calls", "fib.lua", 3, "push.e 27\nconv.i.v\ncall.i fib 1\nret.v", 0,
      [](const RValue& r) { return IsNumber(r, 196418); });
  add("fib(27), callee with 8 locals", "fib_locals.lua", 3, "push.e 27\nconv.i.v\ncall.i fib_locals 1\nret.v", 0,
      [](const RValue& r) { return IsNumber(r, 196418); });
  add("sum 0..10^7 in a local", "sum.lua", 3,
      "push.e 0\nconv.i.v\npop.v.v local.sum\npush.e 0\nconv.i.v\npop.v.v local.i\n"
      "loop:\n"
      "push.l.v local.sum\npush.l.v local.i\nadd.v.v\npop.v.v local.sum\n"
      "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
      "push.l.v local.i\npush.d 10000000\nset.d.v le\nbt loop\n"
      "push.l.v local.sum\nret.v\n",
      8, [](const RValue& r) { return IsNumber(r, 50000005000000.0); });
  add("double arithmetic, 10^6 steps", "double.lua", 3,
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
  add("string concatenation, 10^5 pieces", "concat.lua", 1,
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
  add("10^6 builtin calls by id", "builtin_calls.lua", 3,
      "push.e 0\nconv.i.v\npop.v.v local.i\n"
      "loop:\n"
      "push.l.v local.i\ncall.i count 1\npopz.v\n"
      "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
      "push.l.v local.i\npush.d 1000000\nset.d.v lt\nbt loop\n"
      "push.l.v local.i\nret.v\n",
      8, [](const RValue& r) { return IsNumber(r, 1000000); });
  add("10^6 call.v of a function value", "value_calls.lua", 3,
      "call.i the_function 0\npop.v.v local.f\npush.e 0\nconv.i.v\npop.v.v local.i\n"
      "loop:\n"
      "push.e 0\nconv.i.v\npush.l.v local.f\ncall.v 0\npopz.v\n"
      "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
      "push.l.v local.i\npush.d 1000000\nset.d.v lt\nbt loop\n"
      "push.l.v local.i\nret.v\n",
      8, [](const RValue& r) { return IsNumber(r, 1000000); });
  add("10^7 array element reads", "array_reads.lua", 3,
      "push.e 0\nconv.i.v\npop.v.v local.j\n"
      "fill:\n"
      "push.l.v local.j\npush.l.v local.j\nconv.v.i\npop.v.v local.a[]\n"
      "push.l.v local.j\npush.e 1\nadd.i.v\npop.v.v local.j\n"
      "push.l.v local.j\npush.d 1024\nset.d.v lt\nbt fill\n"
      "push.e 0\nconv.i.v\npop.v.v local.sum\npush.e 0\nconv.i.v\npop.v.v local.i\n"
      "loop:\n"
      "push.l.v local.sum\npush.l.v local.i\npush.e 1023\nand.i.v\nconv.v.i\npush.v local.a[]\nadd.v.v\n"
      "pop.v.v local.sum\n"
      "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
      "push.l.v local.i\npush.d 10000000\nset.d.v lt\nbt loop\n"
      "push.l.v local.sum\nret.v\n",
      8, [](const RValue& r) { return IsNumber(r, 5114877120.0); });
  add("10^6 method calls, s.m(i)", "method_calls.lua", 3,
      "call.i the_struct 0\npop.v.v local.s\npush.e 0\nconv.i.v\npop.v.v local.sum\npush.e 0\nconv.i.v\n"
      "pop.v.v local.i\n"
      "loop:\n"
      "push.l.v local.sum\npush.l.v local.i\npush.l.v local.s\npush.l.v local.s\npush.v stacktop.m\ncall.v 1\n"
      "add.v.v\npop.v.v local.sum\n"
      "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
      "push.l.v local.i\npush.d 1000000\nset.d.v lt\nbt loop\n"
      "push.l.v local.sum\nret.v\n",
      8, [](const RValue& r) { return IsNumber(r, 499999500000.0); });
  add("10^6 calls s.f(i), method with 8 locals", "method_calls_locals.lua", 3,
      "call.i the_struct 0\npop.v.v local.s\npush.e 0\nconv.i.v\npop.v.v local.sum\npush.e 0\nconv.i.v\n"
      "pop.v.v local.i\n"
      "loop:\n"
      "push.l.v local.sum\npush.l.v local.i\npush.l.v local.s\npush.l.v local.s\npush.v stacktop.f\ncall.v 1\n"
      "add.v.v\npop.v.v local.sum\n"
      "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
      "push.l.v local.i\npush.d 1000000\nset.d.v lt\nbt loop\n"
      "push.l.v local.sum\nret.v\n",
      8, [](const RValue& r) { return IsNumber(r, 499999500000.0); });
  add("10^6 calls s.g(i), method using 4 locals", "method_four_locals.lua", 3,
      "call.i the_struct 0\npop.v.v local.s\npush.e 0\nconv.i.v\npop.v.v local.sum\npush.e 0\nconv.i.v\n"
      "pop.v.v local.i\n"
      "loop:\n"
      "push.l.v local.sum\npush.l.v local.i\npush.l.v local.s\npush.l.v local.s\npush.v stacktop.g\ncall.v 1\n"
      "add.v.v\npop.v.v local.sum\n"
      "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
      "push.l.v local.i\npush.d 1000000\nset.d.v lt\nbt loop\n"
      "push.l.v local.sum\nret.v\n",
      8, [](const RValue& r) { return IsNumber(r, 2000004000000.0); });
  add("10^6 calls of a callee using 4 locals", "four_locals.lua", 3,
      "push.e 0\nconv.i.v\npop.v.v local.sum\npush.e 0\nconv.i.v\npop.v.v local.i\n"
      "loop:\n"
      "push.l.v local.sum\npush.l.v local.i\ncall.i four_locals 1\nadd.v.v\npop.v.v local.sum\n"
      "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
      "push.l.v local.i\npush.d 1000000\nset.d.v lt\nbt loop\n"
      "push.l.v local.sum\nret.v\n",
      8, [](const RValue& r) { return IsNumber(r, 2000004000000.0); });
  add("10^6 instance variable updates", "instance_vars.lua", 3,
      "push.e 0\nconv.i.v\npop.v.v self.x\npush.e 0\nconv.i.v\npop.v.v local.i\n"
      "loop:\n"
      "push.v self.x\npush.e 1\nadd.i.v\npop.v.v self.x\n"
      "push.l.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
      "push.l.v local.i\npush.d 1000000\nset.d.v lt\nbt loop\n"
      "push.v self.x\nret.v\n",
      8, [](const RValue& r) { return IsNumber(r, 1000000); });

  // The instance the workloads run as (its variables are the last workload's).
  g_Self = new CInstance(100000, -1);

  Reference references[] = {{"Lua 5.4", "lua5.4", false}, {"LuaJIT -joff", "luajit -joff", false}};
  if (!once && !g_CountPairs) {
    for (Reference& ref : references) ref.present = Installed(ref.command);
  }
  int failures = 0;
  printf("%-36s %14s %16s", "workload", "ms/iteration", "instructions/s");
  for (const Reference& ref : references) {
    if (ref.present) printf(" %14s %-20s", (std::string(ref.name) + " ms").c_str(), "ratio [range]");
  }
  printf("\n");
  for (Workload& w : workloads) {
    if (only != nullptr && strstr(w.name, only) == nullptr) continue;
    if (once) {
      RValue r = RunOnce(w.timed.code.get());
      printf("%-36s %s\n", w.name, w.check(r) ? "ok" : "FAILED");
      failures += w.check(r) ? 0 : 1;
      FreeRValue(&r);
      continue;
    }
    // The counting run (also the first check).
    CountingOn();
    useCallees(true);
    g_Executed = 0;
    g_Calls = 0;
    RValue first = RunOnce(w.counted.code.get());
    CountingOff();
    useCallees(false);
    uint64_t executed = g_Executed;
    bool ok = w.check(first);
    FreeRValue(&first);
    g_Previous = nullptr;
    if (g_CountPairs) {
      printf("%-36s %s, %llu instructions\n", w.name, ok ? "ok" : "FAILED", static_cast<unsigned long long>(executed));
      failures += ok ? 0 : 1;
      continue;
    }

    // Rounds: the workload's own runs, then each reference's, so that a
    // change of the machine's load falls on both sides of a ratio.
    std::vector<double> own;
    std::vector<double> refMs[2], ratios[2];
    for (int round = 0; round < rounds && ok; ++round) {
      double total = 0;
      for (int k = 0; k < w.iterations && ok; ++k) {
        g_Calls = 0;
        const std::clock_t start = std::clock();
        RValue r = RunOnce(w.timed.code.get());
        const std::clock_t end = std::clock();
        total += static_cast<double>(end - start) / CLOCKS_PER_SEC;
        ok = w.check(r);
        FreeRValue(&r);
      }
      const double ms = total * 1000.0 / w.iterations;
      own.push_back(ms);
      for (int k = 0; k < 2; ++k) {
        if (!references[k].present) continue;
        const double lua = LuaMilliseconds(references[k].command, w.lua);
        if (lua <= 0) continue;
        refMs[k].push_back(lua);
        ratios[k].push_back(ms / lua);
      }
    }
    if (!ok) {
      printf("%-36s %14s %16s\n", w.name, "FAILED", "-");
      ++failures;
      continue;
    }
    const double perIteration = bench::Median(own);
    printf("%-36s %14.2f %16.3e", w.name, perIteration, static_cast<double>(executed) / (perIteration / 1000.0));
    for (int k = 0; k < 2; ++k) {
      if (!references[k].present) continue;
      if (ratios[k].empty()) {
        printf(" %14s %-20s", "-", "failed");
        continue;
      }
      const bench::Spread r = bench::SpreadOf(ratios[k]);
      char text[64];
      snprintf(text, sizeof text, "%.2fx [%.2f-%.2f]", r.median, r.low, r.high);
      printf(" %14.2f %-20s", bench::Median(refMs[k]), text);
    }
    printf("\n");
  }

  if (g_CountPairs) {
    std::vector<std::pair<uint64_t, std::pair<std::string, std::string>>> sorted;
    for (const auto& [pair, count] : g_Pairs) sorted.push_back({count, pair});
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t k = 0; k < sorted.size() && k < 30; ++k)
      printf("%14llu  %s -> %s\n", static_cast<unsigned long long>(sorted[k].first), sorted[k].second.first.c_str(),
             sorted[k].second.second.c_str());
  }

  ScriptTable = {};
  GC_FreeObjectSlot(g_Function, false);
  GC_FreeObjectSlot(g_Struct, false);
  GC_FreeObjectSlot(method, false);
  GC_FreeObjectSlot(methodLocals, false);
  GC_FreeObjectSlot(g_Self, false);
  return failures == 0 ? 0 : 1;
}
