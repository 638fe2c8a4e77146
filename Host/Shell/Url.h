#pragma once
// Opening an address with the user's default handler (browser, mail, files).
namespace host::shell {

// False when the system could not hand the address on.
bool OpenUrl(const char* url);

// Tests record the addresses instead of starting a browser; null restores
// the system's opener.
using UrlOpener = bool (*)(const char* url);
void SetUrlOpener(UrlOpener opener);

}  // namespace host::shell
