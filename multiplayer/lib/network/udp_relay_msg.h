#pragma once
// Relay messages: the "tuvrelay" header and a body by type, written and read
// through bounded writers and readers that skip a field that does not fit.
#include <cstdint>

extern const uint8_t kRelayMagic[8];

constexpr int kMaxSlices = 256;
constexpr int kMaxGameStateSliceSize = 1000;
constexpr int kRelayBuffer = 1200;

class ByteWriter {
 public:
  ByteWriter(uint8_t* buffer, uint32_t capacity, uint32_t position = 0)
      : _buffer(buffer), _capacity(capacity), _position(position) {}
  void WriteBytes(uint32_t count, const void* data);
  void Write8(uint8_t v) { WriteBytes(1, &v); }
  void Write32(uint32_t v);
  void Write64(uint64_t v);
  uint32_t Position() const { return _position; }

 private:
  uint8_t* _buffer;
  uint32_t _capacity;
  uint32_t _position;
};

class ByteReader {
 public:
  ByteReader(const uint8_t* buffer, uint32_t size, uint32_t position = 0)
      : _buffer(buffer), _size(size), _position(position) {}
  // Leaves *data as it was when the field does not fit.
  void ReadBytes(uint32_t count, void* data);
  void Read8(uint8_t* v) { ReadBytes(1, v); }
  void Read32(uint32_t* v);
  void Read32(int32_t* v);
  void Read64(uint64_t* v);
  uint32_t Position() const { return _position; }

 private:
  const uint8_t* _buffer;
  uint32_t _size;
  uint32_t _position;
};

struct UdpRelayMsg {
  enum MsgType : uint8_t {
    RequestInfo = 1,
    ConnectionRejected = 2,
    ResponseInfo = 3,
    Ping = 4,
    Pong = 5,
    MsgAck = 6,
    StartGameRequest = 7,
    StartGame = 8,
    EndGame = 9,
    ChecksumReport = 10,
    ChatMsg = 11,
    PlayerPrefs = 12,
    DropPlayer = 13,
    PlayerDropped = 14,
    JoinPlayer = 15,
    FrameReport = 16,
    StateRequested = 17,
    StateResponse = 18,
  };
  static constexpr int kHeaderSize = 16;
  static constexpr int kTextBytes = 256;
  static constexpr int kChatBytes = 128;
  static constexpr int kPrefsBytes = 800;

  uint8_t magic[8];
  uint8_t version[3];
  uint8_t type;
  uint32_t message_id;
  union {
    struct {
      int32_t relay_session_value;
      uint64_t relay_connect_value;
      uint8_t user_token[16];
      uint8_t use_player_prefs;
      uint32_t average_rtt;
    } request_info;
    struct {
      uint8_t reason;
      char text[kTextBytes];
    } connection_rejected;
    struct {
      uint8_t room_size;
      uint8_t you;
      int32_t start_frame;
      uint32_t player_mask;
    } response_info;
    struct {
      uint64_t time;
    } ping, pong;
    struct {
      uint32_t id;
    } msg_ack;
    struct {
      uint32_t peers;
      uint32_t sequence;
    } start_game;  // the request and the start itself
    struct {
      char text[kTextBytes];
    } end_game;
    struct {
      int32_t frame;
      uint32_t checksum;
    } checksum_report;
    struct {
      int32_t src;
      int32_t dest;
      uint32_t sequence;
      char content[kChatBytes];
    } chat;
    struct {
      int32_t player;
      uint32_t sequence;
      uint32_t length;
      uint8_t data[kPrefsBytes];
    } player_prefs;
    struct {
      int32_t player;
    } drop_player, player_dropped;
    struct {
      uint8_t player;
      int32_t frame;
    } join_player;
    struct {
      int32_t frame;
    } frame_report, state_requested;
    struct {
      uint8_t is_compressed;
      uint8_t num_slices;
      uint8_t slice_index;
      uint32_t length;
      int32_t frame;
      int32_t generation;
      uint8_t data[kMaxGameStateSliceSize];
    } state_response;
  } u;

  // Zero-filled with the magic, version 1.8.0 and the type.
  explicit UdpRelayMsg(uint8_t type);
  void Serialize(ByteWriter& writer) const;
  void Deserialize(ByteReader& reader);
  // The bytes of the whole message as written.
  int EncodedSize() const;
};

// Writes the message into a kRelayBuffer-byte buffer; the bytes written.
int EncodeRelayMsg(const UdpRelayMsg& msg, uint8_t* buffer);
// The checks a received relay message passes before anything acts on it.
bool CheckRelayMsg(const UdpRelayMsg& msg, int length, const char** why);
const char* RelayMsgName(int type);
void LogRelayMsg(const char* prefix, const UdpRelayMsg& msg);
