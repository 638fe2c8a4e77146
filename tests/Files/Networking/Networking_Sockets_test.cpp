#include "Files/Networking/Networking_Sockets.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(NetworkInterfaces, TheChangeFlagIsTakenOnceAndTheSetRebuilt) {
  g_NetworkInterfaces = {999999};
  g_NetworkInterfacesChanged.store(0);
  EXPECT_FALSE(Network_RefreshInterfaces());
  EXPECT_EQ(g_NetworkInterfaces, std::vector<uint32_t>{999999});  // kept without a change
  g_NetworkInterfacesChanged.store(1);
  EXPECT_TRUE(Network_RefreshInterfaces());
  EXPECT_EQ(g_NetworkInterfacesChanged.load(), 0);
  EXPECT_FALSE(Network_RefreshInterfaces());
  // Rebuilt from the machine: sorted, each once, never the stale entry.
  EXPECT_TRUE(std::is_sorted(g_NetworkInterfaces.begin(), g_NetworkInterfaces.end()));
  EXPECT_EQ(std::adjacent_find(g_NetworkInterfaces.begin(), g_NetworkInterfaces.end()), g_NetworkInterfaces.end());
  EXPECT_EQ(std::count(g_NetworkInterfaces.begin(), g_NetworkInterfaces.end(), 999999u), 0);
  g_NetworkInterfaces.clear();
}

}  // namespace
