/*
 * Passes script arguments on to the GIF recorder and hands its return value back to the script.
 * Each handler stores -1 in result first, so an early return reports failure without further work.
 * The recording is named by an integer that adding and saving take as their first argument.
 */
#include "Files/Function/Function_Gif.h"

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Buffer/Buffer_Surface.h"
#include "Files/Code/RValue.h"
#include "Files/Image/Image_GifRecorder.h"

namespace {


}  // namespace

void F_GifOpen(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  ReplaceRValueReal(result, -1.0);
  if (argc < 2) {
    QVError("gif_open: must specify dimensions for gif");
    return;
  }
  const int32_t width = QVGI32(args, 0), height = QVGI32(args, 1);
  // The background counts as given by argument count alone; without it the colour passed on is 0
  // and the flag is false.
  const bool hasBackground = argc > 2;
  const int32_t colour = hasBackground ? QVGI32(args, 2) : 0;
  ReplaceRValueReal(result, Gif_Open(width, height, hasBackground, colour));
}

void F_GifAddSurface(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  ReplaceRValueReal(result, -1.0);
  const int32_t gif = QVGI32(args, 0);
  const int32_t surface = QVGRef(args, 1, RefKind::Surface);
  const int32_t delay = QVGI32(args, 2);
  int32_t x = 0, y = 0;
  // The offset is taken as a pair: with four arguments x is ignored and both stay 0.
  if (argc >= 5) {
    x = QVGI32(args, 3);
    y = QVGI32(args, 4);
  }
  const int32_t factor = argc >= 6 ? Gif_SampleFactor(QVGI32(args, 5)) : 10;
  ReplaceRValueReal(result, Gif_AddSurface(gif, surface, delay, x, y, factor));
}

void F_GifSave(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ReplaceRValueReal(result, -1.0);
  const int32_t gif = QVGI32(args, 0);
  // An unknown recording leaves the -1 in place, and the file name is not read.
  if (!Gif_IsValid(gif)) return;
  ReplaceRValueReal(result, Gif_Save(gif, QVGS(args, 1)));
}

void F_GifSaveBuffer(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ReplaceRValueReal(result, -1.0);
  ReplaceRValueReal(result, Gif_SaveBuffer(QVGI32(args, 0)));
}
