#pragma once
// The engine side's one record of the rollback game, the holder of its one
// session, and the plain struct every struct handed to scripts starts as.
#include <cstdint>
#include <map>
#include <string>

struct QVObjectBase;
struct SessionHolder;

// RollbackMode.
enum RollbackMode : uint32_t {
  ROLLBACK_MODE_SINGLE_PLAYER = 0,
  ROLLBACK_MODE_SYNC_TEST = 1,
  ROLLBACK_MODE_ONLINE = 2,
  ROLLBACK_MODE_NONE = 3,
};

// One player's record as scripts read it.
struct RollbackPlayerInfo {
  std::string name;
  std::string avatarUrl;
  int32_t avatarSprite = -1;
  std::string status;
  uint8_t guest = 0;
  std::string userId;
};

// One player's published preferences: an encoded value, copied whole.
constexpr int32_t kPlayerPrefsBlobBytes = 800;
struct PlayerPrefsBlob {
  uint32_t size = 0;
  uint8_t valid = 0;
  uint8_t data[kPlayerPrefsBlobBytes] = {};
};

struct RollbackStateRecord {
  uint8_t created = 0;
  uint8_t leaving = 0;
  uint8_t connected = 0;
  uint8_t running = 0;
  int32_t playerCount = 0;
  std::map<int32_t, RollbackPlayerInfo> players;
  int32_t localPlayer = -1;
  int32_t frameDelay = -1;
  int32_t extraLatency = 0;
  int32_t playerObject = -1;
  std::string playerLayer;
  uint32_t mode = ROLLBACK_MODE_NONE;
  uint8_t displayEvents = 1;
  uint8_t useRandomInput = 1;
  uint8_t manualStart = 0;
  uint8_t lateJoin = 0;
  uint8_t usePlayerPrefs = 0;
  PlayerPrefsBlob defaultPrefs;
  std::map<int32_t, PlayerPrefsBlob> playerPrefs;
  int64_t currentFrame = 0;
  int64_t eventId = 0;
  QVObjectBase* eventParam = nullptr;
  // The game flow's part.
  uint8_t playersPending = 1;
  uint8_t startEventSent = 0;
  uint8_t joinedLate = 0;
  std::map<int32_t, int32_t> playerObjects;
  uint32_t gameRandomState[16] = {};
  uint32_t gameRandomIndex = 0;
  uint32_t gameRandomSeed = 0;

  // Clears what one game set; keeps what scripts define before a game and
  // the game's random stream.
  void Reset();
};
extern RollbackStateRecord RollbackState;

// Null while no game exists; its session is null when creating it failed.
extern SessionHolder* RollbackSessionHolder;

// A new plain struct of class "Object" with the shared struct prototype;
// null when memory ran out.
QVObjectBase* Rollback_NewStruct();
