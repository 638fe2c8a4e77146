// Entering a room from its asset: the live room's layers become copies of
// the asset's, element by element with their ids; packed tilemap cells are
// unpacked here. The run-time side is attached by the room's start.
#include "Files/Room/Room_LayerCopy.h"

#include <cstring>

#include "Files/Base/PackageState.h"
#include "Files/Code/RefString.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_LayerScripts.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_TilemapCells.h"
#include "Files/Room/Room_Tiles.h"
#include "Platform/MemoryManager.h"

namespace {

// Takes a number of elements, not bytes. The result can be null, so callers test it before they
// use the block.
template <typename T>
void* Alloc(uint64_t n) {
  return MemoryManager::CheckedAlloc(sizeof(T) * n, __FILE__, __LINE__, true);
}

// The name a copied element shows: the new layer's own name where the
// source shared its layer's.
const char* NameFor(const CLayerElement* from, const CLayer* source, const CLayer* layer) {
  // Sharing is decided by comparing pointers, not text. An element that pointed at its layer's own
  // string now points at the string the new layer holds, while other names are passed on as the
  // same pointer without being duplicated. A null name stays null.
  return from->m_pName != nullptr && from->m_pName == source->m_pName ? layer->m_pName : from->m_pName;
}

CLayerElement* CopyBackground(const CLayerBackgroundElement* from) {
  // Without settings there is nothing to copy. Null comes back and Room_CopyLayers skips the
  // element, so the copy can hold fewer elements than its source.
  if (from->m_pBackground == nullptr) return nullptr;
  CLayerBackgroundElement* e = LayerPool_AllocBackgroundElement();
  if (e == nullptr) return nullptr;
  // The copy needs a settings block of its own because FreeOwnedParts frees m_pBackground with the
  // element. If both elements shared one block, removing either would free it under the other.
  e->m_pBackground = static_cast<LayerBackgroundSettings*>(Alloc<LayerBackgroundSettings>(1));
  if (e->m_pBackground == nullptr) {
    // The record has already left the pool, so it must go back before the failure is reported.
    LayerPool_FreeBackgroundElement(e);
    return nullptr;
  }
  *e->m_pBackground = *from->m_pBackground;
  return e;
}

CLayerElement* CopyTileBatch(const CLayerTileBatchElement* from) {
  // A batch can hold its tiles in a table, in a linked list of blocks, or in both. Only a batch
  // with neither is skipped.
  if (from->m_pTileTable == nullptr && from->m_tileBlocks.head == nullptr) return nullptr;
  CLayerTileBatchElement* e = LayerPool_AllocTileBatchElement();
  if (e == nullptr) return nullptr;
  e->m_tileCount = from->m_tileCount;
  if (from->m_pTileTable != nullptr) {
    // {count; count pointers; count 12-word records} in one block whose
    // pointers point into it.
    int32_t n = 0;
    // The count is the first four bytes of the source block. A negative one is treated as zero,
    // which still gives a table made of the 8-byte header alone.
    std::memcpy(&n, from->m_pTileTable, sizeof n);
    if (n < 0) n = 0;
    // With 8-byte pointers each tile takes 8 + 48 = 56 bytes, so three tiles need 8 + 3 * 56 = 176
    // bytes. The sum is done in 64 bits so that a large count does not wrap.
    const uint64_t bytes = 8 + static_cast<uint64_t>(n) * (sizeof(void*) + 48);
    auto* table = static_cast<uint8_t*>(MemoryManager::CheckedAlloc(bytes, __FILE__, __LINE__, true));
    if (table != nullptr) {
      std::memcpy(table, &n, sizeof n);
      auto** pointers = reinterpret_cast<const uint8_t**>(table + 8);
      const auto* const* source =
          reinterpret_cast<const uint8_t* const*>(static_cast<const uint8_t*>(from->m_pTileTable) + 8);
      // The records follow the pointer array. For three tiles with 8-byte pointers they begin at
      // offset 8 + 24 = 32, and record k lies at 32 + 48 * k.
      uint8_t* records = table + 8 + static_cast<uint64_t>(n) * sizeof(void*);
      for (int32_t k = 0; k < n; ++k) {
        uint8_t* to = records + 48 * static_cast<uint64_t>(k);
        // Source records are reached through their pointers, so they need not lie side by side. A
        // null source entry leaves its record as allocated, and the copy's pointer is still set to
        // that record. Copying the source's pointers instead would tie the new table to the old
        // block.
        if (source[k] != nullptr) std::memcpy(to, source[k], 48);
        pointers[k] = to;
      }
      e->m_pTileTable = table;
    }
  }
  bool copied = false;
  for (const LegacyTileBlock* block = from->m_tileBlocks.head; block != nullptr; block = block->m_flink) {
    LegacyTileBlock* to = LayerPool_AllocTileBlock();
    // If the pool has no block left, the batch keeps the blocks copied so far.
    if (to == nullptr) break;
    // The full array is copied whatever the block's count says, and the count is carried over
    // beside it.
    std::memcpy(to->tiles, block->tiles, sizeof to->tiles);
    to->count = block->count;
    to->m_flink = nullptr;
    // Blocks are appended at the tail so that they keep the source's order. The first one gets a
    // null back link and also becomes the head.
    to->m_blink = e->m_tileBlocks.tail;
    if (e->m_tileBlocks.tail != nullptr) e->m_tileBlocks.tail->m_flink = to;
    else e->m_tileBlocks.head = to;
    e->m_tileBlocks.tail = to;
    e->m_tileBlocks.count += 1;
    copied = true;
  }
  // Set only when at least one block was copied. A batch that came with just a table stays at 0.
  e->m_bRuntimeDataInitialised = copied ? 1 : 0;
  return e;
}

CLayerElement* CopyTilemap(const CLayerTilemapElement* from) {
  CLayerTilemapElement* e = LayerPool_AllocTilemapElement();
  if (e == nullptr) return nullptr;
  e->m_backgroundIndex = from->m_backgroundIndex;
  e->m_x = from->m_x;
  e->m_y = from->m_y;
  e->m_mapWidth = from->m_mapWidth;
  e->m_mapHeight = from->m_mapHeight;
  e->m_animationFrame = from->m_animationFrame;
  e->m_tileMask = from->m_tileMask;
  // Widened before the multiplication, since 70000 by 70000 is 4,900,000,000 cells and would not
  // fit in 32 bits. A zero or negative side counts as no cells, and the element is returned
  // without an array.
  const int64_t cells =
      from->m_mapWidth > 0 && from->m_mapHeight > 0 ? static_cast<int64_t>(from->m_mapWidth) * from->m_mapHeight : 0;
  if (cells == 0 || from->m_pTiles == nullptr) return e;
  e->m_pTiles = static_cast<uint32_t*>(Alloc<uint32_t>(static_cast<uint64_t>(cells)));
  // The element is kept even without memory for its cells. It then has its full width and height
  // but a null m_pTiles, so readers have to test the pointer and not just the size.
  if (e->m_pTiles == nullptr) return e;
  // Either way the copy ends up with one 32-bit word per cell in an array of its own, which
  // FreeOwnedParts can later free.
  if (Tilemap_CellsArePacked(from)) Tilemap_UnpackPackedInto(from, e->m_pTiles, cells);
  else std::memcpy(e->m_pTiles, from->m_pTiles, sizeof(uint32_t) * static_cast<uint64_t>(cells));
  return e;
}

CLayerElement* CopyText(const CLayerTextElement* from) {
  CLayerTextElement* e = LayerPool_AllocTextElement();
  if (e == nullptr) return nullptr;
  // The assignment below overwrites the whole record, including the text pointer it had when it
  // came from the pool. That pointer is saved here and put back afterwards.
  char* text = e->m_text;
  *e = *from;
  // The assignment also brought over the source's links, owner, clip rectangle and flex node,
  // which belong to the source element alone. Writing the plain kind drops a pending-destroy bit
  // too, so the copy does not count as queued.
  e->m_type = LAYER_ELEMENT_TEXT;
  e->m_flink = e->m_blink = nullptr;
  e->m_layer = nullptr;
  e->m_pClipRect = nullptr;
  e->m_flexNode = nullptr;
  e->m_bRuntimeDataInitialised = 0;
  e->m_text = text;
  // Text inside the package image can be shared because it is never freed singly. Other text is
  // duplicated, which matches the test in FreeOwnedParts and gives each allocated string one
  // owner.
  if (from->m_text != nullptr)
    e->m_text = PackageReader.image.Contains(from->m_text) ? from->m_text : DuplicateString(from->m_text);
  return e;
}

// The placement the sprite, particle and sequence elements share.
template <class Element>
void CopyPlacement(Element* e, const Element* f) {
  e->m_xScale = f->m_xScale;
  e->m_yScale = f->m_yScale;
  e->m_angle = f->m_angle;
  e->m_blend = f->m_blend;
  e->m_alpha = f->m_alpha;
  e->m_x = f->m_x;
  e->m_y = f->m_y;
}

CLayerElement* CopyElement(const CLayerElement* from) {
  // The kind word can also carry the pending-destroy flag, so only its masked kind bits choose the
  // case.
  switch (from->m_type & LAYER_ELEMENT_KIND_MASK) {
    case LAYER_ELEMENT_BACKGROUND: return CopyBackground(static_cast<const CLayerBackgroundElement*>(from));
    case LAYER_ELEMENT_INSTANCE: {
      CLayerInstanceElement* e = LayerPool_AllocInstanceElement();
      // The id is enough to pair the element later: Layer_AddInstance finds it in the instance map
      // under this id and fills in m_pInstance.
      if (e != nullptr) e->m_instanceID = static_cast<const CLayerInstanceElement*>(from)->m_instanceID;
      return e;
    }
    case LAYER_ELEMENT_TILE_BATCH: return CopyTileBatch(static_cast<const CLayerTileBatchElement*>(from));
    case LAYER_ELEMENT_SPRITE: {
      const auto* f = static_cast<const CLayerSpriteElement*>(from);
      CLayerSpriteElement* e = LayerPool_AllocSpriteElement();
      if (e == nullptr) return nullptr;
      e->m_spriteIndex = f->m_spriteIndex;
      // Both positions start from the source's m_imageIndex; its m_sequencePos is not read.
      e->m_imageIndex = e->m_sequencePos = f->m_imageIndex;
      e->m_imageSpeed = f->m_imageSpeed;
      e->m_speedType = f->m_speedType;
      CopyPlacement(e, f);
      return e;
    }
    case LAYER_ELEMENT_TILEMAP: return CopyTilemap(static_cast<const CLayerTilemapElement*>(from));
    case LAYER_ELEMENT_PARTICLE: {
      const auto* f = static_cast<const CLayerParticleElement*>(from);
      CLayerParticleElement* e = LayerPool_AllocParticleElement();
      if (e == nullptr) return nullptr;
      e->m_systemID = f->m_systemID;
      e->m_resourceIndex = f->m_resourceIndex;
      CopyPlacement(e, f);
      return e;
    }
    case LAYER_ELEMENT_TILE: {
      const auto* f = static_cast<const CLayerTileElement*>(from);
      CLayerTileElement* e = LayerPool_AllocTileElement();
      if (e == nullptr) return nullptr;
      e->m_visible = f->m_visible;
      e->m_index = f->m_index;
      e->m_x = f->m_x;
      e->m_y = f->m_y;
      e->m_xo = f->m_xo;
      e->m_yo = f->m_yo;
      e->m_width = f->m_width;
      e->m_height = f->m_height;
      e->m_xScale = f->m_xScale;
      e->m_yScale = f->m_yScale;
      e->m_unused0 = f->m_unused0;
      e->m_blend = f->m_blend;
      e->m_alpha = f->m_alpha;
      return e;
    }
    case LAYER_ELEMENT_SEQUENCE: {
      const auto* f = static_cast<const CLayerSequenceElement*>(from);
      CLayerSequenceElement* e = LayerPool_AllocSequenceElement();
      if (e == nullptr) return nullptr;
      e->m_sequenceIndex = f->m_sequenceIndex;
      // The copy's instance comes with the room's start; a slot of the
      // source's is never shared.
      e->m_instanceIndex = -1;
      e->m_animSpeed = f->m_animSpeed;
      e->m_speedType = f->m_speedType;
      CopyPlacement(e, f);
      e->m_headPosition = f->m_headPosition;
      return e;
    }
    case LAYER_ELEMENT_TEXT: return CopyText(static_cast<const CLayerTextElement*>(from));
    // An unknown kind looks to the caller just like a failed allocation, and the element is
    // skipped.
    default: return nullptr;
  }
}

}  // namespace

void Room_CopyLayers(CRoom* destination, const CRoom* source) {
  // Copying a room onto itself has to be refused, because the clearing below would remove the very
  // layers about to be read.
  if (destination == nullptr || source == nullptr || destination == source) return;
  // The copies keep the source's ids, so the old layers and elements must leave the maps before
  // any copy is entered under the same number.
  Room_ClearLayers(destination);
  RoomLayerContainers& to = destination->layerContainers;
  // Emptied before the loop, which fills it again through AddEffectLayer.
  destination->effectLayerIds.count = 0;
  for (const CLayer* from = source->layerContainers.layers.head; from != nullptr; from = from->m_flink) {
    CLayer* layer = LayerPool_AllocLayer();
    // A failed allocation ends the copy here. The layers finished so far stay in the destination.
    if (layer == nullptr) return;
    layer->m_id = from->m_id;
    layer->m_depth = from->m_depth;
    layer->m_layerType = from->m_layerType;
    layer->m_xoffset = from->m_xoffset;
    layer->m_yoffset = from->m_yoffset;
    layer->m_hspeed = from->m_hspeed;
    layer->m_vspeed = from->m_vspeed;
    layer->m_visible = from->m_visible;
    layer->m_effectSystem = from->m_effectSystem;
    Layer_SetScriptBegin(layer, &from->m_beginScript);
    Layer_SetScriptEnd(layer, &from->m_endScript);
    layer->m_effectEnabled = from->m_effectEnabled;
    layer->m_effectEnabledNext = from->m_effectEnabledNext;
    Layer_SetFX(layer, &from->m_effect);
    layer->m_shaderID = from->m_shaderID;
    // Asked of the new layer, so this has to come after Layer_SetFX. Only effects of the host kind
    // put the layer on the room's effect list.
    if (const QVObjectBase* fx = Layer_GetFX(layer); fx != nullptr && fx->m_kind == OBJECT_KIND_EFFECT_HOST)
      destination->AddEffectLayer(layer->m_id);
    layer->m_pEffectInfo = LayerEffectInfo_Copy(from->m_pEffectInfo);
    Layer_NeedScriptInstance(layer);
    if (from->m_pName != nullptr)
      layer->m_pName = PackageReader.image.Contains(from->m_pName) ? from->m_pName : DuplicateString(from->m_pName);
    // The layer's name must be settled by now, because NameFor hands that pointer to the elements
    // copied below. Appending keeps the layers in the source's order.
    LayerList_PushBack(&to.layers, layer);
    LayerMap_Insert(&to.layerMap, layer->m_id, layer);
    for (const CLayerElement* e = from->m_elements.head; e != nullptr; e = e->m_flink) {
      CLayerElement* copy = CopyElement(e);
      if (copy == nullptr) continue;
      // The id has to be set before the insertion, which files the element in the room's map under
      // it.
      copy->m_id = e->m_id;
      copy->m_pName = NameFor(e, from, layer);
      Layer_InsertElement(destination, layer, copy, false);
    }
  }
}
