#include "Files/Sound/Video_Player.h"

#include "Files/Base/AsyncRequest.h"
#include "Files/Support/Support_Data_Structures_Map.h"

VideoPlayer* g_VideoPlayer = nullptr;

namespace {

constexpr int32_t kAsyncVideoEnd = 70;

}  // namespace

void VideoPlayer_Tick(VideoPlayer* player, int64_t deltaMicroseconds) {
  if (player == nullptr) return;
  // No audio library plays the video's sound yet: the output keeps the
  // volume for when one does.
  if (player->volume != player->wantedVolume) {
    player->volume = player->wantedVolume;
    if (player->audio != nullptr) player->audio->volume = player->wantedVolume;
  }
  const int32_t state = player->state.load(std::memory_order_acquire);
  if (state == kVideoPlaying && player->firstSampleRead) player->clock += deltaMicroseconds * 10;
  if (state != kVideoFinished) return;
  player->state.store(kVideoFinishedHandled, std::memory_order_release);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  delete player->audio;
  player->audio = nullptr;
  const int32_t map = CreateDsMap(1, "type", 0.0, "video_end");
  if (map >= 0) PostAsyncEvent(map, kAsyncVideoEnd);
}
