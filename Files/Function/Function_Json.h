#pragma once
// Script values and ds_maps as JSON (json-c trees) and back, and the four
// JSON builtins. Values JSON cannot hold travel as marker strings: "@@nan$$",
// "@@infinity$$", "@@-infinity$$", "@i64@<hex>$i64$" and "@ref <type>(...)".
// Containers met again inside themselves become null.
#include <cstdint>

struct RValue;
struct json_object;
class CDsMap;
class CInstance;
struct QVObjectBase;

// Parsing nests at most this deep; writing stops there too (a report and
// null), so whatever is written reads back.
constexpr int kJsonMaxDepth = 128;

// A new tree (null is JSON null); key is what a json_stringify filter sees.
json_object* RValueToJson(const char* key, const RValue* value);
json_object* DSMapToJson(CDsMap* map);
// Adds the members of the object and of each prototype up its chain to json
// (a json-c object; a later member of the same name replaces an earlier one)
// and returns json. Members holding methods are left out.
json_object* JS_ObjectToJson(QVObjectBase* object, json_object* json);
// out receives the value of the tree (undefined for none); key goes to the
// json_parse reviver.
void JsonToRValue(RValue* out, const char* key, json_object* tree);
// Parses a whole text into out (undefined first). False on failure, with
// JsonLastError set. A null text is true and undefined.
bool ParseJsonToRValue(RValue* out, const char* text);
const char* JsonLastError();
// New ds_map (list) indices; nested containers are marked in their parents.
int32_t JsonToDSMap(json_object* object);
int32_t JsonToDSList(json_object* parent, const char* member);
// out receives the reference a "@ref type(inner)" text names.
void ParseRefString(RValue* out, const char* text);
// *text (engine allocator, freed first) becomes the map's spaced JSON; nothing
// when the index names no ds_map.
void DSMapToJsonString(int32_t index, char** text);
// A new ds_map from JSON object text, or -1.
int32_t JsonStringToDSMap(const char* text);

void F_JsonEncode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JsonDecode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JsonStringify(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JsonParse(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
