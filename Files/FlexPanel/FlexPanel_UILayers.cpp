/*
 * Hands one rectangle and mode to the registered roots in list order, skipping null slots.
 */
#include "Files/FlexPanel/FlexPanel_UILayers.h"

UILayerRootList g_UILayerRoots;

void UILayerRoots_Layout(const float* rect, int32_t mode) {
  for (int32_t k = 0; k < g_UILayerRoots.count; ++k)
    if (g_UILayerRoots.items[k] != nullptr) g_UILayerRoots.items[k]->Layout(rect, mode);
}
