// Sampler-state builtins: each state has an all-stages and a one-stage
// setter and a stage-0 and a given-stage getter. A stage outside 0 to 7 is
// ignored without a word.
#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_3D_Handlers.h"
#include "Files/Graphics/Graphics_RenderState.h"

namespace {

// Selects how a script value becomes the stored 32-bit value and how it is turned back;
// StoredValue and Read must agree for each kind.
enum class Kind { Filter, Repeat, Int, Float, Aniso };

// One row describes one state and drives all four of its builtins, so a new state needs a row, a
// SAMPLER_BUILTINS line and its declarations.
struct SamplerState {
  // For the Filter and Repeat kinds the state numbered one higher is written as well, so the
  // partner must directly follow this one.
  int32_t state;
  Kind kind;
  const char* setAll;  // the wrong-count messages
  const char* setOne;
  const char* getZero;
  const char* getOne;
  // What the getters return for a wrong argument count, and the one-stage getter also for an
  // invalid stage.
  double getFallback;
};

constexpr const char* kAnisoRange = "gpu_set_tex_max_aniso() - value must be between 1 and 16";

bool ValidStage(int32_t stage) { return stage >= 0 && stage < SAMPLER_STAGE_COUNT; }

// The value to store; false when it is refused (anisotropy out of range).
bool StoredValue(const SamplerState& s, RValue* args, int index, uint32_t* out) {
  switch (s.kind) {
    case Kind::Filter: *out = QVGB(args, index) ? 1 : 0; return true;
    // Reversed on purpose of storage: repeat on is stored as 0 and off as 1, and Read turns it
    // back.
    case Kind::Repeat: *out = QVGB(args, index) ? 0 : 1; return true;
    // Keeps the float's bit pattern, so 0.5 is stored as 0x3F000000; a numeric cast would cut it
    // to 0.
    case Kind::Float: *out = FloatBits(QVGF(args, index)); return true;
    case Kind::Aniso: {
      const int32_t n = QVGI32(args, index);
      // A refusal goes to the console rather than through QVError, and out is left unset, so
      // callers must stop on false.
      if (n < 1 || n > 16) {
        ErrorConsole->Output("%s", kAnisoRange);
        return false;
      }
      *out = static_cast<uint32_t>(n);
      return true;
    }
    case Kind::Int: break;
  }
  *out = static_cast<uint32_t>(QVGI32(args, index));
  // Whole numbers are stored as unsigned: -1 becomes 0xFFFFFFFF and reads back as 4294967295.
  return true;
}

// Filter and repeat move their two states together.
void Store(const SamplerState& s, int32_t stage, uint32_t value) {
  RenderStateManager::SetSamplerState(stage, s.state, value);
  if (s.kind == Kind::Filter || s.kind == Kind::Repeat) RenderStateManager::SetSamplerState(stage, s.state + 1, value);
}

double Read(const SamplerState& s, int32_t stage) {
  // For the paired kinds only the first state is read, which is enough while both are written
  // together by Store.
  const uint32_t v = RenderStateManager::GetSamplerState(stage, s.state);
  switch (s.kind) {
    // Only exactly 1 counts as linear; any other stored value reads as 0.
    case Kind::Filter: return v == 1 ? 1.0 : 0.0;
    case Kind::Repeat: return v == 0 ? 1.0 : 0.0;
    case Kind::Float: return BitsFloat(v);
    default: return static_cast<double>(v);
  }
}

void SetAll(const SamplerState& s, RValue* result, int32_t argc, RValue* args) {
  // The result is -1 on success too, so a script cannot use it to detect a failure.
  SetRValueReal(result, -1.0);
  if (argc != 1) {
    QVError("%s", s.setAll);
    return;
  }
  uint32_t value = 0;
  // The value is converted once before the loop, so a refused one leaves every stage unchanged.
  if (!StoredValue(s, args, 0, &value)) return;
  for (int32_t stage = 0; stage < SAMPLER_STAGE_COUNT; ++stage) Store(s, stage, value);
}

void SetOne(const SamplerState& s, RValue* result, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  if (argc != 2) {
    QVError("%s", s.setOne);
    return;
  }
  // The anisotropy is checked before the stage.
  uint32_t value = 0;
  // Because of this order, stage 9 with an anisotropy of 20 still prints the range message, while
  // stage 9 with 4 does nothing at all.
  if (!StoredValue(s, args, 1, &value)) return;
  const int32_t stage = QVGI32(args, 0);
  if (ValidStage(stage)) Store(s, stage, value);
}

void GetZero(const SamplerState& s, RValue* result, int32_t argc) {
  // The fallback is stored first, so the error path below can simply return.
  SetRValueReal(result, s.getFallback);
  if (argc != 0) {
    QVError("%s", s.getZero);
    return;
  }
  // Stage 0 speaks for the whole state here; a stage changed through the Ext setter has to be read
  // through the Ext getter.
  SetRValueReal(result, Read(s, 0));
}

void GetOne(const SamplerState& s, RValue* result, int32_t argc, RValue* args) {
  SetRValueReal(result, s.getFallback);
  if (argc != 1) {
    QVError("%s", s.getOne);
    return;
  }
  const int32_t stage = QVGI32(args, 0);
  // An invalid stage keeps the fallback: 0 for filter and repeat, which looks the same as off, and
  // -1 for the other states.
  if (ValidStage(stage)) SetRValueReal(result, Read(s, stage));
}

constexpr SamplerState kFilter = {SS_MAGFILTER,
                                  Kind::Filter,
                                  "gpu_set_texfilter() - should be passed a single parameter",
                                  "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)",
                                  "gpu_get_texfilter() - shouldn't take any arguments",
                                  "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index",
                                  0};
constexpr SamplerState kRepeat = {SS_ADDRESSU,
                                  Kind::Repeat,
                                  "gpu_set_texrepeat() - should be passed a single parameter",
                                  "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)",
                                  "gpu_get_texrepeat() - shouldn't take any arguments",
                                  "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index",
                                  0};
constexpr SamplerState kMipFilter = {
    SS_MIPFILTER,
    Kind::Int,
    "gpu_set_texmipfilter() - should be passed a single parameter",
    "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)",
    "gpu_get_texmipfilter() - shouldn't take any arguments",
    "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index",
    -1};
// Float kind, so fractions and negative biases survive the trip through the 32-bit state.
constexpr SamplerState kMipBias = {SS_MIPBIAS,
                                   Kind::Float,
                                   "gpu_set_texmipbias() - should be passed a single parameter",
                                   "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)",
                                   "gpu_get_texmipbias() - shouldn't take any parameters",
                                   "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index",
                                   -1};
constexpr SamplerState kMinMip = {SS_MINMIP,
                                  Kind::Float,
                                  "gpu_set_texminmip() - should be passed a single parameter",
                                  "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)",
                                  "gpu_get_texminmip() - shouldn't take any parameters",
                                  "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index",
                                  -1};
constexpr SamplerState kMaxMip = {SS_MAXMIP,
                                  Kind::Float,
                                  "gpu_set_texmaxmip() - should be passed a single parameter",
                                  "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)",
                                  "gpu_get_texmaxmip() - shouldn't take any parameters",
                                  "gpu_get_texmaxmip_ext() - should take stage index",
                                  -1};
constexpr SamplerState kMaxAniso = {
    SS_MAXANISO,
    Kind::Aniso,
    "gpu_set_texmaxaniso() - should be passed a single parameter",
    "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)",
    "gpu_get_texmaxaniso() - shouldn't take any parameters",
    "gpu_get_texmaxaniso_ext() - should take stage index",
    -1};
// Int kind, so the script's number is stored as given and not reduced to 0 or 1.
constexpr SamplerState kMipEnable = {
    SS_MIPENABLE,
    Kind::Int,
    "gpu_set_texmipenable() - should be passed a single parameter",
    "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)",
    "gpu_get_texmipenable() - shouldn't take any parameters",
    "gpu_get_texmipenable_ext() - should take stage index",
    -1};

}  // namespace

// The names result, argc and args in these bodies come from the parameter list that
// BUILTIN_HANDLER supplies. GetZero takes no args because its builtin accepts none.
#define SAMPLER_BUILTINS(Name, table)                                         \
  BUILTIN_HANDLER(F_GpuSet##Name) { SetAll(table, result, argc, args); }      \
  BUILTIN_HANDLER(F_GpuSet##Name##Ext) { SetOne(table, result, argc, args); } \
  BUILTIN_HANDLER(F_GpuGet##Name) { GetZero(table, result, argc); }           \
  BUILTIN_HANDLER(F_GpuGet##Name##Ext) { GetOne(table, result, argc, args); }

// This line alone defines F_GpuSetTexfilter, F_GpuSetTexfilterExt, F_GpuGetTexfilter and
// F_GpuGetTexfilterExt; the spelling and case must match the declarations.
SAMPLER_BUILTINS(Texfilter, kFilter)
SAMPLER_BUILTINS(Texrepeat, kRepeat)
SAMPLER_BUILTINS(TexMipFilter, kMipFilter)
SAMPLER_BUILTINS(TexMipBias, kMipBias)
SAMPLER_BUILTINS(TexMinMip, kMinMip)
SAMPLER_BUILTINS(TexMaxMip, kMaxMip)
SAMPLER_BUILTINS(TexMaxAniso, kMaxAniso)
SAMPLER_BUILTINS(TexMipEnable, kMipEnable)

#undef SAMPLER_BUILTINS
