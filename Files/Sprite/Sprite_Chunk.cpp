/*
 * Checks a chunk of sprite records and then builds the global sprite table from it. The check has
 * to pass first, because the loader uses the count and offsets untested and ignores what
 * ReadRecord returns. Both walk the same table: after the count, entry i sits at body + 4 + 4 * i.
 */
#include "Files/Sprite/Sprite_Chunk.h"

#include "Files/Base/PackageView.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Record.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Platform/MemoryManager.h"

namespace {

// The vector block of a vector sprite record reads as the sprite will read
// it, over the record's mask box and collision kind.
bool VectorDataFits(const PackageView& image, uint32_t record, const SpriteRecordLayout& layout) {
  if (layout.kind != kSpriteVector && layout.kind != kSpriteVector2) return true;
  // The record stores left, right, bottom, top from offset 12 on; the box wants left, top, right,
  // bottom.
  const float box[4] = {static_cast<float>(image.I32(record + 12)), static_cast<float>(image.I32(record + 24)),
                        static_cast<float>(image.I32(record + 16)), static_cast<float>(image.I32(record + 20))};
  const int32_t collisionKind = image.I32(record + 44);
  const uint8_t* data = image.base + layout.vectorData;
  // The size runs to the end of the image, not to the end of the record.
  const size_t size = image.size - layout.vectorData;
  if (layout.kind == kSpriteVector) return VectorBlock_CheckSWF(data, size, box, collisionKind);
  return VectorBlock_CheckSVG(data, size, static_cast<int32_t>(layout.vectorFormat), box, collisionKind);
}

}  // namespace

bool Sprite_CheckChunk(const PackageView& image, uint32_t body, uint32_t length) {
  const int64_t count = image.OffsetTableCount(body, length);
  if (count < 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 4 + 4 * i);
    SpriteRecordLayout layout;
    if (record == 0) continue;
    if (!Sprite_ParseRecord(image, record, &layout) || !VectorDataFits(image, record, layout)) return false;
  }
  return true;
}

void Sprite_LoadChunk(const PackageView& image, uint32_t body) {
  // The sprites and names of an earlier read go first, their map entries
  // with them.
  Sprite_FreeAll();
  const uint32_t count = image.U32(body);
  SpriteTableRecord table;
  table.owned = true;
  table.count = static_cast<int32_t>(count);
  if (count > 0) {
    // Zeroed, so the slots skipped below stay null.
    table.sprites = static_cast<CSprite**>(QV_CALLOC(sizeof(CSprite*) * count));
    table.names = static_cast<char**>(QV_CALLOC(sizeof(char*) * count));
  }
  g_SpriteTable = table;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 4 + 4 * i);
    if (record == 0) continue;
    auto* sprite = new CSprite();
    sprite->ReadRecord(image, record);
    // Set after ReadRecord, whose Clear puts the index back to 0.
    sprite->m_index = static_cast<int32_t>(i);
    g_SpriteTable.sprites[i] = sprite;
    Sprite_SetName(static_cast<int32_t>(i), image.TextAt(image.U32(record)));
  }
}
