#pragma once
// Shared by the tests of the runner's dialog windows on the offscreen driver.
#include <dlfcn.h>

#include <vector>

#include "Files/Code/RValue.h"
#include "support/Values.h"

namespace test {

// The GL driver's libraries stay loaded once used, so the leak checker can
// still name them (and the suppressions match) after the video system unloads
// them at the end of a test.
inline void PinGlLibraries() {
  static const char* const kLibraries[] = {"libEGL.so.1",
                                           "libGL.so.1",
                                           "libGLX.so.0",
                                           "libGLdispatch.so.0",
                                           "libEGL_mesa.so.0",
                                           "libGLX_mesa.so.0",
                                           "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
  for (const char* name : kLibraries) dlopen(name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

// String arguments, released when the test ends.
struct Strings {
  std::vector<RValue> values;
  RValue operator()(const char* text) {
    values.push_back(StringValue(text));
    return values.back();
  }
  ~Strings() {
    for (RValue& v : values) FreeRValue(&v);
  }
};

}  // namespace test
