/*
 * Turns network happenings into ds_maps queued under ASYNC_EVENT_NETWORKING. Every poster holds
 * the ds_map lock from creating its map until the map is posted, and posts nothing when no map can
 * be made. The two that look an address up in g_SocketTable also hold NetworkLock throughout, so
 * the entry found stays valid while its ip and port are read.
 */
#include "Files/Networking/Networking_Events.h"

#include <mutex>

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/RefKind.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Files/Support/Support_Data_Structures.h"

namespace {

// The socket whose ip and port an event names: a server entry speaks for
// its listener. Null for a free or empty entry.
const qvSocket* NamedSocket(int32_t id) {
  // The range test must come first: an id of -1 or kSocketSlotCount would index outside the table.
  if (id < 0 || id >= kSocketSlotCount || !g_SocketTable[id].inUse) return nullptr;
  const SocketSlot& slot = g_SocketTable[id];
  if (slot.server != nullptr) return slot.server->listener;
  return slot.socket;
}

// Built by hand because the value is a typed buffer reference, which DsMapAddDouble would flatten
// to a plain number. Call it with the ds_map lock held, as the map is found again by its id.
void AddBufferReference(int32_t map, int32_t bufferId) {
  CDsMap* m = FindDsMap(map);
  if (m == nullptr) return;
  RValue key;
  SetRValueUndefined(&key);
  CreateRValueString(&key, "buffer");
  RValue value;
  SetRValueRef(&value, RefKind::Buffer, bufferId);
  m->Add(&key, &value);
  FreeRValue(&key);
}

}  // namespace

// The address and ports come from the caller, so the socket table is not read and NetworkLock is
// not taken here.
void PostNetworkConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort, const char* ip,
                             bool connected) {
  DsLockScope maps(g_DsLock);
  const int32_t map = CreateDsMap(0);
  if (map < 0) return;
  DsMapAddDouble(map, "type", connected ? 1.0 : 2.0);
  DsMapAddDouble(map, "id", serverId);
  DsMapAddDouble(map, "socket", socketId);
  DsMapAddDouble(map, "port", port);
  DsMapAddDouble(map, "other_port", otherPort);
  DsMapAddString(map, "ip", ip != nullptr ? ip : "");
  PostAsyncEvent(map, ASYNC_EVENT_NETWORKING);
}

void PostNonBlockingConnectEvent(int32_t socketId, bool succeeded) {
  std::lock_guard<std::recursive_mutex> sockets(NetworkLock());
  DsLockScope maps(g_DsLock);
  const int32_t map = CreateDsMap(0);
  if (map < 0) return;
  // A null result still posts the event, with an empty ip and port 0.
  const qvSocket* named = NamedSocket(socketId);
  DsMapAddDouble(map, "type", 4);
  DsMapAddDouble(map, "socket", socketId);
  DsMapAddDouble(map, "id", socketId);
  DsMapAddDouble(map, "succeeded", succeeded ? 1.0 : 0.0);
  DsMapAddString(map, "ip", named != nullptr ? named->ip : "");
  DsMapAddDouble(map, "port", named != nullptr ? named->port : 0);
  PostAsyncEvent(map, ASYNC_EVENT_NETWORKING);
}

void PostNetworkDataEventById(int32_t socketId, int32_t bufferId, int32_t size, const int32_t* messageType) {
  std::lock_guard<std::recursive_mutex> sockets(NetworkLock());
  DsLockScope maps(g_DsLock);
  const int32_t map = CreateDsMap(0);
  if (map < 0) return;
  const qvSocket* named = NamedSocket(socketId);
  DsMapAddDouble(map, "type", 3);
  DsMapAddDouble(map, "id", socketId);
  DsMapAddDouble(map, "size", size);
  // The range is tested again because a null from NamedSocket does not tell a bad id from an empty
  // entry. Without an owner the map has no "server" key at all.
  if (socketId >= 0 && socketId < kSocketSlotCount && g_SocketTable[socketId].owner != nullptr)
    DsMapAddDouble(map, "server", g_SocketTable[socketId].owner->id);
  AddBufferReference(map, bufferId);
  DsMapAddString(map, "ip", named != nullptr ? named->ip : "");
  DsMapAddDouble(map, "port", named != nullptr ? named->port : 0);
  if (messageType != nullptr) DsMapAddDouble(map, "message_type", *messageType);
  PostAsyncEventWithBuffer(map, bufferId, ASYNC_EVENT_NETWORKING);
}

void PostNetworkEvent(int32_t type) {
  DsLockScope maps(g_DsLock);
  const int32_t map = CreateDsMap(0);
  if (map < 0) return;
  DsMapAddDouble(map, "type", type);
  PostAsyncEvent(map, ASYNC_EVENT_NETWORKING);
}
