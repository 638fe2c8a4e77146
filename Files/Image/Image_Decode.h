#pragma once
// Decoders of the image files textures and sprites are made from: PNG, GIF
// (first frame), JPEG and the engine's own QOIF format ("fioq", "2zoq" when
// bzip2-wrapped). Every decoder gives width x height 32-bit pixels with the
// bytes R, G, B, A, rows from the top, sizes -1 when nothing was decoded.
// The blocks come from MemoryManager and are the caller's, except the one
// PNG_Decode hands out, which PNG_FreeCachedReader takes back.
//
// PNG_Decode, PNG_DecodeInto and PNG_FreeCachedReader share one cached
// reader and belong to the main thread; everything else runs on any thread.
#include <cstdint>

struct png_struct_def;
struct png_info_def;

// The state of one PNG decode; a caller's reader starts zeroed.
struct PngReader {
  uint8_t failed;
  const uint8_t* data;
  uint32_t size;
  int32_t width, height;  // the decoded (and halved) size
  png_struct_def* png;
  png_info_def* info;
  png_info_def* endInfo;
  uint8_t* pixels;  // rowbytes x height, MemoryManager's; given before the decode or made by it
  uint8_t** rows;
};

// The factor PNG decodes asked to scale halve their images by while it is
// 2 or more (texture_global_scale); 1 at start.
void Image_SetTextureGlobalScale(int32_t scale);
int32_t Image_TextureGlobalScale();

// The size from a PNG header; false (sizes -1) when it is no valid PNG.
bool PNG_GetSize(const void* data, uint32_t size, int32_t* width, int32_t* height);
// The cached reader's pixels, scaled when asked; a reader still held from an
// earlier call is released first. Null, sizes -1, on failure.
uint8_t* PNG_Decode(const void* data, uint32_t size, int32_t* width, int32_t* height, bool scale);
// The same into the caller's block of pixelBytes bytes (refused, null,
// when the image needs more).
uint8_t* PNG_DecodeInto(const void* data, uint32_t size, int32_t* width, int32_t* height, uint8_t* pixels,
                        uint32_t pixelBytes, bool scale);
void PNG_FreeCachedReader();
// With the caller's own reader (any thread): the reader's pixels, which stay
// the reader's until PNG_ReleaseReader. Null with the sizes untouched for a
// null reader or data, null and -1 when the decode fails.
uint8_t* PNG_DecodeWithReader(PngReader* reader, const void* data, uint32_t size, int32_t* width, int32_t* height,
                              bool scale);
// Destroys the reader's library state and its row table, and its pixels
// when asked (else they are the caller's from then on).
void PNG_ReleaseReader(PngReader* reader, bool freePixels);

// bleed gives each transparent pixel the mean colour of its opaque
// neighbours (its alpha stays 0).
uint8_t* ReadGIF(const void* data, uint32_t size, int32_t* width, int32_t* height, bool bleed);
uint8_t* ReadJPEG(const void* data, uint32_t size, int32_t* width, int32_t* height);
uint8_t* QOIF_Decode(const void* data, uint32_t size, int32_t* width, int32_t* height);
// The size from a GIF's logical screen or a JPEG's header; false when unreadable.
bool GIF_GetSize(const void* data, uint32_t size, int32_t* width, int32_t* height);
bool JPEG_GetSize(const void* data, uint32_t size, int32_t* width, int32_t* height);

// Asynchronous decodes: the job runs on a job thread and calls back there
// once, with the pixels (the callback's to free with MemoryManager::Free)
// or null and -1, -1; nothing is reported. False, and no callback, for null
// data, size 0, no callback or a refused submission.
using ImageDecodedCallback = void (*)(uint8_t* pixels, int32_t width, int32_t height, uint64_t user);
struct ImageDecodeJob {
  const uint8_t* data;  // the caller's, alive until the callback
  uint32_t size;
  uint8_t halve;  // PNG: halve by the global texture scale
  ImageDecodedCallback callback;
  uint64_t user;
};
bool PNG_DecodeAsync(const void* data, uint32_t size, ImageDecodedCallback callback, uint64_t user, uint32_t jobTag);
bool JPEG_DecodeAsync(const void* data, uint32_t size, ImageDecodedCallback callback, uint64_t user, uint32_t jobTag);
bool GIF_DecodeAsync(const void* data, uint32_t size, ImageDecodedCallback callback, uint64_t user, uint32_t jobTag);
bool QOIF_DecodeAsync(const void* data, uint32_t size, ImageDecodedCallback callback, uint64_t user, uint32_t jobTag);

// Halves (or otherwise shrinks) 32-bit or 24-bit pixels by averaging 2 x 2
// source pixels; destination and source may be the same block.
void HalfTextureRGBA(int32_t destWidth, int32_t destHeight, uint8_t* dest, int32_t sourceWidth, int32_t sourceHeight,
                     const uint8_t* source);
void HalfTextureRGB(int32_t destWidth, int32_t destHeight, uint8_t* dest, int32_t sourceWidth, int32_t sourceHeight,
                    const uint8_t* source);
// The payload of a DDS file after its 128-byte header (148 with "DX10"), in
// a new block; null when the file is no longer than its header.
uint8_t* DDS_ExtractPayload(const void* file, uint32_t size, uint32_t* payloadSize);

// A texture record that holds a whole PNG file: its size is read (whole
// decode or header only) into the record, whose state becomes 6.
struct PngTextureRecord {
  const uint8_t* data;
  uint32_t size;
  int32_t width, height;
  int32_t state;
};
bool PNG_LoadTextureSize(PngTextureRecord* texture);
bool getTextureInfo(PngTextureRecord* texture);
