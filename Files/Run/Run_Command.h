#pragma once
// Commands of the runner that scripts reach through builtins.

// Saves the current screen (the display size of the shared runner block)
// as a PNG file under the name.
void Command_ScreenShot(const char* name);
