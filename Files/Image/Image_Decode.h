#pragma once
// Decoders of the image files textures and sprites are made from: PNG, GIF
// (first frame), JPEG and the engine's own QOIF format ("fioq", "2zoq" when
// bzip2-wrapped). Every decoder gives width x height 32-bit pixels with the
// bytes R, G, B, A, rows from the top, in a block from MemoryManager that
// the caller frees; null on failure. Safe on any thread.
#include <cstdint>

// The size from a PNG header; false (sizes -1) when it is no valid PNG.
bool PNG_GetSize(const void* data, uint32_t size, int32_t* width, int32_t* height);
uint8_t* PNG_Decode(const void* data, uint32_t size, int32_t* width, int32_t* height);
uint8_t* ReadGIF(const void* data, uint32_t size, int32_t* width, int32_t* height);
uint8_t* ReadJPEG(const void* data, uint32_t size, int32_t* width, int32_t* height);
uint8_t* QOIF_Decode(const void* data, uint32_t size, int32_t* width, int32_t* height);
// The size from a GIF's logical screen or a JPEG's header; false when unreadable.
bool GIF_GetSize(const void* data, uint32_t size, int32_t* width, int32_t* height);
bool JPEG_GetSize(const void* data, uint32_t size, int32_t* width, int32_t* height);
