#pragma once
// Texture groups and their loader on the recording GPU: a game folder with
// a save area, groups made in place (their textures package pages without
// pixels), image files written where a group's files are looked for, and the
// loader emptied before and after each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureGroup.h"
#include "Files/Graphics/Graphics_TextureLoad.h"
#include "support/GameFolders.h"
#include "support/GraphicsFixture.h"
#include "support/ImageFiles.h"

namespace test {

class TextureLoaderFixture : public GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    manager = TextureLoadManager_Create();
    manager->Reset();
    manager->Init();
    g_TextureDebugLevel = 0;
    console.Clear();
  }
  void TearDown() override {
    manager->Reset();
    TextureGroup_FreeAll();
    g_TextureDebugLevel = 0;
    GraphicsFixture::TearDown();
  }

  // A group of `pages` package pages without pixels; its index.
  int32_t AddGroup(const char* name, int32_t kind, int32_t pages, const char* directory = nullptr,
                   const char* extension = ".png") {
    TextureGroup g;
    g.name = name;
    g.kind = kind;
    g.directory = directory;
    g.extension = extension;
    g.inUse = 1;
    g.loaded = kind == kTextureGroupDefault ? 1 : 0;
    const auto index = static_cast<int32_t>(g_TextureGroups.groups.size());
    for (int32_t i = 0; i < pages; ++i) {
      const int32_t id = GR_Texture_AllocSlot();
      CTexture& t = g_Textures.entries[static_cast<size_t>(id)];
      t.inUse = 1;
      t.pageNumber = id;
      t.fileIndex = i;
      t.textureGroup = index;
      g.textures.push_back(id);
    }
    g_TextureGroups.groups.push_back(g);
    g_TextureGroups.usedCount = g_TextureGroups.count();
    return index;
  }
  // A w x h PNG of one colour.
  static std::string Png(int32_t w, int32_t h, uint32_t colour = 0xFF0000FFu) {
    const std::vector<uint8_t> bytes = PngFile(std::vector<uint32_t>(static_cast<size_t>(w * h), colour), w, h);
    return std::string(bytes.begin(), bytes.end());
  }
  static CTexture& Texture(int32_t id) { return g_Textures.entries[static_cast<size_t>(id)]; }
  static TextureGroup& Group(int32_t index) { return g_TextureGroups.groups[static_cast<size_t>(index)]; }

  ScratchGameFolders folders;
  TextureLoadManager* manager = nullptr;
};

}  // namespace test
