#pragma once
// What all instances of one skeleton sprite share: the JSON reader, the
// skeleton data and the atlas read from the sprite's stored block, and the
// engine textures behind the atlas pages. Main thread only.
#include <cstdint>

struct spSkeletonJson;
struct spSkeletonData;
struct spAtlas;
struct spAtlasPage;
struct spSkeletonClipping;
struct spSlot;
struct TexturePageEntry;
class CSprite;

struct SkeletonSpriteData {
  spSkeletonJson* json;  // owns its atlas attachment loader
  spSkeletonData* skeletonData;  // shared by every skeleton instance of the sprite
  spAtlas* atlas;
  spSkeletonClipping* clipper;  // made when a clipping attachment is first drawn
};

// The renderer object of an atlas page.
struct AtlasPageTexture {
  TexturePageEntry* texturePageEntry;  // a page stored in the package; none for a file page
  int32_t textureId;  // a file page's own texture; -1 otherwise
  uint8_t borrowed;  // the texture is someone else's and never freed with the page
};

// What a package load tells the page hook about each page of the atlas it
// is about to parse; emptied again once that parse is over. A count of 0:
// the pages come from image files.
struct SkeletonPageDescriptorTable {
  uint32_t capacity, count, next;
  TexturePageEntry** entries;
  uint32_t* widths;
  uint32_t* heights;
  uint32_t* values;  // kept from the package, read by nothing
};
extern SkeletonPageDescriptorTable SkeletonPageDescriptors;
// Set only while SkeletonSprite_Free disposes an atlas (and while a package
// load parses one, so a text refused halfway releases the pages it made).
extern bool SkeletonFreePageTextures;

// Both fill `data` from a stored block whose two texts are scrambled; the
// block is read, never written. The one-page layout draws its page from
// `entry` (the sprite's first texture page entry, or none). Return data.
SkeletonSpriteData* SkeletonSprite_LoadFromPackage(SkeletonSpriteData* data, const uint8_t* block, int32_t jsonLength,
                                                   int32_t atlasLength, uint32_t pageValue, uint32_t width,
                                                   uint32_t height, TexturePageEntry* entry);
// Page i takes the sprite's i-th texture page entry (none past its last)
// and the size of the i-th 12-byte record after the atlas text.
SkeletonSpriteData* SkeletonSprite_LoadFromPackagePages(SkeletonSpriteData* data, const uint8_t* block,
                                                        int32_t jsonLength, int32_t atlasLength, uint32_t pageCount,
                                                        const CSprite* sprite);
// Json reader, skeleton data and atlas all there.
bool SkeletonSprite_IsComplete(const SkeletonSpriteData* data);
// Releases what the record holds and empties it; the record stays its
// owner's, which knows that no update or draw reads it. Nothing for null.
void SkeletonSprite_Free(SkeletonSpriteData* data);
// Releases a record of the engine's allocator and what it holds. Released
// while a skeleton updates (an event handler deleting or replacing a sprite,
// maybe the one being updated or drawn), the record is set aside whole, for
// that update and the draw around it, and released by
// SkeletonInstance_FreeRetired. Nothing for null.
void SkeletonSprite_Release(SkeletonSpriteData* data);
int32_t SkeletonSprite_GetAtlasPageCount(const SkeletonSpriteData* data);
// An index below 1 or past the last page gives the first page; -1 without one.
int32_t SkeletonSprite_GetAtlasPageTexture(const SkeletonSpriteData* data, int32_t index);
// The texture id a page draws with: its package entry's page, else its own; -1 without a record.
int32_t SkeletonPage_TextureId(const spAtlasPage* page);

// The text of the last load that failed, for the broken-skeleton banner ("" when none).
const char* SkeletonSprite_LastError();
void SkeletonSprite_SetLastError(const char* text);

// Draws a frame of a skeleton sprite: the event target's own skeleton when
// it has one, else a temporary one at the first animation and default skin.
void SkeletonSprite_Draw(SkeletonSpriteData* data, uint32_t colour, CSprite* sprite, float imageIndex, float x,
                         float y, float xscale, float yscale, float angle, float alpha);

// Frees the descriptor table (shutdown, tests).
void SkeletonAnimation_Reset();

// ---- Skeleton instances ----------------------------------------------------

struct spSkeleton;
struct spSkeletonBounds;
struct spAnimation;
struct spAnimationState;
struct spAnimationStateData;
struct spAttachment;
struct spTrackEntry;
struct spEvent;
enum spEventType : uint8_t;
class CInstance;
class SkeletonSkin;

// One skeleton-animated sprite as one instance (or one drawing call) sees
// it. Plain data owned by its holder; the runtime parts exist exactly when
// it was set up from skeleton data.
struct SkeletonInstance {
  float frame;  // track 0's position in frames
  int32_t direction;  // last frame step: 1 forward, -1 back, 0 none or a jump
  float lastEventFrame;  // the frame whose events were last let through
  uint8_t drawCollision;
  uint8_t dirty;  // changed outside an update: the next one is full
  float rotation;  // degrees, of the last update
  int32_t customAttachmentCount;
  spAttachment** customAttachments;
  spAtlas** customAttachmentAtlases;
  spSkeleton* skeleton;
  spSkeletonBounds* bounds;  // skeleton space, unrotated
  spSkeletonBounds* rotatedBounds;  // turned by -rotation: what collisions use
  spAnimation* currentAnimation;  // the last set on track 0; the data's
  spAnimationState* state;
  spAnimationStateData* stateData;  // the instance's own mixes
  spSkeletonData* skeletonData;  // shared
  SkeletonSkin* customSkin;  // holds one use of it
  uint8_t retired;  // set aside until the updates end: already on the list to free
};

// The object instance that receives animation events during an update; none
// drops them. Set only through SkeletonEventTargetScope.
extern CInstance* SkeletonEventTarget;
// Set while an update repeats the frame whose events were already delivered.
extern bool SkeletonEventsSuppressed;

// Sets the target for its lifetime and puts the outer one back after, so a
// query nested in a draw keeps the draw's target.
class SkeletonEventTargetScope {
 public:
  explicit SkeletonEventTargetScope(CInstance* target) : m_outer(SkeletonEventTarget) { SkeletonEventTarget = target; }
  ~SkeletonEventTargetScope() { SkeletonEventTarget = m_outer; }
  SkeletonEventTargetScope(const SkeletonEventTargetScope&) = delete;
  SkeletonEventTargetScope& operator=(const SkeletonEventTargetScope&) = delete;

 private:
  CInstance* m_outer;
};

// What the skeleton needs of its owner, which lives on a higher floor; the
// instance layer fills it in.
struct SkeletonOwnerHooks {
  // Runs other event `number` with self and other the owner.
  void (*runOtherEvent)(CInstance* owner, int32_t number);
  // An object instance (kind 1).
  bool (*isObjectInstance)(const CInstance* owner);
  // Marked for deletion: its events no longer run.
  bool (*isGone)(const CInstance* owner);
  // Its sprite; none when the index is out of range.
  const CSprite* (*sprite)(const CInstance* owner);
  float (*imageSpeed)(const CInstance* owner);
  // Its skeleton instance, made on demand; none for a sprite without a skeleton.
  SkeletonInstance* (*skeleton)(CInstance* owner);
  // The ds_map index that event_data names.
  int32_t* eventData;
};
extern SkeletonOwnerHooks SkeletonOwner;

// The skeleton's slot of that name; null when there is none.
spSlot* SkeletonInstance_FindSlot(const SkeletonInstance* instance, const char* name);
// Clears every field, then sets up from data's skeleton data when it has some.
SkeletonInstance* SkeletonInstance_Init(SkeletonInstance* instance, const SkeletonSpriteData* data);
// Expects a cleared or destroyed record.
void SkeletonInstance_Setup(SkeletonInstance* instance, spSkeletonData* data);
// Frees the runtime parts and clears the record; the record stays its holder's.
void SkeletonInstance_Destroy(SkeletonInstance* instance);
// Sets up `block` (cleared first) as source shows: its data, each track's
// animation (looping), its frame, skin, attachments and mixes. Catching up
// with source's pose raises no events.
void SkeletonInstance_SetupCopy(SkeletonInstance* block, const SkeletonInstance* source);
// A new record from the engine allocator, set up from the sprite data.
SkeletonInstance* SkeletonInstance_New(const SkeletonSpriteData* data);
// A new set-up copy; null for null.
SkeletonInstance* SkeletonInstance_Copy(const SkeletonInstance* source);
// Destroys and frees a record from SkeletonInstance_New or _Copy; nothing for
// null. A record dropped while any skeleton updates (an event handler
// dropping the skeleton that raised the event, or another that a collision,
// a box or a draw holds for its next pose) is only set aside: its holders go
// on with it, and SkeletonInstance_FreeRetired frees it.
void SkeletonInstance_Delete(SkeletonInstance* instance);
// The same for a record only its maker ever held (a draw's temporary): freed
// at once unless it is inside its own update.
void SkeletonInstance_DeleteTemporary(SkeletonInstance* instance);
// Frees the records set aside by SkeletonInstance_Delete, the sprites that
// Sprite_Delete emptied, then the sprite data SkeletonSprite_Release set
// aside; the game step calls it once a frame, when no skeleton is being
// updated or drawn.
void SkeletonInstance_FreeRetired();
// Some skeleton is inside its update, whose events may run scripts.
bool SkeletonInstance_AnyUpdating();

// Seconds per animation frame.
float SkeletonInstance_GetFrameTime(const CSprite* sprite);
// Track 0's animation length in frames at the sprite's frame time; 0 without one.
float SkeletonInstance_GetFrameCount(const SkeletonInstance* instance, const CSprite* sprite);
// True when a full update ran.
bool SkeletonInstance_Update(SkeletonInstance* instance, CInstance* owner, const CSprite* sprite, float frame,
                             float xscale, float yscale, float rotation);
void SkeletonInstance_UpdateTransform(SkeletonInstance* instance);
// The frame the object instance shows (its carry taken), with the instance
// as the event target.
bool SkeletonInstance_UpdateFromInstance(SkeletonInstance* instance, CInstance* object, const CSprite* sprite,
                                         float imageIndex, float* carry, float xscale, float yscale, float rotation);
// Needs a current animation.
bool SkeletonInstance_UpdateToTime(SkeletonInstance* instance, float time, float xscale, float yscale,
                                   float rotation);
// The rotated bounds' box moved by (x, y); false, box untouched, without a polygon.
bool SkeletonInstance_ComputeBoundingBox(SkeletonInstance* instance, float* box, float frame, float x, float y,
                                         float xscale, float yscale, float rotation);

// Tracks. True only when track 0 got an animation that mixes in.
bool SkeletonInstance_SetAnimation(SkeletonInstance* instance, const char* name, int32_t track, bool loop,
                                   CInstance* owner);
void SkeletonInstance_SetMix(SkeletonInstance* instance, const char* from, const char* to, float duration);
void SkeletonInstance_ClearTrack(SkeletonInstance* instance, int32_t track, bool empty, float mix);
// The entry on a track, or none.
spTrackEntry* SkeletonInstance_GetTrack(const SkeletonInstance* instance, int32_t track);
void SkeletonInstance_SetTrackFrame(SkeletonInstance* instance, int32_t track, float frame);
float SkeletonInstance_GetTrackFrame(const SkeletonInstance* instance, int32_t track);
float SkeletonInstance_GetTrackFrameCount(const SkeletonInstance* instance, const CSprite* sprite, int32_t track);
double SkeletonInstance_GetAnimationDuration(const SkeletonInstance* instance, const char* name);
int32_t SkeletonInstance_GetAnimationFrames(const SkeletonInstance* instance, const char* name);
// The frames of the named event's keys, from the engine allocator (the
// caller frees them); none on failure, count 0.
float* SkeletonInstance_GetEventFrames(const SkeletonInstance* instance, const char* animation, const char* event,
                                       int32_t* count);

// Every animation state's listener: delivers event keys to the target.
void SkeletonInstance_EventListener(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event);
