#pragma once
// Animated GIF recordings made from surfaces: a table of open recordings
// (a script's gif number is its slot), frames kept decoded until the save,
// which encodes every frame at once into a growing buffer of the buffer
// table. Colours go onto a fixed 8-8-4 palette or through a per-frame
// quantiser. Main thread only.
#include <cstdint>

struct GifFileType;

struct GifRecorderTable {
  int32_t count = 0;
  GifFileType** slots = nullptr;  // null for a free slot
  // The serial of each recording's buffer: the script may delete that
  // buffer and another take its index, which the recording never touches.
  uint64_t* bufferSerials = nullptr;
};
extern GifRecorderTable g_GifRecorders;

// The fixed-palette index of a colour: r x 32 + g x 4 + b of its top bits.
inline int32_t Gif_FixedIndex(int32_t r, int32_t g, int32_t b) { return (r >> 5) * 32 + (g >> 5) * 4 + (b >> 6); }
// The quantiser's sampling factor for a quality argument; 0 for the fixed palette.
int32_t Gif_SampleFactor(int32_t quality);

// A new recording of a canvas (each side 1 to 65,535); the background is a
// colour with red in the low byte, or none (index 0). The slot, or -1.
int32_t Gif_Open(int32_t width, int32_t height, bool hasBackground, int32_t colour);
bool Gif_IsValid(int32_t gif);
// The handle of a valid slot, else null.
GifFileType* Gif_Get(int32_t gif);
// One frame from sw x sh pixels (bytes R, G, B, A) whose pixel (x, y) is
// the canvas's top-left; a sample factor of 0 uses the fixed palette. The
// delay is in hundredths of a second (its low 16 bits). 0, or -1 with a
// console line when the frame could not be made.
int32_t Gif_AddFrame(int32_t gif, const uint32_t* pixels, int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t delay,
                     int32_t sampleFactor);
// A frame read back from a surface (it must be "surface_rgba8unorm").
int32_t Gif_AddSurface(int32_t gif, int32_t surface, int32_t delay, int32_t x, int32_t y, int32_t sampleFactor);
// Encodes the recording into its buffer and frees the slot: the buffer's
// index, or -1 (the buffer then deleted) when the gif is invalid or the
// encoding failed. A recording whose buffer the script deleted fails with
// "Illegal Buffer Index %d", also when another buffer took the index.
int32_t Gif_SaveBuffer(int32_t gif);
// The same written to a file of the save area; the buffer is deleted. 0 or -1.
int32_t Gif_Save(int32_t gif, const char* fileName);
