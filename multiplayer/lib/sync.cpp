/*
 * Keeps a game that runs on predicted input in step with its peers. IncrementFrame saves the state
 * of each new frame in a ring indexed by frame modulo kSavedFrames, while one queue per player
 * holds the input. CheckSimulation finds the earliest frame that needs a re-run, and
 * AdjustSimulation loads it and calls the engine's SimulateFrame up to where the game was. Init
 * must come first, since saving and re-running use _callbacks without a null test. SyncOnFrame can
 * start a new generation, after which input from older ones is dropped.
 */
#include "multiplayer/lib/sync.h"

#include <cstring>

#include "multiplayer/lib/log.h"

// Two running sums over little-endian 16-bit words, in the manner of Fletcher's checksum, so the
// order of the words matters as well as their values. Bytes 01 00 give sum1 0x10000 and sum2
// 0x1FFFF, which fold to 1 and 0x10000, and the result is 0x00010001. Empty data gives 0xFFFFFFFF
// without touching the pointer.
uint32_t StateChecksum(const uint8_t* data, int32_t size) {
  uint32_t sum1 = 0xFFFF;
  uint32_t sum2 = 0xFFFF;
  int32_t words = size / 2;
  const uint8_t* p = data;
  // Folding every 360 words keeps both sums from overflowing.
  while (words > 0) {
    const int32_t block = words > 360 ? 360 : words;
    words -= block;
    for (int32_t i = 0; i < block; ++i, p += 2) {
      const int16_t word = static_cast<int16_t>(p[0] | (p[1] << 8));
      sum1 += static_cast<uint32_t>(static_cast<int32_t>(word));
      sum2 += sum1;
    }
    // The shift works on the signed value so that a sum that went below zero carries down:
    // 0xFFFFFFFF folds to 0xFFFF - 1 = 0xFFFE.
    sum1 = (sum1 & 0xFFFF) + static_cast<uint32_t>(static_cast<int32_t>(sum1) >> 16);
    sum2 = (sum2 & 0xFFFF) + static_cast<uint32_t>(static_cast<int32_t>(sum2) >> 16);
  }
  if (size % 2 != 0) {
    sum1 += p[0];
    sum2 += sum1;
  }
  const uint32_t high = (sum2 & 0xFFFF0000u) + (sum2 << 16);
  const uint32_t low = (sum1 & 0xFFFF) + static_cast<uint32_t>(static_cast<int32_t>(sum1) >> 16);
  return high | low;
}

Sync::~Sync() {
  for (SavedFrame& saved : _saved_frames) ReleaseBuffers(saved);
}

void Sync::ReleaseBuffers(SavedFrame& saved) {
  if (_callbacks != nullptr) {
    if (saved.state != nullptr) _callbacks->FreeBuffer(saved.state);
    if (saved.extra_state != nullptr) _callbacks->FreeBuffer(saved.extra_state);
  }
  // Cleared after freeing, so a second call on the slot does nothing and CanLoadFrame refuses it
  // until it is filled again.
  saved.state = nullptr;
  saved.extra_state = nullptr;
}

void Sync::Init(SessionCallbacks* callbacks, int32_t prediction_frames, int32_t num_players, int32_t input_size) {
  _callbacks = callbacks;
  _max_prediction_frames = prediction_frames;
  _config.num_players = num_players;
  _config.input_size = input_size;
  _framecount = 0;
  _rollingback = false;
  _rollback_frames = 0;
  _rejected_inputs = 0;
  CreateQueues();
}

void Sync::CreateQueues() {
  // Replaces the queues, so their stored input and any delay or start frame set earlier are lost.
  _input_queues.assign(static_cast<size_t>(_config.num_players), InputQueue());
  for (int i = 0; i < _config.num_players; ++i) _input_queues[i].Init(i, _config.input_size);
}

void Sync::IncrementFrame() {
  // Counts first, so the slot holds the state at the start of the new frame, before its input is
  // applied.
  ++_framecount;
  SaveCurrentFrame();
}

int32_t Sync::GetMinConfirmedFrame(const std::vector<bool>& player_is_active) {
  ROLLBACK_ASSERT(player_is_active.size() == (size_t)_config.num_players);
  // A queue with nothing confirmed yet (-1) holds the minimum down too;
  // letting the next queue replace it would let the game run past the
  // saved frames it may have to roll back to.
  int32_t result = -1;
  bool any = false;
  for (int i = 0; i < _config.num_players; ++i) {
    if (!player_is_active[i]) continue;
    const int32_t frame = _input_queues[i].GetLastConfirmedFrame();
    Log("considering last confirmed frame %d reported by queue %d.\n", frame, i);
    if (!any || frame < result) result = frame;
    any = true;
  }
  return result;
}

AddLocalInputResult Sync::AddLocalInput(int queue, GameInput& input, const std::vector<bool>& player_is_active) {
  AddLocalInputResult result;
  // With a limit of 8, frame 10 is refused while frame 2 is the last confirmed (10 - 2 = 8) and
  // accepted once 3 is. The first test lets frames 0 to 7 through before anything is confirmed.
  if (_framecount >= _max_prediction_frames &&
      _framecount - GetMinConfirmedFrame(player_is_active) >= _max_prediction_frames) {
    ++_rejected_inputs;
    Log("Rejecting input from emulator: reached prediction barrier.\n");
    result.code = ErrorCode::PredictionThreshold;
    return result;
  }
  // Frame 0 is saved before its input so that it can be rolled back to.
  if (_framecount == 0) SaveCurrentFrame();
  Log("Sending undelayed local frame (%d, %d) to queue %d.\n", _current_generation, _framecount, queue);
  input.generation = _current_generation;
  input.frame = _framecount;
  result.inputs = _input_queues[queue].AddInput(input);
  return result;
}

void Sync::AddRemoteInput(int queue, GameInput& input) {
  // Input of the current or a later generation goes through. SyncOnFrame has already discarded the
  // older frames, so late copies of them must not return.
  if (input.generation < _current_generation) {
    Log("Dropping received input from old generation frame (%d, %d).\n", input.generation, input.frame);
    return;
  }
  _input_queues[queue].AddInput(input);
}

int Sync::SynchronizeInputs(uint8_t* values, int size) {
  ROLLBACK_ASSERT(size >= _config.num_players * _config.input_size);
  std::memset(values, 0, static_cast<size_t>(size));
  int flags = 0;
  for (int i = 0; i < _config.num_players; ++i) {
    GameInput input;
    InputQueue& queue = _input_queues[i];
    // A player who left with last_frame 50 still supplies frames up to 50 and is flagged from 51
    // on. A queue whose first valid frame lies ahead is flagged in the same way. Bit i stands for
    // player i, so players 0 and 2 give 5.
    if ((!Disconnected(i) || _framecount <= _local_connect_status[i].last_frame) &&
        queue.GetFirstValidFrame() <= _framecount) {
      queue.GetInput(_current_generation, _framecount, &input);
    } else {
      input.init(nullptr, _config.input_size);
      flags |= 1 << i;
    }
    std::memcpy(values + i * _config.input_size, input.bits, static_cast<size_t>(_config.input_size));
  }
  return flags;
}

int Sync::GetConfirmedInputs(uint8_t* values, int size, int32_t frame) {
  ROLLBACK_ASSERT(size >= _config.num_players * _config.input_size);
  std::memset(values, 0, static_cast<size_t>(size));
  int flags = 0;
  for (int i = 0; i < _config.num_players; ++i) {
    if (Disconnected(i) && frame > _local_connect_status[i].last_frame) {
      flags |= 1 << i;
      continue;
    }
    GameInput input;
    // An unconfirmed input leaves zeros and sets no flag, unlike a disconnected player.
    if (_input_queues[i].GetConfirmedInput(frame, &input)) {
      std::memcpy(values + i * _config.input_size, input.bits, static_cast<size_t>(_config.input_size));
    }
  }
  return flags;
}

bool Sync::CheckSimulation(int32_t* seek_to) {
  int32_t first_incorrect = GameInput::NullFrame;
  for (int i = 0; i < _config.num_players; ++i) {
    const int32_t frame = _input_queues[i].GetFirstIncorrectFrame();
    Log("considering incorrect frame %d reported by queue %d.\n", frame, i);
    if (frame != GameInput::NullFrame && (first_incorrect == GameInput::NullFrame || frame < first_incorrect)) {
      first_incorrect = frame;
    }
  }
  if (first_incorrect == GameInput::NullFrame && _rerun_frame == -1) {
    Log("prediction ok.  proceeding.\n");
    return true;
  }
  Log("rerunning frame. first_incorrect: %d, _rerun_frame: %d.\n", first_incorrect, _rerun_frame);
  int32_t target = first_incorrect;
  // Takes the earlier of the two: errors at 12 and 9 with a pending re-run at 10 seek to 9;
  // without an error the target is 10.
  if (target == GameInput::NullFrame || (_rerun_frame != -1 && _rerun_frame < target)) target = _rerun_frame;
  // One report uses up the request, otherwise each later check would re-run the same frame.
  _rerun_frame = -1;
  *seek_to = target;
  return false;
}

void Sync::CheckSimulation() {
  int32_t seek_to = -1;
  if (!CheckSimulation(&seek_to)) AdjustSimulation(seek_to);
}

bool Sync::CanLoadFrame(int32_t frame) const {
  // A negative frame would give a negative index. The slot is shared as well: 30 % 22 = 8, so it
  // may hold frame 8 instead of 30.
  if (frame < 0) return false;
  const SavedFrame& saved = _saved_frames[frame % kSavedFrames];
  return saved.frame == frame && saved.state != nullptr && saved.state_size > 0;
}

int32_t Sync::OldestSavedFrame() const {
  int32_t oldest = -1;
  for (int32_t f = _framecount; f >= 0 && f > _framecount - kSavedFrames && CanLoadFrame(f); --f) oldest = f;
  return oldest;
}

bool Sync::AdjustSimulation(int32_t seek_to) {
  // The checks come before any change, so a refusal leaves the simulation as it was. Seeking the
  // current frame is allowed: it is reloaded and nothing is re-run.
  if (seek_to > _framecount || !CanLoadFrame(seek_to)) {
    Log("Refusing to roll back to frame %d: the oldest saved frame is %d.\n", seek_to, OldestSavedFrame());
    return false;
  }
  // Resetting the predictions needs every queue's error at or after the
  // frame sought; an earlier one needs its own, earlier, re-run.
  for (size_t q = 0; q < _input_queues.size(); ++q) {
    const int32_t incorrect = _input_queues[q].GetFirstIncorrectFrame();
    if (incorrect != GameInput::NullFrame && incorrect < seek_to) {
      Log("Refusing to roll back to frame %d: queue %d is wrong from frame %d.\n", seek_to, static_cast<int>(q),
          incorrect);
      return false;
    }
  }
  const int32_t framecount = _framecount;
  const int32_t count = _framecount - seek_to;
  Log("Reset from: %d, to: %d. Now catching up one frame at the time!\n", _framecount, seek_to);
  _rollback_frames += count;
  _rollingback = true;

  LoadFrame(seek_to);
  ROLLBACK_ASSERT(_framecount == seek_to);
  ResetPrediction(_framecount);
  _reset_on_frame = -1;

  for (int32_t i = 0; i < count; ++i) {
    _callbacks->SimulateFrame(0);
    // A generation switch inside a re-run frame ends the re-run there.
    if (_reset_on_frame != -1) {
      // SyncOnFrame noted the frame before the step finished and advanced the counter, hence the
      // difference of one.
      ROLLBACK_ASSERT(_reset_on_frame == _framecount - 1);
      break;
    }
  }
  ROLLBACK_ASSERT(_framecount <= framecount);
  _rollingback = false;
  Log("---\n");
  return true;
}

void Sync::LoadFrame(int32_t frame) {
  SavedFrame* state = &_saved_frames[frame % kSavedFrames];
  ROLLBACK_ASSERT(state->frame == frame);
  Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", state->frame, state->state_size, state->checksum);
  ROLLBACK_ASSERT(state->state && state->state_size);
  _callbacks->LoadGameState(state->state, state->state_size, state->extra_state,
                            static_cast<int32_t>(state->extra_value));
  // The counter moves back with the state, so the re-run saves its frames again over the
  // mispredicted ones.
  _framecount = frame;
  _last_saved_frame = frame;
}

void Sync::SaveCurrentFrame() {
  SavedFrame& saved = _saved_frames[_framecount % kSavedFrames];
  // The slot may hold the frame from 22 frames ago. SaveGameState overwrites the pointers, so the
  // old buffers must go first.
  ReleaseBuffers(saved);
  saved.frame = _framecount;
  saved.generation = _current_generation;
  int32_t extra_value = 0;
  _callbacks->SaveGameState(&saved.state, &saved.state_size, &saved.extra_state, &extra_value);
  saved.extra_value = static_cast<uint32_t>(extra_value);
  saved.checksum = StateChecksum(saved.state, saved.state_size);
  Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", saved.frame, saved.state_size, saved.checksum);
  _last_saved_frame = _framecount;
}

SavedFrame& Sync::FindSavedFrame(int32_t frame) {
  SavedFrame& state = _saved_frames[frame % kSavedFrames];
  ROLLBACK_ASSERT(state.frame == frame);
  return state;
}

void Sync::StoreSavedFrame(int32_t generation, int32_t frame, const uint8_t* data, int32_t size) {
  SavedFrame& saved = _saved_frames[frame % kSavedFrames];
  ReleaseBuffers(saved);
  // Copied into an engine buffer because ReleaseBuffers later returns it with FreeBuffer. With
  // size 0 or a failed allocation the slot keeps state_size 0 and cannot be loaded.
  saved.state = size > 0 ? static_cast<uint8_t*>(_callbacks->AllocateBuffer(static_cast<uint32_t>(size))) : nullptr;
  saved.state_size = saved.state != nullptr ? size : 0;
  if (saved.state != nullptr) std::memcpy(saved.state, data, static_cast<size_t>(size));
  saved.extra_value = 0;
  saved.frame = frame;
  saved.generation = generation;
  saved.checksum = StateChecksum(saved.state, saved.state_size);
}

bool Sync::SyncOnFrame(bool start_generation, const std::vector<bool>& player_is_active) {
  const int32_t min_confirmed = GetMinConfirmedFrame(player_is_active);
  Log("SyncOnFrame _framecount: %d, min_confirmed_frame: %d.\n", _framecount, min_confirmed);
  if (min_confirmed >= _framecount) {
    Log("SyncOnFrame sync succeeded!.\n");
    if (start_generation) {
      // At frame 40 the new generation is 41. AdjustSimulation reads _reset_on_frame to stop a
      // re-run here, and AddRemoteInput then drops input tagged below 41.
      _reset_on_frame = _framecount;
      _last_sync_frame = _framecount;
      // A generation is named by its first frame.
      _current_generation = _framecount + 1;
      for (InputQueue& queue : _input_queues) {
        queue.DiscardFrames(_current_generation, _current_generation);
        queue.ResetPrediction(_framecount);
      }
    }
    return true;
  }
  // Keeps the first frame that could not sync; the next CheckSimulation asks for a re-run from
  // there or earlier.
  if (_rerun_frame == -1) _rerun_frame = _framecount;
  return false;
}

void Sync::ResetPrediction(int32_t frame) {
  for (InputQueue& queue : _input_queues) queue.ResetPrediction(frame);
}
