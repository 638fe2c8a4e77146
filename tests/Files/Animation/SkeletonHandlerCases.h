#pragma once
// For the tables of the skeleton handler tests: what a handler does to a
// sprite of the written package (delete it, or replace it by a 4 x 4 image),
// and the case names.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/BuiltinCall.h"
#include "support/ImageFiles.h"
#include "support/ScriptText.h"
#include "support/Values.h"

namespace skeltest {

inline void DeleteSprite(double index, test::BuiltinCaller& call) {
  call.Number("sprite_delete", {test::Real(index)});
}

inline void ReplaceSprite(double index, test::BuiltinCaller& call) {
  const std::vector<uint8_t> png = test::PngFile(std::vector<uint32_t>(16, 0xFF0000FFu), 4, 4);
  const std::string uri = "data:image/png;base64," + test::script::Base64(png);
  std::vector<RValue> args = {
      test::Real(index), test::StringValue(uri.c_str()), test::Real(1), test::Real(0), test::Real(0), test::Real(0),
      test::Real(0)};
  RValue result = call.CallWith("sprite_replace", args);
  EXPECT_EQ(RefIndexOf(&result), 1) << "replaced at once";
  FreeRValue(&args[1]);
}

// A case's name: the letters and digits of its `what`.
struct WhatName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string name;
    for (const char* p = info.param.what; *p != 0; ++p)
      if (isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
  }
};

}  // namespace skeltest
