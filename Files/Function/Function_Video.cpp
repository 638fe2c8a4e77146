/*
 * Plays a video for scripts and hands its current picture over as a surface. Most handlers forward
 * to the player or read a field of it; F_VideoDraw does the real work. It keeps a surface and a
 * frame buffer of the picture's size in s_Draw, has the player write a picture into the buffer,
 * copies that to the surface and answers with a status and a surface reference. The surface and
 * the buffer are replaced together when the size changes, and Video_ReleaseDrawState drops both.
 */
#include "Files/Function/Function_Video.h"

#include <climits>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Surface.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Sound/Video_Player.h"

namespace {

// The surface the pictures land on and the buffer they are converted in.
struct VideoDrawState {
  // -1 stands for no surface, no size and no buffer; a size of -1 can never equal that of a real
  // picture.
  int32_t surface = -1;
  int32_t width = -1, height = -1;
  int32_t frameBuffer = -1;
  IBuffer* frame = nullptr;  // held: the script can name it, not delete or resize it
};
VideoDrawState s_Draw;

VideoPlayer* Player() { return g_VideoPlayer; }
// With an acquire load, whatever another thread wrote before a matching release store of the state
// is visible to the code that follows.
int32_t State(const VideoPlayer* p) { return p->state.load(std::memory_order_acquire); }

void DropFrameBuffer() {
  Buffer_FreeHeld(s_Draw.frameBuffer, s_Draw.frame);
  // Index and pointer name the same buffer and are cleared together, so neither outlives it.
  s_Draw.frameBuffer = -1;
  s_Draw.frame = nullptr;
}

void NewFrameBuffer(int32_t size) {
  DropFrameBuffer();
  // The old buffer is let go first. The new pointer can be null, which F_VideoDraw checks before
  // using it.
  s_Draw.frame = Buffer_CreateHeld(size, BUFFER_FIXED, 1, &s_Draw.frameBuffer);
}

void DropSurface() {
  // The script may have freed the surface by itself, so its existence is tested as well as the id.
  // Flush comes before the free so that queued drawing is finished while the surface still exists.
  if (s_Draw.surface >= 0 && GR_Surface_Exists(s_Draw.surface)) {
    Graphics::Flush();
    GR_Surface_Free(s_Draw.surface, true);
  }
  s_Draw.surface = -1;
}

// A video surface without depth buffers, the setting kept as it was.
int32_t NewSurface(int32_t width, int32_t height) {
  // depthEnabled is shared by all surface creation, so it is switched off just for this call and
  // put back at once.
  const bool depth = g_Surfaces.depthEnabled;
  g_Surfaces.depthEnabled = false;
  const int32_t id = GR_Surface_Create(width, height, -1, kSurfaceRGBA8Unorm);
  g_Surfaces.depthEnabled = depth;
  return id;
}

// Builds an array of three: the status, the picture's surface and a second surface reference fixed
// at -1. For surface 7 a good frame answers 0, 7, -1.
void Answer(RValue* result, double status, int32_t surface) {
  MakeRealArrayResult(result, {status});
  RValue ref;
  SetRValueRef(&ref, RefKind::Surface, surface);
  AppendArrayElement(result->pArray, &ref);
  SetRValueRef(&ref, RefKind::Surface, -1);
  AppendArrayElement(result->pArray, &ref);
}

void F_VideoOpen(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, 0.0);
  const char* name = QVGS(args, 0);
  if (name == nullptr) name = "";
  char path[kLoadSavePathSize] = {};
  // A name that does not resolve to an existing file is still handed to the player unchanged, so
  // the script gets 0 in both cases.
  if (LoadSave_ResolveReadPath(path, name) == 0 && path[0] != '\0' && LoadSave_FileExists(path)) {
    VideoPlayer_Open(path);
    return;
  }
  ReleaseConsole->Output("Unable to find file in bundle, passing to video open as-is\n");
  VideoPlayer_Open(name);
}

void F_VideoClose(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, 0.0);
  VideoPlayer_Close();
}

void F_VideoPause(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, 0.0);
  VideoPlayer_Pause();
}

void F_VideoResume(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, 0.0);
  VideoPlayer_Resume();
}

void F_VideoEnableLoop(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, 0.0);
  VideoPlayer_SetLoop(QVGR(args, 0) > 0.5);
}

void F_VideoIsLooping(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  const VideoPlayer* p = Player();
  SetRValueReal(result, p != nullptr && p->loop ? 1.0 : 0.0);
}

void F_VideoSetVolume(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, 0.0);
  VideoPlayer_SetVolume(QVGR(args, 0));
}

void F_VideoGetVolume(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, VideoPlayer_GetVolume());
}

void F_VideoGetDuration(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  const VideoPlayer* p = Player();
  // Integer division drops the remainder before the conversion: a duration of 12345678 is reported
  // as 1234.
  SetRValueReal(result, p != nullptr ? static_cast<double>(p->duration / 10000) : 0.0);
}

void F_VideoGetPosition(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  const VideoPlayer* p = Player();
  SetRValueReal(result, p != nullptr ? static_cast<double>(p->position / 10000) : 0.0);
}

void F_VideoGetStatus(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  const VideoPlayer* p = Player();
  double status = 0.0;
  if (p != nullptr) {
    const int32_t s = State(p);
    // States other than these three, and having no player, are reported as 0.
    status = s == kVideoOpening ? 1.0 : s == kVideoPlaying ? 2.0 : s == kVideoPaused ? 3.0 : 0.0;
  }
  SetRValueReal(result, status);
}

void F_VideoGetFormat(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetRValueReal(result, 0.0); }

void F_VideoSeekTo(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, 0.0);
  VideoPlayer_Seek(QVGR(args, 0));
}

void F_VideoDraw(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, 0.0);
  VideoPlayer* p = Player();
  if (p == nullptr || State(p) == kVideoFinishedHandled) {
    // Once the video is over, the surface and buffer are released by the next draw call, so a
    // script that keeps drawing also cleans up.
    Video_ReleaseDrawState();
    Answer(result, -1, -1);
    return;
  }
  if (State(p) == kVideoPaused) {
    // While paused no frame is read and the last picture stays on its surface, which is checked
    // because the script may have freed it.
    Answer(result, 0, s_Draw.surface >= 0 && GR_Surface_Exists(s_Draw.surface) ? s_Draw.surface : -1);
    return;
  }
  if (s_Draw.surface < 0 || !GR_Surface_Exists(s_Draw.surface)) {
    // Starts with a 1 by 1 placeholder and its 4 bytes, on the first draw or after the script
    // freed the surface. Resetting the size also makes the comparison below see a change and build
    // the real size in the same call.
    s_Draw.width = s_Draw.height = 1;
    s_Draw.surface = NewSurface(1, 1);
    NewFrameBuffer(4);
  }
  const auto fw = static_cast<int32_t>(p->frameWidth), fh = static_cast<int32_t>(p->frameHeight);
  // A picture too large for one buffer is never shown.
  const bool fits = fw > 0 && fh > 0 && int64_t{fw} * fh * 4 <= INT32_MAX;
  // A 1920 by 1080 picture gets a buffer of 8294400 bytes, 4 per pixel. When the size does not
  // fit, for example 30000 by 20000, which needs 2400000000 bytes, the previous surface and buffer
  // stay.
  if (fits && (fw != s_Draw.width || fh != s_Draw.height)) {
    s_Draw.width = fw;
    s_Draw.height = fh;
    DropSurface();
    s_Draw.surface = NewSurface(fw, fh);
    NewFrameBuffer(fw * fh * 4);
  }
  if (p->reader == nullptr) {
    Answer(result, -1, -1);
    return;
  }
  IBuffer* frame = s_Draw.frame;
  // The buffer may be missing or too small. The player is then called with null, and the copy to
  // the surface below is skipped.
  const bool room = frame != nullptr && frame->size >= s_Draw.width * s_Draw.height * 4;
  const int32_t read = VideoPlayer_ReadFrame(room ? frame->data : nullptr, s_Draw.width, s_Draw.height);
  if (read == 0) {
    Answer(result, -1, -1);
    return;
  }
  // Only a return of 1 brings a picture to copy; other non-zero values leave the previous one on
  // the surface.
  if (read == 1 && room) {
    // The player wrote straight into the data, so the used size is set by hand to cover the whole
    // picture before it is copied.
    frame->usedSize = frame->size;
    if (GR_Surface_Exists(s_Draw.surface)) frame->SetSurface(s_Draw.surface, 0);
  }
  // The state is read again because it may have changed during the call; the status then turns to
  // -1 while the surface with the last picture is still handed out.
  Answer(result, State(p) == kVideoFinishedHandled ? -1 : 0, s_Draw.surface);
}

}  // namespace

void Video_ReleaseDrawState() {
  DropSurface();
  DropFrameBuffer();
  // With the size back at -1 the state equals its starting values, so calling this twice does no
  // harm and a later draw starts afresh.
  s_Draw.width = s_Draw.height = -1;
}

// -1 while no frame buffer is held. The index changes when the picture size does, so it should be
// asked for again and not kept.
int32_t Video_FrameBufferIndex() { return s_Draw.frameBuffer; }

void Video_RegisterFunctions() {
  static const FunctionEntry kFunctions[] = {
      {"video_open", F_VideoOpen, 1},
      {"video_close", F_VideoClose, 0},
      {"video_draw", F_VideoDraw, 0},
      {"video_set_volume", F_VideoSetVolume, 1},
      {"video_pause", F_VideoPause, 0},
      {"video_resume", F_VideoResume, 0},
      {"video_enable_loop", F_VideoEnableLoop, 1},
      {"video_seek_to", F_VideoSeekTo, 1},
      {"video_get_duration", F_VideoGetDuration, 0},
      {"video_get_position", F_VideoGetPosition, 0},
      {"video_get_status", F_VideoGetStatus, 0},
      {"video_get_format", F_VideoGetFormat, 0},
      {"video_is_looping", F_VideoIsLooping, 0},
      {"video_get_volume", F_VideoGetVolume, 0},
  };
  Function_AddTable(kFunctions);
}
