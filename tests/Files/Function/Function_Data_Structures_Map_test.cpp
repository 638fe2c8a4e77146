// The ds_map builtins called by name.
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "support/ConsoleCapture.h"
#include "support/DsTestSupport.h"
#include "support/ObjectTestSupport.h"

namespace {

RValue Num(double d) { return objtest::Number(d); }

class DsMapBuiltinsTest : public dstest::ContainerTest {
 protected:
  void SetUp() override {
    dstest::ContainerTest::SetUp();
    Function_ResetRegistry();
    DS_InitFunctions();
  }
  void TearDown() override {
    dstest::ContainerTest::TearDown();
    Function_ResetRegistry();
  }
  uint32_t Kind(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    const uint32_t kind = GetRValueKind(&r);
    FreeRValue(&r);
    return kind;
  }
};

TEST_F(DsMapBuiltinsTest, PairsEndsAndMessages) {
  RValue m = call.Call("ds_map_create", {Num(16)});
  ASSERT_EQ(RefTypeOf(&m), RefKind::DsMap);
  EXPECT_EQ(FindDsMap(RefIndexOf(&m))->table.BucketCount(), 16);
  EXPECT_EQ(call.Number("ds_map_add", {m, Num(1), Num(10)}), 1);
  EXPECT_EQ(call.Number("ds_map_add", {m, Num(1), Num(11)}), 0);
  EXPECT_EQ(call.Number("ds_map_replace", {m, Num(2), Num(20)}), 0) << "added";
  EXPECT_EQ(call.Number("ds_map_replace", {m, Num(2), Num(21)}), 1);
  EXPECT_EQ(call.Number("ds_map_set_post", {m, Num(2), Num(22)}), 21);
  EXPECT_EQ(call.Number("ds_map_set_pre", {m, Num(3), Num(30)}), 30);
  EXPECT_EQ(call.Number("ds_map_size", {m}), 3);

  RValue first = call.Call("ds_map_find_first", {m});
  RValue last = call.Call("ds_map_find_last", {m});
  EXPECT_EQ(Kind("ds_map_find_previous", {m, first}), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Kind("ds_map_find_next", {m, last}), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Kind("ds_map_find_next", {m, Num(99)}), static_cast<uint32_t>(VALUE_UNDEFINED));

  RValue start = call.Call("ds_map_keys_to_array", {m});
  RValue more = call.Call("ds_map_values_to_array", {m, start});
  ASSERT_EQ(GetRValueKind(&more), static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_EQ(more.pArray->length, 6) << "values appended after the keys";
  FreeRValue(&more);
  FreeRValue(&start);

  RValue self = call.Call("ds_map_create", {});
  call.Call("ds_map_replace_map", {m, Num(1), Num(RefIndexOf(&m))});
  EXPECT_EQ(call.TakeErrors(), "Unable to use same map for replace");
  call.Call("ds_map_replace_list", {m, Num(1), Num(5)});
  EXPECT_EQ(call.TakeErrors(), "Invalid list index for value");
  EXPECT_EQ(call.Number("ds_map_add_list", {m, Num(7), Num(5)}), 1);
  call.TakeErrors();
  RValue isList = call.Call("ds_map_is_list", {m, Num(7)});
  EXPECT_EQ(isList.val, 0) << "an invalid nested index is added without the mark";

  call.Call("ds_map_read", {m, objtest::Number(0)});
  call.TakeErrors();
  EXPECT_EQ(call.Number("ds_map_size", {m}), 0) << "a bad text clears the map";

  test::ConsoleCapture console;
  call.Call("ds_map_destroy", {self});
  call.Call("ds_map_destroy", {self});
  EXPECT_TRUE(console.Contains("ds_map_destroy::Attempting to destroy a dsmap that is already null at index 1\n"));
}

TEST_F(DsMapBuiltinsTest, ClearDestroysMarkedNestedStructures) {
  RValue m = call.Call("ds_map_create", {});
  RValue l = call.Call("ds_list_create", {});
  EXPECT_EQ(call.Number("ds_map_add_list", {m, Num(1), l}), 1);
  RValue isList = call.Call("ds_map_is_list", {m, Num(1)});
  EXPECT_NE(isList.val, 0);
  call.Call("ds_map_clear", {m});
  EXPECT_EQ(DsList_Get(RefIndexOf(&l)), nullptr);
}

TEST_F(DsMapBuiltinsTest, NoBuiltinHandsANestingMarkToTheScript) {
  RValue p = call.Call("ds_map_create", {});
  RValue c = call.Call("ds_map_create", {});
  RValue l = call.Call("ds_list_create", {});
  RValue owned = call.Call("ds_list_create", {});
  call.Call("ds_map_add_map", {p, Num(1), c});
  call.Call("ds_list_add", {l, owned});
  call.Call("ds_list_mark_as_list", {l, Num(0)});
  auto marks = [](const RValue& v) { return v.kind & ~KIND_MASK; };
  auto remark = [&] {
    call.Call("ds_map_replace_map", {p, Num(1), c});
    call.Call("ds_list_mark_as_list", {l, Num(0)});
  };
  RValue values = call.Call("ds_map_values_to_array", {p});
  ASSERT_EQ(GetRValueKind(&values), static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_EQ(marks(values.pArray->items[0]), 0u) << "ds_map_values_to_array";
  FreeRValue(&values);
  // Each value handed back, the marks put back after.
  auto check = [&](const char* builtin, RValue got) {
    EXPECT_EQ(marks(got), 0u) << builtin;
    EXPECT_EQ(GetRValueKind(&got), static_cast<uint32_t>(VALUE_REF)) << builtin << ": the stored value itself";
    FreeRValue(&got);
    remark();
  };
  check("ds_map_find_value", call.Call("ds_map_find_value", {p, Num(1)}));
  check("ds_map_set_post", call.Call("ds_map_set_post", {p, Num(1), c}));
  check("ds_map_set_pre", call.Call("ds_map_set_pre", {p, Num(1), c}));
  check("ds_list_find_value", call.Call("ds_list_find_value", {l, Num(0)}));
  check("ds_list_set_post", call.Call("ds_list_set_post", {l, Num(0), owned}));
  check("ds_list_mark_as_list", call.Call("ds_list_mark_as_list", {l, Num(0)}));
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(DsMapBuiltinsTest, AMarkNamesNothingOnceTheScriptDestroysItsStructure) {
  // The owner holds two nested maps; the script destroys the first and makes
  // its own map, which takes the freed index. The lists move their marked
  // elements about first.
  const struct {
    const char* what;
    bool ownerIsMap;
    const char* move;  // a list builtin taking (list, position or direction)
    const char* end;
  } cases[] = {
      {"map cleared", true, nullptr, "ds_map_clear"},
      {"map destroyed", true, nullptr, "ds_map_destroy"},
      {"list cleared", false, nullptr, "ds_list_clear"},
      {"list inserted into, destroyed", false, "ds_list_insert", "ds_list_destroy"},
      {"list deleted from, destroyed", false, "ds_list_delete", "ds_list_destroy"},
      {"list sorted, destroyed", false, "ds_list_sort", "ds_list_destroy"},
      {"list shuffled, cleared", false, "ds_list_shuffle", "ds_list_clear"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RValue first = call.Call("ds_map_create", {});
    RValue second = call.Call("ds_map_create", {});
    RValue owner = call.Call(c.ownerIsMap ? "ds_map_create" : "ds_list_create", {});
    if (c.ownerIsMap) {
      call.Call("ds_map_add_map", {owner, Num(1), first});
      call.Call("ds_map_add_map", {owner, Num(2), second});
    } else {
      call.Call("ds_list_add", {owner, Num(5), first, Num(7), second});
      call.Call("ds_list_mark_as_map", {owner, Num(1)});
      call.Call("ds_list_mark_as_map", {owner, Num(3)});
      if (c.move != nullptr) {
        const std::string move = c.move;
        if (move == "ds_list_insert") call.Call(c.move, {owner, Num(0), Num(9)});
        if (move == "ds_list_delete") call.Call(c.move, {owner, Num(0)});
        if (move == "ds_list_sort") call.Call(c.move, {owner, Num(0)});
        if (move == "ds_list_shuffle") call.Call(c.move, {owner});
      }
    }
    call.Call("ds_map_destroy", {first});
    RValue mine = call.Call("ds_map_create", {});
    ASSERT_EQ(RefIndexOf(&mine), RefIndexOf(&first));
    call.Call(c.end, {owner});
    EXPECT_NE(FindDsMap(RefIndexOf(&mine)), nullptr) << "the script's own map stays";
    EXPECT_EQ(FindDsMap(RefIndexOf(&second)), nullptr) << "the map still owned goes";
    call.Call("ds_map_destroy", {mine});
    if (std::string(c.end) != "ds_map_destroy" && std::string(c.end) != "ds_list_destroy")
      call.Call(c.ownerIsMap ? "ds_map_destroy" : "ds_list_destroy", {owner});
  }
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(DsMapBuiltinsTest, CopiesLeaveTheSourceTheOneOwner) {
  const struct {
    const char* what;
    const char* create;
    const char* copy;
  } cases[] = {{"map", "ds_map_create", "ds_map_copy"}, {"list", "ds_list_create", "ds_list_copy"}};
  for (const auto& c : cases) {
    RValue nested = call.Call("ds_map_create", {});  // the lowest free index, taken again first
    RValue source = call.Call(c.create, {});
    RValue dest = call.Call(c.create, {});
    const bool isMap = std::string(c.what) == "map";
    if (isMap) {
      call.Call("ds_map_add_map", {source, Num(1), nested});
    } else {
      call.Call("ds_list_add", {source, nested});
      call.Call("ds_list_mark_as_map", {source, Num(0)});
    }
    call.Call(c.copy, {dest, source});
    call.Call(isMap ? "ds_map_destroy" : "ds_list_destroy", {source});
    EXPECT_EQ(FindDsMap(RefIndexOf(&nested)), nullptr) << c.what << ": the source owned it";
    RValue reused = call.Call("ds_map_create", {});
    ASSERT_EQ(RefIndexOf(&reused), RefIndexOf(&nested)) << c.what;
    call.Call(isMap ? "ds_map_destroy" : "ds_list_destroy", {dest});
    EXPECT_NE(FindDsMap(RefIndexOf(&reused)), nullptr) << c.what << ": the copy destroys no other structure";
    call.Call("ds_map_destroy", {reused});
  }
}

}  // namespace
