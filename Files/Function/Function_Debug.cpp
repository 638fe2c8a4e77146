/*
 * Handles the script calls for debug messages and for the overlay. Every non-empty call for a
 * message ends in ShowDebugMessage, which writes to the release console and the event log; calls
 * with several texts first pass through ShowFormatted. The overlay handlers draw nothing: they
 * change bits in g_DebugOverlayMask and fields of g_DebugOverlay, and F_IsDebugOverlayOpen reads
 * the mask back.
 */
#include "Files/Function/Function_Debug.h"

#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Debug/Debug_EventLog.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Function/Function_Conversion.h"

namespace {
void ShowFormatted(const char* format, const char* const* texts, int32_t count);
}  // namespace

void ShowDebugMessage(const RValue* value) {
  bool owned = false;
  const char* text = ValueToNewText(value, &owned);
  const char* shown = text != nullptr ? text : "";
  const size_t length = strlen(shown);
  constexpr size_t kPiece = 1023;
  if (length <= 1024) {
    ReleaseConsole->Output("%s\n", shown);
  } else {
    size_t at = 0;
    // The length less one keeps the last piece from being empty. 3000 bytes give 2999 / 1023 = 2
    // full pieces, and the 954 left follow with the line end; 2046 bytes give one full piece and a
    // last one of 1023.
    for (size_t pieces = (length - 1) / kPiece; pieces > 0; --pieces, at += kPiece)
      ReleaseConsole->Output("%.*s", static_cast<int>(kPiece), shown + at);
    ReleaseConsole->Output("%s\n", shown + at);
  }
  // The text goes in as an argument, so a percent sign in it is not taken for a format. It is
  // released only afterwards, because shown may point into it.
  Debug_LogEvent(1, "%s", shown);
  if (owned) QVFree(const_cast<char*>(text));
}

void F_ShowDebugMessage(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Called with no argument at all: an empty line rather than a read past the arguments.
  if (argc < 1) {
    ReleaseConsole->Output("\n");
    return;
  }
  // Further arguments count only when the first is a string; otherwise the first value alone is
  // shown and the rest are ignored.
  if (GetRValueKind(&args[0]) == VALUE_STRING && argc > 1) {
    std::vector<const char*> texts;
    texts.reserve(static_cast<size_t>(argc - 1));
    for (int32_t i = 1; i < argc; ++i) texts.push_back(QVGS(args, i));
    ShowFormatted(QVGS(args, 0), texts.data(), argc - 1);
    return;
  }
  ShowDebugMessage(&args[0]);
}

namespace {

// Formats with {n} placeholders and prints through ShowDebugMessage.
void ShowFormatted(const char* format, const char* const* texts, int32_t count) {
  StringBuilder out;
  FormatPlaceholders(out, format, texts, count, false);
  RValue message{};
  CreateRValueString(&message, out.Text());
  ShowDebugMessage(&message);
  FreeRValue(&message);
}

// An argument left out and one passed as undefined count the same, so a script can skip one and
// still set a later one.
bool Given(int32_t argc, RValue* args, int32_t index) {
  return argc > index && GetRValueKind(&args[index]) != VALUE_UNDEFINED;
}

// max first, then min: NaN gives the lower bound.
float Clamp(double v, double lo, double hi) {
  const double raised = v > lo ? v : lo;
  return static_cast<float>(raised < hi ? raised : hi);
}

}  // namespace

void F_ShowDebugMessageExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (GetRValueKind(&args[0]) != VALUE_STRING) {
    QVError("show_debug_message_ext :: argument 0 is not a string");
    return;
  }
  if (GetRValueKind(&args[1]) != VALUE_ARRAY) {
    QVError("show_debug_message_ext :: argument 1 is not an array");
    return;
  }
  ScriptArray* array = args[1].pArray;
  const int32_t n = array != nullptr ? array->length : 0;
  std::vector<const char*> texts;
  texts.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) texts.push_back(QVGS(array->items, i));
  ShowFormatted(QVGS(args, 0), texts.data(), n);
}

void F_ShowDebugOverlay(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  DebugOverlayState& o = g_DebugOverlay;
  const bool show = argc > 0 && QVGB(args, 0);
  if (show) {
    o.collapsedWindows |= DEBUG_OVERLAY_WINDOW | DEBUG_OVERLAY_FPS;
    g_DebugOverlayMask |= DEBUG_OVERLAY_WINDOW | DEBUG_OVERLAY_FPS;
  } else {
    // Clears the window bit only; the FPS and log bits stay as they were.
    g_DebugOverlayMask &= ~DEBUG_OVERLAY_WINDOW;
  }
  if (Given(argc, args, 1)) {
    if (QVGB(args, 1)) o.collapsedWindows |= DEBUG_OVERLAY_WINDOW | DEBUG_OVERLAY_FPS;
    else o.collapsedWindows &= ~DEBUG_OVERLAY_FPS;
  }
  if (Given(argc, args, 2)) o.scale = Clamp(QVGR(args, 2), 0.5, 4.0);
  if (Given(argc, args, 3)) o.alpha = Clamp(QVGR(args, 3), 0.0, 1.0);
  // Unlike scale and alpha, which keep their earlier values when not given, the two gamepad
  // settings return to true and -1 on each call without them.
  o.gamepadInput = Given(argc, args, 4) ? QVGB(args, 4) : true;
  o.gamepadIndex = Given(argc, args, 5) ? DoubleToInt32Sat(QVGR(args, 5)) : -1;
}

void F_IsDebugOverlayOpen(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueBool(result, (g_DebugOverlayMask & DEBUG_OVERLAY_WINDOW) != 0);
}

// Turning the log off clears the window bit as well, so the whole overlay counts as closed
// afterwards.
void F_ShowDebugLog(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (QVGB(args, 0)) g_DebugOverlayMask |= DEBUG_OVERLAY_WINDOW | DEBUG_OVERLAY_LOG;
  else g_DebugOverlayMask &= ~(DEBUG_OVERLAY_WINDOW | DEBUG_OVERLAY_LOG);
}
