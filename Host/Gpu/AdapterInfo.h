#pragma once
// What the graphics driver tells about the adapter it draws with.
#include <string>

namespace host::gpu {

// The renderer's name of the current context ("" without one).
std::string AdapterDescription();
// The current drawing context, what an extension would draw with; null without one.
void* CurrentContext();

}  // namespace host::gpu
