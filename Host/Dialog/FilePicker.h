#pragma once
// The runner's own open and save pickers: a folder listing (folders, then the
// files the chosen filter lets through), the folder's path, a name field and
// OK/Cancel. Enter takes the name (a folder name or ".." opens that folder),
// Escape cancels; a save over an existing file asks first. Drawn like the text dialogs; main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Host/Dialog/DialogWindow.h"
#include "Host/Dialog/FileFilter.h"

namespace host::dialog {

struct FilePickerRequest {
  bool save = false;
  std::string filter;
  std::string name;  // proposed file name
  std::string folder;  // "" for the current folder
  std::string title;  // "" for "Open" or "Save As"
};

enum class FilePickerState { Open, Chosen, Cancelled, Unavailable };

class FilePicker {
 public:
  bool Open(const FilePickerRequest& desc);
  void Close() { window_.Close(); }
  bool IsOpen() const { return window_.IsOpen(); }
  uint32_t WindowId() const { return window_.WindowId(); }
  FilePickerState Step();
  // The chosen file's full path once Chosen.
  const std::string& Path() const { return path_; }
  const std::string& Folder() const { return folder_; }

 private:
  void Enter(const std::string& folder);
  // Enter in the name field or OK: a folder opens, a file finishes.
  void Take();
  void AskReplace();

  DialogWindow window_;
  FilePickerRequest desc_;
  std::vector<FileFilterEntry> filters_;
  std::string extension_;
  int filterIndex_ = 0;
  std::string folder_;
  std::vector<FolderEntry> listing_;
  int selected_ = -1;
  static constexpr int kNameBytes = 4096;
  char name_[kNameBytes] = {};
  bool focusName_ = true;
  // A save over an existing file waits for Yes (Enter) or No (Escape).
  std::string replacing_;
  std::string path_;
  FilePickerState state_ = FilePickerState::Open;
};

// Runs the picker until it is answered, pumping events itself.
FilePickerState RunFilePickerModal(const FilePickerRequest& desc, std::string* path);

}  // namespace host::dialog
