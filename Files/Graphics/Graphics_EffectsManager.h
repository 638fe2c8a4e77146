#pragma once
// Live layer effects: the FXObject that scripts and layers hold, the host
// behind it (a struct made by the effect's constructor script, carrying
// the parameter values as members named after the parameters), and the
// parameter operations the fx builtins use. Main thread only.
#include <cstdint>

#include "Files/Graphics/Graphics_EffectDefinition.h"
#include "Files/ScriptObject/QVObjectBase.h"

class CInstance;
struct CRoom;
struct CLayer;

class FXObject : public QVObjectBase {
 public:
  FXObject();
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  void Free(bool pooled) override;
  void FreeDeferred(bool pooled, GCFreeBatch* batch) override;
  void ReleaseWeakRefs() override;

  QVObjectBase* host = nullptr;  // kept alive by this object
  EffectDefinition* definition = nullptr;  // the registry's
  uint32_t serial = 0;
  int32_t lastSteppedFrame = -1;
};

// The FXObject a value holds, or null.
FXObject* FXObject_FromValue(const RValue* value);

namespace EffectsManager {
// Null, silently, when the effect's script or the filter's shader is missing
// or the constructor gives no struct.
FXObject* CreateFX(const char* name);
// The self of effect constructors: an instance of the internal object type.
CInstance* ScriptInstance();
// Drops the script instance (game end).
void ForgetScriptInstance();
// The serial counter, for tests: the next FXObject gets value + 1 (wrapping).
void SetSerialCounter(uint32_t value);

// Game start: effects for the layers of every room. Game end: Clear.
void Init();
void Clear();
bool Initialised();
void ApplyLayerFX(CRoom* room, CLayer* layer);
// Once per update: each effect layer's switch follows its request, and the
// "step" of each visible, enabled layer's effect runs once per frame.
void Step();
int32_t FrameCounter();
// "room_start" and "room_end": the method of every effect layer's host.
void CallHostEvent(const char* method);
}  // namespace EffectsManager

namespace FilterHost {
void SetParameterDefault(FXObject* fx, const char* name, int32_t type, int64_t count, const EffectValue* values);
void ResetParameters(FXObject* fx);
RValue* GetParameter(FXObject* fx, const char* name);
bool SetParameter(FXObject* fx, const char* name, const RValue* value);
bool SetParameters(FXObject* fx, QVObjectBase* values);
// A new struct of class "EffectParameterObject"; false without host or parameters.
bool GetParametersStruct(FXObject* fx, RValue* result);
void GetParameterNames(FXObject* fx, RValue* result);
}  // namespace FilterHost

// A named member's value when the struct has it set; null otherwise.
RValue* GetStructMemberIfSet(QVObjectBase* object, const char* name);
