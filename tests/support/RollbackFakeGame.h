#pragma once
// A small deterministic game for the rollback session library's tests: a
// frame counter, the sum of every input byte and a random walk driven by it.
// It runs frames as the engine does, saves and loads its state through
// blocks it counts, and can be told to leak: its save then also records how
// many saves it made, which no load restores, so every re-run differs.
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "multiplayer/lib/session.h"

namespace test {

class RollbackFakeGame : public SessionCallbacks {
 public:
  RollbackFakeGame(SessionHolder* holder, int players, int input_size)
      : holder_(holder), players_(players), inputSize_(input_size) {}

  // One frame as the engine runs it: poll, the local input, the frame.
  void Frame(uint8_t local) {
    RollbackSession_DoPoll(holder_);
    std::vector<uint8_t> bytes(static_cast<size_t>(inputSize_), local);
    // Networked sessions: a refused input (the prediction barrier) holds the
    // frame back, as the engine does.
    if (RollbackSession_AddLocalInput(holder_, localHandle, bytes.data(), inputSize_) != ErrorCode::Ok &&
        holdBackRefused) {
      return;
    }
    Update();
  }
  void Update() {
    std::vector<uint8_t> values(static_cast<size_t>(players_ * inputSize_));
    int flags = 0;
    // A session that cannot give the frame's inputs yet skips the frame.
    if (RollbackSession_SynchronizeInput(holder_, values.data(), static_cast<int>(values.size()), &flags) !=
        ErrorCode::Ok) {
      ++skipped;
      return;
    }
    lastFlags = flags;
    lastValues = values;
    valuesByFrame[counter_] = values;
    ++counter_;
    for (uint8_t v : values) sum_ += v;
    walk_ = walk_ * 1103515245u + 12345u + sum_;
    // A synced room change inside the frame, as the engine makes one: until
    // every player has confirmed the frame it is not ended.
    if (syncOnFrameAt >= 0 && !syncDone && counter_ - 1 == static_cast<uint32_t>(syncOnFrameAt)) {
      const ErrorCode result = RollbackSession_SyncOnFrame(holder_, true);
      syncResults.push_back(result);
      if (result != ErrorCode::Ok) return;
      syncDone = true;
    }
    RollbackSession_AdvanceFrame(holder_);
  }

  bool SaveGameState(uint8_t** state, int32_t* size, uint8_t** extra, int32_t* extra_value) override {
    ++saves;
    uint32_t words[4] = {counter_, sum_, walk_, leak ? static_cast<uint32_t>(saves) : 0u};
    *state = static_cast<uint8_t*>(AllocateBuffer(sizeof words));
    std::memcpy(*state, words, sizeof words);
    *size = sizeof words;
    *extra = static_cast<uint8_t*>(AllocateBuffer(4));
    *extra_value = static_cast<int32_t>(counter_);
    return true;
  }
  bool LoadGameState(uint8_t* state, int32_t size, uint8_t*, int32_t extra_value) override {
    ++loads;
    if (size != 16) return false;
    uint32_t words[4];
    std::memcpy(words, state, sizeof words);
    counter_ = words[0];
    sum_ = words[1];
    walk_ = words[2];
    extraValuesMatched += extra_value == static_cast<int32_t>(counter_) ? 1 : 0;
    return true;
  }
  // zlib, with the length in front; `padState` bytes of zeros follow the
  // words in every compressed state (a larger state on the wire).
  bool CompressGameState(const uint8_t* state, int32_t length, uint8_t** out, int32_t* out_length) override {
    std::vector<uint8_t> plain(state, state + length);
    plain.resize(plain.size() + static_cast<size_t>(padState), 0);
    uLongf size = compressBound(static_cast<uLong>(plain.size())) + 4;
    auto* buffer = static_cast<uint8_t*>(AllocateBuffer(static_cast<uint32_t>(size)));
    const uint32_t plainSize = static_cast<uint32_t>(plain.size());
    std::memcpy(buffer, &plainSize, 4);
    uLongf packed = size - 4;
    // Level 0 keeps the size: the padding travels as it is.
    compress2(buffer + 4, &packed, plain.data(), static_cast<uLong>(plain.size()), padState > 0 ? 0 : 6);
    *out = buffer;
    *out_length = static_cast<int32_t>(packed + 4);
    ++compressions;
    return true;
  }
  bool DecompressGameState(const uint8_t* data, int32_t length, uint8_t** out, int32_t* out_length) override {
    if (length < 4) return false;
    uint32_t plainSize = 0;
    std::memcpy(&plainSize, data, 4);
    if (plainSize < 16 || plainSize > (1u << 20)) return false;
    auto* buffer = static_cast<uint8_t*>(AllocateBuffer(plainSize));
    uLongf size = plainSize;
    if (uncompress(buffer, &size, data + 4, static_cast<uLong>(length - 4)) != Z_OK) {
      FreeBuffer(buffer);
      return false;
    }
    *out = buffer;
    // Only the words are the state.
    *out_length = 16;
    ++decompressions;
    return true;
  }
  void LogGameState(const char* name, const uint8_t*, int32_t) override { logged.emplace_back(name); }
  bool CompareGameStates(const uint8_t*, int32_t, const uint8_t*, int32_t) override {
    ++compares;
    return true;
  }
  void* AllocateBuffer(uint32_t size) override {
    if (size == 0) return nullptr;
    ++live;
    return std::calloc(1, size);
  }
  void FreeBuffer(void* buffer) override {
    --live;
    std::free(buffer);
  }
  bool SimulateFrame(int32_t) override {
    ++simulated;
    for (int i = 0; i < framesPerSimulate; ++i) Update();
    return true;
  }
  bool OnEvent(SessionEvent* event) override {
    events.push_back(event->code);
    if (event->code == ServerAssignedPlayer) localHandle = event->u.server_assigned_player.local_player;
    if (event->code == ChatMessage) chats.emplace_back(event->u.chat.text);
    return true;
  }
  bool CanStartGame() override { return true; }

  uint32_t Counter() const { return counter_; }

  bool leak = false;
  int localHandle = 0;
  int syncOnFrameAt = -1;
  bool syncDone = false;
  std::vector<ErrorCode> syncResults;
  bool holdBackRefused = false;
  int padState = 0;
  int skipped = 0;
  int compressions = 0;
  int decompressions = 0;
  int lastFlags = 0;
  std::vector<uint8_t> lastValues;
  std::map<uint32_t, std::vector<uint8_t>> valuesByFrame;  // the last inputs each frame ran with
  std::vector<std::string> chats;
  int framesPerSimulate = 1;  // other than 1: a re-run that ends on the wrong frame
  int saves = 0;
  int loads = 0;
  int simulated = 0;
  int compares = 0;
  int live = 0;  // blocks handed out and not yet given back
  int extraValuesMatched = 0;
  std::vector<std::string> logged;
  std::vector<int32_t> events;

 private:
  SessionHolder* holder_;
  int players_;
  int inputSize_;
  uint32_t counter_ = 0;
  uint32_t sum_ = 0;
  uint32_t walk_ = 1;
};

}  // namespace test
