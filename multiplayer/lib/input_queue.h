#pragma once
// The inputs of one player queue over a window of 128 frames: the frame
// delay, confirmed inputs, predictions for inputs not yet arrived, and the
// first frame whose prediction proved wrong.
#include <cstdint>
#include <vector>

#include "multiplayer/lib/game_input.h"

struct AddInputResult {
  int32_t frame = GameInput::NullFrame;  // NullFrame: the input is dropped
  std::vector<GameInput> inputs;         // the records stored
};

class InputQueue {
 public:
  static constexpr int kLength = 128;

  InputQueue() { Init(-1, 4); }

  void Init(int32_t id, int32_t input_size);
  // For a queue that has never stored input: a player joining at `frame`.
  void SetStartFrame(int32_t frame);
  // The generation the queue's last frame belongs to, so that inputs of that
  // generation continue from it (a late join, or a received game state).
  void SetGeneration(int32_t generation);
  int32_t GetLastAddedFrame() const { return _last_added_frame; }
  int32_t GetLastConfirmedFrame();
  int32_t GetFirstIncorrectFrame() const { return _first_incorrect_frame; }
  int32_t GetFrameDelay() const { return _frame_delay; }
  int32_t GetFirstValidFrame() const { return _first_valid_frame; }
  // The first predicted frame, or NullFrame when not predicting.
  int32_t GetPredictionFrame() const { return _prediction.frame; }
  void SetFrameDelay(int32_t delay);
  // Moves towards `delay` by at most 5, and only when that is more than 2.
  void AdjustFrameDelay(int32_t delay);
  void ResetPrediction(int32_t frame);
  void DiscardFrames(int32_t start_frame, int32_t current_generation);
  bool GetConfirmedInput(int32_t requested_frame, GameInput* input) const;
  // True for a confirmed input; false for a prediction or nothing available.
  bool GetInput(int32_t generation, int32_t requested_frame, GameInput* input);
  // Stores `input` at its frame plus the delay (setting input.frame to it)
  // and returns the records stored: padding first, the input last.
  std::vector<GameInput> AddInput(GameInput& input);
  void AddDelayedInputToQueue(const GameInput& input, int32_t frame_number);
  AddInputResult PrepareQueueForFrame(int32_t generation, int32_t user_frame);
  void Dump() const;

 private:
  static int Index(int32_t frame) { return frame % kLength; }

  int32_t _id = -1;
  bool _first_frame = true;
  int32_t _first_valid_frame = -1;
  int32_t _last_user_added_frame = -1;
  int32_t _last_user_added_generation = -1;
  int32_t _last_added_frame = -1;
  int32_t _last_added_frame_generation = -1;
  int32_t _first_incorrect_frame = GameInput::NullFrame;
  int32_t _last_frame_requested = -1;
  int32_t _frame_delay = 0;
  GameInput _inputs[kLength];
  GameInput _prediction;
};
