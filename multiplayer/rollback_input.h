#pragma once
// What one player's input bytes hold in a rollback game: a table of labelled
// input constants, each a field of fixed width, packed most significant bit
// first from bit 0 of byte 0; the local devices sampled into those bytes;
// and the input buffers of every player.
#include <cstdint>
#include <string>
#include <vector>

struct QVObjectBase;

struct InputDefinition {
  std::string label;
  int32_t constant;
};
bool InputDefinition_Less(const InputDefinition& a, const InputDefinition& b);

// The session holds at most this many bits per player.
constexpr int32_t kRollbackMostInputBits = 240;

extern std::vector<InputDefinition> InputDefinitions;
// Bytes of one player's input.
extern int32_t RollbackInputSize;

int32_t InputBitsForConstant(int32_t constant);

// The table from a definition object: the members in member-table order,
// reports as it goes.
void InputDefinition_Define(QVObjectBase* definition);
// rollback_define_input(definition): refused once a game was created; a
// struct is taken as it is, a number or an instance or object reference
// names the instance whose variables define the inputs.
struct RValue;
class CInstance;
void F_RollbackDefineInput(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The twelve default keys, sorted; input size 2.
void InputDefinition_SetDefaults();

struct RollbackInputBlock {
  std::vector<uint8_t> bytes;
  // Zero-filled when the size changes; kept otherwise.
  void Resize(int32_t size);
  int32_t size() const { return static_cast<int32_t>(bytes.size()); }
};

struct RollbackInputTablesRecord {
  RollbackInputBlock local;
  std::vector<RollbackInputBlock> current;
  std::vector<RollbackInputBlock> previous;
  // All players side by side, in player order.
  RollbackInputBlock syncedThisFrame;
  RollbackInputBlock syncedLastFrame;
  int32_t playerCount = 0;
};
extern RollbackInputTablesRecord RollbackInputTables;

void RollbackInput_Init(int32_t playerCount);
void RollbackInput_Advance();
void RollbackInput_Clear();

// Packs the local devices into the local input bytes and returns them.
const uint8_t* Rollback_SampleLocalInput();
// Reads the constant's width from the cursor, most significant bit first,
// and advances the cursor.
uint32_t ReadInputBits(const uint8_t* bytes, int32_t constant, int32_t* cursor);

// Maps a window point to room coordinates; the runner installs the view
// mapping, without it the point is taken as it is.
using RollbackWindowToRoomFn = void (*)(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
extern RollbackWindowToRoomFn RollbackWindowToRoom;
