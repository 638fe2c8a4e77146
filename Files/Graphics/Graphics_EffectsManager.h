#pragma once
// Live layer effects: the FXObject that scripts and layers hold, the host
// behind it (a struct made by the effect's constructor script, carrying
// the parameter values as members named after the parameters), and the
// parameter operations the fx builtins use. Main thread only.
#include <cstdint>

#include "Files/Graphics/Graphics_EffectDefinition.h"
#include "Files/ScriptObject/QVObjectBase.h"

class CInstance;

class FXObject : public SelfDeletingObject {
 public:
  FXObject();
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  void ReleaseWeakRefs() override;

  QVObjectBase* host = nullptr;  // kept alive by this object
  EffectDefinition* definition = nullptr;  // the registry's
  uint32_t serial = 0;
  int32_t lastSteppedFrame = -1;
};

// What the effects read of the asset table and the instances, which sit
// above them: filled before main by the asset table (Game_Assets.cpp). An
// entry left null reads as no sprite and no script instance.
struct EffectServices {
  // The asset of that name when it is a sprite; -1 otherwise.
  int32_t (*spriteIndex)(const char* name) = nullptr;
  // A new instance of the internal object type, outside the instance lists
  // and kept by the collector as a root; null when memory ran out.
  CInstance* (*newScriptInstance)() = nullptr;
  // Lets the collector take such an instance again.
  void (*unrootScriptInstance)(CInstance* instance) = nullptr;
};
void Effects_SetServices(const EffectServices& services);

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

// A method member of the host called with no arguments; self is its bound
// struct, else the host.
void CallHostMethod(QVObjectBase* host, const char* name);
}  // namespace EffectsManager

struct D3DShader;
struct CShader;

// The host of a filter: a native struct whose methods run the filter's
// shader over a layer. The parameter operations serve every host.
class FilterHost : public SelfDeletingObject {
 public:
  static constexpr int32_t kBuiltinUniforms = 6;  // kv_vTime ... kv_pPreMultiplyAlpha

  explicit FilterHost(D3DShader* shader, EffectDefinition* definition);
  ~FilterHost() override;

  D3DShader* shader;
  EffectDefinition* definition;
  CShader* shaderRecord = nullptr;  // the game shader behind `shader`, found by the pass
  int32_t surface = -1;
  int64_t startTime = -1;
  int64_t elapsed = 0;
  int32_t builtinUniforms[kBuiltinUniforms];
  int32_t* parameterHandles = nullptr;
  int32_t* dimensionHandles = nullptr;
  int32_t* texelSizeHandles = nullptr;
  float savedWorld[16] = {}, savedView[16] = {}, savedProjection[16] = {};

  // The built-in uniforms and the parameters, written into the current
  // shader for a target of width x height.
  void WriteUniforms(int32_t width, int32_t height, float camX, float camY, bool singleLayer);

  static void SetParameterDefault(FXObject* fx, const char* name, int32_t type, int64_t count,
                                  const EffectValue* values);
  static void ResetParameters(FXObject* fx);
  static RValue* GetParameter(FXObject* fx, const char* name);
  static bool SetParameter(FXObject* fx, const char* name, const RValue* value);
  static bool SetParameters(FXObject* fx, QVObjectBase* values);
  // A new struct of class "EffectParameterObject"; false without host or parameters.
  static bool GetParametersStruct(FXObject* fx, RValue* result);
  static void GetParameterNames(FXObject* fx, RValue* result);
};

// A float parameter's value at t seconds: with a modulation c > 0 it runs
// from 0 towards v over each period c / |v| (negated for a negative v).
double FilterHost_TimeModulate(double v, double c, double t);

// The filter's shader by name (the shader records install it); null: none.
extern D3DShader* (*g_FilterShaderLookup)(const char* name);
// What the filter pass needs of the surfaces; null until they install it.
struct FilterPassHooks {
  void (*layerBegin)(FilterHost* host) = nullptr;
  void (*layerEnd)(FilterHost* host) = nullptr;
  void (*freeSurface)(int32_t surface) = nullptr;  // flush, textures and record
  // The scissor of the view being drawn; false when the room draws without
  // views (or past view 7) and the scissor stays as it is.
  bool (*viewScissor)(int32_t* x, int32_t* y, int32_t* w, int32_t* h) = nullptr;
};
extern FilterPassHooks g_FilterPass;
// A new filter host for the definition, or null without its shader.
FilterHost* FilterHost_Create(EffectDefinition* definition);
// The object layer was reset (tests): the next host makes its prototype anew.
void FilterHost_ForgetPrototype();

// A named member's value when the struct has it set; null otherwise.
RValue* GetStructMemberIfSet(QVObjectBase* object, const char* name);
