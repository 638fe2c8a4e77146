#pragma once
// Reliable datagrams. Filled by the reliable-datagram code; until then every
// datagram passes as it came.
#include <cstdint>

// The payload inside data, or null when the datagram is dropped.
inline uint8_t* Rely_Receive(int32_t, uint8_t* data, int32_t, const char*, int32_t) { return data; }
inline void Rely_Update() {}
