#pragma once
// The master builtin registrar: every builtin function group, in a fixed
// order. The package reader calls it once per general-header chunk.
void InitKRLFunctions();
