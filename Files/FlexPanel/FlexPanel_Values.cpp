/*
 * Turns flex-panel constants, stored lengths and struct members into the values a node or
 * placement needs, and turns placements back into struct members. The name tables are searched
 * linearly in both directions, and the container block is decoded from bytes and pushed into a
 * node through its setters. Struct reads look a member up by key, record the key in the caller's
 * FlexUsedKeys and then convert the value. FlexPlacement_Read and FlexPlacement_Write join these
 * parts and share one key array, whose order both rely on by index. The only state kept between
 * calls is the id cache in PlacementKeyIds.
 */
#include "Files/FlexPanel/FlexPanel_Values.h"

#include <bit>
#include <cstring>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/ScriptObject/QVObjectBase.h"

namespace {

// Row order decides what is written back: "stretch" and "initial" both read as 4, but 4 is written
// as "stretch" because that row comes first.
const FlexConstantName kAlignRows[] = {{"auto", 0},         {"stretch", 4},      {"center", 2},
                                       {"flex-start", 1},   {"flex-end", 3},     {"space-between", 6},
                                       {"space-around", 7}, {"space-evenly", 8}, {"initial", 4}};
const FlexConstantName kDirectionRows[] = {{"ltr", 1}, {"rtl", 2}, {"inherit", 0}};
// Both of the first two names read as 0, and 0 is written as "initial".
const FlexConstantName kWrapRows[] = {{"initial", 0}, {"no-wrap", 0}, {"wrap", 1}, {"wrap-reverse", 2}};
const FlexConstantName kDisplayRows[] = {{"flex", 0}, {"none", 1}};
const FlexConstantName kJustifyRows[] = {{"flex-start", 0},    {"flex-end", 2},     {"center", 1},
                                         {"space-between", 3}, {"space-around", 4}, {"space-evenly", 5}};
const FlexConstantName kFlexDirectionRows[] = {{"row", 2}, {"row-reverse", 3}, {"column", 0}, {"column-reverse", 1}};
const FlexConstantName kPositionTypeRows[] = {{"static", 0}, {"relative", 1}, {"absolute", 2}};
// The fixed size turns an extra row into a compile error. A row too few would still compile and
// leave a null name, which the strcmp in FlexConstant_FromName cannot take.
const FlexConstantName kAnchorRows[kFlexAnchorCount] = {
    {"TopLeft", 0},     {"TopCentre", 1},  {"TopRight", 2},     {"MiddleLeft", 3},  {"MiddleCentre", 4},
    {"MiddleRight", 5}, {"BottomLeft", 6}, {"BottomCentre", 7}, {"BottomRight", 8}, {"Custom", 9},
};

// Takes the row count from the array type, so adding a row needs no second edit. The result points
// at the rows without copying them, so they must have static storage.
template <size_t N>
constexpr FlexConstantTable TableOf(const FlexConstantName (&rows)[N]) {
  return {rows, static_cast<int32_t>(N)};
}

}  // namespace

const FlexConstantTable kFlexAlignNames = TableOf(kAlignRows);
const FlexConstantTable kFlexDirectionNames = TableOf(kDirectionRows);
const FlexConstantTable kFlexWrapNames = TableOf(kWrapRows);
const FlexConstantTable kFlexDisplayNames = TableOf(kDisplayRows);
const FlexConstantTable kFlexJustifyNames = TableOf(kJustifyRows);
const FlexConstantTable kFlexFlexDirectionNames = TableOf(kFlexDirectionRows);
const FlexConstantTable kFlexPositionTypeNames = TableOf(kPositionTypeRows);
const FlexConstantTable FlexAnchorTable = TableOf(kAnchorRows);

// On failure *value is left as it was, so a caller's default survives an unknown name.
bool FlexConstant_FromName(const char* text, const FlexConstantTable& table, int32_t* value) {
  if (text == nullptr) return false;
  for (int32_t i = 0; i < table.count; ++i) {
    if (strcmp(table.rows[i].name, text) == 0) {
      *value = table.rows[i].value;
      return true;
    }
  }
  return false;
}

const char* FlexConstant_ToName(int32_t value, const FlexConstantTable& table) {
  for (int32_t i = 0; i < table.count; ++i)
    if (table.rows[i].value == value) return table.rows[i].name;
  return nullptr;
}

bool FlexAnchor_FromName(RValue* value, int32_t* anchor) {
  return FlexConstant_FromName(QVGS(value, 0), FlexAnchorTable, anchor);
}

const char* FlexAnchor_ToName(int32_t anchor) { return FlexConstant_ToName(anchor, FlexAnchorTable); }

// The value is passed on only for points and percent; for undefined and auto the stored number is
// ignored.
void FlexStyle_DispatchValue(FlexLength length, flex::Node* node, FlexSetNoLength undefinedHandler,
                             FlexSetLength pointHandler, FlexSetLength percentHandler, FlexSetNoLength autoHandler) {
  switch (length.unit) {
    case 0:
      if (undefinedHandler != nullptr) undefinedHandler(node);
      break;
    case 1:
      if (pointHandler != nullptr) pointHandler(node, length.value);
      break;
    case 2:
      if (percentHandler != nullptr) percentHandler(node, length.value);
      break;
    case 3:
      if (autoHandler != nullptr) autoHandler(node);
      break;
    default: break;
  }
}

namespace {

// Builds the word byte by byte, so neither the block's alignment nor the machine's byte order
// matters. Bytes 00 00 80 3F give 0x3F800000, which Real reads as 1.0.
uint32_t Word(const uint8_t* block, int offset) {
  const uint8_t* p = block + offset;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
float Real(const uint8_t* block, int offset) { return std::bit_cast<float>(Word(block, offset)); }
uint8_t LowByte(const uint8_t* block, int offset) { return block[offset]; }
// A length takes eight bytes: the float first, then its unit word.
FlexLength Length(const uint8_t* block, int offset) { return {Real(block, offset), Word(block, offset + 4)}; }

}  // namespace

// The block must hold all 64 bytes, as no size is passed to check. Each enum sits in the low byte
// of its own word, hence the steps of four, and is cast without a range check.
void FlexStyle_ApplyContainerBlock(const uint8_t* block, flex::Node* node) {
  if (block == nullptr || node == nullptr) return;
  node->SetAlignItems(static_cast<flex::Align>(LowByte(block, 0)));
  node->SetFlexDirection(static_cast<flex::FlexDirection>(LowByte(block, 4)));
  node->SetFlexWrap(static_cast<flex::Wrap>(LowByte(block, 8)));
  node->SetAlignContent(static_cast<flex::Align>(LowByte(block, 12)));
  node->SetGap(flex::Gutter::Row, Real(block, 16));
  node->SetGap(flex::Gutter::Column, Real(block, 20));
  static constexpr struct {
    int offset;
    flex::Edge edge;
  } kPaddings[] = {{24, flex::Edge::Left}, {32, flex::Edge::Right}, {40, flex::Edge::Top}, {48, flex::Edge::Bottom}};
  for (const auto& p : kPaddings) {
    const FlexLength length = Length(block, p.offset);
    // Units other than 1 and 2 call no setter, so the node keeps the padding it already had on
    // that edge. With 1.0 at offset 24 and 1 at offset 28, the left padding becomes 1 point.
    if (length.unit == 1) node->SetPadding(p.edge, flex::Points(length.value));
    if (length.unit == 2) node->SetPadding(p.edge, flex::Percent(length.value));
  }
  node->SetJustifyContent(static_cast<flex::Justify>(LowByte(block, 56)));
  node->SetDirection(static_cast<flex::Direction>(LowByte(block, 60)));
}

void FlexUsedKeys::Add(const char* key) {
  // Checking first keeps each key once, so Count gives the number of distinct keys even when two
  // readers ask for the same one.
  if (key != nullptr && !Has(key)) m_keys.emplace_back(key);
}

bool FlexUsedKeys::Has(const char* key) const {
  if (key == nullptr) return false;
  for (const std::string& k : m_keys)
    if (k == key) return true;
  return false;
}

void FlexKeyReader::MarkUsed(FlexUsedKeys* used, const char* key) {
  if (used != nullptr) used->Add(key);
}

RValue* FlexKeyReader::Find(QVObjectBase* object, const char* key) {
  if (object == nullptr || object->m_members == nullptr) return nullptr;
  const int32_t id = FindMemberId(key);
  // A negative id means the name is not known, so no member can carry it; the lookup does not
  // enter the name.
  if (id < 0) return nullptr;
  RValue* slot = object->m_members->Find(id);
  // A slot that exists but is unset counts as absent, so optional readers fall back and required
  // ones report.
  return slot != nullptr && GetRValueKind(slot) != VALUE_UNSET ? slot : nullptr;
}

namespace {

// Records the key only when the member is present; a key answered by a fallback stays out of the
// used set.
RValue* FindUsed(QVObjectBase* object, FlexUsedKeys* used, const char* key) {
  RValue* slot = FlexKeyReader::Find(object, key);
  if (slot != nullptr) FlexKeyReader::MarkUsed(used, key);
  return slot;
}

void ReportMissing(const char* key) { QVError("Required key '%s' missing in flexpanel struct", key); }

}  // namespace

bool FlexKeyReader::RequiredString(QVObjectBase* object, FlexUsedKeys* used, const char* key, std::string* out) {
  RValue* slot = FindUsed(object, used, key);
  if (slot == nullptr) {
    ReportMissing(key);
    return false;
  }
  const char* text = QVGS(slot, 0);
  // A present member whose text comes back null gives an empty string and still succeeds. When the
  // key is missing, out is not touched.
  out->assign(text != nullptr ? text : "");
  return true;
}

bool FlexKeyReader::RequiredRef(QVObjectBase* object, FlexUsedKeys* used, const char* key,
                                const FlexRefConverter& convert, int32_t* out) {
  RValue* slot = FindUsed(object, used, key);
  if (slot == nullptr) {
    ReportMissing(key);
    return false;
  }
  *out = convert(slot);
  // True means only that the key was present: the converter hands back an index even after
  // reporting it as invalid.
  return true;
}

int32_t FlexKeyReader::OptionalInt(QVObjectBase* object, FlexUsedKeys* used, const char* key, int32_t fallback) {
  RValue* slot = FindUsed(object, used, key);
  // The fallback covers only an absent key. A present value of the wrong type goes to the getter,
  // not to the fallback.
  return slot != nullptr ? QVGI32(slot, 0) : fallback;
}

double FlexKeyReader::OptionalReal(QVObjectBase* object, FlexUsedKeys* used, const char* key, double fallback) {
  RValue* slot = FindUsed(object, used, key);
  return slot != nullptr ? QVGR(slot, 0) : fallback;
}

bool FlexKeyReader::OptionalBool(QVObjectBase* object, FlexUsedKeys* used, const char* key, bool fallback) {
  RValue* slot = FindUsed(object, used, key);
  return slot != nullptr ? QVGB(slot, 0) : fallback;
}

FlexRefConverter FlexRefConverter::Table(RefKind kind, int32_t length, void* const* table) {
  FlexRefConverter c;
  c.m_kind = kind;
  c.m_length = length;
  c.m_table = table;
  return c;
}

FlexRefConverter FlexRefConverter::Predicate(RefKind kind, Exists exists) {
  FlexRefConverter c;
  c.m_kind = kind;
  c.m_exists = exists;
  return c;
}

int32_t FlexRefConverter::operator()(RValue* value) const {
  // The predicate takes precedence over the table. A converter made with a null predicate would
  // use the range check with length 0, which accepts no index.
  if (m_exists != nullptr) return QVGRefValidated(value, 0, m_kind, m_exists);
  return QVGRefChecked(value, 0, m_kind, m_length, m_table);
}

namespace {

constexpr const char* kVisibleKey = "flexVisible";
constexpr const char* kAnchorKey = "flexAnchor";
// The positions are a contract: FlexPlacement_Read uses entries 2 to 6 by number and
// FlexPlacement_Write uses all seven through the matching ids. Moving a key here without changing
// both would store one flag under another's name.
constexpr const char* kPlacementKeys[] = {
    kVisibleKey,          kAnchorKey,         "flexStretchWidth",     "flexStretchHeight",
    "flexTileHorizontal", "flexTileVertical", "flexStretchKeepAspect"};
constexpr int kPlacementKeyCount = 7;

// The ids of the seven keys, entered as names when new. They are looked up
// again only when the name tables have changed since (a new package or
// test tables), never per element otherwise.
const int32_t* PlacementKeyIds() {
  static int32_t ids[kPlacementKeyCount];
  static uint64_t generation = 0;
  // Generation 0 stands for ids not yet fetched, so while the name tables' own counter is still 0
  // every call looks them up again.
  if (generation == 0 || generation != g_NameMapGeneration) {
    for (int i = 0; i < kPlacementKeyCount; ++i) ids[i] = Variable_GetOrAddId(kPlacementKeys[i]);
    generation = g_NameMapGeneration;
  }
  return ids;
}

}  // namespace

// Starts from the defaults, so nothing from an earlier use of out remains. A false return comes
// before the stretch, tile and aspect keys are read: those fields keep their defaults and their
// keys are not marked as used.
bool FlexPlacement_Read(QVObjectBase* object, FlexUsedKeys* used, FlexPlacement* out) {
  *out = FlexPlacement{};
  out->visible = FlexKeyReader::OptionalBool(object, used, kVisibleKey, true);
  if (RValue* anchor = FlexKeyReader::Find(object, kAnchorKey)) {
    // Marked before the name is checked, so an anchor with an invalid name still counts as a used
    // key.
    FlexKeyReader::MarkUsed(used, kAnchorKey);
    // The lookup goes by text, so "MiddleLeft" gives 3, while a number 3 reads as the text "3" and
    // matches no row.
    if (!FlexAnchor_FromName(anchor, &out->anchor)) {
      const char* text = QVGS(anchor, 0);
      QVError("Invalid enum constant '%s' in flexpanel struct", text != nullptr ? text : "");
      out->anchor = 0;
      return false;
    }
  }
  out->stretchWidth = FlexKeyReader::OptionalBool(object, used, kPlacementKeys[2], false);
  out->stretchHeight = FlexKeyReader::OptionalBool(object, used, kPlacementKeys[3], false);
  out->tileHorizontal = FlexKeyReader::OptionalBool(object, used, kPlacementKeys[4], false);
  out->tileVertical = FlexKeyReader::OptionalBool(object, used, kPlacementKeys[5], false);
  out->keepAspect = FlexKeyReader::OptionalBool(object, used, kPlacementKeys[6], false);
  return true;
}

// Writes all seven keys, defaults included, except an anchor without a name: anchor 12 is reported
// and left out, and the remaining five flags are still written.
void FlexPlacement_Write(const FlexPlacement& placement, QVObjectBase* object) {
  if (object == nullptr) return;
  const int32_t* ids = PlacementKeyIds();
  QVObjectBase::AddBoolById(object, ids[0], placement.visible);
  if (const char* name = FlexAnchor_ToName(placement.anchor)) {
    QVObjectBase::AddStringById(object, ids[1], name);
  } else {
    // Only malformed package data holds such an anchor; the key stays out.
    QVError("Unrecognised constant value");
  }
  QVObjectBase::AddBoolById(object, ids[2], placement.stretchWidth);
  QVObjectBase::AddBoolById(object, ids[3], placement.stretchHeight);
  QVObjectBase::AddBoolById(object, ids[4], placement.tileHorizontal);
  QVObjectBase::AddBoolById(object, ids[5], placement.tileVertical);
  QVObjectBase::AddBoolById(object, ids[6], placement.keepAspect);
}
