#include "Host/Media/Media.h"

namespace host::media {

bool LoadLibrary(const char*) { return false; }
void UnloadLibrary(const char*) {}

}  // namespace host::media
