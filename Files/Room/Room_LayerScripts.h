#pragma once
// A layer's begin script, end script and effect value: their checks and
// assignment (through the layer's script reference, so the collector sees
// what they hold), their tests, their marking, and the one instance that
// is self while layer scripts run. Main thread only.
#include <cstdint>

#include "Files/Code/RValue.h"

struct CLayer;
class CInstance;

// Checks the value (a number or a method or a script reference) and assigns
// it; anything else raises "%s :: invalid script reference" with
// "layer_script_begin" / "layer_script_end" and is assigned all the same.
void Layer_SetScriptBegin(CLayer* layer, const RValue* value);
void Layer_SetScriptEnd(CLayer* layer, const RValue* value);
// Assigns the effect value without a check; undefined clears it.
void Layer_SetFX(CLayer* layer, const RValue* value);
// A number (a script index) of 0 or more, or a method.
bool Layer_HasBeginScript(const CLayer* layer);
bool Layer_HasEndScript(const CLayer* layer);
// Queues for marking what the three values hold.
void Layer_MarkScriptValues(const CLayer* layer);

// The instance that is self while layer scripts run: of the internal
// object type, id 0, at (0, 0), in no room; null until made.
CInstance* Layer_ScriptInstance();
// Makes it (rooted) when missing; null when memory ran out.
CInstance* Layer_MakeScriptInstance();
// Makes it when the layer has a begin or an end script.
void Layer_NeedScriptInstance(const CLayer* layer);
// Lets go of it (room end, pool release): the collector reclaims it.
void Layer_ForgetScriptInstance();
