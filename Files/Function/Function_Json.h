#pragma once
// Script values as json-c value trees, for JSON output.
struct RValue;
struct json_object;

// Converts a value: numbers, booleans and strings as themselves; 64-bit
// integers as "@i64@%llx$i64$", infinities as "@@infinity$$" and
// "@@-infinity$$", references as "@ref <type>(<index>)", arrays as arrays and
// structs as objects (members holding methods are left out). Undefined and
// null give JSON null (a null pointer). key names the member in error texts.
json_object* RValueToJson(const char* key, const RValue* value);
