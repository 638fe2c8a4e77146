#pragma once
// The platform group's display rows: the display's DPI, the GUI size and
// the application surface switches and position.
#include <span>

#include "Files/Code/Code_Function.h"

std::span<const FunctionEntry> Display_PlatformRows();
