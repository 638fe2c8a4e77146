/*
 * Answers questions about the machine's interfaces from a fresh getifaddrs list on each call, and
 * notices changes through one netlink socket shared by the whole process. DrainInterfaceChanges
 * answers false until WatchInterfaceChanges has opened that socket, and it tells only that
 * something changed, not what.
 */
#include "Host/Net/Interfaces.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace host::net {

// The list holds one entry per address, so an interface can turn up more than once: indexes 3, 2,
// 3 end as 2, 3. A failed query gives the same empty result as no match.
std::vector<uint32_t> LinkLocalIPv6Interfaces() {
  std::vector<uint32_t> found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET6) continue;
    const auto* address = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
    if (!IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr)) continue;
    const uint32_t index = if_nametoindex(a->ifa_name);
    if (index != 0) found.push_back(index);
  }
  freeifaddrs(list);
  // unique drops only neighbouring equals, so the sort comes first.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

bool HasActiveInterface() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (const ifaddrs* a = list; a != nullptr && !up; a = a->ifa_next) {
    if (a->ifa_addr == nullptr) continue;
    const int family = a->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    up = (a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_LOOPBACK) == 0;
  }
  freeifaddrs(list);
  return up;
}

namespace {
std::atomic<int> g_watch{-1};
}

int32_t WatchInterfaceChanges() {
  if (g_watch.load() >= 0) return 0;
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return errno;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV6_IFADDR;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    // Kept before close, which may overwrite errno.
    const int error = errno;
    close(fd);
    return error;
  }
  // When two threads open at once, the first to store its socket wins and the other closes its
  // own; both answer 0.
  int expected = -1;
  if (!g_watch.compare_exchange_strong(expected, fd)) close(fd);
  return 0;
}

bool DrainInterfaceChanges() {
  const int fd = g_watch.load();
  if (fd < 0) return false;
  bool changed = false;
  char buffer[4096];
  while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) changed = true;
  return changed;
}

}  // namespace host::net
