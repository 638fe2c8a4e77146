#pragma once
// The start and end of the game's native extensions, around the game's run.

// False when an extension could not start; the game then does not start.
bool Extension_Initialize();
// False when an extension could not be finalised.
bool Extension_Finalize();

// Replaces both steps (tests); null restores the plain ones, which succeed
// because no native extension library is loaded on this platform.
struct ExtensionLifecycle {
  bool (*initialize)();
  bool (*finalize)();
};
void Extension_SetLifecycle(const ExtensionLifecycle* lifecycle);
