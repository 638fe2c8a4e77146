// Session events turned into console lines, record changes and the rollback
// event (other event 78); the rollback start event (other event 77).
#include <algorithm>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/Code_RollbackSwitches.h"
#include "Files/Code/RValue.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Command.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/FrameClock.h"
#include "Platform/Random.h"
#include "multiplayer/rollback_constants.h"
#include "multiplayer/rollback_flow.h"
#include "multiplayer/rollback_input.h"
#include "multiplayer/rollback_managed.h"
#include "multiplayer/rollback_players.h"
#include "multiplayer/rollback_state.h"

namespace {

// The instance waits for its deferred destruction.
constexpr uint32_t kSkipped = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED;

// The struct stays reachable while scripts can read it through the variable.
void SetEventParam(int64_t id, QVObjectBase* param) {
  // The previous struct loses its root once a different one, or null, replaces it, so old event
  // structs do not pile up as roots. If the same pointer comes in again, the removal is skipped.
  if (RollbackState.eventParam != nullptr && RollbackState.eventParam != param)
    GC_RemoveRoot(RollbackState.eventParam);
  RollbackState.eventId = id;
  RollbackState.eventParam = param;
  if (param != nullptr) GC_AddRoot(param);
}

// Runs one "other" event on the active instances of the current room. Nothing runs without a room
// or while a room change is pending.
void DispatchOther(int32_t number) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr || PendingRoomChange != kRoomChangeNone) return;
  for (CInstance* instance = room->activeInstances; instance != nullptr;) {
    // The link is read before the event runs, so the walk does not depend on what the handler does
    // to this instance.
    CInstance* next = instance->i_nextInRoom;
    // Any one of the three flags in the mask is enough to pass the instance over.
    if ((instance->i_flags & kSkipped) == 0) {
      if (instance->m_kind != OBJECT_KIND_INSTANCE) QVError("Attempt to dispatch event on non-instance object");
      PerformObjectEvent(instance, instance, instance->i_objindex, EVENT_OTHER, number);
    }
    instance = next;
  }
}

// Uses find rather than the index operator, so a status for an unknown player is dropped instead
// of creating an empty record.
void SetStatus(int32_t player, const char* status) {
  auto it = RollbackState.players.find(player);
  if (it != RollbackState.players.end()) it->second.status = status;
}

// Only sets flags. The callers' cases still reach the dispatch at the end of OnEvent, so scripts
// hear of the refusal too.
void Refused() {
  RollbackState.leaving = 1;
  RollbackState.running = 0;
}

void Started() {
  // -1 marks a player who has no instance yet; Disconnected tests for it before looking up an id.
  if (RollbackState.joinedLate == 0) RollbackState.playerObjects[RollbackState.localPlayer] = -1;
  // A sync test resets the entry of every player index, not just the local one: with playerCount
  // 2, entries 0 and 1 become -1.
  if (RollbackState.mode == ROLLBACK_MODE_SYNC_TEST)
    for (int32_t i = 0; i < RollbackState.playerCount; ++i) RollbackState.playerObjects[i] = -1;
  // These two modes set up input here; AssignedPlayer does it when the server hands out the player
  // count.
  if (RollbackState.mode == ROLLBACK_MODE_SINGLE_PLAYER || RollbackState.mode == ROLLBACK_MODE_SYNC_TEST)
    RollbackInput_Init(RollbackState.playerCount);
  RollbackState.running = 1;
  RollbackFrameCopies::SetCurrent(RollbackState.currentFrame);
  // A late joiner has its running flag and current frame set by now, but must not reset the seed
  // and animations, which belong to the shared start of the game.
  if (RollbackState.joinedLate != 0) return;
  // A fixed seed gives peers the same random sequence, without which their simulations would drift
  // apart.
  Random_SetSeed(0);
  // Animations start on the same frame everywhere.
  for (CInstance* instance : CollectLiveManagedInstances()) instance->i_imageindex = 0.0f;
}

// Destroys the player's instance, if there is one, and forgets its id. The record in players stays
// and only changes its status.
void Disconnected(int32_t player) {
  auto it = RollbackState.playerObjects.find(player);
  if (it != RollbackState.playerObjects.end()) {
    if (it->second != -1) {
      // The id may outlive its instance, so a failed lookup is tolerated and the map entry is
      // erased all the same.
      CInstance* instance = Instance_FindById(it->second);
      if (instance != nullptr) DestroyInstance(instance);
    }
    RollbackState.playerObjects.erase(it);
  }
  SetStatus(player, kRollbackConnectionStateNames[2]);
}

void AssignedPlayer(const SessionEvent& e) {
  Random_SetSeed(0);
  RollbackState.currentFrame = 0;
  // Any frame from 0 up means joining a game in progress: 120 sets joinedLate and starts counting
  // at frame 120, while -1 leaves the frame at 0.
  if (e.u.server_assigned_player.start_frame > -1) {
    RollbackState.joinedLate = 1;
    RollbackState.currentFrame = e.u.server_assigned_player.start_frame;
  }
  RollbackState.localPlayer = e.u.server_assigned_player.local_player;
  RollbackState.playerCount = e.u.server_assigned_player.num_players;
  RollbackState.connected = 1;
  if (RollbackSessionHolder != nullptr && RollbackSessionHolder->session != nullptr) {
    RollbackSession* session = RollbackSessionHolder->session;
    session->SetFrameDelay(RollbackState.frameDelay);
    session->SetNetworkDelay(RollbackState.extraLatency);
    // Default preferences go to the session only when they are enabled and have been filled in.
    if (RollbackState.usePlayerPrefs != 0 && RollbackState.defaultPrefs.valid != 0)
      session->SetPlayerPrefs(RollbackState.defaultPrefs.data, static_cast<int>(RollbackState.defaultPrefs.size));
  }
  // Must follow the assignment of playerCount above, which sizes the input setup.
  RollbackInput_Init(RollbackState.playerCount);
}

void EndedBySession() {
  RollbackActive = 0;
  // The managed bit leaves the mask before the rebuild, so the trees are not rebuilt under the old
  // mask.
  CollisionTreeFlagMask &= ~INSTANCE_MANAGED;
  RebuildCollisionTrees(false);
  Refused();
}

}  // namespace

// Handlers are passed only the event number, so the id and struct must be stored in RollbackState
// before the dispatch. A null struct is accepted.
void DispatchRollbackEvent(int64_t id, QVObjectBase* param) {
  SetEventParam(id, param);
  DispatchOther(EVENT_OTHER_ROLLBACK);
}

void DispatchRollbackStartEvent(bool firstStart, bool lateJoin) {
  QVObjectBase* start = Rollback_NewStruct();
  // If no struct could be made, the start event still fires, with a null parameter.
  if (start != nullptr) {
    QVObjectBase::AddInt(start, "num_players", RollbackState.playerCount);
    QVObjectBase::AddInt(start, "player_id", RollbackState.localPlayer);
    QVObjectBase::AddBool(start, "first_start", firstStart);
    QVObjectBase::AddBool(start, "late_join", lateJoin);
  }
  SetEventParam(0, start);
  DispatchOther(EVENT_OTHER_ROLLBACK_START);
}

// Each case updates the session state first and fills the struct, then the shared tail fires the
// script event, so handlers see the new state. Running and TimeSync return early and fire none.
// The result is true on every path.
bool GameSessionCallbacks::OnEvent(SessionEvent* event) {
  if (event == nullptr) return true;
  QVObjectBase* param = Rollback_NewStruct();
  const SessionEvent& e = *event;
  auto addInt = [param](const char* name, int32_t value) {
    if (param != nullptr) QVObjectBase::AddInt(param, name, value);
  };
  switch (e.code) {
    case ConnectedToPeer:
      ErrorConsole->Output("Connected to player %d.\n", e.u.connected.player);
      // emplace leaves an existing entry alone, so a player who already has an instance keeps its
      // id.
      RollbackState.playerObjects.emplace(e.u.connected.player, -1);
      addInt("player_id", e.u.connected.player);
      break;
    case SynchronizingWithPeer: {
      // The console line appears only for count 1, while the script event fires for every count.
      // Integer division gives the percentage: a total of 5 prints 20%, a total of 3 prints 33%.
      const auto& s = e.u.synchronizing;
      // A total of 0 would divide by zero: progress 0 then.
      if (s.count == 1)
        ErrorConsole->Output("Synchronizing with player %d, progress: %d%%\n", s.player, s.total != 0 ? 100 / s.total : 0);
      addInt("player_id", s.player);
      addInt("count", s.count);
      addInt("total", s.total);
      break;
    }
    case SynchronizedWithPeer:
      ErrorConsole->Output("Synchronized with player %d.\n", e.u.synchronized.player);
      addInt("player_id", e.u.synchronized.player);
      break;
    case Running:
      ErrorConsole->Output("Game is running! You are player %u.\n", static_cast<unsigned>(RollbackState.localPlayer));
      Started();
      return true;
    case DisconnectedFromPeer:
      ErrorConsole->Output("Disconnected from player %u.\n", static_cast<unsigned>(e.u.disconnected.player));
      Disconnected(e.u.disconnected.player);
      addInt("player_id", e.u.disconnected.player);
      break;
    case TimeSync: {
      // Frames are scaled by a million, then divided by frames per second, giving microseconds to
      // wait: 3 frames ahead at speed 60 is 3000000 / 60 = 50000. The unsigned multiplication
      // avoids signed overflow, though products beyond the int32_t range, from 2148 frames up,
      // wrap.
      const int32_t ahead = static_cast<int32_t>(static_cast<uint32_t>(e.u.timesync.frames_ahead) * 1000000u);
      const double speed = Timing_GetGameSpeed();
      // A speed of zero or less cannot be divided by meaningfully, so the earlier deadline stays.
      if (speed > 0.0)
        RollbackWaitDeadline = DoubleToInt64Sat(static_cast<double>(Timing_GetTime()) + ahead / speed);
      return true;
    }
    case ConnectionInterrupted:
      ErrorConsole->Output("Connection to player %u interrupted, timeout: %d\n",
                           static_cast<unsigned>(e.u.connection_interrupted.player),
                           e.u.connection_interrupted.disconnect_timeout);
      SetStatus(e.u.connection_interrupted.player, kRollbackConnectionStateNames[0]);
      addInt("player_id", e.u.connection_interrupted.player);
      addInt("timeout", e.u.connection_interrupted.disconnect_timeout);
      break;
    case ConnectionResumed:
      ErrorConsole->Output("Connection to player %u resumed.\n", static_cast<unsigned>(e.u.connection_resumed.player));
      SetStatus(e.u.connection_resumed.player, kRollbackConnectionStateNames[1]);
      addInt("player_id", e.u.connection_resumed.player);
      break;
    case GameFull:
      ErrorConsole->Output("Game is full!\n");
      Refused();
      break;
    case ServerAssignedPlayer:
      ErrorConsole->Output("Server says you are player %d of total %d players.\n",
                           e.u.server_assigned_player.local_player, e.u.server_assigned_player.num_players);
      AssignedPlayer(e);
      addInt("player_id", e.u.server_assigned_player.local_player);
      addInt("num_players", e.u.server_assigned_player.num_players);
      break;
    case ConnectionRejected:
      ErrorConsole->Output("Client version unsupported\n");
      Refused();
      break;
    case UnsupportedProtocolVersion:
      ErrorConsole->Output("Unsupported protocol version. Error: %s\n", e.u.unsupported_protocol.text);
      Refused();
      break;
    case GameEnded:
      ErrorConsole->Output("The game has ended. Error: %s\n", e.u.game_ended.text);
      // Rollback is switched off before the event goes out, so handlers already find
      // RollbackActive at 0.
      EndedBySession();
      break;
    case ChatMessage: {
      // The extra byte holds a terminator, since a message filling the whole field would carry
      // none of its own.
      char text[kChatTextBytes + 1];
      memcpy(text, e.u.chat.text, kChatTextBytes);
      text[kChatTextBytes] = 0;
      // Recipient -1 means everyone; scripts receive that -1 unchanged in "to".
      if (e.u.chat.to == -1)
        ErrorConsole->Output("Received chat message from player %d to everyone: \"%s\".\n", e.u.chat.from, text);
      else
        ErrorConsole->Output("Received chat message from player %d to %d: \"%s\".\n", e.u.chat.from, e.u.chat.to, text);
      if (param != nullptr) QVObjectBase::AddString(param, "message", text);
      addInt("from", e.u.chat.from);
      addInt("to", e.u.chat.to);
      break;
    }
    case PlayerPrefs: {
      ErrorConsole->Output("Preferences set for player %d.\n", e.u.player_prefs.player);
      PlayerPrefsBlob blob;
      // The size comes with the event, so it is bounded before the copy: a negative size becomes
      // 0, and one above kPlayerPrefsBlobBytes is cut to that limit.
      const int32_t size = std::clamp(e.u.player_prefs.size, 0, kPlayerPrefsBlobBytes);
      blob.size = static_cast<uint32_t>(size);
      blob.valid = 1;
      memcpy(blob.data, e.u.player_prefs.data, static_cast<size_t>(size));
      // Replaces any earlier preferences of this player, and happens even when there is no struct
      // to report them in.
      RollbackState.playerPrefs[e.u.player_prefs.player] = blob;
      if (param != nullptr) {
        RValue prefs{};
        PlayerPrefs_Deserialise(blob, &prefs);
        QVObjectBase::AddRValue(param, "preferences", &prefs, 0);
        FreeRValue(&prefs);
      }
      addInt("player_id", e.u.player_prefs.player);
      break;
    }
    case HighLatency:
      ErrorConsole->Output("Latency too high, not allowed to join game.\n");
      Refused();
      break;
    case PlayerJoined: {
      ErrorConsole->Output("Player %d joined the game.\n", e.u.player_joined.player);
      // Without a player layer no object is created, yet the event still follows.
      if (CLayer* layer = FindPlayerLayer()) CreatePlayerObject(layer, e.u.player_joined.player);
      break;
    }
    // Codes not handled above change no state but still reach scripts, with their code and a
    // struct without fields.
    default: break;
  }
  DispatchRollbackEvent(e.code, param);
  return true;
}
