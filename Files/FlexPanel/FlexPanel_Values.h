#pragma once
// The vocabulary every flex-panel file shares: units, edges and enum
// constants with the names the struct and JSON forms use, the anchors and
// placement keys of layer elements, the container style block, and the
// readers of flex-panel structs with their errors. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Base/RefKind.h"
#include "Platform/Flex/Flex.h"

struct RValue;
struct QVObjectBase;

// A {name, value} row of a constant table. Names compare exactly; writing a
// value as a name takes the first row with that value.
struct FlexConstantName {
  const char* name;
  int32_t value;
};
struct FlexConstantTable {
  const FlexConstantName* rows;
  int32_t count;
};

extern const FlexConstantTable kFlexAlignNames;  // alignContent, alignItems, alignSelf
extern const FlexConstantTable kFlexDirectionNames;
extern const FlexConstantTable kFlexWrapNames;
extern const FlexConstantTable kFlexDisplayNames;
extern const FlexConstantTable kFlexJustifyNames;
extern const FlexConstantTable kFlexFlexDirectionNames;
extern const FlexConstantTable kFlexPositionTypeNames;
// "TopLeft" 0 .. "BottomRight" 8, then "Custom" 9.
constexpr int32_t kFlexAnchorCount = 10;
extern const FlexConstantTable FlexAnchorTable;

// False when no row has the name (or the value): the constant is unrecognised.
bool FlexConstant_FromName(const char* text, const FlexConstantTable& table, int32_t* value);
const char* FlexConstant_ToName(int32_t value, const FlexConstantTable& table);  // null when none
// The value's text (a number reads as its text form) looked up as an anchor.
bool FlexAnchor_FromName(RValue* value, int32_t* anchor);
const char* FlexAnchor_ToName(int32_t anchor);  // null when none

// A stored length: units 0 undefined, 1 point, 2 percent, 3 auto.
struct FlexLength {
  float value;
  uint32_t unit;
};
using FlexSetLength = void (*)(flex::Node* node, float value);
using FlexSetNoLength = void (*)(flex::Node* node);
// Calls the handler of the length's unit; a missing handler, or a unit
// above 3, does nothing.
void FlexStyle_DispatchValue(FlexLength length, flex::Node* node, FlexSetNoLength undefinedHandler,
                             FlexSetLength pointHandler, FlexSetLength percentHandler, FlexSetNoLength autoHandler);

// The 64-byte container style block of layers and nodes (little-endian
// words). Its enum bytes are stored unchecked.
constexpr int32_t kFlexContainerBlockSize = 64;
void FlexStyle_ApplyContainerBlock(const uint8_t* block, flex::Node* node);

// The placement block of a layer element and its seven struct keys.
struct FlexPlacement {
  bool visible = true;
  int32_t anchor = 0;
  bool stretchWidth = false;
  bool stretchHeight = false;
  bool tileHorizontal = false;
  bool tileVertical = false;
  bool keepAspect = false;
};

// The keys that the readers of one struct found, by name.
class FlexUsedKeys {
 public:
  void Add(const char* key);
  bool Has(const char* key) const;
  size_t Count() const { return m_keys.size(); }

 private:
  std::vector<std::string> m_keys;
};

// False after "Invalid enum constant '%s' in flexpanel struct": the element
// has no anchor to go on with and is not to be made.
bool FlexPlacement_Read(QVObjectBase* object, FlexUsedKeys* used, FlexPlacement* out);
void FlexPlacement_Write(const FlexPlacement& placement, QVObjectBase* object);

// Converts a member that names an asset or an object by reference or index.
// The index is returned even after a report.
class FlexRefConverter {
 public:
  using Exists = bool (*)(int32_t index);
  // Valid: 0 <= index < length and, with a table, a non-null slot.
  static FlexRefConverter Table(RefKind kind, int32_t length, void* const* table);
  static FlexRefConverter Predicate(RefKind kind, Exists exists);
  int32_t operator()(RValue* value) const;

 private:
  RefKind m_kind = RefKind::FlexPanel;
  int32_t m_length = 0;
  void* const* m_table = nullptr;
  Exists m_exists = nullptr;
};

// Members of a flex-panel struct by key name. A key that is no variable
// name is absent; a found key is recorded as used and converted as
// argument 0 of the current builtin, so a wrong type is the getter's report.
// Required readers report "Required key '%s' missing in flexpanel struct"
// and give false when the key is absent.
struct FlexKeyReader {
  static void MarkUsed(FlexUsedKeys* used, const char* key);
  // The member's value, or null when the struct lacks it.
  static RValue* Find(QVObjectBase* object, const char* key);
  static bool RequiredString(QVObjectBase* object, FlexUsedKeys* used, const char* key, std::string* out);
  static bool RequiredRef(QVObjectBase* object, FlexUsedKeys* used, const char* key, const FlexRefConverter& convert,
                          int32_t* out);
  static int32_t OptionalInt(QVObjectBase* object, FlexUsedKeys* used, const char* key, int32_t fallback);
  static double OptionalReal(QVObjectBase* object, FlexUsedKeys* used, const char* key, double fallback);
  static bool OptionalBool(QVObjectBase* object, FlexUsedKeys* used, const char* key, bool fallback);
};
