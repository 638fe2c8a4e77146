#include "Files/IO/IO_KeyEvents.h"

#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"

void HandleKeyboard(int32_t key) { Object_RunEventPass(EVENT_KEYBOARD, key, EventPass_Begin()); }
void HandleKeyPress(int32_t key) { Object_RunEventPass(EVENT_KEYPRESS, key, EventPass_Begin()); }
void HandleKeyRelease(int32_t key) { Object_RunEventPass(EVENT_KEYRELEASE, key, EventPass_Begin()); }
