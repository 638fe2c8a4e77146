// The eight script lights, the ambient colour and the lighting switch. Each
// definition goes to the shader light table and to the device's own lights.
#include <cmath>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_3D_Handlers.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_StateObjects.h"

namespace {

// Reads the light number from the first argument. -1 and 8 are both refused, but the bad number is
// still left in index, so callers must return on false before they touch a table.
bool LightIndex(RValue* args, int32_t* index) {
  *index = QVGI32(args, 0);
  if (*index >= 0 && *index < 8) return true;
  QVError("Light index out of range - must be between 0 and 7 (inclusive)");
  return false;
}

// Unpacks the lowest byte first: 0xFF8000 gives 0, 0.502, 1 and 0.
void Bytes(uint32_t colour, float* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((colour >> (8 * i)) & 0xFF) / 255.0f;
}

// The colour with full alpha, in both tables.
void DefineColour(int32_t index, uint32_t colour) {
  // A colour given as 0x0000FF would otherwise carry a fourth component of 0.
  Bytes(colour | 0xFF000000u, g_ScriptLights.colour[index]);
  LightRecord& device = g_Lights.lights[index];
  Bytes(colour, device.colour);
  device.colour[3] = 1.0f;
}

// OR keeps the other pending dirty bits. Handlers call this last, once both tables are written.
void Changed() { g_D3DDirty |= DIRTY_LIGHTING; }

}  // namespace

void F_DrawLightDefineAmbient(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const auto colour = static_cast<uint32_t>(QVGI32(args, 0));
  // Kept packed so that F_DrawLightGetAmbient can return it without rounding. It is unsigned, so
  // -1 reads back as 4294967295.
  g_ScriptLights.ambient = colour;
  Bytes(colour, g_Lights.ambient);
  g_Lights.ambient[3] = 1.0f;
  Changed();
}

void F_DrawLightDefineDirection(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t index = 0;
  if (!LightIndex(args, &index)) return;
  float d[3] = {QVGF(args, 1), QVGF(args, 2), QVGF(args, 3)};
  // A direction of (0, 3, 4) has length 5 and is stored as (0, 0.6, 0.8).
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A zero vector stores a zero direction rather than NaNs.
  for (float& c : d) c = length > 0 ? c / length : 0.0f;
  ScriptLightTable& l = g_ScriptLights;
  // The shader table holds the reversed direction while the device light gets it as given;
  // F_DrawLightGet negates it again.
  for (int i = 0; i < 3; ++i) l.direction[index][i] = -d[i];
  l.direction[index][3] = 1.0f;
  // Clears what an earlier point light left in this slot.
  for (float& c : l.position[index]) c = 0.0f;
  DefineColour(index, static_cast<uint32_t>(QVGI32(args, 4)));
  LightRecord& device = g_Lights.lights[index];
  for (int i = 0; i < 3; ++i) device.pos[i] = d[i];
  device.kind = 0;
  // The type tells F_DrawLightGet which of the two rows holds the light's vector.
  l.type[index] = 0;
  Changed();
}

void F_DrawLightDefinePoint(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t index = 0;
  if (!LightIndex(args, &index)) return;
  // The fourth number is the range. It travels as the fourth component of the shader position and
  // as a separate field of the device light.
  const float p[4] = {QVGF(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4)};
  ScriptLightTable& l = g_ScriptLights;
  for (int i = 0; i < 4; ++i) {
    l.direction[index][i] = 0.0f;
    l.position[index][i] = p[i];
  }
  DefineColour(index, static_cast<uint32_t>(QVGI32(args, 5)));
  LightRecord& device = g_Lights.lights[index];
  for (int i = 0; i < 3; ++i) device.pos[i] = p[i];
  device.range = p[3];
  device.kind = 1;
  l.type[index] = 1;
  Changed();
}

void F_DrawLightEnable(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t index = 0;
  if (!LightIndex(args, &index)) return;
  const bool on = QVGB(args, 1);
  // Defining a light does not touch this flag, so a redefined light stays on or off as it was.
  g_ScriptLights.enable[index] = on ? 1.0f : 0.0f;
  g_Lights.lights[index].enabled = on ? 1 : 0;
  Changed();
}

void F_DrawSetLighting(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const bool on = QVGB(args, 0);
  g_ScriptLights.lightingOn = on ? 1 : 0;
  // This switch goes through the render state manager and does not raise the lighting dirty bit.
  RenderStateManager::SetRenderState(RS_LIGHTING, on ? 1 : 0);
}

void F_DrawGetLighting(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, g_ScriptLights.lightingOn != 0 ? 1.0 : 0.0);
}

void F_DrawLightGetAmbient(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, static_cast<double>(g_ScriptLights.ambient));
}

void F_DrawLightGet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 1) {
    QVError("draw_light_get() - wrong number of arguments - should take light index");
    return;
  }
  const int32_t index = QVGI32(args, 0);
  if (index < 0 || index >= 8) {
    QVError("draw_light_get() - light index out of range");
    return;
  }
  const ScriptLightTable& l = g_ScriptLights;
  const bool point = l.type[index] == 1;
  const float* v = point ? l.position[index] : l.direction[index];
  const double sign = point ? 1.0 : -1.0;
  uint32_t colour = 0;
  // Adding 0.5 rounds to the nearest byte, since a plain cast would turn 127.9999 into 127. The
  // alpha forced by DefineColour comes back too: a light defined with 255 reads as 0xFF0000FF.
  for (int i = 0; i < 4; ++i) colour |= (static_cast<uint32_t>(l.colour[index][i] * 255.0f + 0.5f) & 0xFF) << (8 * i);
  MakeRealArrayResult(result, {l.enable[index] != 0 ? 1.0 : 0.0, point ? 1.0 : 0.0, sign * v[0], sign * v[1],
                               sign * v[2], point ? static_cast<double>(v[3]) : 1.0, static_cast<double>(colour)});
}
