// Sine and cosine that give the same digits on every platform.
//
// The objects print numbers computed with sin and cos, and C libraries round those
// differently in the last place: glibc's are accurate to the last bit, MinGW's and musl's
// are not. kosdk::sin and kosdk::cos are glibc's where glibc is the C library (every
// expected output was made with them) and rounded_sin / rounded_cos everywhere else, or
// where KO_ROUNDED_TRIG is defined: to see on Linux what the other platforms print.
#pragma once

#include <cmath>

namespace kosdk {

// sin(x) and cos(x) rounded to the nearest double. The reduction by pi/2 is exact for every
// finite argument, up to 1.8e308; the result is computed in double-double to within about
// 2^-104 of itself, so it is the correctly rounded one unless the true value lies that close
// to the midpoint between two doubles (a chance of about 2^-51 for an argument). NaN and infinities give NaN; sin keeps the sign of a zero. Plain IEEE double
// arithmetic only (no fused multiply-add, no x87 extended precision), so every platform
// computes the same bits.
double rounded_sin(double x);
double rounded_cos(double x);

#if defined(__GLIBC__) && !defined(KO_ROUNDED_TRIG)
inline double sin(double x) { return std::sin(x); }
inline double cos(double x) { return std::cos(x); }
#else
inline double sin(double x) { return rounded_sin(x); }
inline double cos(double x) { return rounded_cos(x); }
#endif

}  // namespace kosdk
