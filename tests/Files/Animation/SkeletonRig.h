#pragma once
// A small rig read straight from text, for the skeleton instance tests: its
// sprite data, the game speed it is played at, and owner hooks a test can
// stand in for.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Platform/FrameClock.h"
#include "skel/AnimationState.h"
#include "skel/Atlas.h"
#include "skel/SkeletonBounds.h"
#include "skel/SkeletonJson.h"
#include "support/SpriteChunkWriter.h"

namespace skeltest {

// root, arm under it. Slot "hit" shows the bounding box "box" (a unit square
// from (1, 0)), slot "body" region "body" (skin "blue" has its own). Track
// animations: "walk" (1 s, the arm turns, "step" keyed at 0.5 s without a
// string), "wave" (1 s, "step" at 0.5 s with integer 9), "long" (1.5 s,
// "step" at 0.5 and 1.5 s, "mark" at 1 s), "turn" (bones only), "still"
// (nothing keyed).
constexpr const char* kRigJson =
    R"({"skeleton":{"spine":"4.1"},)"
    R"("bones":[{"name":"root"},{"name":"arm","parent":"root"}],)"
    R"("slots":[{"name":"hit","bone":"root","attachment":"box"},{"name":"body","bone":"arm","attachment":"body"}],)"
    R"("skins":[{"name":"default","attachments":{)"
    R"("hit":{"box":{"type":"boundingbox","vertexCount":4,"vertices":[1,0,2,0,2,1,1,1]}},)"
    R"("body":{"body":{"width":4,"height":4}}}},)"
    R"({"name":"blue","attachments":{"body":{"body":{"width":8,"height":8}}}}],)"
    R"("events":{"step":{"int":3,"float":0.25,"string":"walk"},"mark":{}},)"
    R"("animations":{)"
    R"("walk":{"bones":{"arm":{"rotate":[{"time":0,"value":0},{"time":1,"value":90}]}},)"
    R"("events":[{"time":0.5,"name":"step"}]},)"
    R"("wave":{"bones":{"arm":{"rotate":[{"time":0},{"time":1}]}},"events":[{"time":0.5,"name":"step","int":9}]},)"
    R"("long":{"events":[{"time":0.5,"name":"step"},{"time":1,"name":"mark"},{"time":1.5,"name":"step"}]},)"
    R"("turn":{"bones":{"arm":{"rotate":[{"time":0},{"time":0.5,"value":10}]}}},)"
    R"("still":{}}})";

// No animations and no default skin.
constexpr const char* kBareJson =
    R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}]})";

constexpr const char* kRigAtlas = "rig.png\nsize: 64, 64\nbody\nbounds: 0, 0, 16, 16\n";

// The event map's five entries as "key=value;" and its entry count.
inline std::string EventMapText(int32_t index) {
  CDsMap* map = FindDsMap(index);
  if (map == nullptr) return "no map";
  std::string text;
  for (const char* key : {"name", "track", "integer", "float", "string"}) {
    const DsMapPair* pair = map->FindString(key);
    if (pair == nullptr) continue;
    text += std::string(key) + "=";
    if (GetRValueKind(&pair->value) == VALUE_STRING) text += RValueStringText(&pair->value);
    else text += std::to_string(pair->value.val);
    text += ";";
  }
  return text + std::to_string(map->Count());
}

// Sprite data read from text, freed with the holder.
class RigData {
 public:
  RigData() { loaded_.reserve(4); }
  ~RigData() {
    for (SkeletonSpriteData& d : loaded_) SkeletonSprite_Free(&d);
  }
  RigData(const RigData&) = delete;
  RigData& operator=(const RigData&) = delete;
  SkeletonSpriteData* Read(const char* json, const char* atlas = kRigAtlas) {
    SkeletonSpriteData d = {};
    d.atlas = spAtlas_create(atlas, static_cast<int>(std::strlen(atlas)), "", nullptr);
    d.json = spSkeletonJson_create(d.atlas);
    d.skeletonData = spSkeletonJson_readSkeletonData(d.json, json);
    EXPECT_NE(d.skeletonData, nullptr) << (d.json->error != nullptr ? d.json->error : "");
    EXPECT_LT(loaded_.size(), loaded_.capacity()) << "the records would move";
    loaded_.push_back(d);
    return &loaded_.back();
  }

 private:
  std::vector<SkeletonSpriteData> loaded_;
};

// What a test's stand-in owner saw.
struct OwnerLog {
  std::vector<int32_t> events;  // other event numbers, in order
  std::vector<std::string> maps;  // for event 59: the map's entries as "key=value;" in walk order
  std::function<void()> during59;  // run inside each event 59
  bool gone = false;
};

class SkeletonRig : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSpeed_ = g_GameSpeed.load();
    savedDelta_ = g_TimingFrameDelta.load();
    savedHooks_ = SkeletonOwner;
    SetGameSpeed(30.0);
    data_ = Read(kRigJson);
  }
  void TearDown() override {
    SkeletonOwner = savedHooks_;
    SkeletonEventTarget = nullptr;
    SkeletonEventsSuppressed = false;
    g_GameSpeed.store(savedSpeed_);
    g_TimingFrameDelta.store(savedDelta_);
    Timing_Reset();
  }
  static void SetGameSpeed(double speed) {
    g_GameSpeed.store(speed);
    Timing_Reset();
  }
  SkeletonSpriteData* Read(const char* json) { return rigs_.Read(json); }
  // Owner hooks that record into log_; the owner is any address.
  void StandInOwner() {
    static OwnerLog* log;
    log = &log_;
    SkeletonOwner = {};
    SkeletonOwner.runOtherEvent = [](CInstance*, int32_t number) {
      log->events.push_back(number);
      if (number != 59) return;
      log->maps.push_back(EventMapText(*SkeletonOwner.eventData));
      if (log->during59) log->during59();
    };
    SkeletonOwner.isObjectInstance = [](const CInstance*) { return true; };
    SkeletonOwner.isGone = [](const CInstance*) { return log->gone; };
    SkeletonOwner.sprite = [](const CInstance*) -> const CSprite* { return nullptr; };
    SkeletonOwner.imageSpeed = [](const CInstance*) { return 1.0f; };
    SkeletonOwner.eventData = &eventData_;
  }
  CInstance* Owner() { return reinterpret_cast<CInstance*>(&ownerStandIn_); }
  static float TrackTime(const SkeletonInstance& s, int track = 0) {
    const spTrackEntry* e = SkeletonInstance_GetTrack(&s, track);
    return e != nullptr ? e->trackTime : -1.0f;
  }

  RigData rigs_;
  SkeletonSpriteData* data_ = nullptr;
  OwnerLog log_;
  int32_t eventData_ = -1;
  int ownerStandIn_ = 0;

 private:
  double savedSpeed_ = 0;
  int64_t savedDelta_ = 0;
  SkeletonOwnerHooks savedHooks_ = {};
};

// Holds a set-up instance for one test.
struct Held {
  explicit Held(const SkeletonSpriteData* data) { SkeletonInstance_Init(&s, data); }
  ~Held() { SkeletonInstance_Destroy(&s); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  SkeletonInstance s;
};

// The rig as sprite "spr_rig" of a written package: a skeleton sprite
// played one frame per game frame.
inline test::SpriteRecordDesc RigSprite() {
  return test::SkeletonSpriteDesc("spr_rig", kRigJson, kRigAtlas);
}

}  // namespace skeltest
