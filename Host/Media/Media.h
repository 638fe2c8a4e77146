#pragma once
// The platform's media libraries, loaded by name on demand. This platform
// has none: every load answers false.
namespace host::media {

bool LoadLibrary(const char* name);
void UnloadLibrary(const char* name);

}  // namespace host::media
