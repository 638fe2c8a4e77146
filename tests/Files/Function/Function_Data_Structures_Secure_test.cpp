// Secure ds_map files and buffers: the machine-bound header, the Base64 of
// the JSON text, and loads that refuse anything another machine wrote.
#include "Files/Function/Function_Data_Structures_Secure.h"
#include "Files/Function/Function_Json.h"

#include <gtest/gtest.h>

#include <string>

#include "Files/Function/Function_Data_Structures.h"
#include "Host/Shell/MachineId.h"
#include "support/AsyncEventFixture.h"

namespace {

class SecureMapTest : public asynctest::AsyncEventTest {
 protected:
  void SetUp() override {
    AsyncEventTest::SetUp();
    DS_InitFunctions();
    UseMachine("4f1c0d2e9a8b7c6d5e4f3a2b1c0d9e8f");
  }
  void TearDown() override {
    host::shell::SetMachineIdFile(nullptr);
    AsyncEventTest::TearDown();
  }
  void UseMachine(const std::string& id) {
    Put(root_ / "machine-id", id + "\n");
    host::shell::SetMachineIdFile((root_ / "machine-id").c_str());
  }
  static std::string Header() {
    char* h = BuildSecureHeader();
    std::string s(h);
    MemoryManager::Free(h);
    return s;
  }
  int32_t MapOf(RValue r) {
    EXPECT_EQ(GetRValueKind(&r), VALUE_REF);
    EXPECT_EQ(RefTypeOf(&r), RefKind::DsMap);
    return RefIndexOf(&r);
  }
  static std::string JsonOf(int32_t map) {
    char* text = nullptr;
    DSMapToJsonString(map, &text);
    std::string s = text != nullptr ? text : "<none>";
    MemoryManager::Free(text);
    return s;
  }
  // A map with a number, a text, a nested list and a nested map.
  int32_t RichMap() {
    const double map = call.Number("ds_map_create", {});
    const double list = call.Number("ds_list_create", {});
    const double inner = call.Number("ds_map_create", {});
    call.Call("ds_list_add", {N(list), N(1), S("two")});
    call.Call("ds_map_add", {N(inner), S("k"), N(3)});
    call.Call("ds_map_add", {N(map), S("n"), N(5)});
    call.Call("ds_map_add", {N(map), S("s"), S("text")});
    call.Call("ds_map_add_list", {N(map), S("list"), N(list)});
    call.Call("ds_map_add_map", {N(map), S("map"), N(inner)});
    return static_cast<int32_t>(map);
  }
};

TEST_F(SecureMapTest, HeaderIsEightyHexDigitsBoundToTheMachine) {
  const std::string here = Header();
  ASSERT_EQ(here.size(), 80u);
  EXPECT_EQ(here.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(Header(), here);
  UseMachine("0000ffff0000ffff0000ffff0000ffff");
  EXPECT_NE(Header(), here);
  host::shell::SetMachineIdFile((root_ / "no-such-file").c_str());
  EXPECT_NE(Header(), here);
  char* id = nullptr;
  GetMachineId(&id);
  EXPECT_STREQ(id, "NOT SUPPORTED");
  MemoryManager::Free(id);
}

TEST_F(SecureMapTest, EmptyMapSavesAsHeaderAndBase64OfItsJsonWithTheZeroByte) {
  const double map = call.Number("ds_map_create", {});
  EXPECT_EQ(call.Number("ds_map_secure_save", {N(map), S("empty.sav")}), 0);
  EXPECT_EQ(Get(save_ / "empty.sav"), Header() + "eyB9AA==");  // "{ }" and its zero byte
  // A dead map is reported and saved the same way.
  EXPECT_EQ(call.Number("ds_map_secure_save", {N(40), S("dead.sav")}), 0);
  EXPECT_NE(call.TakeErrors().find("invalid reference to (ds_map)"), std::string::npos);
  EXPECT_EQ(Get(save_ / "dead.sav"), Header() + "eyB9AA==");
}

TEST_F(SecureMapTest, NestedMapsAndListsRoundTripThroughFileAndBuffer) {
  const int32_t map = RichMap();
  const std::string before = JsonOf(map);
  call.Number("ds_map_secure_save", {N(map), S("rich.sav")});
  const int32_t loaded = MapOf(call.Call("ds_map_secure_load", {S("rich.sav")}));
  ASSERT_GE(loaded, 0);
  EXPECT_NE(loaded, map);
  EXPECT_EQ(JsonOf(loaded), before);
  EXPECT_EQ(JsonOf(map), before);

  const int32_t b = NewBuffer(0, BUFFER_GROW);
  EXPECT_EQ(call.Number("ds_map_secure_save_buffer", {N(map), B(b)}), 0);
  EXPECT_GT(Buf(b)->position, 80);
  // Left after the data, the position finds no header.
  EXPECT_EQ(MapOf(call.Call("ds_map_secure_load_buffer", {B(b)})), -1);
  Buf(b)->Seek(BUFFER_SEEK_START, 0);
  const int32_t fromBuffer = MapOf(call.Call("ds_map_secure_load_buffer", {B(b)}));
  ASSERT_GE(fromBuffer, 0);
  EXPECT_EQ(JsonOf(fromBuffer), before);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(SecureMapTest, ContentOfAnotherMachineOrEditedOrShortDoesNotLoad) {
  const int32_t map = RichMap();
  call.Number("ds_map_secure_save", {N(map), S("good.sav")});
  const std::string good = Get(save_ / "good.sav");
  std::string edited = good;
  edited[5] = edited[5] == 'a' ? 'b' : 'a';
  Put(save_ / "edited.sav", edited);
  Put(save_ / "short.sav", good.substr(0, 79));
  Put(save_ / "notjson.sav", good.substr(0, 80) + "bm90IGpzb24A");  // "not json"
  for (const char* name : {"edited.sav", "short.sav", "notjson.sav", "missing.sav"}) {
    EXPECT_EQ(MapOf(call.Call("ds_map_secure_load", {S(name)})), -1) << name;
  }
  UseMachine("another-machine");
  EXPECT_EQ(MapOf(call.Call("ds_map_secure_load", {S("good.sav")})), -1);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(SecureMapTest, BufferWritesGiveTheBuffersCodeAndFailedFileWritesAreTold) {
  const double map = call.Number("ds_map_create", {});
  const int32_t small = NewBuffer(10, BUFFER_FIXED);
  EXPECT_EQ(call.Number("ds_map_secure_save_buffer", {N(map), B(small)}), BUFFER_NO_ROOM);
  EXPECT_EQ(Buf(small)->usedSize, 0);
  EXPECT_EQ(call.Number("ds_map_secure_save_buffer", {N(map), N(99)}), -1);
  EXPECT_EQ(call.TakeErrors(), "Illegal Buffer Index 99");

  std::filesystem::create_directories(save_ / "taken.sav");
  test::ConsoleCapture::Clear();
  EXPECT_EQ(call.Number("ds_map_secure_save", {N(map), S("taken.sav")}), 0);
  EXPECT_TRUE(test::ConsoleCapture::Contains("ds_map_secure_save: could not write taken.sav\n"));
}

}  // namespace
