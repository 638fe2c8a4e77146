#include "Files/Graphics/Graphics_Display.h"

int32_t g_DisplayAACapability = 0;
