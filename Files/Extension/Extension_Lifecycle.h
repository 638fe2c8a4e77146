#pragma once
// The start and end of the game's extensions: preparation right after the
// "EXTN" chunk is read, initialisation at game start, finalisation at game end.

// Loads every declared library (not the maker's own built-in extension, not
// script files), defines its functions, fills the binding tables and calls
// each library's QVExtensionInitialise with a fresh interface table.
void Extension_Prepare();
// False when an extension could not start; the game then does not start.
bool Extension_Initialize();
// False when an extension could not be finalised.
bool Extension_Finalize();
// The binding tables and the extension records (shutdown, tests).
void Extension_FreeAll();

// Replaces both steps (tests); null restores the real ones.
struct ExtensionLifecycle {
  bool (*initialize)();
  bool (*finalize)();
};
void Extension_SetLifecycle(const ExtensionLifecycle* lifecycle);
