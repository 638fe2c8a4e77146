/*
 * Checks saving an instance to a buffer, loading it into another one, and printing it as text. The
 * saved record is 47 rows of 4 bytes, with the path and timeline data and the members as optional
 * extras. Round trips load into an instance of another object, so that a value taken from the
 * record can be told from one already there. A buffer just written has to be sought back to its
 * start before it is loaded.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_PathTimeline.h"
#include "support/InstanceWorld.h"
#include "support/Values.h"

namespace {

// Collects everything printed in one string, so a test can search it and check the order. One
// Output call keeps at most 511 characters.
class TextSink : public IConsole {
 public:
  void Output(const char* format, ...) override {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    text += line;
  }
  std::string text;
};

// Reads one value at a byte offset, which the tests give as row x 4, and returns it as a number
// whatever its stored type.
double ReadAt(IBuffer& b, int32_t offset, int32_t type) {
  RValue r;
  b.Peek(offset, type, &r);
  return RValueToReal(&r);
}

class SavedInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.Object(0, "obj_saved", -1, OBJECT_TYPE_VISIBLE);
    world_.Object(1, "obj_other", -1, 0);
    source_ = world_.Instance(100001, 0);
    // Assigned whole, so the out-of-date mark on the box is clear. With it set, saving would
    // recompute the box and lose the values 1 to 4 below.
    source_->i_flags = INSTANCE_ALIVE | INSTANCE_VISIBLE | INSTANCE_SOLID;
    source_->i_x = 12.5f;
    source_->i_y = -3;
    // In memory the order is left, top, right, bottom, while the record has left, right, top,
    // bottom. Four different values show any mix-up.
    source_->i_bbox[0] = 1;
    source_->i_bbox[1] = 2;
    source_->i_bbox[2] = 3;
    source_->i_bbox[3] = 4;
    source_->i_timer[11] = 9;
    source_->i_layer = 77;
  }
  // A fresh instance of another object to load into.
  CInstance* Target(int32_t id = 100002) { return world_.Instance(id, 1, 0); }

  test::InstanceWorld world_;
  CInstance* source_ = nullptr;
};

TEST_F(SavedInstanceTest, RecordHas47RowsWithTheBoxLeftRightTopBottom) {
  IBuffer b(0, BUFFER_GROW, 1);
  source_->SaveToBuffer(&b);
  // 188 bytes: the last row, 46, is the member count, and nothing follows when that count is 0.
  EXPECT_EQ(b.usedSize, 47 * 4) << "no path record, no members";
  EXPECT_EQ(ReadAt(b, 0, BUFFER_S32), 100001);
  EXPECT_EQ(ReadAt(b, 26 * 4, BUFFER_F32), 1) << "left";
  EXPECT_EQ(ReadAt(b, 27 * 4, BUFFER_F32), 3) << "right";
  EXPECT_EQ(ReadAt(b, 28 * 4, BUFFER_F32), 2) << "top";
  EXPECT_EQ(ReadAt(b, 29 * 4, BUFFER_F32), 4) << "bottom";
  EXPECT_EQ(ReadAt(b, 31 * 4, BUFFER_S32), 1) << "visible";
  EXPECT_EQ(ReadAt(b, 44 * 4, BUFFER_S32), 0) << "no path and timeline record";
  EXPECT_EQ(ReadAt(b, 45 * 4, BUFFER_S32), 77) << "layer";
}

TEST_F(SavedInstanceTest, RoundTripKeepsFieldsMembersAndTheOnLayerBit) {
  // The first path setter creates the path and timeline record, so this save includes it.
  source_->SetPathPosition(1.0f);
  source_->SetPathOriginX(40);
  source_->SetPathOriginY(-8);
  source_->SetTimelineSpeed(2);
  const int32_t hp = ResolveMemberId("hp_saved");
  RValue* slot = source_->FindOrAllocSlot(hp);
  SetRValueReal(slot, 42);
  IBuffer b(0, BUFFER_GROW, 1);
  source_->SaveToBuffer(&b);

  CInstance* target = Target();
  // The source lacks this bit and the target has it, so a load that copied the saved flags whole
  // would clear it.
  target->i_flags |= INSTANCE_ON_LAYER;
  b.Seek(BUFFER_SEEK_START, 0);
  ASSERT_TRUE(target->LoadFromBuffer(&b, true));
  EXPECT_EQ(target->i_id, 100001);
  EXPECT_EQ(target->i_objindex, 0);
  EXPECT_EQ(target->i_x, 12.5f);
  EXPECT_EQ(target->i_bbox[2], 3);
  EXPECT_EQ(target->i_timer[11], 9);
  EXPECT_EQ(target->i_layer, 77);
  EXPECT_NE(target->i_flags & INSTANCE_ON_LAYER, 0u) << "its own on-layer bit stays";
  EXPECT_NE(target->i_flags & INSTANCE_SOLID, 0u) << "the saved solid state stands";
  ASSERT_NE(target->i_pathTimeline, nullptr);
  EXPECT_EQ(target->i_pathTimeline->pathPosition, 1.0f);
  EXPECT_EQ(target->i_pathTimeline->pathOriginX, 40);
  EXPECT_EQ(target->i_pathTimeline->pathOriginY, -8);
  EXPECT_EQ(target->i_pathTimeline->timelineSpeed, 2);
  EXPECT_EQ(target->FindOrAllocSlot(hp)->val, 42);
  // Ending exactly at the last byte matters to whatever is read next from the same buffer: one
  // field too many or too few would shift it all.
  EXPECT_EQ(b.position, b.usedSize) << "the whole record was read";

  // Saved without the on-layer bit, loaded into one without it.
  source_->i_flags |= INSTANCE_ON_LAYER;
  IBuffer c(0, BUFFER_GROW, 1);
  source_->SaveToBuffer(&c);
  CInstance* plain = Target(100003);
  c.Seek(BUFFER_SEEK_START, 0);
  ASSERT_TRUE(plain->LoadFromBuffer(&c, false));
  // The other way round: the record was saved with the bit set and plain did not have it, so plain
  // stays without.
  EXPECT_EQ(plain->i_flags & INSTANCE_ON_LAYER, 0u);
  EXPECT_EQ(plain->i_pathTimeline != nullptr, true);
}

TEST_F(SavedInstanceTest, ADeactivatedInstanceIsNotListedWithItsObject) {
  source_->i_flags |= INSTANCE_DEACTIVATED;
  IBuffer b(0, BUFFER_GROW, 1);
  source_->SaveToBuffer(&b);
  CInstance* target = Target();
  b.Seek(BUFFER_SEEK_START, 0);
  ASSERT_TRUE(target->LoadFromBuffer(&b, true));
  int listed = 0;
  // After loading, the target's object is 0, so this is the list it would have joined had the
  // saved flags not marked it deactivated.
  for (const CObjectInstanceNode* n = Object_FindByIndex(0)->m_instances; n != nullptr; n = n->next)
    listed += n->instance == target;
  EXPECT_EQ(listed, 0);
  EXPECT_EQ(target->i_pathTimeline, nullptr) << "no record saved, none made";
}

// A load that fails must leave the instance untouched, so the record has to be read and checked in
// full before anything is applied. The last checks look at the id, position and object after all
// four failures.
TEST_F(SavedInstanceTest, ShortRecordsAndImpossibleMemberCountsApplyNothing) {
  IBuffer b(0, BUFFER_GROW, 1);
  source_->SaveToBuffer(&b);
  CInstance* target = Target();
  const float x = target->i_x;
  // Cut in the fixed rows.
  IBuffer shortCopy(100, BUFFER_FIXED, 1);
  b.Copy(0, 100, &shortCopy, 0, false);
  EXPECT_FALSE(target->LoadFromBuffer(&shortCopy, true));
  EXPECT_EQ(target->i_id, 100002);
  // A member count far beyond the bytes left.
  RValue huge = test::Real(0x10000000);
  b.Poke(46 * 4, BUFFER_S32, &huge);
  // A refused load may have moved the read position, so each attempt starts from the beginning
  // again.
  b.Seek(BUFFER_SEEK_START, 0);
  EXPECT_FALSE(target->LoadFromBuffer(&b, true));
  RValue negative = test::Real(-1);
  b.Poke(46 * 4, BUFFER_S32, &negative);
  b.Seek(BUFFER_SEEK_START, 0);
  EXPECT_FALSE(target->LoadFromBuffer(&b, true));
  // One member promised, its value cut off.
  RValue one = test::Real(1);
  b.Poke(46 * 4, BUFFER_S32, &one);
  RValue id = test::Real(5), realKind = test::Real(0);
  b.Seek(BUFFER_SEEK_START, 47 * 4);
  b.Write(BUFFER_S32, &id);
  b.Write(BUFFER_S32, &realKind);  // a number's kind, its 8 bytes missing
  // The copy is exactly as long as the data, 188 + 8 = 196 bytes, so reading the member's value
  // runs past the end and not into spare room of the growing buffer.
  IBuffer exact(b.usedSize, BUFFER_FIXED, 1);
  b.Copy(0, b.usedSize, &exact, 0, false);
  EXPECT_FALSE(target->LoadFromBuffer(&exact, true));
  EXPECT_EQ(target->i_id, 100002);
  EXPECT_EQ(target->i_x, x);
  EXPECT_EQ(target->i_objindex, 1);
}

TEST_F(SavedInstanceTest, AnOutOfDateBoxIsRecomputedBeforeSaving) {
  source_->i_flags |= INSTANCE_BBOX_DIRTY;
  IBuffer b(0, BUFFER_GROW, 1);
  source_->SaveToBuffer(&b);
  EXPECT_EQ(source_->i_flags & INSTANCE_BBOX_DIRTY, 0u);
  // The source is read after saving, so this compares the record with the recomputed box, not the
  // old one.
  EXPECT_EQ(ReadAt(b, 26 * 4, BUFFER_F32), source_->i_bbox[0]);
}

TEST_F(SavedInstanceTest, DumpPrintsFieldsThenSetMembers) {
  const int32_t hp = ResolveMemberId("hp_dumped");
  SetRValueReal(source_->FindOrAllocSlot(hp), 5);
  // Makes a slot without giving it a value, which is how a member can exist and still be unset.
  source_->FindOrAllocSlot(ResolveMemberId("never_set"));
  TextSink sink;
  source_->Dump(&sink);
  // A match at position 0 means the text begins with this line, so nothing is printed ahead of the
  // id.
  EXPECT_EQ(sink.text.rfind("i_id                   = 100001\n", 0), 0u) << sink.text;
  EXPECT_NE(sink.text.find("i_spriteindex          = -1(<undefined>)\n"), std::string::npos);
  EXPECT_NE(sink.text.find("i_x                    = 12.500000\n"), std::string::npos);
  EXPECT_NE(sink.text.find("i_bbox.right           = 3\ni_bbox.top             = 2\n"), std::string::npos);
  EXPECT_NE(sink.text.find("i_timer[11]           = 9\n"), std::string::npos);
  EXPECT_NE(sink.text.find("hp_dumped = 5\n"), std::string::npos) << sink.text;
  EXPECT_EQ(sink.text.find("never_set"), std::string::npos) << "unset members are left out";
}

}  // namespace
