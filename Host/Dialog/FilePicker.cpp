#include "Host/Dialog/FilePicker.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "imgui.h"

namespace host::dialog {

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 400;

void CopyName(char* field, const std::string& text) {
  const size_t n = std::min(text.size(), static_cast<size_t>(4096 - 1));
  memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace

bool FilePicker::Open(const FilePickerRequest& desc) {
  Close();
  desc_ = desc;
  filters_ = ParseFileFilter(desc.filter);
  extension_ = desc.save ? DefaultFileExtension(desc.filter) : "";
  filterIndex_ = 0;
  path_.clear();
  replacing_.clear();
  state_ = FilePickerState::Open;
  std::error_code error;
  fs::path start = desc.folder.empty() ? fs::current_path(error) : fs::path(desc.folder);
  if (!fs::is_directory(start, error)) start = fs::current_path(error);
  Enter(start.string());
  CopyName(name_, desc.name);
  focusName_ = true;
  const std::string title = !desc.title.empty() ? desc.title : desc.save ? "Save As" : "Open";
  return window_.Open(title.c_str(), kWidth, kHeight);
}

void FilePicker::Enter(const std::string& folder) {
  std::error_code error;
  fs::path absolute = fs::weakly_canonical(fs::absolute(folder, error), error);
  folder_ = absolute.empty() ? folder : absolute.string();
  listing_ = ListFolder(folder_, filters_[filterIndex_].patterns);
  selected_ = -1;
  name_[0] = '\0';
  focusName_ = true;
}

void FilePicker::Take() {
  const std::string name = name_;
  if (name.empty()) return;
  std::error_code error;
  const fs::path target = fs::path(folder_) / name;
  if (name == ".." || fs::is_directory(target, error)) {
    Enter((name == ".." ? fs::path(folder_).parent_path() : target).string());
    return;
  }
  fs::path chosen = target.lexically_normal();
  if (desc_.save) {
    if (!extension_.empty() && !chosen.has_extension()) chosen += "." + extension_;
    if (fs::exists(chosen, error)) {
      replacing_ = chosen.string();
      return;
    }
  } else if (!fs::is_regular_file(chosen, error)) {
    return;  // an open picker takes only files that exist
  }
  path_ = chosen.string();
  state_ = FilePickerState::Chosen;
}

void FilePicker::AskReplace() {
  ImGui::PushTextWrapPos(0.0f);
  ImGui::Text("%s already exists.\nDo you want to replace it?", replacing_.c_str());
  ImGui::PopTextWrapPos();
  bool yes = ImGui::Button("Yes", ImVec2(80, 0));
  ImGui::SameLine();
  bool no = ImGui::Button("No", ImVec2(80, 0));
  yes |= ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
  no |= ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  if (yes) {
    path_ = replacing_;
    state_ = FilePickerState::Chosen;
  } else if (no) {
    replacing_.clear();
    focusName_ = true;
  }
}

FilePickerState FilePicker::Step() {
  if (!window_.IsOpen()) return state_;
  window_.BeginFrame();
  if (!replacing_.empty()) {
    AskReplace();
    window_.EndFrame(0);
    if (state_ != FilePickerState::Open) Close();
    return state_;
  }
  bool take = false;
  bool cancel = false;
  ImGui::TextUnformatted(folder_.c_str());
  if (filters_.size() > 1) {
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::BeginCombo("##filter", filters_[filterIndex_].label.c_str())) {
      for (int i = 0; i < static_cast<int>(filters_.size()); ++i) {
        if (ImGui::Selectable(filters_[i].label.c_str(), i == filterIndex_) && i != filterIndex_) {
          filterIndex_ = i;
          listing_ = ListFolder(folder_, filters_[i].patterns);
          selected_ = -1;
        }
      }
      ImGui::EndCombo();
    }
  }
  const float below = ImGui::GetFrameHeightWithSpacing() * 2 + ImGui::GetStyle().WindowPadding.y;
  std::string open;  // a folder double-clicked in the listing
  if (ImGui::BeginListBox("##listing", ImVec2(-1.0f, -below))) {
    for (int i = 0; i < static_cast<int>(listing_.size()); ++i) {
      const FolderEntry& entry = listing_[i];
      const std::string label = entry.folder ? "[" + entry.name + "]" : entry.name;
      ImGui::PushID(i);
      if (ImGui::Selectable(label.c_str(), i == selected_, ImGuiSelectableFlags_AllowDoubleClick)) {
        selected_ = i;
        if (!entry.folder) CopyName(name_, entry.name);
        if (ImGui::IsMouseDoubleClicked(0)) {
          if (entry.folder) open = entry.name;
          else take = true;
        }
      }
      ImGui::PopID();
    }
    ImGui::EndListBox();
  }
  if (focusName_) ImGui::SetKeyboardFocusHere();
  focusName_ = false;
  ImGui::SetNextItemWidth(-1.0f);
  take |= ImGui::InputText("##name", name_, kNameBytes, ImGuiInputTextFlags_EnterReturnsTrue);
  take |= ImGui::Button("OK", ImVec2(80, 0));
  ImGui::SameLine();
  cancel |= ImGui::Button("Cancel", ImVec2(80, 0));
  cancel |= ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  window_.EndFrame(0);
  if (!open.empty()) {
    CopyName(name_, open);
    take = true;
  }
  if (cancel) {
    state_ = FilePickerState::Cancelled;
  } else if (take) {
    Take();
    // Enter leaves the field: it gets the keys again for another try.
    focusName_ = true;
  }
  if (state_ != FilePickerState::Open) Close();
  return state_;
}

FilePickerState RunFilePickerModal(const FilePickerRequest& desc, std::string* path) {
  FilePicker picker;
  if (!picker.Open(desc)) return FilePickerState::Unavailable;
  bool quitAsked = false;
  FilePickerState state = FilePickerState::Open;
  while (state == FilePickerState::Open) {
    PumpModalDialog(&quitAsked);
    state = picker.Step();
  }
  RepostQuit(quitAsked);
  if (path != nullptr) *path = picker.Path();
  return state;
}

}  // namespace host::dialog
