#pragma once
// The names of services that exist only on other targets, in registration
// order, with their argument counts (-1: any number).
#include <cstdint>
#include <span>

struct StubRow {
  const char* name;
  int32_t argc;
};

std::span<const StubRow> PlatformStubs_Zero();  // answer 0
std::span<const StubRow> PlatformStubs_MinusOne();  // answer -1
std::span<const StubRow> PlatformStubs_Win8();  // answer 0 with a report
std::span<const StubRow> PlatformStubs_Uwp();  // answer 0 with a report
