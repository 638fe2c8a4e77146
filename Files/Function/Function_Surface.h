/*
 * Declares the handlers that Function_Surface.cpp defines, so that the code registering them can
 * name them. The macro supplies the signature, which keeps the declarations and definitions in
 * step.
 */
#pragma once
// The surface builtins of the "Graphic.." group: making, sizing and freeing
// surfaces, the target stack, read-backs, files and copies, and drawing a
// surface. The group registers them.
#include <cstdint>

#include "Files/Code/Code_Function.h"

// Forward declarations are enough to name these types in pointers; a file that looks inside an
// RValue includes RValue.h itself, as the .cpp does.
struct RValue;
class CInstance;

// A new builtin needs its line here, a definition under the same name and an entry in the group's
// registration.
BUILTIN_HANDLER(F_SurfaceCreate);
BUILTIN_HANDLER(F_SurfaceFree);
BUILTIN_HANDLER(F_SurfaceExists);
BUILTIN_HANDLER(F_SurfaceResize);
BUILTIN_HANDLER(F_SurfaceGetWidth);
BUILTIN_HANDLER(F_SurfaceGetHeight);
BUILTIN_HANDLER(F_SurfaceGetTexture);
BUILTIN_HANDLER(F_SurfaceGetFormat);
BUILTIN_HANDLER(F_SurfaceSetTarget);
BUILTIN_HANDLER(F_SurfaceSetTargetExt);
BUILTIN_HANDLER(F_SurfaceResetTarget);
BUILTIN_HANDLER(F_SurfaceGetTarget);
BUILTIN_HANDLER(F_SurfaceGetTargetExt);
BUILTIN_HANDLER(F_SurfaceDepthDisable);
BUILTIN_HANDLER(F_SurfaceGetDepthDisable);
BUILTIN_HANDLER(F_SurfaceGetPixel);
BUILTIN_HANDLER(F_SurfaceCreateExt);
BUILTIN_HANDLER(F_SurfaceFormatIsSupported);
BUILTIN_HANDLER(F_SurfaceGetTextureDepth);
BUILTIN_HANDLER(F_SurfaceGetTargetDepth);
BUILTIN_HANDLER(F_SurfaceHasDepth);
BUILTIN_HANDLER(F_SurfaceSave);
BUILTIN_HANDLER(F_SurfaceSavePart);
BUILTIN_HANDLER(F_SurfaceGetPixelExt);
BUILTIN_HANDLER(F_SurfaceCopy);
BUILTIN_HANDLER(F_SurfaceCopyPart);
BUILTIN_HANDLER(F_ShaderEnableCornerId);
BUILTIN_HANDLER(F_DrawSurface);
BUILTIN_HANDLER(F_DrawSurfaceExt);
BUILTIN_HANDLER(F_DrawSurfaceStretched);
BUILTIN_HANDLER(F_DrawSurfaceStretchedExt);
BUILTIN_HANDLER(F_DrawSurfacePart);
BUILTIN_HANDLER(F_DrawSurfacePartExt);
BUILTIN_HANDLER(F_DrawSurfaceGeneral);
BUILTIN_HANDLER(F_DrawSurfaceTiled);
BUILTIN_HANDLER(F_DrawSurfaceTiledExt);
