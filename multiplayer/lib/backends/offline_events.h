#pragma once
// The running, chat and preference answers that the backends without a
// network give by emitting the events at once.
#include <cstring>

#include "multiplayer/lib/session.h"

inline void EmitChat(SessionCallbacks* callbacks, const char* text, int to_player) {
  SessionEvent event{};
  event.code = ChatMessage;
  event.u.chat.from = 0;
  event.u.chat.to = to_player;
  SetEventText(event.u.chat.text, sizeof event.u.chat.text, text);
  callbacks->OnEvent(&event);
}

inline ErrorCode EmitPlayerPrefs(SessionCallbacks* callbacks, bool use_player_prefs, bool running, bool* prefs_set,
                                 const uint8_t* data, int size, int player) {
  if (!use_player_prefs || running) return ErrorCode::InvalidRequest;
  if (size > kPlayerPrefsMaxBytes) return ErrorCode::PrefsTooLarge;
  SessionEvent event{};
  event.code = PlayerPrefs;
  event.u.player_prefs.player = player;
  event.u.player_prefs.size = size > 0 ? size : 0;
  if (size > 0) std::memcpy(event.u.player_prefs.data, data, static_cast<size_t>(size));
  callbacks->OnEvent(&event);
  *prefs_set = true;
  return ErrorCode::Ok;
}

// Running is told once, and not while a manual start (or preferences still to
// be set) waits for the start request.
inline void EmitRunningOnce(SessionCallbacks* callbacks, bool* running, bool waits_for_start, bool start_requested) {
  if (*running || (waits_for_start && !start_requested)) return;
  SessionEvent event{};
  event.code = Running;
  callbacks->OnEvent(&event);
  *running = true;
}
