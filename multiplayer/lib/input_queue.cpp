#include "multiplayer/lib/input_queue.h"

#include <cstring>

#include "multiplayer/lib/log.h"

namespace {

int32_t ClampDelay(int32_t delay) {
  if (delay < 0) return 5;
  if (delay == 0) return 1;
  return delay > 20 ? 20 : delay;
}

void ZeroBits(GameInput& input) { std::memset(input.bits, 0, sizeof input.bits); }

}  // namespace

void InputQueue::Init(int32_t id, int32_t input_size) {
  _id = id;
  _first_frame = true;
  _first_valid_frame = -1;
  _last_user_added_frame = -1;
  _last_user_added_generation = -1;
  _last_added_frame = -1;
  _last_added_frame_generation = -1;
  _first_incorrect_frame = GameInput::NullFrame;
  _last_frame_requested = -1;
  _frame_delay = 0;
  _prediction.init(nullptr, input_size);
  for (GameInput& entry : _inputs) entry.init(nullptr, input_size);
}

void InputQueue::SetStartFrame(int32_t frame) {
  ROLLBACK_ASSERT(_first_frame);
  _last_user_added_frame = frame;
  _last_added_frame = frame;
  _inputs[Index(frame)].frame = frame;
  _first_valid_frame = frame + 1;
}

void InputQueue::SetGeneration(int32_t generation) {
  _last_user_added_generation = generation;
  _last_added_frame_generation = generation;
  if (_last_added_frame >= 0) _inputs[Index(_last_added_frame)].generation = generation;
}

int32_t InputQueue::GetLastConfirmedFrame() {
  Log("returning last confirmed frame %d.\n", _last_added_frame);
  return _last_added_frame;
}

void InputQueue::SetFrameDelay(int32_t delay) {
  if (delay == _frame_delay) return;
  _frame_delay = ClampDelay(delay);
  Log("frame delay set to %d.\n", _frame_delay);
}

void InputQueue::AdjustFrameDelay(int32_t delay) {
  if (delay == _frame_delay) return;
  int32_t target = delay;
  if (target > _frame_delay + 5) target = _frame_delay + 5;
  if (target < _frame_delay - 5) target = _frame_delay - 5;
  // Small swings of the measured delay are not worth a change.
  const int32_t step = target - _frame_delay;
  if (step <= 2 && step >= -2) return;
  _frame_delay = ClampDelay(target);
  Log("frame delay set to %d.\n", _frame_delay);
}

void InputQueue::ResetPrediction(int32_t frame) {
  ROLLBACK_ASSERT(_first_incorrect_frame == GameInput::NullFrame || frame <= _first_incorrect_frame);
  Log("resetting all prediction errors back to frame %d.\n", frame);
  if (_prediction.frame == GameInput::NullFrame || frame <= _prediction.frame) {
    _prediction.frame = GameInput::NullFrame;
    _first_incorrect_frame = GameInput::NullFrame;
    _last_frame_requested = -1;
  }
}

void InputQueue::DiscardFrames(int32_t start_frame, int32_t current_generation) {
  Log("Discard frame in queue %d, start_frame: %d, current_generation: %d.\n", _id, start_frame, current_generation);
  for (int32_t i = start_frame; i < start_frame + kLength; ++i) {
    GameInput& entry = _inputs[Index(i)];
    if (i < start_frame + _frame_delay) {
      // The frames the delay leaves empty in the new generation.
      Log("Reset input before frame_delay offset in queue: %d, %d.\n", _id, i);
      ZeroBits(entry);
      entry.generation = current_generation;
      entry.frame = i;
      continue;
    }
    if (entry.frame != i || entry.generation == current_generation) break;
    if (LogEnabled()) {
      char text[1024];
      entry.desc(text, sizeof text);
      Log("Discarding input in queue: %d, %s.\n", _id, text);
    }
    ZeroBits(entry);
    entry.frame = GameInput::NullFrame;
  }
}

bool InputQueue::GetConfirmedInput(int32_t requested_frame, GameInput* input) const {
  ROLLBACK_ASSERT(_first_incorrect_frame == GameInput::NullFrame || requested_frame < _first_incorrect_frame);
  if (requested_frame < 0) return false;
  const GameInput& entry = _inputs[Index(requested_frame)];
  if (entry.frame != requested_frame) return false;
  *input = entry;
  return true;
}

bool InputQueue::GetInput(int32_t generation, int32_t requested_frame, GameInput* input) {
  Log("requesting input frame (%d, %d).\n", generation, requested_frame);
  if (requested_frame < _first_valid_frame) return false;
  ROLLBACK_ASSERT(_first_incorrect_frame == GameInput::NullFrame);
  _last_frame_requested = requested_frame;

  if (_prediction.frame == GameInput::NullFrame) {
    if (requested_frame >= 0) {
      const GameInput& entry = _inputs[Index(requested_frame)];
      if (entry.generation == generation && entry.frame == requested_frame) {
        *input = entry;
        Log("returning confirmed frame number (%d, %d).\n", entry.generation, entry.frame);
        return true;
      }
    }
    if (generation != _last_added_frame_generation || _last_added_frame < 0) {
      Log("basing new prediction frame from nothing, since we have no frames yet for generation: %d.\n", generation);
      ZeroBits(_prediction);
      _prediction.generation = generation;
    } else {
      const int index = Index(_last_added_frame);
      _prediction = _inputs[index];
      Log("basing new prediction frame from previously added frame (index: %d, frame: (%d, %d)).\n", index,
          _prediction.generation, _prediction.frame);
    }
    _prediction.frame = requested_frame;
  }

  ROLLBACK_ASSERT(_prediction.frame >= 0);
  *input = _prediction;
  input->frame = requested_frame;
  Log("returning prediction frame number %d (%d, %d).\n", requested_frame, _prediction.generation, _prediction.frame);
  return false;
}

std::vector<GameInput> InputQueue::AddInput(GameInput& input) {
  Log("adding input frame number (%d, %d) to queue.\n", input.generation, input.frame);
  ROLLBACK_ASSERT(input.frame <= _last_user_added_frame + 1);
  _last_user_added_frame = input.frame;
  _last_user_added_generation = input.generation;

  AddInputResult result = PrepareQueueForFrame(input.generation, input.frame);
  if (result.frame == GameInput::NullFrame) return {};
  AddDelayedInputToQueue(input, result.frame);
  input.frame = result.frame;
  result.inputs.push_back(input);
  return std::move(result.inputs);
}

AddInputResult InputQueue::PrepareQueueForFrame(int32_t generation, int32_t user_frame) {
  Log("Prepare queue for frame (%d, %d).\n", generation, user_frame);
  const bool newGeneration = generation != _last_added_frame_generation;
  // A generation begins at the frame that names it.
  const int32_t expected = newGeneration ? generation : _last_added_frame + 1;
  const int32_t frame = user_frame + _frame_delay;
  AddInputResult result;
  if (expected > frame) {
    Log("Dropping input frame %d (expected next frame to be %d).\n", frame, expected);
    return result;
  }
  for (int32_t p = expected; p < frame; ++p) {
    Log("Adding padding frame (%d, %d), is_new_generation: %d.\n", generation, p, newGeneration ? 1 : 0);
    GameInput padding;
    if (newGeneration) {
      padding = _inputs[Index(p)];
      padding.generation = generation;
      ZeroBits(padding);
    } else {
      padding = _inputs[Index(p - 1)];
    }
    padding.frame = p;
    AddDelayedInputToQueue(padding, p);
    result.inputs.push_back(padding);
  }
  const int last_index = frame > 0 ? Index(frame - 1) : 0;
  ROLLBACK_ASSERT(frame == 0 || frame == _inputs[last_index].frame + 1);
  result.frame = frame;
  return result;
}

void InputQueue::AddDelayedInputToQueue(const GameInput& input, int32_t frame_number) {
  Log("adding delayed input frame number (%d, %d) to queue.\n", input.generation, frame_number);
  ROLLBACK_ASSERT(input.size == _prediction.size);
  ROLLBACK_ASSERT(input.generation != _last_added_frame_generation || frame_number == _last_added_frame + 1);
  if (frame_number != 0) {
    const int index_last_frame = Index(frame_number - 1);
    ROLLBACK_ASSERT(frame_number == 0 || _inputs[index_last_frame].generation != input.generation ||
                    _inputs[index_last_frame].frame == frame_number - 1);
  }

  GameInput& entry = _inputs[Index(frame_number)];
  entry = input;
  entry.frame = frame_number;
  _last_added_frame = frame_number;
  _first_frame = false;
  _last_added_frame_generation = input.generation;

  if (_prediction.frame != GameInput::NullFrame && _prediction.generation == input.generation) {
    ROLLBACK_ASSERT(frame_number <= _prediction.frame);
    if (_first_incorrect_frame == GameInput::NullFrame && !input.equal(_prediction)) {
      Log("frame %d does not match prediction.  marking error.\n", frame_number);
      _first_incorrect_frame = frame_number;
    }
    if (_prediction.frame == _last_frame_requested && _first_incorrect_frame == GameInput::NullFrame) {
      Log("prediction is correct!  dumping out of prediction mode.\n");
      _prediction.frame = GameInput::NullFrame;
    } else if (frame_number == _prediction.frame) {
      ++_prediction.frame;
    }
  }
}

void InputQueue::Dump() const {
  if (!LogEnabled()) return;
  Log("------------------\n");
  Log("InputQueue content id: %d.\n", _id);
  char text[1024];
  for (int i = 0; i < kLength; ++i) {
    const GameInput& entry = _inputs[i];
    size_t left = entry.desc(text, sizeof text);
    if (entry.frame != GameInput::NullFrame) {
      // The marks are short; the description leaves far more room than they need.
      char* end = text + (sizeof text - left);
      auto mark = [&](bool on, const char* m) {
        if (!on) return;
        const size_t n = std::strlen(m);
        if (n + 1 > left) return;
        std::memcpy(end, m, n + 1);
        end += n;
        left -= n;
      };
      mark(entry.frame == _last_added_frame, " +");
      mark(entry.frame == _last_user_added_frame, " u");
      mark(entry.frame == _first_incorrect_frame, " x");
      mark(entry.frame == _last_frame_requested, " ->");
    }
    Log("%3d: %s\n", i, text);
  }
  _prediction.desc(text, sizeof text);
  Log("prediction: %s\n", text);
  Log("------------------\n");
}
