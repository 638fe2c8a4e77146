#pragma once
// The overlay's drawing: ImGui's draw lists through the engine's vertex
// batch, render states and matrices, with scissor clipping and every state
// put back; the font atlas texture and the fonts scripts queue; and the
// bracket around drawing in display pixels outside ImGui. Main thread only.
#include <cstdint>

struct ImDrawData;
struct DeviceTexture;

void ImGui_ImplKVGfx_Init();
bool ImGui_ImplKVGfx_CreateFontsTexture();
void ImGui_ImplKVGfx_SetupRenderState();
void ImGui_ImplKVGfx_RenderDrawData(ImDrawData* drawData);
DeviceTexture* ImGui_ImplKVGfx_FontTexture();
void ImGui_ImplKVGfx_ReleaseFontsTexture();

// A font file image for the next ImGui frame; the queue owns the image
// (allocated with new[]) from here on. An image the atlas could not build a
// font from (not a font, empty, cut short) or a pixel size of 0 or less is
// freed at once, and false returned.
bool DebugOverlay_QueueFont(uint8_t* image, uint32_t size, int32_t pixelSize, int32_t glyphRanges);
void DebugOverlay_ProcessFontQueue();
// The ranges of a glyph-range id: Basic Latin and Latin-1 for unknown ids.
const uint16_t* DebugOverlay_GlyphRanges(int32_t id);

void DebugDraw_Begin();
void DebugDraw_End();

// How the font texture is made; the device's unless a test puts its own in.
using OverlayTextureAlloc = DeviceTexture* (*)(int32_t width, int32_t height, int32_t maxMip, uint32_t flags,
                                               int32_t format);
void ImGui_ImplKVGfx_SetTextureAlloc(OverlayTextureAlloc alloc);
