#include "Files/Sprite/Sprite_ImageFile.h"

#include <strings.h>

#include <cstring>

#include "Files/IO/Win32/LoadSave.h"
#include "Platform/Base64.h"
#include "Platform/MemoryManager.h"

uint8_t* Sprite_ReadImageSource(const char* path, int32_t* size) {
  *size = 0;
  if (path == nullptr) return nullptr;
  if (strncmp(path, "data:", 5) == 0) {
    const char* comma = strchr(path, ',');
    if (comma == nullptr) return nullptr;
    const int32_t length = base64_decoded_length(comma + 1);
    auto* bytes = static_cast<uint8_t*>(
        MemoryManager::Alloc(static_cast<size_t>(length > 0 ? length : 1), __FILE__, __LINE__, true));
    if (bytes == nullptr) return nullptr;
    *size = base64_decode(comma + 1, length, bytes, false);
    return bytes;
  }
  char resolved[kLoadSavePathSize];
  if (LoadSave_ResolveSavePath(resolved, path) != 0 || resolved[0] == '\0' || !LoadSave_FileExists(resolved))
    LoadSave_ResolveReadPath(resolved, path);
  if (resolved[0] == '\0') return nullptr;
  uint8_t* bytes = LoadSave_ReadFile(resolved, size);
  if (bytes == nullptr) *size = 0;
  return bytes;
}

bool Sprite_IsSkeletonPath(const char* path) {
  const size_t n = path != nullptr ? strlen(path) : 0;
  return n >= 5 && strcasecmp(path + n - 5, ".json") == 0;
}
