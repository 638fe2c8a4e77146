#pragma once
// The user's locale and the display's resolution as the system reports them.
#include <string>

namespace host::shell {

// Two-letter language and country codes: the system's first preferred
// locale, else the LANG variable, else "en" and "US".
void PreferredLocale(std::string* language, std::string* country);

// Dots per inch of the first display across (vertical false) or down; 96
// when the system cannot tell.
double DisplayDpi(bool vertical);

}  // namespace host::shell
