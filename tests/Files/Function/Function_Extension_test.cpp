#include "Files/Function/Function_Extension.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Extension/Extension_Query.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "support/BuiltinCall.h"
#include "support/ExtensionRecords.h"
#include "support/Values.h"

namespace {

class ExtensionQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using test::Base64;
    test::ExtensionDesc store{"", "Store", "1.2.3", "", {}, {}};
    store.options = {{"Enabled", Base64("True"), EXTENSION_OPTION_BOOL},
                     {"Lower", Base64("true"), EXTENSION_OPTION_BOOL},
                     {"Rate", Base64("2.5"), EXTENSION_OPTION_NUMBER},
                     {"Key", Base64("abc"), EXTENSION_OPTION_STRING}};
    test::LoadExtensionRecords({store, {"", "Empty", "0.1", "", {}, {}}});
  }
  void TearDown() override {
    Extension_FreeTable();
    for (RValue& v : held_) FreeRValue(&v);
  }
  RValue& Run(void (*f)(RValue*, CInstance*, CInstance*, int32_t, RValue*), std::initializer_list<const char*> names) {
    std::vector<RValue> args;
    for (const char* n : names) args.push_back(test::StringValue(n));
    RValue r = test::Undefined();
    f(&r, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    for (RValue& a : args) FreeRValue(&a);
    held_.push_back(r);
    return held_.back();
  }

  std::deque<RValue> held_;
  test::BuiltinCaller errors_;
};

TEST_F(ExtensionQueryTest, NamesMatchExactlyAndOptionsReadByKind) {
  EXPECT_EQ(Run(F_ExtensionExists, {"Store"}).val, 1);
  EXPECT_EQ(Run(F_ExtensionExists, {"store"}).val, 0) << "letter case counts";
  RValue version = Run(F_ExtensionGetVersion, {"Store"});
  EXPECT_STREQ(RValueStringText(&version), "1.2.3");
  EXPECT_EQ(GetRValueKind(&Run(F_ExtensionGetVersion, {"Nope"})), VALUE_UNDEFINED);
  RValue on = Run(F_ExtensionGetOptionValue, {"Store", "Enabled"});
  EXPECT_EQ(GetRValueKind(&on), VALUE_BOOL);
  EXPECT_TRUE(RValueToBool(&on)) << "\"True\" reads as true";
  EXPECT_FALSE(RValueToBool(&Run(F_ExtensionGetOptionValue, {"Store", "Lower"}))) << "other letter cases are false";
  EXPECT_EQ(Run(F_ExtensionGetOptionValue, {"Store", "Rate"}).val, 2.5);
  RValue key = Run(F_ExtensionGetOptionValue, {"Store", "Key"});
  EXPECT_STREQ(RValueStringText(&key), "abc");
  EXPECT_EQ(GetRValueKind(&Run(F_ExtensionGetOptionValue, {"Nope", "Key"})), VALUE_UNDEFINED);
  EXPECT_EQ(errors_.TakeErrors(), "");
  EXPECT_EQ(Run(F_ExtensionGetOptionCount, {"Store"}).val, 4);
  EXPECT_EQ(Extension_GetOptionNumber("Store", "Rate"), 2.5);
  EXPECT_EQ(Extension_GetOptionNumber("Store", "Key"), 0);
  EXPECT_STREQ(Extension_GetOptionString("Store", "Key"), "abc");
  EXPECT_STREQ(Extension_GetVersionString("Empty"), "0.1");
}

TEST_F(ExtensionQueryTest, OptionsAsAStructAndNamesAsAnArray) {
  RValue options = Run(F_ExtensionGetOptions, {"Store"});
  ASSERT_EQ(GetRValueKind(&options), VALUE_OBJECT);
  EXPECT_EQ(QVObjectBase::FindMember(options.pObj, "Rate")->val, 2.5);
  RValue names = Run(F_ExtensionGetOptionNames, {"Store"});
  ASSERT_EQ(GetRValueKind(&names), VALUE_ARRAY);
  ASSERT_EQ(names.pArray->length, 4);
  EXPECT_STREQ(RValueStringText(&names.pArray->items[3]), "Key");
  RValue none = Run(F_ExtensionGetOptionNames, {"Empty"});
  ASSERT_EQ(GetRValueKind(&none), VALUE_ARRAY);
  EXPECT_EQ(none.pArray->length, 0);
  RValue empty = Run(F_ExtensionGetOptions, {"Empty"});
  EXPECT_EQ(GetRValueKind(&empty), VALUE_OBJECT);
}

TEST_F(ExtensionQueryTest, WrongArgumentCountsAreReported) {
  RValue r = Run(F_ExtensionExists, {});
  EXPECT_EQ(GetRValueKind(&r), VALUE_UNDEFINED);
  EXPECT_EQ(errors_.TakeErrors(), "extension_exists() - requires one argument to be passed in");
  Run(F_ExtensionGetOptionValue, {"Store"});
  EXPECT_EQ(errors_.TakeErrors(), "extension_get_option_value() - requires two arguments to be passed in");
  Run(F_ExtensionGetOptionNames, {"a", "b"});
  EXPECT_EQ(errors_.TakeErrors(), "extension_get_option_names() - requires one argument to be passed in");
}

}  // namespace
