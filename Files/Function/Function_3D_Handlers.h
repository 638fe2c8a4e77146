/*
 * Declares the native function behind each script builtin of the group, so the registration code
 * and the files that define the handlers agree on names. BUILTIN_HANDLER gives them one shared
 * signature: a result slot, two instances, an argument count and an argument array. A handler
 * reads its arguments by position, changes or reads graphics state held outside itself, and
 * answers through the result slot. In the matrix, light and sampler handlers a bad argument is
 * reported and the call returns early, so a script may get an unwritten result or a preset
 * fallback.
 */
#pragma once
// The handlers of the "3D.." group, by family; Init3DFunctions registers
// them in the group's order.
#include <cstdint>

#include "Files/Code/Code_Function.h"

// The signatures use only pointers to these types, so forward declarations are enough here; code
// that looks inside a value includes RValue.h itself.
struct RValue;
class CInstance;

// Matrices and the matrix stack.
BUILTIN_HANDLER(F_MatrixGet);
// Setting the view or projection also refreshes the view area from both matrices; setting the
// world matrix does not.
BUILTIN_HANDLER(F_MatrixSet);
BUILTIN_HANDLER(F_MatrixBuildIdentity);
BUILTIN_HANDLER(F_MatrixBuild);
BUILTIN_HANDLER(F_MatrixBuildLookat);
BUILTIN_HANDLER(F_MatrixBuildProjectionOrtho);
BUILTIN_HANDLER(F_MatrixBuildProjectionPerspective);
BUILTIN_HANDLER(F_MatrixBuildProjectionPerspectiveFov);
// With two arguments the product is the result; with a third it is written into that array and the
// result slot is left alone.
BUILTIN_HANDLER(F_MatrixMultiply);
// Four arguments give three components back, five give four.
BUILTIN_HANDLER(F_MatrixTransformVertex);
// A singular matrix leaves the result unwritten and reports nothing.
BUILTIN_HANDLER(F_MatrixInverse);
// Without an argument it duplicates the top; with one it combines that matrix with the top.
BUILTIN_HANDLER(F_MatrixStackPush);
BUILTIN_HANDLER(F_MatrixStackPop);
BUILTIN_HANDLER(F_MatrixStackSet);
BUILTIN_HANDLER(F_MatrixStackClear);
BUILTIN_HANDLER(F_MatrixStackTop);
BUILTIN_HANDLER(F_MatrixStackIsEmpty);

// Lights.
BUILTIN_HANDLER(F_DrawLightDefineAmbient);
BUILTIN_HANDLER(F_DrawLightDefineDirection);
BUILTIN_HANDLER(F_DrawLightDefinePoint);
BUILTIN_HANDLER(F_DrawLightEnable);
BUILTIN_HANDLER(F_DrawSetLighting);
BUILTIN_HANDLER(F_DrawLightGetAmbient);
// Answers with seven numbers: enabled, type, x, y, z, range (1 for a directional light) and packed
// colour.
BUILTIN_HANDLER(F_DrawLightGet);
BUILTIN_HANDLER(F_DrawGetLighting);

// Render states.
BUILTIN_HANDLER(F_GpuSetSpriteCull);
BUILTIN_HANDLER(F_GpuSetStencilEnable);
BUILTIN_HANDLER(F_GpuSetStencilFunc);
BUILTIN_HANDLER(F_GpuSetStencilRef);
BUILTIN_HANDLER(F_GpuSetStencilReadMask);
BUILTIN_HANDLER(F_GpuSetStencilWriteMask);
BUILTIN_HANDLER(F_GpuSetStencilFail);
BUILTIN_HANDLER(F_GpuSetStencilDepthFail);
BUILTIN_HANDLER(F_GpuSetStencilPass);
BUILTIN_HANDLER(F_GpuSetBlendenable);
BUILTIN_HANDLER(F_GpuSetDepth);
BUILTIN_HANDLER(F_GpuSetZtestenable);
BUILTIN_HANDLER(F_GpuSetZfunc);
BUILTIN_HANDLER(F_GpuSetZwriteenable);
BUILTIN_HANDLER(F_GpuSetFog);
BUILTIN_HANDLER(F_GpuSetCullmode);
BUILTIN_HANDLER(F_GpuSetBlendmode);
BUILTIN_HANDLER(F_GpuSetBlendmodeExt);
BUILTIN_HANDLER(F_GpuSetBlendmodeExtSepalpha);
BUILTIN_HANDLER(F_GpuSetBlendequation);
BUILTIN_HANDLER(F_GpuSetBlendequationSepalpha);
BUILTIN_HANDLER(F_GpuSetColourwriteenable);
BUILTIN_HANDLER(F_GpuSetAlphatestenable);
BUILTIN_HANDLER(F_GpuSetAlphatestref);
BUILTIN_HANDLER(F_GpuGetSpriteCull);
BUILTIN_HANDLER(F_GpuGetStencilEnable);
BUILTIN_HANDLER(F_GpuGetStencilFunc);
BUILTIN_HANDLER(F_GpuGetStencilRef);
BUILTIN_HANDLER(F_GpuGetStencilReadMask);
BUILTIN_HANDLER(F_GpuGetStencilWriteMask);
BUILTIN_HANDLER(F_GpuGetStencilFail);
BUILTIN_HANDLER(F_GpuGetStencilDepthFail);
BUILTIN_HANDLER(F_GpuGetStencilPass);
BUILTIN_HANDLER(F_GpuGetBlendenable);
BUILTIN_HANDLER(F_GpuGetDepth);
BUILTIN_HANDLER(F_GpuGetZtestenable);
BUILTIN_HANDLER(F_GpuGetZfunc);
BUILTIN_HANDLER(F_GpuGetZwriteenable);
BUILTIN_HANDLER(F_GpuGetFog);
BUILTIN_HANDLER(F_GpuGetCullmode);
BUILTIN_HANDLER(F_GpuGetBlendmode);
BUILTIN_HANDLER(F_GpuGetBlendmodeExt);
BUILTIN_HANDLER(F_GpuGetBlendmodeExtSepalpha);
BUILTIN_HANDLER(F_GpuGetBlendmodeSrc);
BUILTIN_HANDLER(F_GpuGetBlendmodeDest);
BUILTIN_HANDLER(F_GpuGetBlendmodeSrcalpha);
BUILTIN_HANDLER(F_GpuGetBlendmodeDestalpha);
BUILTIN_HANDLER(F_GpuGetBlendequation);
BUILTIN_HANDLER(F_GpuGetBlendequationSepalpha);
BUILTIN_HANDLER(F_GpuGetColourwriteenable);
BUILTIN_HANDLER(F_GpuGetAlphatestenable);
BUILTIN_HANDLER(F_GpuGetAlphatestref);

// Sampler states.
BUILTIN_HANDLER(F_GpuSetTexfilter);
// The sampler handlers are defined by the SAMPLER_BUILTINS macro, which pastes these names
// together, so a rename here must be matched in the macro's arguments. The Ext setters take the
// stage first and the value second.
BUILTIN_HANDLER(F_GpuSetTexfilterExt);
BUILTIN_HANDLER(F_GpuSetTexrepeat);
BUILTIN_HANDLER(F_GpuSetTexrepeatExt);
BUILTIN_HANDLER(F_GpuSetTexMipFilter);
BUILTIN_HANDLER(F_GpuSetTexMipFilterExt);
BUILTIN_HANDLER(F_GpuSetTexMipBias);
BUILTIN_HANDLER(F_GpuSetTexMipBiasExt);
BUILTIN_HANDLER(F_GpuSetTexMinMip);
BUILTIN_HANDLER(F_GpuSetTexMinMipExt);
BUILTIN_HANDLER(F_GpuSetTexMaxMip);
BUILTIN_HANDLER(F_GpuSetTexMaxMipExt);
BUILTIN_HANDLER(F_GpuSetTexMaxAniso);
BUILTIN_HANDLER(F_GpuSetTexMaxAnisoExt);
BUILTIN_HANDLER(F_GpuSetTexMipEnable);
BUILTIN_HANDLER(F_GpuSetTexMipEnableExt);
BUILTIN_HANDLER(F_GpuGetTexfilter);
BUILTIN_HANDLER(F_GpuGetTexfilterExt);
BUILTIN_HANDLER(F_GpuGetTexrepeat);
BUILTIN_HANDLER(F_GpuGetTexrepeatExt);
BUILTIN_HANDLER(F_GpuGetTexMipFilter);
BUILTIN_HANDLER(F_GpuGetTexMipFilterExt);
BUILTIN_HANDLER(F_GpuGetTexMipBias);
BUILTIN_HANDLER(F_GpuGetTexMipBiasExt);
BUILTIN_HANDLER(F_GpuGetTexMinMip);
BUILTIN_HANDLER(F_GpuGetTexMinMipExt);
BUILTIN_HANDLER(F_GpuGetTexMaxMip);
BUILTIN_HANDLER(F_GpuGetTexMaxMipExt);
BUILTIN_HANDLER(F_GpuGetTexMaxAniso);
BUILTIN_HANDLER(F_GpuGetTexMaxAnisoExt);
BUILTIN_HANDLER(F_GpuGetTexMipEnable);
BUILTIN_HANDLER(F_GpuGetTexMipEnableExt);

// Snapshots, the scissor and the flushes.
BUILTIN_HANDLER(F_GpuPushState);
BUILTIN_HANDLER(F_GpuPopState);
BUILTIN_HANDLER(F_GpuGetState);
BUILTIN_HANDLER(F_GpuSetState);
BUILTIN_HANDLER(F_GpuSetScissor);
BUILTIN_HANDLER(F_GpuGetScissor);
BUILTIN_HANDLER(F_DrawFlush);
BUILTIN_HANDLER(F_DrawTextureFlush);
