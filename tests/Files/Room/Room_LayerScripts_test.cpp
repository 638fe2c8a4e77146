// A layer's begin and end scripts and effect value: which values count as
// scripts, the report of the others, what the collector keeps through the
// layer, and the instance that is self while layer scripts run.
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_LayerScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "support/GCTestSupport.h"
#include "support/LayerTestSupport.h"

namespace {

// The thrower lambda in SetUp captures nothing, so it reaches the collected messages through this
// function-local static rather than a fixture member. The list outlives a test, which is why SetUp
// has to clear it.
std::vector<std::string>& Raised() {
  static std::vector<std::string> lines;
  return lines;
}

class LayerScripts : public gctest::CollectorTest {
 protected:
  void SetUp() override {
    gctest::CollectorTest::SetUp();
    Raised().clear();
    // A report with a null message is recorded as an empty string, because building a std::string
    // from null is undefined. It still counts as one report in the comparisons.
    Error_SetThrower(
        [](RuntimeErrorThrowInfo& info) { Raised().push_back(info.message != nullptr ? info.message : ""); });
  }
  void TearDown() override {
    Error_SetThrower(nullptr);
    // Layers and the script instance are let go while the collector fixture is still up, since
    // both involve objects the collector tracks.
    Room_ClearLayers(&room_);
    Layer_ForgetScriptInstance();
    gctest::CollectorTest::TearDown();
  }
  CRoom room_;
};

TEST_F(LayerScripts, NumbersMethodsAndScriptReferencesAreScriptsAndOtherValuesAreReportedButStored) {
  auto* method = new FunctionObject();
  QVObjectBase* plain = gctest::NewStruct();
  RValue minusOne, zero, three, asInt, asBool, script, sprite, undefined, method_, struct_;
  SetRValueReal(&minusOne, -1);
  SetRValueReal(&zero, 0);
  SetRValueReal(&three, 3);
  SetRValueInt32(&asInt, 7);
  SetRValueBool(&asBool, true);
  SetRValueRef(&script, RefKind::Script, 2);
  SetRValueRef(&sprite, RefKind::Sprite, 2);
  SetRValueUndefined(&undefined);
  SetRValueObject(&method_, method);
  SetRValueObject(&struct_, plain);
  const struct {
    const char* what;
    const RValue* value;
    // The two flags are independent. A sprite reference is reported and still counts as a script,
    // a plain struct is reported and does not count, and -1 is neither reported nor a script.
    bool reported;
    bool hasScript;
  } cases[] = {
      {"-1 is none", &minusOne, false, false},
      {"0 is script 0", &zero, false, true},
      {"a script index", &three, false, true},
      {"an int32", &asInt, false, true},
      {"a bool", &asBool, false, true},
      {"a script reference", &script, false, true},
      {"a sprite reference", &sprite, true, true},
      {"undefined", &undefined, true, true},
      {"a method", &method_, false, true},
      {"a plain struct", &struct_, true, false},
  };
  // One layer serves all the cases, so each store also replaces a value of another kind left by
  // the case before.
  CLayer* layer = test::LayerWithId(&room_, 1, LAYER_TYPE_ROOM);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Raised().clear();
    Layer_SetScriptBegin(layer, c.value);
    EXPECT_EQ(Raised(), c.reported ? std::vector<std::string>{"layer_script_begin :: invalid script reference"}
                                   : std::vector<std::string>{});
    EXPECT_EQ(GetRValueKind(&layer->m_beginScript), GetRValueKind(c.value)) << "stored all the same";
    EXPECT_EQ(Layer_HasBeginScript(layer), c.hasScript);
    // Both setters report into the same list, so it is emptied again before the end script is
    // stored.
    Raised().clear();
    Layer_SetScriptEnd(layer, c.value);
    EXPECT_EQ(Raised(), c.reported ? std::vector<std::string>{"layer_script_end :: invalid script reference"}
                                   : std::vector<std::string>{});
    EXPECT_EQ(Layer_HasEndScript(layer), c.hasScript);
  }
}

TEST_F(LayerScripts, AMethodHeldOnlyByAnEndScriptLivesWithTheLayerAndGoesAfterIt) {
  CLayer* layer = test::LayerWithId(&room_, 1, LAYER_TYPE_ROOM);
  auto* method = new FunctionObject();
  RValue value;
  SetRValueObject(&value, method);
  Layer_SetScriptEnd(layer, &value);
  // The pointer is kept to look the reference up in the collector's table after the layer is gone.
  // By then it must not be dereferenced.
  LayerScriptRef* ref = layer->m_pScriptRef;
  ASSERT_NE(ref, nullptr);
  // Later values reuse the one reference.
  QVObjectBase* effect = gctest::NewStruct();
  test::SetLayerFX(layer, effect);
  EXPECT_EQ(layer->m_pScriptRef, ref);
  // Repeated collections show that the reference marks its values on later passes too, not just on
  // the first one after they were stored.
  for (int k = 0; k < 3; ++k) GC_Collect(4);
  EXPECT_TRUE(gctest::InTable(method));
  EXPECT_TRUE(gctest::InTable(effect));
  // Clearing the effect lets its struct go, the method stays.
  test::SetLayerFX(layer, nullptr);
  // Passing null stores undefined, the same kind a new layer's effect has.
  EXPECT_EQ(GetRValueKind(&layer->m_effect), static_cast<uint32_t>(VALUE_UNDEFINED));
  GC_Collect(4);
  EXPECT_FALSE(gctest::InTable(effect));
  EXPECT_TRUE(gctest::InTable(method));
  // Destroying the layer does not free the method at once. It loses its holder here and goes in
  // the collection that follows.
  Layer_Destroy(&room_, 1);
  GC_Collect(4);
  EXPECT_FALSE(gctest::InTable(method));
  EXPECT_FALSE(gctest::InTable(ref));
  gctest::ExpectTableConsistent();
}

TEST_F(LayerScripts, TheScriptInstanceIsOneInternalInstanceAtTheOriginUntilForgotten) {
  // The instance takes its object index from this global, so 4 must come back in i_objindex below.
  // The last line of the test sets the global to -1 again.
  ObjectTypeTable.internalIndex = 4;
  CLayer* none = test::LayerWithId(&room_, 1, LAYER_TYPE_ROOM);
  // A new layer's scripts are the real -1, which counts as no script, so this request creates
  // nothing.
  Layer_NeedScriptInstance(none);
  EXPECT_EQ(Layer_ScriptInstance(), nullptr) << "no script: no instance";
  CLayer* scripted = test::LayerWithId(&room_, 2, LAYER_TYPE_ROOM);
  RValue zero;
  SetRValueReal(&zero, 0);
  // Script 0 is a real script, so a single end script with index 0 is enough to need the instance.
  Layer_SetScriptEnd(scripted, &zero);
  Layer_NeedScriptInstance(scripted);
  CInstance* self = Layer_ScriptInstance();
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->i_id, 0);
  EXPECT_EQ(self->i_objindex, 4);
  EXPECT_EQ(self->i_x, 0.0f);
  EXPECT_EQ(self->i_y, 0.0f);
  // The root keeps the instance through collections even when no script value refers to it.
  EXPECT_TRUE(GC_IsRooted(self));
  Layer_NeedScriptInstance(scripted);
  EXPECT_EQ(Layer_ScriptInstance(), self) << "made once";
  Layer_ForgetScriptInstance();
  EXPECT_EQ(Layer_ScriptInstance(), nullptr);
  ObjectTypeTable.internalIndex = -1;
}

}  // namespace
