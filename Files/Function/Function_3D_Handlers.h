#pragma once
// The handlers of the "3D.." group, by family; Init3DFunctions registers
// them in the group's order.
#include <cstdint>

struct RValue;
class CInstance;

#define HANDLER_3D(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

// Matrices and the matrix stack.
HANDLER_3D(F_MatrixGet);
HANDLER_3D(F_MatrixSet);
HANDLER_3D(F_MatrixBuildIdentity);
HANDLER_3D(F_MatrixBuild);
HANDLER_3D(F_MatrixBuildLookat);
HANDLER_3D(F_MatrixBuildProjectionOrtho);
HANDLER_3D(F_MatrixBuildProjectionPerspective);
HANDLER_3D(F_MatrixBuildProjectionPerspectiveFov);
HANDLER_3D(F_MatrixMultiply);
HANDLER_3D(F_MatrixTransformVertex);
HANDLER_3D(F_MatrixInverse);
HANDLER_3D(F_MatrixStackPush);
HANDLER_3D(F_MatrixStackPop);
HANDLER_3D(F_MatrixStackSet);
HANDLER_3D(F_MatrixStackClear);
HANDLER_3D(F_MatrixStackTop);
HANDLER_3D(F_MatrixStackIsEmpty);

// Lights.
HANDLER_3D(F_DrawLightDefineAmbient);
HANDLER_3D(F_DrawLightDefineDirection);
HANDLER_3D(F_DrawLightDefinePoint);
HANDLER_3D(F_DrawLightEnable);
HANDLER_3D(F_DrawSetLighting);
HANDLER_3D(F_DrawLightGetAmbient);
HANDLER_3D(F_DrawLightGet);
HANDLER_3D(F_DrawGetLighting);

// Render states.
HANDLER_3D(F_GpuSetSpriteCull);
HANDLER_3D(F_GpuSetStencilEnable);
HANDLER_3D(F_GpuSetStencilFunc);
HANDLER_3D(F_GpuSetStencilRef);
HANDLER_3D(F_GpuSetStencilReadMask);
HANDLER_3D(F_GpuSetStencilWriteMask);
HANDLER_3D(F_GpuSetStencilFail);
HANDLER_3D(F_GpuSetStencilDepthFail);
HANDLER_3D(F_GpuSetStencilPass);
HANDLER_3D(F_GpuSetBlendenable);
HANDLER_3D(F_GpuSetDepth);
HANDLER_3D(F_GpuSetZtestenable);
HANDLER_3D(F_GpuSetZfunc);
HANDLER_3D(F_GpuSetZwriteenable);
HANDLER_3D(F_GpuSetFog);
HANDLER_3D(F_GpuSetCullmode);
HANDLER_3D(F_GpuSetBlendmode);
HANDLER_3D(F_GpuSetBlendmodeExt);
HANDLER_3D(F_GpuSetBlendmodeExtSepalpha);
HANDLER_3D(F_GpuSetBlendequation);
HANDLER_3D(F_GpuSetBlendequationSepalpha);
HANDLER_3D(F_GpuSetColourwriteenable);
HANDLER_3D(F_GpuSetAlphatestenable);
HANDLER_3D(F_GpuSetAlphatestref);
HANDLER_3D(F_GpuGetSpriteCull);
HANDLER_3D(F_GpuGetStencilEnable);
HANDLER_3D(F_GpuGetStencilFunc);
HANDLER_3D(F_GpuGetStencilRef);
HANDLER_3D(F_GpuGetStencilReadMask);
HANDLER_3D(F_GpuGetStencilWriteMask);
HANDLER_3D(F_GpuGetStencilFail);
HANDLER_3D(F_GpuGetStencilDepthFail);
HANDLER_3D(F_GpuGetStencilPass);
HANDLER_3D(F_GpuGetBlendenable);
HANDLER_3D(F_GpuGetDepth);
HANDLER_3D(F_GpuGetZtestenable);
HANDLER_3D(F_GpuGetZfunc);
HANDLER_3D(F_GpuGetZwriteenable);
HANDLER_3D(F_GpuGetFog);
HANDLER_3D(F_GpuGetCullmode);
HANDLER_3D(F_GpuGetBlendmode);
HANDLER_3D(F_GpuGetBlendmodeExt);
HANDLER_3D(F_GpuGetBlendmodeExtSepalpha);
HANDLER_3D(F_GpuGetBlendmodeSrc);
HANDLER_3D(F_GpuGetBlendmodeDest);
HANDLER_3D(F_GpuGetBlendmodeSrcalpha);
HANDLER_3D(F_GpuGetBlendmodeDestalpha);
HANDLER_3D(F_GpuGetBlendequation);
HANDLER_3D(F_GpuGetBlendequationSepalpha);
HANDLER_3D(F_GpuGetColourwriteenable);
HANDLER_3D(F_GpuGetAlphatestenable);
HANDLER_3D(F_GpuGetAlphatestref);

// Sampler states.
HANDLER_3D(F_GpuSetTexfilter);
HANDLER_3D(F_GpuSetTexfilterExt);
HANDLER_3D(F_GpuSetTexrepeat);
HANDLER_3D(F_GpuSetTexrepeatExt);
HANDLER_3D(F_GpuSetTexMipFilter);
HANDLER_3D(F_GpuSetTexMipFilterExt);
HANDLER_3D(F_GpuSetTexMipBias);
HANDLER_3D(F_GpuSetTexMipBiasExt);
HANDLER_3D(F_GpuSetTexMinMip);
HANDLER_3D(F_GpuSetTexMinMipExt);
HANDLER_3D(F_GpuSetTexMaxMip);
HANDLER_3D(F_GpuSetTexMaxMipExt);
HANDLER_3D(F_GpuSetTexMaxAniso);
HANDLER_3D(F_GpuSetTexMaxAnisoExt);
HANDLER_3D(F_GpuSetTexMipEnable);
HANDLER_3D(F_GpuSetTexMipEnableExt);
HANDLER_3D(F_GpuGetTexfilter);
HANDLER_3D(F_GpuGetTexfilterExt);
HANDLER_3D(F_GpuGetTexrepeat);
HANDLER_3D(F_GpuGetTexrepeatExt);
HANDLER_3D(F_GpuGetTexMipFilter);
HANDLER_3D(F_GpuGetTexMipFilterExt);
HANDLER_3D(F_GpuGetTexMipBias);
HANDLER_3D(F_GpuGetTexMipBiasExt);
HANDLER_3D(F_GpuGetTexMinMip);
HANDLER_3D(F_GpuGetTexMinMipExt);
HANDLER_3D(F_GpuGetTexMaxMip);
HANDLER_3D(F_GpuGetTexMaxMipExt);
HANDLER_3D(F_GpuGetTexMaxAniso);
HANDLER_3D(F_GpuGetTexMaxAnisoExt);
HANDLER_3D(F_GpuGetTexMipEnable);
HANDLER_3D(F_GpuGetTexMipEnableExt);

// Snapshots, the scissor and the flushes.
HANDLER_3D(F_GpuPushState);
HANDLER_3D(F_GpuPopState);
HANDLER_3D(F_GpuGetState);
HANDLER_3D(F_GpuSetState);
HANDLER_3D(F_GpuSetScissor);
HANDLER_3D(F_GpuGetScissor);
HANDLER_3D(F_DrawFlush);
HANDLER_3D(F_DrawTextureFlush);

#undef HANDLER_3D
