#pragma once
// The script structs of the mixer's effects, kind 27: one script class per
// effect type, all read from the library's descriptor table, the one place
// the parameters' names, ranges and defaults live; the equaliser alone has
// a class of its own for its eight bands. A struct keeps its values
// and every library instance made from it; a write is clamped once and sent
// to all of them. Main thread only.
#include <cstdint>
#include <vector>

#include "Files/ScriptObject/QVObjectBase.h"
#include "QVAL/src/Audio_Effect.h"

using AudioParamDesc = EffectParamDesc;

constexpr int32_t kAudioEffectTypes = 12;
constexpr int32_t kAudioEffectEQ = 10;

class AudioEffectStruct : public SelfDeletingObject {
 public:
  // Null for a type outside 0 to 11. init, when given, supplies initial
  // values by member name.
  static AudioEffectStruct* Create(int32_t type, QVObjectBase* init);
  ~AudioEffectStruct() override;

  // A fresh library instance from the current values, recorded in
  // instances; -1 (all bits) when the library makes none.
  virtual uint32_t CreateLibraryEffect();
  // Clamps (the filters' frequency follows the output rate), stores and
  // sends to every instance.
  void SetParameter(int32_t index, double value);
  const AudioParamDesc* GetParamDescs() const;
  int32_t ParamCount() const;
  // Takes a freed instance out of the list; false when it was not there.
  bool ForgetInstance(uint32_t handle);

  uint32_t type;
  std::vector<double> values;
  std::vector<uint32_t> instances;

 protected:
  explicit AudioEffectStruct(uint32_t effectType);
};

// The EQ container: eight fixed sub-effects, kept alive by its marking.
class AudioEQStruct : public AudioEffectStruct {
 public:
  AudioEQStruct();
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  uint32_t CreateLibraryEffect() override;
  AudioEffectStruct* bands[8] = {};
};

// The guarded forms: null, 0.0 and negative infinity when refused.
AudioEffectStruct* Audio_EffectStructCreate(int32_t type, QVObjectBase* init);
double Audio_DbToLin(double decibels);
double Audio_LinToDb(double linear);
