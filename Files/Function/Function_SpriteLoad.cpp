/*
 * Adds and replaces sprites from files at run time, turning script arguments into calls to
 * Sprite_Add, Sprite_AddExt and Sprite_Replace. Each builtin puts -1 in its result first and
 * overwrites it once there is an outcome. The slot names in g_SpriteTable and the name map are
 * released together.
 */
#include "Files/Function/Function_SpriteLoad.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Function/Function_Sprite.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Runtime.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Platform/MemoryManager.h"

void SpriteAddExt_FreeSlotNames() {
  // The map is emptied along with the names, so no lookup can find a slot by a name that has been
  // freed.
  SpriteNameMap.Clear(false, true);
  if (g_SpriteTable.names != nullptr)
    for (int32_t i = 0; i < g_SpriteTable.count; ++i) MemoryManager::Free(g_SpriteTable.names[i]);
  MemoryManager::Free(g_SpriteTable.names);
  // Cleared so that a later call doesn't free the same names again.
  g_SpriteTable.names = nullptr;
}

void F_SpriteAddExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueRef(result, RefKind::Sprite, -1);
  const bool prefetch = QVGB(args, 4);
  const int32_t yo = QVGI32(args, 3), xo = QVGI32(args, 2), frames = QVGI32(args, 1);
  SetRValueRef(result, RefKind::Sprite, Sprite_AddExt(QVGS(args, 0), frames, xo, yo, prefetch));
}

void F_SpriteAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueRef(result, RefKind::Sprite, -1);
  const bool smooth = QVGI32(args, 3) > 0, removeBack = QVGI32(args, 2) > 0;
  const int32_t yo = QVGI32(args, 5), xo = QVGI32(args, 4), frames = QVGI32(args, 1);
  SetRValueRef(result, RefKind::Sprite, Sprite_Add(QVGS(args, 0), frames, removeBack, smooth, xo, yo));
}

void F_SpriteReplace(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueRef(result, RefKind::Sprite, -1);
  const int32_t index = QVGRefChecked(args, 0, RefKind::Sprite, g_SpriteTable.count,
                                      reinterpret_cast<void* const*>(g_SpriteTable.sprites));
  if (Sprite_Get(index) == nullptr) return;
  const bool smooth = QVGI32(args, 4) > 0, removeBack = QVGI32(args, 3) > 0;
  const int32_t yo = QVGI32(args, 6), xo = QVGI32(args, 5), frames = QVGI32(args, 2);
  const char* fileName = QVGS(args, 1);
  // From here the value is an outcome, not a sprite index, though it is stored as a sprite
  // reference: -1 for no such sprite, 0 for a failed load, 1 for a replaced sprite.
  SetRValueRef(result, RefKind::Sprite, 0);
  if (Sprite_Replace(index, fileName, frames, removeBack, smooth, xo, yo)) SetRValueRef(result, RefKind::Sprite, 1);
}
