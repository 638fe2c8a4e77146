/*
 * Implements the script builtins that look up, add, remove and test tags on assets. A handler
 * first stores its failure answer, then turns the script arguments into an AssetArg, a TagNames
 * list or both, and asks TagManager for the result. Both readers report through an ok flag, which
 * has to be tested before the other fields are used. The handlers are private to the file and
 * reach the outside only through the table returned by Tag_Functions.
 */
#include <iterator>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Array.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Game/Game_Assets.h"
#include "Files/Tags/TagManager.h"
#include "Platform/MemoryManager.h"

namespace {

// The tag names of a string or an array of strings; ok false when the
// argument gives no list (the builtin then ends with its first result).
struct TagNames {
  // Only the pointer array is owned and freed; the texts belong to the script's strings, so args
  // must outlive this object. It must not be copied, or the array would be freed twice.
  const char** names = nullptr;
  int32_t count = 0;
  bool ok = false;
  ~TagNames() { MemoryManager::Free(names); }
};

// Expects a fresh out and fills it. Messages count parameters from 1, hence index + 1.
void Tags_ReadNameArgument(RValue* args, int index, const char* builtin, TagNames& out) {
  RValue* arg = &args[index];
  switch (GetRValueKind(arg)) {
    case VALUE_STRING:
      out.names = static_cast<const char**>(MemoryManager::Alloc(sizeof(const char*), __FILE__, __LINE__, false));
      if (out.names == nullptr) return;
      out.names[0] = QVGS(args, index);
      out.count = 1;
      out.ok = true;
      return;
    case VALUE_ARRAY: {
      const ScriptArray* array = arg->pArray;
      if (array == nullptr || array->items == nullptr) {
        ErrorConsole->Output("%s: array parameter %d invalid\n", builtin, index + 1);
        return;
      }
      // An empty array leaves ok false without a message, so the builtin ends with its default
      // answer.
      if (array->length == 0) return;
      out.names = static_cast<const char**>(
          MemoryManager::Alloc(sizeof(const char*) * static_cast<uint64_t>(array->length), __FILE__, __LINE__, false));
      if (out.names == nullptr) return;
      // Items that are not strings are skipped: ["a", 5, "b"] gives two names. The buffer was
      // sized for the full length, so it cannot overflow.
      for (int32_t i = 0; i < array->length; ++i) {
        const RValue& item = array->items[i];
        if (GetRValueKind(&item) == VALUE_STRING && item.pRefString != nullptr)
          out.names[out.count++] = item.pRefString->Text();
      }
      // Also reached when no item was a string, so ok may be true with a count of 0.
      out.ok = true;
      return;
    }
    default: ErrorConsole->Output("%s: parameter %d should be string or array of strings\n", builtin, index + 1);
  }
}

// index -1 with ok true means the arguments were well formed but no such asset was found.
struct AssetArg {
  int32_t index = -1;
  int32_t kind = -1;
  bool ok = false;
};

// The asset of argument 1 with the optional kind argument at kindArg.
AssetArg ReadAsset(RValue* args, int32_t argc, int32_t minArgs, int kindArg, const char* name) {
  AssetArg a;
  // Just one optional argument is allowed. With minArgs 2 and kindArg 2, a call with three
  // arguments carries a kind in args[2].
  if (argc < minArgs || argc > minArgs + 1) {
    QVError("%s() - wrong number of arguments", name);
    return a;
  }
  const bool hasKind = argc > kindArg;
  const uint32_t kind0 = GetRValueKind(&args[0]);
  const bool named = kind0 == VALUE_STRING || kind0 == VALUE_REF;
  // A bare number does not say which asset type it indexes, while a name or a reference brings its
  // own kind.
  if (!named && !hasKind) {
    QVError("%s() - asset type argument is required for numeric asset indexes", name);
    return a;
  }
  if (kind0 == VALUE_STRING) {
    a.index = Asset_FindByName(QVGS(args, 0), &a.kind);
  } else if (kind0 == VALUE_REF) {
    const int64_t payload = Asset_RefToIndex(&args[0], &a.kind);
    // Negative payloads all become -1; otherwise the low 32 bits are the index.
    a.index = payload < 0 ? -1 : static_cast<int32_t>(payload & 0xFFFFFFFF);
  } else {
    a.index = QVGI32(args, 0);
    a.kind = QVGI32(args, kindArg);
  }
  // A kind given beside a name or reference serves only as a cross-check, made once the asset has
  // been found. A mismatch is an error, not an override.
  if (named && a.index >= 0 && hasKind) {
    const int32_t given = QVGI32(args, kindArg);
    if (given != a.kind) {
      const char* assetName = GetAssetName(a.index, a.kind);
      QVError("%s() - asset '%s' is a %s, but optional asset type argument specified a %s", name,
              assetName != nullptr ? assetName : "", Asset_KindName(a.kind), Asset_KindName(given));
      return a;
    }
  }
  a.ok = true;
  return a;
}

// Gives result a new array; with count 0, or if resizing fails, no names are put in it.
void NewStringArray(RValue* result, const char* const* names, int32_t count) {
  ScriptArray* array = NewResultArray(result);
  if (array == nullptr || count == 0 || !ResizeRValueArray(array, count)) return;
  for (int32_t i = 0; i < count; ++i) SetRValueString(&array->items[i], names[i]);
}

void F_TagGetAssetIds(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Made before the argument check, so a wrong call still answers with an array.
  ScriptArray* array = NewResultArray(result);
  if (argc != 2) {
    QVError("tag_get_asset_ids() - wrong number of arguments");
    return;
  }
  TagNames tags;
  Tags_ReadNameArgument(args, 0, "tag_get_asset_ids", tags);
  if (!tags.ok || array == nullptr) return;
  const int32_t filter = QVGI32(args, 1);
  int32_t count = 0;
  std::vector<int32_t> kinds;
  // ids and kinds run in parallel, one entry per asset. ids must be freed here, while the vector
  // cleans up after itself.
  int32_t* ids = TagManager::GetAssetIdsByTags(tags.names, tags.count, filter, &count, &kinds);
  if (ids != nullptr && count > 0 && ResizeRValueArray(array, count)) {
    // Each reference carries its asset's own kind, so a filter of -1 still
    // gives references of real asset types.
    for (int32_t i = 0; i < count; ++i)
      SetRValueRef(&array->items[i], AssetRefKind(kinds[static_cast<size_t>(i)]), ids[i]);
  }
  MemoryManager::Free(ids);
}

void F_TagGetAssets(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  NewResultArray(result);
  if (argc != 1) {
    QVError("tag_get_assets() - wrong number of arguments");
    return;
  }
  TagNames tags;
  Tags_ReadNameArgument(args, 0, "tag_get_assets", tags);
  if (!tags.ok) return;
  int32_t count = 0;
  // GetAssetName is handed over as a callback, which lets TagManager turn assets into names.
  const char** names = TagManager::GetAssetNamesByTags(tags.names, tags.count, &count, &GetAssetName);
  if (names != nullptr) NewStringArray(result, names, count);
  // Freed only after the names have been put into result.
  MemoryManager::Free(names);
}

void F_AssetGetTags(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  NewResultArray(result);
  const AssetArg a = ReadAsset(args, argc, 1, 1, "asset_get_tags");
  if (!a.ok) return;
  // The key joins index and kind, since the same index can occur under several kinds. The list is
  // only read here and not freed.
  const TagList* list = TagManager::FindAssetTags(MakeAssetKey(a.index, a.kind));
  if (list != nullptr && list->count > 0) NewStringArray(result, list->tags, list->count);
}

void F_AssetAddTags(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, 0.0);
  const AssetArg a = ReadAsset(args, argc, 2, 2, "asset_add_tags");
  if (!a.ok) return;
  TagNames tags;
  Tags_ReadNameArgument(args, 1, "asset_add_tags", tags);
  // Tags are not added to an asset that was not found; the answer stays 0.
  if (!tags.ok || a.index < 0) return;
  if (TagManager::AddAssetTags(a.index, a.kind, tags.names, tags.count)) SetRValueReal(result, 1.0);
}

void F_AssetRemoveTags(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, 0.0);
  const AssetArg a = ReadAsset(args, argc, 2, 2, "asset_remove_tags");
  if (!a.ok) return;
  TagNames tags;
  Tags_ReadNameArgument(args, 1, "asset_remove_tags", tags);
  if (!tags.ok) return;
  if (TagManager::RemoveAssetTags(a.index, a.kind, tags.names, tags.count)) SetRValueReal(result, 1.0);
}

// Serves both test builtins: all is true when every given tag is required, and false when one is
// enough.
void Tags_AssetHasTags(RValue* result, RValue* args, bool all, int32_t argc, const char* name) {
  SetRValueReal(result, 0.0);
  const AssetArg a = ReadAsset(args, argc, 2, 2, name);
  if (!a.ok) return;
  TagNames tags;
  Tags_ReadNameArgument(args, 1, "asset_has_tag", tags);
  if (!tags.ok) return;
  if (TagManager::HasTags(a.index, a.kind, tags.names, tags.count, all)) SetRValueReal(result, 1.0);
}

void F_AssetHasTags(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Tags_AssetHasTags(result, args, true, argc, "asset_has_tags");
}
void F_AssetHasAnyTag(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Tags_AssetHasTags(result, args, false, argc, "asset_has_any_tag");
}

void F_AssetClearTags(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, 0.0);
  const AssetArg a = ReadAsset(args, argc, 1, 1, "asset_clear_tags");
  // As with adding, an index below 0 ends the call with 0.
  if (!a.ok || a.index < 0) return;
  if (TagManager::ClearAssetTags(a.index, a.kind)) SetRValueReal(result, 1.0);
}

// The number is the smallest argument count each handler takes. The optional asset type comes on
// top of it and is checked in ReadAsset.
constexpr FunctionEntry kTagFunctions[] = {
    {"tag_get_asset_ids", F_TagGetAssetIds, 2},  {"tag_get_assets", F_TagGetAssets, 1},
    {"asset_get_tags", F_AssetGetTags, 1},       {"asset_add_tags", F_AssetAddTags, 2},
    {"asset_remove_tags", F_AssetRemoveTags, 2}, {"asset_has_tags", F_AssetHasTags, 2},
    {"asset_has_any_tag", F_AssetHasAnyTag, 2},  {"asset_clear_tags", F_AssetClearTags, 1},
};

}  // namespace

// The count comes from the array itself, so a new table row needs no second edit.
FunctionBlock Tag_Functions() { return {kTagFunctions, static_cast<int32_t>(std::size(kTagFunctions))}; }
