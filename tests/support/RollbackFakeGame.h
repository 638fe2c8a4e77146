#pragma once
// A small deterministic game for the rollback session library's tests: a
// frame counter, the sum of every input byte and a random walk driven by it.
// It runs frames as the engine does, saves and loads its state through
// blocks it counts, and can be told to leak: its save then also records how
// many saves it made, which no load restores, so every re-run differs.
#include <cstdlib>
#include <cstring>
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
    RollbackSession_AddLocalInput(holder_, 0, bytes.data(), inputSize_);
    Update();
  }
  void Update() {
    std::vector<uint8_t> values(static_cast<size_t>(players_ * inputSize_));
    int flags = 0;
    RollbackSession_SynchronizeInput(holder_, values.data(), static_cast<int>(values.size()), &flags);
    ++counter_;
    for (uint8_t v : values) sum_ += v;
    walk_ = walk_ * 1103515245u + 12345u + sum_;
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
  bool CompressGameState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
  bool DecompressGameState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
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
    return true;
  }
  bool CanStartGame() override { return true; }

  bool leak = false;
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
