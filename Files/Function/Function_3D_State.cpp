// Render-state builtins: depth, culling, alpha test, stencil, blending, fog
// and colour writes through the state cache, plus the drawing depth and
// sprite culling. Setters ask for a value; getters read what was asked.
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_3D_Handlers.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"

namespace {

// Picks how a script argument becomes a state word: Int keeps the number as it is, Bool folds it
// to 0 or 1.
enum class Read { Int, Bool };

// Reads one element as the unsigned word the state cache stores. The index counts from whatever
// pointer is given, so the same helper serves call arguments and the elements that Spread hands
// out. In Int mode a negative number wraps: -1 becomes 0xFFFFFFFF. In Bool mode the result is 0 or
// 1 whatever the argument holds.
uint32_t Value(RValue* args, int index, Read read) {
  return read == Read::Bool ? (QVGB(args, index) ? 1u : 0u) : static_cast<uint32_t>(QVGI32(args, index));
}

// Every setter answers -1, whatever happens.
bool SetterCount(RValue* result, int32_t argc, int32_t wanted, const char* message) {
  // The answer is written before the count is tested, so the result holds a defined value on the
  // error path too. Callers must not touch the arguments when this returns false, since there may
  // be none.
  SetRValueReal(result, -1.0);
  if (argc == wanted) return true;
  QVError("%s", message);
  return false;
}

// The plain setter path: one argument, converted and stored under the given state id with no range
// check. A wrong count leaves the state as it was, because the value is read only after the count
// has passed.
void SetOne(RValue* result, int32_t argc, RValue* args, int32_t id, Read read, const char* message) {
  if (SetterCount(result, argc, 1, message)) RenderStateManager::SetRenderState(id, Value(args, 0, read));
}

// Comparison functions and stencil ops are 1 to 8.
void SetChecked(RValue* result, int32_t argc, RValue* args, int32_t id, const char* countMessage,
                const char* rangeMessage) {
  // Two separate messages are needed because the count and the value can each be wrong; in both
  // cases the cached state stays unchanged and the script gets -1.
  if (!SetterCount(result, argc, 1, countMessage)) return;
  const int32_t v = QVGI32(args, 0);
  // The test is made on the signed value, before the cast to unsigned. So 1 and 8 pass, while 0, 9
  // and -1 are refused; after the cast, -1 would be a very large number.
  if (v < 1 || v > 8) {
    QVError("%s", rangeMessage);
    return;
  }
  RenderStateManager::SetRenderState(id, static_cast<uint32_t>(v));
}

// Counterpart of SetterCount for builtins that take no arguments. The fallback is what the script
// sees after a wrong count, and also when the caller returns without writing a result of its own,
// as gpu_get_blendmode does when no mode matches. Single values use 0 as the fallback here, most
// of the array getters -1.
bool GetterCount(RValue* result, int32_t argc, double fallback, const char* message) {
  SetRValueReal(result, fallback);
  if (argc == 0) return true;
  QVError("%s", message);
  return false;
}

uint32_t State(int32_t id) { return RenderStateManager::GetRenderState(id); }

// Returns the stored word as an unsigned number, so a state holding 0xFFFFFFFF reads as 4294967295
// and not as -1.
void GetState(RValue* result, int32_t argc, int32_t id, const char* message) {
  if (GetterCount(result, argc, 0, message)) SetRValueReal(result, static_cast<double>(State(id)));
}

// Reduces any nonzero word to 1. This matters for flags that are set with Read::Int, where a
// script may have stored a 2: the getter still answers 1.
void GetFlag(RValue* result, int32_t argc, int32_t id, const char* message) {
  if (GetterCount(result, argc, 0, message)) SetRValueReal(result, State(id) != 0 ? 1.0 : 0.0);
}

constexpr const char* kCmpFunc = "Invalid argument cmp_func - should be one of the cmpfunc_* constants";
constexpr const char* kStencilOp = "Invalid argument stencil_op - should be one of the stencilop_* constants";

// Script equation constants 1 to 5 against the cache's equations.
constexpr uint32_t kEquationToCache[6] = {0, 0, 4, 1, 3, 2};
// Inverse of kEquationToCache, indexed by the cache's number. The two tables must be changed
// together or a value will not survive a set followed by a get. For example, script constant 2 is
// stored as 4, and entry 4 here gives 2 again; constant 5 is stored as 2, and entry 2 gives 5.
constexpr double kCacheToEquation[5] = {1, 3, 5, 4, 2};

// The range test guards the table lookup. Anything outside 1 to 5 is stored as 0 without an error,
// the same as constant 1, so a script that sets 9 reads back 1.
uint32_t EquationToCache(int32_t constant) { return constant >= 1 && constant <= 5 ? kEquationToCache[constant] : 0; }
// Cache values above 4 have no entry in the table and are reported as constant 1.
double CacheToEquation(uint32_t cache) { return cache <= 4 ? kCacheToEquation[cache] : 1.0; }

// Writes the four blend factors and the separate-alpha flag as one group, so that no factor from
// an earlier blend mode stays behind. Callers without separate alpha pass the colour factors twice
// and 0 for the flag. The blend equations are not touched here.
void SetFactors(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t separate) {
  RenderStateManager::SetRenderState(RS_SRCBLEND, src);
  RenderStateManager::SetRenderState(RS_DESTBLEND, dest);
  RenderStateManager::SetRenderState(RS_SRCBLENDALPHA, srcAlpha);
  RenderStateManager::SetRenderState(RS_DESTBLENDALPHA, destAlpha);
  RenderStateManager::SetRenderState(RS_SEPARATEALPHABLENDENABLE, separate);
}

// Either the arguments themselves or, with one argument, the elements of an
// array of the given length (at least `minimum`, at most `maximum`).
struct ArgsOrArray {
  // Borrowed pointer, either to the call's arguments or to the array's own storage. Nothing is
  // copied or owned, so it must be used before the array can be resized or released.
  RValue* values = nullptr;
  // Stays false in a default-made value, which is what Spread returns after reporting an error.
  // Callers test this before reading values.
  bool ok = false;
};
// Lets a builtin accept f(a, b, c, d) and f([a, b, c, d]) through the same code. It does not set
// the script's result, so each caller writes its -1 first. Element types are not checked here;
// conversion happens when the caller reads each value.
ArgsOrArray Spread(int32_t argc, RValue* args, int32_t count, int32_t minimum, int32_t maximum,
                   const char* countMessage, const char* arrayMessage) {
  // A call without arguments is turned away here, so args[0] below is read only when there is
  // exactly one argument.
  if (argc != 1 && argc != count) {
    QVError("%s", countMessage);
    return {};
  }
  if (argc == count) return {args, true};
  const ScriptArray* a = GetRValueKind(&args[0]) == VALUE_ARRAY ? args[0].pArray : nullptr;
  // The null tests come first because the length can be read only from a real array. An argument
  // that is not an array has already become null above, so it gets the same message as an array of
  // the wrong length.
  if (a == nullptr || a->items == nullptr || a->length < minimum || a->length > maximum) {
    QVError("%s", arrayMessage);
    return {};
  }
  return {a->items, true};
}

// Largest int32_t, so the upper length test in Spread can never fail for an int32_t length.
constexpr int32_t kAnyLength = 0x7FFFFFFF;

}  // namespace

void F_GpuSetZtestenable(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetOne(r, argc, args, RS_ZENABLE, Read::Int,
         "gpu_set_ztestenable() - wrong number of parameters (takes a single true/false parameter)");
}
void F_GpuSetZwriteenable(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetOne(r, argc, args, RS_ZWRITEENABLE, Read::Bool,
         "gpu_set_zwriteenable() - wrong number of parameters (takes a single true/false parameter)");
}
void F_GpuSetZfunc(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetOne(r, argc, args, RS_ZFUNC, Read::Int, "gpu_set_zfunc() - should be passed a single parameter");
}
void F_GpuSetDepth(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The drawing depth is a plain global and does not pass through the state cache. It is narrowed
  // to float, so a script that sets 0.1 reads back about 0.100000001.
  if (SetterCount(r, argc, 1, "gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)"))
    GR_Depth = static_cast<float>(QVGR(args, 0));
}
void F_GpuSetCullmode(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetOne(r, argc, args, RS_CULLMODE, Read::Int, "gpu_set_cullmode() - should be passed a single parameter");
}
void F_GpuSetAlphatestenable(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetOne(r, argc, args, RS_ALPHATESTENABLE, Read::Bool,
         "gpu_set_alphatestenable() - wrong number of parameters (takes a single true/false parameter)");
}
void F_GpuSetAlphatestref(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetOne(r, argc, args, RS_ALPHAREF, Read::Int,
         "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)");
}
void F_GpuSetBlendenable(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetOne(r, argc, args, RS_ALPHABLENDENABLE, Read::Int,
         "gpu_set_blendenable() - wrong number of parameters (takes a single true/false parameter)");
}
void F_GpuSetStencilEnable(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetOne(r, argc, args, RS_STENCILENABLE, Read::Bool, "gpu_set_stencil_enable() - should be passed a single parameter");
}
void F_GpuSetStencilFunc(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Goes through the checked path: a comparison function outside 1 to 8 is reported and the old
  // one stays in force.
  SetChecked(r, argc, args, RS_STENCILFUNC, "gpu_set_stencil_func() - should be given a single parameter", kCmpFunc);
}
void F_GpuSetStencilRef(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetOne(r, argc, args, RS_STENCILREF, Read::Int, "gpu_set_stencil_ref() - should be given a single parameter");
}
void F_GpuSetStencilReadMask(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetOne(r, argc, args, RS_STENCILMASK, Read::Int, "gpu_set_stencil_read_mask() - should be given a single parameter");
}
void F_GpuSetStencilWriteMask(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetOne(r, argc, args, RS_STENCILWRITEMASK, Read::Int,
         "gpu_set_stencil_write_mask() - should be given a single parameter");
}
void F_GpuSetStencilFail(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The three stencil operations, for fail, depth fail and pass, share the same 1 to 8 check and
  // the same range message; only the state id and the count message differ.
  SetChecked(r, argc, args, RS_STENCILFAIL, "gpu_set_stencil_fail() - should be passed a single parameter", kStencilOp);
}
void F_GpuSetStencilDepthFail(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetChecked(r, argc, args, RS_STENCILZFAIL, "gpu_set_stencil_depth_fail() - should be passed a single parameter",
             kStencilOp);
}
void F_GpuSetStencilPass(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetChecked(r, argc, args, RS_STENCILPASS, "gpu_set_stencil_pass() - should be passed a single parameter", kStencilOp);
}
void F_GpuSetSpriteCull(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The global holds the opposite of what the script passes: true stores 0, false stores 1. The
  // getter turns it round again, so both sides must change together.
  if (SetterCount(r, argc, 1, "gpu_set_sprite_cull() - should be given a single parameter"))
    g_SpriteCullDisabled = QVGB(args, 0) ? 0 : 1;
}

// Sets a whole preset: factors for colour and alpha, separate alpha off, and the equation for both
// channels. Writing the equation even when it is 0 clears one left by an earlier preset or by
// gpu_set_blendequation.
void F_GpuSetBlendmode(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!SetterCount(r, argc, 1, "gpu_set_blendmode() - should be passed a single parameter")) return;
  struct Mode {
    uint32_t src, dest, equation;
  };
  // Indexed by the script's mode number. The equation column uses the cache's numbering and not
  // the script constants: mode 4 stores equation 3, which gpu_get_blendequation reports as
  // constant 4.
  static constexpr Mode kModes[6] = {{5, 6, 0}, {5, 2, 0}, {5, 4, 0}, {1, 4, 0}, {2, 2, 3}, {5, 2, 2}};
  const int32_t mode = QVGI32(args, 0);
  // A mode outside 0 to 5 falls back to entry 0 without an error, which also keeps the table index
  // in range.
  const Mode& m = kModes[mode >= 0 && mode < 6 ? mode : 0];
  SetFactors(m.src, m.dest, m.src, m.dest, 0);
  RenderStateManager::SetRenderState(RS_BLENDOP, m.equation);
  RenderStateManager::SetRenderState(RS_BLENDOPALPHA, m.equation);
}
void F_GpuSetBlendmodeExt(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(r, -1.0);
  // Accepts two arguments or one array of at least two elements. Longer arrays pass, and only the
  // first two elements are used.
  const ArgsOrArray v =
      Spread(argc, args, 2, 2, kAnyLength, "gpu_set_blendmode_ext() - should be passed two parameters",
             "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
  if (!v.ok) return;
  const uint32_t src = Value(v.values, 0, Read::Int), dest = Value(v.values, 1, Read::Int);
  // The colour factors are repeated for alpha, which is also what lets gpu_get_blendmode recognise
  // a pair set here. The equations keep their values.
  SetFactors(src, dest, src, dest, 0);
}
void F_GpuSetBlendmodeExtSepalpha(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(r, -1.0);
  // The order is source, destination, source alpha, destination alpha. Here an array must hold
  // exactly four elements.
  const ArgsOrArray v =
      Spread(argc, args, 4, 4, 4, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
             "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
  if (!v.ok) return;
  SetFactors(Value(v.values, 0, Read::Int), Value(v.values, 1, Read::Int), Value(v.values, 2, Read::Int),
             Value(v.values, 3, Read::Int), 1);
}
// Uses one equation for colour and alpha and turns the separate-alpha flag off. The factor setters
// write that same flag, so whichever of these builtins ran last decides it.
void F_GpuSetBlendequation(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!SetterCount(r, argc, 1, "gpu_set_blendequation() - should be passed a single parameter")) return;
  const uint32_t e = EquationToCache(QVGI32(args, 0));
  RenderStateManager::SetRenderState(RS_BLENDOP, e);
  RenderStateManager::SetRenderState(RS_BLENDOPALPHA, e);
  RenderStateManager::SetRenderState(RS_SEPARATEALPHABLENDENABLE, 0);
}
void F_GpuSetBlendequationSepalpha(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!SetterCount(r, argc, 2, "gpu_set_blendequation() - should be passed two parameters")) return;
  // The first argument is the colour equation and the second the alpha equation. Each is mapped on
  // its own, so an unknown constant in one falls back to 0 without affecting the other.
  RenderStateManager::SetRenderState(RS_BLENDOP, EquationToCache(QVGI32(args, 0)));
  RenderStateManager::SetRenderState(RS_BLENDOPALPHA, EquationToCache(QVGI32(args, 1)));
  RenderStateManager::SetRenderState(RS_SEPARATEALPHABLENDENABLE, 1);
}
void F_GpuSetFog(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(r, -1.0);
  const ArgsOrArray v = Spread(
      argc, args, 4, 4, 4, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
      "gpu_set_fog() - invalid array (must be 4 values)");
  if (!v.ok) return;
  const uint32_t enable = Value(v.values, 0, Read::Int);
  RenderStateManager::SetRenderState(RS_FOGENABLE, enable);
  if (enable == 0) return;  // the colour and range keep their values
  // The top byte is forced to 0xFF, so whatever the script has in those eight bits is lost:
  // 0x0000FF is stored as 0xFF0000FF.
  RenderStateManager::SetRenderState(RS_FOGCOLOR, Value(v.values, 1, Read::Int) | 0xFF000000u);
  // The cache stores 32-bit words, so the float's bit pattern is kept and not its rounded value.
  // gpu_get_fog undoes this with BitsFloat; a numeric cast on either side would break the pair.
  RenderStateManager::SetRenderState(RS_FOGSTART, FloatBits(QVGF(v.values, 2)));
  RenderStateManager::SetRenderState(RS_FOGEND, FloatBits(QVGF(v.values, 3)));
}
void F_GpuSetColourwriteenable(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(r, -1.0);
  const ArgsOrArray v = Spread(argc, args, 4, 4, 4, "gpu_set_colourwriteenable() - should be passed four parameters",
                               "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
  if (!v.ok) return;
  uint32_t mask = 0;
  // Argument i sets bit i, and any nonzero integer counts as on. For example (1, 0, 0, 1) gives 1
  // | 8 = 9. The mask starts at 0, so channels that are off are cleared and not kept from before.
  for (int i = 0; i < 4; ++i)
    if (Value(v.values, i, Read::Int) != 0) mask |= 1u << i;
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, mask);
}

void F_GpuGetZtestenable(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetFlag(r, argc, RS_ZENABLE, "gpu_get_ztestenable() - shouldn't take any arguments");
}
void F_GpuGetZwriteenable(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetFlag(r, argc, RS_ZWRITEENABLE, "gpu_get_zwriteenable() - shouldn't take any arguments");
}
void F_GpuGetZfunc(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetState(r, argc, RS_ZFUNC, "gpu_get_zfunc() - shouldn't take any arguments");
}
void F_GpuGetDepth(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  // Reads the global that gpu_set_depth writes; the render-state cache knows nothing of this
  // value.
  if (GetterCount(r, argc, 0, "gpu_get_depth() - shouldn't take any arguments")) SetRValueReal(r, GR_Depth);
}
void F_GpuGetCullmode(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetState(r, argc, RS_CULLMODE, "gpu_get_cullmode() - shouldn't take any arguments");
}
void F_GpuGetAlphatestenable(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetFlag(r, argc, RS_ALPHATESTENABLE, "gpu_get_alphatestenable() - shouldn't take any arguments");
}
void F_GpuGetAlphatestref(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetState(r, argc, RS_ALPHAREF, "gpu_get_alphatestref() - shouldn't take any arguments");
}
void F_GpuGetBlendenable(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetFlag(r, argc, RS_ALPHABLENDENABLE, "gpu_get_blendenable() - shouldn't take any arguments");
}
void F_GpuGetStencilEnable(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetFlag(r, argc, RS_STENCILENABLE, "gpu_get_stencil_enable() - shouldn't take any arguments");
}
void F_GpuGetStencilFunc(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetState(r, argc, RS_STENCILFUNC, "gpu_get_stencil_func() - shouldn't take any arguments");
}
void F_GpuGetStencilRef(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetState(r, argc, RS_STENCILREF, "gpu_get_stencil_ref() - shouldn't take any arguments");
}
void F_GpuGetStencilReadMask(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetState(r, argc, RS_STENCILMASK, "gpu_get_stencil_read_mask() - shouldn't take any arguments");
}
void F_GpuGetStencilWriteMask(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetState(r, argc, RS_STENCILWRITEMASK, "gpu_get_stencil_write_mask() - shouldn't take any arguments");
}
void F_GpuGetStencilFail(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetState(r, argc, RS_STENCILFAIL, "gpu_get_stencil_fail() - shouldn't take any arguments");
}
void F_GpuGetStencilDepthFail(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetState(r, argc, RS_STENCILZFAIL, "gpu_get_stencil_depth_fail() - shouldn't take any arguments");
}
void F_GpuGetStencilPass(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetState(r, argc, RS_STENCILPASS, "gpu_get_stencil_pass() - shouldn't take any arguments");
}
void F_GpuGetSpriteCull(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  if (GetterCount(r, argc, 0, "gpu_get_sprite_cull() - shouldn't take any arguments"))
    SetRValueReal(r, g_SpriteCullDisabled == 0 ? 1.0 : 0.0);
}
// Works the mode back from the cached factors, since the mode number itself is not stored. The
// result is already -1 when the search starts, and stays so when nothing matches.
void F_GpuGetBlendmode(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  if (!GetterCount(r, argc, -1, "gpu_get_blendmode() - shouldn't take any arguments")) return;
  const uint32_t src = State(RS_SRCBLEND), dest = State(RS_DESTBLEND);
  // A simple mode uses the same factors for colour and alpha. If they differ, for instance after
  // gpu_set_blendmode_ext_sepalpha with 5, 6, 1, 1, there is no mode number to report and -1
  // stands.
  if (src != State(RS_SRCBLENDALPHA) || dest != State(RS_DESTBLENDALPHA)) return;
  struct Pair {
    uint32_t src, dest;
  };
  static constexpr Pair kPairs[4] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};
  // The pairs are all different, so at most one can match and the loop needs no early exit.
  // Factors 5 and 4, for example, give mode 2.
  for (int mode = 0; mode < 4; ++mode)
    if (kPairs[mode].src == src && kPairs[mode].dest == dest) SetRValueReal(r, mode);
}
void F_GpuGetBlendmodeExt(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  if (GetterCount(r, argc, -1, "gpu_get_blendmode_ext() - shouldn't take any arguments"))
    MakeRealArrayResult(r, {static_cast<double>(State(RS_SRCBLEND)), static_cast<double>(State(RS_DESTBLEND))});
}
void F_GpuGetBlendmodeExtSepalpha(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  // The elements come in the order gpu_set_blendmode_ext_sepalpha takes them, so the array can be
  // passed straight back to that setter.
  if (GetterCount(r, argc, -1, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments"))
    MakeRealArrayResult(r,
                        {static_cast<double>(State(RS_SRCBLEND)), static_cast<double>(State(RS_DESTBLEND)),
                         static_cast<double>(State(RS_SRCBLENDALPHA)), static_cast<double>(State(RS_DESTBLENDALPHA))});
}
void F_GpuGetBlendmodeSrc(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetState(r, argc, RS_SRCBLEND, "gpu_get_blendmode_src() - shouldn't take any arguments");
}
void F_GpuGetBlendmodeDest(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetState(r, argc, RS_DESTBLEND, "gpu_get_blendmode_dest() - shouldn't take any arguments");
}
void F_GpuGetBlendmodeSrcalpha(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetState(r, argc, RS_SRCBLENDALPHA, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments");
}
void F_GpuGetBlendmodeDestalpha(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  GetState(r, argc, RS_DESTBLENDALPHA, "gpu_get_blendmode_destalpha() - shouldn't take any arguments");
}
void F_GpuGetBlendequation(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  // Valid answers run from 1 to 5, so the fallback of 0 after a wrong count cannot be mistaken for
  // an equation.
  if (GetterCount(r, argc, 0, "gpu_get_blendequation() - shouldn't take any arguments"))
    SetRValueReal(r, CacheToEquation(State(RS_BLENDOP)));
}
void F_GpuGetBlendequationSepalpha(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  if (GetterCount(r, argc, -1, "gpu_get_blendequation_sepalpha() - shouldn't take any arguments"))
    MakeRealArrayResult(r, {CacheToEquation(State(RS_BLENDOP)), CacheToEquation(State(RS_BLENDOPALPHA))});
}
void F_GpuGetColourwriteenable(RValue* r, CInstance*, CInstance*, int32_t argc, RValue*) {
  if (!GetterCount(r, argc, 0, "gpu_get_colorwriteenable_r() - shouldn't take any arguments")) return;
  const uint32_t mask = State(RS_COLORWRITEENABLE);
  // Unpacks the mask bit by bit in the setter's argument order: 9 becomes [1, 0, 0, 1]. The array
  // can be given back to gpu_set_colourwriteenable as its single argument.
  MakeRealArrayResult(r, {(mask & 1) != 0 ? 1.0 : 0.0, (mask & 2) != 0 ? 1.0 : 0.0, (mask & 4) != 0 ? 1.0 : 0.0,
                          (mask & 8) != 0 ? 1.0 : 0.0});
}
void F_GpuGetFog(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  // The elements follow gpu_set_fog's order: enable, colour, start, end. Start and end are stored
  // as float bit patterns and must be turned back with BitsFloat; read as integers they would be
  // meaningless.
  MakeRealArrayResult(r, {State(RS_FOGENABLE) != 0 ? 1.0 : 0.0, static_cast<double>(State(RS_FOGCOLOR)),
                          BitsFloat(State(RS_FOGSTART)), BitsFloat(State(RS_FOGEND))});
}
