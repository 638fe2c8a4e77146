#pragma once
// The resource builtin group registered on a fresh object layer, called by
// name, with the asset stores its builtins read emptied before and after.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Game/Game_InlineChunks.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Sound/Audio_Interface.h"
#include "support/AudioLayerGuard.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Tags/TagManager.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/InstanceWorld.h"
#include "support/StateGuard.h"
#include "support/Values.h"

namespace test {

class ResourceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Forget();
    Function_ResetRegistry();
    Resource_InitFunctions();
  }
  void TearDown() override {
    for (RValue& v : held_) FreeRValue(&v);
    held_.clear();
    Forget();
    Function_ResetRegistry();
  }
  static void Forget() {
    Path_FreeAll();
    TimeLine_Free();
    InlineChunks_Free();
    TagManager::Free();
    g_SpriteTable = SpriteTableRecord{};
  }

  // The result of name(args...); the arguments are released after the call
  // and the result when the test ends.
  RValue Call(const char* name, std::initializer_list<RValue> args) {
    std::vector<RValue> list(args);
    RValue r = caller_.Call(name, args);
    for (RValue& v : list) FreeRValue(&v);
    held_.push_back(r);
    return r;
  }
  double Number(const char* name, std::initializer_list<RValue> args) {
    const RValue r = Call(name, args);
    return RValueToReal(&r);
  }
  std::string Text(const char* name, std::initializer_list<RValue> args) {
    const RValue r = Call(name, args);
    return GetRValueKind(&r) == VALUE_STRING && r.pRefString != nullptr ? r.pRefString->Text() : "<not a string>";
  }
  // The indices of an array of references (-2 for an element that is none).
  static std::vector<int64_t> RefIndices(const RValue& array) {
    std::vector<int64_t> out;
    if (GetRValueKind(&array) != VALUE_ARRAY || array.pArray == nullptr) return out;
    for (int32_t i = 0; i < array.pArray->length; ++i) {
      const RValue& item = array.pArray->items[i];
      out.push_back(GetRValueKind(&item) == VALUE_REF ? RefIndexOf(&item) : -2);
    }
    return out;
  }
  std::string Errors() { return caller_.TakeErrors(); }
  // A new array value holding the items (taken, not copied).
  static RValue ArrayOf(std::initializer_list<RValue> items) {
    RValue v;
    v.pArray = AllocScriptArray();
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    ResizeRValueArray(v.pArray, static_cast<int32_t>(items.size()));
    int32_t i = 0;
    for (const RValue& item : items) v.pArray->items[i++] = item;
    return v;
  }

  StateGuard guard_;
  InstanceWorld world_;
  BuiltinCaller caller_;
  ConsoleCapture console_;
  std::vector<RValue> held_;

 private:
  test::AudioLayerGuard audioGuard_;
};

}  // namespace test
