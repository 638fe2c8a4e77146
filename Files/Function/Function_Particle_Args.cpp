// The particle builtins' argument readers.
#include "Files/Function/Function_Particle_Args.h"

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Sprite/Sprite_Main.h"

// The lookup in ParticleType_Exists decides whether the index is good; count only feeds the
// message. It is the table size, one more than the highest index, so asking for 5 among five types
// reads "requested 5 max is 5".
int32_t ParticleArg_Type(RValue* args, int index) {
  const int32_t t = QVGRef(args, index, RefKind::ParticleType);
  const int32_t count = static_cast<int32_t>(g_ParticleSystems.types.size());
  if (!ParticleType_Exists(t))
    QVError("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), index + 1,
            GetRefTypeName(RefKind::ParticleType), t, count);
  return t;
}

// The index is fixed at 0, which is why the message carries a literal 1: messages count arguments
// from one. The index comes back even after a failed lookup, so a caller must still test what
// ParticleSystem_Get gives for it.
int32_t ParticleArg_System(RValue* args) {
  const int32_t s = QVGRef(args, 0, RefKind::ParticleSystemInstance);
  if (ParticleSystem_Get(s) == nullptr)
    QVError("%s argument %d invalid reference to (%s) - requested %d", Function_CurrentName(), 1,
            GetRefTypeName(RefKind::ParticleSystemInstance), s);
  return s;
}

int32_t ParticleArg_Emitter(RValue* args, int32_t system, int index) {
  const int32_t e = QVGRef(args, index, RefKind::ParticleEmitter);
  const CParticleSystem* s = ParticleSystem_Get(system);
  const int32_t count = s != nullptr ? static_cast<int32_t>(s->emitters.size()) : 0;
  // The order of these tests matters. A missing system leaves count at 0, so each e is caught by
  // one of the first two tests and s is not dereferenced while null.
  if (e < 0 || e >= count || s->emitters[static_cast<size_t>(e)] == nullptr)
    QVError("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), index + 1,
            GetRefTypeName(RefKind::ParticleEmitter), e, count);
  return e;
}

bool ParticleAsset_Exists(int32_t index) { return g_ParticleResources.Get(index) != nullptr; }

// quiet goes on to QVGRef as well and also skips the existence test here, so it covers noCheck.
// With noCheck alone, QVGRef still runs with its messages on.
int32_t ParticleArg_Asset(RValue* args, int index, bool noCheck, bool quiet) {
  const int32_t a = QVGRef(args, index, RefKind::ParticleSystemResource, quiet);
  if (!noCheck && !quiet && !ParticleAsset_Exists(a))
    QVError("%s argument %d invalid reference to (%s) - requested %d", Function_CurrentName(), index + 1,
            GetRefTypeName(RefKind::ParticleSystemResource), a);
  return a;
}

int32_t ParticleArg_Sprite(RValue* args, int index) {
  return QVGRefChecked(args, index, RefKind::Sprite, g_SpriteTable.count,
                       reinterpret_cast<void* const*>(g_SpriteTable.sprites));
}

int32_t ParticleArg_TimeUnit(RValue* args, int index) {
  const int32_t unit = QVGI32(args, index);
  if (unit != 0 && unit != 1)
    QVError("%s invalid argument %d expecting a time source unit", Function_CurrentName(), index + 1);
  return unit;
}

CLayer* ParticleArg_Layer(RValue* args, int index) {
  CRoom* room = Layer_GetTargetRoom();
  // The value's kind picks the lookup: a string is a layer name, and anything else is read as a
  // layer id. With no target room both lookups are skipped and the layer counts as not found.
  if (GetRValueKind(&args[index]) == VALUE_STRING) {
    const char* name = QVGS(args, index);
    CLayer* layer = room != nullptr && name != nullptr ? Layer_FindByName(room, name) : nullptr;
    // A null name also lands here, so the message swaps in an empty string rather than hand null
    // to %s.
    if (layer == nullptr)
      QVError("%s invalid argument %d layer name (%s) does not exist", Function_CurrentName(), index + 1,
              name != nullptr ? name : "");
    return layer;
  }
  const int32_t id = QVGRef(args, index, RefKind::Layer);
  CLayer* layer = room != nullptr ? Layer_FindById(room, id) : nullptr;
  if (layer == nullptr)
    QVError("%s invalid argument %d layer ID (%d) does not exist", Function_CurrentName(), index + 1, id);
  return layer;
}

// Only a reference has its kind compared. When particle system assets are asked for, a sprite
// reference with index 3 gives -1, while the plain number 3 gives 3.
int32_t ParticleArg_Quiet(RValue* args, int index, RefKind refType) {
  switch (GetRValueKind(&args[index])) {
    case VALUE_UNDEFINED:
    case VALUE_OBJECT: return -1;
    case VALUE_REF: return RefTypeOf(&args[index]) == refType ? RefIndexOf(&args[index]) : -1;
    default: return QVGI32(args, index);
  }
}
