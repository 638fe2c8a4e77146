#pragma once
// What the support code reads of the file layer and the runner shell, which
// sit above it: each fills its entries before main (LoadSave.cpp,
// Run_Folders.cpp). An entry left null reads as no file, an empty project
// name and a sandbox left as it is.
#include <cstdint>

struct SupportServices {
  // The file of that name from the save area, else from the game folder, as
  // a new engine block of *size bytes; null when neither has it.
  uint8_t* (*readGameFile)(const char* name, int32_t* size) = nullptr;
  // Opens the folder, and everything under it, to reading and writing.
  void (*openToSandbox)(const char* folder) = nullptr;
  // The game's project name; "" until a package is read.
  const char* (*projectName)() = nullptr;
};
extern SupportServices g_SupportServices;
