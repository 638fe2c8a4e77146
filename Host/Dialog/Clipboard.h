#pragma once
// The system clipboard's text. Without a video system (headless runs,
// tests) the text is kept in the process, so copy and paste still meet.
#include <string>

namespace host::dialog {

bool ClipboardHasText();
// "" when there is none or it cannot be read.
std::string ClipboardText();
// An empty text empties the clipboard.
void SetClipboardText(const std::string& text);

}  // namespace host::dialog
