#pragma once
// Writes an "OBJT" chunk: one record per index position (or a gap), with its
// physics fields laid out for the package's format version and its events
// pointing at code indices. Needs only the package writer, so the package
// tool uses it too.
#include <algorithm>
#include <string>
#include <vector>

#include "support/PackageWriter.h"

namespace test {

struct ObjectEventDef {
  int32_t type;
  int32_t number;
  int32_t code;  // -1: no code
};

struct ObjectDef {
  bool present = true;  // false: offset 0 at this position
  std::string name;  // "" writes an empty text
  uint32_t sprite = 0xFFFFFFFFu;
  bool visible = true, managed = false, solid = false, persistent = false;
  int32_t depth = 0, parent = -1, mask = -1;
  bool usesPhysics = false, sensor = false, awake = false, kinematic = false;
  int32_t shape = 0, group = 0;
  float density = 0.5f, restitution = 0.1f, linearDamping = 0.1f, angularDamping = 0.1f, friction = 0.2f;
  std::vector<float> points;  // x, y pairs
  std::vector<ObjectEventDef> events;
};

inline void WriteObjectChunk(PackageWriter& w, const std::vector<ObjectDef>& objects, int version) {
  ChunkBody& b = w.chunk("OBJT");
  const std::string p = "$objt:";
  b.u32(static_cast<uint32_t>(objects.size()));
  for (size_t i = 0; i < objects.size(); ++i) b.ref(objects[i].present ? p + std::to_string(i) : "");
  for (size_t i = 0; i < objects.size(); ++i) {
    const ObjectDef& o = objects[i];
    if (!o.present) continue;
    const std::string id = p + std::to_string(i);
    b.label(id).ref(id + ":name").u32(o.sprite).u32(o.visible).u32(o.managed).u32(o.solid).i32(o.depth);
    b.u32(o.persistent).i32(o.parent).i32(o.mask);
    if (version >= 6) {
      b.u32(o.usesPhysics).u32(o.sensor).i32(o.shape).f32(o.density).f32(o.restitution).i32(o.group);
      b.f32(o.linearDamping).f32(o.angularDamping).u32(static_cast<uint32_t>(o.points.size() / 2));
      if (version >= 9) b.f32(o.friction).u32(o.awake).u32(o.kinematic);
      for (float f : o.points) b.f32(f);
    }
    int32_t types = 0;
    for (const ObjectEventDef& e : o.events) types = std::max(types, e.type + 1);
    b.u32(static_cast<uint32_t>(types));
    for (int32_t t = 0; t < types; ++t) b.ref(id + ":type" + std::to_string(t));
    for (int32_t t = 0; t < types; ++t) {
      std::vector<size_t> of;
      for (size_t e = 0; e < o.events.size(); ++e)
        if (o.events[e].type == t) of.push_back(e);
      b.label(id + ":type" + std::to_string(t)).u32(static_cast<uint32_t>(of.size()));
      for (size_t e : of) b.ref(id + ":event" + std::to_string(e));
    }
    for (size_t e = 0; e < o.events.size(); ++e) {
      b.label(id + ":event" + std::to_string(e)).i32(o.events[e].number).u32(0).ref(id + ":action" + std::to_string(e));
      b.label(id + ":action" + std::to_string(e));
      for (int k = 0; k < 8; ++k) b.u32(0);
      b.i32(o.events[e].code);
    }
    b.label(id + ":name").cstring(o.name).align4();
  }
}

}  // namespace test
