#include "Files/Room/Room_Animate.h"

#include <cmath>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Platform/FrameClock.h"

namespace {

// One correction, not a loop: an index more than a whole cycle out stays out.
float Wrap(float index, int32_t frames) {
  const float n = static_cast<float>(frames);
  if (index >= n) return index - n;
  if (index < 0.0f) return index + n;
  return index;
}

}  // namespace

float Layer_StepBackgroundIndex(float index, float speed, int32_t speedType, float fps, int32_t frames) {
  if (speedType == 1) index += speed;
  else if (fps != 0.0f) index += speed / fps;
  return Wrap(index, frames);
}

float Layer_StepSpriteIndex(float index, float elementSpeed, float playbackSpeed, int32_t speedType, float fps,
                            int32_t frames) {
  if (fps != 0.0f) index += playbackSpeed / (speedType != 0 ? 1.0f : fps) * elementSpeed;
  return Wrap(index, frames);
}

float Layer_StepTilemapFrame(float frameTime, int64_t frameLength, int32_t frames, float fps) {
  // A tile set without a frame length or frames does not animate (the
  // division and the remainder would have no value).
  if (frameLength <= 0 || frames <= 0 || fps == 0.0f) return frameTime;
  frameTime += static_cast<float>(1000000.0 / static_cast<double>(frameLength)) / fps;
  return std::fmod(frameTime, static_cast<float>(frames));
}

void Room_AnimateLayers() {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  const auto fps = static_cast<float>(Timing_GetGameSpeed());
  for (CLayer* layer = room->layerContainers.layers.head; layer != nullptr; layer = layer->m_flink) {
    layer->m_xoffset += layer->m_hspeed;
    layer->m_yoffset += layer->m_vspeed;
    for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink) {
      if ((e->m_type & LAYER_ELEMENT_KIND_MASK) != LAYER_ELEMENT_TILEMAP) continue;
      auto* map = static_cast<CLayerTilemapElement*>(e);
      const CBackground* set = Background_GetByIndex(map->m_backgroundIndex);
      if (set == nullptr) continue;
      map->m_animationFrame = Layer_StepTilemapFrame(map->m_animationFrame, set->frameLength, set->frameCount, fps);
    }
  }
}
