// The texture loader run synchronously, and asynchronously up to the point
// where a job thread would read: group loads and unloads, the file names
// and the save area, failures, pending requests and the group status.
#include "Files/Graphics/Graphics_TextureLoad.h"

#include <gtest/gtest.h>

#include "support/TextureLoaderFixture.h"

namespace {

class TextureLoadTest : public test::TextureLoaderFixture {};

TEST_F(TextureLoadTest, DefaultGroupsAreRefusedWithTheirMessages) {
  const int32_t g = AddGroup("Default", kTextureGroupDefault, 1);
  EXPECT_TRUE(manager->LoadGroup(g, true, false));
  EXPECT_FALSE(manager->UnloadGroup(g));
  EXPECT_FALSE(manager->LoadGroup(7, true, false));
  EXPECT_FALSE(manager->UnloadGroupByName("nothing"));
  EXPECT_EQ(console.Text(),
            "TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with texturegroup_load() - \"Default\" "
            "is of type Default\n"
            "TextureLoadManager::UnloadGroup(): Texture group Default is in WAD and can't be unloaded\n"
            "TextureLoadManager::LoadGroup(): Texture group with index 7 not found\n"
            "TextureLoadManager::UnloadGroup(): Texture group nothing not found\n");
}

TEST_F(TextureLoadTest, ASynchronousLoadReadsTheGroupFilesAndPrefetchFetchesThem) {
  const int32_t g = AddGroup("Level", kTextureGroupDynamic, 2);
  folders.Put(folders.game / "Level_0.png", Png(8, 4));
  folders.Put(folders.game / "Level_1.png", Png(2, 2));
  EXPECT_EQ(manager->GetGroupStatus(g), 0);
  EXPECT_TRUE(manager->LoadGroup(g, false, false));
  EXPECT_EQ(manager->GetGroupStatus(g), 2);
  const CTexture& t = Texture(Group(g).textures[0]);
  ASSERT_NE(t.gpuObject, nullptr);
  EXPECT_EQ(t.width, 8);
  EXPECT_EQ(t.height, 4);
  EXPECT_FLOAT_EQ(t.reciprocalWidth, 1.0f / 8.0f);
  EXPECT_TRUE(t.gpuObject->sourceOwned);
  // Already loaded: no request; prefetch still makes the GPU objects.
  EXPECT_TRUE(manager->LoadGroup(g, false, false));
  EXPECT_TRUE(manager->LoadGroup(g, true, false));
  EXPECT_EQ(manager->GetGroupStatus(g), 3);
  EXPECT_TRUE(manager->UnloadGroup(g));
  EXPECT_EQ(t.gpuObject, nullptr);
  EXPECT_EQ(manager->GetGroupStatus(g), 0);
}

TEST_F(TextureLoadTest, FileNamesFollowTheGroupOrTheTextureAndTheSaveAreaWins) {
  const int32_t inFolder = AddGroup("Far", kTextureGroupDynamic, 1, "art", ".tex");
  const int32_t plain = AddGroup("Near", kTextureGroupDynamic, 1, "", "");
  folders.Put(folders.game / "art" / "Far_0.tex", Png(3, 3));
  folders.Put(folders.game / "Near_0", Png(4, 4));
  folders.Put(folders.save / "Near_0", Png(5, 5));
  EXPECT_TRUE(manager->LoadGroup(inFolder, false, false));
  EXPECT_TRUE(manager->LoadGroup(plain, false, false));
  EXPECT_EQ(Texture(Group(inFolder).textures[0]).width, 3);
  EXPECT_EQ(Texture(Group(plain).textures[0]).width, 5);
  // A texture outside any group is read from its page's own file.
  const int32_t loose = GR_Texture_AllocSlot();
  Texture(loose).inUse = 1;
  Texture(loose).pageNumber = 42;
  folders.Put(folders.game / "texture_42.qvtex", Png(6, 2));
  EXPECT_TRUE(manager->RequestTexture(loose, false, false));
  EXPECT_EQ(Texture(loose).width, 6);
}

TEST_F(TextureLoadTest, AMissingOrEmptyFileFailsTheTextureAndTheGroup) {
  g_TextureDebugLevel = 1;
  const int32_t g = AddGroup("Gone", kTextureGroupDynamic, 2);
  folders.Put(folders.game / "Gone_0.png", Png(2, 2));
  folders.Put(folders.game / "Gone_1.png", "");
  EXPECT_FALSE(manager->LoadGroup(g, false, false));
  EXPECT_EQ(Texture(Group(g).textures[1]).loadFailure, -1);
  EXPECT_EQ(Texture(Group(g).textures[1]).gpuObject, nullptr);
  EXPECT_EQ(Group(g).failed, 1);
  EXPECT_EQ(manager->GetGroupStatus(g), 0);
  EXPECT_NE(console.Text().find("Loaded texture - Gone_0.png - "), std::string::npos);
  // A file no decoder knows leaves its texture without pixels, and nothing breaks.
  const int32_t junk = AddGroup("Junk", kTextureGroupDynamic, 1);
  folders.Put(folders.game / "Junk_0.png", "not an image at all");
  EXPECT_FALSE(manager->LoadGroup(junk, false, false));
  EXPECT_EQ(Texture(Group(junk).textures[0]).gpuObject, nullptr);
  EXPECT_EQ(Group(junk).failed, 0);
}

TEST_F(TextureLoadTest, APendingRequestAnswersFalseAndTheStatusFollowsIt) {
  const int32_t g = AddGroup("Later", kTextureGroupDynamic, 1);
  // Asynchronous: the first step only queues the group and its textures.
  EXPECT_TRUE(manager->LoadGroup(g, true, true));
  EXPECT_EQ(manager->groupRequests.count, 1);
  EXPECT_EQ(manager->textureRequests.count, 1);
  EXPECT_EQ(manager->GetGroupStatus(g), 1);
  EXPECT_FALSE(manager->LoadGroup(g, true, true));
  EXPECT_EQ(manager->groupRequests.count, 1);
  // A request without prefetch does not match one that wants it, and the
  // other way round.
  EXPECT_NE(manager->FindPendingGroupRequest(g, false), -1);
  EXPECT_NE(manager->FindPendingGroupRequest(g, true), -1);
  // Loaded while still pending: 2; fetched: 3 even while pending.
  Group(g).loaded = 1;
  EXPECT_EQ(manager->GetGroupStatus(g), 2);
  Group(g).fetched = 1;
  EXPECT_EQ(manager->GetGroupStatus(g), 3);
  EXPECT_EQ(manager->GetGroupStatus(5), -1);
}

TEST_F(TextureLoadTest, CancellingAGroupEndsItsRequestsAtTheirNextStep) {
  const int32_t g = AddGroup("Stop", kTextureGroupDynamic, 2);
  ASSERT_TRUE(manager->LoadGroup(g, false, true));
  manager->CancelGroupRequests(g);
  for (int i = 0; i < 4 && (manager->textureRequests.count > 0 || manager->groupRequests.count > 0); ++i)
    manager->Update();
  EXPECT_EQ(manager->textureRequests.count, 0);
  EXPECT_EQ(manager->groupRequests.count, 0);
  EXPECT_EQ(manager->GetGroupStatus(g), 0);
  EXPECT_EQ(Texture(Group(g).textures[0]).loadFailure, 0);
  // Cancelling one texture also cancels its group's load.
  ASSERT_TRUE(manager->LoadGroup(g, false, true));
  manager->CancelTextureRequests(Group(g).textures[1]);
  EXPECT_EQ(manager->groupRequests.head->cancelled, 1);
  EXPECT_EQ(manager->textureRequests.head->cancelled, 0);
  EXPECT_EQ(manager->textureRequests.tail->cancelled, 1);
}

TEST_F(TextureLoadTest, DrawingATextureOfAnUnloadedGroupLoadsTheGroupOnce) {
  const int32_t g = AddGroup("Implicit", kTextureGroupDynamic, 2);
  folders.Put(folders.game / "Implicit_0.png", Png(2, 2));
  folders.Put(folders.game / "Implicit_1.png", Png(2, 2));
  const int32_t id = Group(g).textures[0];
  manager->SetAsynchronous(true);
  EXPECT_EQ(GR_Texture_GetForDraw(id, false, false, false, true), nullptr);
  EXPECT_EQ(GR_Texture_GetForDraw(id, false, false, false, true), nullptr);
  EXPECT_EQ(manager->groupRequests.count, 1);
  // Explicit mode: drawing starts nothing.
  manager->Reset();
  manager->Init();
  manager->SetImplicit(false);
  EXPECT_EQ(GR_Texture_GetForDraw(id, false, false, false, true), nullptr);
  EXPECT_EQ(manager->groupRequests.count, 0);
  // Synchronous draws of an on-demand texture load it at once.
  manager->SetAsynchronous(false);
  Texture(id).internalGroup = true;
  const CTexture* t = GR_Texture_GetForDraw(id, false, false, false, true);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->gpuObject, nullptr);
  EXPECT_EQ(t->borrowed, 0);
}

TEST_F(TextureLoadTest, RequestIdsWrapToZero) {
  std::atomic<int32_t> counter{INT32_MAX};
  EXPECT_EQ(TextureLoad_NextId(counter), INT32_MAX);
  EXPECT_EQ(TextureLoad_NextId(counter), 0);
  EXPECT_EQ(TextureLoad_NextId(counter), 1);
}

}  // namespace
