/*
 * Sets out the contract between the engine and a rollback backend. A backend derives from
 * RollbackSession and overrides the operations it offers; for the rest the base class gives a
 * fixed answer. In the other direction the backend reaches the game through SessionCallbacks, to
 * save, load and compare states, to re-simulate frames and to report events as a SessionEvent
 * whose code tells which part of its union to read. The RollbackSession_ functions take a
 * SessionHolder, which pairs the owned session with its statistics. Outcomes travel mainly as
 * ErrorCode, while data comes back through pointers supplied by the caller.
 */
#pragma once
// The rollback session as the engine sees it: the abstract session, its
// results, the records that cross it, the engine's callbacks and the
// C-style functions over the engine's one session holder.
#include <cstddef>
#include <cstdint>

// The numbers are explicit and have gaps (2 and 8 are not used), so a new code needs its own value
// and must not renumber the others.
enum class ErrorCode : int32_t {
  Ok = 0,
  InvalidSession = 1,
  PlayerOutOfRange = 3,
  // Sync::AddLocalInput answers this when the local frame is too far ahead of the last confirmed
  // one. The input was not queued, so it has to be offered again.
  PredictionThreshold = 4,
  Unsupported = 5,
  NotSynchronized = 6,
  InRollback = 7,
  PlayerDisconnected = 9,
  TooManySpectators = 10,
  InvalidRequest = 11,
  SyncOnFramePending = 12,
  InvalidUserToken = 13,
  PrefsTooLarge = 14,
  GeneralFailure = -1,
};

struct RollbackPlayer {
  enum Type : int32_t { Local = 0, Remote = 1, Spectator = 2 };
  int32_t type;
  int32_t player_num;  // 1-based
  // Address and port differ in byte order: for a sockaddr_in the address can be copied as it
  // stands, while the port still needs htons.
  uint32_t address;    // IPv4, network byte order
  uint16_t port;       // host byte order
};

// The base GetNetworkStats returns Ok without writing here, so zero the record before asking.
struct NetworkStats {
  int32_t send_queue_len;
  int32_t recv_queue_len;
  int32_t ping;
  int32_t kbps_sent;
  int32_t local_frames_behind;
};

struct PeerStats {
  int32_t player;
  int32_t local_frame_advantage;
  int32_t round_trip_time;
  int32_t remote_frame_rate;
  int32_t remote_frame_delay;
};

struct SessionStats {
  int32_t kbps_sent;
  int32_t kbps_received;
  int32_t packets_sent_per_second;
  int32_t packets_received_per_second;
  int32_t frame_rate;
  int32_t rollback_frames;
  int32_t frame_delay;
  int32_t frames_waited;
  int32_t rejected_inputs;
  int32_t relay_ping;
  int32_t local_player;
  // Bounds the peers array. A value-initialised holder, as rollback_create_game makes, starts with
  // 0 here and a null pointer below.
  int32_t peer_count;
  PeerStats* peers;  // peer_count records, kept by the session that fills them
};

enum SessionEventCode : int32_t {
  ConnectedToPeer = 1000,
  SynchronizingWithPeer = 1001,
  SynchronizedWithPeer = 1002,
  Running = 1003,
  DisconnectedFromPeer = 1004,
  TimeSync = 1005,
  ConnectionInterrupted = 1006,
  ConnectionResumed = 1007,
  GameFull = 1008,
  ServerAssignedPlayer = 1009,
  ConnectionRejected = 1010,
  UnsupportedProtocolVersion = 1011,
  GameEnded = 1012,
  ChatMessage = 1013,
  PlayerPrefs = 1014,
  HighLatency = 1015,
  PlayerJoined = 1016,
};

// Text sizes count the closing zero: a chat line holds at most 127 bytes of text and an event text
// 255.
constexpr int kChatTextBytes = 128;
constexpr int kEventTextBytes = 256;
// Preferences are raw bytes, not text, so their length travels beside them. This array makes
// player_prefs the largest union member and so sets the size of every SessionEvent.
constexpr int kPlayerPrefsMaxBytes = 800;

struct SessionEvent {
  int32_t code;
  union {
    struct {
      int32_t player;
    } connected, synchronized, disconnected, connection_resumed;
    struct {
      int32_t player;
      int32_t count;
      int32_t total;
    } synchronizing;
    struct {
      int32_t frames_ahead;
    } timesync;
    struct {
      int32_t player;
      int32_t disconnect_timeout;
    } connection_interrupted;
    struct {
      int32_t local_player;
      int32_t num_players;
      int32_t start_frame;  // negative: the game starts from the beginning
    } server_assigned_player;
    struct {
      uint8_t version;
      char text[kEventTextBytes];
    } unsupported_protocol;
    struct {
      char text[kEventTextBytes];
    } game_ended;
    struct {
      int32_t from;
      int32_t to;
      char text[kChatTextBytes];
    } chat;
    struct {
      int32_t player;
      int32_t size;
      uint8_t data[kPlayerPrefsMaxBytes];
    } player_prefs;
    struct {
      int32_t player;
      int32_t frame;
    } player_joined;
  } u;
};

// Copies `text` into an event's text field, cut to fit; the last byte is
// always zero.
void SetEventText(char* field, size_t capacity, const char* text);

// The engine's side, called by every backend.
class SessionCallbacks {
 public:
  // The buffers returned here pass to Sync, which keeps them in its ring and later gives them back
  // through FreeBuffer. extra_state may stay null.
  virtual bool SaveGameState(uint8_t** state, int32_t* state_size, uint8_t** extra_state, int32_t* extra_value) = 0;
  virtual bool CompressGameState(const uint8_t* state, int32_t length, uint8_t** out, int32_t* out_length) = 0;
  // Borrows the buffers: the ring still holds them after the call and releases them itself, so
  // freeing them here would free them twice.
  virtual bool LoadGameState(uint8_t* state, int32_t state_size, uint8_t* extra_state, int32_t extra_value) = 0;
  virtual bool DecompressGameState(const uint8_t* data, int32_t length, uint8_t** out, int32_t* out_length) = 0;
  virtual void LogGameState(const char* filename, const uint8_t* state, int32_t length) = 0;
  virtual bool CompareGameStates(const uint8_t* first, int32_t first_length, const uint8_t* second,
                                 int32_t second_length) = 0;
  virtual void* AllocateBuffer(uint32_t size) = 0;
  virtual void FreeBuffer(void* buffer) = 0;
  // In a re-run Sync calls this once for each frame and does not move the counter itself; the step
  // run here has to reach the backend's end of frame, or the re-run never catches up.
  virtual bool SimulateFrame(int32_t ignored) = 0;
  virtual bool OnEvent(SessionEvent* event) = 0;
  virtual bool CanStartGame() = 0;
  virtual ~SessionCallbacks() = default;
};

// The slots keep their order; the base behaviour is what a backend that does
// not offer an operation answers.
class RollbackSession {
 public:
  virtual ~RollbackSession() = default;
  virtual ErrorCode DoPoll() { return ErrorCode::Ok; }
  virtual ErrorCode AddPlayer(RollbackPlayer* player, int* handle) = 0;
  virtual ErrorCode AddLocalInput(int handle, const uint8_t* values, int size) = 0;
  virtual ErrorCode SynchronizeInput(uint8_t* values, int size, int* disconnect_flags) = 0;
  virtual ErrorCode AdvanceFrame() { return ErrorCode::Ok; }
  virtual ErrorCode DisconnectPlayer(int) { return ErrorCode::Ok; }
  virtual ErrorCode GetNetworkStats(NetworkStats*, int) { return ErrorCode::Ok; }
  // From here on the base refuses the setters and actions instead of ignoring them, so a caller
  // can tell that the request had no effect.
  virtual ErrorCode SetFrameDelay(int) { return ErrorCode::Unsupported; }
  virtual ErrorCode SetDisconnectTimeout(int) { return ErrorCode::Unsupported; }
  virtual ErrorCode SetDisconnectNotifyStart(int) { return ErrorCode::Unsupported; }
  virtual ErrorCode SetReportChecksums(bool) { return ErrorCode::Unsupported; }
  virtual ErrorCode SetRandomInput(bool) { return ErrorCode::Unsupported; }
  virtual ErrorCode SyncOnFrame(bool) { return ErrorCode::Unsupported; }
  virtual ErrorCode StartGame() { return ErrorCode::Unsupported; }
  virtual ErrorCode SendChat(const char*, int) { return ErrorCode::Unsupported; }
  virtual ErrorCode SetPlayerPrefsFor(const uint8_t*, int, int) { return ErrorCode::Unsupported; }
  virtual ErrorCode SetPlayerPrefs(const uint8_t*, int) { return ErrorCode::Unsupported; }
  virtual ErrorCode SetUserToken(const char*) { return ErrorCode::Unsupported; }
  virtual ErrorCode SetNetworkDelay(int) { return ErrorCode::Unsupported; }
  virtual int GetConfirmedFrame() { return -1; }
  virtual void GetStats(SessionStats*) {}
};

struct SessionHolder {
  // Null in a fresh holder; the builtins test it even after starting a backend.
  RollbackSession* session;  // owned
  SessionStats stats;
};

ErrorCode RollbackSession_Close(SessionHolder* holder);
ErrorCode RollbackSession_DoPoll(SessionHolder* holder);
ErrorCode RollbackSession_AddPlayer(SessionHolder* holder, RollbackPlayer* player, int* handle);
ErrorCode RollbackSession_AddLocalInput(SessionHolder* holder, int handle, const uint8_t* values, int size);
ErrorCode RollbackSession_SynchronizeInput(SessionHolder* holder, uint8_t* values, int size, int* disconnect_flags);
ErrorCode RollbackSession_AdvanceFrame(SessionHolder* holder);
ErrorCode RollbackSession_DisconnectPlayer(SessionHolder* holder, int handle);
ErrorCode RollbackSession_GetNetworkStats(SessionHolder* holder, int handle, NetworkStats* stats);
ErrorCode RollbackSession_SetFrameDelay(SessionHolder* holder, int frames);
ErrorCode RollbackSession_SetDisconnectTimeout(SessionHolder* holder, int ms);
ErrorCode RollbackSession_SetDisconnectNotifyStart(SessionHolder* holder, int ms);
ErrorCode RollbackSession_SetReportChecksums(SessionHolder* holder, bool on);
ErrorCode RollbackSession_SetRandomInput(SessionHolder* holder, bool on);
ErrorCode RollbackSession_SyncOnFrame(SessionHolder* holder, bool new_generation);
ErrorCode RollbackSession_StartGame(SessionHolder* holder);
ErrorCode RollbackSession_SendChat(SessionHolder* holder, const char* text, int to_player);
ErrorCode RollbackSession_SetPlayerPrefsFor(SessionHolder* holder, const uint8_t* data, int size, int player);
ErrorCode RollbackSession_SetPlayerPrefs(SessionHolder* holder, const uint8_t* data, int size);
ErrorCode RollbackSession_SetNetworkDelay(SessionHolder* holder, int ms);
int RollbackSession_GetConfirmedFrame(SessionHolder* holder);
