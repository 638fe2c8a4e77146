// The physics-particle builtins: single particles, regions deleted by
// shape, groups described step by step, group statistics, the settings of
// the world's particle system, exports into buffers and sprite drawing.
// Each needs the current room's world and says so under its own name.
#include <algorithm>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Physics.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Platform/MathConstants.h"

namespace {

using Args = RValue*;
using GroupValue = CPhysicsWorld::GroupValue;

// The world, or null after "<name>() The current room does not have ...".
CPhysicsWorld* World(const char* name) {
  // The same lookup as World() in Function_Physics.cpp, kept apart from it by the unnamed
  // namespaces, but this one sends the message itself. Callers only have to test for null and
  // return. A missing room and a room without a world give the same text.
  CRoom* room = Room_GetCurrent();
  auto* w = room != nullptr ? static_cast<CPhysicsWorld*>(room->physicsWorld) : nullptr;
  if (w == nullptr) QVError("%s() The current room does not have a physics world representation", name);
  return w;
}

// The buffer an argument names, or null after "Illegal Buffer Index".
IBuffer* BufferAt(Args args, int i) {
  // The handlers below ask for the world first and the buffer second, so with both missing only
  // the world is reported.
  IBuffer* b = Buffer_GetByIndex(QVGRef(args, i, RefKind::Buffer, true));
  if (b == nullptr) QVError("Illegal Buffer Index");
  return b;
}

// The sprite index of argument 3, or -1 after the invalid-reference report.
int32_t SpriteAt(Args args) {
  // Argument 3 counts from 1, as the message does; in args it is index 2.
  const int32_t index = QVGRef(args, 2, RefKind::Sprite, true);
  // Both tests must pass: the lookup has to find a sprite, and the index has to lie below the
  // table's count. The count is also what the message gives as the maximum.
  if (Sprite_GetByIndex(index) == nullptr || index >= g_SpriteTable.count) {
    // The name may be null, and %s needs a real string, so a fixed text takes its place.
    const char* name = Function_CurrentName();
    QVError("%s argument %d invalid reference to (%s) - requested %d max is %d",
            name != nullptr ? name : "Unknown Function", 3, "sprite", index, g_SpriteTable.count);
    // A negative value is the failure sign that F_Draw and F_DrawExt test for before drawing.
    return -1;
  }
  return index;
}

// ---- particles and regions ----

void F_Create(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  // Set first, so -1 is what a script gets without a world. Below, the integers from arguments 0,
  // 5 and 7 go ahead of the floats from 1 to 4 and 6; the script's order is not the method's
  // order.
  SetRValueReal(result, -1.0);
  if (CPhysicsWorld* w = World("physics_particle_create"))
    SetRValueReal(result, w->CreateParticle(QVGU32(args, 0), static_cast<uint32_t>(QVGI32(args, 5)), QVGI32(args, 7),
                                            QVGF(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4),
                                            QVGF(args, 6)));
}

void F_Delete(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  if (CPhysicsWorld* w = World("physics_particle_delete")) w->DeleteParticle(QVGI32(args, 0));
}

// The three region values are handed on as given. No scale is applied here, in contrast to
// F_SetRadius.
void F_DeleteCircle(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  if (CPhysicsWorld* w = World("physics_particle_delete_region_circle"))
    w->DeleteParticlesInCircle(QVGF(args, 0), QVGF(args, 1), QVGF(args, 2));
}

// Takes four values where the circle takes three, and like it leaves units to the world.
void F_DeleteBox(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  if (CPhysicsWorld* w = World("physics_particle_delete_region_box"))
    w->DeleteParticlesInBox(QVGF(args, 0), QVGF(args, 1), QVGF(args, 2), QVGF(args, 3));
}

void F_DeletePoly(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  CPhysicsWorld* w = World("physics_particle_delete_region_poly");
  if (w == nullptr) return;
  // The polygon comes as a list of alternating x and y values, so the list must be found before
  // anything is deleted.
  CDsList* list = DsList_Get(QVGI32(args, 0));
  if (list == nullptr) {
    QVError("Data structure with index does not exist.");
    return;
  }
  // An empty list ends the call without a message, since the list itself does exist.
  if (list->m_Size <= 0) return;
  // Pairs of the list; an odd last value has no partner and is left out,
  // and only the first 32 points are used.
  const int32_t points = std::min(list->m_Size / 2, kParticlePolygonMax);
  std::vector<float> xy(static_cast<size_t>(points) * 2);
  // Runs over points * 2 and not over the list's size, which keeps it inside both: with 7 values
  // it copies indices 0 to 5 into a vector of 6 floats.
  for (int32_t k = 0; k < points * 2; ++k) xy[static_cast<size_t>(k)] = QVGF(list->m_Elements.items, k);
  w->DeleteParticlesInPolygon(xy.data(), points);
}

void F_SetFlags(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  CPhysicsWorld* w = World("physics_particle_set_flags");
  if (w == nullptr) return;
  const int32_t index = QVGI32(args, 0);
  // The index is checked on both sides before it is turned into size_t; a negative one would
  // otherwise become a huge offset. An index out of range is ignored without a message.
  if (index >= 0 && index < w->particles.Count()) w->particles.flags[static_cast<size_t>(index)] = QVGU32(args, 1);
}

// Selects particles by a category value instead of an index, so one call can change several or
// none.
void F_SetCategoryFlags(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  if (CPhysicsWorld* w = World("physics_particle_set_category_flags"))
    w->SetParticleFlagsByCategory(QVGI32(args, 0), QVGU32(args, 1));
}

// A script can tell the two empty cases apart: -1 means there is no world, 0 a world without
// particles.
void F_Count(RValue* result, CInstance*, CInstance*, int32_t, Args) {
  SetRValueReal(result, -1.0);
  if (CPhysicsWorld* w = World("physics_particle_count")) SetRValueReal(result, w->particles.Count());
}

// ---- groups ----

void F_GroupBegin(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  // Opens a group description that the world holds until F_GroupEnd; the shape and point builtins
  // in between add to it and therefore carry no group id. Arguments 0, 1, 8 and 11 go first as
  // integers, then the floats from 2 to 7, 9 and 10.
  if (CPhysicsWorld* w = World("physics_particle_group_begin"))
    w->BeginParticleGroup(QVGU32(args, 0), QVGU32(args, 1), static_cast<uint32_t>(QVGI32(args, 8)), QVGI32(args, 11),
                          QVGF(args, 2), QVGF(args, 3), QVGF(args, 4), QVGF(args, 5), QVGF(args, 6), QVGF(args, 7),
                          QVGF(args, 9), QVGF(args, 10));
}

// Describes the group that was begun and returns nothing; the group's number comes from
// F_GroupEnd.
void F_GroupCircle(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  if (CPhysicsWorld* w = World("physics_particle_group_circle")) w->SetParticleGroupCircle(QVGF(args, 0));
}

void F_GroupBox(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  if (CPhysicsWorld* w = World("physics_particle_group_box")) w->SetParticleGroupBox(QVGF(args, 0), QVGF(args, 1));
}

// Gives no corners itself: they follow one by one through F_GroupAddPoint, so this call belongs
// before them.
void F_GroupPolygon(RValue*, CInstance*, CInstance*, int32_t, Args) {
  if (CPhysicsWorld* w = World("physics_particle_group_polygon")) w->SetParticleGroupPolygon();
}

void F_GroupAddPoint(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  if (CPhysicsWorld* w = World("physics_particle_group_add_point"))
    w->AddParticleGroupPoint(QVGF(args, 0), QVGF(args, 1));
}

// Closes the description and returns what EndParticleGroup gives, the value a script uses for the
// other group builtins. Without a world it is -1.
void F_GroupEnd(RValue* result, CInstance*, CInstance*, int32_t, Args) {
  SetRValueReal(result, -1.0);
  if (CPhysicsWorld* w = World("physics_particle_group_end")) SetRValueReal(result, w->EndParticleGroup());
}

// The two arguments are passed in script order, which should be kept, as the method may treat the
// first and second group differently.
void F_GroupJoin(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  if (CPhysicsWorld* w = World("physics_particle_group_join")) w->JoinParticleGroups(QVGI32(args, 0), QVGI32(args, 1));
}

void F_GroupDelete(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  if (CPhysicsWorld* w = World("physics_particle_group_delete")) w->DeleteParticleGroup(QVGI32(args, 0));
}

void F_SetGroupFlags(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  CPhysicsWorld* w = World("physics_particle_set_group_flags");
  if (w == nullptr) return;
  // Slot returns null when there is no such group, and the flags are then dropped without a
  // message.
  if (ParticleGroup* g = w->particles.Slot(QVGI32(args, 0))) g->groupFlags = QVGU32(args, 1);
}

void F_GetGroupFlags(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  SetRValueReal(result, -1.0);
  CPhysicsWorld* w = World("physics_particle_get_group_flags");
  if (w == nullptr) return;
  const ParticleGroup* g = w->particles.Slot(QVGI32(args, 0));
  // The flags are turned into a signed number, so a set top bit shows as negative: 0x80000000
  // comes back as -2147483648. A missing group gives 0, which looks the same as a group with no
  // flags, while -1 was set for a missing world.
  SetRValueReal(result, g != nullptr ? static_cast<int32_t>(g->groupFlags) : 0);
}

void F_GroupCount(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  SetRValueReal(result, -1.0);
  CPhysicsWorld* w = World("physics_particle_group_count");
  if (w == nullptr) return;
  const ParticleGroup* g = w->particles.Slot(QVGI32(args, 0));
  // A missing group counts as 0 particles, just as an empty one does; -1 is left for a missing
  // world.
  SetRValueReal(result, g != nullptr ? g->Count() : 0);
}

template <GroupValue Which>
void F_GroupValue(RValue* result, CInstance*, CInstance*, int32_t, Args args) {
  // Which is used as the index into this array, so the names must stay in the order of the
  // GroupValue enumerators. A value added to the enum needs its name here at the same position, or
  // the message would name the wrong builtin.
  static constexpr const char* kNames[] = {
      "physics_particle_group_get_mass",    "physics_particle_group_get_inertia",
      "physics_particle_group_get_centre_x", "physics_particle_group_get_centre_y",
      "physics_particle_group_get_vel_x",   "physics_particle_group_get_vel_y",
      "physics_particle_group_get_ang_vel", "physics_particle_group_get_x",
      "physics_particle_group_get_y",       "physics_particle_group_get_angle"};
  SetRValueReal(result, -1.0);
  // One template body serves the ten statistics builtins; the choice of value is fixed in the
  // table, and the group number is the only argument.
  if (CPhysicsWorld* w = World(kNames[static_cast<int>(Which)]))
    SetRValueReal(result, w->ParticleGroupValue(QVGI32(args, 0), Which));
}

// ---- system settings ----

void F_GetMaxCount(RValue* result, CInstance*, CInstance*, int32_t, Args) {
  SetRValueReal(result, -1.0);
  if (CPhysicsWorld* w = World("physics_particle_max_count")) SetRValueReal(result, w->particles.maxCount);
}

void F_GetRadius(RValue* result, CInstance*, CInstance*, int32_t, Args) {
  SetRValueReal(result, -1.0);
  // The division undoes the scaling in F_SetRadius: 5 units at scale 0.1 are passed on as 0.5, and
  // 0.5 / 0.1 gives 5 again. The scale in force now is used, not the one from the time of setting.
  if (CPhysicsWorld* w = World("physics_particle_radius"))
    SetRValueReal(result, w->particles.Radius() / w->pixelToMetreScale);
}

// Density, damping and gravity scale are returned as stored, since they are not treated as lengths
// here.
void F_GetDensity(RValue* result, CInstance*, CInstance*, int32_t, Args) {
  SetRValueReal(result, -1.0);
  if (CPhysicsWorld* w = World("physics_particle_density")) SetRValueReal(result, w->particles.density);
}

void F_GetDamping(RValue* result, CInstance*, CInstance*, int32_t, Args) {
  SetRValueReal(result, -1.0);
  if (CPhysicsWorld* w = World("physics_particle_damping")) SetRValueReal(result, w->particles.damping);
}

void F_GetGravityScale(RValue* result, CInstance*, CInstance*, int32_t, Args) {
  SetRValueReal(result, -1.0);
  if (CPhysicsWorld* w = World("physics_particle_gravity_scale")) SetRValueReal(result, w->particles.gravityScale);
}

// Stored as read, without a lower limit; existing particles are not touched by this line.
void F_SetMaxCount(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  if (CPhysicsWorld* w = World("physics_particle_set_max_count")) w->particles.maxCount = QVGI32(args, 0);
}

// Goes through SetRadius and not a plain field, unlike its neighbours, and is converted with the
// world's scale first.
void F_SetRadius(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  if (CPhysicsWorld* w = World("physics_particle_set_radius"))
    w->particles.SetRadius(QVGF(args, 0) * w->pixelToMetreScale);
}

void F_SetDensity(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  if (CPhysicsWorld* w = World("physics_particle_set_density")) w->particles.density = QVGF(args, 0);
}

void F_SetDamping(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  if (CPhysicsWorld* w = World("physics_particle_set_damping")) w->particles.damping = QVGF(args, 0);
}

void F_SetGravityScale(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  if (CPhysicsWorld* w = World("physics_particle_set_gravity_scale")) w->particles.gravityScale = QVGF(args, 0);
}

// ---- export and drawing ----

void F_GetData(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  CPhysicsWorld* w = World("physics_particle_data");
  if (w == nullptr) return;
  IBuffer* b = BufferAt(args, 0);
  // The range runs from 0 up to, but not including, the particle count, so an empty system gives
  // an empty range.
  if (b != nullptr) w->GetParticleData(b, QVGU32(args, 1), 0, w->particles.Count());
}

void F_GetDataParticle(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  CPhysicsWorld* w = World("physics_particle_get_data_particle");
  if (w == nullptr) return;
  IBuffer* b = BufferAt(args, 1);
  if (b == nullptr) return;
  // Here the particle index is argument 0 and the buffer argument 1, while F_GetData takes the
  // buffer first. For particle 3 the range is 3 to 4, which is that one particle.
  const int32_t index = QVGI32(args, 0);
  // index + 1 past the largest index would overflow: nothing is written there.
  if (index < w->particles.Count()) w->GetParticleData(b, QVGU32(args, 2), index, index + 1);
}

void F_GroupGetData(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  CPhysicsWorld* w = World("physics_particle_group_get_data");
  if (w == nullptr) return;
  IBuffer* b = BufferAt(args, 1);
  if (b == nullptr) return;
  // A group is a run of neighbouring particles, first up to last, so its export is the same call
  // with a narrower range. A missing group writes nothing and sends no message.
  const ParticleGroup* g = w->particles.Slot(QVGI32(args, 0));
  if (g != nullptr) w->GetParticleData(b, QVGU32(args, 2), g->first, g->last);
}

void F_Draw(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  CPhysicsWorld* w = World("physics_particles_draw");
  if (w == nullptr) return;
  // The sprite is checked before drawing starts; SpriteAt has already reported a bad one, so the
  // handler only returns.
  const int32_t sprite = SpriteAt(args);
  if (sprite < 0) return;
  w->DrawParticles(QVGU32(args, 0), QVGI32(args, 1), sprite, QVGI32(args, 3));
}

void F_DrawExt(RValue*, CInstance*, CInstance*, int32_t, Args args) {
  CPhysicsWorld* w = World("physics_particles_draw");
  if (w == nullptr) return;
  const int32_t sprite = SpriteAt(args);
  if (sprite < 0) return;
  // Argument 6 is an angle in degrees: 90 * pi / 180 is about 1.571. Argument 7 is read as signed
  // and cast to 32 unsigned bits, so -1 arrives with each bit set.
  w->DrawParticlesExt(QVGU32(args, 0), QVGI32(args, 1), sprite, QVGI32(args, 3), QVGF(args, 4), QVGF(args, 5),
                      QVGF(args, 6) * kPiF / 180.0f, static_cast<uint32_t>(QVGI32(args, 7)), QVGF(args, 8));
}

// The four shape builtins take one argument more than they read.
const FunctionEntry kParticleFunctions[] = {
    {"physics_particle_create", F_Create, 8},
    {"physics_particle_delete", F_Delete, 1},
    {"physics_particle_delete_region_circle", F_DeleteCircle, 3},
    {"physics_particle_delete_region_box", F_DeleteBox, 4},
    {"physics_particle_delete_region_poly", F_DeletePoly, 1},
    {"physics_particle_set_flags", F_SetFlags, 2},
    {"physics_particle_set_category_flags", F_SetCategoryFlags, 2},
    {"physics_particle_draw", F_Draw, 4},
    {"physics_particle_draw_ext", F_DrawExt, 9},
    {"physics_particle_count", F_Count, 0},
    {"physics_particle_get_data", F_GetData, 2},
    {"physics_particle_get_data_particle", F_GetDataParticle, 3},
    {"physics_particle_group_begin", F_GroupBegin, 12},
    {"physics_particle_group_circle", F_GroupCircle, 2},
    {"physics_particle_group_box", F_GroupBox, 3},
    {"physics_particle_group_polygon", F_GroupPolygon, 1},
    {"physics_particle_group_add_point", F_GroupAddPoint, 3},
    {"physics_particle_group_end", F_GroupEnd, 0},
    {"physics_particle_group_join", F_GroupJoin, 2},
    {"physics_particle_group_delete", F_GroupDelete, 1},
    {"physics_particle_group_count", F_GroupCount, 1},
    {"physics_particle_group_get_data", F_GroupGetData, 3},
    {"physics_particle_group_get_mass", F_GroupValue<GroupValue::Mass>, 1},
    {"physics_particle_group_get_inertia", F_GroupValue<GroupValue::Inertia>, 1},
    {"physics_particle_group_get_centre_x", F_GroupValue<GroupValue::CentreX>, 1},
    {"physics_particle_group_get_centre_y", F_GroupValue<GroupValue::CentreY>, 1},
    {"physics_particle_group_get_vel_x", F_GroupValue<GroupValue::VelocityX>, 1},
    {"physics_particle_group_get_vel_y", F_GroupValue<GroupValue::VelocityY>, 1},
    {"physics_particle_group_get_ang_vel", F_GroupValue<GroupValue::AngularVelocity>, 1},
    {"physics_particle_group_get_x", F_GroupValue<GroupValue::X>, 1},
    {"physics_particle_group_get_y", F_GroupValue<GroupValue::Y>, 1},
    {"physics_particle_group_get_angle", F_GroupValue<GroupValue::Angle>, 1},
    {"physics_particle_set_group_flags", F_SetGroupFlags, 2},
    {"physics_particle_get_group_flags", F_GetGroupFlags, 1},
    {"physics_particle_get_max_count", F_GetMaxCount, 0},
    {"physics_particle_get_radius", F_GetRadius, 0},
    {"physics_particle_get_density", F_GetDensity, 0},
    {"physics_particle_get_damping", F_GetDamping, 0},
    {"physics_particle_get_gravity_scale", F_GetGravityScale, 0},
    {"physics_particle_set_max_count", F_SetMaxCount, 1},
    {"physics_particle_set_radius", F_SetRadius, 1},
    {"physics_particle_set_density", F_SetDensity, 1},
    {"physics_particle_set_damping", F_SetDamping, 1},
    {"physics_particle_set_gravity_scale", F_SetGravityScale, 1},
};

}  // namespace

// Called by Physics_RegisterFunctions between its own two tables; calling it from elsewhere as
// well would add the table a second time.
void Physics_RegisterParticleFunctions() { Function_AddTable(kParticleFunctions); }
