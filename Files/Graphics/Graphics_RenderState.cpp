#include "Files/Graphics/Graphics_RenderState.h"

RenderStateBlock RenderStateManager;
uint32_t g_DrawColour = 0xFFFFFFFF;
uint32_t g_DrawAlpha = 255;
