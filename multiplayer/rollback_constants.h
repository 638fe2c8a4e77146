#pragma once
// Fixed texts and field widths of the rollback service's messages.
#include <cstdint>

// The connection states the service reports, in its order.
constexpr int32_t kRollbackConnectionStateCount = 3;
extern const char* const kRollbackConnectionStateNames[kRollbackConnectionStateCount];
// A player's status when the game adds its record.
constexpr const char* kRollbackStatusJoined = "JOINED";

// Bits needed to hold every value up to limit.
constexpr int32_t Rollback_BitsFor(uint32_t limit) {
  int32_t bits = 0;
  for (; limit != 0; limit >>= 1) ++bits;
  return bits;
}
constexpr int32_t kRollbackBitsUpTo500 = Rollback_BitsFor(500);
constexpr int32_t kRollbackBitsUpTo250 = Rollback_BitsFor(250);
constexpr int32_t kRollbackBitsUpTo16000 = Rollback_BitsFor(16000);
