#pragma once
// Argument readers of the particle builtins: one per reference kind. Each
// reports a bad value through QVError naming the running builtin and gives
// the index it read (or -1); the handler goes on with it.
#include <cstdint>

#include "Files/Base/RefKind.h"

struct RValue;
struct CLayer;

int32_t ParticleArg_Type(RValue* args, int index);
// Argument 0.
int32_t ParticleArg_System(RValue* args);
int32_t ParticleArg_Emitter(RValue* args, int32_t system, int index);
// noCheck: no range message; quiet: no message at all.
int32_t ParticleArg_Asset(RValue* args, int index, bool noCheck = false, bool quiet = false);
bool ParticleAsset_Exists(int32_t index);
int32_t ParticleArg_Sprite(RValue* args, int index);
// 0 seconds, 1 steps; any other value is reported and still returned.
int32_t ParticleArg_TimeUnit(RValue* args, int index);
// A name (any letter case) or a layer id in the layer target room; null after the message.
CLayer* ParticleArg_Layer(RValue* args, int index);
// The index of a value for the exists queries: undefined, a struct or a
// reference of another kind gives -1, with no message.
int32_t ParticleArg_Quiet(RValue* args, int index, RefKind refType);
