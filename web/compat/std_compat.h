// What the C++ library of Debian's emscripten (libc++ 13) lacks and the sources use:
// std::bit_cast, and to_chars / from_chars for floats. Included before every source of
// the web build; the native build never sees it.
#pragma once

#include <version>

#ifdef __cplusplus
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

// The shortest decimal that reads back as the same float; fixed or scientific notation,
// whichever is shorter, fixed on a tie: what the C++17 overload without a format gives.
inline to_chars_result to_chars(char* first, char* last, float value) {
  char best[48];
  int best_len = -1;
  if (std::isnan(value) || std::isinf(value)) {
    best_len = std::snprintf(best, sizeof best, "%s%s", std::signbit(value) ? "-" : "",
                             std::isnan(value) ? "nan" : "inf");
  } else if (value == 0.0f) {
    best_len = std::snprintf(best, sizeof best, "%s", std::signbit(value) ? "-0" : "0");
  } else {
    // Digits: the fewest significant digits that read back, the nearest such to the value.
    char digits[16] = {};
    int ndigits = 0, exp10 = 0;
    const float f = std::fabs(value);
    const double v = f;
    // The decimals that read back as f lie between the midpoints to its neighbours, which
    // a double holds exactly; on a midpoint, the even one of the two floats wins.
    const double below = std::nextafter(f, 0.0f);
    const float next = std::nextafter(f, INFINITY);
    const double lo = (v + below) / 2;
    const double hi = std::isinf(next) ? v + (v - below) / 2 : (v + static_cast<double>(next)) / 2;
    // D x 10^q as a double, rounded once: D has at most 9 digits, so D and 10^q (|q| <= 22)
    // are exact doubles. Off a midpoint, the rounded value lies on the same side of it as
    // the decimal itself; the rest (very large or small exponents, midpoints) is left to
    // the library's reading.
    auto once_rounded = [](long long d, int q, double& r) {
      static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
      if (q < -22 || q > 22) return false;
      r = q >= 0 ? static_cast<double>(d) * kPow10[q] : static_cast<double>(d) / kPow10[-q];
      return true;
    };
    auto read = [](long long d, int q, bool as_float) {
      char buf[48];
      std::snprintf(buf, sizeof buf, "%llde%d", d, q);
      return as_float ? static_cast<double>(std::strtof(buf, nullptr)) : std::strtod(buf, nullptr);
    };
    auto reads_back_as_f = [&](long long d, int q) {
      double r;
      if (once_rounded(d, q, r) && r != lo && r != hi) return r > lo && r < hi;
      return read(d, q, true) == v;
    };
    auto below_f = [&](long long d, int q) {
      double r;
      if (once_rounded(d, q, r) && r != v) return r < v;
      return read(d, q, false) < v;
    };
    for (int p = 1; p <= 9; ++p) {
      char sci[48];
      std::snprintf(sci, sizeof sci, "%.*e", p - 1, v);
      // sci: d[.ddd]e±XX
      long long mant = 0;
      const char* s = sci;
      for (; *s && *s != 'e'; ++s)
        if (*s >= '0' && *s <= '9') mant = mant * 10 + (*s - '0');
      const int e = std::atoi(s + 1);
      // The correctly rounded candidate is the nearest; when it does not read back, only
      // the nearest on the other side of the value can.
      long long top = 1;
      for (int i = 1; i < p; ++i) top *= 10;
      auto take = [&](long long c, int ce) {
        if (c >= top * 10) c /= 10, ++ce;  // 999 + 1: still p digits, one place up
        if (c < top) return false;         // fewer digits: a smaller p found it already
        if (!reads_back_as_f(c, ce - (p - 1))) return false;
        ndigits = std::snprintf(digits, sizeof digits, "%lld", c);
        exp10 = ce;
        return true;
      };
      if (take(mant, e)) break;
      const long long other = below_f(mant, e - (p - 1)) ? mant + 1 : mant - 1;
      if (other > 0 && take(other, e)) break;
    }
    // Drop trailing zeros (a power of ten found at p > 1).
    while (ndigits > 1 && digits[ndigits - 1] == '0') --ndigits;
    const char* sign = std::signbit(value) ? "-" : "";
    char fixed[64], sci[48];
    int fixed_len;
    if (exp10 >= ndigits - 1) {
      // A whole number: as many digits either way, and the exact ones are the nearest.
      fixed_len = std::snprintf(fixed, sizeof fixed, "%s%.0f", sign, v);
    } else if (exp10 >= 0) {
      fixed_len = std::snprintf(fixed, sizeof fixed, "%s%.*s.%.*s", sign, exp10 + 1, digits, ndigits - exp10 - 1,
                                digits + exp10 + 1);
    } else {
      fixed_len = std::snprintf(fixed, sizeof fixed, "%s0.%0*d%.*s", sign, -exp10 - 1, 0, ndigits, digits);
      if (-exp10 - 1 == 0) fixed_len = std::snprintf(fixed, sizeof fixed, "%s0.%.*s", sign, ndigits, digits);
    }
    int sci_len;
    if (ndigits == 1)
      sci_len = std::snprintf(sci, sizeof sci, "%s%ce%c%02d", sign, digits[0], exp10 < 0 ? '-' : '+',
                              exp10 < 0 ? -exp10 : exp10);
    else
      sci_len = std::snprintf(sci, sizeof sci, "%s%c.%.*se%c%02d", sign, digits[0], ndigits - 1, digits + 1,
                              exp10 < 0 ? '-' : '+', exp10 < 0 ? -exp10 : exp10);
    if (fixed_len <= sci_len) {
      std::memcpy(best, fixed, static_cast<size_t>(fixed_len));
      best_len = fixed_len;
    } else {
      std::memcpy(best, sci, static_cast<size_t>(sci_len));
      best_len = sci_len;
    }
  }
  if (best_len < 0 || last - first < best_len) return {last, errc::value_too_large};
  std::memcpy(first, best, static_cast<size_t>(best_len));
  return {first + best_len, errc{}};
}

// A decimal in the general format; out of the float range (either way) is an error and
// leaves value alone, as the library's own does.
inline from_chars_result from_chars(const char* first, const char* last, float& value) {
  char buf[128];
  const size_t n = static_cast<size_t>(last - first);
  if (n == 0 || n >= sizeof buf || *first == '+' || *first == ' ' || *first == '\t' || *first == '\n')
    return {first, errc::invalid_argument};
  std::memcpy(buf, first, n);
  buf[n] = '\0';
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(buf, &end);
  if (end == buf) return {first, errc::invalid_argument};
  if (errno == ERANGE && (std::isinf(v) || v == 0.0f)) return {first + (end - buf), errc::result_out_of_range};
  value = v;
  return {first + (end - buf), errc{}};
}

}  // namespace std
#endif
