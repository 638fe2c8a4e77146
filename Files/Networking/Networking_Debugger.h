#pragma once
// The debugger connection's services the servers call. Filled by the
// debugger code; until then they change nothing.
inline void Debug_SetPauseState(bool) {}
inline void Debug_SetConnected(bool) {}
