// The "3D.." group's registrar, state snapshots, the scissor and the flushes.
#include "Files/Function/Function_3D.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Debug/Debug_EventLog.h"
#include "Files/Function/Function_3D_Handlers.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Game/Game_Load.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map.h"

namespace {

// Ties a map key to a state id. The states are kept as 32-bit values; `isFloat` marks those whose
// bits are a float, and a wrong flag would turn a number into its bit pattern or the reverse.
struct StateKey {
  const char* key;
  int32_t id;
  bool isFloat;
};
// These keys are matched whole. gpu_get_state writes them and gpu_set_state reads them from this
// same table, so a map from one can be handed to the other, and a changed spelling would make maps
// that scripts fill by hand lose that entry silently.
constexpr StateKey kRenderKeys[] = {
    {"blendenable", RS_ALPHABLENDENABLE, false},
    {"ztestenable", RS_ZENABLE, false},
    {"zfunc", RS_ZFUNC, false},
    {"zwriteenable", RS_ZWRITEENABLE, false},
    {"fogenable", RS_FOGENABLE, false},
    {"fogcolor", RS_FOGCOLOR, false},
    {"fogstart", RS_FOGSTART, true},
    {"fogend", RS_FOGEND, true},
    {"cullmode", RS_CULLMODE, false},
    {"srcblend", RS_SRCBLEND, false},
    {"destblend", RS_DESTBLEND, false},
    {"srcblendalpha", RS_SRCBLENDALPHA, false},
    {"destblendalpha", RS_DESTBLENDALPHA, false},
    {"sepalphaenable", RS_SEPARATEALPHABLENDENABLE, false},
    {"colorwriteenable", RS_COLORWRITEENABLE, false},
    {"alphatestenable", RS_ALPHATESTENABLE, false},
    {"alphatestref", RS_ALPHAREF, false},
    {"alphatestfunc", RS_ALPHAFUNC, false},
    {"stencilenable", RS_STENCILENABLE, false},
    {"stencilfunc", RS_STENCILFUNC, false},
    {"stencilref", RS_STENCILREF, false},
    {"stencilreadmask", RS_STENCILMASK, false},
    {"stencilwritemask", RS_STENCILWRITEMASK, false},
    {"stencilfail", RS_STENCILFAIL, false},
    {"stencilzfail", RS_STENCILZFAIL, false},
    {"stencilpass", RS_STENCILPASS, false},
};
// Each of these is followed by a stage number in the map, as in "magfilter0". No entry may be the
// beginning of another, because ApplyMapEntry stops at the first prefix that matches.
constexpr StateKey kSamplerPrefixes[] = {
    {"magfilter", SS_MAGFILTER, false}, {"minfilter", SS_MINFILTER, false}, {"mipfilter", SS_MIPFILTER, false},
    {"addressu", SS_ADDRESSU, false},   {"addressv", SS_ADDRESSV, false},   {"mipmip", SS_MINMIP, true},
    {"maxmip", SS_MAXMIP, true},        {"mipbias", SS_MIPBIAS, true},      {"maxaniso", SS_MAXANISO, false},
    {"mipenable", SS_MIPENABLE, false},
};
// An entry added to or dropped from either table has to be counted here too.
static_assert(std::size(kRenderKeys) == 26 && std::size(kSamplerPrefixes) == 10);

// Turns stored state bits into the number a script sees: 0x3F800000 becomes 1.0 for a float state
// but 1065353216 for an integer one. Integer states are widened as unsigned, so a colour with its
// top bit set comes out positive.
double StateNumber(uint32_t value, bool isFloat) {
  return isFloat ? static_cast<double>(BitsFloat(value)) : static_cast<double>(value);
}

// The reverse of StateNumber. The map value is passed as a one-element argument list, hence index
// 0, and is converted by the same QVGF and QVGI32 readers that the handlers here use for script
// arguments.
uint32_t ReadStateValue(RValue* value, bool isFloat) {
  return isFloat ? FloatBits(QVGF(value, 0)) : static_cast<uint32_t>(QVGI32(value, 0));
}

// Looks for an exact render key first and then for a sampler prefix, and sets at most one state. A
// key that matches neither is ignored without an error, so a map may hold unrelated entries.
void ApplyMapEntry(const char* key, RValue* value) {
  for (const StateKey& k : kRenderKeys) {
    if (strcmp(key, k.key) == 0) {
      RenderStateManager::SetRenderState(k.id, ReadStateValue(value, k.isFloat));
      return;
    }
  }
  for (const StateKey& p : kSamplerPrefixes) {
    // Only the prefix is compared, which leaves `key + n` pointing at the stage digits.
    const size_t n = strlen(p.key);
    if (strncmp(key, p.key, n) != 0) continue;
    // Leading digits only; none reads as stage 0. Long digit runs are
    // clamped before they can overflow.
    int64_t stage = 0;
    // The bound is tested before each digit is taken, so reading stops as soon as the stage is out
    // of range. Text after the digits is not looked at: "addressu2x" sets stage 2.
    for (const char* c = key + n; *c >= '0' && *c <= '9' && stage < SAMPLER_STAGE_COUNT; ++c)
      stage = stage * 10 + (*c - '0');
    const uint32_t v = ReadStateValue(value, p.isFloat);
    // Here an out-of-range stage is dropped; it is not moved to the nearest valid one.
    if (stage >= 0 && stage < SAMPLER_STAGE_COUNT)
      RenderStateManager::SetSamplerState(static_cast<int32_t>(stage), p.id, v);
    return;
  }
}

}  // namespace

// Pushing and popping are left wholly to RenderStateManager; neither handler writes to the
// script's result or looks at its arguments.
void F_GpuPushState(RValue*, CInstance*, CInstance*, int32_t, RValue*) { RenderStateManager::PushState(); }

void F_GpuPopState(RValue*, CInstance*, CInstance*, int32_t, RValue*) { RenderStateManager::PopState(false); }

// Copies the current render and sampler states into a new ds_map and returns its index. The map is
// not released here, so it lives on after the call and each call makes another one.
void F_GpuGetState(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  // Stays the answer if the new map cannot be found; the index replaces it only once the map is
  // filled.
  SetRValueReal(result, -1.0);
  // Held from the creation of the map to the end of the fill, so code that takes the same lock
  // never meets a half-filled map.
  DsLockScope lock(g_DsLock);
  const int32_t index = CreateDsMap(0);
  CDsMap* map = FindDsMap(index);
  if (map == nullptr) return;
  for (const StateKey& k : kRenderKeys)
    CDsMap::AddFromC(map, k.key, nullptr, StateNumber(RenderStateManager::GetRenderState(k.id), k.isFloat));
  char key[256];
  // Adds ten entries for each stage, from "magfilter0" on, next to the 26 render entries. The
  // longest prefix has nine letters, so the key buffer has ample room for the number.
  for (const StateKey& p : kSamplerPrefixes) {
    for (int32_t stage = 0; stage < SAMPLER_STAGE_COUNT; ++stage) {
      snprintf(key, sizeof key, "%s%d", p.key, stage);
      CDsMap::AddFromC(map, key, nullptr, StateNumber(RenderStateManager::GetSamplerState(stage, p.id), p.isFloat));
    }
  }
  SetRValueReal(result, index);
}

// Applies the entries of a ds_map one by one, in the order the map yields them. States without an
// entry keep their value, so a script can pass a map with just the few it wants to change.
void F_GpuSetState(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // No path below replaces this value: the script gets -1 after a successful call as well.
  SetRValueReal(result, -1.0);
  if (argc != 1) {
    QVError("gpu_set_state() - wrong number of arguments - should take ds_map");
    return;
  }
  // The lock covers the lookup and the whole walk, since `map` and `e` point straight into the
  // shared structure.
  DsLockScope lock(g_DsLock);
  CDsMap* map = FindDsMap(QVGI32(args, 0));
  if (map == nullptr) {
    QVError("gpu_set_state() - ds_map index is invalid");
    return;
  }
  for (DsMapEntry* e = map->FirstEntry(); e != nullptr; e = map->NextEntry(e)) {
    // State keys are text, so entries with a key of another kind are passed over and the walk goes
    // on.
    if (GetRValueKind(&e->pair.key) != VALUE_STRING) continue;
    const char* key = RValueStringText(&e->pair.key);
    if (key != nullptr) ApplyMapEntry(key, &e->pair.value);
  }
}

// Returns the scissor as a struct with x, y, w and h, the same member names F_GpuSetScissor looks
// for, so a script can save the struct and pass it back later to restore the rectangle.
void F_GpuGetScissor(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  QVObjectBase* s = Resource_NewStruct(result);
  if (s == nullptr) return;
  const Graphics::Rect4 r = Graphics::CurrentScissor();
  QVObjectBase::AddReal(s, "x", r.x);
  QVObjectBase::AddReal(s, "y", r.y);
  QVObjectBase::AddReal(s, "w", r.w);
  QVObjectBase::AddReal(s, "h", r.h);
}

// Takes either one struct with x, y, w and h or four separate numbers in that order.
void F_GpuSetScissor(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Quads already batched were meant for the old rectangle, so they are drawn before it changes.
  // This comes before the arguments are examined, so a call that ends up changing nothing still
  // flushes.
  Graphics::FlushBatch();
  if (argc >= 1 && GetRValueKind(&args[0]) == VALUE_OBJECT && args[0].pObj != nullptr) {
    QVObjectBase* s = args[0].pObj;
    // All four members are looked up before any is used, so the rectangle is never changed in
    // part.
    const RValue* m[4] = {QVObjectBase::FindMember(s, "x"), QVObjectBase::FindMember(s, "y"),
                          QVObjectBase::FindMember(s, "w"), QVObjectBase::FindMember(s, "h")};
    for (const RValue* v : m)
      if (v == nullptr) return;  // a missing member changes nothing
    Graphics::SetScissor(RValueToInt32(m[0]), RValueToInt32(m[1]), RValueToInt32(m[2]), RValueToInt32(m[3]));
    return;
  }
  // Fewer than four numbers would be read past the arguments.
  if (argc < 4) return;
  Graphics::SetScissor(QVGI32(args, 0), QVGI32(args, 1), QVGI32(args, 2), QVGI32(args, 3));
}

void F_DrawFlush(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, 0.0);
  Graphics::FlushBatch();
}

// Draws what is pending and then flushes the textures.
void F_DrawTextureFlush(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, 0.0);
  // The order matters: the pending quads may still use the textures that the next call flushes.
  Graphics::FlushBatch();
  Graphics::FlushAllTextures(false);
  if (Game_DebugMode()) Debug_LogEvent(4, "%s", "Flushed all textures");
}

// Registers this group's script functions and puts the draw colour and the matrix stack into their
// starting state. Each table row holds the script name, the handler and the argument count. A
// count of -1 is used where the number varies: gpu_set_scissor, for one, accepts one struct or
// four numbers and checks `argc` itself.
void Init3DFunctions() {
  static const FunctionEntry kMatrices[] = {
      {"matrix_get", F_MatrixGet, 1},
      {"matrix_set", F_MatrixSet, 2},
      {"matrix_build_identity", F_MatrixBuildIdentity, 0},
      {"matrix_build", F_MatrixBuild, 9},
      {"matrix_build_lookat", F_MatrixBuildLookat, 9},
      {"matrix_build_projection_ortho", F_MatrixBuildProjectionOrtho, 4},
      {"matrix_build_projection_perspective", F_MatrixBuildProjectionPerspective, 4},
      {"matrix_build_projection_perspective_fov", F_MatrixBuildProjectionPerspectiveFov, 4},
      {"matrix_multiply", F_MatrixMultiply, -1},
      {"matrix_transform_vertex", F_MatrixTransformVertex, 4},
      {"matrix_inverse", F_MatrixInverse, 1},
      {"draw_texture_flush", F_DrawTextureFlush, 0},
      {"draw_flush", F_DrawFlush, 0},
  };
  // Several handlers appear under two names, such as the color and colour spellings or texfilter
  // and tex_filter, so a change to one of them affects both script functions. The _ext forms of
  // the texture setters take two arguments where the plain ones take one.
  static const FunctionEntry kRest[] = {
      {"matrix_stack_push", F_MatrixStackPush, 0},
      {"matrix_stack_pop", F_MatrixStackPop, 0},
      {"matrix_stack_set", F_MatrixStackSet, 1},
      {"matrix_stack_clear", F_MatrixStackClear, 0},
      {"matrix_stack_top", F_MatrixStackTop, 0},
      {"matrix_stack_is_empty", F_MatrixStackIsEmpty, 0},
      {"gpu_set_sprite_cull", F_GpuSetSpriteCull, 1},
      {"gpu_set_stencil_enable", F_GpuSetStencilEnable, 1},
      {"gpu_set_stencil_func", F_GpuSetStencilFunc, 1},
      {"gpu_set_stencil_ref", F_GpuSetStencilRef, 1},
      {"gpu_set_stencil_read_mask", F_GpuSetStencilReadMask, 1},
      {"gpu_set_stencil_write_mask", F_GpuSetStencilWriteMask, 1},
      {"gpu_set_stencil_fail", F_GpuSetStencilFail, 1},
      {"gpu_set_stencil_depth_fail", F_GpuSetStencilDepthFail, 1},
      {"gpu_set_stencil_pass", F_GpuSetStencilPass, 1},
      {"gpu_set_blendenable", F_GpuSetBlendenable, 1},
      {"gpu_set_depth", F_GpuSetDepth, 1},
      {"gpu_set_ztestenable", F_GpuSetZtestenable, 1},
      {"gpu_set_zfunc", F_GpuSetZfunc, 1},
      {"gpu_set_zwriteenable", F_GpuSetZwriteenable, 1},
      {"gpu_set_fog", F_GpuSetFog, -1},
      {"gpu_set_cullmode", F_GpuSetCullmode, 1},
      {"gpu_set_blendmode", F_GpuSetBlendmode, 1},
      {"gpu_set_blendmode_ext", F_GpuSetBlendmodeExt, -1},
      {"gpu_set_blendmode_ext_sepalpha", F_GpuSetBlendmodeExtSepalpha, -1},
      {"gpu_set_blendequation", F_GpuSetBlendequation, 1},
      {"gpu_set_blendequation_sepalpha", F_GpuSetBlendequationSepalpha, 1},
      {"gpu_set_colorwriteenable", F_GpuSetColourwriteenable, -1},
      {"gpu_set_colourwriteenable", F_GpuSetColourwriteenable, -1},
      {"gpu_set_alphatestenable", F_GpuSetAlphatestenable, 1},
      {"gpu_set_alphatestref", F_GpuSetAlphatestref, 1},
      {"gpu_set_texfilter", F_GpuSetTexfilter, 1},
      {"gpu_set_texfilter_ext", F_GpuSetTexfilterExt, 2},
      {"gpu_set_texrepeat", F_GpuSetTexrepeat, 1},
      {"gpu_set_texrepeat_ext", F_GpuSetTexrepeatExt, 2},
      {"gpu_set_tex_filter", F_GpuSetTexfilter, 1},
      {"gpu_set_tex_filter_ext", F_GpuSetTexfilterExt, 2},
      {"gpu_set_tex_repeat", F_GpuSetTexrepeat, 1},
      {"gpu_set_tex_repeat_ext", F_GpuSetTexrepeatExt, 2},
      {"gpu_set_tex_mip_filter", F_GpuSetTexMipFilter, 1},
      {"gpu_set_tex_mip_filter_ext", F_GpuSetTexMipFilterExt, 2},
      {"gpu_set_tex_mip_bias", F_GpuSetTexMipBias, 1},
      {"gpu_set_tex_mip_bias_ext", F_GpuSetTexMipBiasExt, 2},
      {"gpu_set_tex_min_mip", F_GpuSetTexMinMip, 1},
      {"gpu_set_tex_min_mip_ext", F_GpuSetTexMinMipExt, 2},
      {"gpu_set_tex_max_mip", F_GpuSetTexMaxMip, 1},
      {"gpu_set_tex_max_mip_ext", F_GpuSetTexMaxMipExt, 2},
      {"gpu_set_tex_max_aniso", F_GpuSetTexMaxAniso, 1},
      {"gpu_set_tex_max_aniso_ext", F_GpuSetTexMaxAnisoExt, 2},
      {"gpu_set_tex_mip_enable", F_GpuSetTexMipEnable, 1},
      {"gpu_set_tex_mip_enable_ext", F_GpuSetTexMipEnableExt, 2},
      {"gpu_get_sprite_cull", F_GpuGetSpriteCull, 0},
      {"gpu_get_stencil_enable", F_GpuGetStencilEnable, 0},
      {"gpu_get_stencil_func", F_GpuGetStencilFunc, 0},
      {"gpu_get_stencil_ref", F_GpuGetStencilRef, 0},
      {"gpu_get_stencil_read_mask", F_GpuGetStencilReadMask, 0},
      {"gpu_get_stencil_write_mask", F_GpuGetStencilWriteMask, 0},
      {"gpu_get_stencil_fail", F_GpuGetStencilFail, 0},
      {"gpu_get_stencil_depth_fail", F_GpuGetStencilDepthFail, 0},
      {"gpu_get_stencil_pass", F_GpuGetStencilPass, 0},
      {"gpu_get_blendenable", F_GpuGetBlendenable, 0},
      {"gpu_get_depth", F_GpuGetDepth, 0},
      {"gpu_get_ztestenable", F_GpuGetZtestenable, 0},
      {"gpu_get_zfunc", F_GpuGetZfunc, 0},
      {"gpu_get_zwriteenable", F_GpuGetZwriteenable, 0},
      {"gpu_get_fog", F_GpuGetFog, 0},
      {"gpu_get_cullmode", F_GpuGetCullmode, 0},
      {"gpu_get_blendmode", F_GpuGetBlendmode, 0},
      {"gpu_get_blendmode_ext", F_GpuGetBlendmodeExt, 0},
      {"gpu_get_blendmode_ext_sepalpha", F_GpuGetBlendmodeExtSepalpha, 0},
      {"gpu_get_blendmode_src", F_GpuGetBlendmodeSrc, 0},
      {"gpu_get_blendmode_dest", F_GpuGetBlendmodeDest, 0},
      {"gpu_get_blendmode_srcalpha", F_GpuGetBlendmodeSrcalpha, 0},
      {"gpu_get_blendmode_destalpha", F_GpuGetBlendmodeDestalpha, 0},
      {"gpu_get_blendequation", F_GpuGetBlendequation, 0},
      {"gpu_get_blendequation_sepalpha", F_GpuGetBlendequationSepalpha, 0},
      {"gpu_get_colorwriteenable", F_GpuGetColourwriteenable, 0},
      {"gpu_get_colourwriteenable", F_GpuGetColourwriteenable, 0},
      {"gpu_get_alphatestenable", F_GpuGetAlphatestenable, 0},
      {"gpu_get_alphatestref", F_GpuGetAlphatestref, 0},
      {"gpu_get_texfilter", F_GpuGetTexfilter, 0},
      {"gpu_get_texfilter_ext", F_GpuGetTexfilterExt, 1},
      {"gpu_get_texrepeat", F_GpuGetTexrepeat, 0},
      {"gpu_get_texrepeat_ext", F_GpuGetTexrepeatExt, 1},
      {"gpu_get_tex_filter", F_GpuGetTexfilter, 0},
      {"gpu_get_tex_filter_ext", F_GpuGetTexfilterExt, 1},
      {"gpu_get_tex_repeat", F_GpuGetTexrepeat, 0},
      {"gpu_get_tex_repeat_ext", F_GpuGetTexrepeatExt, 1},
      {"gpu_get_tex_mip_filter", F_GpuGetTexMipFilter, 0},
      {"gpu_get_tex_mip_filter_ext", F_GpuGetTexMipFilterExt, 1},
      {"gpu_get_tex_mip_bias", F_GpuGetTexMipBias, 0},
      {"gpu_get_tex_mip_bias_ext", F_GpuGetTexMipBiasExt, 1},
      {"gpu_get_tex_min_mip", F_GpuGetTexMinMip, 0},
      {"gpu_get_tex_min_mip_ext", F_GpuGetTexMinMipExt, 1},
      {"gpu_get_tex_max_mip", F_GpuGetTexMaxMip, 0},
      {"gpu_get_tex_max_mip_ext", F_GpuGetTexMaxMipExt, 1},
      {"gpu_get_tex_max_aniso", F_GpuGetTexMaxAniso, 1},
      {"gpu_get_tex_max_aniso_ext", F_GpuGetTexMaxAnisoExt, 2},
      {"gpu_get_tex_mip_enable", F_GpuGetTexMipEnable, 0},
      {"gpu_get_tex_mip_enable_ext", F_GpuGetTexMipEnableExt, 1},
      {"gpu_push_state", F_GpuPushState, 0},
      {"gpu_pop_state", F_GpuPopState, 0},
      {"gpu_get_state", F_GpuGetState, 0},
      {"gpu_set_state", F_GpuSetState, 1},
      {"gpu_set_scissor", F_GpuSetScissor, -1},
      {"gpu_get_scissor", F_GpuGetScissor, 0},
      {"draw_light_define_ambient", F_DrawLightDefineAmbient, 1},
      {"draw_light_define_direction", F_DrawLightDefineDirection, 5},
      {"draw_light_define_point", F_DrawLightDefinePoint, 6},
      {"draw_light_enable", F_DrawLightEnable, 2},
      {"draw_set_lighting", F_DrawSetLighting, 1},
      {"draw_light_get_ambient", F_DrawLightGetAmbient, 0},
      {"draw_light_get", F_DrawLightGet, 1},
      {"draw_get_lighting", F_DrawGetLighting, 0},
  };
  // 13 rows above and 114 here; a row added or lost by mistake stops the build, and an intended
  // change has to update the total.
  static_assert(std::size(kMatrices) + std::size(kRest) == 127);
  Function_AddTable(kMatrices);
  g_DrawColour = 0xFFFFFFFFu;  // the game's options replace it later
  Function_AddTable(kRest);
  // The stack starts with `top` at 0 and an identity matrix in that slot, so the entry at `top` is
  // usable before any script has set one. The other slots are not written here.
  g_MatrixStack.top = 0;
  // The ones sit at 0, 5, 10 and 15, so the matrix reads the same by rows or by columns.
  constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  memcpy(g_MatrixStack.entries[0], kIdentity, sizeof kIdentity);
}
