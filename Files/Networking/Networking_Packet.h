#pragma once
// The framed packets of the script sockets and the connection handshake.
// Filled by the framing code; the debugger's login reads the handshake
// records from here.
#include <cstdint>

// The greeting a server sends right after accepting: the text and its zero.
constexpr char kHandshakeGreeting[] = "KV:Trellan-Connect";
constexpr int32_t kHandshakeGreetingSize = static_cast<int32_t>(sizeof(kHandshakeGreeting));
// The client's reply: two words, its own size, then a word not looked at.
constexpr uint32_t kHandshakeClientWord1 = 0x4B564442;
constexpr uint32_t kHandshakeClientWord2 = 0x4C4F4731;
constexpr uint32_t kHandshakeReplySize = 16;
// The server's answer: two words and its own size.
constexpr uint32_t kHandshakeServerWord1 = 0x4B564442;
constexpr uint32_t kHandshakeServerWord2 = 0x4F4B4159;
constexpr uint32_t kHandshakeAnswerSize = 12;
