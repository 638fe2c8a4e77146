#pragma once
// A small window of its own for the dialogs that take typed text: one line of
// input, or a user name with a masked password. Drawn with Dear ImGui on an
// OpenGL context of its own; the context that was current before (the game's)
// is made current again after every frame. Main thread only.
#include <cstdint>
#include <string>

#include "Host/Dialog/DialogWindow.h"

namespace host::dialog {

struct TextDialogRequest {
  std::string title;
  std::string prompt;
  bool login = false;  // two edits: user name and a masked password
  std::string first;  // the edit's default (the user name for a login)
  std::string second;  // the password default (login only)
};

// Unavailable: the window could not be opened (no video system or GL).
enum class TextDialogState { Open, Confirmed, Cancelled, Unavailable };

class TextDialog {
 public:
  TextDialog() = default;
  ~TextDialog();
  TextDialog(const TextDialog&) = delete;
  TextDialog& operator=(const TextDialog&) = delete;

  // Opens the window; false (nothing open) without a video system or GL.
  bool Open(const TextDialogRequest& desc);
  bool IsOpen() const { return window_.IsOpen(); }
  // The window's id for event routing (0 when closed).
  uint32_t WindowId() const { return window_.WindowId(); }
  // Draws one frame. Enter or OK confirms, Escape or Cancel refuses; the
  // window closes itself then and the texts keep the answer.
  TextDialogState Step();
  void Close();

  const std::string& First() const { return first_; }
  const std::string& Second() const { return second_; }

 private:
  void Finish(TextDialogState state);

  DialogWindow window_;
  TextDialogRequest desc_;
  // Room for 4,096 UTF-16 units in UTF-8 and a terminator.
  static constexpr int kEditBytes = 4096 * 3 + 1;
  char firstEdit_[kEditBytes] = {};
  char secondEdit_[kEditBytes] = {};
  std::string first_, second_;
  TextDialogState state_ = TextDialogState::Open;
};

// Runs the dialog until it is answered, pumping events itself; a quit asked
// for meanwhile is put back in the queue afterwards.
TextDialogState RunTextDialogModal(const TextDialogRequest& desc, std::string* first, std::string* second);

}  // namespace host::dialog
