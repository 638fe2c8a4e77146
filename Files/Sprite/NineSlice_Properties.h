#pragma once
// The script face of a nine-slice struct: its class, its shared prototype
// "NineSlicePrototype" and the six checked properties.
class NineSlice;

void NineSlice_InitScriptInterface(NineSlice* settings);
