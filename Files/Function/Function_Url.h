#pragma once
// url_open and its variants: names of saved or included files become file
// addresses, two schemes are refused, everything else goes to the system's
// opener.
#include <string>

// The address as the opener receives it: backslashes made forward slashes
// and doubled slashes collapsed, except the two after a scheme's colon (and
// the third of a file address with an empty host).
std::string Url_Normalise(const char* url);
// 0 when the opener took the address, 1 on failure (reported on the error
// console).
double OpenURL(const char* url);

void Url_RegisterFunctions();
