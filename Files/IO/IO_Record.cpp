#include "Files/IO/IO_Record.h"

#include "Files/Base/Console.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Pointer.h"

InputRecordState g_InputRecord;

void IO_Init(const char* fileName, bool record, bool playback) {
  IO_End();
  IO_Clear();
  IO_ClearTouchPointers();
  if (!record && !playback) return;
  const char* name = fileName != nullptr ? fileName : "";
  g_InputRecord.file = fopen(name, playback ? "rb" : "w+b");
  if (g_InputRecord.file == nullptr) {
    ErrorConsole->Output("Unable to open the input %s file \"%s\"\n", playback ? "playback" : "recording", name);
    return;
  }
  g_InputRecord.playback = playback;
  g_InputRecord.recording = !playback;
}

void IO_End() {
  if (g_InputRecord.file != nullptr) fclose(g_InputRecord.file);
  g_InputRecord = InputRecordState{};
}
