#pragma once
// For each event type and number the frame passes use, the objects that have
// such an event, so a pass visits only objects that can react; and the pass
// itself.
#include <cstdint>

class CInstance;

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

// Starts a dispatch pass: its stamp is the event-pass counter before the
// counter is raised, so instances made during the pass carry a later one.
int64_t EventPass_Begin();
// An instance the pass reaches: not marked, deactivated or excluded, and
// made before the pass began.
bool EventPass_Takes(const CInstance* instance, int64_t stamp);
// Decides per instance whether the event runs; null runs it on every one.
using EventPassTest = bool (*)(CInstance* instance, int32_t number, void* context);
// Runs (type, number) on the own instances of each object listed for it, in
// list order and within an object in instance-list order, each instance its
// own other. The successor is read before an event runs, so an instance may
// destroy itself.
void Object_RunEventPass(int32_t type, int32_t number, int64_t stamp, EventPassTest test = nullptr,
                         void* context = nullptr);
