#pragma once
// Recording stand-ins for the host's page-texture hooks (defined in
// PageHooks_test.cpp): each page made gets a marker as its renderer object.
#include <string>
#include <vector>

struct spAtlasPage;

namespace skeltest {

struct CreatedPage {
  std::string name, path;
  int width, height;  // as the hook found them
  bool pma;
};

struct PageHookLog {
  std::vector<CreatedPage> created;
  std::vector<std::string> disposed;  // page names, in call order
  int unmarkedDisposals = 0;  // pages without the marker at disposal
  int forceWidth = 0, forceHeight = 0;  // when set, the hook replaces the page size, as a host may
};

// Cleared by each test that reads it.
PageHookLog& Hooks();

}  // namespace skeltest
