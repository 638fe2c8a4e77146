// The particle builtins: types, systems, particles, emitters and the
// ready-made effects, each a thin handler over the particle records. Every
// handler sets its default result first, reads and checks all of its
// arguments (a failed check is reported and the handler goes on), and
// changes a record only when it still exists.
#include "Files/Function/Function_Particle.h"

#include <cmath>
#include <cstring>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Particle_Args.h"
#include "Files/Function/Function_Particle_Info.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Particle/Particle_Effects.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/Matrix.h"

namespace {

// A whole number from a float count, truncated towards zero; NaN gives 0.
// Huge counts are left to the emitter's particle ceiling.
float Whole(float number) {
  if (std::isnan(number)) return 0.0f;
  // Stays a float so that a count beyond the int32_t range needs no cast here. 3.9 gives 3 and
  // -2.7 gives -2; infinity passes through.
  return std::trunc(number);
}

// ---- Types ----

BUILTIN_HANDLER(F_PartTypeCreate) { SetRValueRef(result, RefKind::ParticleType, ParticleType_Create()); }

BUILTIN_HANDLER(F_PartTypeDestroy) { ParticleType_Destroy(ParticleArg_Type(args, 0)); }

BUILTIN_HANDLER(F_PartTypeExists) {
  // Reads with ParticleArg_Quiet, not the ParticleArg_Type of its neighbours, because a type that
  // is gone is an ordinary answer here, 0, and not an error.
  SetRValueReal(result, ParticleType_Exists(ParticleArg_Quiet(args, 0, RefKind::ParticleType)) ? 1.0 : 0.0);
}

BUILTIN_HANDLER(F_PartTypeClear) { ParticleType_Clear(ParticleArg_Type(args, 0)); }

BUILTIN_HANDLER(F_PartTypeShape) {
  const int32_t t = ParticleArg_Type(args, 0);
  const int32_t shape = QVGI32(args, 1);
  if (CParticleType* type = ParticleType_Get(t)) {
    type->shape = shape;
    // Choosing a shape drops the sprite. The reverse does not hold: part_type_sprite sets the
    // sprite and leaves the shape field as it was.
    type->sprite = -1;
  }
}

BUILTIN_HANDLER(F_PartTypeSprite) {
  const int32_t t = ParticleArg_Type(args, 0);
  const int32_t sprite = ParticleArg_Sprite(args, 1);
  // Declarators in one statement are initialised from left to right, so the arguments are still
  // read in script order.
  const bool animate = QVGB(args, 2), stretch = QVGB(args, 3), random = QVGB(args, 4);
  if (CParticleType* type = ParticleType_Get(t)) {
    type->sprite = sprite;
    type->animate = animate;
    type->stretch = stretch;
    type->random = random;
  }
}

BUILTIN_HANDLER(F_PartTypeSubimage) {
  const int32_t t = ParticleArg_Type(args, 0);
  const int32_t frame = QVGI32(args, 1);
  // Stored as given, with no check here against the number of frames in the sprite.
  if (CParticleType* type = ParticleType_Get(t)) type->frame = frame;
}

// Reads argument 0 as the type and `n` floats after it.
template <int N>
CParticleType* TypeAndFloats(RValue* args, float (&v)[N]) {
  // N comes from the length of the caller's array, so the array size decides how many arguments
  // are read. A float v[4] reads arguments 1 to 4, which is why such builtins are registered with
  // at least 5. The floats are read before the lookup, so v is filled even when the type is gone
  // and null is returned.
  const int32_t t = ParticleArg_Type(args, 0);
  for (int i = 0; i < N; ++i) v[i] = QVGF(args, i + 1);
  return ParticleType_Get(t);
}

BUILTIN_HANDLER(F_PartTypeSize) {
  const int32_t t = ParticleArg_Type(args, 0);
  const float min = QVGF(args, 1), max = QVGF(args, 2), incr = QVGF(args, 3), wiggle = QVGF(args, 4);
  // Hands the id on instead of looking up the record; the X and Y forms below write the fields of
  // one axis themselves.
  ParticleType_SetSize(t, min, max, incr, wiggle);
}

BUILTIN_HANDLER(F_PartTypeSizeX) {
  float v[4];
  if (CParticleType* t = TypeAndFloats(args, v)) {
    // Only the horizontal values change; the vertical ones keep what they had.
    t->size_xmin = v[0];
    t->size_xmax = v[1];
    t->size_xincr = v[2];
    t->size_xwiggle = v[3];
  }
}

BUILTIN_HANDLER(F_PartTypeSizeY) {
  float v[4];
  if (CParticleType* t = TypeAndFloats(args, v)) {
    t->size_ymin = v[0];
    t->size_ymax = v[1];
    t->size_yincr = v[2];
    t->size_ywiggle = v[3];
  }
}

BUILTIN_HANDLER(F_PartTypeScale) {
  float v[2];
  if (CParticleType* t = TypeAndFloats(args, v)) {
    t->xscale = v[0];
    t->yscale = v[1];
  }
}

BUILTIN_HANDLER(F_PartTypeLife) {
  const int32_t t = ParticleArg_Type(args, 0);
  const int32_t min = QVGI32(args, 1), max = QVGI32(args, 2);
  if (CParticleType* type = ParticleType_Get(t)) {
    // The two limits are stored as given, without ordering them or checking their sign.
    type->life_min = min;
    type->life_max = max;
  }
}

BUILTIN_HANDLER(F_PartTypeStep) {
  const int32_t t = ParticleArg_Type(args, 0);
  const int32_t number = QVGI32(args, 1);
  // This second type is kept as an id, not a pointer, and the handler does not look it up; only
  // the type being changed goes through ParticleType_Get.
  const int32_t step = QVGRef(args, 2, RefKind::ParticleType);
  if (CParticleType* type = ParticleType_Get(t)) {
    type->step_number = number;
    type->step_type = step;
  }
}

BUILTIN_HANDLER(F_PartTypeDeath) {
  const int32_t t = ParticleArg_Type(args, 0);
  const int32_t number = QVGI32(args, 1);
  // Read like the second type in F_PartTypeStep, but stored in fields of its own, so a type can
  // name one type for each case.
  const int32_t death = QVGRef(args, 2, RefKind::ParticleType);
  if (CParticleType* type = ParticleType_Get(t)) {
    type->death_number = number;
    type->death_type = death;
  }
}

BUILTIN_HANDLER(F_PartTypeSpeed) {
  float v[4];
  if (CParticleType* t = TypeAndFloats(args, v)) {
    t->speed_min = v[0];
    t->speed_max = v[1];
    t->speed_incr = v[2];
    t->speed_wiggle = v[3];
  }
}

BUILTIN_HANDLER(F_PartTypeDirection) {
  float v[4];
  if (CParticleType* t = TypeAndFloats(args, v)) {
    t->dir_min = v[0];
    t->dir_max = v[1];
    t->dir_incr = v[2];
    t->dir_wiggle = v[3];
  }
}

BUILTIN_HANDLER(F_PartTypeOrientation) {
  float v[4];
  CParticleType* t = TypeAndFloats(args, v);
  // Read outside the null test, so the last argument is converted even when the type does not
  // exist.
  const bool relative = QVGB(args, 5);
  if (t != nullptr) {
    t->ang_min = v[0];
    t->ang_max = v[1];
    t->ang_incr = v[2];
    t->ang_wiggle = v[3];
    t->ang_relative = relative;
  }
}

BUILTIN_HANDLER(F_PartTypeGravity) {
  float v[2];
  if (CParticleType* t = TypeAndFloats(args, v)) {
    t->grav_amount = v[0];
    t->grav_dir = v[1];
  }
}

// The colour setters: the mode and the first n colour values; the others keep theirs.
template <int32_t Mode, int N>
BUILTIN_HANDLER(F_PartTypeColour) {
  const int32_t t = ParticleArg_Type(args, 0);
  int32_t v[N];
  // The builtins differ only in Mode and N, and each is registered with N + 1 arguments.
  // F_PartTypeColour<1, 2> reads arguments 1 and 2 and stores mode 1. N must fit the length of
  // color_params; the largest in the table is 6.
  for (int i = 0; i < N; ++i) v[i] = QVGI32(args, i + 1);
  if (CParticleType* type = ParticleType_Get(t)) {
    type->color_mode = Mode;
    for (int i = 0; i < N; ++i) type->color_params[i] = v[i];
  }
}

BUILTIN_HANDLER(F_PartTypeAlpha1) {
  float v[1];
  // One value fills all three points, so nothing from an earlier two- or three-value call remains.
  if (CParticleType* t = TypeAndFloats(args, v)) t->alpha1 = t->alpha2 = t->alpha3 = v[0];
}

BUILTIN_HANDLER(F_PartTypeAlpha2) {
  float v[2];
  if (CParticleType* t = TypeAndFloats(args, v)) {
    t->alpha1 = v[0];
    // The middle point is set halfway, which keeps the change even across the three stored values:
    // 1 and 0 store 1, 0.5 and 0.
    t->alpha2 = (v[0] + v[1]) * 0.5f;
    t->alpha3 = v[1];
  }
}

BUILTIN_HANDLER(F_PartTypeAlpha3) {
  float v[3];
  if (CParticleType* t = TypeAndFloats(args, v)) {
    t->alpha1 = v[0];
    t->alpha2 = v[1];
    t->alpha3 = v[2];
  }
}

BUILTIN_HANDLER(F_PartTypeBlend) {
  const int32_t t = ParticleArg_Type(args, 0);
  const bool additive = QVGB(args, 1);
  if (CParticleType* type = ParticleType_Get(t)) type->additive = additive;
}

// ---- Systems ----

int32_t CreateFromAssetArg(RValue* args, int index, int32_t layerId, bool persistent) {
  // The index says where the asset stands in the script call: 0 for part_system_create, 2 for
  // part_system_create_layer. A missing asset is reported and gives -1, which the callers store as
  // their result.
  const int32_t asset = ParticleArg_Asset(args, index);
  if (!ParticleAsset_Exists(asset)) {
    QVError("%s particle system resource %d does not exist", Function_CurrentName(), asset);
    return -1;
  }
  return ParticleSystem_CreateFromAsset(asset, layerId, persistent, nullptr, -1);
}

BUILTIN_HANDLER(F_PartSystemCreate) {
  // Set first so that each exit below leaves a system reference, -1 when nothing was created.
  SetRValueRef(result, RefKind::ParticleSystemInstance, -1);
  // Registered with -1 in the table, so the handler branches on argc itself and touches args only
  // when an argument is present.
  if (argc >= 1) {
    SetRValueRef(result, RefKind::ParticleSystemInstance, CreateFromAssetArg(args, 0, -1, true));
    return;
  }
  // The element is requested before the system, so giving up here leaves no system behind. Null
  // ends the call only while no room is ending; during a room end the system is created with a
  // null element.
  CLayerParticleElement* element = ParticleSystem_NewLayerElement(-1);
  // A room that is ending gives none; the next room places the system.
  if (element == nullptr && !ParticleSystem_RoomEnding()) return;
  SetRValueRef(result, RefKind::ParticleSystemInstance, ParticleSystem_Create(-1, true, element, -1));
}

// Takes the id through QVGRef and not ParticleArg_System, as part_emitter_destroy also does.
BUILTIN_HANDLER(F_PartSystemDestroy) { ParticleSystem_Destroy(QVGRef(args, 0, RefKind::ParticleSystemInstance)); }

BUILTIN_HANDLER(F_PartSystemExists) {
  SetRValueReal(result,
                ParticleSystem_Get(ParticleArg_Quiet(args, 0, RefKind::ParticleSystemInstance)) != nullptr ? 1.0 : 0.0);
}

BUILTIN_HANDLER(F_PartSystemClear) { ParticleSystem_Clear(ParticleArg_System(args), true); }

BUILTIN_HANDLER(F_PartSystemDrawOrder) {
  // Read into a local first because C++ does not fix the order in which call arguments are
  // evaluated. This way argument 0 is checked, and any failure reported, before argument 1. The
  // other system setters follow the same pattern.
  const int32_t s = ParticleArg_System(args);
  ParticleSystem_SetDrawOrder(s, QVGB(args, 1));
}

BUILTIN_HANDLER(F_PartSystemDepth) {
  const int32_t s = ParticleArg_System(args);
  ParticleSystem_SetDepth(s, QVGF(args, 1));
}

BUILTIN_HANDLER(F_PartSystemColour) {
  const int32_t s = ParticleArg_System(args);
  const int32_t colour = QVGI32(args, 1);
  const float alpha = QVGF(args, 2);
  // The cast keeps the bits of the signed value, so -1 is passed as 0xFFFFFFFF.
  ParticleSystem_SetColour(s, static_cast<uint32_t>(colour), alpha);
}

BUILTIN_HANDLER(F_PartSystemPosition) {
  const int32_t s = ParticleArg_System(args);
  const float x = QVGF(args, 1), y = QVGF(args, 2);
  ParticleSystem_SetPosition(s, x, y);
}

BUILTIN_HANDLER(F_PartSystemAngle) {
  const int32_t s = ParticleArg_System(args);
  ParticleSystem_SetAngle(s, QVGF(args, 1));
}

BUILTIN_HANDLER(F_PartSystemAutomaticUpdate) {
  const int32_t s = ParticleArg_System(args);
  ParticleSystem_SetAutoUpdate(s, QVGB(args, 1));
}

BUILTIN_HANDLER(F_PartSystemAutomaticDraw) {
  const int32_t s = ParticleArg_System(args);
  ParticleSystem_SetAutoDraw(s, QVGB(args, 1));
}

BUILTIN_HANDLER(F_PartSystemUpdate) { ParticleSystem_Update(ParticleArg_System(args)); }

BUILTIN_HANDLER(F_PartSystemDrawit) {
  const CParticleSystem* system = ParticleSystem_Get(ParticleArg_System(args));
  if (system == nullptr) return;
  float saved[16];
  // A copy is needed, not a pointer into g_MatrixBlock, because setting the world matrix below
  // replaces what is stored there.
  std::memcpy(saved, g_MatrixBlock.m[kMatrixWorld], sizeof saved);
  // Combines the system's own matrix with the current world matrix, so a transform set by the
  // script still applies. The factors cannot be swapped, as matrix products depend on their order.
  const Matrix4 world = MatrixProduct(system->matrix, saved);
  Graphics::SetMatrix(kMatrixWorld, world.m);
  ParticleSystem_Draw(system->id, 0xFFFFFF, 1.0f);
  // Puts the caller's world matrix back; without it, later drawing would inherit the system's
  // transform. Any exit added after the first SetMatrix must restore it as well.
  Graphics::SetMatrix(kMatrixWorld, saved);
}

BUILTIN_HANDLER(F_PartSystemCreateLayer) {
  SetRValueRef(result, RefKind::ParticleSystemInstance, -1);
  // With no argument the call ends here, keeping the -1 stored above.
  if (!ArgsAtLeast(argc, 1, Function_CurrentName())) return;
  CLayer* layer = ParticleArg_Layer(args, 0);
  // The argc test comes first so that an absent argument is not read. Left out, it means not
  // persistent, whereas part_system_create passes true.
  const bool persistent = argc >= 2 && QVGB(args, 1);
  // Tested after argument 1 has been read, so that argument is converted even when the layer is
  // missing.
  if (layer == nullptr) return;
  const int32_t layerId = layer->m_id;
  // A third argument builds the system from an asset, otherwise an empty one is made on the layer.
  // A missing asset gives -1 here, which ends up in the result.
  const int32_t id = argc >= 3 ? CreateFromAssetArg(args, 2, layerId, persistent)
                               : ParticleSystem_CreateOnLayer(layerId, persistent, -1);
  SetRValueRef(result, RefKind::ParticleSystemInstance, id);
}

BUILTIN_HANDLER(F_PartSystemGetLayer) {
  // Stands as the answer if reading the system argument ends the call early.
  SetRValueReal(result, -1.0);
  SetRValueReal(result, ParticleSystem_GetLayer(ParticleArg_System(args)));
}

BUILTIN_HANDLER(F_PartSystemLayer) {
  const int32_t s = ParticleArg_System(args);
  CLayer* layer = ParticleArg_Layer(args, 1);
  // An unknown layer leaves the system on the layer it already has.
  if (layer == nullptr) return;
  ParticleSystem_SetLayer(s, layer->m_id);
}

BUILTIN_HANDLER(F_PartSystemGlobalSpace) {
  const int32_t s = ParticleArg_System(args);
  ParticleSystem_SetGlobalSpace(s, QVGB(args, 1));
}

// ---- Particles ----

BUILTIN_HANDLER(F_PartParticlesCreate) {
  const int32_t s = ParticleArg_System(args);
  const float x = QVGF(args, 1), y = QVGF(args, 2);
  const int32_t t = ParticleArg_Type(args, 3);
  const int32_t n = QVGSize(args, 4);
  // Scripts give x and y before the type and number, but the callee wants type and count first.
  // Mixing up the two orders would compile, since the numeric types convert silently.
  ParticleSystem_CreateParticles(s, t, n, x, y);
}

BUILTIN_HANDLER(F_PartParticlesCreateColour) {
  const int32_t s = ParticleArg_System(args);
  const float x = QVGF(args, 1), y = QVGF(args, 2);
  const int32_t t = ParticleArg_Type(args, 3);
  // The colour sits between the type and the number in the script call, so the number moves to
  // argument 5 here.
  const int32_t colour = QVGI32(args, 4);
  const int32_t n = QVGSize(args, 5);
  ParticleSystem_CreateParticlesColour(s, t, static_cast<uint32_t>(colour), n, x, y);
}

BUILTIN_HANDLER(F_PartParticlesBurst) {
  const int32_t s = ParticleArg_System(args);
  const float x = QVGF(args, 1), y = QVGF(args, 2);
  const int32_t asset = ParticleArg_Asset(args, 3);
  // The asset id goes on without the ParticleAsset_Exists test that CreateFromAssetArg makes.
  ParticleSystem_BurstAsset(s, asset, x, y);
}

BUILTIN_HANDLER(F_PartParticlesClear) { ParticleSystem_ClearParticles(ParticleArg_System(args)); }

BUILTIN_HANDLER(F_PartParticlesCount) {
  // Makes 0 the answer before the system argument is checked.
  SetRValueReal(result, 0.0);
  SetRValueReal(result, ParticleSystem_CountParticles(ParticleArg_System(args)));
}

// ---- Emitters ----

// Reads the system (argument 0) and the emitter (argument 1).
struct EmitterArgs {
  // The two ids belong together: the emitter calls below take the system along with the emitter.
  int32_t system, emitter;
};
EmitterArgs ReadEmitter(RValue* args) {
  // The system must be read first, because ParticleArg_Emitter needs it to check the emitter in
  // argument 1.
  const int32_t s = ParticleArg_System(args);
  return {s, ParticleArg_Emitter(args, s, 1)};
}

BUILTIN_HANDLER(F_PartEmitterCreate) {
  SetRValueRef(result, RefKind::ParticleEmitter, -1);
  // The new emitter is returned as a reference of its own kind, which later calls pass back as
  // argument 1, next to the system.
  SetRValueRef(result, RefKind::ParticleEmitter, ParticleEmitter_Create(ParticleArg_System(args)));
}

BUILTIN_HANDLER(F_PartEmitterDestroy) {
  // Both ids are read through QVGRef and not ReadEmitter, matching part_system_destroy.
  const int32_t s = QVGRef(args, 0, RefKind::ParticleSystemInstance);
  const int32_t e = QVGRef(args, 1, RefKind::ParticleEmitter);
  ParticleEmitter_Destroy(s, e);
}

BUILTIN_HANDLER(F_PartEmitterDestroyAll) { ParticleEmitter_DestroyAll(ParticleArg_System(args)); }

BUILTIN_HANDLER(F_PartEmitterEnable) {
  const EmitterArgs e = ReadEmitter(args);
  ParticleEmitter_Enable(e.system, e.emitter, QVGB(args, 2));
}

BUILTIN_HANDLER(F_PartEmitterExists) {
  // Both reads are the quiet kind, so a missing system and a missing emitter each lead to 0.
  const int32_t s = ParticleArg_Quiet(args, 0, RefKind::ParticleSystemInstance);
  const int32_t e = ParticleArg_Quiet(args, 1, RefKind::ParticleEmitter);
  SetRValueReal(result, ParticleEmitter_Exists(s, e) ? 1.0 : 0.0);
}

BUILTIN_HANDLER(F_PartEmitterClear) {
  const EmitterArgs e = ReadEmitter(args);
  ParticleEmitter_Clear(e.system, e.emitter);
}

BUILTIN_HANDLER(F_PartEmitterRegion) {
  const EmitterArgs e = ReadEmitter(args);
  const float xmin = QVGF(args, 2), xmax = QVGF(args, 3), ymin = QVGF(args, 4), ymax = QVGF(args, 5);
  const int32_t shape = QVGI32(args, 6), distribution = QVGI32(args, 7);
  // The script lists the region first and the shape and distribution last; the callee takes those
  // two before the bounds.
  ParticleEmitter_SetRegion(e.system, e.emitter, shape, distribution, xmin, xmax, ymin, ymax);
}

BUILTIN_HANDLER(F_PartEmitterBurst) {
  const EmitterArgs e = ReadEmitter(args);
  const int32_t t = ParticleArg_Type(args, 2);
  // Whole drops the fraction, so 3.9 bursts with 3. Negative counts keep their sign and are passed
  // on.
  ParticleEmitter_Burst(e.system, e.emitter, t, Whole(QVGF(args, 3)));
}

BUILTIN_HANDLER(F_PartEmitterStream) {
  const EmitterArgs e = ReadEmitter(args);
  const int32_t t = ParticleArg_Type(args, 2);
  // Rounded the same way as for a burst, so equal numbers mean equal counts in both calls.
  ParticleEmitter_Stream(e.system, e.emitter, t, Whole(QVGF(args, 3)));
}

BUILTIN_HANDLER(F_PartEmitterDelay) {
  const EmitterArgs e = ReadEmitter(args);
  // Read as floats and then widened, so 0.1 arrives as the float nearest to it and not as the
  // double 0.1.
  const double min = QVGF(args, 2), max = QVGF(args, 3);
  // The unit is the last argument in the script but goes before the limits in the call below.
  const int32_t unit = ParticleArg_TimeUnit(args, 4);
  ParticleEmitter_SetDelay(e.system, e.emitter, unit, min, max);
}

BUILTIN_HANDLER(F_PartEmitterInterval) {
  const EmitterArgs e = ReadEmitter(args);
  // Same reading order and float precision as in the delay handler above.
  const double min = QVGF(args, 2), max = QVGF(args, 3);
  const int32_t unit = ParticleArg_TimeUnit(args, 4);
  ParticleEmitter_SetInterval(e.system, e.emitter, unit, min, max);
}

BUILTIN_HANDLER(F_PartEmitterRelative) {
  const EmitterArgs e = ReadEmitter(args);
  ParticleEmitter_SetRelative(e.system, e.emitter, QVGB(args, 2));
}

// ---- Effects ----

struct EffectArgs {
  int32_t kind;
  float x, y;
  int32_t size, colour;
};
// first is the index of the effect kind: 0 for the below and above builtins, 1 where a layer or
// depth comes before it. Five arguments in a row are read, which gives the registered counts of 5
// and 6.
EffectArgs ReadEffect(RValue* args, int first) {
  EffectArgs e{};
  e.kind = QVGI32(args, first);
  e.x = QVGF(args, first + 1);
  e.y = QVGF(args, first + 2);
  e.size = QVGI32(args, first + 3);
  e.colour = QVGI32(args, first + 4);
  return e;
}

void CreateIn(int32_t system, const EffectArgs& e) {
  // Effect_Create takes size and colour before the position, unlike the script order kept in
  // EffectArgs.
  Effect_Create(system, e.kind, e.size, static_cast<uint32_t>(e.colour), e.x, e.y);
}

BUILTIN_HANDLER(F_EffectCreateBelow) {
  const EffectArgs e = ReadEffect(args, 0);
  // -1 means this system does not exist yet, so it is set up on first use. The field is read again
  // on the next line, since a copy taken before Effect_Init would still hold -1.
  if (g_ParticleSystems.effectBelow == -1) Effect_Init();
  CreateIn(g_ParticleSystems.effectBelow, e);
}

BUILTIN_HANDLER(F_EffectCreateAbove) {
  const EffectArgs e = ReadEffect(args, 0);
  // Tests the id it is about to use, not the one for effects below, so this builtin works
  // whichever of the two is called first.
  if (g_ParticleSystems.effectAbove == -1) Effect_Init();
  CreateIn(g_ParticleSystems.effectAbove, e);
}

BUILTIN_HANDLER(F_EffectCreateLayer) {
  CLayer* layer = ParticleArg_Layer(args, 0);
  const EffectArgs e = ReadEffect(args, 1);
  // Tested only after the effect arguments are read, so faults in those are reported too.
  if (layer == nullptr) {
    QVError("Specified layer does not exist");
    return;
  }
  // The layer's own effect system is used here, not the shared ones of the below and above
  // builtins.
  CreateIn(Effect_LayerSystem(layer), e);
}

BUILTIN_HANDLER(F_EffectCreateDepth) {
  const int32_t depth = QVGI32(args, 0);
  const EffectArgs e = ReadEffect(args, 1);
  CRoom* room = Layer_GetTargetRoom();
  // Without a target room there is nowhere to look for or create a layer, so the call ends with no
  // effect and no message from here.
  if (room == nullptr) return;
  CLayer* layer = Layer_FindAtDepth(room, depth, true);
  // A layer is created only when none is found at this depth, so an existing one is reused.
  // Creation can fail as well, hence the second null test.
  if (layer == nullptr) layer = Layer_CreateAtDepth(room, depth);
  if (layer == nullptr) return;
  CreateIn(Effect_LayerSystem(layer), e);
}

BUILTIN_HANDLER(F_EffectClear) { Effect_Clear(); }

// Each row gives the script name, the handler and the argument count. Handlers index args without
// testing argc, so a count must cover the highest index read: part_emitter_region reads up to
// args[7] and has 8. The two rows with -1 belong to handlers that check argc themselves. The color
// and colour spellings share handlers, so a change to one row must be made to its twin.
const FunctionEntry kParticleFunctions[] = {
    {"part_type_create", F_PartTypeCreate, 0},
    {"part_type_destroy", F_PartTypeDestroy, 1},
    {"part_type_exists", F_PartTypeExists, 1},
    {"part_type_clear", F_PartTypeClear, 1},
    {"part_type_shape", F_PartTypeShape, 2},
    {"part_type_sprite", F_PartTypeSprite, 5},
    {"part_type_subimage", F_PartTypeSubimage, 2},
    {"part_type_size", F_PartTypeSize, 5},
    {"part_type_size_x", F_PartTypeSizeX, 5},
    {"part_type_size_y", F_PartTypeSizeY, 5},
    {"part_type_scale", F_PartTypeScale, 3},
    {"part_type_life", F_PartTypeLife, 3},
    {"part_type_step", F_PartTypeStep, 3},
    {"part_type_death", F_PartTypeDeath, 3},
    {"part_type_speed", F_PartTypeSpeed, 5},
    {"part_type_direction", F_PartTypeDirection, 5},
    {"part_type_orientation", F_PartTypeOrientation, 6},
    {"part_type_gravity", F_PartTypeGravity, 3},
    {"part_type_color_mix", F_PartTypeColour<5, 2>, 3},
    {"part_type_color_rgb", F_PartTypeColour<3, 6>, 7},
    {"part_type_color_hsv", F_PartTypeColour<4, 6>, 7},
    {"part_type_color1", F_PartTypeColour<0, 1>, 2},
    {"part_type_color2", F_PartTypeColour<1, 2>, 3},
    {"part_type_color3", F_PartTypeColour<2, 3>, 4},
    {"part_type_colour_mix", F_PartTypeColour<5, 2>, 3},
    {"part_type_colour_rgb", F_PartTypeColour<3, 6>, 7},
    {"part_type_colour_hsv", F_PartTypeColour<4, 6>, 7},
    {"part_type_colour1", F_PartTypeColour<0, 1>, 2},
    {"part_type_colour2", F_PartTypeColour<1, 2>, 3},
    {"part_type_colour3", F_PartTypeColour<2, 3>, 4},
    {"part_type_alpha1", F_PartTypeAlpha1, 2},
    {"part_type_alpha2", F_PartTypeAlpha2, 3},
    {"part_type_alpha3", F_PartTypeAlpha3, 4},
    {"part_type_blend", F_PartTypeBlend, 2},
    {"particle_get_info", F_ParticleGetInfo, 1},
    {"particle_exists", F_ParticleExists, 1},
    {"part_system_create", F_PartSystemCreate, -1},
    {"part_system_destroy", F_PartSystemDestroy, 1},
    {"part_system_exists", F_PartSystemExists, 1},
    {"part_system_clear", F_PartSystemClear, 1},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2},
    {"part_system_depth", F_PartSystemDepth, 2},
    {"part_system_color", F_PartSystemColour, 3},
    {"part_system_colour", F_PartSystemColour, 3},
    {"part_system_position", F_PartSystemPosition, 3},
    {"part_system_angle", F_PartSystemAngle, 2},
    {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2},
    {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2},
    {"part_system_update", F_PartSystemUpdate, 1},
    {"part_system_drawit", F_PartSystemDrawit, 1},
    {"part_system_create_layer", F_PartSystemCreateLayer, -1},
    {"part_system_get_layer", F_PartSystemGetLayer, 1},
    {"part_system_layer", F_PartSystemLayer, 2},
    {"part_system_global_space", F_PartSystemGlobalSpace, 2},
    {"part_system_get_info", F_PartSystemGetInfo, 1},
    {"part_particles_create", F_PartParticlesCreate, 5},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6},
    {"part_particles_burst", F_PartParticlesBurst, 4},
    {"part_particles_clear", F_PartParticlesClear, 1},
    {"part_particles_count", F_PartParticlesCount, 1},
    {"part_emitter_create", F_PartEmitterCreate, 1},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1},
    {"part_emitter_enable", F_PartEmitterEnable, 3},
    {"part_emitter_exists", F_PartEmitterExists, 2},
    {"part_emitter_clear", F_PartEmitterClear, 2},
    {"part_emitter_region", F_PartEmitterRegion, 8},
    {"part_emitter_burst", F_PartEmitterBurst, 4},
    {"part_emitter_stream", F_PartEmitterStream, 4},
    {"part_emitter_delay", F_PartEmitterDelay, 5},
    {"part_emitter_interval", F_PartEmitterInterval, 5},
    {"part_emitter_relative", F_PartEmitterRelative, 3},
    {"effect_create_below", F_EffectCreateBelow, 5},
    {"effect_create_above", F_EffectCreateAbove, 5},
    {"effect_create_layer", F_EffectCreateLayer, 6},
    {"effect_create_depth", F_EffectCreateDepth, 6},
    {"effect_clear", F_EffectClear, 0},
};

}  // namespace

// The table has static storage, so its rows stay valid after this call returns.
void Particle_InitFunctions() { Function_AddTable(kParticleFunctions); }
