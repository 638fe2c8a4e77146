#pragma once
// Base64 with the standard alphabet and "=" padding, no line breaks.
#include <cstdint>

// Writes the encoding of length bytes and a zero byte into output. When
// outputSize cannot hold both, nothing is written, the error is reported
// through QVError and false is returned.
bool base64_encode(const void* source, uint32_t length, char* output, int32_t outputSize);

// Decodes text up to the first "=" or the first character outside the
// alphabet. With terminate set, at most outputSize - 1 bytes and a zero byte
// are written; without it, at most outputSize bytes. Bytes beyond the limit
// are dropped. Returns the number of decoded bytes written.
int32_t base64_decode(const char* text, int32_t outputSize, uint8_t* output, bool terminate);

// The number of bytes text decodes to.
int32_t base64_decoded_length(const char* text);
