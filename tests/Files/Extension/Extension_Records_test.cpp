/*
 * Loads extension records from packages built in memory and checks what the lookups and option
 * reads make of them. A test describes its extensions with ExtensionDesc or as raw chunk words,
 * the loader fills the shared g_Extensions table, and the queries address an extension by its
 * index there. The table stays filled until Extension_FreeAll, which the fixture runs after each
 * test. Option values remain Base64 text in the records and become script values only when read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Base/PackageView.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Extension/Extension_Chunk.h"
#include "Files/Extension/Extension_Lifecycle.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Extension/Extension_Query.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/Random.h"
#include "support/ConsoleCapture.h"
#include "support/ExtensionRecords.h"
#include "support/Values.h"

namespace {

using test::Base64;
using test::ExtensionDesc;

class ExtensionRecords : public ::testing::Test {
 protected:
  void TearDown() override {
    Extension_FreeAll();
    for (RValue& v : held_) FreeRValue(&v);
  }
  // The value is kept in held_ and freed in TearDown. A later call may move the vector's storage,
  // so the reference should be used at once.
  RValue& Option(int32_t index, const char* name) {
    held_.emplace_back();
    Extension_GetOptionValue(index, name, &held_.back());
    return held_.back();
  }
  std::vector<RValue> held_;
  test::ConsoleCapture console_;
};

TEST_F(ExtensionRecords, TheChunkGivesEveryFieldAndOneRandomDrawPerExtension) {
  ExtensionDesc first{"inner", "First", "1.0", "extra", {}, {}};
  test::ExtensionFunctionDesc many{"many", "many_export", 7, 3, 1, {}};
  // Twenty types against the 16 that a record keeps; the varying pattern would reveal a shifted or
  // repeated read.
  for (uint32_t k = 0; k < 20; ++k) many.argumentTypes.push_back(k % 3 == 0 ? 1 : 2);
  first.files = {{"lib.so", "init_it", "final_it", 5, {{"plain", "plain_export", 2, 1, 2, {1, 2}}, many}}};
  first.options = {{"flag", Base64("True"), 0}};
  const ExtensionDesc second{"", "Second", "2.0", "", {}, {}};
  const ExtensionDesc third{"x", "First", "3.0", "", {}, {}};

  // Counts the draws without looking inside the generator: after the same seed and three draws by
  // hand, the next number must equal the one drawn after loading. A fourth draw by the loader
  // would shift it.
  Random_SetSeed(1234);
  test::LoadExtensionRecords({first, second, third});
  const uint32_t after = Random_NextU32();
  Random_SetSeed(1234);
  for (int k = 0; k < 3; ++k) Random_NextU32();
  EXPECT_EQ(after, Random_NextU32()) << "three extensions, three draws";

  ASSERT_EQ(g_Extensions.count, 3);
  const CExtension* e = g_Extensions.items[0];
  EXPECT_STREQ(e->internalName, "inner");
  EXPECT_STREQ(e->name, "First");
  EXPECT_STREQ(e->version, "1.0");
  EXPECT_STREQ(e->extra, "extra");
  ASSERT_EQ(e->fileCount, 1);
  const CExtensionFile* file = e->files[0];
  EXPECT_STREQ(file->fileName, "lib.so");
  EXPECT_STREQ(file->initName, "init_it");
  EXPECT_STREQ(file->finalName, "final_it");
  EXPECT_EQ(file->kind, 5u);
  ASSERT_EQ(file->functionCount, 2);
  const CExtensionFunction* plain = file->functions[0];
  EXPECT_STREQ(plain->name, "plain");
  EXPECT_STREQ(plain->externalName, "plain_export");
  EXPECT_EQ(plain->id, 2);
  EXPECT_EQ(plain->kind, 1u);
  EXPECT_EQ(plain->resultType, 2u);
  EXPECT_EQ(plain->argumentCount, 2);
  EXPECT_EQ(plain->argumentTypes[0], 1u);
  // Only two types are stored for this function, so index 2 shows the value that unused places
  // hold.
  EXPECT_EQ(plain->argumentTypes[2], 2u) << "unstored types keep the default";
  const CExtensionFunction* wide = file->functions[1];
  // The count may exceed the 16 types kept, so code that walks the types must not rely on the
  // count alone.
  EXPECT_EQ(wide->argumentCount, 20) << "the count as stored";
  for (int k = 0; k < 16; ++k) EXPECT_EQ(wide->argumentTypes[k], many.argumentTypes[k]) << k;
  EXPECT_EQ(wide->resultType, 1u);
  ASSERT_EQ(e->optionCount, 1);
  EXPECT_STREQ(e->options[0]->value, Base64("True").c_str()) << "kept as stored";
  EXPECT_EQ(g_Extensions.items[1]->internalName, nullptr) << "offset 0: no internal name";

  EXPECT_EQ(Extension_FindByName("First"), 0) << "the first of two with one name";
  EXPECT_EQ(Extension_FindByName("Second"), 1);
  EXPECT_EQ(Extension_FindByName("first"), -1);
  EXPECT_EQ(Extension_FindFunctionId("many"), 7);
  EXPECT_EQ(Extension_FindFunctionId("many_export"), -1) << "the game's name, not the export";
  RValue version;
  Extension_GetVersion(&version, "First");
  EXPECT_STREQ(RValueStringText(&version), "1.0");
  FreeRValue(&version);
}

TEST_F(ExtensionRecords, EmptyTablesAndSlotsFindNothing) {
  test::LoadExtensionRecords({});
  EXPECT_EQ(g_Extensions.count, 0);
  EXPECT_EQ(Extension_FindByName("First"), -1);
  EXPECT_EQ(Extension_FindFunctionId("f"), -1);

  test::PackageWriter w;
  // Adds an extension slot without a record. It loads as a null pointer and still takes index 0,
  // so "Only" is found at 1 and lookups have to step over null entries.
  w.addEmptyExtension();
  w.addExtension({"", "Only", "1", "", {}, {}});
  test::Package p = w.build();
  const uint32_t body = p.chunkBodies.at("EXTN");
  // The chunk's size is the 32-bit value directly before its body, hence body - 4.
  ASSERT_TRUE(EXTN_Load(PackageView{p.base(), p.size()}, body, p.u32At(body - 4)));
  ASSERT_EQ(g_Extensions.count, 2);
  EXPECT_EQ(g_Extensions.items[0], nullptr);
  EXPECT_EQ(Extension_FindByName("Only"), 1);
}

// Offsets are checked against the image: a malformed chunk loads nothing.
TEST_F(ExtensionRecords, AMalformedChunkIsRefusedWhole) {
  // A good record is loaded first, so the count of 0 after each refusal shows that earlier records
  // are dropped and not kept beside the failure.
  test::LoadExtensionRecords({{"", "Kept", "1", "", {}, {}}});
  struct Case {
    const char* what;
    std::vector<uint32_t> words;  // the chunk body; offsets are absolute
  };
  // The first case claims five records in an 8-byte body, where the offsets alone would need 20
  // bytes. The last offset is 16 below 2^32, so adding a record size of 16 or more in 32 bits
  // would wrap round to a small number and seem to fit.
  const Case cases[] = {
      {"a count past the chunk", {5, 0}},
      {"a record past the image", {1, 0xFFFFFF00u}},
      {"a record cut by the image's end", {1, 0xFFFFFFF0u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes;
    for (uint32_t w : c.words)
      for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
    test::PackageWriter w;
    w.addChunk("EXTN", bytes);
    test::Package p = w.build();
    const uint32_t body = p.chunkBodies.at("EXTN");
    test::ConsoleCapture::Clear();
    EXPECT_FALSE(EXTN_Load(PackageView{p.base(), p.size()}, body, p.u32At(body - 4)));
    EXPECT_TRUE(test::ConsoleCapture::Contains("Error loading game data: the EXTN chunk is malformed\n"));
    EXPECT_EQ(g_Extensions.count, 0);
    // This entry point loads the chunk and then prepares its functions; after a refusal the
    // function table must still be empty.
    Extension_ReadChunk(PackageView{p.base(), p.size()}, body, p.u32At(body - 4));
    EXPECT_EQ(g_ExtensionFunctionTable.count, 0) << "a refused chunk is not prepared";
  }
}

// The number after each value is its kind: 0 gives a bool, 1 a number and 2 a string, while 3 is
// unknown and reads as undefined. Text that is no number, like "nope", reads as 0.
TEST_F(ExtensionRecords, OptionsAreDecodedOnEveryRead) {
  ExtensionDesc e{"", "Opt", "1", "", {}, {}};
  e.options = {{"yes", Base64("True"), 0},     {"lower", Base64("true"), 0}, {"rate", Base64("0.1"), 1},
               {"word", Base64("nope"), 1},   {"text", Base64("hi"), 2},    {"odd", Base64("x"), 3},
               {"twice", Base64("first"), 2}, {"twice", Base64("second"), 2}};
  test::LoadExtensionRecords({e});
  EXPECT_TRUE(RValueToBool(&Option(0, "yes")));
  EXPECT_EQ(GetRValueKind(&Option(0, "lower")), VALUE_BOOL);
  EXPECT_FALSE(RValueToBool(&Option(0, "lower"))) << "only \"True\" is true";
  // 0.1 has no exact binary form, so its single-precision value widened to double differs from the
  // double 0.1. Both checks together pin the narrower read.
  EXPECT_EQ(Option(0, "rate").val, static_cast<double>(0.1f)) << "read in single precision";
  EXPECT_NE(Option(0, "rate").val, 0.1);
  EXPECT_EQ(Option(0, "word").val, 0.0);
  EXPECT_STREQ(RValueStringText(&Option(0, "text")), "hi");
  EXPECT_EQ(GetRValueKind(&Option(0, "odd")), VALUE_UNDEFINED);
  EXPECT_EQ(GetRValueKind(&Option(1, "yes")), VALUE_UNDEFINED) << "no extension";
  EXPECT_STREQ(RValueStringText(&Option(0, "twice")), "first");

  held_.emplace_back();
  Extension_GetOptions(0, &held_.back());
  ASSERT_EQ(GetRValueKind(&held_.back()), VALUE_OBJECT);
  // An object holds one value per name, and the first of two equal names wins, as in the single
  // read above. The list of names keeps both, so its length is 8.
  EXPECT_STREQ(RValueStringText(QVObjectBase::FindMember(held_.back().pObj, "twice")), "first");
  held_.emplace_back();
  Extension_GetOptionNames(0, &held_.back());
  ASSERT_EQ(GetRValueKind(&held_.back()), VALUE_ARRAY);
  ASSERT_EQ(held_.back().pArray->length, 8);
  EXPECT_STREQ(RValueStringText(&held_.back().pArray->items[6]), "twice");
  EXPECT_STREQ(RValueStringText(&held_.back().pArray->items[7]), "twice");
  held_.emplace_back();
  // An index past the table still writes a result, undefined, so the caller never reads an unset
  // value.
  Extension_GetOptions(5, &held_.back());
  EXPECT_EQ(GetRValueKind(&held_.back()), VALUE_UNDEFINED);
}

}  // namespace
