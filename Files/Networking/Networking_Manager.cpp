#include "Files/Networking/Networking_Manager.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Json.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Files/Networking/Networking_Wallpaper.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Host/Net/Socket.h"

NetworkManager* g_NetworkManager = nullptr;

namespace {

constexpr char kPing[] = "{\"type\": \"ping\"}";
static_assert(sizeof kPing - 1 == 16, "the ping is 16 bytes");

// Lengths at or above this read negative on the companion's side.
constexpr uint32_t kLengthLimit = 0x80000000u;

}  // namespace

bool NetworkManager::Connect() {
  if (socket >= 0) return true;
  const int32_t fd = host::net::OpenSocket(true);
  std::vector<host::net::Address> found;
  if (fd >= 0) host::net::SetNonBlocking(fd, true);
  ErrorConsole->Output("Connecting to %s:%i...\n", host, port);
  int32_t result = -1;
  if (fd >= 0 && host::net::Resolve(host, &found) == 0 && !found.empty()) {
    host::net::Address address = found.front();
    address.port = static_cast<uint16_t>(port);
    result = host::net::Connect(fd, address);
    // Not waited for: the connection completes while frames go on.
    if (result < 0 && host::net::LastError() == EINPROGRESS) result = 0;
  }
  if (result < 0) {
    ErrorConsole->Output("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", host, port, result,
                         host::net::LastError());
    host::net::Close(fd);
    return false;
  }
  socket = fd;
  return true;
}

void NetworkManager::DestroySocket() {
  host::net::Close(socket);
  socket = -1;
  // What the old connection left is no part of the next one's stream.
  pending_.clear();
  backlog_ = false;
}

int32_t NetworkManager::Send(const char* data, int32_t length) {
  if (socket < 0 || length < 0) return -1;
  frame_.resize(static_cast<size_t>(length) + 4);
  const auto n = static_cast<uint32_t>(length);
  frame_[0] = static_cast<uint8_t>(n);
  frame_[1] = static_cast<uint8_t>(n >> 8);
  frame_[2] = static_cast<uint8_t>(n >> 16);
  frame_[3] = static_cast<uint8_t>(n >> 24);
  if (length > 0) memcpy(frame_.data() + 4, data, static_cast<size_t>(length));
  const int32_t result = host::net::Send(socket, frame_.data(), length + 4);
  if (result < 0) ErrorConsole->Output("Error sending packet. Error code: %i!\n", result);
  if (result < 0 || result == length + 4) return result;
  // Part of a frame went: the companion would take what follows for its
  // rest. The link goes, and starts again at the next ping.
  ErrorConsole->Output("Error sending packet. Error code: %i!\n", -1);
  DestroySocket();
  return -1;
}

void NetworkManager::Process(int64_t now) {
  if (now - lastPing >= pingInterval) {
    lastPing = now;
    Connect();
    // A connection that failed or was closed shows here, and is made again
    // at the next ping time.
    if (socket >= 0 && Send(kPing, 16) < 0) DestroySocket();
  }
  if (socket < 0) return;
  // What the last poll's budget left goes first; nothing new is read
  // before it has.
  const bool resumed = backlog_;
  backlog_ = false;
  if (!resumed) {
    if (host::net::BytesAvailable(socket) == 0) return;
    pending_.clear();
  }
  chunk_.resize(static_cast<size_t>(bufferSize));
  int32_t handled = 0;
  int64_t read = 0;
  for (;;) {
    size_t at = 0;
    while (pending_.size() - at >= 4) {
      // A companion that sends without end must not hold the game in one
      // frame: the rest waits here, and in the system's buffers.
      if (handled == kMessagesPerRead) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
        backlog_ = true;
        return;
      }
      const uint8_t* p = pending_.data() + at;
      const uint32_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
      // A length no frame can have: the stream has lost its framing, so the
      // link starts again at the next ping. Longer frames than one read are
      // put together from the reads of this poll.
      if (length >= kLengthLimit) {
        ErrorConsole->Output("NetworkManager::Process, message of %u bytes is too long, dropping the link.\n", length);
        DestroySocket();
        return;
      }
      if (pending_.size() - at - 4 < length) break;
      const std::string text(reinterpret_cast<const char*>(p + 4), length);
      ErrorConsole->Output("NetworkManager::Process, processing message of %i bytes: %s.\n",
                           static_cast<int32_t>(length), text.c_str());
      at += 4 + length;
      ++handled;
      HandleMessage(text.c_str());
      if (socket < 0) return;
    }
    // What was cut goes; an unfinished message waits for the next receive.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    if (read >= kBytesPerRead) {
      backlog_ = true;
      return;
    }
    const int32_t got = host::net::Receive(socket, chunk_.data(), bufferSize);
    ErrorConsole->Output("NetworkManager::Process, read %i bytes.\n", got);
    if (got <= 0) break;
    read += got;
    pending_.insert(pending_.end(), chunk_.begin(), chunk_.begin() + got);
  }
  // A message not whole by now is lost with whatever follows it.
  pending_.clear();
}

void NetworkManager::HandleMessage(const char* text) {
  RValue message;
  SetRValueUndefined(&message);
  if (!ParseJsonToRValue(&message, text)) {
    FreeRValue(&message);
    QVError("JSON parse error of packet.");
    return;
  }
  if (GetRValueKind(&message) != VALUE_OBJECT || message.pObj == nullptr) {
    FreeRValue(&message);
    QVError("Unsupported structure of packet.");
    return;
  }
  const RValue* type = QVObjectBase::FindMember(message.pObj, "type");
  const RValue* value = QVObjectBase::FindMember(message.pObj, "value");
  RValue none;
  SetRValueUndefined(&none);
  const char* kind = type != nullptr && GetRValueKind(type) == VALUE_STRING && type->pRefString != nullptr
                         ? type->pRefString->Text()
                         : nullptr;
  if (kind != nullptr) {
    if (strcmp(kind, "config_update") == 0) {
      WallpaperConfig_Apply(value != nullptr ? value : &none);
    } else if (strcmp(kind, "config_reset") == 0) {
      WallpaperConfig_Reset();
    } else if (strcmp(kind, "connected") == 0) {
      if (value != nullptr) WallpaperConfig_Apply(value);
      Wallpaper_SendDefinition();
      Wallpaper_SendConfig();
      Wallpaper_SendSubscriptions();
    } else if (strcmp(kind, "subscription_data") == 0) {
      WallpaperSubscriptionData_Apply(value != nullptr ? value : &none);
    }
  }
  FreeRValue(&message);
}
