#pragma once
// The layers of a room and their elements: the records, the pools that
// recycle them, the intrusive lists that chain them, a layer's effect
// definition, the room's id maps, and the layer script reference that keeps
// a layer's script values alive. Main thread only; nothing here locks.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/CHashMap.h"

struct CRoom;
struct CLayer;
class CInstance;
class LayerScriptRef;

// Layer types, one bit each: drawing selects layers by AND with a mask.
constexpr int32_t LAYER_TYPE_ROOM = 1;  // an ordinary room layer
constexpr int32_t LAYER_TYPE_UI = 2;  // drawn in each view in window coordinates
constexpr int32_t LAYER_TYPE_UI_OVERLAY = 4;  // drawn in the GUI pass

// The reference kind of a layer id.
constexpr uint32_t REFID_LAYER = 0x8000006;

// Element kinds, in the low 16 bits of an element's kind word.
enum LayerElementType : uint32_t {
  LAYER_ELEMENT_BACKGROUND = 1,
  LAYER_ELEMENT_INSTANCE = 2,
  LAYER_ELEMENT_TILE_BATCH = 3,
  LAYER_ELEMENT_SPRITE = 4,
  LAYER_ELEMENT_TILEMAP = 5,
  LAYER_ELEMENT_PARTICLE = 6,
  LAYER_ELEMENT_TILE = 7,
  LAYER_ELEMENT_SEQUENCE = 8,
  LAYER_ELEMENT_TEXT = 9,
};
constexpr uint32_t LAYER_ELEMENT_KIND_MASK = 0xFFFF;
// Set while the element waits for the list update to remove it: code that
// compares the whole kind word with a kind no longer finds it.
constexpr uint32_t LAYER_ELEMENT_PENDING_DESTROY = 0x10000;

// What a clear does with each record: 0 nothing, 1 and 3 release what it
// owns and give it back, 2 give it back only.
enum LayerListPolicy : int32_t {
  LAYER_LIST_KEEP = 0,
  LAYER_LIST_DESTROY_AND_FREE = 1,
  LAYER_LIST_FREE_ONLY = 2,
  LAYER_LIST_POOL = 3,
};

// A doubly linked list through the records' own m_flink/m_blink fields; a
// record is on at most one list (a room's, a layer's or its pool's).
template <typename T>
struct LayerRecordList {
  T* head = nullptr;
  T* tail = nullptr;
  int32_t count = 0;
  int32_t policy = LAYER_LIST_DESTROY_AND_FREE;
};

// Integer id -> record pointer (held in the 8-byte value); the maps do not
// own their values. Ids come from room data, so any int is a key of its own.
using LayerIdMap = CHashMapLong<hashmap_detail::ExactIntRules<int64_t>, 8>;

struct CLayerElement {
  uint32_t m_type = 0;  // kind word
  int32_t m_id = -1;
  uint8_t m_bRuntimeDataInitialised = 0;
  int32_t m_order = 0;  // sort key on layers that are not room layers (descending)
  const char* m_pName = nullptr;  // not owned
  CLayer* m_layer = nullptr;
  void* m_flexNode = nullptr;  // the UI-layout node on a UI layer
  float* m_pClipRect = nullptr;  // owned: left, top, right, bottom
  CLayerElement* m_flink = nullptr;
  CLayerElement* m_blink = nullptr;
};

struct LayerBackgroundSettings {
  uint8_t visible;
  uint8_t foreground;
  int32_t index;  // sprite
  uint8_t htiled;
  uint8_t vtiled;
  float xscale;
  float yscale;
  uint8_t stretch;
  uint32_t blend;
  float alpha;
  float image_index;
  float image_speed;
  uint32_t speed_type;
};

struct CLayerBackgroundElement : CLayerElement {
  CLayerBackgroundElement() { m_type = LAYER_ELEMENT_BACKGROUND; }
  LayerBackgroundSettings* m_pBackground = nullptr;  // owned
};

struct CLayerInstanceElement : CLayerElement {
  CLayerInstanceElement() { m_type = LAYER_ELEMENT_INSTANCE; }
  int32_t m_instanceID = -1;
  CInstance* m_pInstance = nullptr;
};

// One legacy tile unpacked from a tile batch.
struct LegacyTileEntry {
  float x, y;
  int32_t index;  // source sprite or background
  int32_t left, top, width, height;
  float depth;
  int32_t id;
  float xscale, yscale;
  uint32_t blend;
  float alpha;
  uint8_t visible;
};

// Room for 32 tiles; blocks come from a pool of their own.
struct LegacyTileBlock {
  LegacyTileEntry tiles[32];
  uint32_t count;
  LegacyTileBlock* m_flink;
  LegacyTileBlock* m_blink;
};

struct CLayerTileBatchElement : CLayerElement {
  CLayerTileBatchElement() { m_type = LAYER_ELEMENT_TILE_BATCH; }
  void* m_pTileTable = nullptr;  // {i32 count; count tile pointers; count tile records}
  uint32_t m_tileCount = 0;
  LayerRecordList<LegacyTileBlock> m_tileBlocks;
};

struct CLayerSpriteElement : CLayerElement {
  CLayerSpriteElement() { m_type = LAYER_ELEMENT_SPRITE; }
  int32_t m_spriteIndex = -1;
  float m_sequencePos = 0.0f;  // position in the sprite's frame sequence
  float m_sequenceDirection = 1.0f;  // which way that position moves
  float m_imageIndex = 0.0f;
  float m_imageSpeed = 1.0f;
  uint32_t m_speedType = 0;
  float m_xScale = 1.0f;
  float m_yScale = 1.0f;
  float m_angle = 0.0f;
  uint32_t m_blend = 0xFFFFFFFFu;
  float m_alpha = 1.0f;
  float m_x = 0.0f;
  float m_y = 0.0f;
  uint8_t m_htiled = 0;
  uint8_t m_vtiled = 0;
  float m_tileArea[4] = {};  // used by the draw pass
};

struct CLayerTilemapElement : CLayerElement {
  CLayerTilemapElement() { m_type = LAYER_ELEMENT_TILEMAP; }
  int32_t m_backgroundIndex = -1;  // tile set
  float m_x = 0.0f;
  float m_y = 0.0f;
  int32_t m_mapWidth = 0;  // cells
  int32_t m_mapHeight = 0;
  float m_animationFrame = 0.0f;
  uint32_t* m_pTiles = nullptr;  // width x height words; may point into the package image
  uint32_t m_tileMask = 0x7FFFFFFFu;
};

struct CLayerParticleElement : CLayerElement {
  CLayerParticleElement() { m_type = LAYER_ELEMENT_PARTICLE; }
  int32_t m_systemID = -1;  // -1: the system let go of it
  int32_t m_resourceIndex = -1;
  float m_xScale = 1.0f;
  float m_yScale = 1.0f;
  float m_angle = 0.0f;
  uint32_t m_blend = 0x00FFFFFFu;
  float m_alpha = 1.0f;
  float m_x = 0.0f;
  float m_y = 0.0f;
};

struct CLayerTileElement : CLayerElement {
  CLayerTileElement() { m_type = LAYER_ELEMENT_TILE; }
  uint8_t m_visible = 0;
  int32_t m_index = -1;  // sprite
  float m_x = 0.0f;
  float m_y = 0.0f;
  int32_t m_width = 0;  // region of the frame shown: m_xo, m_yo, m_width, m_height
  int32_t m_height = 0;
  float m_xScale = 1.0f;
  float m_yScale = 1.0f;
  float m_unused0 = 0.0f;
  uint32_t m_blend = 0xFFFFFFFFu;
  float m_alpha = 1.0f;
  int32_t m_xo = 0;
  int32_t m_yo = 0;
};

struct CLayerSequenceElement : CLayerElement {
  CLayerSequenceElement() { m_type = LAYER_ELEMENT_SEQUENCE; }
  int32_t m_sequenceIndex = -1;
  int32_t m_instanceIndex = -1;  // into the sequence-instance table
  float m_animSpeed = 1.0f;  // the instance's speed scale at set-up
  float m_headPosition = 0.0f;  // the instance's head position at set-up
  float m_xScale = 1.0f;
  float m_yScale = 1.0f;
  float m_angle = 0.0f;
  uint32_t m_blend = 0xFFFFFFFFu;
  float m_alpha = 1.0f;
  float m_x = 0.0f;
  float m_y = 0.0f;
  uint32_t m_speedType = 0;
  uint64_t m_dirtyFlags = 0;  // 0x4000 position, 0x100 angle, 0x8000 scale
};

struct CLayerTextElement : CLayerElement {
  CLayerTextElement() { m_type = LAYER_ELEMENT_TEXT; }
  float m_x = 0.0f;
  float m_y = 0.0f;
  int32_t m_fontIndex = -1;
  float m_xScale = 1.0f;
  float m_yScale = 1.0f;
  float m_angle = 0.0f;
  uint32_t m_blend = 0x00FFFFFFu;
  float m_alpha = 1.0f;
  float m_xOrigin = 0.0f;
  float m_yOrigin = 0.0f;
  int32_t m_origin = 0;  // 0-8: horizontal origin % 3, vertical origin / 3
  char* m_text = nullptr;  // owned
  uint8_t m_halign = 0;
  uint8_t m_valign = 0;
  float m_charSpacing = 0.0f;
  float m_lineSpacing = 0.0f;
  float m_paragraphSpacing = 0.0f;
  float m_frameW = -1.0f;
  float m_frameH = -1.0f;
  uint8_t m_wrap = 0;
  int32_t m_wrapMode = 0;
};

using CLayerElementList = LayerRecordList<CLayerElement>;

// Parameter value types of an effect definition.
enum LayerEffectParamType : int32_t {
  LAYER_EFFECT_PARAM_FLOAT = 1,
  LAYER_EFFECT_PARAM_INT = 2,
  LAYER_EFFECT_PARAM_BYTE = 3,
  LAYER_EFFECT_PARAM_STRING = 4,
};

struct LayerEffectParam {
  char* name;  // owned
  int32_t type;
  int32_t count;
  void* values;  // count x 4 bytes (1, 2), count bytes (3) or count owned strings (4)
};

// The effect definition room data attaches to a layer; every part owned.
struct LayerEffectInfo {
  char* name;
  int32_t paramCount;
  LayerEffectParam* params;
  uint8_t fromRoomData;
};

struct CLayer {
  CLayer();
  // Releases what the layer owns (name, effect definition, element list)
  // and detaches its script reference; the record itself stays.
  ~CLayer();
  // The destruction itself; does nothing while one runs (m_deleting).
  void Release();

  int32_t m_id = -1;
  int32_t m_depth = 0;
  float m_xoffset = 0.0f, m_yoffset = 0.0f;
  float m_hspeed = 0.0f, m_vspeed = 0.0f;  // added to the offsets every step
  uint8_t m_visible = 1;
  uint8_t m_deleting = 0;  // a destruction is running
  int32_t m_savedViewport[4] = {};
  float m_savedView[4] = {};
  uint8_t m_dynamic = 0;  // made for a depth; goes with its last element
  int32_t m_layerType = LAYER_TYPE_ROOM;
  char* m_pName = nullptr;  // owned unless it points into the package image
  RValue m_beginScript;  // a script index (number, -1 none) or a method
  RValue m_endScript;
  uint8_t m_effectEnabled = 1;  // what the draw pass uses
  uint8_t m_effectEnabledNext = 1;  // what scripts set; copied in by the effects step
  RValue m_effect;  // the effect struct, undefined when none
  LayerEffectInfo* m_pEffectInfo = nullptr;  // owned
  int32_t m_shaderID = -1;
  int32_t m_effectSystem = -1;  // the layer's own effect particle system; -1 none
  CLayerElementList m_elements;
  CLayer* m_flink = nullptr;
  CLayer* m_blink = nullptr;
  LayerScriptRef* m_pScriptRef = nullptr;
  // Destruction was asked for while a layer walk ran: the list update does it.
  uint8_t m_pendingDestroy = 0;
};

using CLayerList = LayerRecordList<CLayer>;

// The collector-side holder of a layer's begin script, end script and
// effect: rooted while its layer lives, marking the three values.
class LayerScriptRef : public SelfDeletingObject {
 public:
  explicit LayerScriptRef(CLayer* layer);
  // Freed while its layer lives (the roots were let go at a game change):
  // the layer forgets it.
  ~LayerScriptRef() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;

  CLayer* m_pLayer;  // cleared when the layer goes
};
// The layer's reference, made (and rooted) when missing; null when memory
// ran out. The values are set through Room_LayerScripts.h.
LayerScriptRef* Layer_GetScriptRef(CLayer* layer);

// ---- Pools -----------------------------------------------------------------

// A pool's free records (linked as the records' own link type) and its
// fill sizes; records in it hold their defaults.
template <typename T>
struct LayerRecordPool {
  using Link = std::remove_pointer_t<decltype(T::m_flink)>;
  LayerRecordList<Link> free{nullptr, nullptr, 0, LAYER_LIST_POOL};
  int32_t refillSize = 0;
  int32_t initialSize = 0;
  int64_t made = 0;  // records ever allocated
};

// Fills every pool with its initial size and sets the global tile mask back
// to 0x7FFFFFFF (once, until the pools are freed); taking from a pool that
// was never filled fills it first.
void LayerPools_Init();
// Destroys and frees every pooled record and forgets the layer-script
// instance (end of the run, tests).
void LayerPools_Free();
// Records ever allocated, summed over the pools: unchanged by a take that
// found a free record.
int64_t LayerPools_RecordsMade();

// A record with its defaults and kind word; null (after the allocator's
// report) when a refill failed.
CLayer* LayerPool_AllocLayer();
CLayerBackgroundElement* LayerPool_AllocBackgroundElement();
CLayerInstanceElement* LayerPool_AllocInstanceElement();
CLayerTileBatchElement* LayerPool_AllocTileBatchElement();
CLayerSpriteElement* LayerPool_AllocSpriteElement();
CLayerTilemapElement* LayerPool_AllocTilemapElement();
CLayerParticleElement* LayerPool_AllocParticleElement();
CLayerTileElement* LayerPool_AllocTileElement();
CLayerSequenceElement* LayerPool_AllocSequenceElement();
CLayerTextElement* LayerPool_AllocTextElement();
LegacyTileBlock* LayerPool_AllocTileBlock();  // cleared

// Give a record back; null is ignored. What an element owns beyond its clip
// rectangle (and a batch's tile blocks) is the removal's to free first.
void LayerPool_FreeLayer(CLayer* layer);
void LayerPool_FreeBackgroundElement(CLayerBackgroundElement* element);
void LayerPool_FreeInstanceElement(CLayerInstanceElement* element);
void LayerPool_FreeTileBatchElement(CLayerTileBatchElement* element);
void LayerPool_FreeSpriteElement(CLayerSpriteElement* element);
void LayerPool_FreeTilemapElement(CLayerTilemapElement* element);
void LayerPool_FreeParticleElement(CLayerParticleElement* element);
void LayerPool_FreeTileElement(CLayerTileElement* element);
void LayerPool_FreeSequenceElement(CLayerSequenceElement* element);
void LayerPool_FreeTextElement(CLayerTextElement* element);
void LayerPool_FreeTileBlock(LegacyTileBlock* block);
// Any element by its kind word (the pending bit ignored).
void LayerPool_FreeElement(CLayerElement* element);

// Free records of each pool, and its next refill size (tests, benchmarks).
struct LayerPoolCounts {
  int32_t freeCount;
  int32_t refillSize;
};
LayerPoolCounts LayerPool_LayerCounts();
// kind 1-9 an element pool; 0 the tile-block pool.
LayerPoolCounts LayerPool_ElementCounts(uint32_t kind);
// Free layer and element records that still carry an id (0 when every
// record went back with its defaults).
int32_t LayerPools_CountFreeWithId();

// ---- Lists -----------------------------------------------------------------

void LayerList_PushFront(CLayerList* list, CLayer* layer);
void LayerList_PushBack(CLayerList* list, CLayer* layer);
// after null: at the front.
void LayerList_InsertAfter(CLayerList* list, CLayer* after, CLayer* layer);
void LayerList_InsertBefore(CLayerList* list, CLayer* before, CLayer* layer);
int32_t LayerList_Remove(CLayerList* list, CLayer* layer);
// By the list's policy: 1 and 3 run the layer's destruction, then the
// record goes back to the pool; 2 goes back without it; 0 only empties.
void LayerList_Clear(CLayerList* list);

void LayerElementList_PushFront(CLayerElementList* list, CLayerElement* element);
void LayerElementList_PushBack(CLayerElementList* list, CLayerElement* element);
void LayerElementList_InsertBefore(CLayerElementList* list, CLayerElement* before, CLayerElement* element);
void LayerElementList_InsertAfter(CLayerElementList* list, CLayerElement* after, CLayerElement* element);
void LayerElementList_Remove(CLayerElementList* list, CLayerElement* element);
// Move an already linked run first..last of length elements in one step.
void LayerElementList_InsertRangeBefore(CLayerElementList* list, CLayerElement* before, CLayerElement* first,
                                        CLayerElement* last, int32_t length);
void LayerElementList_InsertRangeAfter(CLayerElementList* list, CLayerElement* after, CLayerElement* first,
                                       CLayerElement* last, int32_t length);
void LayerElementList_PushFrontRange(CLayerElementList* list, CLayerElement* first, CLayerElement* last,
                                     int32_t length);
// 1 and 3 free the clip rectangle, then give each record back; 2 gives back only.
void LayerElementList_Clear(CLayerElementList* list, int32_t policy);

// ---- Effect definitions ----------------------------------------------------

// A deep copy; null for null or when memory ran out (what was made is freed).
LayerEffectInfo* LayerEffectInfo_Copy(const LayerEffectInfo* info);
void LayerEffectInfo_Free(LayerEffectInfo* info);

// ---- Id maps ---------------------------------------------------------------

// AllocSlots expects the capacity set; Find gives the slot (value first) or null.
bool LayerMap_AllocSlots(LayerIdMap* map);
void LayerMap_Insert(LayerIdMap* map, int32_t key, CLayer* layer);
LayerIdMap::Slot* LayerMap_Find(const LayerIdMap* map, int32_t key);
void LayerMap_Erase(LayerIdMap* map, int32_t key);
void LayerMap_Clear(LayerIdMap* map);
bool LayerElementMap_AllocSlots(LayerIdMap* map);
void LayerElementMap_Insert(LayerIdMap* map, int32_t key, CLayerElement* element);
LayerIdMap::Slot* LayerElementMap_Find(const LayerIdMap* map, int32_t key);
void LayerElementMap_Erase(LayerIdMap* map, int32_t key);
void LayerElementMap_Clear(LayerIdMap* map);
bool LayerInstanceMap_AllocSlots(LayerIdMap* map);
void LayerInstanceMap_Insert(LayerIdMap* map, int32_t key, CLayerInstanceElement* element);
LayerIdMap::Slot* LayerInstanceMap_Find(const LayerIdMap* map, int32_t key);
void LayerInstanceMap_Erase(LayerIdMap* map, int32_t key);
void LayerInstanceMap_Clear(LayerIdMap* map);

template <typename T>
inline T* LayerIdMap_Value(const LayerIdMap::Slot* slot) {
  return slot != nullptr ? reinterpret_cast<T*>(static_cast<intptr_t>(slot->value)) : nullptr;
}

// The room's layer containers (fields of CRoom).
struct RoomLayerContainers {
  CLayerList layers;  // ascending depth
  LayerIdMap layerMap;  // layer id -> CLayer
  LayerIdMap elementMap;  // element id -> CLayerElement
  CLayerElement* lastElementFound = nullptr;
  LayerIdMap instanceMap;  // instance id -> CLayerInstanceElement
};

// ---- Layer list ------------------------------------------------------------
// Every function accepts a null room, layer or element and then does nothing
// (lookups give null, adds -1). Main thread only.

// The layer system's process-wide state.
struct LayerSystemState {
  int32_t layerIdCounter = 0;
  int32_t highestRoomDataLayerId = 0;  // raised by the room data loader
  int32_t elementIdCounter = 0;
  int32_t targetRoom = -1;  // the room the layer builtins address; -1 the running room
  CLayerList heldUILayers{nullptr, nullptr, 0, LAYER_LIST_KEEP};  // kept across room changes
};
extern LayerSystemState g_LayerSystem;
// Held layers back to the pool, the deletion queue emptied, counters at 0,
// no forced draw depth (end of the run, tests).
void LayerSystem_Reset();

// max(counter, highest room-data id) + 1: run-time layers never reuse an id
// the room data uses, nor one of a layer that died.
int32_t Layer_NewId();
// What the room data loader calls for every layer id it reads.
void Layer_NoteRoomDataId(int32_t id);
// The next element id (the first is 0); never reused.
int32_t Layer_NewElementId();

// The room the layer builtins address: the persistent live record or the
// asset of the target room when one is set, else the running room.
CRoom* Layer_GetTargetRoom();

// A pooled layer with a new id, the depth, a private copy of the name (or
// none) and the type, linked by the insertion rule; null when the pool is
// out of records.
CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name, int32_t layerType);
// A room layer without a name, made for one depth: it goes with its last element.
CLayer* Layer_CreateAtDepth(CRoom* room, int32_t depth);
// Links by the insertion rule (other types before room layers, ascending
// depth within a group, after equal depths), counts it and maps its id.
void Layer_InsertInRoom(CRoom* room, CLayer* layer);
// Replaces the name by a private copy (null: none).
void Layer_SetName(CLayer* layer, const char* name);
// The room's layer with that id (through the layer-id map), or null.
CLayer* Layer_FindById(CRoom* room, int32_t id);
// The first layer whose name equals name ignoring letter case; null when none.
CLayer* Layer_FindByName(CRoom* room, const char* name);
// The first layer of that depth (dynamic ones only when asked); the walk
// stops at the first deeper layer.
CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool dynamicOnly);
// -1 when there is no such layer.
int32_t Layer_GetDepthById(CRoom* room, int32_t id);
// Moves the layer within its type group: to a smaller depth in front of the
// layers already there, to a greater one behind them. A dynamic layer that
// meets a dynamic layer of the new depth merges into it when allowed.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool mergeAllowed);
void Layer_SetDepthById(CRoom* room, int32_t id, int32_t depth, bool mergeAllowed);
// Removes every element (destroying the layer's instances), unlinks the
// layer and gives it back; nothing when absent or already being destroyed.
// While a layer walk runs it only marks and lists the layer; the list update
// destroys it then.
void Layer_Destroy(CRoom* room, int32_t id);
// Room layers go back to the pool (their instances kept alive); the others
// are held for the next running room. The room's maps are emptied.
void Room_ClearLayers(CRoom* room);
// Every layer that is not a room layer leaves the room for the held list.
void Room_DetachUILayers(CRoom* room);
// The held layers into the running room; they stay held while none runs.
void Room_RestoreUILayers();
// Replaces the destination's layers by copies of the source's, element ids
// kept, packed cells unpacked (the copies hold no instances yet).
void Room_CopyLayers(CRoom* destination, const CRoom* source);

// Set around every walk over a room's layers that runs script code.
extern bool g_LayerWalkRunning;
// Holds the flag for a scope (a script exception may leave it early).
struct LayerWalkScope {
  bool saved = g_LayerWalkRunning;
  LayerWalkScope() { g_LayerWalkRunning = true; }
  ~LayerWalkScope() { g_LayerWalkRunning = saved; }
  LayerWalkScope(const LayerWalkScope&) = delete;
  LayerWalkScope& operator=(const LayerWalkScope&) = delete;
};
struct PendingLayerDestroys {
  int32_t* ids = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
extern PendingLayerDestroys g_PendingLayerDestroys;
// The list update's part: each listed layer's mark cleared and Layer_Destroy run.
void Layer_DrainPendingDestroys(CRoom* room);

// The layer's effect object, or null.
QVObjectBase* Layer_GetFX(const CLayer* layer);

// ---- Elements --------------------------------------------------------------

// Links the element (rule below), sets its layer and enters it in the
// room's maps under the id it already carries. At the tail when asked; on a
// room layer instances at the head and other kinds after the leading active
// instances; on other layers by descending m_order, equal keys in order.
void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atTail);
// A new element id, then linked, then (when asked) set up. The id, or -1.
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool setup);
// The first dynamic layer of the depth (truncated toward zero, saturated),
// made when missing; null when memory ran out.
CLayer* Layer_FindOrCreateAtDepth(CRoom* room, float depth);
// On the dynamic layer of the depth in the running room (made when missing).
int32_t Layer_AddElementAtDepth(int32_t depth, CLayerElement* element);
// The element of that id and the layer holding it (out may be null),
// through the room's one-entry last-found cache.
CLayerElement* Layer_FindElementById(CRoom* room, int32_t id, CLayer** layerOut);
CLayerElement* Layer_FindElementByName(CRoom* room, const char* name, CLayer** layerOut);
CLayerElement* Layer_FindElementInLayerByName(CLayer* layer, const char* name);
// To another layer of the room, linked there by the rule and mapped again.
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* layer);
// Gives an element that is in no room back with what it owns.
void LayerElement_Release(CLayerElement* element);
// Finds and removes the element; a dynamic layer left empty goes too when asked.
void Layer_DeleteElement(CRoom* room, int32_t id, bool destroyEmptyDynamicLayer, bool destroyInstances);
// Unmaps, unlinks, tears down and gives the element back with what it owns;
// an instance element's instance is taken off its layer and, when asked,
// destroyed. leaveQueue takes it out of the deletion queue first. An
// unknown kind word is a runtime error and the element stays linked.
void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstances, bool leaveQueue);
// Removes it from the running room; a dynamic layer left empty goes too.
void Layer_RemoveElementFromCurrentRoom(CLayerElement* element);
// Marks the element (bit 16) and lists it for the list update.
void Layer_QueueElementDelete(CLayerElement* element);
// Whether the element waits in the deletion queue.
bool Layer_IsElementQueued(const CLayerElement* element);
// Elements waiting, for the checks of the tests.
int32_t Layer_QueuedElementCount();
// The list update's part: every queued element removed from the room that
// holds it, its dynamic layer with it when emptied.
void Layer_DrainElementDeletes();
// Instance elements whose instance is gone leave the layer.
void Layer_RemoveDeadInstanceElements(CRoom* room, CLayer* layer);

// ---- Run-time side ---------------------------------------------------------

// Attaches what the element needs at run time (its instance, particle
// system, sequence instance or unpacked tiles) and marks it ready; nothing
// for a null argument or a ready element.
void Layer_SetupNewElement(CRoom* room, CLayer* layer, CLayerElement* element);
// Detaches it again (room may be null); nothing for an element not ready.
void Layer_CleanupElementRuntime(CRoom* room, CLayerElement* element);
// The running room's start: every element set up, every instance on a
// layer, instance elements without an instance gone and deactivated ones
// at the tails of room layers.
void Room_SetupLayerElements();
// The running room's end: every element of its room layers torn down; the
// layer-script instance forgotten.
void Room_CleanupLayerElements();

// ---- Instances on layers ---------------------------------------------------

// The instance's layer fields for the layer (id and flags); its depth stays.
void Layer_PutInstanceOn(CInstance* instance, const CLayer* layer);
// Layer id -1 and the layer flags cleared.
void Layer_TakeInstanceOff(CInstance* instance);

// Onto the layer its layer id names, else onto the dynamic layer of its
// depth (truncated toward zero; made when missing). Nothing when already on one.
void Layer_PlaceInstance(CRoom* room, CInstance* instance);
// Through an instance element (reused when a copy left one unattached).
void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance, int32_t order);
// Deactivated instances to the tail of a room layer, the others to its head.
void Layer_ResortInstance(CRoom* room, CInstance* instance);
// Off its layer; when the layer is gone only the instance is reset.
void Layer_DetachInstance(CRoom* room, CInstance* instance);
// Removal through the layer that holds it; another layer is an integrity
// report on the error console and no change.
void Layer_RemoveInstance(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstanceById(CRoom* room, CLayer* layer, int32_t instanceId);
// What the list update does for an instance whose depth changed.
void Layer_SyncInstanceDepth(CInstance* instance);
// -1 when the instance has no element.
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId);

// Particle-system elements. Adds an element showing the system; its id, or
// -1 without a layer or a record.
int32_t Layer_AddParticleElement(CRoom* room, CLayer* layer, int32_t systemId);
// The particle element of that id, or null.
CLayerParticleElement* Layer_FindParticleElement(CRoom* room, int32_t elementId);
// Removes the element; an automatic layer left empty goes with it.
void Layer_DeleteParticleElement(CRoom* room, int32_t elementId);

// Instances whose depth changed since the last drain, each listed once
// (the instance's queued bit answers "already there"; a freed instance
// leaves the list).
struct DepthChangeList {
  CInstance** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
extern DepthChangeList g_PendingDepthChanges;
void Layer_QueueDepthChange(CInstance* instance);
void Layer_UnqueueDepthChange(CInstance* instance);
void Layer_ClearDepthChanges();
// The list update's part: each listed instance to Layer_SyncInstanceDepth.
void Layer_ApplyDepthChanges();

// The window-to-GUI matrix (rows of four) that the GUI matrices leave: rows 0,
// 1 and 3 map a window position into GUI space. Identity until set.
extern float g_WindowToGUIMatrix[4][4];

// ---- Tile maps -------------------------------------------------------------
// Tile word: bits 0-18 the tile index (0 empty), bit 28 mirror, bit 29 flip,
// bit 30 a quarter turn clockwise; bit 31 is not interpreted.
constexpr uint32_t TILE_INDEX_MASK = 0x7FFFF;
constexpr uint32_t TILE_MIRROR = 0x10000000;
constexpr uint32_t TILE_FLIP = 0x20000000;
constexpr uint32_t TILE_ROTATE = 0x40000000;

// The tile mask every map's words pass through (0x7FFFFFFF at start).
extern uint32_t g_TilemapGlobalMask;

// A tile map on the room's layer of that id, every cell empty; null without
// the layer or memory.
CLayerTilemapElement* Tilemap_Create(CRoom* room, int32_t layerId, int32_t tileSet, float x, float y, int32_t width,
                                     int32_t height);
// The tile-map element of that id in the room, or null.
CLayerTilemapElement* Room_FindTilemapElement(CRoom* room, int32_t id);
