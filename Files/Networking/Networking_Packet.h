#pragma once
// Framed messages and the connection handshake; filled by the framing code.
// The debugger's packets share its cutter and these words.
#include <cstdint>

// Debugger packets pass the cutter whole: magic, 44, total length.
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
constexpr uint32_t kDebugPacketWord = 44;
