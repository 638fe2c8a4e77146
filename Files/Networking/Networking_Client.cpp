// Client sockets connecting to a server: plain kinds through the OS socket,
// ws and wss through the WebSocket client; synchronous waits keep this
// runner's own servers served so one can accept the connection.
#include <chrono>
#include <string>
#include <thread>

#include "Files/Base/Console.h"
#include "Files/Networking/Networking_Events.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Host/Http/WebSocket.h"

namespace {

constexpr int32_t kWaitStepMs = 50;

void PrintLine(const std::string& line) { ErrorConsole->Output("%s", line.c_str()); }

}  // namespace

void qvSocket::DestroyWebSocketClient() {
  delete wsClient;
  wsClient = nullptr;
  wsConnecting = false;
}

void qvSocket::ConnectWebSocket(qvSocket* socket) {
  host::http::WebSocketTarget target;
  if (socket->wsUrl != nullptr) {
    target.host = socket->wsUrl->host;
    target.port = socket->wsUrl->port;
    target.path = socket->wsUrl->path;
    target.secure = socket->wsUrl->scheme == 1;
  }
  // A second connect replaces the client: the old one is let go, not leaked.
  delete socket->wsClient;
  socket->wsClient = new host::http::WebSocketClient(
      socket->id, target, socket->wsProtocol.empty() ? nullptr : socket->wsProtocol.c_str(), &PrintLine);
  socket->wsConnecting = true;
}

int32_t qvSocket::ConnectWrap(qvSocket* socket, const char* address, int32_t port, bool handshake) {
  if (socket == nullptr) return -1;
  if (address == nullptr) address = "";
  const bool webSocket = socket->type == eSocketType_ws || socket->type == eSocketType_wss;
  std::string host = address;
  if (webSocket) {
    WebSocketUrl url;
    std::string error;
    if (!ParseWebSocketUrl(address, socket->type == eSocketType_wss ? 1 : 0, &url, &error)) {
      ErrorConsole->Output("Unable to parse WebSocket URL '%s'\n", address);
      return -1;
    }
    if (socket->type == eSocketType_wss && url.scheme == 0) {
      ErrorConsole->Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", address);
      url.scheme = 1;
      if (url.port == 80) url.port = 443;
    }
    if (port != 0) url.port = static_cast<uint16_t>(port);
    delete socket->wsUrl;
    socket->wsUrl = new WebSocketUrl(std::move(url));
    host = socket->wsUrl->host;
    port = socket->wsUrl->port;
  }
  socket->wantHandshake = handshake;
  socket->handshakeEnabled = handshake;
  socket->connectStart = g_NetworkClock();
  if (webSocket) {
    ConnectWebSocket(socket);
  } else {
    const int32_t error = socket->Connect(host.c_str(), port);
    if (error != 0) {
      ErrorConsole->Output("Socket ConnectWrap failed error:%d\n", error);
      return error < 0 ? error : -1;
    }
  }
  if (g_NetworkAsyncConnect) {
    ErrorConsole->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                         handshake ? 1 : 0, socket->id);
    return 0;
  }
  if (webSocket) {
    ErrorConsole->Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", socket->id,
                         host.c_str());
    const int64_t deadline = socket->connectStart + static_cast<int64_t>(g_NetworkConnectTimeout) * 1000;
    int32_t result = 0;
    while (g_NetworkClock() < deadline) {
      result = socket->wsClient->WaitForConnection(kWaitStepMs);
      Network_ProcessServers();
      if (result != 0) break;
    }
    socket->wsConnecting = false;
    if (result != 1) {
      socket->DestroyWebSocketClient();
      return -1;
    }
  }
  if (socket->wantHandshake) {
    socket->handshakeStep = 0;
    for (;;) {
      const int32_t step = ProcessKVRHandshake(socket);
      if (step == 2) break;
      if (step == 0) {
        socket->DestroyWebSocketClient();
        socket->Close();
        return -1;
      }
      Network_ProcessServers();
      // The answer is a round trip away: no need to spin for it.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ErrorConsole->Output("Socket(%d): Synchronous connection completed\n", socket->id);
  return 0;
}
