#include "Files/Function/Function_Debug.h"

#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Conversion.h"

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
    for (size_t pieces = (length - 1) / kPiece; pieces > 0; --pieces, at += kPiece)
      ReleaseConsole->Output("%.*s", static_cast<int>(kPiece), shown + at);
    ReleaseConsole->Output("%s\n", shown + at);
  }
  if (owned) QVFree(const_cast<char*>(text));
}

void F_ShowDebugMessage(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Called with no argument at all: an empty line rather than a read past the arguments.
  if (argc < 1) {
    ReleaseConsole->Output("\n");
    return;
  }
  if (GetRValueKind(&args[0]) == VALUE_STRING && argc > 1) {
    std::vector<const char*> texts;
    texts.reserve(static_cast<size_t>(argc - 1));
    for (int32_t i = 1; i < argc; ++i) texts.push_back(QVGS(args, i));
    StringBuilder out;
    FormatPlaceholders(out, QVGS(args, 0), texts.data(), argc - 1, false);
    RValue message{};
    CreateRValueString(&message, out.Text());
    ShowDebugMessage(&message);
    FreeRValue(&message);
    return;
  }
  ShowDebugMessage(&args[0]);
}
