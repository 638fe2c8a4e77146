#include "Host/Shell/Url.h"

#include <SDL2/SDL.h>

#include <atomic>

namespace host::shell {

namespace {

bool SystemOpen(const char* url) { return url != nullptr && SDL_OpenURL(url) == 0; }

std::atomic<UrlOpener> s_Opener{&SystemOpen};

}  // namespace

bool OpenUrl(const char* url) { return s_Opener.load()(url); }

void SetUrlOpener(UrlOpener opener) { s_Opener.store(opener != nullptr ? opener : &SystemOpen); }

}  // namespace host::shell
