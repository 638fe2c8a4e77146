#include "Host/Net/Socket.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace host::net {

int32_t TcpConnect(const char* host, int32_t port, int32_t* error) {
  *error = 0;
  char service[16];
  snprintf(service, sizeof service, "%d", port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host, service, &hints, &found);
  if (rc != 0) {
    *error = rc == EAI_SYSTEM ? errno : ENOENT;
    return -1;
  }
  int32_t fd = -1;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      *error = errno;
      continue;
    }
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    *error = errno;
    ::close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd >= 0) *error = 0;
  return fd;
}

void Close(int32_t socket) {
  if (socket >= 0) ::close(socket);
}

}  // namespace host::net
