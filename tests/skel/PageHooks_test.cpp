/*
 * Keeps one log for the whole test program of the page textures that get requested and disposed,
 * and tags pages with the address of a private marker.
 */
#include "PageHooks.h"

#include "skel/Atlas.h"

namespace skeltest {

PageHookLog& Hooks() {
  static PageHookLog log;
  return log;
}

}  // namespace skeltest

namespace {
int g_marker;
}

void _spAtlasPage_createTexture(spAtlasPage* page, const char* path) {
  auto& log = skeltest::Hooks();
  // Logged before any forced size is applied.
  log.created.push_back({page->name, path, page->width, page->height, page->pma});
  page->rendererObject = &g_marker;
  if (log.forceWidth) {
    page->width = log.forceWidth;
    page->height = log.forceHeight;
  }
}

void _spAtlasPage_disposeTexture(spAtlasPage* page) {
  auto& log = skeltest::Hooks();
  log.disposed.push_back(page->name);
  if (page->rendererObject != &g_marker) log.unmarkedDisposals++;
  page->rendererObject = nullptr;
}
