#pragma once
// A posed skeleton drawn as textured triangles into the vertex batch, and
// the outlines of its bounding polygons. Main thread only.
#include <cstdint>

class CInstance;
class CSprite;
struct SkeletonSpriteData;
struct SkeletonInstance;
struct spSkeleton;
struct spSkeletonBounds;
struct spSlot;

// Each slot with its own blend mode (off by default).
extern bool SkeletonBlendModesEnabled;
// While the normal blend is current, premultiplied pages switch it (on by default).
extern bool SkeletonBlendOverride;
inline bool SkeletonDraw_BlendModesEnabled() { return SkeletonBlendModesEnabled; }
inline bool SkeletonDraw_BlendOverride() { return SkeletonBlendOverride; }

// The skeleton is posed in its own space (y down, scale applied); the draw
// turns it by angle (degrees) and moves it to (x, y). colour is an engine
// colour, red in the low byte. data keeps the clipper it makes.
void SkeletonInstance_Draw(SkeletonSpriteData* data, spSkeleton* skeleton, uint32_t colour, float x, float y,
                           float alpha, float angle);
// One slot's region or mesh in skeleton space with the given vertex colour
// (bytes red, green, blue, alpha); no blend, tint or clipping.
void SkeletonRegion_Draw(const spSlot* slot, uint32_t colour);
void SkeletonMesh_Draw(const spSlot* slot, uint32_t colour);

// At a frame with a named animation and skin (none: the first animation
// and the default skin). The instance's own skeleton when it has one, and
// then the change stays; else a temporary one.
void SkeletonSprite_DrawFrame(SkeletonSpriteData* data, const char* animation, const char* skin, uint32_t colour,
                              CInstance* instance, CSprite* sprite, float frame, float x, float y, float xscale,
                              float yscale, float angle, float alpha);
// At a time in seconds, on a temporary skeleton.
void SkeletonSprite_DrawAtTime(SkeletonSpriteData* data, const char* animation, const char* skin, uint32_t colour,
                               float time, float x, float y, float xscale, float yscale, float angle, float alpha);
// A temporary copy of source (its custom attachments too) at a frame with a
// named animation and skin; each slot then shows what source's slot shows
// when that is a custom attachment, or nothing when source's shows nothing.
void SkeletonSprite_DrawInstanceCopy(SkeletonSpriteData* data, const SkeletonInstance* source, const char* animation,
                                     const char* skin, uint32_t colour, float frame, float x, float y, float xscale,
                                     float yscale, float angle, float alpha);
// The bounding polygons' outlines at a frame, on a temporary skeleton.
void SkeletonSprite_DrawCollision(SkeletonSpriteData* data, const char* animation, CSprite* sprite, float frame,
                                  float x, float y, float xscale, float yscale, float angle);

// The bounds' box, then each polygon closed, moved by (x, y).
void SkeletonBounds_DrawOutline(const spSkeletonBounds* bounds, float x, float y);
// One line in the current drawing colour.
void SkeletonDraw_Line(float x1, float y1, float x2, float y2);

// The switches back at their defaults, the tint cache forgotten and the
// scratch vertices freed (shutdown, tests).
void SkeletonDraw_Reset();
