#include "Host/Dialog/TextDialog.h"

#include <algorithm>
#include <cstring>

#include "imgui.h"

namespace host::dialog {

namespace {

constexpr int kWidth = 480;
constexpr int kInitialHeight = 120;

void CopyBounded(char* edit, int size, const std::string& text) {
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  memcpy(edit, text.data(), n);
  edit[n] = '\0';
}

}  // namespace

TextDialog::~TextDialog() { Close(); }

bool TextDialog::Open(const TextDialogRequest& desc) {
  Close();
  desc_ = desc;
  CopyBounded(firstEdit_, kEditBytes, desc.first);
  CopyBounded(secondEdit_, kEditBytes, desc.second);
  first_.clear();
  second_.clear();
  state_ = TextDialogState::Open;
  return window_.Open(desc.title.c_str(), kWidth, kInitialHeight);
}

void TextDialog::Close() { window_.Close(); }

void TextDialog::Finish(TextDialogState state) {
  state_ = state;
  if (state == TextDialogState::Confirmed) {
    first_ = firstEdit_;
    second_ = secondEdit_;
  }
}

TextDialogState TextDialog::Step() {
  if (!window_.IsOpen()) return state_;
  const bool firstFrame = window_.Frames() == 0;
  window_.BeginFrame();
  bool confirm = false;
  bool cancel = false;
  if (!desc_.login) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(desc_.prompt.c_str());
    ImGui::PopTextWrapPos();
    if (firstFrame) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-1.0f);
    confirm |= ImGui::InputText("##edit", firstEdit_, kEditBytes, ImGuiInputTextFlags_EnterReturnsTrue);
  } else {
    const float column = ImGui::CalcTextSize("Username").x + ImGui::GetStyle().ItemSpacing.x * 2;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Username");
    ImGui::SameLine(column);
    if (firstFrame) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-1.0f);
    confirm |= ImGui::InputText("##user", firstEdit_, kEditBytes, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Password");
    ImGui::SameLine(column);
    ImGui::SetNextItemWidth(-1.0f);
    confirm |= ImGui::InputText("##password", secondEdit_, kEditBytes,
                                ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_Password);
  }
  confirm |= ImGui::Button("OK", ImVec2(80, 0));
  ImGui::SameLine();
  cancel |= ImGui::Button("Cancel", ImVec2(80, 0));
  cancel |= ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  // The window follows the prompt's height, as the text's lines need.
  const int wanted = static_cast<int>(ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y);
  window_.EndFrame(wanted);
  if (confirm) Finish(TextDialogState::Confirmed);
  else if (cancel) Finish(TextDialogState::Cancelled);
  if (state_ != TextDialogState::Open) Close();
  return state_;
}

TextDialogState RunTextDialogModal(const TextDialogRequest& desc, std::string* first, std::string* second) {
  TextDialog dialog;
  if (!dialog.Open(desc)) return TextDialogState::Unavailable;
  bool quitAsked = false;
  TextDialogState state = TextDialogState::Open;
  while (state == TextDialogState::Open) {
    PumpModalDialog(&quitAsked);
    state = dialog.Step();
  }
  RepostQuit(quitAsked);
  if (first != nullptr) *first = dialog.First();
  if (second != nullptr) *second = dialog.Second();
  return state;
}

}  // namespace host::dialog
