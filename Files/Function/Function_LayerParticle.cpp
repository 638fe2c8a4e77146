// The builtins of particle-system elements: the element's own transform,
// colour and alpha, its lookup by name and the system behind it.
#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_LayerArgs.h"
#include "Files/Function/Function_Layer_Handlers.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Layers.h"

namespace {

// The particle element argument 0 names. The getters preset -1 for a wrong
// count and `found` once the count is right.
CLayerParticleElement* Particle(RValue* result, const char* name, int32_t argc, RValue* args, int32_t wanted,
                                double found) {
  // The two presets must stay in this order, on either side of the count check. For
  // layer_particle_get_xscale a wrong count leaves -1, while a right count with an unknown id
  // leaves `found`, which is 1 there.
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count(name, argc, wanted)) return nullptr;
  LayerResult_Number(result, found);
  // An id that belongs to another kind of element gives null, so the cast is applied to particle
  // elements or null alone.
  return static_cast<CLayerParticleElement*>(
      LayerArgs_Element(Layer_GetTargetRoom(), args, 0, LAYER_ELEMENT_PARTICLE));
}

CLayerParticleElement* Setter(RValue* result, const char* name, int32_t argc, RValue* args) {
  // With `found` at -1 both presets agree, so a setter's result is -1 whatever happens.
  return Particle(result, name, argc, args, 2, -1);
}

}  // namespace

void F_LayerParticleXscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Argument 1 is converted after the element is found; when the lookup misses, the value is not
  // read at all. The other setters work the same way.
  if (auto* e = Setter(result, "layer_particle_xscale", argc, args)) e->m_xScale = QVGF(args, 1);
}
void F_LayerParticleYscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Setter(result, "layer_particle_yscale", argc, args)) e->m_yScale = QVGF(args, 1);
}
void F_LayerParticleAngle(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The angle is not reduced to one turn: 450 is stored and read back as 450.
  if (auto* e = Setter(result, "layer_particle_angle", argc, args)) e->m_angle = QVGF(args, 1);
}
void F_LayerParticleBlend(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // As with backgrounds, a negative colour keeps its bits: -1 becomes 0xFFFFFFFF.
  if (auto* e = Setter(result, "layer_particle_blend", argc, args)) e->m_blend = static_cast<uint32_t>(QVGI32(args, 1));
}
void F_LayerParticleAlpha(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Setter(result, "layer_particle_alpha", argc, args)) e->m_alpha = QVGF(args, 1);
}
void F_LayerParticleX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // This moves the element along one axis; the vertical position and the particle system behind
  // the element are not touched here.
  if (auto* e = Setter(result, "layer_particle_x", argc, args)) e->m_x = QVGF(args, 1);
}
void F_LayerParticleY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Setter(result, "layer_particle_y", argc, args)) e->m_y = QVGF(args, 1);
}

void F_LayerParticleGetId(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_particle_get_id", argc, 2)) return;
  CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) return;
  // The first element with that name decides. If a sprite element called "fx" comes before a
  // particle element called "fx" on the layer, the answer is -1.
  LayerResult_Number(result, LayerArgs_NamedId(layer, QVGS(args, 1), LAYER_ELEMENT_PARTICLE));
}

void F_LayerParticleGetInstance(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The preset is a reference and not a number, so a script gets the same type of result on a miss
  // as on a hit.
  LayerResult_Ref(result, RefKind::ParticleSystemInstance, -1);
  if (!LayerArgs_Count("layer_particle_get_instance", argc, 1)) return;
  auto* e = static_cast<CLayerParticleElement*>(
      LayerArgs_Element(Layer_GetTargetRoom(), args, 0, LAYER_ELEMENT_PARTICLE));
  // An element that has no system holds -1 in m_systemID, so its result equals the one for a
  // missing element.
  if (e != nullptr) LayerResult_Ref(result, RefKind::ParticleSystemInstance, e->m_systemID);
}

void F_LayerParticleGetSystem(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Ref(result, RefKind::ParticleSystemResource, -1);
  if (!LayerArgs_Count("layer_particle_get_system", argc, 1)) return;
  auto* e = static_cast<CLayerParticleElement*>(
      LayerArgs_Element(Layer_GetTargetRoom(), args, 0, LAYER_ELEMENT_PARTICLE));
  // Two steps lead to the resource: the element gives the id of its system, and the system record
  // gives the resource index. The test for -1 keeps an element without a system out of the lookup,
  // and a null system leaves the -1 reference in place.
  const CParticleSystem* system = e != nullptr && e->m_systemID != -1 ? ParticleSystem_Get(e->m_systemID) : nullptr;
  if (system != nullptr) LayerResult_Ref(result, RefKind::ParticleSystemResource, system->resourceIndex);
}

void F_LayerParticleGetXscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // A missing element reads as scale 1, the same as an unscaled one, so this getter cannot be used
  // to test whether an element exists.
  if (auto* e = Particle(result, "layer_particle_get_xscale", argc, args, 1, 1)) LayerResult_Number(result, e->m_xScale);
}
void F_LayerParticleGetYscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Particle(result, "layer_particle_get_yscale", argc, args, 1, 1)) LayerResult_Number(result, e->m_yScale);
}
void F_LayerParticleGetAngle(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // From here on the value for a missing element is 0, which for the angle looks like an unrotated
  // element.
  if (auto* e = Particle(result, "layer_particle_get_angle", argc, args, 1, 0)) LayerResult_Number(result, e->m_angle);
}
void F_LayerParticleGetBlend(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The colour is returned unsigned: an element set with -1 gives 4294967295, and a missing one
  // gives 0.
  if (auto* e = Particle(result, "layer_particle_get_blend", argc, args, 1, 0)) LayerResult_Number(result, e->m_blend);
}
void F_LayerParticleGetAlpha(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Unlike the scales, alpha falls back to 0, so a missing element reads like a fully transparent
  // one.
  if (auto* e = Particle(result, "layer_particle_get_alpha", argc, args, 1, 0)) LayerResult_Number(result, e->m_alpha);
}
void F_LayerParticleGetX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // A missing element reads as 0, just like one placed at position 0; layer_particle_get_instance
  // does not settle it either, as its -1 also covers an element without a system.
  if (auto* e = Particle(result, "layer_particle_get_x", argc, args, 1, 0)) LayerResult_Number(result, e->m_x);
}
void F_LayerParticleGetY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Particle(result, "layer_particle_get_y", argc, args, 1, 0)) LayerResult_Number(result, e->m_y);
}
