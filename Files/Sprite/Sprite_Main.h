#pragma once
// The sprite record and the sprite table.
//
// A sprite read from the package points into the package image for its
// texture-page entries and its masks (nothing is copied); a sprite filled at
// run time owns the entries, textures and bitmaps it made. Loading and
// clearing are in Sprite_Class.cpp, drawing in Sprite_Draw.cpp, mask tests in
// Sprite_Collision.cpp, the "SPRT" chunk in Sprite_Chunk.cpp. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/CHashMap.h"

struct QVObjectBase;
struct PackageView;
struct TexturePageEntry;
struct SkeletonSpriteData;
class CBitmap32;
class CInstance;
class CSequence;
class NineSlice;
class NineSliceKeeper;
struct SWFItem;
struct SWFTimeline;
struct VectorShape;

// Sprite kinds (m_type).
constexpr int32_t kSpriteBitmap = 0;
constexpr int32_t kSpriteVector = 1;
constexpr int32_t kSpriteSkeleton = 2;
constexpr int32_t kSpriteVector2 = 3;

class CSprite {
 public:
  CSprite() = default;
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;
  // Clears (frees what the sprite owns).
  virtual ~CSprite();

  const char* m_name = nullptr;  // the asset name; owned by whoever filled the table
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_xorigin = 0;
  int32_t m_yorigin = 0;
  int32_t m_frameCount = 0;
  // Animation rate: frames per step when the type is 1, else frames per second.
  float m_playbackSpeed = 1.0f;
  int32_t m_playbackSpeedType = 1;
  QVObjectBase* m_nineSlice = nullptr;  // the nine-slice struct, or null
  NineSlice* m_nineSliceSettings = nullptr;  // the same when it is a NineSlice, else null
  NineSliceKeeper* m_nineSliceKeeper = nullptr;  // keeps the struct alive for the collector
  // What collisions read (Sprite_Collision.h).
  int32_t m_type = kSpriteBitmap;
  int32_t m_collisionKind = 0;  // 1 precise mask, 2 rotated rectangle, 3 skeleton bounds, else the box
  float m_bbox[4] = {0, 0, 0, 0};  // mask box: left, top, right, bottom, inclusive frame pixels
  // Bit-packed masks over the mask box given one pointer each (masks built
  // at run time); not owned here.
  const uint8_t* const* m_masks = nullptr;
  int32_t m_maskCount = 0;  // of m_masks, or of the loaded masks when m_masks is null
  uint32_t m_maskSize = 0;  // bytes of each of m_masks, by the box they were made for
  bool m_maskPerFrame = true;
  // The masks of the package record, back to back inside the package image.
  const uint8_t* m_loadedMasks = nullptr;
  int32_t m_loadedMaskCount = 0;
  uint32_t m_loadedMaskSize = 0;  // bytes of each, by the record's box
  bool m_loadedMaskPerFrame = true;
  // Masks built at run time (Sprite_Masks.cpp), one owned block per mask;
  // while built, m_masks points at them and they win over the loaded ones.
  uint8_t** m_runtimeMasks = nullptr;
  int32_t m_runtimeMaskCount = 0;
  bool m_masksBuilt = false;

  // Frames. With page entries (one per frame, null: page not loaded) the
  // sprite draws from texture pages; without, from one texture id per frame.
  TexturePageEntry** m_entries = nullptr;  // owned array; the entries are owned only when m_ownsEntries
  int32_t m_entryCount = 0;  // slots of m_entries
  int32_t m_ownedEntryCount = 0;
  bool m_ownsEntries = false;
  int32_t m_textureCount = 0;
  int32_t* m_textures = nullptr;  // owned; -1 none
  int32_t m_bitmapCount = 0;
  CBitmap32** m_bitmaps = nullptr;  // owned pixel copies of the frames; may be absent
  int32_t m_frameTextureFormat = 6;  // for frames made from raw texture data

  int32_t m_index = 0;  // the slot in the sprite table
  int32_t m_cullRadius = 0;  // origin to the farthest frame corner, rounded up
  int32_t m_bboxMode = 0;  // 0 automatic, 1 full image, 2 manual
  bool m_transparent = true;
  bool m_smooth = false;
  bool m_preload = true;
  bool m_fromPackage = false;  // set only by ReadRecord, kept by Clear
  CSequence* m_sequence = nullptr;  // the sprite's own sequence (rooted), or null
  SkeletonSpriteData* m_skeleton = nullptr;  // kind 2 only; owned (an engine block)
  // Kind 1: the dictionary and the timeline; kind 3: the shapes and the
  // shape of each frame (Sprite_Vector.h). All owned.
  SWFItem** m_swfItems = nullptr;
  int32_t m_swfItemCount = 0;
  SWFTimeline* m_swfTimeline = nullptr;
  VectorShape** m_vectorShapes = nullptr;
  int32_t m_vectorShapeCount = 0;
  uint32_t* m_vectorFrameShapes = nullptr;

  // Releases everything the sprite holds and gives the reset values: size
  // 1 x 1, no frames, transparent and preload, precise collision, automatic
  // box. The from-package flag stays.
  void Clear();
  // Reads one "SPRT" record (at a package offset the chunk check accepted).
  bool ReadRecord(const PackageView& image, uint32_t record);
  // Origin to the farthest of the four frame corners, rounded up.
  void ComputeCullRadius();
  // Vector data (Sprite_VectorRead.cpp). Each reader takes a block of
  // `size` bytes and checks it whole before it keeps anything; false for
  // null data or a broken block (one console line), the sprite then without
  // vector data. `version` is the record's format number.
  bool ReadSWFData(const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin);
  bool ReadVectorData(const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin, int32_t version);
  void FreeSWFData();
  void FreeVectorData();
  // Expands run-length masks over the mask box (Sprite_VectorMask.cpp);
  // each run string is read no further than its length.
  void DecodeRLEMasks(const uint8_t* const* strings, const int32_t* lengths, int32_t count);
  // Takes the origin of an attached sequence, truncated to whole pixels.
  void TakeSequenceOrigin();

  // Frame textures from the frame bitmaps (or raw data): only for a sprite
  // without page entries or owning them.
  void CreateTextures(bool fromRawData, bool ddsData);
  void CreateLastFrameTexture();
  // Frees every texture id of 0 or more (each becomes -1).
  void FreeTextures();
  // One owned 22-byte entry per frame bitmap, naming the frame's texture.
  void CreatePageEntries();
  // Reads every frame back into m_bitmaps (Sprite_Frames.h); bitmap
  // sprites only. The first failure stops with the bitmaps made so far.
  bool GenerateBitmaps();
  // The frame's page entry (as an address), else its texture id; -1 for
  // vector sprites and sprites without frames.
  intptr_t GetTexture(int32_t frame) const;
  // The texture id of frame `frame` modulo the frame count, read from the
  // page entry when the sprite has entries, else from the id array; -1 none.
  int32_t FrameTextureId(int32_t frame) const;

  // Drawing (Sprite_Draw.cpp). Angles in degrees, colours 0xBBGGRR, alpha 0..1.
  void Draw(float imageIndex, float x, float y);
  void DrawExt(float imageIndex, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
               float alpha);
  // An instance's current frame at its position, as its layer draws it:
  // with its image scale, angle, blend and alpha, or untransformed.
  void DrawExtOnLayer(CInstance* instance);
  void DrawOnLayer(CInstance* instance);
  void DrawStretched(float imageIndex, float x, float y, float width, float height, uint32_t colour, float alpha);
  void DrawPart(float imageIndex, float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, uint32_t colour, float alpha);
  void DrawGeneral(float imageIndex, float left, float top, float width, float height, float x, float y, float xscale,
                   float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  void DrawTiled(float imageIndex, bool htile, bool vtile, float x, float y, float xscale, float yscale, float areaLeft,
                 float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
  // DrawTiled without the nine-slice refusal: a room background reports
  // such a sprite itself and tiles its frame all the same.
  void DrawTiledFrame(float imageIndex, bool htile, bool vtile, float x, float y, float xscale, float yscale,
                      float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
  void DrawPos(float imageIndex, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               float alpha);
  // The frame an image index picks (floor, wrapped into the frame count).
  int32_t FrameOf(float imageIndex) const;

  // Stores the struct; the first struct makes the keeper. With null the
  // keeper loses its owner and leaves the root set, so the next collection
  // frees it.
  void SetNineSlice(QVObjectBase* nineSlice);

  // Loading at run time (Sprite_Load.cpp). Each returns true on success;
  // keepAlpha keeps the image's own alpha instead of keying the background.
  bool LoadFromFile(const char* path, int32_t frames, bool precise, bool removeBackground, bool smooth, int32_t xo,
                    int32_t yo, bool keepAlpha);
  bool LoadFromImageData(const uint8_t* data, int32_t size, int32_t frames, bool precise, bool removeBackground,
                         bool smooth, int32_t xo, int32_t yo, bool keepAlpha);
  // Frames side by side in width x height 0xAARRGGBB pixels; false, the
  // sprite unchanged, for more frames than the strip has columns.
  bool LoadStrip(const uint32_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                 bool removeBackground, bool smooth, int32_t xo, int32_t yo, bool keepAlpha);
  bool CreateFromBitmap(class TBitmap* image, bool removeBackground, bool smooth, int32_t xo, int32_t yo, bool is32Bit);
  // Starts an asynchronous load of the sprite (sprite_add_ext): a file in the
  // save area is read now, one in the game's bundle on a job thread, a web
  // address downloaded. The request id, or -1 when the load could not start.
  int32_t LoadFromFileAsync(const char* path, int32_t frames, int32_t xo, int32_t yo, bool prefetch, bool fromBundle,
                            const char* fileName);
  // Becomes a skeleton sprite of the record, which it takes over: its size
  // and box measured through a temporary skeleton instance.
  void TakeSkeleton(struct SkeletonSpriteData* data);

  // Editing (Sprite_Edit.cpp): bitmap sprites only.
  void Assign(const CSprite* source);
  void AddFromSprite(const CSprite* source);
  void SetAlphaFromSprite(const CSprite* source);
  // The caller makes sure the sprite owns its page entries.
  void AddFrameFromBitmap(class TBitmap* image, bool removeBackground, bool is32Bit);

  // Bounding boxes and masks (Sprite_Masks.cpp). Boxes are inclusive frame
  // pixels; a mask is one bit per box pixel, rows top first, the leftmost
  // pixel in the top bit. Tolerances are alpha << 24.
  // The culling radius and, unless the box is manual, the box.
  void ComputeBoundingBox();
  // Manual mode only: a changed box rebuilds the masks.
  void SetBoundingBoxManual(const float* rect);
  void ExtendBoundingBoxByLastFrame();
  // The box relative to the origin at a scale (left, top, right, bottom);
  // with legacy collision right and bottom name the last covered pixel.
  void GetScaledBoundingBox(float* out, float xscale, float yscale) const;
  // Precise masks from the frame bitmaps, tolerance 0.
  void BuildMasks();
  // Shapes 0 precise, 1 rectangle (no mask), 2 ellipse, 3 diamond.
  void SetCollisionMask(bool separate, int32_t bboxMode, const float* rect, int32_t shape, uint32_t tolerance);
  void BuildFrameMask(const uint8_t* previous, uint8_t* destination, const CBitmap32* bitmap, int32_t shape,
                      uint32_t tolerance) const;
  void FreeMasks();
  // Bytes of one mask over the current box; 0 when the box can have no
  // mask (inverted, not finite, or a side past the texture limit).
  uint32_t MaskSize() const;
  bool MaskExtent(uint32_t* rows, uint32_t* rowBytes) const;

  // Mask tests (Sprite_Collision.cpp). A null mask is solid everywhere.
  const uint8_t* GetFrameMask(int32_t frame) const;
  // A sprite-local point (origin included); snap rounds it down first.
  bool MaskHitsPoint(const uint8_t* mask, bool snap, float x, float y, float xscale, float yscale) const;
  // The point measured from (refX, refY): the instance position truncated,
  // or rounded less half a pixel for whole-pixel geometry.
  bool PointCollision(int32_t frame, float refX, float refY, float xscale, float yscale, float angle, float px,
                      float py) const;
  // Whole pixels of the overlap of the instance box and rect (both
  // left, top, right, bottom), measured from the instance position less half a pixel.
  bool RectCollision(int32_t frame, const float* box, float x, float y, const float* rect, float xscale, float yscale,
                     float angle) const;
  // The pixels of RectCollision inside the ellipse inscribed in rect.
  bool EllipseCollision(int32_t frame, const float* box, float x, float y, const float* rect, float xscale,
                        float yscale, float angle) const;
  // A line walked one step at a time along its longer axis over the box,
  // measured from the instance position.
  bool LineCollision(int32_t frame, const float* box, float x, float y, float xscale, float yscale, float angle,
                     float x1, float y1, float x2, float y2) const;
  // Whole-number ends and position, measured from the position less half a pixel.
  bool LineCollision(int32_t frame, const float* box, int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2, float xscale, float yscale, float angle) const;

  // Tile tests (Sprite_TileCollision.cpp). A tile is two quads of four
  // corners (top-left, top-right, bottom-right, bottom-left; x, y each): its
  // rectangle in the room and the matching corners in the tile set's image.
  // A null tile mask is solid.
  static bool TileRectCollision(const CSprite* tileSprite, const uint8_t* tileMask, const float* roomQuad,
                                const float* imageQuad, float left, float top, float right, float bottom);
  static bool TileEllipseCollision(const CSprite* tileSprite, const uint8_t* tileMask, const float* roomQuad,
                                   const float* imageQuad, float left, float top, float right, float bottom);
  static bool TileLineCollision(const CSprite* tileSprite, const uint8_t* tileMask, const float* roomQuad,
                                const float* imageQuad, float x1, float y1, float x2, float y2);
  static bool TileInstanceCollision(const CSprite* sprite, int32_t frame, const float* box, const float* roomQuad,
                                    const float* imageQuad, const uint8_t* tileMask, const CSprite* tileSprite, float x,
                                    float y, float xscale, float yscale, float angle);
};

// Tiles tested without a mask: whether the ellipse of a bounding rect, or a
// line, meets the tile's room rectangle.
bool TileEllipseOverlap(const float* roomQuad, float left, float top, float right, float bottom);
bool TileLineOverlap(const float* roomQuad, float x1, float y1, float x2, float y2);

// Truncation toward zero that saturates at the 32-bit range (NaN gives the
// lowest value), so huge or broken coordinates cannot overflow a scan.
inline int32_t Sprite_Trunc(float v) {
  if (!(v > -2147483648.0f)) return INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Sprite-local coordinates of an offset from the instance position: turned by
// -angle when rotate is set, then unscaled and moved by the origin.
void Sprite_LocalPoint(const CSprite* sprite, float dx, float dy, float xscale, float yscale, float angle, bool rotate,
                       float* u, float* v);

// One side of a whole-pixel sprite-against-sprite test.
struct SpritePlacement {
  const CSprite* sprite;
  int32_t frame;
  const float* box;  // left, top, right, bottom in the room
  float x, y, xscale, yscale, angle;
};
// Pixel-corner sampling over the overlap of the two boxes.
bool Sprite_CollisionWholePixel(const SpritePlacement& a, const SpritePlacement& b);
// CSprite::SpriteCollision: pixel-corner sampling with legacy collision,
// else pixel centres inside both sprites' boxes.
bool Sprite_SpriteCollision(const SpritePlacement& a, const SpritePlacement& b);

struct SpriteTableRecord {
  int32_t count = 0;
  CSprite** sprites = nullptr;  // null for a free index
  bool owned = false;  // the array and its sprites were made by Sprite_LoadChunk or a run-time add
  // The names, parallel to sprites (count of them, null for an empty slot),
  // each a block of the engine allocator that the sprite's m_name also
  // points at. Null in a table filled by hand, whose names live in the
  // sprites alone.
  char** names = nullptr;
};
extern SpriteTableRecord g_SpriteTable;
// Name to index, keyed by the blocks of g_SpriteTable.names (borrowed).
extern CHashMap<const char*, int32_t> SpriteNameMap;

// Null when the index names no sprite.
CSprite* Sprite_GetByIndex(int32_t index);
inline CSprite* Sprite_Get(int32_t index) { return Sprite_GetByIndex(index); }
bool Sprite_Exists(int32_t index);
// The sprite's name, "<undefined>" for an empty or absent index.
const char* Sprite_GetName(int32_t index);
// The index stored under the name (the later of two sprites of one name);
// -1 when none.
int32_t Sprite_FindByName(const char* name);
// Gives slot `index` (of a table with names) a copy of the name, which
// takes the name over from an earlier sprite that had it.
void Sprite_SetName(int32_t index, const char* name);
// Deletes one sprite: its pending asynchronous loads are cancelled, its
// name no longer resolves, its index stays used and empty. False for an
// index out of range or already empty. While a skeleton is inside its
// update the sprite is only emptied, and Sprite_FreeRetired frees it.
bool Sprite_Delete(int32_t index);
void Sprite_FreeRetired();
// Appends the index of every sprite, in index order.
void Sprite_ListIndices(std::vector<int32_t>& out);
// Every sprite without packaged frames makes its frame textures again from
// its bitmaps (after a device loss).
void Sprite_RecreateTextures();
// Releases the run-time textures of every sprite (each id becomes -1).
void Sprite_FreeAllTextures();
// The three table-wide ends: each destroys every sprite of a table the
// sprite code filled, frees its names and empties the name map;
// Sprite_FreeAll first releases the textures, Sprite_Reset also gives the
// map a fresh slot array. A table filled by hand keeps its sprites.
void Sprite_DeleteAll();
void Sprite_FreeAll();
void Sprite_Reset();

// The name map's removals: the entry of a name (only when it holds that
// index, unless the index is -1), the entry in a slot.
bool SpriteNameMap_Remove(const char* name, int32_t index = -1);
void SpriteNameMap_RemoveAt(int32_t slot);
// Frees the slot array (the map finds nothing until re-initialised).
void SpriteNameMap_Free();
void SpriteNameMap_FreeSlots(CHashMap<const char*, int32_t>& map);
// Byte-for-byte equality, the key comparison of string-keyed maps.
bool StringsEqual(const char* a, const char* b);

// Size of the texture pages fonts are rendered into (font_texture_page_size).
extern int32_t FontTexturePageSize;
