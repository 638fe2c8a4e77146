#pragma once
// The drawing state the debugger's state update copies out: the current
// render states as one block of words, and the draw colour and alpha.
#include <cstdint>

constexpr int32_t RENDER_STATE_WORD_COUNT = 37;

struct RenderStateBlock {
  uint32_t words[RENDER_STATE_WORD_COUNT] = {};
};
extern RenderStateBlock RenderStateManager;

extern uint32_t g_DrawColour;  // alpha 0 to 255 in the top byte
extern uint32_t g_DrawAlpha;   // 0 to 255
