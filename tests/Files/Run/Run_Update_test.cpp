/*
 * Runs whole game steps on small worlds and compares the order in which events, layer scripts,
 * camera scripts and callbacks ran. UpdatePhase gives the common pattern: Recorder builds an
 * object whose events record names, Start enters a room with it, Steps advances the game and Ran
 * returns the names, which pile up until builtins_ is cleared. Derived fixtures add particle
 * systems, a one-entry sprite table, a sequence or a record shared with the back buffer clears.
 * Some cases call a single phase directly, such as AdvanceInstanceImage, UpdateTimelines or
 * DrawFrame. Many set runner-wide globals, which have to be put back before the next test starts.
 */
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Run/Run_Update.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Debug/Overlay/Debug_FrameProfiler.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_RawInput.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Object/Object_Type.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_GuiSize.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Sequence/Sequence_SpriteFrames.h"
#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_Animation.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Graphics/Graphics_EffectDefinition.h"
#include "Files/Graphics/Graphics_EffectsManager.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Platform/MemoryManager.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_DrawLayers.h"
#include "Files/Sound/Video_Player.h"
#include "Files/Base/AsyncRequest.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "support/LayerTestSupport.h"
#include "support/ReportCapture.h"
#include "Files/Run/Run_GameStep.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/FrameClock.h"
#include "support/NativeCallbacks.h"
#include "support/SpriteMasks.h"
#include "support/StepHarness.h"
#include "support/Values.h"

namespace {

using test::ObjectDef;

// The first number of an event pair. The second selects the event within its type: the alarm
// index, the key code, or the stage, where step 1, 0 and 2 are begin, normal and end, and draw 72,
// 0 and 73 are begin, normal and end.
constexpr int32_t kAlarm = 2, kStep = 3, kKeyboard = 5, kMouse = 6, kOther = 7, kDraw = 8, kKeyPress = 9,
                  kKeyRelease = 10;

class UpdatePhase : public test::StepHarness {
 protected:
  // An object whose listed events each call a builtin named after the event.
  ObjectDef Recorder(const std::vector<std::pair<int32_t, int32_t>>& events, const std::vector<std::string>& names,
                     const std::vector<test::RecordingBuiltins::Action>& actions = {}) {
    std::vector<int32_t> codes;
    // Names, events and actions belong together by position. The action list may be shorter than
    // the others: an event past its end gets nullptr and just records its name.
    for (size_t i = 0; i < names.size(); ++i)
      codes.push_back(Code(names[i], i < actions.size() ? actions[i] : nullptr));
    return Object("o", events, codes);
  }
  // The head of the room's active list, so it is meaningful only once Start has entered a room.
  CInstance* First() { return g_CurrentRoom->activeInstances; }
  // A timeline whose moments (ascending times) run the given codes.
  int32_t Timeline(const std::vector<int32_t>& times, const std::vector<int32_t>& codes) {
    const int32_t index = TimeLine_Add();
    CTimeLine* timeline = TimeLine_Get(index);
    for (size_t m = 0; m < times.size(); ++m) {
      // The moment's event holds a plain pointer to the code, and momentCode_ owns it. Each code
      // has its own allocation, so the pointer stays good when the vector grows.
      momentCode_.push_back(std::make_unique<CCode>(codes[m]));
      timeline->AddMoment(times[m]);
      reinterpret_cast<CEvent*>(timeline->Entry(static_cast<int32_t>(m)))->code = momentCode_.back().get();
    }
    return index;
  }
  void TearDown() override {
    // The timelines go first, while the codes their moments point to still exist; clearing
    // momentCode_ before that would leave them with dangling pointers.
    TimeLine_Free();
    momentCode_.clear();
    StepHarness::TearDown();
  }
  std::vector<std::unique_ptr<CCode>> momentCode_;
};

TEST_F(UpdatePhase, PhasesRunInOrderAndTheDrawPassFollows) {
  CRoom* room = Start({Recorder(
      {{kStep, 1},
       {kAlarm, 0},
       {kKeyPress, 'A'},
       {kStep, 0},
       {kStep, 2},
       {kDraw, 76},
       {kDraw, 0},
       {kDraw, 77},
       {kDraw, 74},
       {kDraw, 64},
       {kDraw, 75}},
      {"begin", "alarm", "press", "step", "end", "predraw", "draw", "postdraw", "guibegin", "gui", "guiend"})});
  ASSERT_NE(room, nullptr);
  // An alarm of 1 runs out in the very next step, so a single step is enough to see it between the
  // begin step and the key press.
  First()->i_timer[0] = 1;
  RawInput.down['A'] = RawInput.pressed['A'] = 1;
  Steps(1);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"begin", "alarm", "press", "step", "end", "predraw", "draw", "postdraw",
                                             "guibegin", "gui", "guiend"}));
}

TEST_F(UpdatePhase, ARoomChangeInTheBeginStepStopsTheUpdateAndDrawsNothing) {
  // Storing a room index is the request, and 0 counts as one. It comes from the first event of the
  // step, so the step, end step and draw events that are also listed must all stay silent.
  Start({Recorder({{kStep, 1}, {kStep, 0}, {kStep, 2}, {kDraw, 0}}, {"begin", "step", "end", "draw"},
                  {[](RValue*, CInstance*, CInstance*, int32_t, RValue*) { PendingRoomChange = 0; }})});
  Steps(1);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"begin"}));
}

TEST_F(UpdatePhase, ARoomChangeInTheStepEventLetsNothingAfterIt) {
  // The first action is null, so the begin step passes without a request and the step event is the
  // one that stops the update.
  Start({Recorder({{kStep, 1}, {kStep, 0}, {kStep, 2}}, {"begin", "step", "end"},
                  {nullptr, [](RValue*, CInstance*, CInstance*, int32_t, RValue*) { PendingRoomChange = 0; }})});
  Steps(1);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"begin", "step"}));
}

// A press runs before the held event of the same button.
TEST_F(UpdatePhase, GlobalMouseEventsRunAfterTheKeysAndBeforeTheStep) {
  // Key press 0 runs while no key is down and so marks where the keyboard events stand. The
  // right-held, middle-released and wheel-down events are listed to show that a left press and a
  // wheel-up do not set them off.
  Start({Recorder(
      {{kKeyPress, 0},
       {kMouse, 50},
       {kMouse, 51},
       {kMouse, 53},
       {kMouse, 56},
       {kMouse, 58},
       {kMouse, 60},
       {kMouse, 61},
       {kStep, 0}},
      {"nokey", "held", "rightheld", "pressed", "released", "middlereleased", "wheelup", "wheeldown", "step"})});
  IO_OnMouseDown(1, 5, 5);
  // Raised for one step: the second step below no longer lists "wheelup", although nothing here
  // lowers the flag.
  RawInput.wheelUp = true;
  Steps(1);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"nokey", "pressed", "held", "wheelup", "step"}));
  builtins_.clear();
  // In the step of the release the button no longer counts as held, so "released" stands without
  // "held".
  IO_OnMouseUp(1, 5, 5);
  Steps(1);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"nokey", "released", "step"}));
}

// Instance mouse events against a 10 x 10 ring at (100, 100): its hole is
// inside the box but not under the mask.
TEST_F(UpdatePhase, InstanceMouseEventsHitTheMaskAndEnterAndLeaveOnce) {
  test::SpriteSet sprites;
  test::SpriteDesc ring = test::SolidSquare(10, 1);
  // The test works on pixels of the sprite, 0 to 9. With the instance at (100, 100) the point
  // (105, 105) is pixel (5, 5) in the hole, (100, 105) is (0, 5) on the left edge and (109, 105)
  // is (9, 5) on the right edge.
  ring.solid = [](int32_t x, int32_t y, int32_t) { return x == 0 || y == 0 || x == 9 || y == 9; };
  const int32_t sprite = sprites.Add(ring);
  Start({Recorder({{kMouse, 0},
                   {kMouse, 3},
                   {kMouse, 4},
                   {kMouse, 7},
                   {kMouse, 10},
                   {kMouse, 11},
                   {kMouse, 50},
                   {kMouse, 53},
                   {kMouse, 56}},
                  {"held", "none", "pressed", "released", "enter", "leave", "gheld", "gpressed", "greleased"})});
  CInstance* i = First();
  i->i_spriteindex = sprite;
  i->i_x = i->i_y = 100;
  // Sprite and position were written straight into the fields, so the bounding box has to be
  // marked as out of date by hand.
  i->i_flags |= INSTANCE_BBOX_DIRTY;
  // The rows form one story and must stay in this order, as each starts from the hover and button
  // state the row before left. "none" runs over the instance while no button is down. An instance
  // event comes before the global one of the same kind, and a release away from the instance gives
  // the global event alone.
  const struct {
    const char* what;
    int32_t x, y;
    int press;  // 1 press, -1 release
    std::vector<std::string> ran;
  } steps[] = {
      {"in the hole: nothing", 105, 105, 0, {}},
      {"onto the ring", 100, 105, 0, {"none", "enter"}},
      {"still on it: no second enter", 109, 105, 0, {"none"}},
      {"left pressed over it", 109, 105, 1, {"pressed", "gpressed", "held", "gheld"}},
      {"released off it", 150, 150, -1, {"greleased", "leave"}},
      {"still off: no second leave", 160, 150, 0, {}},
  };
  for (const auto& st : steps) {
    builtins_.clear();
    RawInput.mouseX = st.x;
    RawInput.mouseY = st.y;
    if (st.press > 0) IO_OnMouseDown(1, st.x, st.y);
    if (st.press < 0) IO_OnMouseUp(1, st.x, st.y);
    Steps(1);
    EXPECT_EQ(Ran(), st.ran) << st.what;
  }
  // On a GUI layer the GUI position is tested: the window point (150, 105)
  // is (100, 105) in the GUI.
  const float savedShift = g_WindowToGUIMatrix[3][0];
  g_WindowToGUIMatrix[3][0] = -50;
  // The last row left the mouse off the ring, so an "enter" is possible again. The window point x
  // = 150 lies right of the box, which ends at 109, and 150 - 50 = 100 lies on the ring: without
  // the shift the list would be empty.
  i->i_flags |= INSTANCE_ON_LAYER_KIND4;
  builtins_.clear();
  RawInput.mouseX = 150;
  RawInput.mouseY = 105;
  Steps(1);
  g_WindowToGUIMatrix[3][0] = savedShift;
  EXPECT_EQ(Ran(), (std::vector<std::string>{"none", "enter"}));
}

// Particle systems of the direct and the high ids, with and without their
// automatic update.
class UpdateParticles : public UpdatePhase {
 protected:
  void SetUp() override {
    UpdatePhase::SetUp();
    // A direct id is also the position in the direct table: 3 and 4 are entries 3 and 4 below,
    // with three empty places before them.
    low_.id = 3;
    off_.id = 4;
    off_.automaticUpdate = false;
    // The high list has one entry, yet the id is 7 past the start of the high range, so the lookup
    // has to compare ids and cannot use the difference as an index.
    high_.id = kParticleSystemDirectIds + 7;
    g_ParticleSystems.direct = {nullptr, nullptr, nullptr, &low_, &off_};
    g_ParticleSystems.high = {&high_};
  }
  void TearDown() override {
    // The table points at members of this fixture, so it is emptied before they go away.
    g_ParticleSystems = {};
    UpdatePhase::TearDown();
  }
  CParticleSystem low_, off_, high_;
};

TEST_F(UpdateParticles, OnlySystemsWithTheirAutomaticUpdateAdvanceOncePerStep) {
  Start({Recorder({{kStep, 2}}, {"end"})});
  Steps(2);
  EXPECT_EQ(low_.steps, 2);
  EXPECT_EQ(off_.steps, 0);
  EXPECT_EQ(high_.steps, 2);
  EXPECT_EQ(ParticleSystem_Get(kParticleSystemDirectIds + 7), &high_);
  EXPECT_EQ(ParticleSystem_Get(kParticleSystemDirectIds + 8), nullptr);
  // One past the five direct entries: an id outside the table gives null.
  EXPECT_EQ(ParticleSystem_Get(5), nullptr);
}

TEST_F(UpdateParticles, ARoomChangeInTheEndStepLeavesTheParticles) {
  // The particles advance after the end step, so a room change asked for in that event still comes
  // in time to hold them back.
  Start({Recorder({{kStep, 2}}, {"end"},
                  {[](RValue*, CInstance*, CInstance*, int32_t, RValue*) { PendingRoomChange = 0; }})});
  Steps(1);
  EXPECT_EQ(low_.steps, 0);
}

TEST_F(UpdatePhase, LayersScrollOncePerStepBeforeTheBeginStep) {
  float seen = -1;
  // Caught by reference and filled in after Start, because the layer is looked up in the room that
  // Start returns. The event does not run before Steps, when the pointer is set.
  CLayer* layer = nullptr;
  CRoom* room = Start({Recorder(
      {{kStep, 1}}, {"begin"}, {[&](RValue*, CInstance*, CInstance*, int32_t, RValue*) { seen = layer->m_xoffset; }})});
  layer = test::LayerWithId(room, 7, LAYER_TYPE_ROOM);
  ASSERT_NE(layer, nullptr);
  layer->m_hspeed = 3;
  Steps(2);
  EXPECT_EQ(layer->m_xoffset, 6);
  // The offset is 3 after the first step and 6 after the second. The second begin step already
  // sees 6; if the scroll came after the event it would see 3.
  EXPECT_EQ(seen, 6);
}

TEST_F(UpdatePhase, KeyboardEventsForKeysAndTheAnyAndNoKeyCodes) {
  // Number 0 stands for no key and 1 for any key. The events of a key itself run before the
  // any-key ones, and within each group the order is held, pressed, released.
  Start({Recorder({{kKeyboard, 'K'},
                   {kKeyPress, 'K'},
                   {kKeyRelease, 'K'},
                   {kKeyboard, 0},
                   {kKeyPress, 0},
                   {kKeyRelease, 0},
                   {kKeyboard, 1},
                   {kKeyPress, 1},
                   {kKeyRelease, 1}},
                  {"k", "kp", "kr", "none", "nonep", "noner", "any", "anyp", "anyr"})});
  Steps(1);  // nothing held: the no-key events
  EXPECT_EQ(Ran(), (std::vector<std::string>{"none", "nonep", "noner"}));
  builtins_.clear();
  // Pressed and released within one step: all three, in order.
  IO_KeyDown('K', false);
  IO_KeyUp('K');
  Steps(1);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"k", "kp", "kr", "any", "anyp", "anyr"}));
  builtins_.clear();
  // While the overlay has the keyboard no keyboard event runs at all.
  g_DebugOverlay.wantsKeyboard = true;
  // Neither the events of K nor the no-key ones may follow, so the overlay skips the whole
  // keyboard phase and does not just hide the key.
  IO_KeyDown('K', false);
  Steps(1);
  g_DebugOverlay.wantsKeyboard = false;
  EXPECT_TRUE(Ran().empty());
}

// Keys 0-7 are no keys of their own; the any-key decision starts from the
// frame's seeds, which only a played-back recording sets.
TEST_F(UpdatePhase, TheAnyKeyDecisionStartsFromTheSeedsAndKeyEight) {
  Start({Recorder({{kKeyboard, 0},
                   {kKeyPress, 0},
                   {kKeyRelease, 0},
                   {kKeyboard, 1},
                   {kKeyPress, 1},
                   {kKeyRelease, 1},
                   {kKeyboard, 5},
                   {kKeyboard, 8}},
                  {"none", "nonep", "noner", "any", "anyp", "anyr", "k5", "k8"})});
  Steps(1);
  builtins_.clear();
  // Key 5 has a listener of its own, "k5", which stays silent, and the no-key events run as if
  // nothing were down.
  IO_KeyDown(5, false);
  Steps(1);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"none", "nonep", "noner"}));
  builtins_.clear();
  IO_KeyUp(5);
  // The first key that counts. Held, pressed and released are decided one by one: 8 is down and
  // newly pressed but not released, so "any" and "anyp" stand beside "noner".
  IO_KeyDown(8, false);
  Steps(1);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"k8", "any", "anyp", "noner"}));
  builtins_.clear();
  IO_KeyUp(8);
  // Uses up the release of key 8, so that the next step gets its any-key events from the seeds
  // alone.
  Steps(1);
  builtins_.clear();
  // No key is touched here, yet all three any-key events follow, the held one included, from the
  // press and release seeds.
  KeyboardState.anyPressSeed = 1;
  KeyboardState.anyReleaseSeed = 1;
  Steps(1);
  KeyboardState.anyPressSeed = KeyboardState.anyReleaseSeed = 0;
  EXPECT_EQ(Ran(), (std::vector<std::string>{"any", "anyp", "anyr"}));
}

TEST_F(UpdatePhase, NoMouseEventWhileTheOverlayHoldsTheMouse) {
  Start({Recorder({{kMouse, 50}, {kMouse, 53}}, {"held", "pressed"})});
  IO_OnMouseDown(1, 0, 0);
  Steps(1);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"pressed", "held"}));
  builtins_.clear();
  // The button was not released, so "held" would run again in this step if the overlay did not
  // have the mouse.
  g_DebugOverlay.wantsMouse = true;
  Steps(1);
  g_DebugOverlay.wantsMouse = false;
  EXPECT_TRUE(Ran().empty());
}

TEST_F(UpdatePhase, TimeSourcesAndAlarmsRunBetweenTimelinesAndKeys) {
  Start({Recorder({{kAlarm, 0}}, {"alarm"})});
  test::NativeCallbacks callbacks;
  const RValue cb = callbacks.Make("source");
  const int32_t id = TimeSource_Create(1, kTimeSourceFrames, &cb, nullptr, 3, 1, 10);
  TimeSource_Start(static_cast<uint32_t>(id));
  First()->i_timer[0] = 5;
  // Far more steps than either needs: the source stops after its third call and the alarm, set to
  // 5, fires once and is not started again.
  Steps(30);
  EXPECT_EQ(callbacks.Count("source"), 3u);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"alarm"}));
  // Done while the callbacks object still lives, because the time source was created with a value
  // that came from it.
  TimeSourceManager_Delete();
}

// Animation cases: sprite rate, wraps and the events they give.
class Animation : public UpdatePhase {
 protected:
  void SetUp() override {
    UpdatePhase::SetUp();
    sprite_.m_frameCount = 4;
    table_[0] = &sprite_;
    // The whole table record is swapped for one whose entry 0 is sprite_, so sprite index 0 means
    // this sprite in the tests. The old record is kept, as it belongs to the rest of the program.
    savedTable_ = g_SpriteTable;
    g_SpriteTable.count = 1;
    g_SpriteTable.sprites = table_;
    savedSpeed_ = g_GameSpeed.load();
  }
  void TearDown() override {
    // The table is given back before the base class tears down, so that what follows no longer
    // meets the fixture's sprite.
    g_SpriteTable = savedTable_;
    g_GameSpeed.store(savedSpeed_);
    Timing_Reset();
    UpdatePhase::TearDown();
  }
  CSprite sprite_;
  CSprite* table_[1] = {};
  SpriteTableRecord savedTable_;
  double savedSpeed_ = 0;
};

TEST_F(Animation, RatesWrapsAndAnimationEnd) {
  Start({Recorder({{kOther, 7}}, {"animend"})});
  CInstance* i = First();
  // 15 frames a second in a game of 30 steps a second: half a frame a step.
  sprite_.m_playbackSpeedType = 0;
  sprite_.m_playbackSpeed = 15;
  g_GameSpeed.store(30);
  Timing_Reset();
  i->i_spriteindex = 0;
  i->i_imageindex = 0;
  i->i_imagespeed = 1;
  AdvanceInstanceImage(i);
  EXPECT_FLOAT_EQ(i->i_imageindex, 0.5f);
  // 3.9 + 0.2 on four frames: 0.1 and one Animation End.
  sprite_.m_playbackSpeedType = 1;
  // With type 1 the speed counts in frames per step, so the game speed of 30 set above plays no
  // part and the step is 1 x 0.2.
  sprite_.m_playbackSpeed = 1;
  i->i_imageindex = 3.9f;
  i->i_imagespeed = 0.2f;
  AdvanceInstanceImage(i);
  EXPECT_NEAR(i->i_imageindex, 0.1f, 1e-5);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"animend"}));
  // Backwards below 0 wraps to the top.
  i->i_imageindex = 0.1f;
  i->i_imagespeed = -0.2f;
  AdvanceInstanceImage(i);
  // 0.1 - 0.2 gives -0.1, and adding the four frames gives 3.9. The record was not cleared since
  // the forward wrap, so its size of 2 means one more Animation End.
  EXPECT_NEAR(i->i_imageindex, 3.9f, 1e-5);
  EXPECT_EQ(Ran().size(), 2u);
  // Without a sprite: Animation End every step.
  builtins_.clear();
  i->i_spriteindex = -1;
  i->i_imageindex = 0;
  i->i_imagespeed = 1;
  AdvanceInstanceImage(i);
  AdvanceInstanceImage(i);
  EXPECT_EQ(Ran().size(), 2u);
}

// A sprite whose four frames are a sequence of four keys of 10 frames each.
class SequenceAnimation : public Animation {
 protected:
  void SetUp() override {
    // The base comes first, since it puts sprite_ into the sprite table; the sequence is then hung
    // on that sprite.
    Animation::SetUp();
    sequence_.m_length = 40;
    sequence_.m_playbackSpeedType = 1;
    sequence_.m_hasSpriteFrames = true;
    // Key k starts at 10k, lasts 10 and shows image k. An image index is therefore the position
    // divided by 10, so position 25 reads as 2.5.
    for (int k = 0; k < 4; ++k)
      sequence_.m_spriteFrames.push_back({10.0f * static_cast<float>(k), 10.0f, static_cast<float>(k)});
    sprite_.m_sequence = &sequence_;
  }
  void TearDown() override {
    // The sprite outlives this call as a member, so it lets go of the sequence before its slot is
    // freed.
    sprite_.m_sequence = nullptr;
    GC_FreeObjectSlot(&sequence_, false);
    Animation::TearDown();
  }
  CInstance* Playing(float position, float imageSpeed) {
    CInstance* i = First();
    i->i_spriteindex = 0;
    i->i_sequenceFrameTime = position;
    // Index and playhead are set to agree. A differing index counts as set by a script and would
    // move the playhead to its key, which a test of plain playback must not start with.
    i->i_imageindex = SpriteFramesTrack_EvaluateImageIndex(sequence_, position);
    i->i_imagespeed = imageSpeed;
    return i;
  }
  // The sprite's own sequence, a collected object like a loaded one.
  CSequence& sequence_ = *new CSequence();
};

TEST_F(SequenceAnimation, PlaybackModesAtTheEnds) {
  Start({Recorder({{kOther, 7}}, {"animend"})});
  // Modes 0, 1 and 2 are once, loop and ping-pong. Looping takes the length off or adds it: 35 +
  // 10 = 45 gives 5, and 5 - 10 = -5 gives 35. Ping-pong runs over twice the length, 80: 60 is on
  // the way back and gives 80 - 60 = 20, while 85 is 5 into the next round.
  struct Case {
    int32_t mode;
    float from, speed, length, position;
    bool ends;
  } cases[] = {
      {0, 35, 10, 40, 40, true},  // once, forwards: stops at the end
      {0, 5, -10, 40, 0, true},  // once, backwards: stops at 0
      {0, 35, -10, 40, 25, false}, {1, 35, 10, 40, 5, true},  // loop
      {1, 5, -10, 40, 35, true},   {2, 50, 10, 40, 20, true},  // ping-pong: 1.5 L comes back to 0.5 L
      {2, 35, 50, 40, 5, true},  // 85: two reflections, forwards again
      {2, 5, -10, 40, 5, true},  // below 0: mirrored
      {1, 0, 1, 0, 0, true},  // empty sequences rest at 0
      {2, 0, 1, 0, 0, true},
  };
  for (const Case& c : cases) {
    builtins_.clear();
    sequence_.m_loopmode = c.mode;
    sequence_.m_length = c.length;
    CInstance* i = Playing(c.from, 1);
    // Only the sign of the image speed matters to these cases, as it gives the direction; the
    // distance is already in the position passed to UpdateAnimation.
    i->i_imagespeed = c.speed > 0 ? 1.0f : -1.0f;
    // The third argument is the new position before any limit is applied, so it may lie below 0 or
    // beyond the length.
    UpdateAnimation(i, false, c.from + c.speed);
    EXPECT_FLOAT_EQ(i->i_sequenceFrameTime, c.position) << c.mode << " " << c.from << " " << c.speed;
    EXPECT_EQ(Ran().size(), c.ends ? 1u : 0u) << c.mode << " " << c.from << " " << c.speed;
  }
}

TEST_F(SequenceAnimation, TheStepMovesThePlayheadAndShowsItsFrame) {
  Start({Recorder({{kOther, 7}}, {"animend"})});
  sequence_.m_loopmode = 1;
  // Per second at 30 steps a second with a speed of 30: one frame a step.
  sequence_.m_playbackSpeedType = 0;
  sequence_.m_playbackSpeed = 30;
  g_GameSpeed.store(30);
  Timing_Reset();
  CInstance* i = Playing(14, 1);
  // 30 a second at 30 steps is 1 a step, and the factor doubles it: 14 + 2 = 16. That is 6 tenths
  // into key 1, hence the image index of 1.6.
  i->i_sequenceSpeedFactor = 2;
  AdvanceInstanceImage(i);
  EXPECT_FLOAT_EQ(i->i_sequenceFrameTime, 16);
  EXPECT_FLOAT_EQ(i->i_imageindex, 1.6f);
  EXPECT_TRUE(Ran().empty());
}

TEST_F(SequenceAnimation, ASetImageIndexMovesThePlayheadToItsKey) {
  Start({Recorder({{kOther, 7}}, {"animend"})});
  sequence_.m_loopmode = 1;
  // With an image speed of 0 the step itself adds nothing, so the place the index asks for can be
  // read exactly: key 2 starts at 20, and half of its 10 frames gives 25.
  CInstance* i = Playing(5, 0);
  i->i_imageindex = 2.5f;  // as a script sets it: half way through key 2
  AdvanceInstanceImage(i);
  EXPECT_FLOAT_EQ(i->i_sequenceFrameTime, 25);
  EXPECT_FLOAT_EQ(i->i_imageindex, 2.5f);
  // Without frames there is no key to move to: the playhead stays.
  sprite_.m_frameCount = 0;
  // With frames present, index 1 would pull the playhead back to 10, where key 1 starts.
  i->i_imageindex = 1;
  AdvanceInstanceImage(i);
  EXPECT_FLOAT_EQ(i->i_sequenceFrameTime, 25);
  EXPECT_TRUE(Ran().empty());
}

TEST_F(UpdatePhase, GuiLayersDrawBetweenTheRoomLayersGuiEvents) {
  // The first object goes to the overlay layer. Its draw begin, draw and draw end events run in
  // the GUI part of the frame, each between two GUI events of the room layers. Its own GUI event,
  // 64, is listed to show that it does not run there.
  CRoom* room = Start({Object("gui", {{kDraw, 72}, {kDraw, 0}, {kDraw, 73}, {kDraw, 64}},
                              {Code("gui72"), Code("gui0"), Code("gui73"), Code("gui64")}),
                       Object("world", {{kDraw, 72}, {kDraw, 0}, {kDraw, 74}, {kDraw, 64}, {kDraw, 75}, {kDraw, 77}},
                              {Code("w72"), Code("w0"), Code("w74"), Code("w64"), Code("w75"), Code("w77")})});
  ASSERT_NE(room, nullptr);
  CLayer* overlay = test::LayerWithId(room, 9, LAYER_TYPE_UI_OVERLAY);
  // Taken off the layer it was created on first, so that the instance is not in two layers at
  // once.
  Layer_DetachInstance(room, room->activeInstances);
  Layer_AddInstance(room, overlay, room->activeInstances, 0);
  Steps(1);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"w72", "w0", "w77", "gui72", "w74", "gui0", "w64", "gui73", "w75"}));
}

// An element's clip rectangle becomes the scissor while it draws (right and
// bottom inclusive); the walk ends with the scissor it found.
TEST_F(UpdatePhase, AClipRectangleScissorsItsElementAndTheWalkRestoresTheScissor) {
  static std::vector<std::vector<int32_t>> seen;
  seen.clear();
  CRoom* room =
      Start({Object("clipped", {{kDraw, 0}}, {Code("draw", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
                      const Graphics::Rect4 r = Graphics::CurrentScissor();
                      seen.push_back({r.x, r.y, r.w, r.h});
                    })})});
  ASSERT_NE(room, nullptr);
  auto* element =
      LayerIdMap_Value<CLayerInstanceElement>(LayerInstanceMap_Find(&room->layerContainers.instanceMap, First()->i_id));
  ASSERT_NE(element, nullptr);
  // Handed over to the element: the test allocates the block with the memory manager and does not
  // free it itself.
  element->m_pClipRect = static_cast<float*>(QV_ALLOC(4 * sizeof(float)));
  // Left, top, right and bottom. As right and bottom are included, the width is 9 - 2 + 1 = 8 and
  // the height 12 - 3 + 1 = 10.
  const float clip[4] = {2, 3, 9, 12};
  std::memcpy(element->m_pClipRect, clip, sizeof clip);
  // A known scissor to come back to, different from the clip rectangle.
  Graphics::SetScissor(0, 0, 640, 480);
  Steps(1);
  EXPECT_EQ(seen, (std::vector<std::vector<int32_t>>{{2, 3, 8, 10}}));
  const Graphics::Rect4 after = Graphics::CurrentScissor();
  EXPECT_EQ((std::vector<int32_t>{after.x, after.y, after.w, after.h}), (std::vector<int32_t>{0, 0, 640, 480}));
}

// A layer whose shader is no shader reports it in every frame, before its
// elements draw.
TEST_F(UpdatePhase, ABadLayerShaderIsReportedInEveryFrame) {
  CRoom* room = Start({Recorder({{kDraw, 0}}, {"draw"})});
  ASSERT_NE(room, nullptr);
  Layer_FindById(room, First()->i_layer)->m_shaderID = 99;
  // The second round shows that the layer is not given up after the first report. MessageOf runs
  // the step and hands back the text that was reported.
  for (int32_t frame = 0; frame < 2; ++frame)
    EXPECT_EQ(vmtest::ReportCapture::MessageOf([this] { Steps(1); }), "Illegal shader handle") << frame;
}

// Layers draw from the greatest depth; a layer depth beyond the 2D range is
// clamped, and only visible layers draw.
TEST_F(UpdatePhase, LayersDrawFromTheGreatestDepthAtTheirClampedDepth) {
  static std::vector<std::string> order;
  order.clear();
  // Stores the name with the depth in force at the moment of drawing, so one text shows both the
  // order and the clamp.
  const auto say = [](const char* name) {
    return [name](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      order.push_back(std::string(name) + "@" + std::to_string(static_cast<int32_t>(GR_Depth)));
    };
  };
  CRoom* room = Start({Object("near", {{kDraw, 0}}, {Code("near", say("near"))}),
                       Object("far", {{kDraw, 0}}, {Code("far", say("far"))}),
                       Object("hidden", {{kDraw, 0}}, {Code("hidden", say("hidden"))})});
  ASSERT_NE(room, nullptr);
  CInstance* nearOne = First();
  CInstance* farOne = nearOne->i_nextInRoom;
  CInstance* hiddenOne = farOne->i_nextInRoom;
  // The depths lie beyond 16000 on both sides, so the clamp shows in each. The hidden layer at 0
  // would draw between the two if it were not skipped.
  struct Placed {
    CInstance* instance;
    int32_t id, depth;
  } placed[] = {{nearOne, 50, -20000}, {farOne, 51, 20000}, {hiddenOne, 52, 0}};
  // Each instance leaves its first layer and gets one of its own, whose depth is set before the
  // instance is added.
  for (const Placed& p : placed) {
    Layer_RemoveInstance(room, Layer_FindById(room, p.instance->i_layer), p.instance);
    CLayer* layer = test::LayerWithId(room, p.id, LAYER_TYPE_ROOM);
    Layer_SetDepth(room, layer, p.depth, false);
    Layer_AddInstance(room, layer, p.instance, 0);
  }
  Layer_FindById(room, 52)->m_visible = 0;
  Steps(1);
  EXPECT_EQ(order, (std::vector<std::string>{"far@16000", "near@-16000"}));
}

// A layer's begin and end scripts frame its elements, each run as draw
// event 0 of that layer, and frame the layer in every draw-event walk of
// its pass (pre-draw, begin, end, post-draw, the GUI events) with that
// event's number; the event context comes back after them.
TEST_F(UpdatePhase, LayerScriptsFrameTheLayerInItsEventContext) {
  static std::vector<std::string> order;
  order.clear();
  CRoom* room = Start({Object("o", {{kDraw, 0}}, {Code("draw", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
                                order.push_back("draw " + std::to_string(CurrentEvent.layer));
                              })})});
  ASSERT_NE(room, nullptr);
  const auto script = [] {
    auto* f = new FunctionObject();
    // The plus turns the lambda into a plain function pointer, which is possible only without
    // captures; that is why the record is static.
    f->m_builtin = reinterpret_cast<void*>(+[](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      order.push_back(std::to_string(CurrentEvent.type) + "/" + std::to_string(CurrentEvent.number) + " layer " +
                      std::to_string(CurrentEvent.layer));
    });
    return test::ObjectValue(f);
  };
  CLayer* layer = Layer_FindById(room, First()->i_layer);
  layer->m_beginScript = script();
  layer->m_endScript = script();
  const std::string id = std::to_string(layer->m_id);
  Steps(1);
  // The draw event itself runs in the instance's context, not the layer's.
  std::vector<std::string> expected;
  // Two equal entries for each walk: the begin and the end script with nothing between them, since
  // the object listens to draw event 0 alone.
  for (int32_t number : {76, 72}) expected.insert(expected.end(), 2, "8/" + std::to_string(number) + " layer " + id);
  expected.insert(expected.end(), {"8/0 layer " + id, "draw -1", "8/0 layer " + id});
  for (int32_t number : {73, 77, 74, 64, 75})
    expected.insert(expected.end(), 2, "8/" + std::to_string(number) + " layer " + id);
  EXPECT_EQ(order, expected);
  // After the frame no layer is in force, and -1 says so; a value left over from the last script
  // would show here.
  EXPECT_EQ(CurrentEvent.layer, -1);
  // Drops the layer's hold on the two function objects before the room is taken down.
  SetRValueUndefined(&layer->m_beginScript);
  SetRValueUndefined(&layer->m_endScript);
}

// A filter's host frames its layer in the view's draw pass only: its
// "layer_begin" and "layer_end" reach the filter pass around the layer's
// elements, and nothing else of the frame; a switched-off effect is skipped.
TEST_F(UpdatePhase, AFilterHostFramesItsLayerInTheDrawPassOnly) {
  static std::vector<std::string> order;
  static D3DShader shader;
  CRoom* room = Start({Object("o", {{kDraw, 0}, {kDraw, 72}}, {Code("draw", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
                                order.push_back("draw");
                              }), Code("begin", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
                                order.push_back("draw begin");
                              })})});
  ASSERT_NE(room, nullptr);
  // Definitions and the prototype are dropped first, so that the host below is made with the
  // shader lookup of this test and not from something kept earlier.
  EffectDefinitions_Free();
  FilterHost_ForgetPrototype();
  D3DShader* (*savedLookup)(const char*) = g_FilterShaderLookup;
  const FilterPassHooks savedHooks = g_FilterPass;
  // Gives the same shader for whatever name is asked, so creating the host does not depend on real
  // shader files.
  g_FilterShaderLookup = [](const char*) { return &shader; };
  // Starts from empty hooks and sets two of them, so the record shows the layer's begin and end
  // and nothing else of the filter pass.
  g_FilterPass = FilterPassHooks{};
  g_FilterPass.layerBegin = [](FilterHost*) { order.push_back("filter begin " + std::to_string(CurrentEvent.layer)); };
  g_FilterPass.layerEnd = [](FilterHost*) { order.push_back("filter end " + std::to_string(CurrentEvent.layer)); };
  EffectsManager::AddDefinition("_filter_probe", R"({"name":"_filter_probe","type":"filter","parameters":[]})");
  FilterHost* host = FilterHost_Create(EffectsManager::FindOrCreateDefinition("_filter_probe"));
  ASSERT_NE(host, nullptr);
  auto* fx = new FXObject();
  fx->host = host;
  // A store into a collected object has to be told to the collector, or it may miss that fx keeps
  // the host alive.
  GC_WriteBarrier(fx, host);
  CLayer* layer = Layer_FindById(room, First()->i_layer);
  test::SetLayerFX(layer, fx);
  const std::string id = std::to_string(layer->m_id);
  struct Case {
    uint8_t enabled;
    std::vector<std::string> expected;
  } cases[] = {
      {1, {"draw begin", "filter begin " + id, "draw", "filter end " + id}},
      {0, {"draw begin", "draw"}},
  };
  for (const Case& c : cases) {
    order.clear();
    layer->m_effectEnabled = c.enabled;
    Steps(1);
    EXPECT_EQ(order, c.expected) << int(c.enabled);
  }
  // The layer lets go of the effect while hooks, lookup and definitions are still those it was
  // made with; these are put back after it.
  test::SetLayerFX(layer, nullptr);
  g_FilterPass = savedHooks;
  g_FilterShaderLookup = savedLookup;
  EffectDefinitions_Free();
}

// Method scripts frame a layer in the draw-begin walk too, on the one-instance
// path and the general one: no script index has run, so the shared
// layer-script instance does not exist.
TEST_F(UpdatePhase, MethodLayerScriptsFrameTheDrawBeginWalk) {
  static std::vector<std::string> order;
  // One instance takes the short path and two the general one; both must give the same frame of
  // scripts around the events.
  for (int32_t instances : {1, 2}) {
    order.clear();
    // Repeated in each round, because an instance made by an earlier script would hide a path that
    // relies on it being there.
    Layer_ForgetScriptInstance();
    test::RoomDef room;
    for (int32_t k = 0; k < instances; ++k) room.instances.push_back({0, 0, 0, 100001 + k});
    const int32_t begin = Code("begin", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      order.push_back("begin");
    });
    ASSERT_TRUE(LoadWorld({Object("o", {{kDraw, 72}}, {begin})}, {room}));
    CRoom* current = Enter(0);
    // The world is loaded and entered by hand here, so the event lists and the first input sample
    // have to be made before the step.
    Object_BuildEventLists();
    UpdateIO();
    ASSERT_NE(current, nullptr);
    const auto script = [] {
      auto* f = new FunctionObject();
      f->m_builtin = reinterpret_cast<void*>(+[](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
        // The scripts run in the other draw walks of the frame as well, so those calls are
        // filtered out to keep the record to the draw-begin walk.
        if (CurrentEvent.number == 72) order.push_back("script");
      });
      return test::ObjectValue(f);
    };
    CLayer* layer = Layer_FindById(current, current->activeInstances->i_layer);
    layer->m_beginScript = script();
    layer->m_endScript = script();
    Steps(1);
    // For two instances this grows to script, begin, begin, script: the scripts frame the layer
    // once, not each instance.
    std::vector<std::string> expected{"script"};
    for (int32_t k = 0; k < instances; ++k) expected.push_back("begin");
    expected.push_back("script");
    EXPECT_EQ(order, expected) << instances;
    SetRValueUndefined(&layer->m_beginScript);
    SetRValueUndefined(&layer->m_endScript);
  }
}

// A draw event looks at each listening object's first instance only: when
// that one is on its way out, the event runs for nobody in that frame, even
// with a second instance alive.
TEST_F(UpdatePhase, ADrawEventWhoseListenersFirstInstanceIsGoingRunsForNobody) {
  test::RoomDef twoOfThem;
  twoOfThem.instances = {{0, 0, 0, 100001}, {0, 0, 0, 100002}};
  ASSERT_TRUE(LoadWorld({Recorder({{kDraw, 72}}, {"begin"})}, {twoOfThem}));
  CRoom* room = Enter(0);
  Object_BuildEventLists();
  UpdateIO();
  ASSERT_NE(room, nullptr);
  const CObjectType* type = Object_FindByIndex(0);
  ASSERT_EQ(type->m_instanceCount, 2);
  // Taken from the object's own list, whose head is the instance the draw event looks at; the
  // order in the room does not decide it.
  CInstance* first = type->m_instances->instance;
  Steps(1);
  // The same world with both instances alive gives two events, so the empty record below comes
  // from the flag alone.
  EXPECT_EQ(Ran().size(), 2u);
  builtins_.clear();
  // Marked as destroyed, still listed (the removal comes later).
  first->i_flags |= INSTANCE_DESTROYED;
  Steps(1);
  EXPECT_TRUE(Ran().empty());
  // The mark was put on by hand, so it is taken off again before the world is cleared.
  first->i_flags &= ~INSTANCE_DESTROYED;
}

// The pre-draw's paths, with the back buffer's clears in the same record.
class PreDraw : public UpdatePhase {
 protected:
  void SetUp() override {
    UpdatePhase::SetUp();
    Order().clear();
    // The clear writes into the record that Say also uses, so its place among the events can be
    // checked. A separate list would show that it ran but not when.
    DrawServices s;
    s.clear = [] { Order().push_back("clear"); };
    Draw_SetServices(s);
  }
  void TearDown() override {
    Draw_SetServices({});
    UpdatePhase::TearDown();
  }
  static std::vector<std::string>& Order() {
    static std::vector<std::string> order;
    return order;
  }
  // Records in Order as well as under its builtin name; the pre-draw tests read Order, because the
  // clears are there too.
  int32_t Say(const std::string& name) {
    return Code(name, [name](RValue*, CInstance*, CInstance*, int32_t, RValue*) { Order().push_back(name); });
  }
  static CLayer* LayerOf(CRoom* room, CInstance* instance) { return Layer_FindById(room, instance->i_layer); }
};

TEST_F(PreDraw, OneInstanceTakesItsOwnLayerOnlyAndTheBufferIsClearedFirst) {
  CRoom* room = Start({Object("one", {{kDraw, 76}, {kDraw, 77}}, {Say("pre"), Say("post")})});
  ASSERT_NE(room, nullptr);
  room->clearDisplayBuffer = 1;
  // With the application surface off the room draws straight to the back buffer, which is the case
  // in which these clears are expected.
  g_ApplicationSurface.inUse = g_ApplicationSurface.enabled = false;
  Steps(1);
  EXPECT_EQ(Order(), (std::vector<std::string>{"clear", "pre", "post"}));
  Order().clear();
  LayerOf(room, room->activeInstances)->m_visible = false;
  Steps(1);
  // Nothing pre-drew: the room's clear comes after the pre-draw stage; the
  // post-draw walks only visible layers too.
  EXPECT_EQ(Order(), (std::vector<std::string>{"clear"}));
  g_ApplicationSurface = ApplicationSurfaceState{};
}

TEST_F(PreDraw, TheGeneralPathWalksTheVisibleLayersFromTheLast) {
  CRoom* room = Start({Object("a", {{kDraw, 76}}, {Say("a")}), Object("b", {{kDraw, 76}}, {Say("b")}),
                       Object("c", {{kDraw, 76}}, {Say("c")})});
  ASSERT_NE(room, nullptr);
  CInstance* a = room->activeInstances;
  CInstance* b = a->i_nextInRoom;
  CInstance* c = b->i_nextInRoom;
  CLayer* front = test::LayerWithId(room, 40, LAYER_TYPE_ROOM);
  CLayer* hidden = test::LayerWithId(room, 41, LAYER_TYPE_ROOM);
  hidden->m_visible = false;
  // Two ways of being unseen are covered: b is visible on a hidden layer, and c is hidden on a
  // visible layer. Neither pre-draws, so the first step leaves just a.
  Layer_RemoveInstance(room, LayerOf(room, a), a);
  Layer_AddInstance(room, front, a, 0);
  Layer_RemoveInstance(room, LayerOf(room, b), b);
  Layer_AddInstance(room, hidden, b, 0);
  c->i_flags &= ~INSTANCE_VISIBLE;  // an invisible instance does not pre-draw
  g_ApplicationSurface.inUse = g_ApplicationSurface.enabled = false;
  Steps(1);
  EXPECT_EQ(Order(), (std::vector<std::string>{"clear", "a"}));
  c->i_flags |= INSTANCE_VISIBLE;
  Order().clear();
  Steps(1);
  // Layers are walked from the last: the two made later come before the
  // automatic layer of c at the same depth.
  EXPECT_EQ(Order(), (std::vector<std::string>{"clear", "a", "c"}));
  g_ApplicationSurface = ApplicationSurfaceState{};
}

TEST_F(PreDraw, ViewCamerasFollowFirstThenFrameTheirViewsAndTheBackBufferHasItsOwn) {
  // Start values that no expectation uses, so an event that never runs fails the comparison
  // instead of passing by chance.
  static int32_t drawnWith = -2;
  static float drawnWidth = -1, drawnHeight = -1;
  CRoom* room = Start({Object("o", {{kDraw, 0}, {kDraw, 77}},
                              {Code("draw",
                                    [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
                                      Order().push_back("draw");
                                      const CCamera* c = CameraStore.current;
                                      drawnWidth = c != nullptr ? c->viewWidth : -1;
                                      drawnHeight = c != nullptr ? c->viewHeight : -1;
                                    }),
                               Code("post", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
                                 Order().push_back("post");
                                 drawnWith = CameraStore.current != nullptr ? CameraStore.current->id : -1;
                               })})});
  ASSERT_NE(room, nullptr);
  test::NativeCallbacks scripts;
  CCamera* camera = Camera_Create();
  ASSERT_NE(camera, nullptr);
  RValue update = scripts.Make("update", [](int32_t, RValue**) { Order().push_back("update"); });
  RValue begin = scripts.Make("begin", [](int32_t, RValue**) { Order().push_back("begin"); });
  RValue end = scripts.Make("end", [](int32_t, RValue**) { Order().push_back("end"); });
  camera->SetUpdateScript(&update);
  camera->SetBeginScript(&begin);
  camera->SetEndScript(&end);
  room->viewsEnabled = 1;
  room->clearDisplayBuffer = 0;
  // Views 0 and 2 share one camera, with view 1 left alone between them. Work is done per view and
  // not per camera, so its scripts run twice.
  for (int32_t k : {0, 2}) {
    room->views[k]->visible = 1;
    room->views[k]->cameraId = camera->id;
    room->views[k]->portWidth = 320;
    room->views[k]->portHeight = 240;
  }
  Steps(1);
  // One follow per visible view, all before the first view draws.
  EXPECT_EQ(Order(),
            (std::vector<std::string>{"update", "update", "begin", "draw", "end", "begin", "draw", "end", "post"}));
  // By the post-draw the view cameras are done and the back buffer's fallback camera is current. A
  // missing fallback turns into -3, which matches neither -1 for no camera nor the start value.
  EXPECT_EQ(drawnWith, CameraStore.fallback != nullptr ? CameraStore.fallback->id : -3);
  Order().clear();
  // Without views the default camera frames the whole room.
  room->viewsEnabled = 0;
  // Without views this camera takes over. Its begin and end scripts still frame the drawing, but
  // its update script does not run, and its view becomes the room's 800 x 600.
  g_DefaultCameraId = camera->id;
  room->width = 800;
  room->height = 600;
  Steps(1);
  EXPECT_EQ(Order(), (std::vector<std::string>{"begin", "draw", "end", "post"}));
  EXPECT_EQ(drawnWidth, 800);
  EXPECT_EQ(drawnHeight, 600);
  // Reset before the camera is destroyed, so that the global does not name a camera that is gone.
  g_DefaultCameraId = -1;
  Camera_Destroy(camera->id);
}

TEST_F(Animation, TheCursorSpriteFollowsTheMouseUnlessTheSurfaceStackIsUnbalanced) {
  static std::vector<std::string> drawn;
  static int32_t depth = 0;
  drawn.clear();
  DrawServices s;
  s.drawCursor = [](int32_t sprite, int32_t image, float x, float y) {
    drawn.push_back(std::to_string(sprite) + " " + std::to_string(image) + " " + std::to_string(int(x)) + "," +
                    std::to_string(int(y)));
  };
  s.surfaceStackDepth = [] { return depth; };
  Draw_SetServices(s);
  Start({Recorder({}, {})});
  FrameStats.cursor_sprite = 0;
  // The image index is handed to the cursor draw first and moved on by 1 in each frame: 4 is
  // drawn, and after two frames it is 6.
  g_CursorImageIndex = 4;
  MouseWindowX[0] = 12;
  MouseWindowY[0] = 34;
  // A leftover view number, to show that the frame sets it back to 0.
  FrameStats.view_current = 3;
  DrawFrame();
  EXPECT_EQ(drawn, (std::vector<std::string>{"0 4 12,34"}));
  EXPECT_EQ(FrameStats.view_current, 0);
  FrameStats.cursor_sprite = 1;  // names no sprite
  DrawFrame();
  // The second frame drew no cursor, as its sprite index is past the one-entry table, and still
  // moved the image on.
  EXPECT_EQ(g_CursorImageIndex, 6);
  depth = 1;
  // The sprite is valid again, so the open surface is the only thing that keeps the cursor from
  // being drawn; the count stays at 1.
  FrameStats.cursor_sprite = 0;
  (void)vmtest::ReportCapture::MessageOf([] { DrawFrame(); });
  depth = 0;
  EXPECT_EQ(drawn.size(), 1u);
  FrameStats.cursor_sprite = -1;
  Draw_SetServices({});
}

TEST(VideoTick, TheClockRunsWhilePlayingAndTheEndIsPostedOnce) {
  static std::vector<int32_t> posted;
  posted.clear();
  SetAsyncEventDispatcher([](int32_t subtype) { posted.push_back(subtype); });
  VideoPlayer player;
  VideoAudio_Create();
  player.wantedVolume = 0.5;
  player.state = kVideoPlaying;
  VideoPlayer_Update(&player, 1000);
  EXPECT_EQ(player.clock, 0);  // no sample read yet
  EXPECT_EQ(g_VideoAudio->volume, 0.5);
  // The clock waits for the first sample. From here an elapsed 1000 adds 10000, ten clock units
  // for each unit passed in.
  player.firstSampleRead = true;
  VideoPlayer_Update(&player, 1000);
  EXPECT_EQ(player.clock, 10000);
  player.state = kVideoFinished;
  // The first of these two updates posts the end, releases the audio and moves the state to
  // handled; the second finds that state and posts nothing.
  VideoPlayer_Update(&player, 1000);
  VideoPlayer_Update(&player, 1000);
  // The post waits in the queue, so it has to be delivered while the dispatcher is still set.
  ProcessAsyncRequests();
  SetAsyncEventDispatcher(nullptr);
  EXPECT_EQ(player.state.load(), kVideoFinishedHandled);
  EXPECT_EQ(g_VideoAudio, nullptr);
  EXPECT_EQ(posted, std::vector<int32_t>{70});
}

TEST_F(UpdatePhase, ATimelineAtSpeedZeroRunsTheMomentsPassedByAJump) {
  const std::vector<int32_t> times = {5, 10, 15, 19, 20, 25};
  std::vector<int32_t> codes;
  for (int32_t t : times) codes.push_back(Code("m" + std::to_string(t)));
  Start({Recorder({}, {})});
  const int32_t index = Timeline(times, codes);
  CInstance* i = First();
  PathTimelineState* record = i->GetOrCreatePathTimeline();
  record->timelineIndex = index;
  // At speed 0 the update does not move the position, so whatever runs comes from the jump the
  // test makes below.
  record->timelineSpeed = 0;
  record->timelinePosition = 10;
  // Equal positions make an empty range, so the first update runs nothing although there is a
  // moment at 10.
  record->timelinePositionPrevious = 10;
  i->i_flags |= INSTANCE_TIMELINE_RUNNING;
  UpdateTimelines();
  EXPECT_TRUE(Ran().empty());
  record->timelinePosition = 20;  // a script moves it on
  UpdateTimelines();
  // The range takes its start and leaves out its end: from 10 to 20 run 10, 15 and 19. The moment
  // at 20 waits until the position moves on from there, so it cannot run twice.
  EXPECT_EQ(Ran(), (std::vector<std::string>{"m10", "m15", "m19"}));
  EXPECT_FLOAT_EQ(record->timelinePositionPrevious, 20);
}

TEST_F(UpdatePhase, ALoopingTimelineRestartsPastItsLastMoment) {
  const std::vector<int32_t> codes = {Code("m0"), Code("m1")};
  Start({Recorder({}, {})});
  const int32_t index = Timeline({0, 1}, codes);
  CInstance* i = First();
  PathTimelineState* record = i->GetOrCreatePathTimeline();
  record->timelineIndex = index;
  // No speed or position is set, so the test relies on a fresh record starting at 0 and moving by
  // 1 in each update.
  i->i_flags |= INSTANCE_TIMELINE_RUNNING | INSTANCE_TIMELINE_LOOPS;
  for (int step = 0; step < 4; ++step) UpdateTimelines();
  // Four updates give four moments: the restart takes no update of its own, and m0 follows m1
  // directly.
  EXPECT_EQ(Ran(), (std::vector<std::string>{"m0", "m1", "m0", "m1"}));
}

// The step's switches.
int g_hookCalls = 0;

TEST_F(UpdatePhase, TheStepHookReplacesTheWholeStep) {
  Start({Recorder({{kStep, 0}}, {"step"})});
  g_hookCalls = 0;
  // The hook captures nothing and counts in a global, which the test sets to 0 beforehand.
  g_StepHook = [](void* argument) {
    EXPECT_NE(argument, nullptr);
    ++g_hookCalls;
  };
  Steps(2);
  // Taken out before the checks, because a hook left in place would swallow the steps of later
  // tests.
  g_StepHook = nullptr;
  EXPECT_EQ(g_hookCalls, 2);
  EXPECT_TRUE(Ran().empty());
}

TEST_F(UpdatePhase, PauseWhenInactiveSamplesInputButNeitherUpdatesNorDraws) {
  Start({Recorder({{kStep, 0}, {kDraw, 0}}, {"step", "draw"})});
  GameOptions.pauseWhenInactive = true;
  GameStep_SetWindowActiveQuery([] { return false; });
  // Pressed while the window is inactive, to tell a step that skips input from one that samples it
  // and then stops.
  IO_KeyDown('Q', false);
  Steps(1);
  EXPECT_TRUE(Ran().empty());
  EXPECT_EQ(KeyboardState.pressed['Q'], 1);  // input was still sampled
  GameStep_SetWindowActiveQuery([] { return true; });
  // The same world with an active window runs both events, so the silence before came from the
  // pause.
  Steps(1);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"step", "draw"}));
  GameStep_SetWindowActiveQuery(nullptr);
  GameOptions.pauseWhenInactive = false;
}

TEST_F(UpdatePhase, EveryStepMarksTheCollectorAndCollectsOnlyWithoutAPendingChange) {
  Start({Recorder({{kStep, 0}}, {"step"}, {[](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
                    // In the first step the table holds Total, the collector, input and Update at
                    // this point, so 4 is not above 6. That step ends with 6 sections, and in the
                    // second the count here is 6 + 3 = 9, which makes the request.
                    if (g_FrameProfiler.count > 6) PendingRoomChange = 0;
                  }})});
  // No device frame ends the overlay frame here: the table keeps both steps.
  g_DebugOverlayFrame.frameBegun = 0;
  Steps(2);
  std::vector<std::string> opened;
  // Starts at 1 because entry 0 is Total, which is checked by itself. In the list the collector
  // opens each step, and it appears a second time, after Draw, in the step that had no room
  // change.
  for (int32_t i = 1; i < g_FrameProfiler.count; ++i) opened.emplace_back(g_FrameProfiler.sections[i].name);
  EXPECT_EQ(std::string(g_FrameProfiler.sections[0].name), "Total");
  EXPECT_EQ(g_FrameProfiler.depth, 1) << "every phase closed, Total still open";
  // The second step asks for a room change: no draw, no collection.
  EXPECT_EQ(opened, (std::vector<std::string>{"Garbage Collector", "IO&Pellum", "Update", "Draw", "Garbage Collector",
                                              "Garbage Collector", "IO&Pellum", "Update"}));
}

}  // namespace
