// Effects made by name: the host a constructor script builds, the parameter
// values it carries, the parameter operations and the fx builtins.
#include "Files/Graphics/Graphics_EffectsManager.h"
#include "Files/Room/Room_Effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Files/Function/Function_Effect.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Code/RefString.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "support/LayerTestSupport.h"
#include "support/BuiltinCall.h"
#include "support/ScriptRunFixture.h"
#include "support/Values.h"

namespace {

using extest::Number;

// The constructor script does nothing but exit, so the members that the tests find on a host were
// put there by the effects manager and not by the script.
class EffectsTest : public extest::ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    EffectDefinitions_Free();
    Script("make_wobble", "exit.i");
    // A host is built by a constructor, so the script is marked as one. ScriptRecordCode takes the
    // last script in the table, so this has to follow the Script call directly.
    ScriptRecordCode()->codeFlags = static_cast<int32_t>(CODE_FLAG_CONSTRUCTOR);
    savedNames_ = ScriptNames;
    ScriptNames = {kNames, 1, 1};
    // One parameter for each form a value can take: a single float, a vector with fewer defaults
    // than elements, an int, a bool, and a sampler naming a sprite that does not exist.
    EffectsManager::AddDefinition("effect_wobble",
                                  R"({"name":"effect_wobble","type":"effect","scriptname":"make_wobble",
        "parameters":[{"name":"g_Speed","type":"float","elements":1,"default":2.5},
                      {"name":"g_Tint","type":"float","elements":4,"defaults":[1,0.5]},
                      {"name":"g_Steps","type":"int","elements":1,"default":3},
                      {"name":"g_On","type":"bool","elements":1,"default":true},
                      {"name":"g_Noise","type":"sampler","elements":1,"default":"spr_missing"}]})");
  }
  void TearDown() override {
    // The script instance and the definitions go before the base class takes down the script
    // tables, and the name list is put back because SetUp pointed it at the fixture's own array.
    EffectsManager::ForgetScriptInstance();
    EffectDefinitions_Free();
    ScriptNames = savedNames_;
    ScriptRunTest::TearDown();
  }
  static inline const char* kNames[1] = {"make_wobble"};
  ScriptNameList savedNames_;
  CCode* ScriptRecordCode() { return ScriptTable.items[ScriptTable.count - 1]->code; }
  static RValue* Member(QVObjectBase* o, const char* name) { return QVObjectBase::FindMember(o, name); }
};

TEST_F(EffectsTest, AnEffectHostCarriesTheDefaultsAsMembers) {
  FXObject* fx = EffectsManager::CreateFX("effect_wobble");
  ASSERT_NE(fx, nullptr);
  ASSERT_NE(fx->host, nullptr);
  EXPECT_EQ(fx->m_kind, OBJECT_KIND_EFFECT_HOST);
  // An effect that has not been stepped carries -1 as its last frame.
  EXPECT_EQ(fx->lastSteppedFrame, -1);
  QVObjectBase* host = fx->host;
  // One element becomes a plain number; several become an array. The two defaults 1 and 0.5 of the
  // four-element g_Tint give 1, 0.5, 0, 0.
  EXPECT_EQ(Member(host, "g_Speed")->val, 2.5);
  RValue* tint = Member(host, "g_Tint");
  ASSERT_EQ(GetRValueKind(tint), VALUE_ARRAY);
  ASSERT_EQ(tint->pArray->length, 4);
  EXPECT_EQ(tint->pArray->items[1].val, 0.5);
  EXPECT_EQ(tint->pArray->items[3].val, 0.0);
  EXPECT_EQ(GetRValueKind(Member(host, "g_Steps")), VALUE_INT32);
  EXPECT_EQ(Member(host, "g_Steps")->v32, 3);
  EXPECT_EQ(Member(host, "g_On")->v32, 1);
  // A sampler parameter holds a sprite index, looked up from the name when the host is built; -1
  // means not found.
  EXPECT_EQ(Member(host, "g_Noise")->v32, -1) << "no sprite of that name";
  EXPECT_EQ(Member(host, "kvAffectsSingleLayerOnly")->v32, 0);
  EXPECT_NE(Member(host, "@@Dispose@@"), nullptr);
}

TEST_F(EffectsTest, CreationFailsSilentlyAndSerialsWrap) {
  EXPECT_EQ(EffectsManager::CreateFX(nullptr), nullptr);
  // The prefix alone is enough to make a definition, so the failure comes one step later, when its
  // script cannot be found.
  EXPECT_EQ(EffectsManager::CreateFX("effect_nobody_wrote"), nullptr) << "no such script";
  EffectsManager::AddDefinition("odd", R"({"name":"odd","type":"neither"})");
  EXPECT_EQ(EffectsManager::CreateFX("odd"), nullptr) << "kind 0";
  // The serial is the counter plus one, kept to 31 bits: 2147483646 gives 2147483647, and the next
  // one wraps to 0.
  EffectsManager::SetSerialCounter(2147483646u);
  EXPECT_EQ(EffectsManager::CreateFX("effect_wobble")->serial, 2147483647u);
  EXPECT_EQ(EffectsManager::CreateFX("effect_wobble")->serial, 0u);
}

TEST_F(EffectsTest, ParametersAreReadAndWrittenByName) {
  FXObject* fx = EffectsManager::CreateFX("effect_wobble");
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(FilterHost::GetParameter(fx, "not_a_parameter"), nullptr);
  // Reading by name must not add the name to the variable table, or each mistyped name would stay
  // there.
  EXPECT_EQ(FindMemberId("not_a_parameter"), -1) << "an unknown name registers nothing";
  RValue seven = Number(7);
  EXPECT_TRUE(FilterHost::SetParameter(fx, "g_Speed", &seven));
  EXPECT_FALSE(FilterHost::SetParameter(fx, "g_Nothing", &seven));
  EXPECT_EQ(FilterHost::GetParameter(fx, "g_Speed")->val, 7.0);
  RValue names;
  SetRValueUndefined(&names);
  FilterHost::GetParameterNames(fx, &names);
  ASSERT_EQ(GetRValueKind(&names), VALUE_ARRAY);
  ASSERT_EQ(names.pArray->length, 5);
  // The names come in the order of the definition, so the fifth is the last one declared.
  EXPECT_EQ(extest::Text(&names.pArray->items[4]), "g_Noise");
  FreeRValue(&names);
  RValue all;
  SetRValueUndefined(&all);
  ASSERT_TRUE(FilterHost::GetParametersStruct(fx, &all));
  EXPECT_STREQ(all.pObj->m_class, "EffectParameterObject");
  EXPECT_STREQ(all.pObj->m_prototype->m_class, "[[EffectParameterObject]]");
  // The struct holds the current value 7 and not the default 2.5.
  EXPECT_EQ(Member(all.pObj, "g_Speed")->val, 7.0);
  // Set them all back from a struct: only parameters that it sets change.
  RValue two = Number(2);
  QVObjectBase::AddRValue(all.pObj, "g_Speed", &two, ERV_Default);
  QVObjectBase::AddRValue(all.pObj, "g_Other", &two, ERV_Default);
  // The struct is matched against the definition's parameters, so g_Speed reaches the host while
  // g_Other, which is no parameter, is ignored without making the call fail.
  EXPECT_TRUE(FilterHost::SetParameters(fx, all.pObj));
  EXPECT_EQ(Member(fx->host, "g_Speed")->val, 2.0);
  EXPECT_EQ(Member(fx->host, "g_Other"), nullptr);
  FreeRValue(&all);
}

TEST_F(EffectsTest, TheFxBuiltinsWorkOnTheObject) {
  RValue name;
  SetRValueString(&name, "effect_wobble");
  RValue fx;
  SetRValueUndefined(&fx);
  F_FxCreate(&fx, nullptr, nullptr, 1, &name);
  FreeRValue(&name);
  ASSERT_NE(FXObject_FromValue(&fx), nullptr);
  RValue args[4];
  args[0] = fx;
  SetRValueString(&args[1], "g_Tint");
  args[2] = Number(0.25);
  args[3] = Number(0.75);
  RValue out;
  SetRValueUndefined(&out);
  // The values start at the third argument. With two of them, 0.25 and 0.75, the parameter becomes
  // an array of exactly those, not padded to the four elements of the definition.
  F_FxSetParameter(&out, nullptr, nullptr, 4, args);
  F_FxGetParameter(&out, nullptr, nullptr, 2, args);
  ASSERT_EQ(GetRValueKind(&out), VALUE_ARRAY);
  ASSERT_EQ(out.pArray->length, 2) << "several values are set as one array";
  EXPECT_EQ(out.pArray->items[1].val, 0.75);
  // The array is released before the same slot takes the next result.
  FreeRValue(&out);
  F_FxGetName(&out, nullptr, nullptr, 1, args);
  EXPECT_EQ(extest::Text(&out), "effect_wobble");
  FreeRValue(&out);
  RValue on[2] = {fx, Number(1)};
  F_FxSetSingleLayer(&out, nullptr, nullptr, 2, on);
  F_FxGetSingleLayer(&out, nullptr, nullptr, 1, on);
  // The host keeps the flag as an int32, but the builtin answers with a real.
  EXPECT_EQ(GetRValueKind(&out), VALUE_REAL);
  EXPECT_EQ(out.val, 1.0);
  FreeRValue(&args[1]);
}

// Each builtin answers its fallback and names itself when the count or the
// effect argument is wrong; things that are merely absent answer it silently.
TEST_F(EffectsTest, RefusedCallsAnswerTheirFallbackWithTheirOwnMessage) {
  // An effect without parameters: asking it for names or for a struct is no misuse, so those cases
  // expect -1 and no message.
  EffectsManager::AddDefinition("plain", R"({"name":"plain","type":"effect","scriptname":"make_wobble"})");
  // The number is the argument count the builtin is registered with; fx_set_parameter has -1
  // because it takes a varying number of values.
  const struct {
    const char* name;
    int32_t count;
    void (*handler)(RValue*, CInstance*, CInstance*, int32_t, RValue*);
  } kBuiltins[] = {
      {"fx_create", 1, F_FxCreate},
      {"fx_get_name", 1, F_FxGetName},
      {"fx_get_parameter_names", 1, F_FxGetParameterNames},
      {"fx_get_parameter", 2, F_FxGetParameter},
      {"fx_get_parameters", 1, F_FxGetParameters},
      {"fx_get_single_layer", 1, F_FxGetSingleLayer},
      {"fx_set_parameter", -1, F_FxSetParameter},
      {"fx_set_parameters", 2, F_FxSetParameters},
      {"fx_set_single_layer", 2, F_FxSetSingleLayer},
      {"layer_set_fx", 2, F_LayerSetFx},
      {"layer_get_fx", 1, F_LayerGetFx},
      {"layer_clear_fx", 1, F_LayerClearFx},
      {"layer_enable_fx", 2, F_LayerEnableFx},
      {"layer_fx_is_enabled", 1, F_LayerFxIsEnabled},
  };
  for (const auto& b : kBuiltins) Function_Add(b.name, b.handler, b.count);
  CRoom room;
  room.Clear();
  CRoom* previous = g_CurrentRoom;
  g_CurrentRoom = &room;
  test::LayerWithId(&room, 1, LAYER_TYPE_ROOM)->m_pName = DuplicateString("Ground");
  auto value = [](FXObject* fx) {
    RValue v;
    v.pObj = fx;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
  };
  const RValue fx = value(EffectsManager::CreateFX("effect_wobble"));
  const RValue bare = value(EffectsManager::CreateFX("plain"));
  ASSERT_NE(fx.pObj, nullptr);
  ASSERT_NE(bare.pObj, nullptr);
  const RValue five = test::Real(5);
  RValue speed = test::StringValue("g_Speed"), ground = test::StringValue("ground"),
         nowhere = test::StringValue("nowhere"), nothing = test::StringValue("effect_nobody_wrote");
  // Each row gives a call, the answer it must return and the error it must raise, where an empty
  // text means a silent refusal. The fallback is -1 except for fx_get_single_layer, which answers
  // 0, and layer_fx_is_enabled, which answers 1, so a missing layer or effect counts as enabled.
  const struct {
    const char* name;
    std::vector<RValue> args;
    double result;
    const char* error;
  } kCases[] = {
      {"fx_create", {}, -1, "fx_create() - wrong number of arguments"},
      {"fx_create", {nothing}, -1, ""},
      {"fx_get_name", {}, -1, "fx_get_name() - wrong number of arguments"},
      {"fx_get_name", {five}, -1, "fx_get_name() - parameter should be an FX object"},
      {"fx_get_parameter_names", {}, -1, "fx_get_parameter_names() - wrong number of arguments"},
      {"fx_get_parameter_names", {five}, -1, "fx_get_parameter_names() - parameter should be an FX object"},
      {"fx_get_parameter_names", {bare}, -1, ""},
      {"fx_get_parameter", {fx}, -1, "fx_get_parameter() - wrong number of arguments"},
      {"fx_get_parameter", {five, speed}, -1, "fx_get_parameter() - first parameter should be an FX object"},
      {"fx_get_parameters", {}, -1, "fx_get_parameters() - wrong number of arguments"},
      {"fx_get_parameters", {five}, -1, "fx_get_parameters() - parameter should be an FX object"},
      {"fx_get_parameters", {bare}, -1, ""},
      {"fx_get_single_layer", {}, 0, "fx_get_single_layer() - wrong number of arguments"},
      {"fx_get_single_layer", {five}, 0, "fx_get_single_layer() - parameter should be an FX object"},
      {"fx_set_parameter", {fx, speed}, -1, "fx_set_parameter() - wrong number of arguments"},
      {"fx_set_parameter", {five, speed, five}, -1, "fx_set_parameter() - first parameter should be an FX object"},
      {"fx_set_parameters", {fx}, -1, "fx_set_parameters() - wrong number of arguments"},
      {"fx_set_parameters", {five, fx}, -1, "fx_set_parameters() - first parameter should be an FX object"},
      {"fx_set_parameters", {fx, five}, -1, "fx_set_parameters() - second parameter should be a parameter struct"},
      {"fx_set_single_layer", {fx}, -1, "fx_set_single_layer() - wrong number of arguments"},
      {"fx_set_single_layer", {five, five}, -1, "fx_set_single_layer() - first parameter should be an FX object"},
      {"layer_set_fx", {ground}, -1, "layer_set_fx() - wrong number of arguments"},
      {"layer_set_fx", {ground, five}, -1, "layer_set_fx() - second parameter should be an FX object"},
      {"layer_get_fx", {}, -1, "layer_get_fx() - wrong number of arguments"},
      {"layer_get_fx", {ground}, -1, ""},
      {"layer_clear_fx", {}, -1, "layer_clear_fx() - wrong number of arguments"},
      {"layer_enable_fx", {ground}, -1, "layer_enable_fx() - wrong number of arguments"},
      {"layer_fx_is_enabled", {}, 1, "layer_fx_is_enabled() - wrong number of arguments"},
      {"layer_fx_is_enabled", {nowhere}, 1, ""},
      {"layer_fx_is_enabled", {ground}, 1, ""},
  };
  test::BuiltinCaller caller;
  for (const auto& c : kCases) {
    // Copies the slots, not the strings. The strings belong to the originals above, which are
    // freed once after the loop.
    std::vector<RValue> args = c.args;
    BuiltinFunction* entry = nullptr;
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(c.name, &id)) << c.name;
    entry = &g_BuiltinTable[id];
    RValue result;
    SetRValueUndefined(&result);
    BuiltinFunction* saved = g_pCurrentBuiltin;
    // The handler is called directly and not through the script runner, so the current builtin is
    // set around the call by hand and put back afterwards.
    g_pCurrentBuiltin = entry;
    // With no arguments the handler gets a null array, so it has to check the count before it
    // reads any of them.
    entry->handler(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.empty() ? nullptr : args.data());
    g_pCurrentBuiltin = saved;
    EXPECT_EQ(GetRValueKind(&result), VALUE_REAL) << c.name << " with " << args.size();
    EXPECT_EQ(RValueToReal(&result), c.result) << c.name << " with " << args.size();
    // Taking the errors also empties them, so a message from one row cannot show up in a silent
    // row after it.
    EXPECT_EQ(caller.TakeErrors(), c.error) << c.name << " with " << args.size();
    FreeRValue(&result);
  }
  EXPECT_EQ(room.effectLayerIds.count, 0) << "no refused call reached the room";
  for (RValue* v : {&speed, &ground, &nowhere, &nothing}) FreeRValue(v);
  g_CurrentRoom = previous;
  room.FreeContents();
}

// Host methods that count their calls by name.
std::map<std::string, int>& Calls() {
  static std::map<std::string, int> calls;
  return calls;
}
void CountStep(RValue*, CInstance*, CInstance*, int32_t, RValue*) { ++Calls()["step"]; }
void CountRoomStart(RValue*, CInstance*, CInstance*, int32_t, RValue*) { ++Calls()["room_start"]; }
// Gives the host a method backed by a native function, under the name by which the manager looks
// for its events. A member of the same name that is already there is replaced for this host alone,
// so other effects made from the same definition are not counted.
void Method(QVObjectBase* host, const char* name, void (*f)(RValue*, CInstance*, CInstance*, int32_t, RValue*)) {
  auto* function = new FunctionObject();
  function->m_builtin = reinterpret_cast<void*>(f);
  QVObjectBase::AddObject(host, name, function, ERV_Default);
}

// Layers 1 and 2 share one effect object, and hidden layer 3 has its own. The counters tell events
// that belong to the object from events that belong to the layer.
TEST_F(EffectsTest, ASharedEffectStepsOnceAFrameAndHearsRoomStartPerLayer) {
  Calls().clear();
  CRoom room;
  room.Clear();
  CRoom* previous = g_CurrentRoom;
  g_CurrentRoom = &room;
  CLayer* a = test::LayerWithId(&room, 1, LAYER_TYPE_ROOM);
  CLayer* b = test::LayerWithId(&room, 2, LAYER_TYPE_ROOM);
  CLayer* hidden = test::LayerWithId(&room, 3, LAYER_TYPE_ROOM);
  FXObject* fx = EffectsManager::CreateFX("effect_wobble");
  FXObject* other = EffectsManager::CreateFX("effect_wobble");
  ASSERT_NE(other, nullptr);
  Method(fx->host, "step", CountStep);
  Method(fx->host, "room_start", CountRoomStart);
  Method(other->host, "step", CountStep);
  RValue fxValue, args[2];
  fxValue.pObj = fx;
  fxValue.flags = 0;
  fxValue.kind = VALUE_OBJECT;
  RValue out;
  SetRValueUndefined(&out);
  for (int32_t id : {1, 2}) {
    args[0] = Number(id);
    args[1] = fxValue;
    F_LayerSetFx(&out, nullptr, nullptr, 2, args);
  }
  test::SetLayerFX(hidden, other);
  // SetLayerFX sets the layer's effect without telling the room, so the layer is listed by hand.
  // The builtin used for layers 1 and 2 does both, which makes three entries.
  room.AddEffectLayer(3);
  hidden->m_visible = false;
  EXPECT_EQ(room.effectLayerIds.count, 3);
  EffectsManager::Step();
  EffectsManager::Step();
  // Layers 1 and 2 both reach the shared effect in each step, so counting by layer would give 4.
  EXPECT_EQ(Calls()["step"], 2) << "once per frame, the hidden layer not at all";
  // A disabled layer is not stepped, and its switch follows the request at the step.
  args[0] = Number(1);
  args[1] = Number(0);
  F_LayerEnableFx(&out, nullptr, nullptr, 2, args);
  // The builtin records a request; the switch itself still reads true until the next step takes
  // the request over.
  EXPECT_TRUE(a->m_effectEnabled);
  // Takes the effect off layer 2 as well. Otherwise the shared effect would still be stepped
  // through that layer and the count would go to 3, hiding whether layer 1 was left out.
  test::SetLayerFX(b, nullptr);
  EffectsManager::Step();
  EXPECT_FALSE(a->m_effectEnabled);
  EXPECT_EQ(Calls()["step"], 2);
  F_LayerFxIsEnabled(&out, nullptr, nullptr, 1, args);
  EXPECT_EQ(out.val, 0.0);
  test::SetLayerFX(b, fx);
  // Layer 1 is still disabled here and yet is counted, so being disabled stops the steps but not
  // the room events.
  EffectsManager::CallHostEvent("room_start");
  EXPECT_EQ(Calls()["room_start"], 2) << "once per layer";
  F_LayerGetFx(&out, nullptr, nullptr, 1, args);
  EXPECT_EQ(FXObject_FromValue(&out), fx);
  F_LayerClearFx(&out, nullptr, nullptr, 1, args);
  EXPECT_EQ(Layer_GetFX(a), nullptr);
  ASSERT_EQ(room.effectLayerIds.count, 2) << "a cleared layer leaves the room's effect list";
  // The list 1, 2, 3 loses its first entry by moving the last one over it, which leaves 3, 2. The
  // order of the ids is therefore not kept.
  EXPECT_EQ(room.effectLayerIds.items[0], 3) << "the last entry takes its place";
  // Layer 2 still holds it: through its script reference, which stays rooted.
  LayerScriptRef* holder = b->m_pScriptRef;
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(Layer_GetFX(b), fx);
  EXPECT_TRUE(GC_IsRooted(holder));
  g_CurrentRoom = previous;
  room.FreeContents();
  // Freeing the room unroots the reference and clears its layer pointer, so a script that still
  // holds it cannot reach the freed layer. The layer pointers above must not be used from here on.
  EXPECT_FALSE(GC_IsRooted(holder));
  EXPECT_EQ(holder->m_pLayer, nullptr);
}

// Init goes through the rooms in the room table and, for a layer whose name has the effect prefix,
// looks for the definition with an underscore in front: the layer "effect_glow" gets
// "_effect_glow". Clear undoes this.
TEST_F(EffectsTest, GameStartGivesPrefixedLayersTheirEffectAndGameEndTakesThem) {
  EffectsManager::AddDefinition("_effect_glow",
                                R"({"name":"_effect_glow","type":"effect","scriptname":"make_wobble"})");
  auto* room = new CRoom();
  room->Clear();
  RoomList_SetLength(&RoomTable.rooms, 1);
  RoomTable.rooms.items[0] = room;
  CLayer* glow = test::LayerWithId(room, 5, LAYER_TYPE_ROOM);
  glow->m_pName = DuplicateString("effect_glow");
  CLayer* plain = test::LayerWithId(room, 6, LAYER_TYPE_ROOM);
  // This name has no effect prefix, so the layer must stay without one.
  plain->m_pName = DuplicateString("background");
  CLayer* held = test::LayerWithId(room, 7, LAYER_TYPE_ROOM);
  held->m_pName = DuplicateString("effect_glow");
  FXObject* mine = EffectsManager::CreateFX("effect_wobble");
  test::SetLayerFX(held, mine);
  EffectsManager::Init();
  EXPECT_TRUE(EffectsManager::Initialised());
  ASSERT_NE(Layer_GetFX(glow), nullptr);
  auto* fx = static_cast<FXObject*>(Layer_GetFX(glow));
  EXPECT_STREQ(fx->definition->name, "_effect_glow");
  EXPECT_EQ(Member(fx->host, "kvAffectsSingleLayerOnly")->v32, 0);
  EXPECT_EQ(Layer_GetFX(plain), nullptr);
  EXPECT_EQ(Layer_GetFX(held), mine) << "a layer that holds an effect keeps it";
  // Just the layer that Init filled is listed. The held layer got its effect through SetLayerFX,
  // which does not touch the room's list, and Init passes over it.
  ASSERT_EQ(room->effectLayerIds.count, 1);
  EXPECT_EQ(room->effectLayerIds.items[0], 5);
  EXPECT_NE(EffectsManager::ScriptInstance(), nullptr);
  EffectsManager::Clear();
  EXPECT_FALSE(EffectsManager::Initialised());
  EXPECT_EQ(Layer_GetFX(glow), nullptr);
  EXPECT_EQ(room->effectLayerIds.count, 0);
  RoomList_Clear(&RoomTable.rooms);
}

// The result rises from 0 to the value's own size over each period. For 2.0 the period is 1 / 2 =
// 0.5 s; 1.3 s is 0.3 s into the third repeat, and 0.3 * 2 = 0.6. A negative value runs the same
// way with its sign kept.
TEST(FilterTimeModulation, ValuesRunOverTheirPeriod) {
  EXPECT_NEAR(FilterHost_TimeModulate(2.0, 1.0, 1.3), 0.6, 1e-9) << "period 0.5 s";
  EXPECT_NEAR(FilterHost_TimeModulate(-2.0, 1.0, 1.3), -0.6, 1e-9);
  // A factor of 0 turns the modulation off and returns the value as it is. A value of 0 would have
  // no finite period, so it gives 0.
  EXPECT_EQ(FilterHost_TimeModulate(2.0, 0.0, 1.3), 2.0);
  EXPECT_EQ(FilterHost_TimeModulate(0.0, 1.0, 1.3), 0.0);
}

// A device shader with four uniforms in one buffer, for the filter's writes.
struct UniformShader {
  uint8_t bytes[64] = {};
  ShaderConstantBuffer buffer;
  ShaderUniform uniforms[4];
  D3DShader shader;
  UniformShader() {
    char* names[4] = {const_cast<char*>("kv_pTime"), const_cast<char*>("kv_pSurfaceDimensions"),
                      const_cast<char*>("_kv_pPreMultiplyAlpha"), const_cast<char*>("g_Amount")};
    const uint32_t sizes[4] = {4, 8, 4, 4};
    // Uniform i starts at byte 16 * i, so the four lie at 0, 16, 32 and 48 and fill the 64 bytes.
    // Both the pointer and the offset have to agree with this, since At reads from the same
    // places.
    for (int i = 0; i < 4; ++i) uniforms[i] = {names[i], bytes + 16 * i, 0, 16u * i, sizes[i], 0, 4, 1, 0};
    buffer.size = 64;
    buffer.copy = bytes;
    shader.buffers = &buffer;
    shader.bufferCount = 1;
    shader.uniforms = uniforms;
    shader.uniformCount = 4;
  }
  // The buffer's copy points into this object's own bytes, so it is taken out before the members
  // are destroyed and the buffer cannot treat it as memory of its own.
  ~UniformShader() { buffer.copy = nullptr; }
  // Reads float k of uniform i, so At(1, 0) is the first surface dimension. Copying the bytes
  // avoids reading them through a float pointer.
  float At(int i, int k = 0) const {
    float f;
    memcpy(&f, bytes + 16 * i + 4 * k, 4);
    return f;
  }
};
// The lookup function below captures nothing, so it reaches the test's shader through this
// pointer.
UniformShader* s_Shader = nullptr;

TEST_F(EffectsTest, AFilterHostFindsItsUniformsAndWritesThem) {
  UniformShader shader;
  s_Shader = &shader;
  g_FilterShaderLookup = [](const char* name) -> D3DShader* {
    return strcmp(name, "_filter_glow_shader") == 0 ? &s_Shader->shader : nullptr;
  };
  EffectsManager::AddDefinition("_filter_glow", R"({"name":"_filter_glow","type":"filter","parameters":[
      {"name":"g_Amount","type":"float","elements":1,"default":2.0,"convertValueToTimeModulated":1.0}]})");
  EXPECT_EQ(EffectsManager::CreateFX("_filter_other"), nullptr) << "no shader of that name";
  FXObject* fx = EffectsManager::CreateFX("_filter_glow");
  ASSERT_NE(fx, nullptr);
  ASSERT_EQ(fx->host->m_kind, OBJECT_KIND_FILTER_HOST);
  auto* host = static_cast<FilterHost*>(fx->host);
  EXPECT_STREQ(host->m_class, "FilterHost");
  EXPECT_EQ(host->builtinUniforms[0], -1) << "kv_vTime is missing";
  // These handles are indexes into the shader's uniform table: kv_pTime is 0, the alpha switch 2
  // and g_Amount 3. A uniform that the shader does not have gets -1, which the write must pass
  // over.
  EXPECT_EQ(host->builtinUniforms[1], 0);
  EXPECT_EQ(host->builtinUniforms[5], 2) << "found under its underscore name";
  EXPECT_EQ(host->parameterHandles[0], 3);
  // A new filter holds no temporary surface yet.
  EXPECT_EQ(host->surface, -1);
  for (const char* m : {"cleanup", "step", "layer_begin", "layer_end", "room_start", "room_end", "@@Dispose@@"})
    EXPECT_NE(Member(host, m), nullptr) << m;
  // The elapsed time is in microseconds, so this is 1.3 seconds in the shader.
  host->elapsed = 1300000;
  D3DShader* before = g_CurrentShaderView.shader;
  g_CurrentShaderView.shader = &shader.shader;
  host->WriteUniforms(64, 0, 3, 4, true);
  EXPECT_FLOAT_EQ(shader.At(0), 1.3f);
  EXPECT_FLOAT_EQ(shader.At(1, 0), 64.0f);
  EXPECT_FLOAT_EQ(shader.At(2), 1.0f) << "single-layer mode";
  // g_Amount was declared with a time conversion of 1.0, so its value 2.0 is not written as it is
  // but goes through the modulation: 1.3 s gives 0.6.
  EXPECT_NEAR(shader.At(3), 0.6f, 1e-6);
  host->WriteUniforms(64, 64, 0, 0, false);
  EXPECT_FLOAT_EQ(shader.At(2), 0.0f);
  g_CurrentShaderView.shader = before;
  // The shader is a local of this test, so the lookup must not stay installed once it is gone.
  g_FilterShaderLookup = nullptr;
}

}  // namespace
