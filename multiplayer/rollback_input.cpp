/*
 * Turns a table of input constants into a packed bit layout, samples the local devices into it and
 * splits the synchronized bytes per player. A definition or the defaults fill the table, which is
 * sorted by constant and fixes the size of one player's input. Sampling walks that table with a
 * bit cursor, and reading has to walk it in the same order, so all machines need the same table.
 * The tables are sized by RollbackInput_Init, which must run after the size is known.
 */
#include "multiplayer/rollback_input.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "Files/Base/Console.h"
#include "Files/Base/RefKind.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/ScriptArray.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "multiplayer/rollback_constants.h"
#include "multiplayer/rollback_state.h"

std::vector<InputDefinition> InputDefinitions;
int32_t RollbackInputSize = 0;
RollbackInputTablesRecord RollbackInputTables;
RollbackWindowToRoomFn RollbackWindowToRoom = nullptr;

namespace {

constexpr int32_t kMouseRoomX = 40960;
constexpr int32_t kMouseRoomY = 40961;
constexpr int32_t kMouseWindowX = 40962;
constexpr int32_t kMouseWindowY = 40963;
constexpr int32_t kWheelUp = 40964;
constexpr int32_t kWheelDown = 40965;
constexpr int32_t kTriggerLeft = 32775;
constexpr int32_t kTriggerRight = 32776;
constexpr int32_t kFirstPadButton = 32769;
constexpr int32_t kLastPadButton = 32784;
constexpr int32_t kFirstStickAxis = 32785;
constexpr int32_t kLastStickAxis = 32788;

// The triggers, 32775 and 32776, lie inside the button range but carry an analogue value, so they
// are left out here and get a wider field.
bool IsPadButton(int32_t c) { return c >= kFirstPadButton && c <= kLastPadButton && c != kTriggerLeft && c != kTriggerRight; }

// Writes the highest bit first and only ever sets bits, so the target must be zeroed beforehand.
// Value 5 (101) with width 3 at cursor 6 sets bit 6 of byte 0, leaves bit 7 clear and sets bit 0
// of byte 1. Bits past the end of the block are dropped.
void PutBits(uint8_t* bytes, int32_t size, int32_t cursor, int32_t width, uint32_t value) {
  for (int32_t k = 0; k < width; ++k) {
    const int32_t p = cursor + k;
    if (p / 8 >= size) return;
    if (((value >> (width - 1 - k)) & 1u) != 0) bytes[p / 8] |= static_cast<uint8_t>(1u << (p % 8));
  }
}

CGamepad* PadZero() { return GamepadSlots.count > 0 ? GamepadSlots.slots[0] : nullptr; }

// The value returned must fit the width InputBitsForConstant gives for the same constant, because
// PutBits keeps only that many low bits.
uint32_t Sample(int32_t constant) {
  if (constant >= 1 && constant <= 5) return MouseState.down[constant - 1] != 0 ? 1u : 0u;
  if (IsPadButton(constant)) {
    CGamepad* pad = PadZero();
    return pad != nullptr && pad->ButtonDown(TranslateGamepadButton(0, constant)) ? 1u : 0u;
  }
  if (constant == kTriggerLeft || constant == kTriggerRight) {
    CGamepad* pad = PadZero();
    // A trigger at 0.5 is sent as 125; the fraction is cut off.
    return pad != nullptr ? static_cast<uint32_t>(pad->ButtonValue(TranslateGamepadButton(0, constant)) * 250.0f) : 0u;
  }
  if (constant >= kFirstStickAxis && constant <= kLastStickAxis) {
    CGamepad* pad = PadZero();
    if (pad == nullptr) return 0u;
    const float v = pad->AxisValue(TranslateGamepadAxis(0, constant));
    // Shifts the axis from -1..1 to 0..500 so that no sign has to be sent: -1 gives 0, the centre
    // gives 250 and 1 gives 500.
    return static_cast<uint32_t>((v + 1.0f) * 500.0f * 0.5f);
  }
  if (constant == kMouseRoomX || constant == kMouseRoomY) {
    // The window position is the starting value, so it stands as the result when no mapping is
    // installed.
    int32_t rx = MouseWindowX[0], ry = MouseWindowY[0];
    if (RollbackWindowToRoom != nullptr) {
      if (constant == kMouseRoomX) RollbackWindowToRoom(MouseWindowX[0], 0, &rx, &ry);
      else RollbackWindowToRoom(0, MouseWindowY[0], &rx, &ry);
    }
    // Room coordinates can be negative. The cast keeps all 32 bits, so -1 travels as 0xFFFFFFFF
    // and becomes -1 again when read as signed.
    return static_cast<uint32_t>(constant == kMouseRoomX ? rx : ry);
  }
  // Only the low 14 bits are kept: 16383 passes unchanged, 16384 wraps to 0 and -1 turns into
  // 16383.
  if (constant == kMouseWindowX) return static_cast<uint32_t>(MouseWindowX[0]) & 0x3FFFu;
  if (constant == kMouseWindowY) return static_cast<uint32_t>(MouseWindowY[0]) & 0x3FFFu;
  if (constant == kWheelUp) return MouseState.wheelUp ? 1u : 0u;
  if (constant == kWheelDown) return MouseState.wheelDown ? 1u : 0u;
  // Key codes outside 0 to 255 read as not pressed, which also keeps the index inside the table.
  // Codes 1 to 5 never get here, since the mouse buttons took them above.
  return constant >= 0 && constant <= 255 && KeyboardState.down[constant] != 0 ? 1u : 0u;
}

}  // namespace

bool InputDefinition_Less(const InputDefinition& a, const InputDefinition& b) { return a.constant < b.constant; }

// Packing and reading both take their widths from here, so a change shifts all later fields. An
// unknown constant still takes one bit, which is sent as 0.
int32_t InputBitsForConstant(int32_t constant) {
  if (constant >= 1 && constant <= 5) return 1;
  if (constant == kTriggerLeft || constant == kTriggerRight) return kRollbackBitsUpTo250;
  if (IsPadButton(constant)) return 1;
  if (constant >= kFirstStickAxis && constant <= kLastStickAxis) return kRollbackBitsUpTo500;
  if (constant == kMouseRoomX || constant == kMouseRoomY) return 32;
  if (constant == kMouseWindowX || constant == kMouseWindowY) return kRollbackBitsUpTo16000;
  return 1;
}

// Replaces the whole table, but an empty definition is reported before anything is cleared and
// leaves the old table in place.
void InputDefinition_Define(QVObjectBase* definition) {
  if (definition == nullptr || definition->m_members == nullptr || definition->m_members->count == 0) {
    QVError("Empty input definition.");
    return;
  }
  InputDefinitions.clear();
  RollbackInputSize = 0;
  std::unordered_set<int32_t> seen;
  int32_t total = 0;
  auto take = [&](const char* label, int32_t constant) {
    if (!seen.insert(constant).second)
      QVError("Input definition contains constant %d twice which is not allowed.", constant);
    total += InputBitsForConstant(constant);
    ErrorConsole->Output("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label, constant, total);
    InputDefinitions.push_back({label, constant});
  };
  definition->m_members->ForEach([&](int32_t id, RValue* value) {
    if (value == nullptr || GetRValueKind(value) == VALUE_UNSET) return;
    const char* label = Variable_GetName(id);
    if (value->kind == VALUE_REAL) {
      // Fractions are cut off, so 87.9 defines key 87.
      take(label, static_cast<int32_t>(std::trunc(value->val)));
      return;
    }
    if (GetRValueKind(value) == VALUE_ARRAY && value->pArray != nullptr) {
      const ScriptArray* array = value->pArray;
      // Each element becomes a field of its own under the shared label: an array of 32 and 90 adds
      // two entries and two bits.
      for (int32_t i = 0; i < array->length; ++i) {
        const RValue& e = array->items[i];
        if (e.kind == VALUE_REAL) take(label, static_cast<int32_t>(std::trunc(e.val)));
        else QVError("Input definition with label %s is not a real value or array of reals.", label);
      }
      return;
    }
    QVError("Input definition with label %s is not a real value or array of reals.", label);
  });
  if (total > kRollbackMostInputBits) {
    // More than the session carries: refused whole, so the defaults apply.
    QVError("Input definition needs %d bits but at most %d are allowed.", total, kRollbackMostInputBits);
    InputDefinitions.clear();
    RollbackInputSize = 0;
    return;
  }
  // Sorting makes the layout depend on the constants alone and not on the order of the members,
  // which could differ between machines.
  std::stable_sort(InputDefinitions.begin(), InputDefinitions.end(), InputDefinition_Less);
  // Rounds up to whole bytes: one room coordinate and one key need 33 bits, hence 5 bytes.
  RollbackInputSize = (total + 7) / 8;
}

void F_RollbackDefineInput(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueUndefined(result);
  // Size and layout must stay fixed while a game exists, since the synchronized bytes are cut into
  // players by that size.
  if (RollbackState.created != 0) {
    QVError("rollback_define_input must be called before rollback_create_game and rollback_join_game.");
    return;
  }
  if (argc < 1 || args == nullptr) return;
  const RValue* a = &args[0];
  QVObjectBase* definition = nullptr;
  // Other kinds of value, and references to anything but an instance or object, leave the
  // definition null and are ignored without a report.
  switch (GetRValueKind(a)) {
    case VALUE_OBJECT: definition = a->pObj; break;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      definition = reinterpret_cast<QVObjectBase*>(ResolveInstanceId(static_cast<int32_t>(RValueToInt64(a))));
      break;
    case VALUE_REF:
      if (RefTypeOf(a) == RefKind::Instance || RefTypeOf(a) == RefKind::Object)
        definition = reinterpret_cast<QVObjectBase*>(ResolveInstanceId(RefIndexOf(a)));
      break;
    default: break;
  }
  if (definition == nullptr) return;
  InputDefinition_Define(definition);
}

// Appends without clearing, so the table has to be empty on entry. Counting one bit per entry is
// right because the defaults are all keyboard keys.
void InputDefinition_SetDefaults() {
  static const InputDefinition kDefaults[] = {{"w", 87},    {"a", 65},   {"s", 83},    {"d", 68},
                                              {"z", 90},    {"x", 88},   {"c", 67},    {"space", 32},
                                              {"up", 38},   {"left", 37}, {"down", 40}, {"right", 39}};
  for (const InputDefinition& d : kDefaults) InputDefinitions.push_back(d);
  std::stable_sort(InputDefinitions.begin(), InputDefinitions.end(), InputDefinition_Less);
  RollbackInputSize = (static_cast<int32_t>(InputDefinitions.size()) + 7) / 8;
}

void RollbackInputBlock::Resize(int32_t size) {
  const auto n = static_cast<size_t>(size < 0 ? 0 : size);
  if (n == bytes.size()) return;
  bytes.assign(n, 0);
}

// Reads RollbackInputSize, so the input table has to be complete by now. With 2 bytes each and 4
// players, the synced blocks hold 8 bytes and the player at index 3 starts at byte 6.
void RollbackInput_Init(int32_t playerCount) {
  RollbackInputTables.playerCount = playerCount;
  const int32_t size = RollbackInputSize;
  RollbackInputTables.local.Resize(size);
  RollbackInputTables.current.resize(static_cast<size_t>(playerCount < 0 ? 0 : playerCount));
  RollbackInputTables.previous.resize(RollbackInputTables.current.size());
  for (RollbackInputBlock& b : RollbackInputTables.current) b.Resize(size);
  for (RollbackInputBlock& b : RollbackInputTables.previous) b.Resize(size);
  RollbackInputTables.syncedThisFrame.Resize(size * playerCount);
  RollbackInputTables.syncedLastFrame.Resize(size * playerCount);
}

// Call once per frame, after the session has filled syncedThisFrame; a second call would make the
// previous inputs equal to the current ones.
void RollbackInput_Advance() {
  RollbackInputTablesRecord& t = RollbackInputTables;
  const auto size = static_cast<size_t>(RollbackInputSize);
  for (size_t i = 0; i < t.current.size(); ++i) {
    const size_t at = i * size;
    // Stops at the first player whose slice would run past either synced block.
    if (at + size > t.syncedThisFrame.bytes.size() || at + size > t.syncedLastFrame.bytes.size()) break;
    t.previous[i].Resize(static_cast<int32_t>(size));
    t.current[i].Resize(static_cast<int32_t>(size));
    std::copy_n(t.syncedLastFrame.bytes.begin() + static_cast<ptrdiff_t>(at), size, t.previous[i].bytes.begin());
    std::copy_n(t.syncedThisFrame.bytes.begin() + static_cast<ptrdiff_t>(at), size, t.current[i].bytes.begin());
  }
  // Must follow the loop, which still reads the last frame's bytes as the previous inputs.
  t.syncedLastFrame.bytes = t.syncedThisFrame.bytes;
}

void RollbackInput_Clear() {
  RollbackInputTables.current.clear();
  RollbackInputTables.previous.clear();
  RollbackInputTables.playerCount = 0;
}

const uint8_t* Rollback_SampleLocalInput() {
  RollbackInputBlock& local = RollbackInputTables.local;
  // PutBits never clears a bit, so without this a released key would stay pressed. The returned
  // pointer refers to this shared block, and the next sample overwrites it.
  std::fill(local.bytes.begin(), local.bytes.end(), 0);
  int32_t cursor = 0;
  for (const InputDefinition& d : InputDefinitions) {
    const int32_t width = InputBitsForConstant(d.constant);
    PutBits(local.bytes.data(), local.size(), cursor, width, Sample(d.constant));
    cursor += width;
  }
  return local.bytes.data();
}

// The reverse of PutBits: a 3-bit field at cursor 6 holding 1, 0, 1 gives 5 and leaves the cursor
// at 9. No length is checked, so the bytes must cover the field, and the cursor is only right if
// fields are read in table order.
uint32_t ReadInputBits(const uint8_t* bytes, int32_t constant, int32_t* cursor) {
  const int32_t width = InputBitsForConstant(constant);
  uint32_t value = 0;
  for (int32_t k = 0; k < width; ++k) {
    const int32_t p = *cursor + k;
    value = (value << 1) | ((bytes[p / 8] >> (p % 8)) & 1u);
  }
  *cursor += width;
  return value;
}
