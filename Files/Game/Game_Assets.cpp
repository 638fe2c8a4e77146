/*
 * Maps asset names to indices and back across the separate stores of objects, sprites, sounds,
 * rooms and the rest. A name lookup walks one ordered table of finder functions and stops at the
 * first hit; the script builtins at the end turn that hit into an asset reference or a plain
 * number. The reverse lookup and the id listing switch on the asset kind instead, so a new kind
 * needs an entry in the search table and a case in both switches. During static initialisation,
 * three callbacks are also handed to the effects code, which uses them to find sprites and to
 * create and release rooted instances.
 */
#include "Files/Game/Game_Assets.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_EffectsManager.h"
#include "Files/Graphics/Graphics_ShaderRecord.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Files/Sprite/Sprite_Main.h"
#include "QVAL/src/Audio_Assets.h"

namespace {

// A null stored name matches nothing. The second argument must not be null; Asset_FindByName
// ensures that by turning a null name away before it asks a store.
bool Same(const char* a, const char* b) { return a != nullptr && strcmp(a, b) == 0; }

int32_t FindSprite(const char* name) { return Sprite_FindByName(name); }

// This one-argument Audio_Find is a different overload from the two-argument one below, which goes
// through Asset_FindByName and would lead straight back here.
int32_t FindSound(const char* name) { return Audio_Find(name); }

int32_t FindTimeline(const char* name) {
  for (int32_t i = 0; i < TimelineTable.count; ++i)
    if (Same(Timeline_GetName(i), name)) return i;
  return -1;
}

// Scripts are asked first, so a script hides a builtin of the same name. Both are reported as
// ASSET_SCRIPT, and GetAssetName later tells them apart by FUNCTION_ID_SCRIPT_BASE.
int32_t FindScript(const char* name) {
  const int32_t id = Script_FindIdByName(name);
  if (id >= 0) return id;
  return Builtin_FindIndexByName(name);
}

int32_t FindRoom(const char* name) {
  for (int32_t i = 0; i < Room_Count(); ++i)
    if (Room_Exists(i) && Same(Room_GetName(i), name)) return i;
  return -1;
}

template <typename Table>
int32_t FindIndexed(const Table& table, const char* name) {
  // The result is the number the item carries, not its position in slots, and an item with a
  // negative m_index is passed over even when its name matches.
  for (const auto* item : table.slots)
    if (item != nullptr && item->m_index >= 0 && Same(item->m_name, name)) return item->m_index;
  return -1;
}

int32_t FindParticleSystem(const char* name) { return ParticleSystemResource_FindByName(name); }

int32_t FindObject(const char* name) {
  const int32_t index = Object_FindByName(name);
  return index >= 0 ? index : -1;
}

// Stores without a table yet (tile sets, fonts) find nothing.
int32_t FindNothing(const char*) { return -1; }

struct Store {
  int32_t kind;
  // A negative result means no match; 0 is a valid index.
  int32_t (*find)(const char* name);
};
// The order decides between assets that share a name: with an object and a sprite both called
// "door", the lookup returns the object and never asks the sprite store.
const Store kSearchOrder[] = {
    {ASSET_OBJECT, FindObject},
    {ASSET_SPRITE, FindSprite},
    {ASSET_SOUND, FindSound},
    {ASSET_TILESET, FindNothing},
    {ASSET_PATH, [](const char* n) { return Path_Find(n); }},
    {ASSET_FONT, Font_Find},
    {ASSET_TIMELINE, FindTimeline},
    {ASSET_SCRIPT, FindScript},
    {ASSET_ROOM, FindRoom},
    {ASSET_SHADER, Shader_Find},
    {ASSET_SEQUENCE, [](const char* n) { return FindIndexed(g_Sequences, n); }},
    {ASSET_ANIMCURVE, [](const char* n) { return FindIndexed(g_AnimCurves, n); }},
    {ASSET_PARTICLESYSTEM, FindParticleSystem},
};

// Only the first asset with the name counts. If an object and a sprite share it, the object is
// found first and the result is -1.
int32_t EffectSpriteIndex(const char* name) {
  int32_t kind = -1;
  const int32_t index = Asset_FindByName(name, &kind);
  return index >= 0 && kind == ASSET_SPRITE ? index : -1;
}

// The new instance is registered as a garbage collection root and stays one until
// UnrootEffectScriptInstance is called, so each creation needs its matching release.
CInstance* NewEffectScriptInstance() {
  auto* instance = new CInstance(0, ObjectTypeTable.internalIndex, false, 0.0f, 0.0f);
  if (instance != nullptr) GC_AddRoot(instance);
  return instance;
}

void UnrootEffectScriptInstance(CInstance* instance) { GC_RemoveRoot(instance); }

template <typename Table>
const char* IndexedName(const Table& table, int32_t index) {
  const auto* item = table.Get(index);
  return item != nullptr ? item->m_name : nullptr;
}

}  // namespace

// The effects sit below the asset table; they read it through these from the start.
[[maybe_unused]] const bool g_EffectServicesInstalled =
    (Effects_SetServices({&EffectSpriteIndex, &NewEffectScriptInstance, &UnrootEffectScriptInstance}), true);

// Null stands for a negative index, an empty slot or a kind without a case. The name pointer is
// passed on without a copy made here.
const char* GetAssetName(int32_t index, int32_t assetKind) {
  if (index < 0) return nullptr;
  switch (assetKind) {
    case ASSET_OBJECT: {
      CObjectType* type = Object_FindByIndex(index);
      return type != nullptr ? type->m_name : nullptr;
    }
    case ASSET_SPRITE: {
      CSprite* sprite = Sprite_Get(index);
      return sprite != nullptr ? sprite->m_name : nullptr;
    }
    case ASSET_SOUND: return Audio_GetAssetName(index);
    case ASSET_ROOM: return Room_Exists(index) ? Room_GetName(index) : nullptr;
    case ASSET_PATH: return Path_Exists(index) ? Path_GetName(index) : nullptr;
    case ASSET_SCRIPT: {
      // One index range serves both sources: FUNCTION_ID_SCRIPT_BASE + 3 is script 3, while
      // anything below the base is a position in the builtin table and must stay under
      // g_BuiltinCount.
      if (index >= FUNCTION_ID_SCRIPT_BASE) {
        CScript* script = Script_Get(index - FUNCTION_ID_SCRIPT_BASE);
        return script != nullptr ? script->name : nullptr;
      }
      return index < g_BuiltinCount ? g_BuiltinTable[index].name : nullptr;
    }
    case ASSET_TIMELINE: return Timeline_GetName(index);
    case ASSET_FONT: return Font_Exists(index) ? Font_GetName(index) : nullptr;
    case ASSET_SEQUENCE: return IndexedName(g_Sequences, index);
    case ASSET_ANIMCURVE: return IndexedName(g_AnimCurves, index);
    case ASSET_PARTICLESYSTEM: {
      const CParticleSystemResource* r = g_ParticleResources.Get(index);
      return r != nullptr ? r->name : nullptr;
    }
    case ASSET_SHADER: {
      const CShader* shader = Shader_Get(index);
      return shader != nullptr ? shader->name : nullptr;
    }
    default:
      // Fonts and tile sets have no tables yet; 12 and -1 name no kind.
      return nullptr;
  }
}

int32_t Asset_FindByName(const char* name, int32_t* kind) {
  if (name == nullptr) return -1;
  for (const Store& store : kSearchOrder) {
    const int32_t index = store.find(name);
    // Zero is a real index, so only negative results send the search on to the next store.
    if (index >= 0) {
      if (kind != nullptr) *kind = store.kind;
      return index;
    }
  }
  return -1;
}

int64_t Asset_RefToIndex(const RValue* value, int32_t* kind) {
  if (value == nullptr || GetRValueKind(value) != VALUE_REF) return -1;
  const RefKind type = RefTypeOf(value);
  // The range test relies on Object being the lowest and TileSet the highest asset value in
  // RefKind. On this exit kind is left untouched.
  if (type < RefKind::Object || type > RefKind::TileSet) return -1;
  if (kind != nullptr) *kind = RefAssetKind(type);
  return value->v64;
}

const char* Asset_KindName(int32_t kind) {
  // The position is the kind code, so "unknown" has to hold place 12 to keep "tile set" at 13.
  static const char* const kNames[] = {
      "object",   "sprite",          "sound",           "room",    "path",    "script", "font", "timeline", "shader",
      "sequence", "animation curve", "particle system", "unknown", "tile set"};
  return kind >= 0 && kind <= ASSET_TILESET ? kNames[kind] : "unknown";
}

int32_t Builtin_FindIndexByName(const char* name) {
  // Refusing the "@@" prefix here also keeps those builtins out of FindScript, and so out of every
  // asset lookup by name.
  if (name == nullptr || strncmp(name, "@@", 2) == 0) return -1;
  return Function_FindBuiltin(name);
}

// The loops here append to out without clearing it, so a caller that wants only this kind passes
// an empty vector.
void Asset_ListIds(int32_t kind, std::vector<int32_t>& out) {
  switch (kind) {
    case ASSET_OBJECT: Object_GetIds(out); break;
    case ASSET_SPRITE: Sprite_ListIndices(out); break;
    case ASSET_SOUND: {
      std::vector<uint32_t> ids;
      Audio_SoundList(ids);
      // The sound list can also hold ids from QVAL_BUFFER_SOUND_BASE upwards, which are left out
      // of the asset ids.
      for (uint32_t id : ids)
        if (id < static_cast<uint32_t>(QVAL_BUFFER_SOUND_BASE)) out.push_back(static_cast<int32_t>(id));
      break;
    }
    case ASSET_ROOM:
      for (int32_t i = 0; i < Room_Count(); ++i)
        if (Room_Exists(i)) out.push_back(i);
      break;
    case ASSET_PATH: Path_ListIndices(out); break;
    case ASSET_SCRIPT: Script_ListIds(&out); break;
    case ASSET_TIMELINE:
      for (int32_t i = 0; i < TimelineTable.count; ++i)
        if (TimelineTable.timelines[i] != nullptr) out.push_back(i);
      break;
    case ASSET_SEQUENCE: Sequence_GetIds(out); break;
    case ASSET_SHADER: Shader_GetAllIds(out); break;
    case ASSET_FONT: Font_CollectIndices(&out); break;
    case ASSET_ANIMCURVE: AnimCurve_GetIds(out); break;
    case ASSET_PARTICLESYSTEM:
      ParticleSystemResource_CollectIndices(&out);
      break;
    default: break;  // fonts, tile sets: no tables yet; 12 and others: nothing
  }
}

// A typeCode of 0 is ambiguous, since Asset_KindName lists "object" under 0; the returned index
// tells whether anything was found.
int32_t Audio_Find(const char* name, int32_t* typeCode) {
  int32_t kind = 0;
  const int32_t index = Asset_FindByName(name, &kind);
  if (typeCode != nullptr) *typeCode = index >= 0 ? kind : 0;
  return index;
}

void F_AssetGetIndex(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, -1.0);
  if (GetRValueKind(&args[0]) == VALUE_REF) {
    // Bit 56 of the payload is bit 24 of the high word, the half that holds AssetRefKind. A
    // reference without it keeps the -1 set above. A reference yields its index as a number,
    // whereas a name yields a reference.
    if ((static_cast<uint64_t>(args[0].v64) >> 56) & 1) SetRValueReal(result, RefIndexOf(&args[0]));
    return;
  }
  int32_t kind = -1;
  const int32_t index = Asset_FindByName(QVGS(args, 0), &kind);
  if (index >= 0) SetRValueRef(result, AssetRefKind(kind), index);
}

void F_AssetGetType(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, -1.0);
  if (GetRValueKind(&args[0]) == VALUE_REF) {
    if ((static_cast<uint64_t>(args[0].v64) >> 56) & 1)
      SetRValueReal(result, static_cast<uint32_t>(RefTypeOf(&args[0])) & 0xFF);
    return;
  }
  int32_t kind = -1;
  Asset_FindByName(QVGS(args, 0), &kind);
  // The lookup writes kind on success only, so an unknown name reports the initial -1.
  SetRValueReal(result, kind);
}

void F_AssetGetIds(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t kind = QVGI32(args, 0);
  std::vector<int32_t> ids;
  // An unknown kind lists nothing, so the script gets an empty array and AssetRefKind is never
  // called with that kind.
  Asset_ListIds(kind, ids);
  ScriptArray* array = NewResultArray(result);
  if (array == nullptr) return;
  if (!ResizeRValueArray(array, static_cast<int32_t>(ids.size()))) return;
  for (size_t i = 0; i < ids.size(); ++i) SetRValueRef(&array->items[i], AssetRefKind(kind), ids[i]);
}
