#pragma once
// Debug references: named places holding script values (a variable of an
// instance or struct, an element of the array there, or a step from another
// reference) that debug controls read every frame and assign when edited.
// One table for the whole run; slots are never emptied. Main thread only.
#include <cstdint>
#include <string>

struct RValue;
struct QVObjectBase;
class WeakRef;
struct json_object;

constexpr int32_t DBGREF_NO_INDEX = INT32_MIN;

struct DbgRef {
  DbgRef* parent = nullptr;    // the reference stepped into; null for a root
  DbgRef* indexRef = nullptr;  // its value is the array index; null for none
  WeakRef* owner = nullptr;    // root references: the holder, held weakly
  int32_t variableId = -1;     // -1: none
  int32_t arrayIndex = DBGREF_NO_INDEX;  // the whole value when none
  std::string name;            // the copy/paste key and default label, at most 1024 bytes
};

struct DbgRefTable {
  DbgRef** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  // No slot below it is empty; whatever empties a slot lowers it.
  int32_t firstFree = 0;
};
extern DbgRefTable g_DbgRefs;

// The slot's reference, or null outside 0..count-1 (or an empty slot).
DbgRef* DbgRef_At(int32_t index);

// Each makes a reference, registers it and returns its slot. A name longer
// than 1024 bytes is cut to that length, ending "...".
int32_t DbgRef_Create(const char* name, QVObjectBase* owner, int32_t variableId, int32_t arrayIndex);
int32_t DbgRef_CreateIndexedVariable(const char* name, QVObjectBase* owner, int32_t variableId, int32_t indexRef);
int32_t DbgRef_CreateElement(int32_t parent, int32_t arrayIndex);
int32_t DbgRef_CreateMember(int32_t parent, int32_t variableId, int32_t arrayIndex);
int32_t DbgRef_CreateIndexed(int32_t parent, int32_t indexRef);
// The first empty slot below the count, else appended (growing the table to
// max(count, 10) * 3 / 2); constant time but for the growth.
int32_t DbgRef_Register(DbgRef* ref);

// out gets a copy of the value (the caller frees it); false when nothing
// could be read, also when the references it goes through nest more than
// 64 deep or number more than 1024 reads.
bool DbgRef_Evaluate(const DbgRef* ref, RValue* out);
bool DbgRef_Assign(const DbgRef* ref, RValue* value);
// Adds the value under the reference's name when it evaluates.
void DbgRef_WriteJson(const DbgRef* ref, json_object* object);
// Assigns the converted value when key is the reference's name.
void DbgRef_ReadJson(const DbgRef* ref, const char* key, json_object* value);

// The number the next hidden callback global "@@DbgRef%d@@" takes.
extern int32_t g_DbgCallbackCounter;

// Empties the table and restarts the callback numbers, letting go of the owners' weak references (shutdown, tests).
void DbgRef_FreeAll();
