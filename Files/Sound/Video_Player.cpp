#include "Files/Sound/Video_Player.h"

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Support/Support_Data_Structures_Map.h"

VideoPlayer* g_VideoPlayer = nullptr;
int32_t g_VideoLibraryState = 0;

namespace {

constexpr int32_t kAsyncVideoEnd = 70;

VideoAudioCalls s_AudioCalls;

// The media libraries are tried once; this build has none to load.
bool LoadLibraries() {
  g_VideoLibraryState = 1;
  ErrorConsole->Output("Unable to load mfplat.dll, disabling video playback\n");
  return false;
}

}  // namespace

void VideoPlayer_Open(const char* path) {
  (void)path;
  if (g_VideoLibraryState == 0 && !LoadLibraries()) return;
  if (g_VideoLibraryState != 2) return;
}

void VideoPlayer_Tick(VideoPlayer* player, int64_t deltaMicroseconds) {
  if (player == nullptr) return;
  if (player->volume != player->wantedVolume) {
    player->volume = player->wantedVolume;
    if (player->audio != nullptr) {
      player->audio->volume = player->wantedVolume;
      const VideoAudioCalls& a = s_AudioCalls;
      if (player->audio->soundId != -1 && a.soundIsPlaying != nullptr && a.soundSetGain != nullptr &&
          a.soundIsPlaying(player->audio->soundId))
        a.soundSetGain(player->audio->soundId, player->wantedVolume, 0);
    }
  }
  const int32_t state = player->state.load(std::memory_order_acquire);
  if (state == kVideoPlaying && player->firstSampleRead) player->clock += deltaMicroseconds * 10;
  if (state != kVideoFinished) return;
  player->state.store(kVideoFinishedHandled, std::memory_order_release);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  delete player->audio;
  player->audio = nullptr;
  player->reader.reset();
  const int32_t map = CreateDsMap(1, "type", 0.0, "video_end");
  if (map >= 0) PostAsyncEvent(map, kAsyncVideoEnd);
}

void VideoPlayer_Free() {
  if (g_VideoPlayer == nullptr) return;
  delete g_VideoPlayer->audio;
  delete g_VideoPlayer;
  g_VideoPlayer = nullptr;
}

void VideoPlayer_SetAudioCalls(const VideoAudioCalls& calls) { s_AudioCalls = calls; }
const VideoAudioCalls& VideoPlayer_AudioCalls() { return s_AudioCalls; }
