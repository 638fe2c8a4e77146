// Instance tracks placing, showing and colouring the room's instances they
// made, and particle tracks running one system per key under the head.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Host/Heap/Heap.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_Events.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Main.h"
#include "Files/Sequence/Sequence_Properties.h"
#include "Files/Sequence/Sequence_Sampled.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/SequenceWorld.h"
#include "support/StepHarness.h"

namespace {

using test::AddKey;

class TrackDriven : public test::StepHarness {
 protected:
  void SetUp() override {
    StepHarness::SetUp();
    ASSERT_TRUE(LoadWorld({Object("shown", {}, {})}, {test::RoomDef{}}));
    room_ = Enter(0);
    Object_BuildEventLists();
  }
  void TearDown() override {
    // The list may hold the address of a derived fixture's member, so it is emptied before the
    // shared teardown runs and before that member is destroyed.
    g_ParticleResources.items.clear();
    StepHarness::TearDown();
    // Instances are freed ahead of the sequences they play.
    SequenceInstance_FreeAll();
    Sequence_FreeAll();
  }
  CSequence* NewSequence(float length, int32_t mode = 0) {
    CSequence* s = Sequence_New(&g_Sequences);
    s->m_length = length;
    s->m_loopmode = mode;
    // With speed 0 a step evaluates the sequence without moving the head, so the position a test
    // sets is the position that gets evaluated.
    s->m_playbackSpeed = 0;  // the test moves the head
    s->m_playbackSpeedType = 1;
    return s;
  }
  CLayerSequenceElement* Place(CSequence* s) {
    CLayer* layer = Layer_Create(room_, 0, "Seq", LAYER_TYPE_ROOM);
    CLayerSequenceElement* e = LayerPool_AllocSequenceElement();
    // The sequence index has to be in place before the element is added, because the tests use the
    // element's instance as soon as this function returns.
    e->m_sequenceIndex = s->m_index;
    Layer_AddElement(room_, layer, e, true);
    return e;
  }
  static SequenceInstance* InstanceOf(const CLayerSequenceElement* e) {
    return SequenceInstance_Get(e->m_instanceIndex);
  }
  // One step with the head put at t.
  void At(CLayerSequenceElement* e, float t) {
    InstanceOf(e)->m_headPosition = t;
    SequenceInstance_Step(room_, e, false);
    // The evaluation path is a global stack shared by all sequences. A step must pop whatever it
    // pushed, or the next evaluation would look up its nodes under the wrong path.
    EXPECT_EQ(g_SequenceEvalPath.count, 0);
  }
  // An instance track with one key per {start, length}, each showing object 0.
  static SequenceTrack* Instances(CSequence* s, std::vector<std::pair<float, float>> keys) {
    SequenceTrack* track = SequenceTrack_New(14);
    // Each pair is a start and a length, so {10, 10} covers the head from 10 up to 20.
    for (auto [start, length] : keys) AddKey<SequenceInstanceKeyframeData>(track, start, length)->objectIndex = 0;
    s->AddTrack(track);
    return track;
  }
  // A real parameter track under parent with one key: channel c = values[c].
  static void Parameter(SequenceTrack* parent, const char* name, std::vector<float> values) {
    auto* t = static_cast<SequenceRealTrack*>(SequenceTrack_New(3));
    t->SetName(name);
    // The subtype is derived from the name, so the name has to be set first.
    SequenceTrack_SubTypeFromName(t);
    auto* map = new KeyframeChannelMap(1);
    map->Init();
    for (size_t c = 0; c < values.size(); ++c) {
      auto* d = static_cast<SequenceRealKeyframeData*>(SequenceKeyframeData_New(3));
      d->channel = static_cast<int32_t>(c);
      d->value = values[c];
      map->Insert(d->channel, d);
    }
    // The key starts at 0 and lasts one frame, yet the tests read its value at 5 and later: a real
    // track goes on giving its last key's value after that key has ended.
    t->GetKeyframeStore()->AddKeyframe(true, map, 0, 1);
    parent->AddChild(t);
  }
  // The instances the element's sequence made, in key order.
  std::vector<CInstance*> Made(CLayerSequenceElement* e) {
    std::vector<CInstance*> out;
    // Filters the room's active instances by the sequence instance that made them. Elements placed
    // earlier in the same test therefore do not add to the result.
    for (CInstance* i = room_->activeInstances; i != nullptr; i = i->i_nextInRoom)
      if (i->i_sequenceInstance == InstanceOf(e)) out.push_back(i);
    return out;
  }
  CRoom* room_ = nullptr;
};

TEST_F(TrackDriven, AMirroredTransformFlipsYWhenItsAngleIsTheNodesElseX) {
  // The first two scales both mirror the picture and differ by half a turn, so the resulting
  // transform alone could be read as a flip of either axis. The node's angle settles which one is
  // meant. The third scale has no mirroring and must pass through unchanged.
  const struct { float sx, sy, wantX, wantY; } cases[] = {{1, -1, 1, -1}, {-1, 1, -1, 1}, {2, 3, 2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.sx << ", " << c.sy);
    CSequence* s = NewSequence(30);
    SequenceTrack* track = Instances(s, {{0, 30}});
    Parameter(track, "scale", {c.sx, c.sy});
    CLayerSequenceElement* e = Place(s);
    At(e, 5);
    std::vector<CInstance*> made = Made(e);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FLOAT_EQ(made[0]->i_imagescalex, c.wantX);
    EXPECT_FLOAT_EQ(made[0]->i_imagescaley, c.wantY);
  }
}

TEST_F(TrackDriven, OnlyTheInstanceOfTheKeyUnderTheHeadIsShown) {
  CSequence* s = NewSequence(30);
  Instances(s, {{0, 10}, {10, 10}});
  CLayerSequenceElement* e = Place(s);
  At(e, 5);
  std::vector<CInstance*> made = Made(e);
  // Both instances exist after the first step, although the head has not reached the second key.
  // Moving the head later changes which one is visible and does not create more.
  ASSERT_EQ(made.size(), 2u);
  auto visible = [](CInstance* i) { return (i->i_flags & INSTANCE_VISIBLE) != 0; };
  // Tells the two apart by the id the active track reports, so the test does not depend on their
  // order in the room's list.
  CInstance* first = InstanceOf(e)->m_activeTracks->kind.instanceID == made[0]->i_id ? made[0] : made[1];
  CInstance* second = first == made[0] ? made[1] : made[0];
  EXPECT_TRUE(visible(first));
  EXPECT_FALSE(visible(second));
  At(e, 15);
  EXPECT_FALSE(visible(first));
  EXPECT_TRUE(visible(second));
  EXPECT_EQ(InstanceOf(e)->m_activeTracks->kind.instanceID, second->i_id);
  At(e, 5);
  EXPECT_TRUE(visible(first)) << "shown again when its key returns";
  // The keys end at 20, so nothing lies under the head at 25 and the track reports -4 in place of
  // an instance id.
  At(e, 25);
  EXPECT_EQ(InstanceOf(e)->m_activeTracks->kind.instanceID, -4);
}

TEST_F(TrackDriven, ColourIsWrittenOnlyWhenTheNodeOrTheElementTintsIt) {
  // Blend and alpha are written together or not at all. The red element also resets alpha from
  // 0.25 to 1, and the half-clear one also resets the blend to white. The top byte of the
  // element's blend does not reach the instance: 0xFF0000FF arrives as 0x0000FF.
  const struct {
    const char* what;
    uint32_t elementBlend;
    float elementAlpha;
    bool multiply;  // a colour-multiply parameter of 0.5 on each channel
    uint32_t wantBlend;
    float wantAlpha;
  } cases[] = {
      {"white, opaque, no parameter", 0xFFFFFFFFu, 1, false, 0x123456, 0.25f},
      {"a red element", 0xFF0000FFu, 1, false, 0x0000FF, 1},
      {"a half-clear element", 0xFFFFFFFFu, 0.5f, false, 0xFFFFFF, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSequence* s = NewSequence(30);
    Instances(s, {{0, 30}});
    CLayerSequenceElement* e = Place(s);
    e->m_blend = c.elementBlend;
    e->m_alpha = c.elementAlpha;
    InstanceOf(e)->m_headPosition = 5;
    SequenceInstance_Step(room_, e, false);  // the instance is made
    CInstance* shown = Made(e).at(0);
    // Marker values, set after the instance exists and before the next evaluation, show whether
    // that evaluation writes the colour or leaves it alone.
    shown->i_imageblend = 0x123456;
    shown->i_imagealpha = 0.25f;
    At(e, 6);
    EXPECT_EQ(shown->i_imageblend, c.wantBlend);
    EXPECT_FLOAT_EQ(shown->i_imagealpha, c.wantAlpha);
  }
}

TEST_F(TrackDriven, PositionFollowsTheNodeOnlyWhenAskedAndScaleOnlyWhenSet) {
  CSequence* s = NewSequence(30);
  SequenceTrack* track = Instances(s, {{0, 30}});
  Parameter(track, "position", {40, 50});
  CLayerSequenceElement* e = Place(s);
  At(e, 5);
  CInstance* shown = Made(e).at(0);
  EXPECT_EQ(shown->i_x, 40);
  EXPECT_EQ(shown->i_y, 50);
  EXPECT_EQ(shown->i_imagescalex, 1) << "no scale parameter";
  CSequence* still = NewSequence(30);
  Instances(still, {{0, 30}});
  CLayerSequenceElement* plain = Place(still);
  At(plain, 5);
  CInstance* unmoved = Made(plain).at(0);
  // A position no evaluation would produce here, standing in for a move made by the game itself.
  // It has to survive the next step, because this track has no position parameter.
  unmoved->i_x = 3;
  At(plain, 6);
  EXPECT_EQ(unmoved->i_x, 3) << "nothing asks for the position";
  // Bit 0x4000 asks for the position to be written once even without a position parameter, which
  // takes the instance from 3 back to the element's own x of 0.
  plain->m_dirtyFlags = 0x4000;
  At(plain, 7);
  EXPECT_EQ(unmoved->i_x, 0) << "the element's request does";
}

TEST_F(TrackDriven, AMovedElementOfAPausedInstanceIsBroughtUpToDateByTheDrawOrTheStep) {
  CSequence* s = NewSequence(30);
  SequenceTrack* track = Instances(s, {{0, 30}});
  Parameter(track, "position", {4, 0});
  auto* message = static_cast<SequenceMessageEventKeyframeData*>(SequenceKeyframeData_New(15));
  message->channel = 0;
  const char* text = "passed";
  message->SetEvents(&text, 1);
  // The message key spans the whole sequence and the playback speed is 1, so a step that ran
  // normally would have both a head to move and an event within reach. That gives the later checks
  // for an unchanged head and no pending event something to catch.
  s->m_messageEventKeyframes->AddKeyframe(false, test::ChannelMap({message}), 0, 30);
  s->m_playbackSpeed = 1;
  CLayerSequenceElement* e = Place(s);
  At(e, 5);
  CInstance* shown = Made(e).at(0);
  SequenceInstance* instance = InstanceOf(e);
  SequenceInstance_Pause(instance);
  const float head = instance->m_headPosition;
  // Either caller may be the first to see a moved element, so each gets its own move and its own
  // request. The track adds 4 to the element's x, and the instance must land at that sum both
  // times.
  for (bool byDraw : {true, false}) {
    SCOPED_TRACE(byDraw ? "the draw" : "the step");
    // Cleared on each pass, since the unpaused step before the loop may already have queued the
    // message.
    g_PendingMessageEvents.count = 0;
    e->m_x += 50;
    e->m_dirtyFlags |= 0x4000;  // what the layer builtins ask when they move it
    SequenceInstance_Step(room_, e, byDraw);
    EXPECT_EQ(shown->i_x, e->m_x + 4);
    EXPECT_EQ(instance->m_headPosition, head);
    EXPECT_EQ(e->m_dirtyFlags, 0u);
    EXPECT_EQ(g_PendingMessageEvents.count, 0) << "nothing fires";
    EXPECT_EQ(g_SequenceEvalPath.count, 0);
    EXPECT_TRUE(instance->m_paused);
    // By now the request flag is back to 0, so the second call has nothing to answer and must
    // leave this marker in place.
    shown->i_x = -1;
    SequenceInstance_Step(room_, e, byDraw);
    EXPECT_EQ(shown->i_x, -1) << "a request is answered once";
  }
}

// A sprite whose four images are a sequence of four keys of 10 frames.
class SpriteSequenceDriven : public TrackDriven {
 protected:
  void SetUp() override {
    TrackDriven::SetUp();
    frames_ = new CSequence();
    frames_->m_length = 40;
    // Image k is shown from 10 * k for 10 frames, so position 25 falls in the key that starts at
    // 20 and gives image 2.
    for (int k = 0; k < 4; ++k)
      frames_->m_spriteFrames.push_back({10.0f * static_cast<float>(k), 10.0f, static_cast<float>(k)});
    sprite_.m_frameCount = 4;
    sprite_.m_sequence = frames_;
    table_[0] = &sprite_;
    savedTable_ = g_SpriteTable;
    g_SpriteTable.count = 1;
    g_SpriteTable.sprites = table_;
  }
  void TearDown() override {
    // The global table points at this fixture's array, so the saved table goes back before the
    // rest of the teardown and before the array is gone.
    g_SpriteTable = savedTable_;
    sprite_.m_sequence = nullptr;
    TrackDriven::TearDown();
  }
  CSequence* frames_ = nullptr;
  CSprite sprite_;
  CSprite* table_[1] = {};
  SpriteTableRecord savedTable_;
};

TEST_F(SpriteSequenceDriven, TheImageComesFromTheSpritesFramesUnlessAnIndexIsAnimated) {
  for (bool index : {false, true}) {
    SCOPED_TRACE(index ? "with an image index" : "image speed alone");
    CSequence* s = NewSequence(60);
    SequenceTrack* track = Instances(s, {{0, 60}});
    Parameter(track, "image_speed", {1});
    if (index) Parameter(track, "image_index", {3.5f});
    CLayerSequenceElement* e = Place(s);
    At(e, 5);
    CInstance* shown = Made(e).at(0);
    // Sprite 0 is the fixture's own, whose images are laid out in frames_.
    shown->i_spriteindex = 0;
    // The head jumps 20 frames in a single step. The image position follows the head's distance
    // from the key's start and not the number of steps taken, which would be 2 here.
    At(e, 25);
    // One frame of the sprite's sequence per frame since the key began: 25,
    // inside its third key.
    EXPECT_FLOAT_EQ(InstanceOf(e)->m_activeTracks->imagePosition, 25);
    EXPECT_FLOAT_EQ(shown->i_imageindex, index ? 3.5f : 2.0f);
  }
}

class ParticleDriven : public TrackDriven {
 protected:
  void SetUp() override {
    TrackDriven::SetUp();
    resource_.index = 0;
    // Asset 0 is a member of the fixture. The base teardown takes its address out of the global
    // list again.
    g_ParticleResources.items = {&resource_};
  }
  static SequenceTrack* Particles(CSequence* s, std::vector<std::pair<float, float>> keys) {
    SequenceTrack* track = SequenceTrack_New(18);
    for (auto [start, length] : keys)
      AddKey<SequenceParticleKeyframeData>(track, start, length)->particleSystemIndex = 0;
    s->AddTrack(track);
    return track;
  }
  static int32_t SystemOf(CLayerSequenceElement* e) { return InstanceOf(e)->m_activeTracks->kind.particleSystemID; }
  CParticleSystemResource resource_;
};

TEST_F(ParticleDriven, EachKeyUnderTheHeadRunsAFreshSystemEvenForTheSameAsset) {
  CSequence* s = NewSequence(30);
  Particles(s, {{0, 10}, {10, 10}});
  CLayerSequenceElement* e = Place(s);
  At(e, 5);
  const int32_t first = SystemOf(e);
  ASSERT_NE(ParticleSystem_Get(first), nullptr);
  // With automatic drawing and updating off, the track's evaluation alone advances the system.
  // That is why the step count below matches the number of evaluations exactly.
  EXPECT_FALSE(ParticleSystem_Get(first)->automaticDraw);
  EXPECT_FALSE(ParticleSystem_Get(first)->automaticUpdate);
  At(e, 6);
  EXPECT_EQ(SystemOf(e), first);
  EXPECT_EQ(ParticleSystem_Get(first)->steps, 2) << "one step per evaluation";
  At(e, 15);
  ASSERT_NE(ParticleSystem_Get(SystemOf(e)), nullptr);
  // Comparing ids would prove little, since a freed id can be handed out again. A count of 1 shows
  // that the system began with this evaluation.
  EXPECT_EQ(ParticleSystem_Get(SystemOf(e))->steps, 1) << "a new system";
  At(e, 25);
  EXPECT_EQ(SystemOf(e), -1);
  EXPECT_EQ(ParticleSystem_All().size(), 0u) << "no key, no system";
}

TEST_F(ParticleDriven, ASystemAScriptMadeAtTheFreedIdIsLeftAlone) {
  for (const bool removeElement : {false, true}) {
    SCOPED_TRACE(removeElement ? "the element removed" : "the key changed");
    CSequence* s = NewSequence(30);
    Particles(s, {{0, 10}, {10, 10}});
    CLayerSequenceElement* e = Place(s);
    At(e, 5);
    const int32_t made = SystemOf(e);
    ASSERT_NE(ParticleSystem_Get(made), nullptr);
    // The system is destroyed behind the track's back, and the next one created takes over its id.
    // The track is left holding an id that is valid but names a system it did not make.
    ParticleSystem_Destroy(made);
    const int32_t mine = ParticleSystem_Create(-1, true, nullptr, -1);
    ASSERT_EQ(mine, made) << "the script's system takes the freed id";
    At(e, 6);
    EXPECT_EQ(SystemOf(e), -1);
    // A step count of 0 shows that the track does not accept the system on the strength of a
    // matching id.
    EXPECT_EQ(ParticleSystem_Get(mine)->steps, 0) << "not driven";
    // Both branches reach a place where the track gives up its old system: freeing the element's
    // systems, or moving on to the next key. Neither may destroy the script's system.
    if (removeElement) SequenceInstance_FreeParticleSystems(InstanceOf(e));
    else At(e, 15);
    EXPECT_NE(ParticleSystem_Get(mine), nullptr);
    // Clears the script's system and any that the second key made, so the next pass starts with
    // none left over.
    ParticleSystem_FreeAll();
  }
}

TEST_F(ParticleDriven, APathThatCannotGrowMakesNoSystemUnderAShorterKey) {
  CSequence* s = NewSequence(30);
  Particles(s, {{0, 30}});
  CLayerSequenceElement* e = Place(s);
  At(e, 5);
  const int32_t first = SystemOf(e);
  ASSERT_NE(ParticleSystem_Get(first), nullptr);
  // Room for the sequence and the track only: the track's second entry
  // needs the path to grow, and that fails.
  SequenceEvalPath_Reset();
  // Two pushes and two pops leave the path empty with room for exactly two entries. The assert on
  // the capacity guards the setup: with a spare entry, the third push would need no allocation and
  // nothing would fail.
  ASSERT_TRUE(SequenceEvalPath_Push(1) && SequenceEvalPath_Push(2));
  SequenceEvalPath_Pop();
  SequenceEvalPath_Pop();
  ASSERT_EQ(g_SequenceEvalPath.capacity, 2);
  host::heap::FailNextAllocations(1);
  At(e, 6);
  // Cancels any failure still waiting, so that later allocations succeed.
  host::heap::FailNextAllocations(0);
  EXPECT_EQ(SystemOf(e), -1);
  // Systems are found by their path. Had the evaluation gone on after the failed push, it would
  // have looked under a shorter path, found nothing and made another system. The first one stays
  // alive, so the count is 1 and the next step can return to it.
  EXPECT_EQ(ParticleSystem_All().size(), 1u) << "a second system under the path without the track's entry";
  At(e, 7);
  EXPECT_EQ(SystemOf(e), first) << "the path grows again and finds its system";
}

TEST_F(ParticleDriven, AWrappedHeadDrawsNewDelaysAndFiresTheBurstsDue) {
  CSequence* s = NewSequence(30, 1);
  Particles(s, {{0, 30}});
  CLayerSequenceElement* e = Place(s);
  At(e, 5);
  const int32_t system = SystemOf(e);
  const int32_t type = ParticleType_Create();
  auto emitter = [&](double delay) {
    const int32_t index = ParticleEmitter_Create(system);
    CParticleEmitter* em = ParticleEmitter_Get(system, index);
    em->enabled = 1;
    em->mode = 1;
    em->parttype = type;
    em->number = 3;
    em->delay_unit = 1;
    // Equal bounds make the drawn delay predictable. The 100 left to wait is far more than the
    // test's steps, so a burst can come only from a newly drawn delay.
    em->delay_min = em->delay_max = delay;
    em->delay_left = 100;
    return em;
  };
  CParticleEmitter* now = emitter(0);
  CParticleEmitter* later = emitter(5);
  At(e, 6);
  EXPECT_EQ(now->particle_count, 0) << "no wrap, no new delay";
  EXPECT_EQ(later->delay_left, 99);
  // The sequence is 30 long and loops, so 35 wraps to 5 and both emitters draw again. The first
  // gets 0 and fires its 3 particles in this same step; the second gets 5 and counts down to 4.
  At(e, 35);  // wraps to 5
  EXPECT_EQ(now->particle_count, 3);
  EXPECT_EQ(later->delay_left, 4) << "a fresh delay, then one step";
  ParticleType_Destroy(type);
}

}  // namespace
