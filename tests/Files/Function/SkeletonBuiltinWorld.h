#pragma once
// The skeleton builtins' test world: a written package whose first instance
// shows a skeleton sprite (the rig), the second no sprite, the third a bitmap
// sprite; builtins called by name on any of them, answers shown as text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "../Animation/SkeletonRig.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonSkin.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Platform/FrameClock.h"
#include "skel/AnimationState.h"
#include "skel/Attachment.h"
#include "skel/SkeletonData.h"
#include "support/BuiltinCall.h"
#include "support/ConvertTestSupport.h"
#include "support/ImageFiles.h"
#include "support/SpriteChunkWriter.h"
#include "support/StepHarness.h"
#include "support/Values.h"

namespace skelbuiltins {

using test::Bool;
using test::Real;

// A value as the tests compare it: numbers with %g, texts quoted, arrays in brackets.
inline std::string Show(const RValue& v) {
  char number[32];
  switch (GetRValueKind(&v)) {
    case VALUE_REAL: std::snprintf(number, sizeof number, "%g", v.val); return number;
    case VALUE_BOOL: return v.val != 0.0 ? "true" : "false";
    case VALUE_STRING: return "\"" + std::string(RValueStringText(&v) ? RValueStringText(&v) : "") + "\"";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_OBJECT: return "object";
    case VALUE_ARRAY: {
      std::string text = "[";
      for (int32_t i = 0; i < v.pArray->length; ++i) text += (i ? "," : "") + Show(v.pArray->items[i]);
      return text + "]";
    }
    default: return "kind " + std::to_string(GetRValueKind(&v));
  }
}

class SkeletonBuiltins : public test::SpeedStepHarness {
 protected:
  void SetUp() override {
    SpeedStepHarness::SetUp();
    Function_ResetRegistry();
    InitGraphicFunctions();
    caller_.emplace();  // after the harness, so reports reach it
  }
  void TearDown() override {
    caller_.reset();
    DataStructures_FreeAll();
    SpeedStepHarness::TearDown();
  }
  // An instance showing the rig, one with no sprite and one showing a
  // bitmap sprite (sprite 1, one 16 x 16 frame).
  // `textured`: both sprites draw from one white 64 x 64 page.
  void StartRig(bool textured = false) {
    test::WritePageEntries(writer_, {test::PageEntryDesc{}});
    test::SpriteRecordDesc bitmap;
    bitmap.name = "spr_plain";
    bitmap.entries = {"tpe0"};
    bitmap.xorigin = 3;
    test::SpriteRecordDesc skeleton = skeltest::RigSprite();
    if (textured) {
      test::WriteTexturePage(writer_, test::PngFile(std::vector<uint32_t>(64 * 64, 0xFFFFFFFFu), 64, 64), 64, 64);
      skeleton.entries = {"tpe0"};
      skeleton.skeletonPages = {{64, 64, 0}};
    }
    test::WriteSprites(writer_, {skeleton, bitmap});
    test::ObjectDef rig = Object("obj_rig", {}, {});
    rig.sprite = 0;
    test::ObjectDef plain = Object("obj_plain", {}, {});
    test::ObjectDef bitmapShower = Object("obj_bitmap", {}, {});
    bitmapShower.sprite = 1;
    ASSERT_NE(Start({rig, plain, bitmapShower}), nullptr);
    Speed(30.0);  // the package set its own
    rig_ = Active(g_CurrentRoom)[0];
    plain_ = Active(g_CurrentRoom)[1];
    bitmap_ = Active(g_CurrentRoom)[2];
    ASSERT_NE(rig_->GetSkeletonAnimation(), nullptr);
  }
  // name(args...) on self, shown; the caller's values stay the caller's.
  std::string Say(const char* name, std::initializer_list<RValue> args, CInstance* self = nullptr) {
    RValue r = caller_->Call(name, args, self != nullptr ? self : rig_);
    std::string text = Show(r);
    FreeRValue(&r);
    return text;
  }
  spTrackEntry* Track(int32_t t) { return SkeletonInstance_GetTrack(rig_->GetSkeletonAnimation(), t); }

  std::optional<test::BuiltinCaller> caller_;
  CInstance* rig_ = nullptr;
  CInstance* plain_ = nullptr;
  CInstance* bitmap_ = nullptr;
};

}  // namespace skelbuiltins
