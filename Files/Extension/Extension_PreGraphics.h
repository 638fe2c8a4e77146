#pragma once
// The library an options file names to run before graphics start.

// Loads the library (the name as given, then with ".so") and calls its
// "PreGraphicsInitialisation" export with the argument text.
void Extension_PreGraphicsInit(const char* libraryName, const char* argument);
