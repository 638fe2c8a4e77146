// Texture groups made and thrown away while the game runs: placeholder
// textures over files or buffers, read when the group first loads, and the
// sprites a definition puts on them.
#include <json-c/json.h>

#include <cstring>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Json.h"
#include "Files/Graphics/Graphics_TextureGroup.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Sprite/Sprite_Runtime.h"
#include "Files/Sprite/Sprite_GroupDefinition.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// The full path of an existing file, the save area first; null when none.
char* FindTextureFile(const char* name) {
  // The path is built in this stack buffer and StrDup copies it to the heap, so the returned
  // string outlives the call and belongs to the caller. F_TextureGroupAdd hands it on to the
  // group's fileNames.
  char path[kLoadSavePathSize];
  bool fromBundle = false;
  return Sprite_LocateFile(name, path, &fromBundle) ? MemoryManager::StrDup(path) : nullptr;
}

// Stored in g_TextureGroupAssets.deleteSprite, which lets sprites be deleted through a pointer.
void DeleteGroupSprite(int32_t sprite) { Sprite_Delete(sprite); }

}  // namespace

void F_TextureGroupAdd(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Installed on the first call only; a hook that is already set is kept.
  if (g_TextureGroupAssets.deleteSprite == nullptr) g_TextureGroupAssets.deleteSprite = DeleteGroupSprite;
  const char* name = QVGS(args, 0);
  if (name == nullptr) name = "";
  if (TextureGroup_FindByName(name) != nullptr)
    QVError("texturegroup_add(): error - texture group with name \"%s\" already exists\n", name);
  // An array gives one source per item, anything else counts as a single source. The list holds
  // pointers into the script's own array, so that array must not change until the loop below is
  // done.
  std::vector<RValue*> sources;
  if (GetRValueKind(&args[1]) == VALUE_ARRAY && args[1].pArray != nullptr) {
    for (int32_t i = 0; i < args[1].pArray->length; ++i) sources.push_back(&args[1].pArray->items[i]);
  } else {
    sources.push_back(&args[1]);
  }
  // The index is the lasting handle to the group; the pointer g has to be fetched again after each
  // texture slot is taken.
  int32_t groupIndex = -1;
  TextureGroup* g = TextureGroup_Alloc(&groupIndex);
  g->name = MemoryManager::StrDup(name);
  g->kind = kTextureGroupAdded;
  const size_t n = sources.size();
  if (n > 0) {
    // Both arrays start zeroed and run parallel to the texture list. With a file first and a
    // buffer second, fileNames is {path, null} and buffers is {null, buffer}.
    g->fileNames = static_cast<char**>(QV_CALLOC(sizeof(char*) * n));
    g->buffers = static_cast<IBuffer**>(QV_CALLOC(sizeof(IBuffer*) * n));
  }
  for (size_t i = 0; i < n; ++i) {
    RValue* source = sources[i];
    if (GetRValueKind(source) == VALUE_REF) {
      const int32_t index = QVGRef(source, 0, RefKind::Buffer);
      IBuffer* buffer = Buffer_GetByIndex(index);
      if (buffer != nullptr) {
        {
          // The group takes a reference of its own to the buffer, counted under the lock of the
          // buffer table.
          MutexScope<LazyMutex> lock(g_BufferTableLock);
          ++buffer->refCount;
        }
        g->buffers[i] = buffer;
      } else {
        QVError("invalid buffer reference");
      }
    } else {
      const char* file = QVGS(source, 0);
      char* path = file != nullptr ? FindTextureFile(file) : nullptr;
      if (path != nullptr) g->fileNames[i] = path;
      else QVError("unable to find texture %s\n", file != nullptr ? file : "");
    }
    // A placeholder until the group loads: 1 x 1, no device texture.
    const int32_t id = GR_Texture_AllocSlot();
    // This reference is used up before the next slot is allocated, so a growing table cannot leave
    // it dangling.
    CTexture& t = g_Textures.entries[static_cast<size_t>(id)];
    t.inUse = 1;
    t.textureGroup = groupIndex;
    t.pageNumber = kAddedGroupTexture;
    // The table may have moved the group record while growing.
    g = TextureGroup_Get(groupIndex);
    g->textures.push_back(id);
  }
  // Set to undefined first, so that the FreeRValue below has a valid value even when argument 2 is
  // already an object and nothing is parsed.
  RValue parsed;
  SetRValueUndefined(&parsed);
  const RValue* definition = &args[2];
  if (GetRValueKind(&args[2]) != VALUE_OBJECT) {
    const char* text = QVGS(args, 2);
    json_tokener_error error = json_tokener_success;
    json_object* tree = json_tokener_parse_verbose(text != nullptr ? text : "", &error);
    // The JSON text "null" parses to a null tree with a success code, so a null tree alone does
    // not mean failure.
    if (tree != nullptr || error == json_tokener_success) {
      JsonToRValue(&parsed, nullptr, tree);
      json_object_put(tree);
    } else {
      QVError("json parsing error - %s", json_tokener_error_desc(error));
    }
    definition = &parsed;
  }
  // The texture list is copied and the group is looked up again by index afterwards, so nothing
  // depends on the record staying in place during the parse.
  const std::vector<int32_t> textures = TextureGroup_Get(groupIndex)->textures;
  GroupDefinitionResult result = TextureGroupDef_ParseStyle(definition, textures);
  // This must come after the parse, because definition may point at parsed.
  FreeRValue(&parsed);
  TextureGroup_Get(groupIndex)->sprites = result.sprites;
  if (!result.knownTopLevel) QVError("%s", result.lastMessage.c_str());
}

void F_TextureGroupDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueBool(result, false);
  const char* name = QVGS(args, 0);
  if (name == nullptr || name[0] == '\0') return;
  int32_t index = -1;
  const TextureGroup* g = TextureGroup_FindByName(name, &index);
  // Groups of another kind are left alone and the answer stays false; TextureGroup_Delete decides
  // the result for the rest.
  if (g == nullptr || g->kind != kTextureGroupAdded) return;
  SetRValueBool(result, TextureGroup_Delete(index));
}
