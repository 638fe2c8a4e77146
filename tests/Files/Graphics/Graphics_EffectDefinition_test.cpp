// Effect definitions: the JSON schema, the value forms of defaults and
// limits, sampler options, and the lookup that makes definitions on demand.
#include "Files/Graphics/Graphics_EffectDefinition.h"

#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "support/ConsoleCapture.h"
#include "support/ObjectTestSupport.h"
#include "support/Values.h"

namespace {

// Definitions live in the global g_EffectDefinitions, so it is emptied before and after each test
// to keep one test's names out of the next.
class EffectDefinitionTest : public objtest::ObjectLayerTest {
 protected:
  void SetUp() override {
    ObjectLayerTest::SetUp();
    EffectDefinitions_Free();
  }
  void TearDown() override {
    EffectDefinitions_Free();
    ObjectLayerTest::TearDown();
  }
  // The one parameter of a filter whose parameter object is the text.
  const EffectParameter& Parameter(const std::string& object) {
    EffectsManager::AddDefinition("f", (R"({"name":"f","type":"filter","parameters":[)" + object + "]}").c_str());
    const EffectDefinition* d = g_EffectDefinitions.at("f");
    EXPECT_EQ(d->parameterCount, 1);
    return d->parameters[0];
  }
  test::ConsoleCapture console;
};

TEST_F(EffectDefinitionTest, DefinitionFieldsComeFromTheJson) {
  // The table key is the record's name, while the definition's own name comes from the JSON. A
  // filter without a shader name gets its own name plus "_shader", hence json_name_shader and not
  // record_name_shader.
  EffectsManager::AddDefinition("record_name", R"({"name":"json_name","displayname":"Shown","type":"filter",
      "parameters":[{"name":"g_Amount","displayname":"Amount","type":"float","elements":1,"default":0.5,
                     "min":0,"max":[2],"convertValueToTimeModulated":1.5}, 7,
                    {"name":"g_Count","type":"int","elements":2,"defaults":[3]}]})");
  const EffectDefinition* d = g_EffectDefinitions.at("record_name");
  EXPECT_STREQ(d->name, "json_name");
  EXPECT_STREQ(d->displayName, "Shown");
  EXPECT_EQ(d->kind, kEffectKindFilter);
  EXPECT_STREQ(d->shaderOrScript, "json_name_shader");
  ASSERT_EQ(d->parameterCount, 2) << "the entry that is no object is dropped";
  EXPECT_NE(console.All().find("Malformed parameter in filter/effect json_name\n"), std::string::npos);
  const EffectParameter& a = d->parameters[0];
  EXPECT_STREQ(a.name, "g_Amount");
  EXPECT_EQ(a.type, kEffectParamFloat);
  EXPECT_FLOAT_EQ(a.timeModulation, 1.5f);
  ASSERT_NE(a.defaults, nullptr);
  EXPECT_FLOAT_EQ(a.defaults[0].f, 0.5f);
  EXPECT_FLOAT_EQ(a.minimum[0].f, 0.0f);
  EXPECT_FLOAT_EQ(a.maximum[0].f, 2.0f);
  const EffectParameter& c = d->parameters[1];
  EXPECT_STREQ(c.name, "g_Count");
  ASSERT_NE(c.defaults, nullptr);
  // Two elements but one entry in the array: the values become 3 and 0.
  EXPECT_EQ(c.defaults[0].i, 3);
  EXPECT_EQ(c.defaults[1].i, 0) << "entries past the array are zero";
  // An effect takes its script from "scriptname", in the same field that holds a filter's shader
  // name.
  EffectsManager::AddDefinition("e", R"({"name":"e","type":"effect","scriptname":"MakeWobble"})");
  EXPECT_EQ(g_EffectDefinitions.at("e")->kind, kEffectKindEffect);
  EXPECT_STREQ(g_EffectDefinitions.at("e")->shaderOrScript, "MakeWobble");
}

TEST_F(EffectDefinitionTest, DefaultsTakeTheirFormByElementsAndArraySize) {
  const EffectParameter& vec = Parameter(R"({"name":"c","type":"float","elements":4,"defaults":[1,0,0]})");
  ASSERT_NE(vec.defaults, nullptr);
  const float want[4] = {1, 0, 0, 0};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(vec.defaults[i].f, want[i]) << i;
  // A vector needs an array. A bare 0.5 for two elements is not spread over both and leaves the
  // defaults null.
  EXPECT_EQ(Parameter(R"({"name":"c","type":"float","elements":2,"default":0.5})").defaults, nullptr)
      << "a scalar fills only a single value";
  // The number of values is elements times arraysize, 2 * 3 = 6, so index 5 holds the sixth entry
  // and the seventh lies beyond them.
  const EffectParameter& arr =
      Parameter(R"({"name":"c","type":"int","elements":2,"arraysize":3,"default":[1,2,3,4,5,6,7]})");
  ASSERT_NE(arr.defaults, nullptr);
  EXPECT_EQ(arr.defaults[5].i, 6);
  const EffectParameter& flag = Parameter(R"({"name":"b","type":"bool","elements":1,"defaults":true,"min":[1]})");
  ASSERT_NE(flag.defaults, nullptr);
  EXPECT_EQ(flag.defaults[0].b, 1);
  ASSERT_NE(flag.minimum, nullptr);
  // The limits are allocated for a bool too, but the 1 given as "min" is not taken over.
  EXPECT_EQ(flag.minimum[0].b, 0) << "limits of a bool stay zero";
  // A size that cannot be held is refused, not allocated.
  const EffectParameter& huge =
      Parameter(R"({"name":"h","type":"float","elements":2147483647,"arraysize":2147483647,"defaults":[1]})");
  EXPECT_EQ(huge.defaults, nullptr);
  EXPECT_EQ(Parameter(R"({"name":"n","type":"float","elements":-4,"defaults":[1]})").defaults, nullptr);
}

TEST_F(EffectDefinitionTest, SamplerOptionsSetTheirFlagsOnSamplersOnly) {
  // Options are split at the bars, and the unknown "x" is passed over without spoiling the other
  // two. The same text on a float sets neither flag.
  const EffectParameter& s =
      Parameter(R"({"name":"tex","type":"sampler","elements":1,"default":"spr_noise","options":"repeat|filter|x"})");
  EXPECT_EQ(s.repeat, 1);
  EXPECT_EQ(s.filter, 1);
  ASSERT_NE(s.defaults, nullptr);
  EXPECT_STREQ(s.defaults[0].s, "spr_noise");
  const EffectParameter& f = Parameter(R"({"name":"v","type":"float","elements":1,"options":"repeat|filter"})");
  EXPECT_EQ(f.repeat, 0);
  EXPECT_EQ(f.filter, 0);
  // A type name that is not known leaves the type at 0.
  EXPECT_EQ(Parameter(R"({"name":"w","type":"vec2"})").type, 0);
}

TEST_F(EffectDefinitionTest, BadJsonIsReportedAndStillRegistered) {
  std::string reported;
  // The thrower turns the runtime error into a C++ exception, which ends AddDefinition early and
  // carries the message out. It is a global hook, so it is taken off again right after the call.
  Error_SetThrower([](RuntimeErrorThrowInfo& info) { throw std::string(info.message); });
  try {
    EffectsManager::AddDefinition("bad", "{not json");
  } catch (const std::string& message) {
    reported = message;
  }
  Error_SetThrower(nullptr);
  EXPECT_EQ(reported, "JSON parse error");
  // While the package is read the same text only goes to the console.
  const EffectsManager::DefinitionRecord r = {"bad2", "[1,"};
  EffectsManager::LoadDefinitions(&r, 1);
  // Text that cannot be parsed still leaves an entry, with kind 0, which later keeps an effect
  // from being created from it.
  EXPECT_EQ(g_EffectDefinitions.at("bad2")->kind, 0);
  EXPECT_NE(console.All().find("JSON parse error\n"), std::string::npos);
}

// With neither a definition nor an info text, the prefix decides. "effect_" and "_effect_" give an
// effect whose script has the name itself; "_filter_" gives a filter whose shader is the name plus
// "_shader".
TEST_F(EffectDefinitionTest, LookupMakesDefinitionsFromTheNameAlone) {
  EffectDefinition* effect = EffectsManager::FindOrCreateDefinition("effect_wobble");
  EXPECT_EQ(effect->kind, kEffectKindEffect);
  EXPECT_STREQ(effect->shaderOrScript, "effect_wobble");
  EXPECT_EQ(EffectsManager::FindOrCreateDefinition("_effect_x")->kind, kEffectKindEffect);
  EffectDefinition* filter = EffectsManager::FindOrCreateDefinition("_filter_blur");
  EXPECT_EQ(filter->kind, kEffectKindFilter);
  EXPECT_STREQ(filter->shaderOrScript, "_filter_blur_shader");
  EXPECT_STREQ(filter->displayName, "_filter_blur");
  EXPECT_EQ(EffectsManager::FindOrCreateDefinition("effect_wobble"), effect) << "registered once";
}

TEST_F(EffectDefinitionTest, LookupReadsTheInfoGlobalBeforeMakingOneUp) {
  Variable_FreeNameTables();
  GlobalObject_Create();
  // The info text is looked for in a global variable called after the effect with "_info" added.
  const int32_t id = Variable_GetOrAddId("effect_glow_info");
  const char* json = R"({"name":"effect_glow","type":"filter"})";
  RValue text = test::StringValue(json);
  QVObjectBase::AddRValueById(GlobalObject, id, &text);
  // The global object keeps the text by itself, so the local value can be released before the
  // lookup reads it.
  FreeRValue(&text);
  const EffectDefinition* d = EffectsManager::FindOrCreateDefinition("effect_glow");
  // Going by the prefix alone, "effect_glow" would have become an effect.
  EXPECT_EQ(d->kind, kEffectKindFilter) << "the info text, not the name's prefix";
  EXPECT_NE(console.All().find(std::string("Info string found for filter/effect \"effect_glow\":\n") + json + "\n"),
            std::string::npos);
  // Both globals are cleared so that later tests do not find this object through them.
  GlobalObject = nullptr;
  GlobalScopeChain = nullptr;
}

}  // namespace
