#include "Files/Sprite/Sprite_Chunk.h"

#include "Files/Game/Game_Package.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Record.h"
#include "Platform/MemoryManager.h"

bool Sprite_CheckChunk(const PackageView& image, uint32_t body, uint32_t length) {
  const int64_t count = image.OffsetTableCount(body, length);
  if (count < 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 4 + 4 * i);
    SpriteRecordLayout layout;
    if (record != 0 && !Sprite_ParseRecord(image, record, &layout)) return false;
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
    table.sprites = static_cast<CSprite**>(QV_CALLOC(sizeof(CSprite*) * count));
    table.names = static_cast<char**>(QV_CALLOC(sizeof(char*) * count));
  }
  g_SpriteTable = table;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 4 + 4 * i);
    if (record == 0) continue;
    auto* sprite = new CSprite();
    sprite->ReadRecord(image, record);
    sprite->m_index = static_cast<int32_t>(i);
    g_SpriteTable.sprites[i] = sprite;
    Sprite_SetName(static_cast<int32_t>(i), image.TextAt(image.U32(record)));
  }
}
