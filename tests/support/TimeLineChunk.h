#pragma once
// Writes a "TMLN" chunk: timelines of moments, each moment's first action
// naming a code index (-1: none) or no action list at all.
#include <string>
#include <vector>

#include "support/PackageWriter.h"

namespace test {

struct MomentDef {
  int32_t time = 0;
  int32_t code = -1;
  bool actions = true;  // false: the moment's action-list offset is 0
};

struct TimeLineDef {
  bool present = true;  // false: offset 0 at this position
  std::string name = "tl";
  std::vector<MomentDef> moments;
};

inline void WriteTimeLineChunk(PackageWriter& w, const std::vector<TimeLineDef>& lines) {
  ChunkBody& b = w.chunk("TMLN");
  const std::string p = "$tmln:";
  b.u32(static_cast<uint32_t>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) b.ref(lines[i].present ? p + std::to_string(i) : "");
  for (size_t i = 0; i < lines.size(); ++i) {
    const TimeLineDef& t = lines[i];
    if (!t.present) continue;
    const std::string id = p + std::to_string(i);
    b.label(id).text(t.name).u32(static_cast<uint32_t>(t.moments.size()));
    for (size_t k = 0; k < t.moments.size(); ++k)
      b.i32(t.moments[k].time).ref(t.moments[k].actions ? id + ":list" + std::to_string(k) : "");
    for (size_t k = 0; k < t.moments.size(); ++k) {
      if (!t.moments[k].actions) continue;
      const std::string list = id + ":list" + std::to_string(k);
      b.label(list).u32(1).ref(list + ":action");
      b.label(list + ":action");
      for (int word = 0; word < 8; ++word) b.u32(0);
      b.i32(t.moments[k].code);
    }
  }
}

}  // namespace test
