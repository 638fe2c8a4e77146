#pragma once
// The draws of a layer's elements that go through the sprite, particle and
// device services: backgrounds, instances, legacy tile batches and tiles,
// sprites and particle systems (tile maps are in Room_TilemapDraw). The
// layer's offsets move every element but instances; speeds are not read.
// Main thread only, inside the draw pass.

struct CLayer;
struct CLayerElement;

extern const char* const kBackgroundNineSliceMessage;

// A sprite tiled from the layer's offsets over the view area (left, top,
// right, bottom), or the whole target filled with the colour when the
// sprite is missing.
void DrawBackgroundElement(const float* viewArea, CLayer* layer, CLayerElement* element);
// The instance's draw event, else its sprite; true when the instance is
// deactivated and the layer is a room layer (the walks take a room layer's
// elements only up to the first such one: its deactivated instances come last).
bool DrawInstanceElement(CLayer* layer, CLayerElement* element);
void DrawTileBatchElement(const float* viewArea, CLayer* layer, CLayerElement* element);
void DrawSpriteElement(const float* viewArea, CLayer* layer, CLayerElement* element);
void DrawParticleElement(const float* viewArea, CLayer* layer, CLayerElement* element);
void DrawTileElement(const float* viewArea, CLayer* layer, CLayerElement* element);
void DrawTilemapElement(const float* viewArea, CLayer* layer, CLayerElement* element);
