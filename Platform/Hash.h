#pragma once
// Name hashes: the CRC-32 of data-structure map keys and hashed values, and
// MurmurHash3, the hash of every string-keyed CHashMap.
#include <array>
#include <atomic>
#include <cstdint>

// The table of the reflected polynomial 0xEDB88320. Some callers read it
// directly to run the same CRC over raw bytes.
extern const std::array<uint32_t, 256> g_Crc32Table;
// Set by InitCrc32Table; may be first set on any thread (the data-structure
// maps call it from their constructor).
extern std::atomic<bool> g_Crc32TableReady;

void InitCrc32Table();

// CRC-32 of the bytes up to the terminator, started at 0xFFFFFFFF and not
// inverted at the end (the complement of the zlib/Ethernet CRC-32).
// 0xFFFFFFFF for null or empty text.
uint32_t Crc32String(const char* text);

// Runs the same register over raw bytes (byte by byte, no final inversion).
uint32_t Crc32Update(uint32_t crc, const void* bytes, uint64_t length);

// MurmurHash3, x86 32-bit form. A negative length hashes no bytes.
uint32_t MurmurHash3(const void* key, int length, uint32_t seed);

// MurmurHash3 with seed 0 over the bytes before the terminator; "" gives 0.
uint32_t MurmurHash3String(const char* text);
