// The text alignment builtins; the fonts, measures and text draws are the font area's.
#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Graphics.h"

int32_t g_TextHAlign = 0, g_TextVAlign = 0;

namespace {
// Anything but 1 or 2 is the first alignment.
int32_t Alignment(RValue* args) {
  const int32_t a = QVGI32(args, 0);
  return a == 1 || a == 2 ? a : 0;
}
}  // namespace

void F_DrawSetHAlign(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { g_TextHAlign = Alignment(args); }
void F_DrawGetHAlign(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetRValueReal(result, g_TextHAlign); }
void F_DrawSetVAlign(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { g_TextVAlign = Alignment(args); }
void F_DrawGetVAlign(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetRValueReal(result, g_TextVAlign); }
