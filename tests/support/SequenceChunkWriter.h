#pragma once
// Writes a "SEQN" chunk: sequence records with their fixed part and, when
// a sequence has frames keys, one sprite-frames track holding them; no
// message events, event functions or moments. Gaps write offset 0.
#include <string>
#include <vector>

#include "support/PackageWriter.h"

namespace test {

struct FramesKeyDef {
  float start = 0.0f, length = 1.0f;
  int32_t image = 0;
};

struct SequenceDef {
  bool present = true;
  std::string name = "seq";
  int32_t loopmode = 0;  // 0 once, 1 loop, 2 ping-pong
  float playbackSpeed = 30.0f;
  int32_t playbackSpeedType = 0;
  float length = 4.0f;
  int32_t xorigin = 0, yorigin = 0;
  float volume = 1.0f;
  std::vector<FramesKeyDef> frames;
};

// Four keys of one frame each showing images 0 to 3.
inline std::vector<FramesKeyDef> FourFramesKeys() { return {{0, 1, 0}, {1, 1, 1}, {2, 1, 2}, {3, 1, 3}}; }

inline ChunkBody& WriteSequenceChunk(PackageWriter& w, const std::vector<SequenceDef>& sequences) {
  ChunkBody& b = w.chunk("SEQN");
  b.u32(1).u32(static_cast<uint32_t>(sequences.size()));
  const std::string p = "$seqn:";
  for (size_t i = 0; i < sequences.size(); ++i) b.ref(sequences[i].present ? p + std::to_string(i) : "");
  for (size_t i = 0; i < sequences.size(); ++i) {
    const SequenceDef& s = sequences[i];
    if (!s.present) continue;
    b.align4().label(p + std::to_string(i)).text(s.name);
    b.i32(s.loopmode).f32(s.playbackSpeed).i32(s.playbackSpeedType).f32(s.length).i32(s.xorigin).i32(s.yorigin);
    b.f32(s.volume).f32(0.0f).f32(0.0f).i32(0);  // no message events
    b.i32(s.frames.empty() ? 0 : 1);
    if (!s.frames.empty()) {
      // The type name's first two characters are a prefix the reader skips.
      b.text("GMSpriteFramesTrack").text("frames").i32(0).i32(0).u32(0).i32(0).i32(0).i32(0);
      b.align4().i32(static_cast<int32_t>(s.frames.size()));
      for (const FramesKeyDef& k : s.frames) b.f32(k.start).f32(k.length).u32(0).u32(0).i32(1).i32(0).i32(k.image);
    }
    b.i32(0).i32(0);  // no event functions, no moments
  }
  b.align4();
  return b;
}

}  // namespace test
