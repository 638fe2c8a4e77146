// The script properties of evaluation nodes: what a new node reads, the
// bits each write marks, the colour and matrix forms and their refusals,
// the values that belong to one track kind, and the tree links.
#include "Files/Sequence/Sequence_EvalNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/ScriptArray.h"
#include "support/GCTestSupport.h"
#include "support/ReportCapture.h"
#include "support/SequenceEvalWorld.h"
#include "support/Values.h"

namespace {

using test::ReadProperty;
using test::WriteProperty;

// Rows are checked on nodes built by hand, with no evaluation run, so a bit or flag found on a
// node comes from the property write alone. Only the last test plays a sequence to get a real
// tree.
class EvalNodeProperties : public test::SequenceEvalWorld {
 protected:
  // A node evaluating a new track of the type (0: none).
  SequenceEvalNode* Node(int32_t trackType = 0) {
    auto* n = new SequenceEvalNode();
    // The tests hold the node only through local pointers, so it is made a root to keep a
    // collection from taking it.
    GC_AddRoot(n);
    if (trackType != 0) {
      n->track = SequenceTrack_New(trackType);
      // The barrier follows the store: the collector has to learn of the reference that the node
      // now holds, since the track has no root of its own here.
      GC_WriteBarrier(n, n->track);
    }
    return n;
  }
  // With ARRAY_INDEX_NONE the property is read whole; any other index, -1 included, asks for one
  // element and can be refused.
  static double Number(QVObjectBase* o, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue v = ReadProperty(o, name, index);
    const double d = RValueToReal(&v);
    FreeRValue(&v);
    return d;
  }
  static std::vector<double> Numbers(QVObjectBase* o, const char* name) {
    RValue v = ReadProperty(o, name);
    std::vector<double> out;
    // A value that is not an array gives an empty vector, and pArray is not touched.
    if (GetRValueKind(&v) == VALUE_ARRAY)
      for (int32_t i = 0; i < v.pArray->length; ++i) out.push_back(RValueToReal(&v.pArray->items[i]));
    FreeRValue(&v);
    return out;
  }
  // Takes over the value and frees it after the write, so callers can pass a fresh Array(...) in
  // place and have nothing to release.
  static void Write(QVObjectBase* o, const char* name, RValue value, int32_t index = ARRAY_INDEX_NONE) {
    WriteProperty(o, name, &value, index);
    FreeRValue(&value);
  }
  static RValue Array(std::vector<double> values) {
    RValue a = gctest::NewArray();
    // The array is sized first because SetRValueReal writes into items that must already exist.
    ResizeRValueArray(a.pArray, static_cast<int32_t>(values.size()));
    for (size_t k = 0; k < values.size(); ++k) SetRValueReal(&a.pArray->items[k], values[k]);
    return a;
  }
  // Runs the call and returns the text it reported, so a refusal can be compared as a plain
  // string.
  static std::string Refusal(std::function<void()> run) { return vmtest::ReportCapture::MessageOf(run); }
};

TEST_F(EvalNodeProperties, ANewNodeReadsTheDefaults) {
  SequenceEvalNode* n = Node();
  // Factors start at 1 so that an untouched node changes nothing, while links and indices that
  // point nowhere read -1.
  const struct {
    const char* name;
    double want;
  } cases[] = {{"scalex", 1},         {"scaley", 1},        {"gain", 1},       {"pitch", 1},      {"falloffRef", 100},
               {"falloffMax", 10000}, {"falloffFactor", 1}, {"imagespeed", 1}, {"imageindex", 0}, {"track", -1},
               {"parent", -1},        {"spriteIndex", -1},  {"sequence", -1}};
  for (const auto& c : cases) EXPECT_EQ(Number(n, c.name), c.want) << c.name;
  EXPECT_EQ(Numbers(n, "colormultiply"), (std::vector<double>{1, 1, 1, 1}));
  EXPECT_EQ(Numbers(n, "coloradd"), (std::vector<double>{0, 0, 0, 0}));
  // A new node reads sixteen zeros, not an identity matrix; the matrix is first built by a
  // transform write or an evaluation.
  EXPECT_EQ(Numbers(n, "matrix"), std::vector<double>(16, 0.0));
  EXPECT_EQ(Numbers(n, "activeTracks"), std::vector<double>{});
}

TEST_F(EvalNodeProperties, EachWriteMarksItsKindAndTheOriginsAndImagesTheirOverride) {
  // The same 3 is written in each row. Numbers read back as 3, the two switches read back as 1,
  // and text values on a node without a text track read their defaults: 0, or -1 for lineSpacing.
  const struct {
    const char* name;
    int32_t trackType;
    int32_t bit;  // -1: none
    uint8_t override;
    double reads;  // after writing 3
  } cases[] = {
      {"posx", 0, 14, 0, 3},
      {"posy", 0, 14, 0, 3},
      {"rotation", 0, 8, 0, 3},
      {"scalex", 0, 15, 0, 3},
      {"scaley", 0, 15, 0, 3},
      {"xorigin", 0, 16, kEvalNodeScriptXOrigin, 3},
      {"yorigin", 0, 16, kEvalNodeScriptYOrigin, 3},
      {"gain", 0, 5, 0, 3},
      {"pitch", 0, 6, 0, 3},
      {"falloffRef", 0, 7, 0, 3},
      {"falloffMax", 0, 7, 0, 3},
      {"falloffFactor", 0, 7, 0, 3},
      {"imageindex", 0, 18, kEvalNodeImageIndex, 3},
      {"imagespeed", 0, 17, kEvalNodeImageSpeed, 3},
      {"frameSizeX", 17, 20, 0, 3},
      {"frameSizeY", 17, 20, 0, 3},
      {"characterSpacing", 17, 21, 0, 3},
      {"lineSpacing", 17, 22, 0, 3},
      {"paragraphSpacing", 17, 23, 0, 3},
      {"thickness", 17, 24, 0, 3},
      {"glowStart", 17, 26, 0, 3},
      {"glowEnd", 17, 27, 0, 3},
      {"outlineDist", 17, 29, 0, 3},
      {"shadowSoftness", 17, 31, 0, 3},
      {"shadowOffsetX", 17, 32, 0, 3},
      {"shadowOffsetY", 17, 32, 0, 3},
      {"effectsEnabled", 17, -1, 0, 1},
      {"dropShadowEnabled", 17, -1, 0, 1},
      // Text values off a text node: nothing taken, the defaults read.
      {"thickness", 1, -1, 0, 0},
      {"effectsEnabled", 1, -1, 0, 0},
      {"lineSpacing", 0, -1, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " on track type " << c.trackType);
    // A new node for each row, so setChannels can be compared as a whole: one bit set and no
    // other, or zero.
    SequenceEvalNode* n = Node(c.trackType);
    Write(n, c.name, test::Real(3));
    // The shift is made in 64 bits because the shadow offsets use bit 32, which a 32-bit shift
    // could not reach.
    EXPECT_EQ(n->setChannels, c.bit < 0 ? 0u : uint64_t{1} << c.bit);
    EXPECT_EQ(n->overrideFlags, c.override);
    EXPECT_EQ(Number(n, c.name), c.reads);
  }
}

TEST_F(EvalNodeProperties, TransformWritesRebuildTheMatrix) {
  SequenceEvalNode* n = Node();
  Write(n, "posx", test::Real(10));
  // The move sits in entries 12 and 13, so posx 10 shows up at entry 12, with the scales still 1
  // on the diagonal.
  EXPECT_EQ(Numbers(n, "matrix"), (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}));
  Write(n, "xorigin", test::Real(2));
  Write(n, "scalex", test::Real(3));
  // Origin 2 at scale 3 takes 6 off the position of 10 and leaves 4. Taking the origin off
  // unscaled would leave 8.
  EXPECT_NEAR(Number(n, "matrix", 12), 10 - 2 * 3, 1e-5) << "the origin is scaled before the move";
  Write(n, "gain", test::Real(0.5));
  EXPECT_NEAR(Number(n, "matrix", 12), 4, 1e-5) << "other values leave the matrix";
}

TEST_F(EvalNodeProperties, ColoursReadAlphaFirstAndTakeArraysNumbersOrOneComponent) {
  SequenceEvalNode* n = Node();
  // As a packed number the colour runs alpha, red, green, blue from the top byte down: 0x80
  // becomes 128/255 and the 0xFF below it becomes red 1.
  Write(n, "colourmultiply", test::Real(static_cast<double>(0x80FF0000u)));
  std::vector<double> got = Numbers(n, "colourmultiply");
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NEAR(got[0], 128 / 255.0, 1e-6);
  EXPECT_EQ((std::vector<double>{got[1], got[2], got[3]}), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(n->setChannels, uint64_t{1} << 10);
  // Script index 2 lands in slot 1 of the field, because scripts put alpha first and the field
  // puts it last: indices 1 to 3 go to slots 0 to 2, and index 0 goes to slot 3.
  Write(n, "colourmultiply", test::Real(0.5), 2);
  EXPECT_EQ(Number(n, "colormultiply", 2), 0.5) << "green";
  EXPECT_EQ(n->colormultiply[1], 0.5f);
  Write(n, "colouradd", Array({0.25, 0.5, 0.75, 1}));
  EXPECT_EQ(Numbers(n, "coloradd"), (std::vector<double>{0.25, 0.5, 0.75, 1}));
  EXPECT_EQ(n->coloradd[3], 0.25f) << "alpha is stored last";
  // Marks add up over several writes: bit 10 from the multiply colour is still set next to bit 9
  // from the add colour.
  EXPECT_EQ(n->setChannels, uint64_t{1} << 10 | uint64_t{1} << 9);
}

TEST_F(EvalNodeProperties, BadArraysAndIndicesAreRefusedAndChangeNothing) {
  SequenceEvalNode* n = Node();
  const struct {
    const char* what;
    std::function<void()> run;
    // Compared in full, down to the case of the first letter: a colour or matrix index out of
    // range reports "Trying" when written and "trying" when read.
    std::string message;
  } cases[] = {
      {"three colour entries",
       [n] {
         Write(n, "coloradd", Array({1, 2, 3}));
       },
       "Invalid array passed to colorAdd property"},
      {"five colour entries",
       [n] {
         Write(n, "colormultiply", Array({1, 2, 3, 4, 5}));
       },
       "Invalid array passed to colorMultiply property"},
      {"colour index 4 written", [n] { Write(n, "coloradd", test::Real(1), 4); },
       "Trying to access index 4 from an array with 4 elements"},
      {"colour index -1 read", [n] { Number(n, "coloradd", -1); },
       "trying to access index -1 from an array with 4 elements"},
      {"fifteen matrix entries", [n] { Write(n, "matrix", Array(std::vector<double>(15, 1.0))); },
       "Invalid array passed to matrix property"},
      {"a number for the matrix", [n] { Write(n, "matrix", test::Real(1)); },
       "Invalid array passed to matrix property"},
      {"matrix index 16 written", [n] { Write(n, "matrix", test::Real(1), 16); },
       "Trying to access index 16 from an array with 16 elements"},
      {"matrix index -1 read", [n] { Number(n, "matrix", -1); },
       "trying to access index -1 from an array with 16 elements"},
      {"an index on a plain value", [n] { Write(n, "posx", test::Real(1), 0); },
       "trying to index a property which is not an array"},
      {"no child node", [n] { Number(n, "activeTracks", 0); },
       "trying to access index 0 from an array with 0 elements"},
  };
  // All rows run on one node, so the checks below also show that no earlier refusal left a partial
  // write behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Refusal(c.run), c.message);
    EXPECT_EQ(n->setChannels, 0u);
    EXPECT_EQ(Numbers(n, "coloradd"), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(Numbers(n, "matrix"), std::vector<double>(16, 0.0));
    EXPECT_EQ(n->posx, 0);
  }
  // Sixteen entries are stored as given, even where no position, scale and rotation could produce
  // them.
  Write(n, "matrix", Array(std::vector<double>(16, 2.0)));
  EXPECT_EQ(Numbers(n, "matrix"), std::vector<double>(16, 2.0));
  // A matrix write marks the same bits as rotation (8), position (14) and scale (15), but not the
  // origin's bit 16.
  EXPECT_EQ(n->setChannels, uint64_t{1} << 8 | uint64_t{1} << 14 | uint64_t{1} << 15);
}

TEST_F(EvalNodeProperties, TextEffectColoursKeepRedLowAndAlphaApart) {
  SequenceEvalNode* n = Node(17);
  // Green is the middle colour byte in both byte orders, so it keeps its place; the alpha byte
  // leaves the packed value and becomes coreAlpha 1.0.
  Write(n, "coreColour", test::Real(static_cast<double>(0xFF00FF00u)));
  EXPECT_EQ(n->textEffects->coreColour, 0x00FF00u);
  EXPECT_EQ(n->textEffects->coreAlpha, 1.0f);
  EXPECT_EQ(Numbers(n, "coreColor"), (std::vector<double>{1, 0, 1, 0}));
  Write(n, "glowColour", Array({0.5, 1, 0, 0}));
  EXPECT_EQ(n->textEffects->glowColour, 0xFFu) << "red in the low byte";
  EXPECT_EQ(n->textEffects->glowAlpha, 0.5f);
  // Index 3 is blue, which is bits 16 to 23 here. A new node's shadow colour has 0xFF in its top
  // byte, and a write of one component keeps that byte, giving 0xFFFF0000, whereas the
  // whole-colour writes above leave the top byte 0.
  Write(n, "shadowColour", test::Real(1), 3);
  EXPECT_EQ(n->textEffects->shadowColour, 0xFFFF0000u | 0xFF000000u) << "blue replaced, the rest kept";
  EXPECT_EQ(n->setChannels, uint64_t{1} << 25 | uint64_t{1} << 28 | uint64_t{1} << 33);
  Write(n, "glowEnd", test::Real(40));
  EXPECT_EQ(n->textEffects->glowEnd, 40.0f);
  EXPECT_EQ(n->textEffects->glowStart, 0.0f);
  // Off a text node a colour reads all zeros and takes nothing.
  SequenceEvalNode* graphic = Node(1);
  Write(graphic, "coreColour", Array({1, 1, 1, 1}));
  EXPECT_EQ(Numbers(graphic, "coreColour"), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(graphic->setChannels, 0u);
}

TEST_F(EvalNodeProperties, KindValuesShowOnlyOnTheirTracksNodes) {
  const struct {
    const char* name;
    int32_t trackType;
    // Gives the address of the raw field, so a row can fill it without going through the property.
    int32_t* (*field)(SequenceEvalNode*);
  } cases[] = {
      {"spriteIndex", 1, [](SequenceEvalNode* n) { return &n->kind.spriteIndex; }},
      {"emitterIndex", 2, [](SequenceEvalNode* n) { return &n->kind.audio.emitterIndex; }},
      {"soundIndex", 2, [](SequenceEvalNode* n) { return &n->kind.audio.soundIndex; }},
      {"particleSystemID", 18, [](SequenceEvalNode* n) { return &n->kind.particleSystemID; }},
      {"sequenceID", 7, [](SequenceEvalNode* n) { return &n->kind.nested.sequenceID; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SequenceEvalNode* own = Node(c.trackType);
    // Both nodes get the raw value 5. The text node still reads -1, so the getter goes by the type
    // of the node's track and not by what the field holds.
    SequenceEvalNode* other = Node(17);
    *c.field(own) = *c.field(other) = 5;
    EXPECT_EQ(Number(own, c.name), 5);
    EXPECT_EQ(Number(other, c.name), -1);
  }
  SequenceEvalNode* instance = Node(14);
  instance->kind.instanceID = 100007;
  SequenceEvalNode* group = Node(11);
  group->kind.instanceID = 100007;
  // The same id is stored on both nodes. The group's property is still an instance reference, but
  // with -4 in place of the id, so a reader can rely on the kind of value.
  for (auto [node, want] : {std::pair{instance, 100007}, std::pair{group, -4}}) {
    RValue v = ReadProperty(node, "instanceID");
    EXPECT_EQ(GetRValueKind(&v), static_cast<uint32_t>(VALUE_REF));
    EXPECT_EQ(RefTypeOf(&v), RefKind::Instance);
    // The id is the low half of the 64-bit payload. Cutting it to 32 bits brings back the sign, so
    // 0xFFFFFFFC reads as -4.
    EXPECT_EQ(static_cast<int32_t>(v.v64 & 0xFFFFFFFF), want);
  }
}

TEST_F(EvalNodeProperties, TheTreeReadsThroughTheEvaluatedLinks) {
  CSequence* s = NewSequence(10);
  SequenceTrack* outer = Append(s, nullptr, 11, "outer");
  SequenceTrack* a = Append(s, outer, 11, "a");
  Append(s, outer, 11, "b");
  SequenceInstance* i = Play(s);
  Evaluate(i, 1);
  RValue list = ReadProperty(i, "activeTracks");
  ASSERT_EQ(GetRValueKind(&list), static_cast<uint32_t>(VALUE_ARRAY));
  // The instance lists its top level only: outer counts, while a and b appear under outer's own
  // node.
  ASSERT_EQ(list.pArray->length, 1);
  QVObjectBase* top = list.pArray->items[0].pObj;
  EXPECT_EQ(top, i->m_activeTracks);
  // Freeing the list leaves top usable, because the instance still links the node through
  // m_activeTracks.
  FreeRValue(&list);
  RValue children = ReadProperty(top, "activeTracks");
  ASSERT_EQ(children.pArray->length, 2);
  FreeRValue(&children);
  // With an index the property gives the child node itself and not an array, so the result can be
  // used as an object at once. Index 1 is one step along the sibling chain.
  RValue second = ReadProperty(top, "activeTracks", 1);
  EXPECT_EQ(second.pObj, i->m_activeTracks->firstChild->nextSibling);
  RValue parent = ReadProperty(second.pObj, "parent");
  EXPECT_EQ(parent.pObj, top);
  RValue track = ReadProperty(i->m_activeTracks->firstChild, "track");
  EXPECT_EQ(track.pObj, a);
}

}  // namespace
