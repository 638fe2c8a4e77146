#pragma once
// Native libraries loaded by name: dlopen and dlsym behind our own names.
namespace host::module {

// The library, or null when it cannot be loaded.
void* Open(const char* path);
// An exported symbol, or null.
void* Symbol(void* library, const char* name);
void Close(void* library);
// The system's text for the last failed Open on this thread; "" when none.
const char* LastError();

}  // namespace host::module
