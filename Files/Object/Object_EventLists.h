#pragma once
// For each event type and number the frame passes use, the objects that have
// such an event, so a pass visits only objects that can react.
#include <cstdint>

constexpr int32_t kEventListTypes = 15;
constexpr int32_t kEventListNumbers = 256;

struct ObjectEventList {
  int32_t capacity;
  int32_t* indices;  // object indices in increasing order
  uint32_t count;
};

struct ObjectEventListsRecord {
  ObjectEventList lists[kEventListTypes][kEventListNumbers];
};
extern ObjectEventListsRecord ObjectEventLists;

// Rebuilds the lists of one type for numbers 0 to highest.
void Object_BuildEventList(int32_t type, int32_t highest);
// Rebuilds every list the frame passes read.
void Object_BuildEventLists();
void Object_FreeEventLists();
