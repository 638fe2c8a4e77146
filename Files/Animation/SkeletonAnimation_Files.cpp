#include "Files/Animation/SkeletonAnimation_Files.h"

#include <cstring>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Base/Console.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"
#include "skel/Atlas.h"
#include "skel/SkeletonData.h"
#include "skel/SkeletonJson.h"

SkeletonFileName SkeletonSprite_SplitFileName(const char* fileName) {
  SkeletonFileName out;
  if (fileName == nullptr) return out;
  const size_t length = std::strlen(fileName);
  size_t dot = length;
  size_t start = 0;
  for (size_t i = length; i-- > 0;) {
    const char c = fileName[i];
    if (c == '\\' || c == '/') {
      start = i + 1;
      break;
    }
    if (c == '.' && dot == length) dot = i;
  }
  // A bare name reads from the working folder.
  out.directory.assign(fileName, start);
  out.base.assign(fileName + start, dot - start);
  return out;
}

uint8_t* SkeletonSprite_ReadFile(const char* path, int32_t* size) {
  char resolved[kLoadSavePathSize];
  if (LoadSave_ResolveSavePath(resolved, path) == 0 && resolved[0] != '\0' && LoadSave_FileExists(resolved))
    return LoadSave_ReadFile(resolved, size);
  if (LoadSave_ResolveReadPath(resolved, path) == 0 && resolved[0] != '\0' && LoadSave_FileExists(resolved))
    return LoadSave_ReadFile(resolved, size);
  return nullptr;
}

bool SkeletonSprite_LoadFilesNow(SkeletonSpriteData* data, const char* name, const char* directory) {
  if (data == nullptr || name == nullptr) return false;
  const std::string folder = directory != nullptr ? directory : "";
  const std::string stem = folder + name;
  int32_t atlasSize = 0, jsonSize = 0;
  uint8_t* atlasText = SkeletonSprite_ReadFile((stem + ".atlas").c_str(), &atlasSize);
  uint8_t* jsonText = SkeletonSprite_ReadFile((stem + ".json").c_str(), &jsonSize);
  if (atlasText != nullptr && jsonText != nullptr) {
    data->atlas = spAtlas_create(reinterpret_cast<const char*>(atlasText), atlasSize, folder.c_str(), nullptr);
    if (data->atlas != nullptr && data->atlas->regions != nullptr) {
      const spAtlasRegion* r = data->atlas->regions;
      ErrorConsole->Output("First region name: %s, x: %d, y: %d\n", r->name, r->x, r->y);
    }
    if (data->atlas != nullptr && data->atlas->pages != nullptr) {
      const spAtlasPage* p = data->atlas->pages;
      ErrorConsole->Output("First page name: %s, size: %d, %d\n", p->name, p->width, p->height);
    }
    data->json = spSkeletonJson_create(data->atlas);
    if (data->json != nullptr)
      data->skeletonData =
          spSkeletonJson_readSkeletonData(data->json, reinterpret_cast<const char*>(jsonText), jsonSize);
    if (data->skeletonData != nullptr) {
      if (data->skeletonData->defaultSkin != nullptr)
        ErrorConsole->Output("Default skin name: %s\n", data->skeletonData->defaultSkin->name);
    } else {
      const char* error = data->json != nullptr ? data->json->error : nullptr;
      ErrorConsole->Output("Error: %s\n", error != nullptr ? error : spAtlas_lastError());
    }
  }
  MemoryManager::Free(atlasText);
  MemoryManager::Free(jsonText);
  return data->skeletonData != nullptr;
}

SkeletonSpriteData* SkeletonSprite_LoadFromFiles(SkeletonSpriteData* data, const char* fileName, int32_t requestId) {
  if (data == nullptr) return nullptr;
  *data = SkeletonSpriteData{};
  const SkeletonFileName name = SkeletonSprite_SplitFileName(fileName);
  // The pages come from the image files the atlas names.
  SkeletonPageDescriptors.count = 0;
  if (requestId < 0) SkeletonSprite_LoadFilesNow(data, name.base.c_str(), name.directory.c_str());
  return data;
}
