/*
 * Implements the network builtins on top of a table of socket slots, where the id a script holds
 * is an index into that table. A slot in use holds either a client socket or a server, and the
 * small lookup helpers decide which of the two a builtin may work on. Most handlers follow one
 * pattern: store a failure value, take the network lock, validate the arguments, then call the
 * socket and overwrite the result. SendUDP can also be called from other code and therefore does
 * its own locking and checking. Registration clears the slot table before it adds the functions.
 */
#include "Files/Function/Function_Networking.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "Files/Base/Console.h"
#include "Files/Base/RefKind.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RefString.h"
#include "Files/Networking/Networking_Rely.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Host/Net/Socket.h"

namespace {

// The largest client limit CreateServer accepts; 1015 is refused.
constexpr int32_t kMaxServerClients = 1014;

using Lock = std::lock_guard<std::recursive_mutex>;

// Handlers often store a failure value first and the real one later, so whatever the result holds
// is released before each write.
void SetReal(RValue* v, double d) {
  FreeRValue(v);
  SetRValueReal(v, d);
}

// Every handler here begins with this call, giving the builtin name that the report should show.
void CommonStart(const char* name) {
  if (LiveWallpaperMode != 0) QVError("Error :: %s invalid in a Live Wallpaper\n", name);
}

// The range test has to come first, since the id is straight from a script and is used as an array
// index. A free slot counts as missing.
SocketSlot* UsedSlot(int32_t id) {
  if (id < 0 || id >= kSocketSlotCount || !g_SocketTable[id].inUse) return nullptr;
  return &g_SocketTable[id];
}

// The entry's socket, or a server's listener.
qvSocket* SocketOf(SocketSlot* slot) {
  // The server is tested first, so a server id gives its listening socket. Builtins that must
  // refuse servers check slot->server themselves or use ClientSocket.
  if (slot == nullptr) return nullptr;
  if (slot->server != nullptr) return slot->server->listener;
  return slot->socket;
}

// A socket entry the connect builtins may use.
qvSocket* ClientSocket(int32_t id) {
  SocketSlot* slot = UsedSlot(id);
  if (slot == nullptr || slot->server != nullptr || slot->socket == nullptr) return nullptr;
  return slot->socket;
}

// The buffer behind an argument and the size to send from it: a size past
// the buffer's end is clipped to it.
IBuffer* BufferAndSize(RValue* args, int32_t bufferArg, int32_t sizeArg, int32_t* size) {
  // On a missing buffer this returns null and leaves *size unwritten. Otherwise, for a buffer of
  // 100 bytes, a request for 150 becomes 100 and one for -5 becomes 0. The inner std::max keeps
  // the upper bound from falling below the lower one, which std::clamp requires.
  IBuffer* buffer = Buffer_GetByIndex(QVGRef(args, bufferArg, RefKind::Buffer, true));
  if (buffer == nullptr) return nullptr;
  *size = std::clamp(QVGI32(args, sizeArg), 0, std::max(buffer->size, 0));
  return buffer;
}

void F_NetworkCreateSocket(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CommonStart("network_create_socket");
  // Stored before any check, so each early return below hands -1 to the script.
  SetReal(result, -1);
  if (argc < 1) return;
  Lock hold(NetworkLock());
  const int32_t kind = QVGI32(args, 0);
  if (kind == eSocketType_bluetooth) {
    QVError("Error: Bluetooth not yet implemented");
    return;
  }
  const int32_t id = Network_NewSocketEntry(kind);
  if (id < 0) return;
  // Datagram sockets can send without connecting first, so they are created right away; other
  // kinds only get their table entry here.
  if (IsDatagramKind(kind)) g_SocketTable[id].socket->CreateSocket();
  SetReal(result, id);
}

void F_NetworkCreateSocketExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CommonStart("network_create_socket");
  SetReal(result, -1);
  if (argc < 2) return;
  const int32_t kind = QVGI32(args, 0);
  const int32_t port = QVGI32(args, 1);
  if (kind == eSocketType_bluetooth) {
    QVError("Error: Bluetooth not yet implemented");
    return;
  }
  const int32_t id = Network_NewSocketEntry(kind);
  if (id < 0) return;
  qvSocket* socket = g_SocketTable[id].socket;
  // Unlike the plain form, this creates the socket for each kind at once, because the bind below
  // needs it.
  socket->CreateSocket();
  if (kind != eSocketType_reserved3) {
    host::net::Address any;
    any.port = static_cast<uint16_t>(port);
    if (socket->Bind(any) != 0) {
      // A failed bind gives the slot back, or each failed attempt would use up one entry of the
      // table.
      FreeSocket(id);
      return;
    }
  }
  SetReal(result, id);
}

// Shared body of both server builtins, which differ only in the raw flag and the name for reports.
// All argument checks come before a slot is taken, so a refused call has nothing to undo.
void CreateServer(RValue* result, int32_t argc, RValue* args, bool raw, const char* name) {
  CommonStart(name);
  SetReal(result, -1);
  if (argc < 3) return;
  Lock hold(NetworkLock());
  const int32_t kind = QVGI32(args, 0);
  const int32_t port = QVGI32(args, 1);
  const int32_t maxClients = QVGI32(args, 2);
  if (maxClients > kMaxServerClients) {
    QVError("Maximum number of clients for server must be less than %d on this platform", kMaxServerClients);
    return;
  }
  if (maxClients < 1) {
    QVError("Maximum number of clients for server cannot be less than 1");
    return;
  }
  if (kind == eSocketType_bluetooth) {
    QVError("Error: Bluetooth not yet implemented");
    return;
  }
  if (kind == eSocketType_wss) {
    QVError("Error: WSS not yet implemented");
    return;
  }
  const int32_t id = AllocSocketSlot();
  if (id < 0) {
    QVError("Cannot allocate anymore sockets");
    return;
  }
  auto* server = new qvServer(raw);
  g_SocketTable[id].server = server;
  // The server is already in its slot while it opens. If that fails, the object is deleted and the
  // slot reset to empty, so that no later lookup finds the deleted server.
  if (server->Open(kind, port, maxClients, false) < 0) {
    delete server;
    g_SocketTable[id] = SocketSlot{};
    return;
  }
  // The id is stored in the server and also in its listening socket, which is touched only after
  // Open has succeeded.
  server->id = id;
  server->listener->id = id;
  SetReal(result, id);
}

void F_NetworkCreateServer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CreateServer(result, argc, args, false, "network_create_server");
}

void F_NetworkCreateServerRaw(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CreateServer(result, argc, args, true, "network_create_server_raw");
}

void F_NetworkConnect(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CommonStart("network_connect");
  // This form reports failure as 0, where the other connect builtins use -1.
  SetReal(result, 0);
  Lock hold(NetworkLock());
  if (argc != 3) {
    QVError("Illegal argument count");
    return;
  }
  qvSocket* socket = ClientSocket(QVGI32(args, 0));
  if (socket == nullptr) {
    QVError("Illegal socket index");
    return;
  }
  // The raw mark stays on the socket and is read again by the send builtins, which warn when the
  // two styles are mixed. The last argument of ConnectWrap is the opposite of this mark in each
  // call here.
  socket->raw = false;
  SetReal(result, qvSocket::ConnectWrap(socket, QVGS(args, 1), QVGI32(args, 2), true));
}

void F_NetworkConnectAsync(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CommonStart("network_connect_async");
  SetReal(result, -1);
  Lock hold(NetworkLock());
  if (argc != 3) {
    QVError("Illegal argument count");
    return;
  }
  const int32_t id = QVGI32(args, 0);
  qvSocket* socket = ClientSocket(id);
  if (socket == nullptr) {
    QVError("Illegal socket index");
    return;
  }
  socket->raw = false;
  // Asynchronous connecting is a global setting, so it is switched on for this one call and put
  // back afterwards. The network lock is held throughout, and a value the script chose through
  // network_set_config survives.
  const bool wasAsync = g_NetworkAsyncConnect;
  g_NetworkAsyncConnect = true;
  const int32_t rc = qvSocket::ConnectWrap(socket, QVGS(args, 1), QVGI32(args, 2), true);
  g_NetworkAsyncConnect = wasAsync;
  // On success the script gets the socket id, not the return code of the connect call; on failure
  // the -1 from above remains.
  if (rc >= 0) SetReal(result, id);
}

void F_NetworkConnectRaw(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CommonStart("network_connect_raw");
  SetReal(result, -1);
  if (argc < 3) return;
  Lock hold(NetworkLock());
  qvSocket* socket = ClientSocket(QVGI32(args, 0));
  if (socket == nullptr) {
    QVError("Illegal socket index");
    return;
  }
  socket->raw = true;
  const char* address = QVGS(args, 1);
  const int32_t port = QVGI32(args, 2);
  // WebSocket kinds go through ConnectWrap even when raw, while other kinds connect directly. Only
  // the direct call needs a null address replaced by an empty string here.
  if (socket->type == eSocketType_ws || socket->type == eSocketType_wss)
    SetReal(result, qvSocket::ConnectWrap(socket, address, port, false));
  else
    SetReal(result, socket->Connect(address != nullptr ? address : "", port));
}

void F_NetworkConnectRawAsync(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CommonStart("network_connect_raw_async");
  SetReal(result, -1);
  if (argc < 3) return;
  Lock hold(NetworkLock());
  const int32_t id = QVGI32(args, 0);
  qvSocket* socket = ClientSocket(id);
  if (socket == nullptr) {
    QVError("Illegal socket index");
    return;
  }
  socket->raw = true;
  const bool wasAsync = g_NetworkAsyncConnect;
  g_NetworkAsyncConnect = true;
  // All kinds take the wrapped route here, unlike the blocking raw form above, which connects
  // plain sockets directly.
  const int32_t rc = qvSocket::ConnectWrap(socket, QVGS(args, 1), QVGI32(args, 2), false);
  g_NetworkAsyncConnect = wasAsync;
  if (rc >= 0) SetReal(result, id);
}

void F_NetworkSendPacket(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CommonStart("network_send_packet");
  SetReal(result, -1);
  if (argc < 3) return;
  Lock hold(NetworkLock());
  SocketSlot* slot = UsedSlot(QVGI32(args, 0));
  if (slot == nullptr) return;
  // A server id is turned away with a console line only, and the script sees -1; the same goes for
  // datagram sockets below.
  if (slot->server != nullptr) {
    ErrorConsole->Output("network_send_packet() - can only be used on TCP sockets (not servers)\n");
    return;
  }
  qvSocket* socket = slot->socket;
  if (socket == nullptr) return;
  if (IsDatagramKind(socket->type)) {
    ErrorConsole->Output("network_send_packet() - can only be used on TCP sockets\n");
    return;
  }
  // Only a warning: the packet is still sent.
  if (socket->raw)
    ErrorConsole->Output(
        "WARNING: network_send_packet() called on RAW socket - you appear to be mixing raw/non-raw APIs.\n");
  int32_t size = 0;
  IBuffer* buffer = BufferAndSize(args, 1, 2, &size);
  if (buffer == nullptr) return;
  // A secure WebSocket socket has no handle of its own: it sends through its client as kind 6 does.
  if (socket->type == eSocketType_ws || (socket->type == eSocketType_wss && socket->wsClient != nullptr))
    SetReal(result, qvSocket::SendWebSocket(socket, buffer->data, size, true, false));
  else
    SetReal(result, qvSocket::SendPacket(socket, buffer->data, size));
}

void F_NetworkSendRaw(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CommonStart("network_send_raw");
  SetReal(result, -1);
  if (argc < 3) return;
  // Bit 1 asks for binary and bit 2 for text. Thus 3 is reported as a contradiction, 4 as an
  // unknown option, and a missing argument counts as 0.
  const int32_t options = argc >= 4 ? QVGI32(args, 3) : 0;
  if ((options & 3) == 3)
    QVError("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
  else if ((options & ~3) != 0)
    QVError("network_send_raw() - Invalid 'options' parameter");
  Lock hold(NetworkLock());
  SocketSlot* slot = UsedSlot(QVGI32(args, 0));
  if (slot == nullptr) return;
  if (slot->server != nullptr) {
    ErrorConsole->Output("network_send_raw() - can only be used on TCP sockets (not servers)\n");
    return;
  }
  qvSocket* socket = slot->socket;
  if (socket == nullptr) return;
  if (IsDatagramKind(socket->type)) {
    ErrorConsole->Output("network_send_raw() - can only be used on TCP sockets\n");
    return;
  }
  if (!socket->raw)
    ErrorConsole->Output(
        "WARNING: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n");
  int32_t size = 0;
  IBuffer* buffer = BufferAndSize(args, 1, 2, &size);
  if (buffer == nullptr) return;
  if (socket->type == eSocketType_ws || socket->type == eSocketType_wss) {
    // Only the text bit is passed on, so asking for binary and giving no option have the same
    // effect.
    SetReal(result, qvSocket::SendWebSocket(socket, buffer->data, size, false, (options & 2) != 0));
    return;
  }
  if ((options & 1) != 0)
    QVError("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
  if ((options & 2) != 0)
    QVError("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
  // Plain sockets send through SendWhole here, where network_send_packet uses SendPacket.
  SetReal(result, qvSocket::SendWhole(socket, buffer->data, size));
}

void F_NetworkSendBroadcast(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CommonStart("network_send_broadcast");
  SetReal(result, -1);
  if (argc < 4) return;
  Lock hold(NetworkLock());
  int32_t size = 0;
  IBuffer* buffer = BufferAndSize(args, 2, 3, &size);
  if (buffer == nullptr) {
    QVError("Illegal Buffer ID");
    return;
  }
  const int32_t id = QVGI32(args, 0);
  // SocketOf is used so that a server can broadcast too, through its listener, provided that is a
  // datagram socket.
  qvSocket* socket = SocketOf(UsedSlot(id));
  if (socket == nullptr) {
    ErrorConsole->Output("network_send_broadcast - invalid socket ID specified (%d)\n", id);
    return;
  }
  if (!IsDatagramKind(socket->type)) {
    ErrorConsole->Output("network_send_broadcast - can only send broadcast on UDP sockets\n");
    return;
  }
  const int32_t rc = socket->Broadcast(QVGI32(args, 1), buffer->data, size);
  // A negative code is passed on unchanged; otherwise the script gets the clipped size, whatever
  // the call itself returned.
  SetReal(result, rc < 0 ? rc : size);
}

void SendUDPBuiltin(RValue* result, int32_t argc, RValue* args, bool framed, const char* name) {
  CommonStart(name);
  SetReal(result, -1);
  if (argc < 5) return;
  // SendUDP takes this lock again on the same thread, which works only because the mutex is
  // recursive.
  Lock hold(NetworkLock());
  SetReal(result, SendUDP(QVGI32(args, 0), QVGS(args, 1), QVGI32(args, 2), QVGRef(args, 3, RefKind::Buffer, true),
                          QVGI32(args, 4), framed, name));
}

void F_NetworkSendUdp(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SendUDPBuiltin(result, argc, args, true, "network_send_udp");
}

void F_NetworkSendUdpRaw(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SendUDPBuiltin(result, argc, args, false, "network_send_udp_raw");
}

// Gives the address as text. A missing argument, a null name, a failed lookup and a failed
// conversion all end in an empty string, not in an error.
void F_NetworkResolve(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CommonStart("network_resolve");
  char text[64] = {};
  if (argc >= 1) {
    const char* name = QVGS(args, 0);
    host::net::Address address;
    if (name == nullptr || !qvSocket::ResolveAddress(name, &address) || !AddressToString(address, text, sizeof text))
      text[0] = '\0';
  }
  FreeRValue(result);
  SetRValueString(result, text);
}

// Nothing is written to the result, so it stays as the caller set it.
void F_NetworkDestroy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CommonStart("network_destroy");
  (void)result;
  if (argc < 1) return;
  FreeSocket(QVGI32(args, 0));
}

void F_NetworkSetTimeout(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CommonStart("network_set_timeout");
  SetReal(result, 0);
  if (argc < 3) return;
  Lock hold(NetworkLock());
  // Works for servers as well, where the two timeouts are set on the listener.
  qvSocket* socket = SocketOf(UsedSlot(QVGI32(args, 0)));
  if (socket == nullptr) return;
  SetReal(result, socket->SetTimeouts(QVGU32(args, 1), QVGU32(args, 2)));
}

// Options 0 and 1 change global settings and take the value as second argument. Options 2 to 8
// work on one socket, so the second argument is its id and any value comes third. The result stays
// 0 except for an unknown option, which gives -1, and for option 4, which returns what SetLinger
// gives.
void F_NetworkSetConfig(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CommonStart("network_set_config");
  SetReal(result, 0);
  if (argc < 1) return;
  Lock hold(NetworkLock());
  const int32_t option = QVGI32(args, 0);
  if (option < 0 || option > 8) {
    QVError("network_set_config : unknown parameter");
    SetReal(result, -1);
    return;
  }
  // The option number is checked before the argument count, so an unknown option is reported even
  // when it comes alone.
  if (argc < 2) return;
  if (option == 0) {
    g_NetworkConnectTimeout = QVGI32(args, 1);
    return;
  }
  if (option == 1) {
    g_NetworkAsyncConnect = QVGB(args, 1);
    return;
  }
  SocketSlot* slot = UsedSlot(QVGI32(args, 1));
  if (slot == nullptr) return;
  const bool isServer = slot->server != nullptr;
  qvSocket* socket = SocketOf(slot);
  switch (option) {
    case 2:
    case 3:
      // Option 2 switches reliable UDP on and option 3 off. The mark lives on a client socket and
      // SendUDP looks for it only there, so servers are refused.
      if (isServer) {
        QVError(option == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                            : "unable to disable reliable UDP on a server it must be a socket");
        return;
      }
      if (socket != nullptr) socket->reliableUdp = option == 2;
      return;
    case 4:
      if (socket != nullptr) SetReal(result, socket->SetLinger());
      return;
    case 5: {
      if (isServer) {
        QVError("unable to set WS Protocol on a server it must be a socket");
        return;
      }
      if (argc < 3 || socket == nullptr) return;
      const char* text = QVGS(args, 2);
      // A null string is stored as an empty one, since a string member cannot be assigned from a
      // null pointer.
      socket->wsProtocol = text != nullptr ? text : "";
      return;
    }
    case 6:
    case 7:
      if (socket == nullptr) return;
      // Option 6 turns multicast on and 7 turns it off. The mark is kept for any kind of socket,
      // but only a UDP one is updated at once: with the known interfaces when turning on, with an
      // empty list when turning off.
      socket->multicast = option == 6;
      if (socket->type == eSocketType_udp) socket->UpdateMulticast(option == 6 ? g_NetworkInterfaces : std::vector<uint32_t>{});
      return;
    case 8:
      if (argc >= 3 && socket != nullptr) socket->maxMessageSize = QVGI32(args, 2);
      return;
    default: return;
  }
}

}  // namespace

// Returns -1 for an unknown slot, an unknown buffer or a socket that is not a datagram one;
// otherwise the value comes from the call that sends. The name serves only the console message.
double SendUDP(int32_t socketId, const char* host, int32_t port, int32_t bufferId, int32_t size, bool framed,
               const char* name) {
  Lock hold(NetworkLock());
  SocketSlot* slot = UsedSlot(socketId);
  IBuffer* buffer = Buffer_GetByIndex(bufferId);
  if (slot == nullptr || buffer == nullptr) return -1;
  // Clipped to the buffer, as in BufferAndSize; repeated here because callers pass a buffer id and
  // a size they have not checked.
  size = std::clamp(size, 0, std::max(buffer->size, 0));
  if (host == nullptr) host = "";
  // The reliable route needs all of these: a framed send, a client slot and the mark set by option
  // 2. A raw send therefore bypasses it even on a marked socket.
  if (framed && slot->server == nullptr && slot->socket != nullptr && slot->socket->reliableUdp)
    return Rely_SendReliable(socketId, host, port, buffer->data, size);
  qvSocket* socket = SocketOf(slot);
  if (socket == nullptr || !IsDatagramKind(socket->type)) {
    ErrorConsole->Output("%s() - can only send UDP on UDP sockets\n", name);
    return -1;
  }
  return qvSocket::SendTo(socket, host, port, buffer->data, size, framed);
}

// Has to run before any socket is opened, because it begins by clearing the table that holds them.
void Networking_RegisterFunctions() {
  Network_ClearSocketTable();
  // network_set_config is registered with -1 because it reads from one to three arguments,
  // depending on the option.
  static const FunctionEntry kFunctions[] = {
      {"network_create_socket", F_NetworkCreateSocket, 1},
      {"network_create_socket_ext", F_NetworkCreateSocketExt, 2},
      {"network_create_server", F_NetworkCreateServer, 3},
      {"network_create_server_raw", F_NetworkCreateServerRaw, 3},
      {"network_connect", F_NetworkConnect, 3},
      {"network_connect_raw", F_NetworkConnectRaw, 3},
      {"network_connect_async", F_NetworkConnectAsync, 3},
      {"network_connect_raw_async", F_NetworkConnectRawAsync, 3},
      {"network_send_packet", F_NetworkSendPacket, 3},
      {"network_send_raw", F_NetworkSendRaw, 3},
      {"network_send_broadcast", F_NetworkSendBroadcast, 3},
      {"network_send_udp", F_NetworkSendUdp, 5},
      {"network_send_udp_raw", F_NetworkSendUdpRaw, 5},
      {"network_resolve", F_NetworkResolve, 1},
      {"network_destroy", F_NetworkDestroy, 1},
      {"network_set_timeout", F_NetworkSetTimeout, 3},
      {"network_set_config", F_NetworkSetConfig, -1},
  };
  Function_AddTable(kFunctions);
}
