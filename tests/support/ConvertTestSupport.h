#pragma once
#include "Files/Sprite/Sprite_Main.h"
// Value makers and capture helpers shared by the parse, conversion, text,
// getter and registry tests.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"
#include "support/Values.h"

class CInstance;

namespace test {

// Sets the strict-number flag for a scope.
class StrictNumbers {
 public:
  explicit StrictNumbers(bool on);
  ~StrictNumbers();

 private:
  bool saved_;
};

// Collects the messages of runtime errors raised in its scope, in order.
class ErrorCapture {
 public:
  ErrorCapture();
  ~ErrorCapture();
  // All messages since the last Take, joined by '|'; "" when none.
  std::string Take();
  std::vector<std::string> messages;

 private:
  ErrorCapture* previous_;
};

// Collects what goes to the error console in its scope.
class ErrorConsoleCapture {
 public:
  ErrorConsoleCapture();
  ~ErrorConsoleCapture();
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Owning string, array, struct and instance values, released at scope end.
struct Str {
  explicit Str(const char* text);
  ~Str();
  RValue v;
};
struct Array {
  Array(std::initializer_list<RValue> items);
  ~Array();
  RValue v;
};
struct Struct {
  Struct();
  ~Struct();
  RValue v;
};
struct Instance {
  explicit Instance(int32_t id);
  ~Instance();
  RValue v;
};

const char* StringText(const RValue& v);
const RValue* ArrayItems(const RValue& v);
void ArrayAppendSelf(const RValue& v);
void ArrayClear(const RValue& v);
void SetImmutable(const RValue& v);
CInstance* AsInstance(const RValue& v);

// The text form of a value.
std::string TextOf(const RValue& v);

// Gives a struct a callable "toString" answering the given text.
void SetToString(QVObjectBase* object, std::function<std::string(QVObjectBase*)> body);
void ClearToStrings();

// Variable ids the test stand-in names "a", "b", "c" and "hidden".
constexpr int32_t kVarA = 100001, kVarB = 100002, kVarC = 100003, kVarUnsetMember = 100004;

// Enters those names, and "toString" for SetToString, in the real
// variable-name tables for its lifetime.
class TestVariableNames {
 public:
  TestVariableNames();
  ~TestVariableNames();
  TestVariableNames(const TestVariableNames&) = delete;
  TestVariableNames& operator=(const TestVariableNames&) = delete;
};

// The sprite index that has the asset name "spr_player" while a
// NamedSpriteTable is alive.
constexpr int32_t kNamedSpriteIndex = 12;

// Fills the sprite table with empty slots but one named sprite, and puts the
// previous table back at scope end.
class NamedSpriteTable {
 public:
  NamedSpriteTable() : saved_(g_SpriteTable) {
    sprite_.m_name = "spr_player";
    for (auto& slot : slots_) slot = nullptr;
    slots_[kNamedSpriteIndex] = &sprite_;
    g_SpriteTable.count = kNamedSpriteIndex + 1;
    g_SpriteTable.sprites = slots_;
  }
  ~NamedSpriteTable() { g_SpriteTable = saved_; }
  NamedSpriteTable(const NamedSpriteTable&) = delete;
  NamedSpriteTable& operator=(const NamedSpriteTable&) = delete;

 private:
  SpriteTableRecord saved_;
  CSprite sprite_;
  CSprite* slots_[kNamedSpriteIndex + 1];
};

}  // namespace test
