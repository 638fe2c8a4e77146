// The text alignment builtins; the fonts, measures and text draws are the font area's,
// which reads the alignment from its text state.
#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Font/Font_Text.h"
#include "Files/Function/Function_Graphics.h"

namespace {
// Anything but 1 or 2 is the first alignment.
int32_t Alignment(RValue* args) {
  const int32_t a = QVGI32(args, 0);
  return a == 1 || a == 2 ? a : 0;
}
}  // namespace

void F_DrawSetHAlign(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { g_Text.halign = Alignment(args); }
void F_DrawGetHAlign(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetRValueReal(result, g_Text.halign); }
void F_DrawSetVAlign(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { g_Text.valign = Alignment(args); }
void F_DrawGetVAlign(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetRValueReal(result, g_Text.valign); }
