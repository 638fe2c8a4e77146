// particle_get_info, part_system_get_info and particle_exists. An asset
// lists its emitters from the last to the first, the order in which a
// system made from it holds them, so a struct's position in "emitters" is
// the emitter's index in such a system.
#include "Files/Function/Function_Particle_Info.h"

#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_InfoStruct.h"
#include "Files/Function/Function_Array.h"
#include "Files/Function/Function_Particle_Args.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Particle/Particle_System.h"
#include "Files/ScriptObject/QVObjectBase.h"

namespace {


// Nests inside the emitter struct as its "parttype". The output is set to undefined before the
// lookup, so an emitter whose type no longer exists shows an undefined "parttype" instead of
// stopping the whole description.
void TypeStruct(RValue* out, int32_t index) {
  SetRValueUndefined(out);
  const CParticleType* t = ParticleType_Get(index);
  if (t == nullptr) return;
  InfoStruct m{Resource_NewStruct(out)};
  if (m.object == nullptr) return;
  m.Ref("ind", RefKind::ParticleType, index);
  m.Ref("sprite", RefKind::Sprite, t->sprite);
  m.Real("frame", t->frame);
  m.Bool("animate", t->animate != 0);
  m.Bool("stretch", t->stretch != 0);
  m.Bool("random", t->random != 0);
  m.Real("shape", t->shape);
  m.Real("size_xmin", t->size_xmin);
  m.Real("size_xmax", t->size_xmax);
  m.Real("size_ymin", t->size_ymin);
  m.Real("size_ymax", t->size_ymax);
  m.Real("size_xincr", t->size_xincr);
  m.Real("size_yincr", t->size_yincr);
  m.Real("size_xwiggle", t->size_xwiggle);
  m.Real("size_ywiggle", t->size_ywiggle);
  m.Real("xscale", t->xscale);
  m.Real("yscale", t->yscale);
  m.Real("life_min", t->life_min);
  m.Real("life_max", t->life_max);
  m.Real("death_type", t->death_type);
  m.Real("death_number", t->death_number);
  m.Real("step_type", t->step_type);
  m.Real("step_number", t->step_number);
  m.Real("speed_min", t->speed_min);
  m.Real("speed_max", t->speed_max);
  m.Real("speed_incr", t->speed_incr);
  m.Real("speed_wiggle", t->speed_wiggle);
  m.Real("dir_min", t->dir_min);
  m.Real("dir_max", t->dir_max);
  m.Real("dir_incr", t->dir_incr);
  m.Real("dir_wiggle", t->dir_wiggle);
  m.Real("grav_amount", t->grav_amount);
  m.Real("grav_dir", t->grav_dir);
  m.Real("ang_min", t->ang_min);
  m.Real("ang_max", t->ang_max);
  m.Real("ang_incr", t->ang_incr);
  m.Real("ang_wiggle", t->ang_wiggle);
  m.Bool("ang_relative", t->ang_relative != 0);
  // The cast reads each colour as unsigned, so a script gets a number that is not negative even
  // when the top bit is set.
  m.Real("color1", static_cast<uint32_t>(t->color_params[0]));
  m.Real("color2", static_cast<uint32_t>(t->color_params[1]));
  m.Real("color3", static_cast<uint32_t>(t->color_params[2]));
  m.Real("alpha1", t->alpha1);
  m.Real("alpha2", t->alpha2);
  m.Real("alpha3", t->alpha3);
  m.Bool("additive", t->additive != 0);
}

// position is the emitter's place in the list being described, not an id taken from the emitter.
// It becomes the "ind" reference, so the caller must pass the same number it uses as the array
// index.
void EmitterStruct(RValue* out, const CParticleEmitter* e, int32_t position) {
  InfoStruct m{Resource_NewStruct(out)};
  if (m.object == nullptr) return;
  m.Ref("ind", RefKind::ParticleEmitter, position);
  m.String("name", e->name);
  m.Real("mode", e->mode);
  m.Real("number", e->number);
  m.Bool("relative", e->relative != 0);
  m.Real("delay_min", e->delay_min);
  m.Real("delay_max", e->delay_max);
  m.Real("delay_unit", e->delay_unit);
  m.Real("interval_min", e->interval_min);
  m.Real("interval_max", e->interval_max);
  m.Real("interval_unit", e->interval_unit);
  m.Real("xmin", e->xmin);
  m.Real("xmax", e->xmax);
  m.Real("ymin", e->ymin);
  m.Real("ymax", e->ymax);
  m.Real("distribution", e->distribution);
  m.Real("shape", e->shape);
  m.Bool("enabled", e->enabled != 0);
  RValue type;
  // No check is needed on parttype first: TypeStruct fills the value in either case, with a struct
  // or with undefined.
  TypeStruct(&type, e->parttype);
  m.Value("parttype", &type);
}

// The kind changes to array only once the pointer is in place. If the allocation fails the value
// stays undefined, and no value ever claims to be an array while holding a null pointer.
RValue NewArray() {
  RValue v;
  SetRValueUndefined(&v);
  if (ScriptArray* array = AllocScriptArray()) {
    v.pArray = array;
    v.kind = VALUE_ARRAY;
  }
  return v;
}

// The fields that systems and assets have in common, so that Describe can serve both. Both callers
// fill it by position in braces, so swapping x with y, or oldtonew with global, would still
// compile and silently exchange the values. name is a borrowed pointer that has to last until
// Describe returns.
struct Top {
  const char* name;
  double x, y;
  bool oldtonew, global;
};

// Builds the outer struct, then one nested struct for each emitter. The vector's order is the
// script's order: entry k gets array index k and "ind" k. Entries must not be null, since
// EmitterStruct reads through them unchecked; both callers filter nulls out first. With no
// emitters, "emitters" is still set, to an empty array.
void Describe(RValue* result, const Top& top, const std::vector<const CParticleEmitter*>& emitters) {
  InfoStruct m{Resource_NewStruct(result)};
  if (m.object == nullptr) return;
  m.String("name", top.name);
  m.Real("xorigin", top.x);
  m.Real("yorigin", top.y);
  m.Bool("oldtonew", top.oldtonew);
  m.Bool("global_space", top.global);
  RValue list = NewArray();
  for (size_t k = 0; k < emitters.size(); ++k) {
    RValue item;
    SetRValueUndefined(&item);
    EmitterStruct(&item, emitters[k], static_cast<int32_t>(k));
    SetVariableArrayElement(&list, &item, nullptr, static_cast<int32_t>(k));
    FreeRValue(&item);
  }
  m.Value("emitters", &list);
}

// Leaves result untouched when the system does not exist, so the caller's initial value stands.
// The vector copies pointers only; the emitters still belong to the system and must not change
// during the call.
void DescribeSystem(RValue* result, int32_t id) {
  const CParticleSystem* s = ParticleSystem_Get(id);
  if (s == nullptr) return;
  // The asset is needed only for the name. A system whose resourceIndex leads to no asset is still
  // described in full, with an empty name.
  const CParticleSystemResource* asset = g_ParticleResources.Get(s->resourceIndex);
  std::vector<const CParticleEmitter*> emitters(s->emitters.begin(), s->emitters.end());
  // A slot is never empty in a live system; skip one rather than describe nothing.
  std::erase(emitters, nullptr);
  Describe(result, {asset != nullptr ? asset->name : "", s->x, s->y, s->oldtonew != 0, s->global_space != 0}, emitters);
}

// Like DescribeSystem, leaves result untouched when the index leads to nothing.
void DescribeAsset(RValue* result, int32_t index) {
  const CParticleSystemResource* r = g_ParticleResources.Get(index);
  if (r == nullptr) return;
  std::vector<const CParticleEmitter*> emitters;
  // Walks backwards to get the system's order. An asset listing emitter ids 7, 9, 4 yields 4 at
  // position 0, 9 at 1 and 7 at 2. An id that leads to no emitter is left out, and the ones after
  // it close up.
  for (auto it = r->emitters.rbegin(); it != r->emitters.rend(); ++it)
    if (const CParticleEmitter* e = ParticleEmitterResource_Get(*it)) emitters.push_back(e);
  // The asset stores its order as a number where 0 means old to new, hence the comparison with 0
  // where a system has a flag.
  Describe(result,
           {r->name, static_cast<double>(r->xorigin), static_cast<double>(r->yorigin), r->draw_order == 0,
            r->global_space != 0},
           emitters);
}

}  // namespace

// Takes either kind, and only a system instance reference selects the system branch. A plain 3
// therefore means asset 3, never system 3. The system branch skips ParticleArg_System, so a
// reference to a system that is gone gives no message, while a missing asset is reported by
// ParticleArg_Asset before DescribeAsset finds nothing.
void F_ParticleGetInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (GetRValueKind(&args[0]) == VALUE_REF && RefTypeOf(&args[0]) == RefKind::ParticleSystemInstance) {
    DescribeSystem(result, RefIndexOf(&args[0]));
    return;
  }
  DescribeAsset(result, ParticleArg_Asset(args, 0));
}

// A value of the wrong kind becomes -1, which names no asset, so the answer is false rather than
// an error.
void F_ParticleExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueBool(result, ParticleAsset_Exists(ParticleArg_Quiet(args, 0, RefKind::ParticleSystemResource)));
}

// Accepts systems only. For a missing one ParticleArg_System reports the error and still returns
// the index; the second lookup in DescribeSystem then fails and result is left alone.
void F_PartSystemGetInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DescribeSystem(result, ParticleArg_System(args));
}
