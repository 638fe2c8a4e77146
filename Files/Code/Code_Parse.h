#pragma once
// The one family of text-to-number parsers. Integers take "0b" and "0x"
// prefixes and '_' between digit groups; reals take the "ref " prefix of a
// reference's text form. They fail quietly unless asked to report.
#include <cstdint>

struct RValue;
struct VMExecContext;

bool TryParseInt32(const char* text, int32_t* out);
bool TryParseInt64(const char* text, int64_t* out);
bool TryParseReal(const char* text, double* out);
bool ParseBoolNoReport(const char* text, bool* out);

double StringToReal(const char* text, bool report, bool* failed);
int64_t StringToInt64(const char* text, bool report, bool* failed);
bool TryParseBool(const char* text, bool report, bool* failed);

// For an instruction whose string operand must be a real: on success the real
// goes into *storage (a number value), *input is pointed at it and both type
// bytes take `type`. On failure the partial value is stored the same way, the
// error is reported and VMError is raised with `message`. The string reference
// held by the original input is released in both cases.
bool ConvertStringValueToReal(RValue** input, RValue* storage, uint8_t* typeA, uint8_t* typeB, uint8_t type,
                              VMExecContext* ctx, const char* message);

// Reads a number in `base` (2 to 36) at *cursor: a leading group as the C
// library reads it, then further groups after runs of '_' when the next
// character is a digit of the base (capital letters only above 9). Leaves the
// cursor after the last group.
int32_t ReadGroupedInt32(const char** cursor, int base);
int64_t ReadGroupedInt64(const char** cursor, int base);
