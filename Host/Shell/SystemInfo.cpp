#include "Host/Shell/SystemInfo.h"

#include <SDL2/SDL.h>

#include <cstdlib>

namespace host::shell {

namespace {

// "de_AT.UTF-8" -> "de", "AT"; parts that are missing stay as they were.
void FromLangVariable(const char* lang, std::string* language, std::string* country) {
  if (lang == nullptr || lang[0] == '\0' || lang[0] == 'C' || lang[0] == '.') return;
  const std::string text(lang);
  const size_t end = text.find_first_of("_.@");
  *language = text.substr(0, end);
  if (end != std::string::npos && text[end] == '_') {
    const size_t stop = text.find_first_of(".@", end + 1);
    *country = text.substr(end + 1, stop == std::string::npos ? std::string::npos : stop - end - 1);
  }
}

}  // namespace

void PreferredLocale(std::string* language, std::string* country) {
  *language = "en";
  *country = "US";
  SDL_Locale* locales = SDL_GetPreferredLocales();
  if (locales != nullptr && locales[0].language != nullptr) {
    *language = locales[0].language;
    if (locales[0].country != nullptr) *country = locales[0].country;
    SDL_free(locales);
    return;
  }
  if (locales != nullptr) SDL_free(locales);
  FromLangVariable(getenv("LANG"), language, country);
}

double DisplayDpi(bool vertical) {
  float horizontal = 0.0f, down = 0.0f;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDisplayDPI(0, nullptr, &horizontal, &down) != 0) return 96.0;
  const float dpi = vertical ? down : horizontal;
  return dpi > 0.0f ? dpi : 96.0;
}

}  // namespace host::shell
