#pragma once
// The walks over the current room's layers, from the greatest depth to the
// smallest: a layer's elements (DrawLayers), one draw event on the layers'
// instances (DrawLayerInstanceEvent), the pre-draw event with its clear
// (DrawPreDrawEvent), and the three passes of one view (DrawTheRoom). Each
// layer is framed by its screen-space port, its effect hooks, its shader
// and its begin and end scripts. A pass walks the layers and elements it
// found when it began, whatever its script code does to them meanwhile
// (each layer visited once, each element reached once); what that code
// adds or reorders shows from the next pass. Main thread only, inside the
// draw pass.
#include <cstdint>

#include "Files/Room/Room_TilemapDraw.h"  // the forced depth and the layers' draw depth

struct CLayer;
struct CLayerElement;
struct RValue;

// Draw-event numbers (event type 8).
constexpr int32_t kDrawEventDraw = 0, kDrawEventGui = 64, kDrawEventBegin = 72, kDrawEventEnd = 73;
constexpr int32_t kDrawEventGuiBegin = 74, kDrawEventGuiEnd = 75, kDrawEventPre = 76, kDrawEventPost = 77;

// The per-kind element draws (index: the element kind 1-9); a null entry
// draws nothing. Instances (kind 2) are drawn by DrawInstanceElement.
using LayerElementDraw = void (*)(const float* viewArea, CLayer* layer, CLayerElement* element);
extern LayerElementDraw g_LayerElementDraws[10];

void Layer_BeginGUISpace(CLayer* layer);
void Layer_EndGUISpace(CLayer* layer);
// -1 leaves the shader as it is; a bad handle reports "Illegal shader handle".
void Layer_ApplyShader(int32_t shader);
void Layer_ResetShader(int32_t shader);
// The layer effect's member of that name, called with the layer id.
void Layer_CallEffectHook(CLayer* layer, const char* member, int32_t subtype);
// A method, or a script index (-1 none) run with the shared layer-script
// instance whose `layer` names the layer.
void Layer_RunScript(int32_t layerId, const RValue* script, int32_t subtype);

void DrawLayers(const float* viewArea, int32_t typeMask);
void DrawLayerInstanceEvent(const float* viewArea, int32_t subtype, int32_t typeMask);
// True when it cleared the back buffer (just before its first handler).
bool DrawPreDrawEvent(const float* viewArea, bool clearFirst);
void DrawTheRoom(const float* viewArea, float viewWidth, float viewHeight);
