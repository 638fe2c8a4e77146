#pragma once
// Writes the particle chunks of a package: "PSEM" emitter entries (each with
// its particle type) and "PSYS" system entries listing them by index.
#include <cstdint>
#include <string>
#include <vector>

#include "PackageWriter.h"

namespace test {

struct EmitterEntryDef {
  std::string name = "em";  // "" writes an empty slot
  uint32_t enabled = 1;
  int32_t mode = 1;  // 0 stream, 1 burst
  float number = 1;
  float delay = 0;  // in steps, both ends of the range
  float centre[2] = {50, 50};
  float size[2] = {100, 100};
  int32_t shape = 1;  // the particle type's
  float particleSize = 1;
  uint32_t colours[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // alpha in the top byte
  float life = 100;
};

struct SystemEntryDef {
  std::string name = "ps";  // "" writes an empty slot
  std::vector<int32_t> emitters;
  int32_t drawOrder = 0;
  uint32_t globalSpace = 0;
};

inline void WriteEmitterEntry(ChunkBody& b, const EmitterEntryDef& e) {
  b.text(e.name).u32(e.enabled).i32(e.mode).f32(e.number).u32(0);
  b.f32(e.delay).f32(e.delay).i32(1).f32(0).f32(0).i32(1).i32(0).i32(0);
  b.f32(e.centre[0]).f32(e.centre[1]).f32(e.size[0]).f32(e.size[1]).u32(0);
  b.i32(-1).i32(e.shape).f32(0).u32(1).u32(0).u32(0);
  for (uint32_t c : e.colours) b.u32(c);
  b.u32(0).f32(e.life).f32(e.life).f32(1).f32(1);
  for (float v : {e.particleSize, e.particleSize, e.particleSize, e.particleSize}) b.f32(v);
  for (int i = 0; i < 4; ++i) b.f32(0);  // size increments and wiggles
  for (int i = 0; i < 4; ++i) b.f32(0);  // speeds
  b.f32(0).f32(270);  // gravity
  for (int i = 0; i < 8; ++i) b.f32(0);  // directions, angles
  b.u32(0).i32(0).i32(0).i32(0).i32(0);
}

inline void WriteParticleChunks(PackageWriter& w, const std::vector<EmitterEntryDef>& emitters,
                                const std::vector<SystemEntryDef>& systems) {
  ChunkBody& em = w.chunk("PSEM");
  em.u32(1).u32(static_cast<uint32_t>(emitters.size()));
  for (size_t i = 0; i < emitters.size(); ++i) em.ref(emitters[i].name.empty() ? "" : "psem" + std::to_string(i));
  for (size_t i = 0; i < emitters.size(); ++i) {
    if (emitters[i].name.empty()) continue;
    em.label("psem" + std::to_string(i));
    WriteEmitterEntry(em, emitters[i]);
  }
  ChunkBody& sy = w.chunk("PSYS");
  sy.u32(1).u32(static_cast<uint32_t>(systems.size()));
  for (size_t i = 0; i < systems.size(); ++i) sy.ref(systems[i].name.empty() ? "" : "psys" + std::to_string(i));
  for (size_t i = 0; i < systems.size(); ++i) {
    const SystemEntryDef& s = systems[i];
    if (s.name.empty()) continue;
    sy.label("psys" + std::to_string(i)).text(s.name).i32(0).i32(0).i32(s.drawOrder).u32(s.globalSpace);
    sy.i32(static_cast<int32_t>(s.emitters.size()));
    for (int32_t k : s.emitters) sy.i32(k);
  }
}

}  // namespace test
