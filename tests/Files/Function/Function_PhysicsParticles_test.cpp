// The physics-particle builtins called by name on a room world: their
// missing-world messages and defaults, conversions, group slots, settings,
// exports into buffers, polygon regions from lists and sprite checks.
#include "Files/Function/Function_Physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "support/BuiltinCall.h"
#include "support/PhysicsBodies.h"
#include "support/Values.h"

namespace {

using test::Real;

// Builtins are called by name through the registry, and their effects are checked both through
// other builtins and in the arrays of the world's particles. Room coordinates become metres at a
// scale of 0.1. The fixture keeps the buffers and lists it makes and frees them at the end.
class ParticleBuiltins : public test::PhysicsScene {
 protected:
  ParticleBuiltins() {
    // The registry is shared by the whole process, so it is emptied before the physics builtins
    // are added and again in the destructor.
    Function_ResetRegistry();
    Physics_RegisterFunctions();
  }
  ~ParticleBuiltins() override {
    // The debug switch outlives the test that turns it on; left on, it would make later tests log
    // messages they do not expect.
    Physics_SetDebug(false);
    for (int32_t b : buffers_) buffer_delete(b);
    for (int32_t l : lists_) DsList_Destroy(l);
    Function_ResetRegistry();
  }
  double Num(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    // The elements of an initializer_list are const, so a copy is freed in place of each one. The
    // caller must not use a value that holds a reference after passing it here.
    for (RValue v : args) FreeRValue(&v);
    // NaN stands for a builtin that gave no result. It equals no number, so an EXPECT_EQ against a
    // real value fails instead of passing by accident.
    const double d = GetRValueKind(&r) == VALUE_UNDEFINED ? NAN : RValueToReal(&r);
    FreeRValue(&r);
    return d;
  }
  std::string Errors() { return call.TakeErrors(); }
  // A particle at room (x, y) of the category; its index.
  double Particle(double x, double y, double category = 0, double flags = 0) {
    // The builtin takes the flags first and the category last, while this helper puts the position
    // first because most callers need nothing else.
    return Num("physics_particle_create",
               {Real(flags), Real(x), Real(y), Real(0), Real(0), Real(0xFFFFFF), Real(1), Real(category)});
  }
  int32_t Buffer(int32_t size) {
    // The index is remembered so that the destructor can delete the buffer even when an assertion
    // ends the test early.
    buffers_.push_back(Buffer_Create(size, BUFFER_FIXED, 1));
    return buffers_.back();
  }
  int32_t List(const std::vector<double>& values) {
    lists_.push_back(DsList_Create());
    CDsList* l = DsList_Get(lists_.back());
    for (double v : values) {
      RValue r = Real(v);
      l->Add(&r);
    }
    return lists_.back();
  }
  std::vector<bool> Zombies() const {
    std::vector<bool> z;
    // Deletion shows as a bit in the particle's flags. The entry itself stays in the array, so the
    // results line up with the order in which the particles were made.
    for (uint32_t f : world.particles.flags) z.push_back((f & PARTICLE_ZOMBIE) != 0);
    return z;
  }

  test::BuiltinCaller call;

 private:
  std::vector<int32_t> buffers_, lists_;
};

TEST_F(ParticleBuiltins, WithoutAWorldEachSaysItsNameAndGivesItsDefault) {
  // Only the room's pointer is cleared; the fixture's world still exists, but the builtins can no
  // longer reach it.
  instances.room.physicsWorld = nullptr;
  struct Case {
    const char* builtin;
    int args;
    // This differs from the called name in several rows: physics_particle_get_data reports as
    // physics_particle_data, and both draw builtins report as physics_particles_draw.
    const char* message;  // the name the message starts with
    double result;  // NaN: no result
  } cases[] = {
      {"physics_particle_create", 8, "physics_particle_create", -1},
      {"physics_particle_delete", 1, "physics_particle_delete", NAN},
      {"physics_particle_delete_region_circle", 3, "physics_particle_delete_region_circle", NAN},
      {"physics_particle_delete_region_box", 4, "physics_particle_delete_region_box", NAN},
      {"physics_particle_delete_region_poly", 1, "physics_particle_delete_region_poly", NAN},
      {"physics_particle_set_flags", 2, "physics_particle_set_flags", NAN},
      {"physics_particle_set_category_flags", 2, "physics_particle_set_category_flags", NAN},
      {"physics_particle_draw", 4, "physics_particles_draw", NAN},
      {"physics_particle_draw_ext", 9, "physics_particles_draw", NAN},
      {"physics_particle_count", 0, "physics_particle_count", -1},
      {"physics_particle_get_data", 2, "physics_particle_data", NAN},
      {"physics_particle_get_data_particle", 3, "physics_particle_get_data_particle", NAN},
      {"physics_particle_group_begin", 12, "physics_particle_group_begin", NAN},
      {"physics_particle_group_circle", 2, "physics_particle_group_circle", NAN},
      {"physics_particle_group_box", 3, "physics_particle_group_box", NAN},
      {"physics_particle_group_polygon", 1, "physics_particle_group_polygon", NAN},
      {"physics_particle_group_add_point", 3, "physics_particle_group_add_point", NAN},
      {"physics_particle_group_end", 0, "physics_particle_group_end", -1},
      {"physics_particle_group_join", 2, "physics_particle_group_join", NAN},
      {"physics_particle_group_delete", 1, "physics_particle_group_delete", NAN},
      {"physics_particle_group_count", 1, "physics_particle_group_count", -1},
      {"physics_particle_group_get_data", 3, "physics_particle_group_get_data", NAN},
      {"physics_particle_group_get_mass", 1, "physics_particle_group_get_mass", -1},
      {"physics_particle_group_get_inertia", 1, "physics_particle_group_get_inertia", -1},
      {"physics_particle_group_get_centre_x", 1, "physics_particle_group_get_centre_x", -1},
      {"physics_particle_group_get_centre_y", 1, "physics_particle_group_get_centre_y", -1},
      {"physics_particle_group_get_vel_x", 1, "physics_particle_group_get_vel_x", -1},
      {"physics_particle_group_get_vel_y", 1, "physics_particle_group_get_vel_y", -1},
      {"physics_particle_group_get_ang_vel", 1, "physics_particle_group_get_ang_vel", -1},
      {"physics_particle_group_get_x", 1, "physics_particle_group_get_x", -1},
      {"physics_particle_group_get_y", 1, "physics_particle_group_get_y", -1},
      {"physics_particle_group_get_angle", 1, "physics_particle_group_get_angle", -1},
      {"physics_particle_set_group_flags", 2, "physics_particle_set_group_flags", NAN},
      {"physics_particle_get_group_flags", 1, "physics_particle_get_group_flags", -1},
      {"physics_particle_get_max_count", 0, "physics_particle_max_count", -1},
      {"physics_particle_get_radius", 0, "physics_particle_radius", -1},
      {"physics_particle_get_density", 0, "physics_particle_density", -1},
      {"physics_particle_get_damping", 0, "physics_particle_damping", -1},
      {"physics_particle_get_gravity_scale", 0, "physics_particle_gravity_scale", -1},
      {"physics_particle_set_max_count", 1, "physics_particle_set_max_count", NAN},
      {"physics_particle_set_radius", 1, "physics_particle_set_radius", NAN},
      {"physics_particle_set_density", 1, "physics_particle_set_density", NAN},
      {"physics_particle_set_damping", 1, "physics_particle_set_damping", NAN},
      {"physics_particle_set_gravity_scale", 1, "physics_particle_set_gravity_scale", NAN},
  };
  // A row dropped from the table by mistake fails here.
  EXPECT_EQ(std::size(cases), 44u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.builtin);
    // Through the registry with the registered count of zeros.
    const double got = [&] {
      // The length of a braced list is fixed at compile time, so each argument count needs a call
      // of its own. The default case stands for 12; a row with another new count needs a new case,
      // or it would be called with 12 arguments.
      switch (c.args) {
        case 0: return Num(c.builtin, {});
        case 1: return Num(c.builtin, {Real(0)});
        case 2: return Num(c.builtin, {Real(0), Real(0)});
        case 3: return Num(c.builtin, {Real(0), Real(0), Real(0)});
        case 4: return Num(c.builtin, {Real(0), Real(0), Real(0), Real(0)});
        case 8: return Num(c.builtin, {Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0)});
        case 9:
          return Num(c.builtin, {Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0)});
        default:
          return Num(c.builtin, {Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0),
                                 Real(0), Real(0), Real(0)});
      }
    }();
    // NaN is not equal to itself, so a missing result has to be tested with isnan.
    if (std::isnan(c.result)) EXPECT_TRUE(std::isnan(got));
    else EXPECT_EQ(got, c.result);
    // Taking the errors also empties them, so a row sees its own message and nothing from the row
    // before.
    EXPECT_EQ(Errors(),
              std::string(c.message) + "() The current room does not have a physics world representation");
  }
}

TEST_F(ParticleBuiltins, CreationStoresFlagsCategoryAndAlphaBytes) {
  struct Case {
    double alpha;
    // Alpha is multiplied by 255, cut to a whole number and kept as a byte without clamping: 1.5
    // gives 382, which wraps to 382 - 256 = 126; 0.5 gives 127; -1 gives -255, which wraps to 1.
    uint8_t stored;
  } cases[] = {{1.5, 126}, {1, 255}, {0.5, 127}, {-1, 1}};
  for (const Case& c : cases) {
    const double i = Num("physics_particle_create",
                         {Real(32), Real(10), Real(20), Real(1), Real(2), Real(0x00FF00), Real(c.alpha), Real(7)});
    // The particles of earlier rows stay, so the index returned grows from 0 to 3 and picks the
    // entry in the parallel arrays.
    const auto k = static_cast<size_t>(i);
    EXPECT_EQ(world.particles.colours[k].a, c.stored) << c.alpha;
    EXPECT_EQ(world.particles.colours[k].g, 255);
    EXPECT_EQ(world.particles.flags[k], 32u);
    EXPECT_EQ(world.particles.userData[k], 7);
  }
  EXPECT_EQ(Num("physics_particle_count", {}), 4);
  // Past the maximum count creation gives -1.
  Num("physics_particle_set_max_count", {Real(4)});
  // The limit now equals the four particles already present, so the next creation is refused with
  // -1 and without a message.
  EXPECT_EQ(Num("physics_particle_get_max_count", {}), 4);
  EXPECT_EQ(Particle(0, 0), -1);
  EXPECT_EQ(Errors(), "");
}

TEST_F(ParticleBuiltins, FlagsChangeOnlyParticlesThatExist) {
  Particle(0, 0, 1, 8);
  Particle(0, 0, 2, 8);
  // Index 2 equals the count, the first value out of range, and 1e12 does not fit in 32 bits. None
  // of the three may write anything.
  for (double index : {2.0, -1.0, 1e12}) Num("physics_particle_set_flags", {Real(index), Real(4)});
  EXPECT_EQ(world.particles.flags, (std::vector<uint32_t>{8, 8}));
  // This value is above the largest signed 32-bit number, so the flags must be converted as
  // unsigned to keep all 32 bits.
  Num("physics_particle_set_flags", {Real(1), Real(4294967295.0)});
  EXPECT_EQ(world.particles.flags, (std::vector<uint32_t>{8, 0xFFFFFFFF}));
  // The particles have categories 1 and 2, so category 1 reaches the first and leaves the second
  // as it was.
  Num("physics_particle_set_category_flags", {Real(1), Real(64)});
  EXPECT_EQ(world.particles.flags, (std::vector<uint32_t>{64, 0xFFFFFFFF}));
  // Neither particle has category 0, yet both change: 0 selects particles of any category.
  Num("physics_particle_set_category_flags", {Real(0), Real(0)});
  EXPECT_EQ(world.particles.flags, (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(Errors(), "");
}

TEST_F(ParticleBuiltins, GroupsAreDescribedMadeJoinedAndDeletedBySlot) {
  // A group is made in three steps that must keep this order: begin stores the description, a
  // shape call completes it, and end creates the particles and returns the slot.
  Num("physics_particle_group_begin", {Real(0), Real(0), Real(100), Real(100), Real(0), Real(0), Real(0), Real(0),
                                       Real(0xFFFFFF), Real(1), Real(1), Real(5)});
  Num("physics_particle_group_box", {Real(20), Real(20), Real(0)});
  const double a = Num("physics_particle_group_end", {});
  const double b = Num("physics_particle_group_end", {});
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1) << "the same definition makes a second group";
  // The number of particles that fill the box is not fixed by the test; it is kept so that the
  // joined group can be compared with twice its value.
  const double each = Num("physics_particle_group_count", {Real(a)});
  EXPECT_GT(each, 0);
  // The centre comes back in room units, within half a unit of the x given to begin.
  EXPECT_NEAR(Num("physics_particle_group_get_centre_x", {Real(b)}), 100, 0.5);
  // The first group takes over the particles of the second, whose slot then reads as a missing
  // group.
  Num("physics_particle_group_join", {Real(a), Real(b)});
  EXPECT_EQ(Num("physics_particle_group_count", {Real(b)}), 0);
  EXPECT_EQ(Num("physics_particle_group_count", {Real(a)}), 2 * each);
  // Group flags read back signed; missing groups read 0.
  Num("physics_particle_set_group_flags", {Real(a), Real(2147483648.0)});
  EXPECT_EQ(Num("physics_particle_get_group_flags", {Real(a)}), -2147483648.0);
  // Three ways to have no group: b was emptied by the join, -1 is below the range and 50 was never
  // made.
  for (double g : {b, -1.0, 50.0}) {
    EXPECT_EQ(Num("physics_particle_get_group_flags", {Real(g)}), 0);
    EXPECT_EQ(Num("physics_particle_group_get_mass", {Real(g)}), 0);
  }
  // A polygon keeps 32 points; the 33rd is ignored silently.
  Num("physics_particle_group_polygon", {Real(0)});
  // The 33 calls number from 0 to 32, so the last one meets a full list. The points go to the
  // pending definition and leave the existing group alone.
  for (int k = 0; k < 33; ++k) Num("physics_particle_group_add_point", {Real(k), Real(k % 2), Real(0)});
  EXPECT_EQ(world.pendingGroup.shape.vertices.size(), 32u);
  Num("physics_particle_group_delete", {Real(a)});
  EXPECT_EQ(Num("physics_particle_group_count", {Real(a)}), 0);
  EXPECT_EQ(Errors(), "");
}

TEST_F(ParticleBuiltins, ExportsWriteAheadOfTheBufferPosition) {
  // Particle k gets category k + 1, which lets an exported category be traced back to its index.
  for (int k = 0; k < 3; ++k) Particle(10 * k, 5, k + 1);
  const int32_t buf = Buffer(64);
  IBuffer* b = Buffer_GetByIndex(buf);
  // The export starts at the buffer's position but does not move it. Three particles of 8 bytes
  // after offset 4 give a used size of 28.
  b->position = 4;
  Num("physics_particle_get_data", {test::Ref(RefKind::Buffer, buf), Real(2)});
  EXPECT_EQ(b->usedSize, 4 + 24);
  EXPECT_EQ(b->position, 4);
  // One particle, or none at the count.
  const int32_t one = Buffer(64);
  // Index 3 equals the count, so nothing is written and nothing is logged.
  Num("physics_particle_get_data_particle", {Real(3), Real(one), Real(16)});
  EXPECT_EQ(Buffer_GetByIndex(one)->usedSize, 0);
  Num("physics_particle_get_data_particle", {Real(2), Real(one), Real(16)});
  int32_t category;
  std::memcpy(&category, Buffer_GetByIndex(one)->data, 4);
  // The particle at index 2 was made with category 3, and mask 16 exports the category as a 4-byte
  // integer.
  EXPECT_EQ(category, 3);
  // A group's range.
  Num("physics_particle_group_begin", {Real(0), Real(0), Real(100), Real(100), Real(0), Real(0), Real(0), Real(0),
                                       Real(0), Real(1), Real(1), Real(9)});
  Num("physics_particle_group_circle", {Real(10), Real(0)});
  const double g = Num("physics_particle_group_end", {});
  // The size is fixed, so it must hold the whole group: 4096 bytes are room for 1024 categories.
  const int32_t group = Buffer(4096);
  Num("physics_particle_group_get_data", {Real(g), Real(group), Real(16)});
  // The three loose particles made earlier are not counted; the export covers the group's own
  // range.
  EXPECT_EQ(Buffer_GetByIndex(group)->usedSize, 4 * Num("physics_particle_group_count", {Real(g)}));
  EXPECT_EQ(Errors(), "");
  // Missing buffers.
  Num("physics_particle_get_data", {Real(-1), Real(2)});
  Num("physics_particle_get_data_particle", {Real(0), Real(100000), Real(2)});
  Num("physics_particle_group_get_data", {Real(g), Real(99999), Real(2)});
  EXPECT_EQ(Errors(), "Illegal Buffer Index|Illegal Buffer Index|Illegal Buffer Index");
}

TEST_F(ParticleBuiltins, PolygonRegionsComeFromListPairs) {
  // Particles at 0.5 m and 5 m from the origin along x, and one at -0.9 m.
  Particle(5, 5);
  Particle(50, 0);
  Particle(-9, -9);
  struct Case {
    const char* name;
    std::vector<double> values;
    // One entry per particle in order of creation. The box reaches 1 m either side of the origin,
    // so it takes the particles at 0.5 m and -0.9 m but not the one at 5 m.
    std::vector<bool> deleted;
  } cases[] = {
      // Five values: two points, the last value left over: the 2 x 2 m box.
      {"two points", {100, 100, 200, 200, 7}, {true, false, true}},
      // 35 points: the first 32 are corners of a 4 x 4 m square; the 33rd
      // to 35th would widen it over the particle at 5 m.
      {"70 values", {}, {true, false, true}},
      {"empty", {}, {false, false, false}},
  };
  // Going round the four corners eight times gives 32 points, the most a region uses, without
  // changing the square.
  for (int k = 0; k < 32; ++k) {
    const double corner[4][2] = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}};
    cases[1].values.push_back(corner[k % 4][0]);
    cases[1].values.push_back(corner[k % 4][1]);
  }
  // These three points lie at x = 10 m. If they were used, the region would stretch over the
  // particle at 5 m and the row would fail.
  cases[1].values.insert(cases[1].values.end(), {100, 0, 100, 10, 100, -10});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The marks of the row before are wiped; otherwise a particle deleted there would count as
    // deleted here too.
    for (uint32_t& f : world.particles.flags) f = 0;
    Num("physics_particle_delete_region_poly", {Real(List(c.values))});
    EXPECT_EQ(Zombies(), c.deleted);
  }
  Num("physics_particle_delete_region_poly", {Real(12345)});
  EXPECT_EQ(Errors(), "Data structure with index does not exist.");
}

TEST_F(ParticleBuiltins, DrawingNeedsASprite) {
  Particle(0, 0);
  // The message quotes the size of the sprite table, so it is read here and not assumed to be
  // zero.
  const int32_t slots = g_SpriteTable.count;
  for (const char* name : {"physics_particle_draw", "physics_particle_draw_ext"}) {
    // Both builtins get the nine arguments of the longer one, with the missing sprite third. This
    // message uses the called name, unlike the one for a missing world.
    RValue r = call.Call(name, {Real(0), Real(0), Real(-1), Real(0), Real(1), Real(1), Real(0), Real(0), Real(1)});
    FreeRValue(&r);
    EXPECT_EQ(Errors(), std::string(name) + " argument 3 invalid reference to (sprite) - requested -1 max is " +
                            std::to_string(slots));
  }
}

TEST_F(ParticleBuiltins, SettingsReadBackInRoomUnits) {
  EXPECT_EQ(Num("physics_particle_get_radius", {}), 5) << "half a metre at 0.1";
  Num("physics_particle_set_radius", {Real(4)});
  EXPECT_FLOAT_EQ(Num("physics_particle_get_radius", {}), 4);
  // 4 room units at 0.1 are a radius of 0.4 m, hence a diameter of 0.8 m.
  EXPECT_FLOAT_EQ(world.particles.Diameter(), 0.8f);
  struct Case {
    const char* set;
    const char* get;
    double value;
  } cases[] = {{"physics_particle_set_density", "physics_particle_get_density", 2.5},
               {"physics_particle_set_damping", "physics_particle_get_damping", 0.25},
               {"physics_particle_set_gravity_scale", "physics_particle_get_gravity_scale", -1.5},
               {"physics_particle_set_max_count", "physics_particle_get_max_count", 300}};
  for (const Case& c : cases) {
    // The comparison is of pointers, which works because c refers to the row itself. The maximum
    // count starts at 0, which sets no limit, and the other settings start at 1.
    EXPECT_EQ(Num(c.get, {}), c.set == cases[3].set ? 0 : 1) << "the default";
    Num(c.set, {Real(c.value)});
    EXPECT_EQ(Num(c.get, {}), c.value) << c.get;
  }
  EXPECT_EQ(Errors(), "");
}

TEST_F(ParticleBuiltins, DeletingAMissingIndexIsReportedOnlyInDebugMode) {
  Particle(0, 0);
  Num("physics_particle_delete", {Real(-1)});
  EXPECT_EQ(Errors(), "");
  Num("physics_debug", {Real(1)});
  Num("physics_particle_delete", {Real(-1)});
  // In debug mode the message is the text of the condition that did not hold.
  EXPECT_EQ(Errors(), "index<m_count && index>=0");
  // The refused call must leave the existing particle unmarked.
  EXPECT_EQ(Zombies(), (std::vector<bool>{false}));
  Num("physics_particle_delete", {Real(0)});
  EXPECT_EQ(Zombies(), (std::vector<bool>{true}));
  EXPECT_EQ(Errors(), "");
}

}  // namespace
