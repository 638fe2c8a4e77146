#pragma once
// Pi and the conversions between degrees and radians, kept here alone so no
// copy of them drifts. Results depend on every bit of these numbers: most of
// the engine turns angles in single precision with pi rounded to a float
// (the names ending in F), and a few places read digits cut short as
// doubles (the names give the count of digits). Neither is a slip to mend.

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr double kHalfPi = kPi / 2;
constexpr double kRadToDeg = 180.0 / kPi;

// Computed in single precision from the float pi.
constexpr float kPiF = 3.1415927f;
constexpr float kTwoPiF = 2 * kPiF;
constexpr float kDegToRadF = kPiF / 180.0f;
constexpr float kRadToDegF = 180.0f / kPiF;
static_assert(kDegToRadF == 0.017453292f && kRadToDegF == 57.2957763671875f);

// Short decimal forms, as doubles: none of them is a float value above.
constexpr double kPi8Digits = 3.1415927;
constexpr double kDegToRad8Digits = 0.017453292;
constexpr double kRadToDeg7Digits = 57.29578;
