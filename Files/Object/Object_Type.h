#pragma once
// The object table: the package's "OBJT" chunk becomes one CObjectType per
// index position, with its own events, and the engine's internal object is
// appended after them.
#include <cstdint>

#include "Files/Object/Object_Instance.h"

struct PackageView;

// One event definition; heirs share the record of the object that defines it.
struct CEvent {
  CCode* code;    // null when the event has no code
  int32_t owner;  // index of the defining object
};

struct ObjectEventEntry {
  uint64_t key;  // (type << 32) | number sign-extended
  CEvent* event;
};

constexpr uint64_t Event_Key(int32_t type, int32_t number) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) |
         static_cast<uint64_t>(static_cast<uint32_t>(number));
}

constexpr const char* kInternalObjectPrefix = "__QVInternalObject__";

// Checks every offset the loader follows and the parent chains before
// anything is read; false (with the reason on the error console) refuses the
// package. codeCount is the number of code entries, -1 when there is no code.
bool Object_CheckChunk(const PackageView& image, uint32_t body, uint32_t length, int32_t version, int32_t codeCount);
// Builds the table from a checked chunk, links the parents and appends the
// internal object.
bool Object_LoadChunk(const PackageView& image, uint32_t body, int32_t version);
// Frees what the loader made: records, names, events and their code.
void Object_FreeAll();

bool Object_Exists(int32_t index);
// The first object with exactly that name; -1 when none. Unnamed objects never match.
int32_t Object_FindByName(const char* name);
// The own event record of (type, number), or null.
CEvent* Object_FindOwnEvent(const CObjectType* type, int32_t eventType, int32_t number);
