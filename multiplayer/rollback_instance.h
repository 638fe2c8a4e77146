#pragma once
// One managed instance in a rollback snapshot: a fixed block of its built-in
// state, then its own variables as a member list.
class IBuffer;
class CInstance;
struct RollbackSerializer;
struct RollbackDeserializer;

// Appends the record; the instance is the root of every value in it.
bool SerializeInstance(RollbackSerializer* s, IBuffer* buffer, CInstance* instance);
// The member count and list alone.
bool SerializeInstanceMembers(RollbackSerializer* s, IBuffer* buffer, CInstance* instance);
// Reads one record into the instance; a new one takes its object from it
// (entering the object's lists unless it belongs to no room), an existing
// one keeps its object and its place on a layer.
bool DeserializeInstance(RollbackDeserializer* d, IBuffer* buffer, CInstance* instance, bool isNew,
                         bool enterObjectLists = true);
