// Package descriptions: what they put into the package and how a wrong line is reported.
#include "support/PackageDescription.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test::Package;
using test::ReadPackageDescription;

std::string Text(const Package& p, uint32_t offset) {
  return std::string(reinterpret_cast<const char*>(p.image.data() + offset));
}

TEST(PackageDescription, ObjectsRoomsEventsAndScriptsBecomeChunksAndNamedCode) {
  const Package p = ReadPackageDescription(
      "game \"Two\"\n"
      "object a persistent\n"
      "object b parent a   # a child\n"
      "room r1 320 200\n"
      "instance b 5 6\n"
      "creation\n"
      "    push.i @b\n    conv.i.v\n    call.i instance_number 1\n    popz.v\n    exit.i\n"
      "end\n"
      "event a collision b\n    exit.i\nend\n"
      "script s\n    push.s \"hi\"\n    conv.s.v\n    ret.v\nend\n");
  EXPECT_NE(p.chunkBodies.count("OBJT"), 0u);
  EXPECT_NE(p.chunkBodies.count("ROOM"), 0u);
  EXPECT_NE(p.chunkBodies.count("SCPT"), 0u);
  ASSERT_EQ(p.codeCount(), 3u);
  EXPECT_EQ(Text(p, p.nameOffsets[0]), "krl_Room_r1_Create");
  EXPECT_EQ(Text(p, p.nameOffsets[1]), "krl_Object_a_Collision_b");
  EXPECT_EQ(Text(p, p.nameOffsets[2]), "krl_Script_s");
  bool hi = false;
  for (uint32_t k = 0; k < p.stringCount(); ++k) hi = hi || Text(p, p.stringTable()[k] + 4) == "hi";
  EXPECT_TRUE(hi) << "a quoted operand is a string-table entry";
  EXPECT_NE(p.strings.count("Two"), 0u);
  // OBJT: the count, the record offsets; a record: name, sprite, visible, managed, solid, depth, persistent, parent.
  const uint32_t objt = p.chunkBodies.at("OBJT");
  EXPECT_EQ(p.u32At(objt), 2u);
  const uint32_t second = p.u32At(objt + 8);
  EXPECT_EQ(p.u32At(second + 24), 0u) << "b itself is not persistent";
  EXPECT_EQ(static_cast<int32_t>(p.u32At(second + 28)), 0) << "b's parent is a";
  EXPECT_EQ(p.u32At(p.u32At(objt + 4) + 24), 1u) << "a is persistent";
}

TEST(PackageDescription, SpritesGetOnePageAnEntryAFrameAndTheirObjects) {
  const Package p = ReadPackageDescription(
      "sprite s 4 2 box 0x0000FF 0x00FF00\nsprite t 3 3 disc 0xFF0000\nobject a sprite t\nroom r 8 8\n");
  const uint32_t tpag = p.chunkBodies.at("TPAG"), sprt = p.chunkBodies.at("SPRT"), txtr = p.chunkBodies.at("TXTR");
  EXPECT_EQ(p.u32At(tpag), 3u) << "one entry a frame";
  EXPECT_EQ(p.u32At(p.u32At(tpag + 12)) & 0xFFFF, 8u) << "t's frame comes after s's two";
  EXPECT_EQ(p.u32At(sprt), 2u);
  EXPECT_EQ(p.u32At(txtr), 1u);
  const uint32_t page = p.u32At(txtr + 4);
  EXPECT_EQ(p.u32At(page + 12), 11u) << "the page is every frame wide";
  EXPECT_EQ(p.u32At(page + 16), 3u);
  EXPECT_EQ(p.u32At(p.u32At(page + 24)), 0x474E5089u) << "a PNG image";
  EXPECT_EQ(p.u32At(p.u32At(p.chunkBodies.at("OBJT") + 4) + 4), 1u) << "a draws t";
}

TEST(PackageDescription, AWrongLineIsReportedWithItsNumber) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"room r 1 1\nobject a parent nobody\n", "line 2: no object named nobody"},
      {"room r 1 1\ninstance a 1 2\n", "line 2: no object named a"},
      {"object a\nobject a\n", "line 2: object named twice: a"},
      {"object a\nevent a jump 0\n", "line 2: unknown event type: jump"},
      {"object a\nroom r 1 1\nevent a step 0\n    push.i @nowhere\nend\n",
       "line 4: no object, room, script or sprite named nowhere"},
      {"object a\nroom r 1 1\nevent a step 0\n    exit.i\n    frobnicate\nend\n", "line 5: "},
      {"object a\nevent a step 0\n    exit.i\n", "line 2: code without its end line"},
      {"room r wide 1\n", "line 1: not a number: wide"},
      {"sprite s 16 16 star 0xFF\n", "line 1: sprite wants a name, a width, a height, box or disc"},
      {"sprite s 0 16 box 0xFF\n", "line 1: a sprite is 1 to 256 pixels wide and high"},
      {"object a sprite none\n", "line 1: no sprite named none"},
      {"frobnicate\n", "line 1: unknown line: frobnicate"},
      {"object a\n", "line 0: a game needs a room"},
  };
  for (const Case& k : cases) {
    try {
      ReadPackageDescription(k.text);
      ADD_FAILURE() << "accepted: " << k.text;
    } catch (const test::DescriptionError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(k.message, 0), 0u) << e.what() << " for " << k.text;
    }
  }
}

}  // namespace
