#pragma once
// The keyframe-data classes: what one channel of a keyframe holds, one class
// per keyframe type (the 12 keyed track types, the sequence's message
// events and its moments). Each attaches its own shared prototype. Main
// thread only.
#include <cstdint>

#include "Files/Sequence/Sequence_Class.h"

class AnimationCurve;

class SequenceGraphicKeyframeData final : public SequenceKeyframeData {
 public:
  SequenceGraphicKeyframeData();
  void InitPrototype() override;
  int32_t spriteIndex = -1;
};

class SequenceInstanceKeyframeData final : public SequenceKeyframeData {
 public:
  SequenceInstanceKeyframeData();
  void InitPrototype() override;
  int32_t objectIndex = -1;
};

class SequenceParticleKeyframeData final : public SequenceKeyframeData {
 public:
  SequenceParticleKeyframeData();
  void InitPrototype() override;
  int32_t particleSystemIndex = -1;
};

class SequenceSequenceKeyframeData final : public SequenceKeyframeData {
 public:
  SequenceSequenceKeyframeData();
  void InitPrototype() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  int32_t sequenceIndex = -1;
};

class SequenceSpriteFramesKeyframeData final : public SequenceKeyframeData {
 public:
  SequenceSpriteFramesKeyframeData();
  void InitPrototype() override;
  int32_t imageIndex = 0;
};

class SequenceBoolKeyframeData final : public SequenceKeyframeData {
 public:
  SequenceBoolKeyframeData();
  void InitPrototype() override;
  uint8_t value = 0;
};

class SequenceStringKeyframeData final : public SequenceKeyframeData {
 public:
  SequenceStringKeyframeData();
  ~SequenceStringKeyframeData() override;
  void InitPrototype() override;
  char* value = nullptr;  // owned
};

class SequenceAudioKeyframeData final : public SequenceKeyframeData {
 public:
  SequenceAudioKeyframeData();
  void InitPrototype() override;
  int32_t soundIndex = -1;
  int32_t emitterIndex = -1;
  int32_t playbackMode = 0;
};

class SequenceTextKeyframeData final : public SequenceKeyframeData {
 public:
  SequenceTextKeyframeData();
  ~SequenceTextKeyframeData() override;
  void InitPrototype() override;
  char* text = nullptr;  // owned
  uint8_t wrap = 0;
  int32_t wrapMode = 0;
  uint32_t alignment = 0;  // low byte horizontal, second byte vertical
  int32_t origin = 0;
  int32_t fontIndex = -1;
};

// The data whose value may come from an animation curve: an embedded one it
// owns (flag set), or one of the curve table by index (-1: a constant).
class SequenceCurveKeyframeData : public SequenceKeyframeData {
 public:
  explicit SequenceCurveKeyframeData(int32_t dataType) : SequenceKeyframeData(dataType) {}
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  bool HasCurve() const { return curveIndex != -1 || embeddedCurve != nullptr; }
  // The embedded curve when flagged, else the table's curve of the index.
  AnimationCurve* Curve() const;
  // Owns the curve from now on (flag set, write barrier).
  void Embed(AnimationCurve* curve);

  int32_t hasEmbeddedCurve = 0;
  int32_t curveIndex = -1;
  AnimationCurve* embeddedCurve = nullptr;
};

class SequenceColourKeyframeData final : public SequenceCurveKeyframeData {
 public:
  SequenceColourKeyframeData();
  void InitPrototype() override;
  uint32_t colour = 0xFFFFFFFFu;  // 0xAABBGGRR
};

class SequenceRealKeyframeData final : public SequenceCurveKeyframeData {
 public:
  SequenceRealKeyframeData();
  void InitPrototype() override;
  float value = 0.0f;
};

class SequenceAudioEffectKeyframeData final : public SequenceCurveKeyframeData {
 public:
  SequenceAudioEffectKeyframeData();
  void InitPrototype() override;
  float value = 0.0f;
};

class SequenceMessageEventKeyframeData final : public SequenceKeyframeData {
 public:
  SequenceMessageEventKeyframeData();
  ~SequenceMessageEventKeyframeData() override;
  void InitPrototype() override;
  // Copies the texts (a null entry stays null).
  bool SetEvents(const char* const* texts, int32_t count);
  int32_t eventCount = 0;
  char** events = nullptr;  // owned, and every text in it
};

// A moment: the base's prototype and a plain member "event", -1 until the
// game's preparation binds the named function.
class SequenceMomentKeyframeData final : public SequenceKeyframeData {
 public:
  SequenceMomentKeyframeData();
  ~SequenceMomentKeyframeData() override;
  void InitPrototype() override;
  char* functionName = nullptr;  // owned; cleared by the preparation
};

// A new datum of the class of a keyframe type (1-7, 13-19), its prototype
// attached; null for any other type or when memory ran out.
SequenceKeyframeData* SequenceKeyframeData_New(int32_t type);
