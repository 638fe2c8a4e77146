#pragma once
// The synchroniser: one input queue per player, the frame counter, a ring of
// saved game states, rollback and re-run, and the generation switch.
#include <cstdint>
#include <vector>

#include "multiplayer/lib/input_queue.h"
#include "multiplayer/lib/session.h"

// A backend's view of one player's connection.
struct ConnectStatus {
  uint32_t flags;  // bit 0: disconnected
  int32_t last_frame;
};

struct SavedFrame {
  uint8_t* state = nullptr;
  int32_t state_size = 0;
  uint8_t* extra_state = nullptr;
  uint32_t extra_value = 0;
  int32_t frame = -1;
  int32_t generation = -1;
  uint32_t checksum = 0;
};

struct AddLocalInputResult {
  ErrorCode code = ErrorCode::Ok;
  std::vector<GameInput> inputs;
};

// The checksum peers and the sync test compare; every build must compute it
// the same way.
uint32_t StateChecksum(const uint8_t* data, int32_t size);

class Sync {
 public:
  static constexpr int kSavedFrames = 22;

  explicit Sync(ConnectStatus* local_connect_status) : _local_connect_status(local_connect_status) {}
  ~Sync();
  Sync(const Sync&) = delete;
  Sync& operator=(const Sync&) = delete;

  void Init(SessionCallbacks* callbacks, int32_t prediction_frames, int32_t num_players, int32_t input_size);
  void CreateQueues();
  int32_t GetFrameCount() const { return _framecount; }
  // The backend's end of frame: the count moves on and the new frame is saved.
  void IncrementFrame();

  AddLocalInputResult AddLocalInput(int queue, GameInput& input, const std::vector<bool>& player_is_active);
  void AddRemoteInput(int queue, GameInput& input);
  int SynchronizeInputs(uint8_t* values, int size);
  int GetConfirmedInputs(uint8_t* values, int size, int32_t frame);

  void CheckSimulation();
  // Only reports: true when nothing needs re-running, else false and the
  // frame to seek to.
  bool CheckSimulation(int32_t* seek_to);
  // Re-runs from seek_to. False, with nothing changed, when that frame is
  // not saved or a queue is wrong from an earlier frame.
  bool AdjustSimulation(int32_t seek_to);
  void LoadFrame(int32_t frame);
  bool CanLoadFrame(int32_t frame) const;
  // The oldest frame from which every frame up to the current one is saved;
  // -1 when the current frame is not.
  int32_t OldestSavedFrame() const;
  void SaveCurrentFrame();
  SavedFrame& FindSavedFrame(int32_t frame);
  void StoreSavedFrame(int32_t generation, int32_t frame, const uint8_t* data, int32_t size);
  bool SyncOnFrame(bool start_generation, const std::vector<bool>& player_is_active);
  int32_t GetMinConfirmedFrame(const std::vector<bool>& player_is_active);

  void SetFrameDelay(int queue, int32_t delay) { _input_queues[queue].SetFrameDelay(delay); }
  void AdjustFrameDelay(int queue, int32_t delay) { _input_queues[queue].AdjustFrameDelay(delay); }
  void SetStartFrame(int queue, int32_t frame) { _input_queues[queue].SetStartFrame(frame); }
  void ResetPrediction(int32_t frame);

  // Read and set by the backends.
  SavedFrame _saved_frames[kSavedFrames];
  int32_t _last_saved_frame = -1;
  int32_t _last_confirmed_frame = -1;
  bool _rollingback = false;
  int32_t _last_sync_frame = -1;
  int32_t _current_generation = 0;
  int32_t _reset_on_frame = -1;
  int32_t _rerun_frame = -1;
  int32_t _framecount = 0;
  int32_t _max_prediction_frames = 0;
  int32_t _rollback_frames = 0;
  int32_t _rejected_inputs = 0;
  std::vector<InputQueue> _input_queues;

 private:
  void ReleaseBuffers(SavedFrame& saved);
  bool Disconnected(int player) const {
    return _local_connect_status != nullptr && (_local_connect_status[player].flags & 1) != 0;
  }

  SessionCallbacks* _callbacks = nullptr;
  struct {
    int32_t num_players = 0;
    int32_t input_size = 0;
  } _config;
  ConnectStatus* _local_connect_status;
};
