/*
 * Keeps the shell state and pairs each public text pointer with a private owned copy, which the
 * setters replace and free; a reader must fetch the global again after a set.
 */
#include "Files/Run/Run_Main.h"

#include <cstring>

#include "Platform/MemoryManager.h"

RunState g_RunState;

const char* g_WindowCaption = "";
const char* g_GameFilePath = "";

namespace {

char* s_WindowCaptionCopy = nullptr;
char* s_GameFilePathCopy = nullptr;

void ReplaceText(char*& copy, const char*& text, const char* newText) {
  char* old = copy;
  copy = MemoryManager::StrDup(newText);
  text = copy != nullptr ? copy : "";
  // Freed last: the new text may be the old one.
  if (old != nullptr) MemoryManager::Free(old);
}

}  // namespace

void SetWindowCaption(const char* caption) { ReplaceText(s_WindowCaptionCopy, g_WindowCaption, caption); }
void SetGameFilePath(const char* path) { ReplaceText(s_GameFilePathCopy, g_GameFilePath, path); }

void RunState_Reset() {
  // Assigned in place, so the FrameStats reference, bound to a member of this record, stays valid.
  g_RunState = RunState{};
  g_FrameCount = 0;
  SetWindowCaption(nullptr);
  SetGameFilePath(nullptr);
}
