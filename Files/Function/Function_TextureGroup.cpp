/*
 * Implements the script builtins that query, prefetch, flush, load and unload textures and texture
 * groups. Ready, prefetch and flush accept either a group name or a texture id, and the kind of
 * the first argument decides which. Names are resolved by GroupArgument, or by GroupOrReport where
 * an unknown group should be mentioned on the console. Prefetch and flush work texture by texture
 * and then refresh the group's state, while loading, unloading and status go through
 * g_TextureLoadManager, which may be null and is tested before use.
 */
#include "Files/Function/Function_TextureGroup.h"

#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Array.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureGroup.h"
#include "Files/Graphics/Graphics_TextureLoad.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// The group a string argument names; null for another kind or no such group.
TextureGroup* GroupArgument(RValue* args, int32_t* index) {
  *index = -1;
  // A number is never taken as a group; index then stays -1.
  if (GetRValueKind(&args[0]) != VALUE_STRING) return nullptr;
  return TextureGroup_FindByName(QVGS(args, 0), index);
}

// Turns an id into its table entry; ids out of range and slots not in use both give null.
CTexture* Entry(int32_t id) {
  if (id < 0 || id >= g_Textures.count()) return nullptr;
  CTexture* t = &g_Textures.entries[static_cast<size_t>(id)];
  return t->inUse != 0 ? t : nullptr;
}

// A borrowed record does not count as ready, even if the texture it shows is resident. The tests
// run left to right, so gpuObject is known to exist before its flags are read.
bool Ready(int32_t id) {
  const CTexture* t = Entry(id);
  return t != nullptr && t->borrowed == 0 && t->gpuObject != nullptr && (t->gpuObject->flags & TEX_RESIDENT) != 0;
}

}  // namespace

// True when the record given is the texture's own (not a lent placeholder).
bool Texture_Prefetch(int32_t id, int32_t* group) {
  // group is written only when the answer is true, so callers must not rely on it after false.
  CTexture* t = GR_Texture_GetForDraw(id, true, true, false, true);
  if (t == nullptr || t->borrowed != 0) return false;
  // A record without a GPU object skips the prefetch but still counts as success and reports its
  // group.
  if (t->gpuObject != nullptr) Graphics::PrefetchTexture(t->gpuObject, true, TextureLoad_MipMode());
  *group = t->textureGroup;
  return true;
}

// Does nothing for an unused id, a borrowed record or a texture without a GPU object.
void Texture_Flush(int32_t id) {
  CTexture* t = Entry(id);
  if (t == nullptr || t->borrowed != 0 || t->gpuObject == nullptr) return;
  // The pending batch and the target stack let go of the texture before it is flushed; otherwise
  // they could still refer to it afterwards. The group state comes last, so that it sees the
  // result.
  Graphics::DropTextureFromBatch(t->gpuObject);
  Graphics::UnbindFromTargetStack(t->gpuObject);
  Graphics::FlushTexture(t->gpuObject);
  TextureGroup_UpdateState(t->textureGroup);
}

namespace {

// Gives the console messages a string to print even when the argument is not one.
const char* Name(RValue* args) { return GetRValueKind(&args[0]) == VALUE_STRING ? QVGS(args, 0) : ""; }

// The group the first argument names, or null after the builtin's
// "not found" line (format with one %s for the name).
const TextureGroup* GroupOrReport(RValue* args, int32_t* index, const char* notFound) {
  const TextureGroup* g = GroupArgument(args, index);
  if (g == nullptr) ErrorConsole->Output(notFound, Name(args));
  return g;
}

// The member pointer picks which id list of the group to return, so four builtins share this body.
void ListResult(RValue* result, int32_t argc, RValue* args, const char* name,
                std::vector<int32_t> TextureGroup::*list) {
  SetRValueReal(result, -1.0);
  if (argc != 1) {
    QVError("%s() - needs the name of the texture group", name);
    return;
  }
  int32_t index = -1;
  const TextureGroup* g = GroupArgument(args, &index);
  // From here the -1 is replaced by an array. An unknown group therefore gives an empty array and
  // no message.
  ScriptArray* array = NewResultArray(result);
  if (array == nullptr || g == nullptr) return;
  const std::vector<int32_t>& ids = g->*list;
  if (!ResizeRValueArray(array, static_cast<int32_t>(ids.size()))) return;
  for (size_t i = 0; i < ids.size(); ++i) SetRValueReal(&array->items[i], ids[i]);
}


}  // namespace

void F_TextureIsReady(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, 0.0);
  if (GetRValueKind(&args[0]) != VALUE_STRING) {
    SetRValueReal(result, Ready(QVGI32(args, 0)) ? 1.0 : 0.0);
    return;
  }
  int32_t index = -1;
  const TextureGroup* g = GroupOrReport(args, &index, "texture_is_ready(): Texture group %s not found\n");
  if (g == nullptr) return;
  // The first texture that is not ready ends the call with the 0 set above. A group without
  // textures counts as ready.
  for (int32_t id : g->textures)
    if (!Ready(id)) return;
  SetRValueReal(result, 1.0);
}

void F_TexturePrefetch(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, -1.0);
  int32_t group = -1;
  if (GetRValueKind(&args[0]) != VALUE_STRING) {
    // The group is refreshed only when the prefetch succeeded, since group is still -1 otherwise.
    if (Texture_Prefetch(QVGI32(args, 0), &group)) TextureGroup_UpdateState(group);
    return;
  }
  int32_t index = -1;
  const TextureGroup* g = GroupOrReport(args, &index, "texture_prefetch(): Texture group %s not found\n");
  if (g == nullptr) return;
  // A copy of the ids, so the loop does not depend on the group's own list staying unchanged
  // meanwhile.
  const std::vector<int32_t> textures = g->textures;
  for (int32_t id : textures) Texture_Prefetch(id, &group);
  // One refresh after the loop covers the whole group; index comes from the name, not from the
  // last texture.
  TextureGroup_UpdateState(index);
}

void F_TextureFlush(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, -1.0);
  if (GetRValueKind(&args[0]) != VALUE_STRING) {
    const int32_t id = QVGI32(args, 0);
    // Requests are cancelled first, so that one still waiting does not bring the texture back
    // after the flush.
    if (g_TextureLoadManager != nullptr) g_TextureLoadManager->CancelTextureRequests(id);
    Texture_Flush(id);
    return;
  }
  int32_t index = -1;
  const TextureGroup* g = GroupOrReport(args, &index, "texture_flush(): Texture group %s not found\n");
  if (g == nullptr) return;
  if (g_TextureLoadManager != nullptr) g_TextureLoadManager->CancelGroupRequests(index);
  const std::vector<int32_t> textures = g->textures;
  for (int32_t id : textures) Texture_Flush(id);
}

void F_TextureGroupGetTextures(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  ListResult(result, argc, args, "texturegroup_get_textures", &TextureGroup::textures);
}
void F_TextureGroupGetSprites(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  ListResult(result, argc, args, "texturegroup_get_sprites", &TextureGroup::sprites);
}
void F_TextureGroupGetFonts(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  ListResult(result, argc, args, "texturegroup_get_fonts", &TextureGroup::fonts);
}
void F_TextureGroupGetTilesets(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  ListResult(result, argc, args, "texturegroup_get_tilesets", &TextureGroup::tilesets);
}

void F_TextureGroupGetNames(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  int32_t valid = 0;
  for (int32_t i = 0; i < g_TextureGroups.count(); ++i)
    if (TextureGroup_Get(i) != nullptr) ++valid;
  // With no valid group result is left untouched.
  if (valid == 0) return;
  ScriptArray* array = NewResultArray(result);
  if (array == nullptr || !ResizeRValueArray(array, valid)) return;
  // Filling from the back keeps group order. If groups 0 and 2 exist and 1 does not, valid is 2:
  // group 2 goes to items[1], then group 0 to items[0].
  int32_t place = valid - 1;
  for (int32_t i = g_TextureGroups.count() - 1; i >= 0; --i) {
    const TextureGroup* g = TextureGroup_Get(i);
    if (g != nullptr) SetRValueString(&array->items[place--], g->name != nullptr ? g->name : "");
  }
}

void F_TextureGroupLoad(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  if (argc < 1 || GetRValueKind(&args[0]) != VALUE_STRING) return;
  int32_t index = -1;
  if (GroupOrReport(args, &index, "texturegroup_load(): Texture group \"%s\" not found\n") == nullptr) return;
  // Prefetching is on unless the script's second argument turns it off.
  const bool prefetch = argc >= 2 ? QVGB(args, 1) : true;
  TextureLoadManager* m = g_TextureLoadManager;
  // 0 means the manager accepted the load. A missing manager or a refused load leaves -1.
  if (m != nullptr && m->LoadGroup(index, prefetch, m->asynchronous != 0)) SetRValueReal(result, 0.0);
}

void F_TextureGroupUnload(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, -1.0);
  if (GetRValueKind(&args[0]) != VALUE_STRING) return;
  int32_t index = -1;
  if (GroupOrReport(args, &index, "texturegroup_load(): Texture group %s not found\n") == nullptr) return;
  if (g_TextureLoadManager != nullptr && g_TextureLoadManager->UnloadGroup(index)) SetRValueReal(result, 0.0);
}

void F_TextureGroupGetStatus(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, -1.0);
  if (GetRValueKind(&args[0]) != VALUE_STRING) return;
  int32_t index = -1;
  if (GroupOrReport(args, &index, "texturegroup_load(): Texture group %s not found\n") == nullptr) return;
  const int32_t status = g_TextureLoadManager != nullptr ? g_TextureLoadManager->GetGroupStatus(index) : -1;
  // -1 is kept for "unknown", whether it came from the manager or from having none, and result
  // already holds it.
  if (status == -1) {
    ErrorConsole->Output("texturegroup_load(): Texture group %s status can't be determined\n", Name(args));
    return;
  }
  SetRValueReal(result, status);
}

void F_TextureGroupSetMode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  TextureLoadManager* m = g_TextureLoadManager;
  if (m == nullptr) return;
  // Each setting changes only if its argument was passed. The first is inverted: true switches
  // implicit loading off.
  if (argc >= 1) m->SetImplicit(!QVGB(args, 0));
  if (argc >= 2) m->SetDebug(QVGB(args, 1));
  if (argc >= 3) {
    const int32_t sprite = QVGI32(args, 2);
    if (Sprite_Get(sprite) == nullptr) {
      ErrorConsole->Output("texturegroup_mode: Specified sprite %d does not exist, switching back to default\n",
                           sprite);
      // -1 selects the default, so a sprite that does not exist never gets stored.
      m->SetDefaultSprite(-1);
    } else {
      m->SetDefaultSprite(sprite);
    }
  }
}

void F_TextureGroupExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t index = -1;
  // An argument that is not a string simply answers false, with no console line.
  SetRValueBool(result, GroupArgument(args, &index) != nullptr);
}

void F_TextureDebugMessages(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  g_TextureDebugLevel = QVGI32(args, 0);
  SetRValueReal(result, -1.0);
}
