#pragma once
// The layers of a room and their elements: the records and their kinds, a
// layer's effect definition, the room's layer containers and the tile word.
// What works on them: Room_LayerPools.h (pools, lists, id maps, the layer
// script reference), Room_LayerList.h (a room's layers), Room_LayerElements.h
// (their elements), Room_LayerRuntime.h and Room_LayerCopy.h.
#include <cstdint>

#include "Files/Code/RValue.h"
#include "Platform/CHashMap.h"

struct CRoom;
struct CLayer;
class CInstance;
class LayerScriptRef;

// Layer types, one bit each: drawing selects layers by AND with a mask.
constexpr int32_t LAYER_TYPE_ROOM = 1;  // an ordinary room layer
constexpr int32_t LAYER_TYPE_UI = 2;  // drawn in each view in window coordinates
constexpr int32_t LAYER_TYPE_UI_OVERLAY = 4;  // drawn in the GUI pass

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

// The room's layer containers (fields of CRoom).
struct RoomLayerContainers {
  CLayerList layers;  // ascending depth
  LayerIdMap layerMap;  // layer id -> CLayer
  LayerIdMap elementMap;  // element id -> CLayerElement
  CLayerElement* lastElementFound = nullptr;
  LayerIdMap instanceMap;  // instance id -> CLayerInstanceElement
};


// ---- Tile maps -------------------------------------------------------------
// Tile word: bits 0-18 the tile index (0 empty), bit 28 mirror, bit 29 flip,
// bit 30 a quarter turn clockwise; bit 31 is not interpreted.
constexpr uint32_t TILE_INDEX_MASK = 0x7FFFF;
constexpr uint32_t TILE_MIRROR = 0x10000000;
constexpr uint32_t TILE_FLIP = 0x20000000;
constexpr uint32_t TILE_ROTATE = 0x40000000;
