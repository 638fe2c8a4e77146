#include "Files/Room/Room_Animate.h"

#include <cmath>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Sequence/Sequence_Events.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_SpriteFrames.h"
#include "Files/Sprite/Sprite_Frames.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/FrameClock.h"

namespace {

// One correction, not a loop: an index more than a whole cycle out stays out.
float Wrap(float index, int32_t frames) {
  const float n = static_cast<float>(frames);
  if (index >= n) return index - n;
  if (index < 0.0f) return index + n;
  return index;
}

// A sprite whose frames are a sequence: the head moves at the sprite's speed
// and wraps by the sequence's loop mode, the frames track gives the image
// (-1 between its keys), and the message keys passed are collected.
void StepSequenceSprite(CLayerSpriteElement* s, const CSprite& sprite, float fps) {
  const CSequence* sequence = sprite.m_sequence;
  const float from = s->m_sequencePos;
  const float perStep = sprite.m_playbackSpeedType != 0 ? 1.0f : fps;
  s->m_sequencePos += sprite.m_playbackSpeed / perStep * s->m_sequenceDirection * s->m_imageSpeed;
  bool ended = false, wrapped = false;
  Sequence_WrapPlayhead(sequence, &s->m_sequencePos, &s->m_sequenceDirection, &ended, &wrapped);
  float image = 0.0f;
  if (SpriteFramesTrack_KeyImageAt(*sequence, s->m_sequencePos, &image)) s->m_imageIndex = image;
  // The keys are searched the way the head travelled: a negative image speed
  // plays backwards whatever the head direction says (0 keeps it, so a
  // resting head hears nothing).
  const float travel = s->m_imageSpeed < 0.0f ? -s->m_sequenceDirection : s->m_sequenceDirection;
  CollectSpriteMessageEvents(sequence, s->m_id, fps, sprite.m_playbackSpeed, travel, from, s->m_sequencePos);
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
    bool rest = true;
    for (CLayerElement* e = layer->m_elements.head; e != nullptr && rest; e = e->m_flink) {
      switch (e->m_type & LAYER_ELEMENT_KIND_MASK) {
        case LAYER_ELEMENT_BACKGROUND: {
          LayerBackgroundSettings* b = static_cast<CLayerBackgroundElement*>(e)->m_pBackground;
          if (b == nullptr) break;
          b->image_index = Layer_StepBackgroundIndex(
              b->image_index, b->image_speed, static_cast<int32_t>(b->speed_type), fps, Sprite_GetFrameCount(b->index));
          break;
        }
        case LAYER_ELEMENT_SPRITE: {
          auto* s = static_cast<CLayerSpriteElement*>(e);
          const CSprite* sprite = Sprite_GetByIndex(s->m_spriteIndex);
          if (sprite == nullptr) break;
          if (sprite->m_sequence != nullptr) StepSequenceSprite(s, *sprite, fps);
          else
            s->m_imageIndex =
                Layer_StepSpriteIndex(s->m_imageIndex, s->m_imageSpeed, sprite->m_playbackSpeed,
                                      sprite->m_playbackSpeedType, fps, Sprite_GetFrameCount(s->m_spriteIndex));
          break;
        }
        case LAYER_ELEMENT_INSTANCE: {
          // Deactivated instances sit at the end of a room layer's list:
          // nothing after the first of them animates.
          const CInstance* i = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
          if (i != nullptr && (i->i_flags & INSTANCE_DEACTIVATED) != 0 && layer->m_layerType == LAYER_TYPE_ROOM)
            rest = false;
          break;
        }
        case LAYER_ELEMENT_TILEMAP: {
          auto* t = static_cast<CLayerTilemapElement*>(e);
          const CBackground* set = Background_GetByIndex(t->m_backgroundIndex);
          if (set != nullptr)
            t->m_animationFrame = Layer_StepTilemapFrame(t->m_animationFrame, set->frameLength, set->frameCount, fps);
          break;
        }
        default: break;
      }
    }
  }
}
