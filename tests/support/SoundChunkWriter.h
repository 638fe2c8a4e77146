#pragma once
// Writes a package's audio chunks: "SOND" (a record per sound, or an empty
// slot), "AGRP" (the audio groups, or empty slots) and "AUDO" (the default
// group's sound data, each a 32-bit length and the file's bytes).
#include <cstdint>
#include <string>
#include <vector>

#include "support/PackageWriter.h"

namespace test {

struct SoundEntry {
  std::string name;  // "" for an empty slot
  uint32_t kind = 0;  // 100: streamed from file
  std::string file;  // the streamed sound's file name
  float volume = 1.0f;
  uint32_t group = 0;
  int32_t dataIndex = 0;  // its entry in the group's data
  float duration = -1.0f;
};

inline void WriteSoundChunk(PackageWriter& w, const std::vector<SoundEntry>& sounds) {
  ChunkBody& s = w.chunk("SOND");
  s.u32(static_cast<uint32_t>(sounds.size()));
  for (size_t i = 0; i < sounds.size(); ++i) s.ref(sounds[i].name.empty() ? "" : "sond" + std::to_string(i));
  for (size_t i = 0; i < sounds.size(); ++i) {
    const SoundEntry& e = sounds[i];
    if (e.name.empty()) continue;
    s.label("sond" + std::to_string(i)).text(e.name).u32(e.kind).u32(0);
    if (e.file.empty()) s.u32(0);
    else s.text(e.file);
    s.u32(0).f32(e.volume).u32(0).u32(e.group).i32(e.dataIndex).f32(e.duration);
  }
}

// Group names and data file names; an empty name writes an empty slot.
inline void WriteAudioGroupChunk(PackageWriter& w, const std::vector<std::pair<std::string, std::string>>& groups) {
  ChunkBody& g = w.chunk("AGRP");
  g.u32(static_cast<uint32_t>(groups.size()));
  for (size_t i = 0; i < groups.size(); ++i) g.ref(groups[i].first.empty() ? "" : "agrp" + std::to_string(i));
  for (size_t i = 0; i < groups.size(); ++i)
    if (!groups[i].first.empty()) g.label("agrp" + std::to_string(i)).text(groups[i].first).text(groups[i].second);
}

// The default group's data by entry; an empty file writes offset 0.
inline void WriteAudioDataChunk(PackageWriter& w, const std::vector<std::vector<uint8_t>>& files) {
  ChunkBody& d = w.chunk("AUDO");
  d.u32(static_cast<uint32_t>(files.size()));
  for (size_t i = 0; i < files.size(); ++i) d.ref(files[i].empty() ? "" : "audo" + std::to_string(i));
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].empty()) continue;
    d.label("audo" + std::to_string(i)).u32(static_cast<uint32_t>(files[i].size())).bytes(files[i]).align4();
  }
}

}  // namespace test
