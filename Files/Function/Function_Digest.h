#pragma once
// base64_* and the md5_*/sha1_* digests of texts and files.
#include <cstdint>
#include <vector>

// The 16-bit units the _unicode digests take: one per code point, a code
// point above 0xFFFF as its low 16 bits and then the bits above them.
std::vector<uint16_t> Utf8ToUtf16(const char* text);

void Digest_RegisterFunctions();
