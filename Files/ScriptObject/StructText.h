#pragma once
// The text form of a struct: "{ name : value, ... }", own members in member
// map order, then the native properties its prototypes carry.
struct RValue;
struct QVObjectBase;

// result becomes a new string of the object's text.
void StructText_Build(RValue* result, QVObjectBase* object);

struct json_object;

// Adds the members of the object and of each prototype up its chain to json
// (a json-c object; a later member of the same name replaces an earlier one)
// and returns json. Members holding methods are left out.
json_object* JS_ObjectToJson(QVObjectBase* object, json_object* json);
