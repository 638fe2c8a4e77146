#pragma once
// A loaded world of two rooms (room 0 entered, room 1 only an asset) and
// two objects ("parent" and its "child"), with the layer group registered:
// builtins are called by name as the interpreter calls them, their results
// released when the test ends.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_State.h"
#include "Files/Function/Function_Layer.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_TilemapDraw.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/RoomWorld.h"
#include "support/Values.h"

namespace test {

class LayerBuiltinWorld : public RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    RoomDef other;
    other.name = "rm_other";
    ASSERT_TRUE(LoadWorld({Named("parent"), Named("child", 0)}, {RoomDef{}, other}, {0, 1}));
    Function_ResetRegistry();
    InitLayerFunctions();
    room_ = Enter(0);
    ASSERT_NE(room_, nullptr);
    ConsoleCapture::Clear();
    // After the load, which sets the reporting up for its own run.
    caller_.emplace();
  }
  void TearDown() override {
    caller_.reset();
    for (RValue& v : held_) FreeRValue(&v);
    g_LayerSystem.targetRoom = -1;
    g_LayerDepthForced = false;
    g_LayerForcedDepth = 0;
    g_TilemapGlobalMask = 0x7FFFFFFFu;
    Function_ResetRegistry();
    RoomWorld::TearDown();
  }
  // name(args) as the interpreter calls it; the result is released at the end.
  RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    int32_t id = -1;
    RValue result;
    SetRValueUndefined(&result);
    if (!Function_Find(name, &id)) {
      ADD_FAILURE() << name << " is not registered";
      return result;
    }
    BuiltinFunction* saved = g_pCurrentBuiltin;
    g_pCurrentBuiltin = &g_BuiltinTable[id];
    g_BuiltinTable[id].handler(&result, self, self, static_cast<int32_t>(args.size()),
                               args.empty() ? nullptr : args.data());
    g_pCurrentBuiltin = saved;
    held_.push_back(result);
    return result;
  }
  double Num(const char* name, std::vector<RValue> args) {
    const RValue r = Call(name, std::move(args));
    EXPECT_TRUE(r.kind == VALUE_REAL || r.kind == VALUE_BOOL) << name << " gave kind " << r.kind;
    return RValueToReal(&r);
  }
  RValue Text(const char* text) {
    held_.push_back(StringValue(text));
    return held_.back();
  }
  // The runtime errors raised since the last look, joined by '|'.
  std::string Errors() { return caller_->TakeErrors(); }
  static RValue LayerRef(const CLayer* layer) { return test::Ref(RefKind::Layer, layer->m_id); }
  static std::string Console() {
    std::string text = ConsoleCapture::Text();
    ConsoleCapture::Clear();
    return text;
  }
  static std::vector<int32_t> RefIndices(const RValue& array) {
    std::vector<int32_t> out;
    if (array.kind != VALUE_ARRAY) return out;
    for (int32_t i = 0; i < array.pArray->length; ++i) {
      const RValue& item = array.pArray->items[i];
      out.push_back(item.kind == VALUE_REF ? RefIndexOf(&item) : static_cast<int32_t>(item.val));
    }
    return out;
  }
  CLayer* NewLayer(int32_t depth, const char* name, CRoom* room = nullptr) {
    return Layer_Create(room != nullptr ? room : room_, depth, name, LAYER_TYPE_ROOM);
  }
  CInstance* InstanceOn(CLayer* layer, int32_t object = 0) {
    CInstance* i = Room_CreateInstanceAtDepth(-999999, object, 0, 0);
    Layer_DetachInstance(room_, i);
    Layer_AddInstance(room_, layer, i, 0);
    return i;
  }

  CRoom* room_ = nullptr;
  std::optional<BuiltinCaller> caller_;
  std::vector<RValue> held_;
};

}  // namespace test
