// Key names, as error reports give them.
#include "Files/Object/Object_Event.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(KeyCodeToName, NamesKeysLettersAndDigits) {
  struct Case {
    int32_t code;
    const char* name;
  };
  const Case cases[] = {
      {0, "<no key>"},   {1, "<any key>"},  {8, "<Backspace>"}, {9, "<Tab>"},      {13, "<Enter>"},
      {'A', "A-key"},    {'Z', "Z-key"},    {'0', "0-key"},     {'9', "9-key"},    {37, "<Left>"},
      {112, "<F1>"},     {123, "<F12>"},    {97, "<Keypad 1>"}, {'@', "<unknown>"}, {'[', "<unknown>"},
      {-1, "<unknown>"}, {256, "<unknown>"}, {INT32_MIN, "<unknown>"},
  };
  for (const Case& c : cases) EXPECT_STREQ(KeyCodeToName(c.code), c.name) << "key code " << c.code;
}

}  // namespace
