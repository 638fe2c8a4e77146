#pragma once
// Software decoders of two GPU block formats, PVRTC (2 and 4 bits per
// pixel) and ETC1, to 32-bit pixels with the bytes R, G, B, A; a tiled copy
// of an image into a larger one; a texture block with its 52-byte header
// sized for a mip-map chain. Self-contained; any thread.
#include <cstddef>
#include <cstdint>

// Blocks in row-major order instead of Morton order (off at start).
extern bool PvrtcLinearBlocks;

// Decodes width x height pixels (powers of two) into out (width x height x 4
// bytes). False, out untouched, for a zero or non-power-of-two size or
// fewer than the image's blocks' bytes.
bool PVRTC_Decompress(const uint8_t* data, size_t size, bool twoBit, int32_t width, int32_t height, uint8_t* out);
// The same pixels, built on the three step functions below.
bool PVRTC_DecompressAlt(const uint8_t* data, size_t size, bool twoBit, int32_t width, int32_t height, uint8_t* out);
// Colours A and B of a block (red, green, blue 5 bits, alpha 4 bits).
void PVRTC_UnpackColours(const uint8_t* block, int32_t out[2][4]);
// The block's modulation values and modes, written with its top-left at
// (column, row) of the 2 x 2 block work area.
void PVRTC_UnpackModulation(const uint8_t* block, bool twoBit, int32_t values[8][16], int32_t modes[8][16],
                            int32_t column, int32_t row);
// The bilinear colour of pixel (x, y) from the colours of its four blocks,
// expanded to 8 bits.
void PVRTC_InterpolateColours(const int32_t p[4], const int32_t q[4], const int32_t r[4], const int32_t s[4],
                              bool twoBit, int32_t x, int32_t y, int32_t out[4]);

// Decodes the blocks of a width x height image (rows of (width + 3) / 4
// blocks) into out as 0xAARRGGBB words, width words a row, clipped at the
// image's edges; the bytes read, or -1 (out untouched) for a size below 1
// or data shorter than the blocks.
int32_t ETC1_DecompressBlocks(const uint8_t* data, size_t size, int32_t width, int32_t height, uint32_t* out);
// An image of any size, bytes R, G, B, A; false as above.
bool ETC1_Decompress(const uint8_t* data, size_t size, int32_t width, int32_t height, uint8_t* out);

// Fills width x height elements of destination by repeating the source
// (in Morton order of the element index when morton is set, which needs a
// square source of a power-of-two side). False for a source without
// elements or a negative size.
bool Texture_CopyTiled(void* destination, int32_t width, int32_t height, const void* source, int32_t sourceWidth,
                       int32_t sourceHeight, int32_t bytesPerElement, bool morton);
// A block of the 52-byte header (thirteen words: 52, height, width, 0, 0,
// data size, bits per pixel, four zero masks, 0, 1) and room for the data
// of every level (each at least the minimum size; only the first without
// mip-maps); MemoryManager frees it. Null when the sizes are negative or
// the block cannot be had.
uint8_t* Texture_CreateWithHeader(int32_t width, int32_t height, int32_t minWidth, int32_t minHeight,
                                  int32_t bitsPerPixel, bool mipMaps);
