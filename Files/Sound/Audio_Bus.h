#pragma once
// The script struct of one mixer bus, kind 26. The main bus's struct is made
// at start-up; the map finds the struct of a bus by its library handle.
#include <cstdint>
#include <unordered_map>

#include "Files/ScriptObject/QVObjectBase.h"

class AudioBus : public QVObjectBase {
 public:
  explicit AudioBus(uint32_t libraryHandle);
  // The collector's free destroys the struct (and forgets it as the main
  // bus's).
  void Free(bool pooled) override;
  void FreeDeferred(bool pooled, GCFreeBatch* batch) override;
  uint32_t handle;
};

extern std::unordered_map<uint32_t, AudioBus*> g_AudioBusMap;
