/*
 * Draws the "TextureGroup" debug window: the loader's switches, then a table of texture groups
 * with their status and a button to load or unload them. Switches and buttons act on the texture
 * load manager at once, and each row asks it for the group's status in every frame drawn. The view
 * itself keeps a prefetch flag per group index, which FollowGroupCount must size before the rows
 * read it.
 */
#include <imgui.h>

#include <cstring>

#include "Files/Debug/Overlay/Overlay_Views.h"
#include "Files/Graphics/Graphics_TextureGroup.h"
#include "Files/Graphics/Graphics_TextureLoad.h"

const char* TextureGroupsView_StatusText(int32_t status) {
  switch (status) {
    case 0: return "Unloaded";
    case 1: return "Loading";
    case 2: return "Loaded";
    case 3: return "Fetched";
    default: return "Unknown";
  }
}

bool TextureGroupsView_Lists(const char* groupName) {
  // The length has to match the prefix. Groups without a name are left out too.
  return groupName != nullptr && std::strncmp(groupName, "__QV__", 6) != 0;
}

void TextureGroupsView::FollowGroupCount(int32_t count) {
  // Added entries start at 1, so prefetch is on for new groups: going from 3 to 5 keeps the first
  // three flags and sets the other two.
  if (count >= 0 && static_cast<size_t>(count) != prefetch.size()) prefetch.resize(size_t(count), 1);
}

void TextureGroupsView::Draw() {
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
  if (!ImGui::Begin("TextureGroup", &open)) {
    AfterWindow();
    // ImGui wants End after Begin even when Begin returns false.
    ImGui::End();
    return;
  }
  TextureLoadManager* manager = g_TextureLoadManager;
  if (manager != nullptr) {
    bool autoload = manager->implicit != 0, async = manager->asynchronous != 0;
    if (ImGui::Checkbox("Autoload textures", &autoload)) manager->SetImplicit(autoload);
    if (ImGui::Checkbox("Async textures", &async)) manager->SetAsynchronous(async);
    ImGui::Text("Default Sprite : %d", manager->defaultSprite);
  }
  constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                     ImGuiTableFlags_Hideable | ImGuiTableFlags_BordersOuterH |
                                     ImGuiTableFlags_BordersV | ImGuiTableFlags_SizingFixedFit;
  static_assert(kFlags == 0x2707);
  if (ImGui::BeginTable("Texture Groups", 4, kFlags, ImVec2(0, 0))) {
    ImGui::TableSetupColumn("Name  ");
    ImGui::TableSetupColumn("Status");
    ImGui::TableHeadersRow();
    FollowGroupCount(g_TextureGroups.count());
    // Without a manager the table shows just its header.
    for (int32_t i = 0; i < g_TextureGroups.count() && manager != nullptr; ++i) {
      const TextureGroup& group = g_TextureGroups.groups[size_t(i)];
      if (!TextureGroupsView_Lists(group.name)) continue;
      // The rows share the labels "prefetch", "Load" and "Unload", so the index is what keeps
      // their ImGui ids apart.
      ImGui::PushID(i);
      const int32_t status = manager->GetGroupStatus(i);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::Text("%s", group.name);
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(TextureGroupsView_StatusText(status));
      ImGui::TableNextColumn();
      bool flag = prefetch[size_t(i)] != 0;
      if (ImGui::Checkbox("prefetch", &flag)) prefetch[size_t(i)] = flag ? 1 : 0;
      ImGui::TableNextColumn();
      // A group that is loading, or whose status is unknown, gets no button.
      if (status == 0) {
        if (ImGui::Button("Load")) manager->LoadGroup(i, prefetch[size_t(i)] != 0, manager->asynchronous != 0);
      } else if (status == 2 || status == 3) {
        if (ImGui::Button("Unload")) manager->UnloadGroup(i);
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  AfterWindow();
  ImGui::End();
}
