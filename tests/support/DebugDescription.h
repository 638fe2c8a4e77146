/*
 * Turns one reply into a Description in a single forward pass of a Reader. Sections have no
 * offsets, so the order of the reads is the format itself: a field read too many or too few shifts
 * what follows. Section tags are collected unchecked for the test to compare, and complete tells
 * whether the pass used up the reply exactly.
 */
#pragma once
// The game description (command 2) as the IDE reads it: code blocks,
// objects with their event handlers, scripts, builtins, variable names,
// rooms with their placed instances, UI-layer instances and timelines.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/DebugTestSupport.h"

namespace dbgtest {

struct Handler {
  uint32_t subtype, code;
  uint64_t identity;
  std::string name;
};
struct ObjectEntry {
  uint32_t index, flags;
  int32_t sprite, mask, depth, parent;
  std::string name;
  std::vector<std::vector<Handler>> handlers;  // by event type 0-14
};
struct RoomInstance {
  uint32_t code;
  uint64_t identity;
  std::string name;
  uint32_t object;
};
// Some lists run in parallel: scripts with scriptCode, rooms with roomCode and roomInstances,
// timelines with moments. The same index means the same entry.
struct Description {
  std::vector<std::string> tags;
  uint32_t version = 0, versionMinor = 1;
  std::map<uint32_t, std::string> code;
  std::vector<ObjectEntry> objects;
  std::vector<std::string> scripts;  // names, "<unused>" for empty slots
  std::vector<uint32_t> scriptCode;
  std::vector<std::string> builtins;
  std::map<int32_t, std::string> variables;
  std::vector<std::string> rooms;
  std::vector<uint32_t> roomCode;
  std::vector<std::vector<RoomInstance>> roomInstances;
  std::vector<RoomInstance> layerInstances;
  std::vector<std::string> timelines;
  std::vector<uint32_t> moments;
  bool complete = false;
};

inline Description DecodeDescription(const std::vector<uint8_t>& reply) {
  Description d;
  // Starts behind the magic and size words, at the command. Any command but 2 leaves the defaults,
  // with complete false.
  Reader r(reply, 8);
  if (r.U32() != 2) return d;
  d.tags.push_back(r.Tag());
  d.version = r.U32();
  d.versionMinor = r.U32();
  d.tags.push_back(r.Tag());
  // The overrun test ends the loop early when a damaged count promises more entries than the reply
  // holds.
  for (uint32_t n = r.U32(), i = 0; i < n && !r.Overran(); ++i) {
    const uint32_t index = r.U32();
    d.code[index] = r.Text();
  }
  d.tags.push_back(r.Tag());
  for (uint32_t n = r.U32(), i = 0; i < n && !r.Overran(); ++i) {
    ObjectEntry o;
    o.index = r.U32();
    o.flags = r.U32();
    o.sprite = r.S32();
    o.mask = r.S32();
    o.depth = r.S32();
    o.parent = r.S32();
    o.name = r.Text();
    // Each of the 15 event types has its own count, even when it is 0, so handlers can be indexed
    // by type.
    for (int type = 0; type < 15; ++type) {
      std::vector<Handler> hs;
      for (uint32_t k = 0, m = r.U32(); k < m && !r.Overran(); ++k) {
        Handler h;
        h.subtype = r.U32();
        h.code = r.U32();
        h.identity = r.U64();
        h.name = r.Text();
        hs.push_back(h);
      }
      o.handlers.push_back(hs);
    }
    d.objects.push_back(o);
  }
  d.tags.push_back(r.Tag());
  for (uint32_t n = r.U32(), i = 0; i < n && !r.Overran(); ++i) {
    const uint32_t code = r.U32();
    // 0xFFFFFFFF means no code, and the two 64-bit words are then absent; reading them anyway
    // would swallow the name.
    if (code != 0xFFFFFFFFu) {
      r.U64();
      r.U64();
    }
    d.scriptCode.push_back(code);
    d.scripts.push_back(r.Text());
  }
  d.tags.push_back(r.Tag());
  for (uint32_t n = r.U32(), i = 0; i < n && !r.Overran(); ++i) d.builtins.push_back(r.Text());
  // The variables follow the builtins with no tag between, and their count is signed.
  for (int32_t n = r.S32(), i = 0; i < n && !r.Overran(); ++i) {
    const int32_t id = r.S32();
    d.variables[id] = r.Text();
  }
  auto instances = [&r](std::vector<RoomInstance>* out) {
    for (uint32_t k = 0, m = r.U32(); k < m && !r.Overran(); ++k) {
      RoomInstance ri;
      ri.code = r.U32();
      ri.identity = r.U64();
      ri.name = r.Text();
      ri.object = r.U32();
      out->push_back(ri);
    }
  };
  d.tags.push_back(r.Tag());
  for (uint32_t n = r.U32(), i = 0; i < n && !r.Overran(); ++i) {
    d.rooms.push_back(r.Text());
    const uint32_t code = r.U32();
    // A room with code has one 64-bit word here, where a script has two.
    if (code != 0xFFFFFFFFu) r.U64();
    d.roomCode.push_back(code);
    d.roomInstances.emplace_back();
    instances(&d.roomInstances.back());
  }
  d.tags.push_back(r.Tag());
  instances(&d.layerInstances);
  d.tags.push_back(r.Tag());
  for (uint32_t n = r.U32(), i = 0; i < n && !r.Overran(); ++i) {
    d.timelines.push_back(r.Text());
    const uint32_t m = r.U32();
    d.moments.push_back(m);
    // Moments are only counted; their 16 bytes each are read to reach the next timeline.
    for (uint32_t k = 0; k < m; ++k) {
      r.U32();
      r.U32();
      r.U64();
    }
  }
  // Bytes left over also mean that the layout didn't match, even without an overrun.
  d.complete = !r.Overran() && r.Left() == 0;
  return d;
}

}  // namespace dbgtest
