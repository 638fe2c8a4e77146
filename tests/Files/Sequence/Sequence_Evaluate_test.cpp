// Track evaluation: nodes matched to tracks by position, the parameter
// pass with its apply-once holds and caches, the kind table, nested
// sequences and their positions, text anchors and effect switches, and the
// image a sprite-frames track stands for.
#include "Files/Sequence/Sequence_Evaluate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Files/Sequence/Sequence_Events.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_ParameterKinds.h"
#include "Files/Sequence/Sequence_SpriteFrames.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/SequenceEvalWorld.h"
#include "support/Values.h"

namespace {

// Track type numbers as Append takes them. Other types appear as plain numbers where a single test
// needs them.
constexpr int32_t kGroup = 11;
constexpr int32_t kSequenceTrack = 7;
constexpr int32_t kTextTrack = 17;

class Evaluation : public test::SequenceEvalWorld {};

TEST_F(Evaluation, ParameterTracksAloneGetNoNodesAndTheKthTrackTakesTheKthNode) {
  CSequence* s = NewSequence(30);
  // A parameter track drives the node of the track above it. At the top level there is no such
  // node, so evaluation has nothing to build.
  Real(s, nullptr, "position", {{0, 30, 1}});
  SequenceInstance* i = Play(s);
  Evaluate(i, 1);
  EXPECT_EQ(i->m_activeTracks, nullptr);

  SequenceTrack* a = Append(s, nullptr, kGroup, "a");
  SequenceTrack* b = Append(s, nullptr, kGroup, "b");
  Evaluate(i, 2);
  SequenceEvalNode* first = i->m_activeTracks;
  ASSERT_NE(first, nullptr);
  SequenceEvalNode* second = first->nextSibling;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->track, a);
  EXPECT_EQ(second->track, b);

  // Disabling a leaves one live track and two nodes. Nodes are matched by position among the live
  // tracks, so a pointer to a node does not stay tied to one track.
  a->AddAttribute(new TrackDisabledAttribute());
  Evaluate(i, 3);
  EXPECT_EQ(i->m_activeTracks, first) << "nodes are kept";
  EXPECT_EQ(first->track, b) << "the disabled track's node goes to the next track";
  // The spare node stays linked behind the first, so a longer chain than the number of live tracks
  // is normal.
  EXPECT_EQ(first->nextSibling, second);
}

TEST_F(Evaluation, AStillHeadReadsNoParameterAgainUnlessItsKeysChange) {
  CSequence* s = NewSequence(30);
  SequenceTrack* g = Append(s, nullptr, kGroup, "g");
  // One key from frame 0 for 30 frames on two channels. Each channel lies one above the last, so x
  // gets 4 and y gets 5.
  SequenceRealTrack* position = Real(s, g, "position", {{0, 30, 4}}, 2);
  SequenceInstance* i = Play(s);
  Evaluate(i, 5);
  SequenceEvalNode* n = i->m_activeTracks;
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->posx, 4);
  EXPECT_EQ(n->posy, 5);
  EXPECT_EQ(n->matrix[12], 4) << "the matrix follows the pass";

  // A script's origin holds while the head stands still...
  RValue v = test::Real(7);
  test::WriteProperty(n, "xorigin", &v);
  EXPECT_NE(n->overrideFlags & kEvalNodeScriptXOrigin, 0);
  // The head is still at 5 and no key has changed, so the parameter pass is skipped and the
  // script's value survives.
  Evaluate(i, 5);
  EXPECT_EQ(n->xorigin, 7);
  EXPECT_NE(n->overrideFlags & kEvalNodeScriptXOrigin, 0);
  // ...and goes with the next pass.
  Evaluate(i, 6, 5);
  // No track drives the origin, so the new pass puts it back to 0 and clears the override flag
  // with it.
  EXPECT_EQ(n->xorigin, 0);
  EXPECT_EQ(n->overrideFlags, 0);

  // An edited key is read at once, the head unmoved.
  auto* datum = static_cast<SequenceRealKeyframeData*>(position->GetKeyframeStore()->keys[0]->channels->Find(0)->value);
  datum->value = 9;
  // The plain store above moves no serial. Without this mark the evaluation at the unmoved head
  // would take the keys as unchanged and keep x at 4.
  datum->MarkChanged();
  Evaluate(i, 6);
  EXPECT_EQ(n->posx, 9);
}

TEST_F(Evaluation, AnApplyOnceTrackHoldsItsFirstValueAndTheLaterOfTwoTracksWins) {
  CSequence* s = NewSequence(30);
  SequenceTrack* g = Append(s, nullptr, kGroup, "g");
  // The value is 1 in frames 0 to 4 and 9 from frame 5 on, so a head at 6 would read 9 if the
  // track did not hold its first value.
  SequenceRealTrack* once = Real(s, g, "position", {{0, 5, 1}, {5, 25, 9}});
  once->m_appliesOnce = 1;
  Real(s, g, "rotation", {{0, 30, 10}});
  // This track and the rotation track above set the same field. They are applied in track order,
  // so the 20 appended last replaces the 10.
  Real(s, g, "image_angle", {{0, 30, 20}});
  SequenceInstance* i = Play(s);
  Evaluate(i, 1);
  SequenceEvalNode* n = i->m_activeTracks;
  EXPECT_EQ(n->posx, 1);
  EXPECT_NE(n->setChannels & (uint64_t{1} << 14), 0u);
  EXPECT_EQ(n->rotation, 20) << "both names drive one kind";
  Evaluate(i, 6, 1);
  EXPECT_EQ(n->posx, 1) << "held";
  // setChannels describes the latest pass only: the bit set at frame 1 is gone at frame 6,
  // although posx still has its value.
  EXPECT_EQ(n->setChannels & (uint64_t{1} << 14), 0u) << "a held kind is not set again";
}

// Every node value by name, so a case can tell which changed.
std::map<std::string, float> Values(const SequenceEvalNode* n) {
  // The text effects are read without a null check, which relies on each node having them, even
  // one without a track.
  const TextEffects& e = *n->textEffects;
  // Packed colours are cast to float, which keeps 24 significant bits. The expected colours go
  // through the same cast, so equal colours still compare equal.
  std::map<std::string, float> v = {{"posx", n->posx},
                                    {"posy", n->posy},
                                    {"rotation", n->rotation},
                                    {"scalex", n->scalex},
                                    {"scaley", n->scaley},
                                    {"xorigin", n->xorigin},
                                    {"yorigin", n->yorigin},
                                    {"gain", n->gain},
                                    {"pitch", n->pitch},
                                    {"falloffRef", n->falloffRef},
                                    {"falloffMax", n->falloffMax},
                                    {"falloffFactor", n->falloffFactor},
                                    {"imageindex", n->imageindex},
                                    {"imagespeed", n->imagespeed},
                                    {"frameSizeX", n->kind.text.frameSizeX},
                                    {"frameSizeY", n->kind.text.frameSizeY},
                                    {"characterSpacing", n->kind.text.characterSpacing},
                                    {"lineSpacing", n->kind.text.lineSpacing},
                                    {"paragraphSpacing", n->kind.text.paragraphSpacing},
                                    {"thickness", e.thickness},
                                    {"coreColour", static_cast<float>(e.coreColour)},
                                    {"coreAlpha", e.coreAlpha},
                                    {"glowStart", e.glowStart},
                                    {"glowEnd", e.glowEnd},
                                    {"glowColour", static_cast<float>(e.glowColour)},
                                    {"glowAlpha", e.glowAlpha},
                                    {"outlineDist", e.outlineDist},
                                    {"outlineColour", static_cast<float>(e.outlineColour)},
                                    {"outlineAlpha", e.outlineAlpha},
                                    {"shadowSoftness", e.shadowSoftness},
                                    {"shadowOffsetX", e.shadowOffsetX},
                                    {"shadowOffsetY", e.shadowOffsetY},
                                    {"shadowColour", static_cast<float>(e.shadowColour)},
                                    {"shadowAlpha", e.shadowAlpha}};
  // The digit is the slot in the field, red 0 to alpha 3, and not the script's alpha-first index.
  for (int32_t c = 0; c < 4; ++c) {
    v["colormultiply" + std::to_string(c)] = n->colormultiply[c];
    v["coloradd" + std::to_string(c)] = n->coloradd[c];
  }
  return v;
}

TEST_F(Evaluation, EachKindSetsItsOwnFieldsAndItsOwnBitOnly) {
  // A real track gives 0.25, 1.25, 2.25 on channels 0-2; a colour track
  // 0x80402010 (alpha 0x80, blue 0x40, green 0x20, red 0x10).
  constexpr uint32_t kPacked = 0x80402010u;
  const float r = 0x10 / 255.0f, gr = 0x20 / 255.0f, b = 0x40 / 255.0f, a = 0x80 / 255.0f;
  const struct {
    const char* name;
    bool colour;
    int32_t bit;  // -1: none
    // Holds all the fields the track may change. One more or one fewer fails the size check, so a
    // track that spills into another kind's field is caught.
    std::map<std::string, float> changed;
  } cases[] = {
      {"gain", false, 5, {{"gain", 0.25f}}},
      {"pitch", false, 6, {{"pitch", 0.25f}}},
      {"falloff", false, 7, {{"falloffRef", 0.25f}, {"falloffMax", 1.25f}, {"falloffFactor", 2.25f}}},
      {"rotation", false, 8, {{"rotation", 0.25f}}},
      {"image_angle", false, 8, {{"rotation", 0.25f}}},
      {"blend_add", true, 9, {{"coloradd0", r}, {"coloradd1", gr}, {"coloradd2", b}, {"coloradd3", a}}},
      {"blend_multiply",
       true,
       10,
       {{"colormultiply0", r}, {"colormultiply1", gr}, {"colormultiply2", b}, {"colormultiply3", a}}},
      {"image_blend",
       true,
       10,
       {{"colormultiply0", r}, {"colormultiply1", gr}, {"colormultiply2", b}, {"colormultiply3", a}}},
      {"mask", false, -1, {}},
      {"position", false, 14, {{"posx", 0.25f}, {"posy", 1.25f}}},
      {"scale", false, 15, {{"scalex", 0.25f}, {"scaley", 1.25f}}},
      {"origin", false, 16, {{"xorigin", 0.25f}, {"yorigin", 1.25f}}},
      {"image_speed", false, 17, {{"imagespeed", 0.25f}}},
      {"image_index", false, 18, {{"imageindex", 0.25f}}},
      {"frame_size", false, 20, {{"frameSizeX", 0.25f}, {"frameSizeY", 1.25f}}},
      {"characterSpacing", false, 21, {{"characterSpacing", 0.25f}}},
      {"line_spacing", false, 22, {{"lineSpacing", 0.25f}}},
      {"paragraphSpacing", false, 23, {{"paragraphSpacing", 0.25f}}},
      {"texteffect_thickness", false, 24, {{"thickness", 0.25f}}},
      {"texteffect_coreColour", true, 25, {{"coreColour", static_cast<float>(kPacked)}, {"coreAlpha", a}}},
      {"texteffect_glowStart", false, 26, {{"glowStart", 0.25f}}},
      {"texteffect_glowEnd", false, 27, {{"glowEnd", 0.25f}}},
      {"texteffect_glowColour", true, 28, {{"glowColour", static_cast<float>(kPacked)}, {"glowAlpha", a}}},
      {"texteffect_outlineDist", false, 29, {{"outlineDist", 0.25f}}},
      {"texteffect_outlineColour", true, 30, {{"outlineColour", static_cast<float>(kPacked)}, {"outlineAlpha", a}}},
      {"textEffect_shadowSoftness", false, 31, {{"shadowSoftness", 0.25f}}},
      {"textEffect_shadowOffset", false, 32, {{"shadowOffsetX", 0.25f}, {"shadowOffsetY", 1.25f}}},
      {"textEffect_shadowColour", true, 33, {{"shadowColour", static_cast<float>(kPacked)}, {"shadowAlpha", a}}},
      // The text effects want a colour track; a real one drives nothing.
      {"texteffect_glowColour", false, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.colour ? " (colour)" : " (real)"));
    CSequence* s = NewSequence(30);
    // The text rows run on a group's node as well: the pass writes the fields whatever the track
    // type, and Values reads them directly, past the properties that show them on text nodes only.
    SequenceTrack* g = Append(s, nullptr, kGroup, "g");
    // A real track gets three channels in each row, even for kinds that use one. Gain takes 0.25
    // from channel 0, and the other two must leave no trace.
    if (c.colour) Colour(s, g, c.name, kPacked);
    else Real(s, g, c.name, {{0, 30, 0.25f}}, 3);
    SequenceInstance* i = Play(s);
    auto* fresh = new SequenceEvalNode();
    // The starting values are copied out before the evaluation, and fresh is not used after that.
    const std::map<std::string, float> before = Values(fresh);
    Evaluate(i, 1);
    SequenceEvalNode* n = i->m_activeTracks;
    ASSERT_NE(n, nullptr);
    std::map<std::string, float> changed;
    for (const auto& [field, value] : Values(n))
      if (value != before.at(field)) changed[field] = value;
    // Stops the row here, since the loop below indexes the map by name and would add a zero for a
    // field that did not change.
    ASSERT_EQ(changed.size(), c.changed.size());
    // A colour passes through bytes: within one step of 255.
    for (const auto& [field, value] : c.changed) EXPECT_NEAR(changed[field], value, c.colour ? 0.005 : 1e-5) << field;
    EXPECT_EQ(n->setChannels, c.bit < 0 ? 0u : uint64_t{1} << c.bit);
  }
}

TEST_F(Evaluation, NestedPositionsFollowTheLoopModes) {
  // Mode 0 clamps to the length and mode 1 wraps. Mode 2 runs there and back in a period of twice
  // the length: at length 10, position 25 is 5 into the second period and runs forwards, while 15
  // is 5 past the turn, so it reads 20 - 15 = 5 backwards.
  const struct {
    int32_t mode;
    float length, pos, want, direction;
  } cases[] = {
      {0, 10, -1, 0, 1},
      {0, 10, 12, 10, 1},
      {1, 10, 25, 5, 1},
      {1, 10, -2, 8, 1},
      {2, 10, 25, 5, 1},
      {2, 10, 15, 5, -1},
      {2, 10, 4, 4, 1},
      // No length: one place, and nothing divided by it.
      {1, 0, 5, 0, 1},
      {2, 0, 5, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " length " << c.length << " at " << c.pos);
    // Starts as forwards, so a call that leaves it alone counts as direction 1.
    float direction = 1.0f;
    EXPECT_FLOAT_EQ(Sequence_NestedPosition(c.mode, c.length, c.pos, &direction), c.want);
    EXPECT_EQ(direction, c.direction);
  }
}

// What Nest builds: the two sequences and the track in outer whose key points at inner.
struct Nesting {
  CSequence* outer;
  CSequence* inner;
  SequenceTrack* track;
};

class NestedEvaluation : public test::SequenceEvalWorld {
 protected:
  // An outer sequence whose sequence track holds the inner one on a key
  // from `start` for `length` frames (stretched: to the next key or the
  // end); the inner one's group track moves with its head (x = head).
  static Nesting Nest(float outerLength, float start, float length, bool stretch) {
    Nesting n{};
    n.outer = NewSequence(outerLength);
    n.inner = NewSequence(100, 0, 30);
    n.outer->m_playbackSpeed = 30;
    n.outer->m_playbackSpeedType = 0;  // the nested head moves as fast as the outer one
    SequenceTrack* g = Append(n.inner, nullptr, kGroup, "moving");
    // Two keys, value 0 at frame 0 and value 100 at frame 100. With the linear interpolation set
    // below, x equals the local head, so a test can read the nested position straight from posx.
    auto* position = Real(n.inner, g, "position", {{0, 1, 0}, {100, 1, 100}});
    position->m_interpolation = SampledTrack::kLinear;
    n.track = Append(n.outer, nullptr, kSequenceTrack, "nested");
    auto* data = test::AddKey<SequenceSequenceKeyframeData>(n.track, start, length, stretch);
    // The key names the inner sequence by index and not by pointer.
    data->sequenceIndex = n.inner->m_index;
    return n;
  }
  // The nested track's node is the parent, and the inner group's node is its first child. Null
  // when nothing was evaluated or the nested sequence was not entered.
  static SequenceEvalNode* Inner(SequenceInstance* i) {
    return i->m_activeTracks != nullptr ? i->m_activeTracks->firstChild : nullptr;
  }
};

TEST_F(NestedEvaluation, AKeyTakesTheWholeFrameTheHeadIsIn) {
  Nesting n = Nest(30, 10, 10, false);
  SequenceInstance* i = Play(n.outer);
  // The head at 10.9 is in frame 10, where the key starts. The local head keeps the fraction: 10.9
  // - 10 = 0.9.
  Evaluate(i, 10.9f, 9.0f);
  ASSERT_NE(Inner(i), nullptr);
  EXPECT_EQ(i->m_activeTracks->kind.nested.sequenceID, n.inner->m_index);
  EXPECT_NEAR(Inner(i)->posx, 0.9f, 1e-4) << "local head 0.9, not -0.1";
  // The key covers frames 10 to 19. 20.5 lies in frame 20, so no key is found and the id goes back
  // to -1.
  Evaluate(i, 20.5f, 15.0f);
  EXPECT_EQ(i->m_activeTracks->kind.nested.sequenceID, -1) << "frame 20 is past the key";
}

TEST_F(NestedEvaluation, AStretchedLastKeySpansToTheSequenceEnd) {
  // By its own length of 1 the key would end at frame 11. Stretched and with no key after it, it
  // lasts to the outer sequence's end at 30, so at 29.5 the local head is 29.5 - 10 = 19.5.
  Nesting n = Nest(30, 10, 1, true);
  SequenceInstance* i = Play(n.outer);
  Evaluate(i, 29.5f, 29.0f);
  EXPECT_EQ(i->m_activeTracks->kind.nested.sequenceID, n.inner->m_index);
  EXPECT_NEAR(Inner(i)->posx, 19.5f, 1e-3);
}

TEST_F(NestedEvaluation, ASequenceThatHoldsItselfStopsAtTheFirstRepeat) {
  // a holds b, b holds a and itself.
  CSequence* a = NewSequence(10, 0, 30, 0);
  CSequence* b = NewSequence(10, 0, 30, 0);
  auto hold = [](CSequence* in, CSequence* what) {
    SequenceTrack* t = Append(in, nullptr, kSequenceTrack, "nested");
    test::AddKey<SequenceSequenceKeyframeData>(t, 0, 10)->sequenceIndex = what->m_index;
  };
  hold(a, b);
  // The order of these two calls fixes the nodes checked below: b's track for a is the first
  // child, and b's track for itself is the next sibling.
  hold(b, a);
  hold(b, b);
  SequenceInstance* i = Play(a);
  Evaluate(i, 1, 0);
  SequenceEvalNode* inA = i->m_activeTracks;
  ASSERT_NE(inA, nullptr);
  EXPECT_EQ(inA->kind.nested.sequenceID, b->m_index);
  SequenceEvalNode* inB = inA->firstChild;
  ASSERT_NE(inB, nullptr);
  // A refused sequence still gets a node for its track, but with id -1 and no children. That is
  // what ends the recursion.
  EXPECT_EQ(inB->kind.nested.sequenceID, -1) << "a is already being evaluated";
  ASSERT_NE(inB->nextSibling, nullptr);
  EXPECT_EQ(inB->nextSibling->kind.nested.sequenceID, -1) << "so is b";
  EXPECT_EQ(inB->firstChild, nullptr);
}

TEST_F(NestedEvaluation, NestingStopsAfterThirtyTwoLevels) {
  // Track levels inside a sequence (a group holding its sequence track) do
  // not count against the bound: only nested sequences do.
  for (const bool grouped : {false, true}) {
    // Forty sequences, each holding the next, so the chain is longer than the limit and no
    // sequence repeats. The stop must therefore come from the depth bound and not from the check
    // for repeats.
    std::vector<CSequence*> chain;
    for (int k = 0; k < 40; ++k) chain.push_back(NewSequence(10, 0, 30, 0));
    for (size_t k = 0; k + 1 < chain.size(); ++k) {
      // With a null group the sequence track is appended at the top level, which gives the flat
      // form of the chain.
      SequenceTrack* group = grouped ? Append(chain[k], nullptr, kGroup, "group") : nullptr;
      SequenceTrack* t = Append(chain[k], group, kSequenceTrack, "nested");
      test::AddKey<SequenceSequenceKeyframeData>(t, 0, 10)->sequenceIndex = chain[k + 1]->m_index;
    }
    SequenceInstance* i = Play(chain[0]);
    Evaluate(i, 1, 0);
    int32_t entered = 0, levels = 0;
    // Each level has a single node, so following firstChild visits the whole chain.
    for (SequenceEvalNode* n = i->m_activeTracks; n != nullptr; n = n->firstChild) {
      ++levels;
      if (n->track != nullptr && n->track->m_type == kSequenceTrack && n->kind.nested.sequenceID != -1) ++entered;
    }
    EXPECT_EQ(entered, kSequenceNestingLimit) << (grouped ? "grouped" : "flat");
    // The track that hits the limit still has its node, hence the + 1. With a limit of 32 that is
    // 33 levels flat, or 66 when a group stands above each sequence track.
    EXPECT_EQ(levels, (kSequenceNestingLimit + 1) * (grouped ? 2 : 1)) << (grouped ? "grouped" : "flat");
  }
}

TEST_F(NestedEvaluation, ANestedSequenceOfNoLengthIsEvaluatedAtItsStart) {
  Nesting n = Nest(30, 0, 30, false);
  // Length 0 with loop mode 2 is the case where folding the position would divide by twice the
  // length. The head must land on 0, where the moving track reads 0.
  n.inner->m_length = 0;
  n.inner->m_loopmode = 2;
  SequenceInstance* i = Play(n.outer);
  Evaluate(i, 12, 11);
  ASSERT_NE(Inner(i), nullptr);
  EXPECT_EQ(Inner(i)->posx, 0);
}

class TextEvaluation : public test::SequenceEvalWorld {};

TEST_F(TextEvaluation, TheAnchorAddsHalvesOfTheBoxToTheOrigin) {
  // The rows fit a grid of three columns and three rows: x is origin % 3 halves of the width and y
  // is origin / 3 halves of the height. Origin 6 is column 0, row 2, which gives 0 and 2 * 20 =
  // 40.
  const struct {
    int32_t origin;
    float x, y;
  } cases[] = {{0, 0, 0}, {1, 50, 0}, {2, 100, 0}, {4, 50, 20}, {6, 0, 40}, {8, 100, 40}};
  const float kBox[2] = {100, 40};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    CSequence* s = NewSequence(30);
    SequenceTrack* t = Append(s, nullptr, kTextTrack, "text");
    auto* data = test::AddKey<SequenceTextKeyframeData>(t, 0, 30);
    data->origin = c.origin;
    data->wrap = 1;
    // The last argument is the step between channels: 40 - 100 = -60, so channel 0 holds the width
    // 100 and channel 1 holds 100 - 60 = 40.
    Real(s, t, "frameSize", {{0, 30, kBox[0]}}, 2, kBox[1] - kBox[0]);
    SequenceInstance* i = Play(s);
    Evaluate(i, 1);
    SequenceEvalNode* n = i->m_activeTracks;
    EXPECT_FLOAT_EQ(n->xorigin, c.x);
    EXPECT_FLOAT_EQ(n->yorigin, c.y);
  }
}

TEST_F(TextEvaluation, EffectsSwitchOnOnlyForValuesThatShow) {
  // effectsEnabled is the main switch and comes on with whichever effect shows, thickness
  // included, which has no switch of its own. A glow colour alone shows nothing; it takes a
  // glowEnd above 0 to turn the glow on.
  const struct {
    const char* name;
    float value;  // a colour track when negative: packed -value
    uint8_t effects, glow, outline, shadow;
  } cases[] = {
      {"texteffect_thickness", 0, 0, 0, 0, 0},    {"texteffect_thickness", 2, 1, 0, 0, 0},
      {"texteffect_glowColour", -1, 0, 0, 0, 0},  {"texteffect_glowEnd", 4, 1, 1, 0, 0},
      {"texteffect_outlineDist", 0, 0, 0, 0, 0},  {"texteffect_outlineDist", 2, 1, 0, 1, 0},
      {"textEffect_shadowOffset", 3, 1, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.value);
    CSequence* s = NewSequence(30);
    SequenceTrack* t = Append(s, nullptr, kTextTrack, "text");
    test::AddKey<SequenceTextKeyframeData>(t, 0, 30);
    // A negative value serves only to choose the colour track; the colour itself is the fixed
    // 0xFF00FF00.
    if (c.value < 0) Colour(s, t, c.name, 0xFF00FF00u);
    else Real(s, t, c.name, {{0, 30, c.value}});
    SequenceInstance* i = Play(s);
    Evaluate(i, 1);
    const TextEffects& fx = *i->m_activeTracks->textEffects;
    EXPECT_EQ(fx.effectsEnabled, c.effects);
    EXPECT_EQ(fx.glowEnabled, c.glow);
    EXPECT_EQ(fx.outlineEnabled, c.outline);
    EXPECT_EQ(fx.dropShadowEnabled, c.shadow);
  }
}

TEST_F(Evaluation, SpriteFramesBlendTowardsTheNextKeyOrMoveOnOverTheirLength) {
  struct Key {
    float start, length;
    bool stretch;
    int32_t image;
  };
  // Halfway from image 2 at frame 0 to image 6 at frame 10 gives 2 + 4 / 2 = 4. A last key instead
  // moves on by one image over its length: 2 + 5 / 10 = 2.5, and with a length of 1 at frame 500,
  // 3 + 500 = 503. Before the first key the result is -1.
  const struct {
    const char* what;
    std::vector<Key> keys;
    float at, want;
  } cases[] = {
      {"towards the next", {{0, 10, false, 2}, {10, 10, false, 6}}, 5, 4},
      {"alone", {{0, 10, false, 2}}, 5, 2.5f},
      {"before the first", {{4, 10, false, 2}}, 2, -1},
      {"stretched, just before the next", {{0, 1, true, 0}, {20, 5, false, 8}}, 19.99f, 0 + 19.99f / 20 * 8},
      {"stretched, at the next", {{0, 1, true, 0}, {20, 5, false, 8}}, 20, 8},
      {"stretched last never ends", {{0, 1, true, 3}}, 500, 3 + 500.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSequence* s = NewSequence(30);
    SequenceTrack* frames = Append(s, nullptr, 13);
    // The evaluator is handed the sequence and not the track, so the sequence is pointed at the
    // track's own store. Keys added to the track afterwards are seen through the same pointer.
    s->m_spriteFramesStore = frames->GetKeyframeStore();
    s->m_hasSpriteFrames = true;
    for (const Key& k : c.keys)
      test::AddKey<SequenceSpriteFramesKeyframeData>(frames, k.start, k.length, k.stretch)->imageIndex = k.image;
    EXPECT_NEAR(SpriteFramesTrack_EvaluateImageIndex(*s, c.at), c.want, 1e-3);
  }
}

// A graphic track showing a sprite whose four images are a sequence of
// its own with a message key at frame 5.
class SpriteMessages : public test::SequenceEvalWorld {
 protected:
  void SetUp() override {
    // The base sets up the world first, since the sequence below is made in it.
    SequenceEvalWorld::SetUp();
    // Forty frames long, enough for four images of ten frames each.
    own_ = NewSequence(40, 0, 30, 0);
    for (int k = 0; k < 4; ++k)
      own_->m_spriteFrames.push_back({10.0f * static_cast<float>(k), 10.0f, static_cast<float>(k)});
    auto* message = static_cast<SequenceMessageEventKeyframeData*>(SequenceKeyframeData_New(15));
    // New keyframe data starts on channel -1, so it gets a real channel before it goes into the
    // channel map.
    message->channel = 0;
    const char* text = "step";
    message->SetEvents(&text, 1);
    // One key at frame 5, one frame long. A head that moves from 4 to 6 crosses it, and one that
    // moves from 1 to 2 does not.
    own_->m_messageEventKeyframes->AddKeyframe(false, test::ChannelMap({message}), 5, 1);
    sprite_.m_frameCount = 4;
    sprite_.m_sequence = own_;
    table_[0] = &sprite_;
    // The global table is copied before its count and pointer are replaced, so TearDown can put
    // both back.
    savedTable_ = g_SpriteTable;
    g_SpriteTable.count = 1;
    g_SpriteTable.sprites = table_;
  }
  void TearDown() override {
    // Restored first: the global table points at table_, a member that goes away with the fixture.
    g_SpriteTable = savedTable_;
    // The fixture's members are destroyed after TearDown, so the sprite drops its link here,
    // before the base tears down the world the sequence was made in.
    sprite_.m_sequence = nullptr;
    SequenceEvents_Reset();
    SequenceEvalWorld::TearDown();
  }
  CSequence* own_ = nullptr;
  CSprite sprite_;
  // A table of one entry, so sprite index 0 on the graphic key finds sprite_.
  CSprite* table_[1] = {};
  SpriteTableRecord savedTable_;
};

TEST_F(SpriteMessages, AGraphicTracksSpriteBroadcastsTheKeysItsHeadCrossed) {
  const struct {
    const char* what;
    float from, to;
    bool imageIndex;
    int32_t want;
  } cases[] = {
      {"across frame 5", 4, 6, false, 1},
      {"short of it", 1, 2, false, 0},
      {"the node animates its image", 4, 6, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_PendingSpriteEvents.count = 0;
    CSequence* s = NewSequence(40, 0, 30, 0);
    SequenceTrack* g = Append(s, nullptr, 1, "graphic");
    test::AddKey<SequenceGraphicKeyframeData>(g, 0, 40)->spriteIndex = 0;
    // With an image_index track the node's image comes from that track and not from the sprite's
    // own running head, so crossing frame 5 broadcasts nothing.
    if (c.imageIndex) Real(s, g, "image_index", {{0, 40, 1}});
    SequenceInstance* i = Play(s);
    Evaluate(i, c.from);
    // The first evaluation only builds the node and places the head at the start. What it queued
    // is dropped, so the count below covers just the move from one head to the other.
    g_PendingSpriteEvents.count = 0;
    Evaluate(i, c.to, c.from);
    EXPECT_EQ(g_PendingSpriteEvents.count, c.want);
    // Holds in the silent rows too: the sprite is shown in each case, and only the broadcast
    // differs.
    EXPECT_EQ(i->m_activeTracks->kind.spriteIndex, 0);
  }
}

}  // namespace
