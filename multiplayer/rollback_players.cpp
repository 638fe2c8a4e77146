// Player records, the player objects on their layer, and whether the game
// may start.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Runtime.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "multiplayer/rollback_constants.h"
#include "multiplayer/rollback_deserialize.h"
#include "multiplayer/rollback_flow.h"
#include "multiplayer/rollback_players.h"
#include "multiplayer/rollback_serialize.h"
#include "multiplayer/rollback_state.h"

namespace {

// The value is freed here once stored, so the helpers below each hand over a fresh one and must
// not use it afterwards.
void SetVariable(CInstance* instance, const char* name, RValue* value) {
  Variable_SetValue(instance, Variable_GetOrAddId(name), ARRAY_INDEX_NONE, value);
  FreeRValue(value);
}
void SetText(CInstance* instance, const char* name, const std::string& text) {
  RValue v{};
  CreateRValueString(&v, text.c_str());
  SetVariable(instance, name, &v);
}
void SetNumber(CInstance* instance, const char* name, double number) {
  RValue v{};
  SetRValueReal(&v, number);
  SetVariable(instance, name, &v);
}
void SetFlag(CInstance* instance, const char* name, bool flag) {
  RValue v{};
  SetRValueBool(&v, flag);
  SetVariable(instance, name, &v);
}

// With one player or in a sync test, an id without a record gets a made-up name from PlayerName
// instead of an error.
bool LocalNames() { return RollbackState.playerCount == 1 || RollbackState.mode == ROLLBACK_MODE_SYNC_TEST; }

// The record's name, the local stand-in name, or false after the report.
bool PlayerName(int32_t playerId, std::string* name) {
  auto it = RollbackState.players.find(playerId);
  if (it != RollbackState.players.end()) {
    *name = it->second.name;
    return true;
  }
  if (LocalNames()) {
    *name = "local player " + std::to_string(playerId);
    return true;
  }
  QVError("Failed to get user info for player_id %d.", playerId);
  return false;
}

// The reference points into the map, or at one shared empty record when the id is missing, so
// callers can read fields without a null check.
const RollbackPlayerInfo& RecordOf(int32_t playerId) {
  static const RollbackPlayerInfo kEmpty{};
  auto it = RollbackState.players.find(playerId);
  return it != RollbackState.players.end() ? it->second : kEmpty;
}

}  // namespace

bool PlayerPrefs_Serialise(const RValue* value, PlayerPrefsBlob* blob) {
  // The buffer may grow past the blob's size, so the full length is known before it is tested. A
  // real number takes 12 bytes (4 for the kind, 8 for the double) and an array adds 13 of its own
  // (kind, marker, id, length), so an array of 65 numbers makes 793 bytes and fits, while 66 make
  // 805 and are refused.
  CBuffer buffer(128, BUFFER_GROW, 1);
  RollbackSerializer s;
  // Without a root and with an empty instance map, instances are written under their own ids, not
  // as positions in a snapshot's list.
  SerializeRValue(&s, &buffer, nullptr, value);
  const int32_t length = buffer.position;
  if (length > kPlayerPrefsBlobBytes) {
    // The blob cannot hold it and the session would refuse it.
    QVError("Player preferences need %d bytes but at most %d are allowed.", length, kPlayerPrefsBlobBytes);
    return false;
  }
  *blob = PlayerPrefsBlob{};
  blob->size = static_cast<uint32_t>(length);
  blob->valid = 1;
  if (length > 0) memcpy(blob->data, buffer.data, static_cast<size_t>(length));
  return true;
}

void PlayerPrefs_Deserialise(const PlayerPrefsBlob& blob, RValue* out) {
  SetRValueUndefined(out);
  const int32_t length = static_cast<int32_t>(blob.size);
  // A size beyond the int32 range turns negative in the cast and is rejected with the empty ones;
  // the upper limit keeps the memcpy inside the blob's data.
  if (blob.valid == 0 || length <= 0 || length > kPlayerPrefsBlobBytes) return;
  CBuffer buffer(length, BUFFER_FIXED, 1);
  memcpy(buffer.data, blob.data, static_cast<size_t>(length));
  // The bytes were copied straight into the buffer's memory, so its sizes and position are set by
  // hand before decoding starts at 0.
  buffer.size = length;
  buffer.usedSize = length;
  buffer.position = 0;
  RollbackDeserializer d;
  RValue value{};
  DeserializeRValue(&d, &buffer, nullptr, nullptr, &value);
  ResolvePendingInstanceRefs(&d);
  // On a fault the partly built value is freed and out keeps the undefined set at the start.
  // Otherwise out takes over the contents by plain copy, so value must not be freed as well.
  if (d.fault) {
    FreeRValue(&value);
    return;
  }
  *out = value;
}

void RollbackPlayerInfo_Add(int32_t playerId, bool guest) {
  RollbackPlayerInfo& record = RollbackState.players[playerId];
  record.name = "player " + std::to_string(playerId);
  record.avatarUrl.clear();
  record.status = kRollbackStatusJoined;
  record.guest = guest ? 1 : 0;
  record.userId.clear();
  record.avatarSprite = Sprite_AddEmpty(nullptr);
  if (record.avatarSprite >= 0) Sprite_DrawDefaultAvatar(record.avatarSprite);
}

QVObjectBase* Rollback_BuildPlayerInfo(int32_t playerId) {
  QVObjectBase* info = Rollback_NewStruct();
  if (info == nullptr) return nullptr;
  if (playerId < 0 || playerId >= RollbackState.playerCount) {
    QVError("Info player_id %d is out of range.", playerId);
    return info;
  }
  std::string name;
  if (PlayerName(playerId, &name)) QVObjectBase::AddString(info, "player_name", name.c_str());
  const RollbackPlayerInfo& record = RecordOf(playerId);
  QVObjectBase::AddString(info, "player_avatar_url", record.avatarUrl.c_str());
  QVObjectBase::AddReal(info, "player_avatar_sprite", record.avatarSprite);
  QVObjectBase::AddString(info, "player_type", record.guest != 0 ? "Guest" : "User");
  QVObjectBase::AddString(info, "player_user_id", record.userId.c_str());
  return info;
}

CLayer* FindPlayerLayer() {
  // Layer names are compared without regard to case and the first match from the head of the list
  // wins. Having no current room ends in the same error as having no such layer.
  const char* wanted = RollbackState.playerLayer.empty() ? "Instances" : RollbackState.playerLayer.c_str();
  CRoom* room = Room_GetCurrent();
  if (room != nullptr)
    for (CLayer* layer = room->layerContainers.layers.head; layer != nullptr; layer = layer->m_flink)
      if (layer->m_pName != nullptr && strcasecmp(layer->m_pName, wanted) == 0) return layer;
  QVError(
      "Could not get the layer to create players. You should pass layer name to the rollback_define_player function or "
      "create Instances layer.");
  return nullptr;
}

void CreatePlayerObject(CLayer* layer, int32_t playerId) {
  ErrorConsole->Output("Creating player object for player %d.\n", playerId);
  if (RollbackState.playerObject == -1) {
    ErrorConsole->Output(
        "If player objects are created manually, make sure they are managed or multiplayer may not work correctly.\n");
    return;
  }
  if (Object_FindByIndex(RollbackState.playerObject) == nullptr) {
    ErrorConsole->Output("Could not find the provided player object: %d.\n", RollbackState.playerObject);
    return;
  }
  CInstance* instance = Room_CreateInstanceOnLayer(layer, RollbackState.playerObject, 0.0f, 0.0f);
  if (instance == nullptr) return;
  if ((instance->i_flags & INSTANCE_MANAGED) == 0) QVError("Player objects must be managed when running multiplayer games.");
  // The id is stored before the events below run, so a script started by them already finds this
  // player's object in the map.
  RollbackState.playerObjects[playerId] = instance->i_id;
  std::string name;
  if (PlayerName(playerId, &name)) SetText(instance, "player_name", name);
  SetNumber(instance, "player_id", playerId);
  SetFlag(instance, "player_local", playerId == RollbackState.localPlayer);
  const RollbackPlayerInfo& record = RecordOf(playerId);
  SetText(instance, "player_avatar_url", record.avatarUrl);
  SetNumber(instance, "player_avatar_sprite", RollbackState.players.count(playerId) != 0 ? record.avatarSprite : 0);
  SetText(instance, "player_type", record.guest != 0 ? "Guest" : "User");
  SetText(instance, "player_user_id", record.userId);
  RValue prefs{};
  SetRValueUndefined(&prefs);
  // A player without stored preferences still gets the variable, holding undefined, so scripts can
  // read it without checking that it exists.
  auto found = RollbackState.playerPrefs.find(playerId);
  if (found != RollbackState.playerPrefs.end()) PlayerPrefs_Deserialise(found->second, &prefs);
  SetVariable(instance, "player_prefs", &prefs);
  // The player variables are set before both events so that their code can read them. The alive
  // flag goes on between the two: pre-create runs without this line having set it, create runs
  // with it.
  RunInstanceEvent(instance, instance, EVENT_PRE_CREATE, 0);
  instance->i_flags |= INSTANCE_ALIVE;
  RunInstanceEvent(instance, instance, EVENT_CREATE, 0);
}

void CreatePlayerObjects() {
  ErrorConsole->Output("Creating %d player objects in room.\n", static_cast<int32_t>(RollbackState.playerObjects.size()));
  // The layer is looked up before playerObject is examined, so a game that makes its own player
  // objects (-1) also needs a matching layer to avoid the error.
  CLayer* layer = FindPlayerLayer();
  if (layer == nullptr) return;
  // Ids first: a create event may change the map.
  std::vector<int32_t> ids;
  for (const auto& entry : RollbackState.playerObjects) ids.push_back(entry.first);
  for (int32_t id : ids) CreatePlayerObject(layer, id);
}

bool Rollback_CanStartGame() {
  // Nothing is held back once the game runs or when no players are expected. Otherwise each
  // expected player needs a record and an avatar sprite that is not 1 by 1: a 1 by 1 sprite counts
  // as not ready, a 1 by 64 one passes.
  if (RollbackState.running != 0 || RollbackState.playerObjects.empty()) return true;
  bool ok = true;
  for (const auto& entry : RollbackState.playerObjects) {
    auto it = RollbackState.players.find(entry.first);
    if (it == RollbackState.players.end()) {
      ok = false;
      continue;
    }
    const CSprite* sprite = Sprite_Get(it->second.avatarSprite);
    if (sprite == nullptr || (sprite->m_width == 1 && sprite->m_height == 1)) ok = false;
  }
  return ok;
}
