#pragma once
// The flexpanel builtin group.
struct RValue;

// Registers the 68 flexpanel builtins in their order.
void FlexPanel_Register();
// The root node of the UI layer of that name as a node reference; the
// result is left as it is when no UI layer has the name.
void FlexPanel_LayerNodeResult(RValue* result, const char* name);
