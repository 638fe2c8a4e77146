#pragma once
// The particle area's state and its tables: particle types by index (freed
// slots reused), particle systems by id (ids below 0x800000 in a direct
// array, larger ones, chosen by room layers, in an array sorted by id),
// each system's emitters and their particles. Creation, the step and the
// drawing of particles. Main thread only.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Files/Particle/Particle_Structs.h"
#include "Platform/FreeSlots.h"

struct CLayerParticleElement;

constexpr int32_t kParticleSystemDirectIds = 0x800000;
constexpr int32_t kParticleSystemSortedInitialCapacity = 2;
// Particles one emitter may hold: a larger request is a failed allocation.
constexpr int32_t kParticleEmitterMaxParticles = 1 << 20;
// Spawns of spawns within one step stop at this depth; the deeper ones wait
// for the next step, so a cycle of step or death types ends.
constexpr int32_t kParticleSpawnGenerations = 8;
// The engine-owned types behind the ready-made effects.
constexpr int32_t kEffectTypeCount = 35;

struct ParticleSystemStore {
  std::vector<CParticleSystem*> direct;  // by id; null: none
  // The freed ids below directScanned; those from it up were never searched.
  FreeSlots directFreed;
  int32_t directScanned = 0;
  std::vector<CParticleSystem*> high;  // sorted by id
  int32_t highCapacity = kParticleSystemSortedInitialCapacity;  // grows by doubling, shrinks by halving
  CParticleSystem* cache = nullptr;  // the last system found in the sorted array
  std::vector<CParticleType*> types;  // by index; null: a freed slot
  int32_t createdEmitters = 0;  // over every system
  bool memoryReported = false;  // the growth failure was told; cleared by the next growth
  // The systems behind the effect builtins (below and above the
  // instances); -1 until made.
  int32_t effectBelow = -1;
  int32_t effectAbove = -1;
  bool effectTypesMade = false;
  int32_t effectTypes[kEffectTypeCount] = {};  // the effects' type indices, valid while effectTypesMade
  // Systems whose depth changed since the last list update, each once.
  std::vector<int32_t> depthChanges;
  // Between two rooms: the named layer each carried system was on when the
  // last room ended (system id, name); none for an automatic layer. Kept by
  // id, so systems destroyed at the end do not shift the others' names.
  std::vector<std::pair<int32_t, std::string>> layerNames;
  // From room end's detaching until the next room start: the running room is
  // going, so systems that its last scripts (Clean Up events) create, clear
  // or move are given no element there but wait, with the name of a named
  // layer they chose, for the next room to place them.
  bool roomEnding = false;
};
extern ParticleSystemStore g_ParticleSystems;

// ---- Types ----
// A new type with the defaults in the first free slot (the table grows by one
// when none is free); its index.
int32_t ParticleType_Create();
CParticleType* ParticleType_Get(int32_t index);
bool ParticleType_Exists(int32_t index);
// The defaults again; additive and the last three colour parameters stay.
void ParticleType_Clear(int32_t index);
void ParticleType_Destroy(int32_t index);
void ParticleType_DestroyAll();
void ParticleType_SetSize(int32_t index, float min, float max, float incr, float wiggle);

// ---- Emitters ----
// All take the system id first and do nothing for a missing system.
// The first slot neither created nor draining, else a new slot; -1 without a system.
int32_t ParticleEmitter_Create(int32_t system);
CParticleEmitter* ParticleEmitter_Get(int32_t system, int32_t index);
bool ParticleEmitter_Exists(int32_t system, int32_t index);
// The emitter drains: missing for scripts, its particles live on.
void ParticleEmitter_Destroy(int32_t system, int32_t index);
void ParticleEmitter_DestroyAll(int32_t system);
void ParticleEmitter_Clear(int32_t system, int32_t index);
void ParticleEmitter_Enable(int32_t system, int32_t index, bool enabled);
void ParticleEmitter_SetRelative(int32_t system, int32_t index, bool relative);
void ParticleEmitter_SetRegion(int32_t system, int32_t index, int32_t shape, int32_t distribution, float xmin,
                               float xmax, float ymin, float ymax);
// Bursts over the emitter's region; only a created, enabled emitter.
void ParticleEmitter_Burst(int32_t system, int32_t index, int32_t type, float number);
void ParticleEmitter_Stream(int32_t system, int32_t index, int32_t type, float number);
void ParticleEmitter_SetDelay(int32_t system, int32_t index, int32_t unit, double min, double max);
void ParticleEmitter_SetInterval(int32_t system, int32_t index, int32_t unit, double min, double max);
void ParticleEmitter_NextDelay(CParticleEmitter* emitter);
void ParticleEmitter_NextInterval(CParticleEmitter* emitter);
// Appends n particles of the type at (x, y); with useColour they take that colour.
void ParticleEmitter_CreateParticles(CParticleSystem* system, CParticleEmitter* emitter, int32_t type, int32_t n,
                                     bool useColour, uint32_t colour, float x, float y);
void ParticleEmitter_BurstRegion(CParticleSystem* system, CParticleEmitter* emitter, int32_t shape,
                                 int32_t distribution, int32_t type, float x, float y, float width, float height,
                                 float number);

// ---- Particles ----
void Particle_UpdateColour(CParticle* particle);
float Particle_RandomInRange(int32_t distribution, float lo, float hi);
// Direction (degrees) and speed to a screen-space vector (y down) and back.
void Particle_MotionToVector(float direction, float speed, double* vx, double* vy);
void Particle_VectorToMotion(double vx, double vy, float* direction, float* speed);

// ---- Systems ----
CParticleSystem* ParticleSystem_Get(int32_t id);
bool ParticleSystem_Exists(int32_t id);
// The creation serial of the system of the id; 0 when there is none.
uint64_t ParticleSystem_Serial(int32_t id);
// A new system under the id (-1: the first free direct id) shown by the
// element (may be null); its depth from the element's layer when a layer
// is named. Its id, or -1 when the id is taken or memory ran out.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent, CLayerParticleElement* element, int32_t id);
// No particles, no emitters, the defaults again; with reattach the system
// goes to the running room's depth-0 layer when it is not on one.
void ParticleSystem_Clear(int32_t id, bool reattach);
// Takes the system off its layer in the running room and out of the store,
// and frees it.
void ParticleSystem_Destroy(int32_t id);
void ParticleSystem_DestroyAll();
void ParticleSystem_ClearParticles(int32_t id);
int32_t ParticleSystem_CountParticles(int32_t id);
void ParticleSystem_DestroyEmitters(int32_t id);
void ParticleSystem_SetPosition(int32_t id, float x, float y);
void ParticleSystem_SetAngle(int32_t id, float angle);
void ParticleSystem_SetColour(int32_t id, uint32_t colour, float alpha);
void ParticleSystem_SetDrawOrder(int32_t id, bool oldtonew);
void ParticleSystem_SetGlobalSpace(int32_t id, bool global);
void ParticleSystem_SetAutoUpdate(int32_t id, bool on);
void ParticleSystem_SetAutoDraw(int32_t id, bool on);
void ParticleSystem_SetMatrix(int32_t id, const float* matrix);
// Particles at a point, in the first enabled, created emitter (made when none).
void ParticleSystem_CreateParticles(int32_t id, int32_t type, int32_t n, float x, float y);
void ParticleSystem_CreateParticlesColour(int32_t id, int32_t type, uint32_t colour, int32_t n, float x, float y);
// Every system in walk order: the direct array by id, then the high ids.
std::vector<CParticleSystem*> ParticleSystem_All();
// Advances one system by a step.
void ParticleSystem_Update(int32_t id);
// Every system that has its automatic-update flag set, the direct array
// first, then the high ids.
void ParticleSystem_UpdateAll();
// Draws every particle of the system with the current graphics state; the
// colour and alpha multiply into each particle.
void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha);
// A particle layer element: with its system's automatic draw, the system
// under its own matrix in the element's blend colour and alpha; the world
// transform the caller set is put back.
void ParticleSystem_DrawElement(const CLayerParticleElement* element);
void ParticleEmitter_Draw(CParticleSystem* system, CParticleEmitter* emitter, int32_t first, int32_t end,
                          int32_t step, uint32_t colour, float alpha);

// ---- Assets (Particle_Resources.cpp) ----
// A system of a particle-system resource under that id (a negative id takes
// the first free one; an id in use is answered as it is), shown by the
// element when one is given, else placed on the layer. Its id, or -1.
int32_t ParticleSystem_CreateFromAsset(int32_t resource, int32_t layerId, bool persistent,
                                       CLayerParticleElement* element, int32_t id);
void ParticleSystem_BurstAsset(int32_t system, int32_t asset, float x, float y);

// ---- Layers and rooms (Particle_Layer.cpp) ----
// Stores the depth; the layer follows at the next list update.
void ParticleSystem_SetDepth(int32_t id, float depth);
// Moves the system to the running room's automatic layer of its depth.
void ParticleSystem_ApplyDepth(int32_t id);
// The list update's part: every queued system moved, the queue emptied.
void ParticleSystem_ApplyDepthChanges();
// A new particle element on the layer (-1: the running room's depth-0 layer);
// null where it cannot be had.
CLayerParticleElement* ParticleSystem_NewLayerElement(int32_t layerId);
int32_t ParticleSystem_CreateOnLayer(int32_t layerId, bool persistent, int32_t id);
int32_t ParticleSystem_GetLayer(int32_t id);
void ParticleSystem_SetLayer(int32_t id, int32_t layerId);
// Room end: systems not persistent die, the others leave the room's layers.
void ParticleSystem_DetachAll();
// Whether the running room is ending (after the detach, before the next
// room's start): nothing is placed on its layers then.
bool ParticleSystem_RoomEnding();
// Room start: systems on no layer join the running room.
void ParticleSystem_ReattachAll();

// Frees every system, emitter and type and empties the area's state (start-
// up, the end of a run, a reload); the textures go with Particle_Shutdown.
void ParticleSystem_FreeAll();
void Particle_Shutdown();
