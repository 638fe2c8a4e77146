#pragma once
// Test videos written with the FFmpeg libraries: MPEG-4 video pictures of
// solid colours and a 16-bit PCM sine tone in an AVI (or NUT) file, all of
// which Debian's libavcodec and libavformat write and read on their own.
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct VideoRecipe {
  int width = 64, height = 48;
  int fps = 25;
  int frames = 50;
  // Frames before switchFrame are the first colour, the rest the second (r, g, b).
  uint8_t first[3] = {255, 0, 0};
  uint8_t second[3] = {0, 0, 255};
  int switchFrame = 25;
  int keyInterval = 12;  // a key frame every this many frames
  bool video = true;
  bool audio = true;
  int audioRate = 44100;
  int channels = 1;
  int samplesPerPacket = 1024;
  double toneHz = 440.0;
  double amplitude = 0.5;  // of full scale
  // The picture stream's codec tag overwritten with one no decoder knows
  // (AVI only).
  bool unknownVideoCodec = false;
  // The sound packet of this index (from 0) is written as one byte, which no
  // 16-bit decoder takes; -1 none. Wants a container that keeps packets whole.
  int damagedSoundPacket = -1;
  // The muxer: "avi" (which hands PCM back in pieces of at most 2,048
  // bytes), or "nut" (which keeps each packet whole).
  const char* container = "avi";
};

// The default: two seconds of 64 x 48, red then blue, with a 440 Hz tone.
inline VideoRecipe RedThenBlue() { return VideoRecipe{}; }

// Writes the video; false (and a message on stderr) when a library refused.
bool WriteVideo(const std::string& path, const VideoRecipe& recipe);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace test
