// The SDK's own sine and cosine: exact values on every platform, correct rounding against a
// 113-bit reference (libquadmath) where the compiler has one, and the comparison with glibc
// that decides whether the objects print the same digits with it as with glibc.
#include "sdk/trig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#if defined(KO_HAVE_QUADMATH)
#include <quadmath.h>
#endif

namespace kosdk {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

std::string hex(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%a", v);
  return buf;
}

// ---------------------------------------------------------------------------
// Exact values, the same on every platform. Each result is the double nearest the true
// value (tools/trig_reference.py computes them in integers to 450 bits).

struct Exact {
  double x, sin, cos;
};

constexpr Exact kExact[] = {
    {0x0p+0, 0x0p+0, 0x1p+0},
    {-0x0p+0, -0x0p+0, 0x1p+0},
    // Subnormal, the smallest normal, and either side of where sin x rounds to x and
    // cos x to 1.
    {0x0.0000000000001p-1022, 0x0.0000000000001p-1022, 0x1p+0},
    {-0x0.01p-1022, -0x0.01p-1022, 0x1p+0},
    {0x1p-1022, 0x1p-1022, 0x1p+0},
    {0x1.fffffffffffffp-28, 0x1.fffffffffffffp-28, 0x1p+0},
    {0x1p-27, 0x1p-27, 0x1p+0},
    {0x1.fffffffffffffp-27, 0x1.fffffffffffffp-27, 0x1.fffffffffffffp-1},
    {0x1p-26, 0x1p-26, 0x1.fffffffffffffp-1},
    {0x1p-1, 0x1.eaee8744b05f0p-2, 0x1.c1528065b7d50p-1},
    {0x1p+0, 0x1.aed548f090ceep-1, 0x1.14a280fb5068cp-1},
    {-0x1p+1, -0x1.d18f6ead1b446p-1, -0x1.aa22657537205p-2},
    {0x1.8p+1, 0x1.210386db6d55bp-3, -0x1.fae04be85e5d2p-1},
    // The doubles nearest pi/4, pi/2, pi, 3 pi/2 and 2 pi: what is left of the multiple
    // decides the last digits of the small results.
    {0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
    {0x1.921fb54442d18p+0, 0x1p+0, 0x1.1a62633145c07p-54},
    {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53, -0x1p+0},
    {0x1.2d97c7f3321d2p+2, -0x1p+0, -0x1.a79394c9e8a0ap-53},
    {0x1.921fb54442d18p+2, -0x1.1a62633145c07p-52, 0x1p+0},
    // 29 pi/2: below 2^20, no double comes closer to a multiple of pi/2 (2^-60.5).
    {0x1.6c6cbc45dc8dep+5, 0x1p+0, -0x1.6d61b58c99c43p-61},
    // Either side of the border between the two reductions.
    {0x1.fffffffffffffp+19, 0x1.526ccb2de52a8p-2, 0x1.e33ada9352c61p-1},
    {0x1p+20, 0x1.526ccb2fc8656p-2, 0x1.e33ada92fe2aep-1},
    {0x1.2a05f2p+33, -0x1.f334c7896a4e3p-2, 0x1.bf098901c931ap-1},  // 1e10
    {-0x1.0f0cf064dd592p+73, 0x1.b453ab76bf397p-1, 0x1.0be2cef01c8f4p-1},  // -1e22
    {0x1.7e43c8800759cp+996, -0x1.a2c16b010e385p-1, -0x1.2699022adc4c1p-1},  // 1e300
    // 6381956970095103 * 2^797, the double closest to a multiple of pi/2 (2^-60.9).
    {0x1.6ac5b262ca1ffp+849, 0x1p+0, -0x1.14ae72e6ba22fp-61},
    {0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},  // DBL_MAX
    {-0x1.fffffffffffffp+1023, -0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
};

TEST(RoundedTrig, ExactValues) {
  for (const Exact& c : kExact) {
    EXPECT_EQ(bits(rounded_sin(c.x)), bits(c.sin)) << "sin " << hex(c.x) << " = " << hex(rounded_sin(c.x));
    EXPECT_EQ(bits(rounded_cos(c.x)), bits(c.cos)) << "cos " << hex(c.x) << " = " << hex(rounded_cos(c.x));
  }
}

TEST(RoundedTrig, NanAndInfinitiesGiveNan) {
  for (const double x : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    EXPECT_TRUE(std::isnan(rounded_sin(x))) << x;
    EXPECT_TRUE(std::isnan(rounded_cos(x))) << x;
  }
}

// ---------------------------------------------------------------------------
// The sweep: the doubles nearest k pi/4 for k up to 40000, each with its
// neighbours one and two places away; powers of ten up to 1e308 and the largest doubles;
// subnormals; and a million random doubles (fixed seed), half with exponents from 2^-28 to
// 2^1023, half from 2^-28 to 2^24, where the objects' angles are.

struct Arg {
  double x;
  const char* set;
  double sin, cos;  // ours
};

double step(double x, int places) {
  for (; places > 0; --places) x = std::nextafter(x, INFINITY);
  for (; places < 0; ++places) x = std::nextafter(x, -INFINITY);
  return x;
}

// k pi/4 to about 100 bits, rounded once: the nearest double but for near-ties (the
// neighbours are in the sweep too). k * hi is split exactly into p + e (Dekker; k has at
// most 26 bits).
double multiple_of_quarter_pi(std::int64_t k) {
  constexpr double hi = 0x1.921fb54442d18p-1, lo = 0x1.1a62633145c07p-55;
  const double kd = static_cast<double>(k);
  const double p = kd * hi;
  const double c = 134217729.0 * hi;
  const double hi_hi = c - (c - hi), hi_lo = hi - hi_hi;
  const double e = ((kd * hi_hi - p) + kd * hi_lo);
  return p + (e + kd * lo);
}

double random_double(std::mt19937_64& rng, int min_exponent, int max_exponent) {
  const std::uint64_t r = rng();
  const auto span = static_cast<std::uint64_t>(max_exponent - min_exponent + 1);
  const int e = min_exponent + static_cast<int>(rng() % span);
  return std::bit_cast<double>((r & ((std::uint64_t{1} << 52) - 1)) | (static_cast<std::uint64_t>(e + 1023) << 52) |
                               (r & (std::uint64_t{1} << 63)));
}

const std::vector<Arg>& sweep() {
  static const std::vector<Arg> args = [] {
    std::vector<Arg> v;
    for (std::int64_t k = 1; k <= 40000; ++k) {
      const char* set = k % 2 == 0 ? "k pi/2" : "k pi/4";
      const double x = multiple_of_quarter_pi(k);
      for (int d = -2; d <= 2; ++d) v.push_back({step(x, d), set, 0, 0});
    }
    for (double p = 1; p < 1e308; p *= 10) v.push_back({p, "power of ten", 0, 0});
    for (int d = 0; d < 100; ++d) v.push_back({step(DBL_MAX, -d), "largest", 0, 0});
    std::mt19937_64 rng(20240528);
    for (int i = 0; i < 1000; ++i) v.push_back({std::bit_cast<double>(rng() & 0x800FFFFFFFFFFFFF), "subnormal", 0, 0});
    for (int i = 0; i < 500000; ++i) v.push_back({random_double(rng, -28, 1023), "random", 0, 0});
    for (int i = 0; i < 500000; ++i) v.push_back({random_double(rng, -28, 24), "random below 2^25", 0, 0});
    for (Arg& a : v) {
      a.sin = rounded_sin(a.x);
      a.cos = rounded_cos(a.x);
    }
    return v;
  }();
  return args;
}

#if defined(KO_HAVE_QUADMATH)

// Whether y is the double nearest v, a value good to about 2^-110 of itself; nullopt when
// v lies too close to a midpoint between two doubles for that to decide it.
std::optional<bool> nearest(double y, __float128 v) {
  const __float128 below = (static_cast<__float128>(y) + std::nextafter(y, -INFINITY)) / 2;  // exact
  const __float128 above = (static_cast<__float128>(y) + std::nextafter(y, INFINITY)) / 2;
  const __float128 margin = fabsq(v) * static_cast<__float128>(0x1p-104);
  if (fabsq(v - below) < margin || fabsq(v - above) < margin) return std::nullopt;
  return v > below && v < above;
}

// The referee: libquadmath's 113-bit sine and cosine, independent of ours (and of glibc's).
// It is slow (a microsecond and a half a call), so it judges the exact table, the
// multiples of pi/2 and every argument where glibc and ours differ; and, where there is no
// glibc to compare with, a tenth of the random arguments.
TEST(RoundedTrig, CorrectlyRoundedAgainstQuadPrecision) {
  int judged = 0;
  auto judge = [&](double x, const char* set) {
    for (const bool is_sin : {true, false}) {
      const double y = is_sin ? rounded_sin(x) : rounded_cos(x);  // the sweep's, again
      const __float128 v = is_sin ? sinq(x) : cosq(x);
      const std::optional<bool> ok = nearest(y, v);
      ASSERT_TRUE(ok.has_value()) << (is_sin ? "sin " : "cos ") << hex(x) << ": too close to a midpoint to judge";
      EXPECT_TRUE(*ok) << (is_sin ? "sin " : "cos ") << hex(x) << " (" << set << ") = " << hex(y)
                       << ", not the nearest double";
    }
    ++judged;
  };
  for (const Exact& c : kExact) judge(c.x, "exact");
  std::size_t i = 0;
  for (const Arg& a : sweep()) {
    ++i;
    bool pick = std::string(a.set) != "random" && std::string(a.set) != "random below 2^25";
#if defined(__GLIBC__)
    pick = pick || bits(std::sin(a.x)) != bits(a.sin) || bits(std::cos(a.x)) != bits(a.cos);
#else
    pick = pick || i % 10 == 0;
#endif
    if (pick) judge(a.x, a.set);
  }
  std::printf("judged %d arguments against the 113-bit sine and cosine\n", judged);
}

#endif

#if defined(__GLIBC__)

// Where glibc's result differs from ours it is one place off (never more, but at the
// hardest reduction), and where the referee is at hand, it shows that glibc is the one
// that misrounds. So the objects compute the same numbers with either, but for those
// last places.
TEST(RoundedTrig, SameAsGlibcWhereGlibcRoundsCorrectly) {
  struct Count {
    long args = 0, sin_differ = 0, cos_differ = 0;
  };
  std::vector<std::pair<std::string, Count>> counts;
  auto count_of = [&](const char* set) -> Count& {
    for (auto& [name, c] : counts) {
      if (name == set) return c;
    }
    return counts.emplace_back(set, Count{}).second;
  };
  for (const Arg& a : sweep()) {
    Count& c = count_of(a.set);
    ++c.args;
    for (const bool is_sin : {true, false}) {
      const double ours = is_sin ? a.sin : a.cos;
      const double glibc = is_sin ? std::sin(a.x) : std::cos(a.x);
#if !defined(KO_ROUNDED_TRIG)
      // kosdk::sin and kosdk::cos are glibc's here, so no expected output changes.
      ASSERT_EQ(bits(is_sin ? kosdk::sin(a.x) : kosdk::cos(a.x)), bits(glibc));
#endif
      if (bits(ours) == bits(glibc)) continue;
      ++(is_sin ? c.sin_differ : c.cos_differ);
      const bool hardest = a.x == 0x1.6ac5b262ca1ffp+849;  // see below
      if (!hardest) {
        EXPECT_TRUE(glibc == std::nextafter(ours, INFINITY) || glibc == std::nextafter(ours, -INFINITY))
            << (is_sin ? "sin " : "cos ") << hex(a.x) << ": ours " << hex(ours) << ", glibc " << hex(glibc);
      }
#if defined(KO_HAVE_QUADMATH)
      const std::optional<bool> glibc_ok = nearest(glibc, is_sin ? sinq(a.x) : cosq(a.x));
      EXPECT_TRUE(glibc_ok.has_value() && !*glibc_ok) << (is_sin ? "sin " : "cos ") << hex(a.x);
#endif
    }
  }
  for (const auto& [name, c] : counts) {
    std::printf("%-18s %8ld arguments: glibc rounds %ld sines and %ld cosines the other way\n", name.c_str(), c.args,
                c.sin_differ, c.cos_differ);
  }
  // At 6381956970095103 * 2^797, the double closest to a multiple of pi/2, glibc's cosine
  // is eight places off. (Through a volatile: the compiler would fold std::cos of a
  // constant itself, correctly rounded.)
  volatile double hardest = 0x1.6ac5b262ca1ffp+849;
  EXPECT_EQ(std::cos(hardest), -0x1.14ae72e6ba227p-61);
  EXPECT_EQ(rounded_cos(hardest), -0x1.14ae72e6ba22fp-61);
}

#endif

// The same bits on every platform: a hash of every result of the sweep.
TEST(RoundedTrig, SameBitsOnEveryPlatform) {
  std::uint64_t h = 14695981039346656037u;
  for (const Arg& a : sweep()) {
    for (const std::uint64_t b : {bits(a.sin), bits(a.cos)}) {
      h = (h ^ b) * 1099511628211u;
    }
  }
  std::printf("hash of the sweep's results: %016" PRIx64 "\n", h);
  EXPECT_EQ(h, 0x95b5f37c96e35e53u);
}

}  // namespace
}  // namespace kosdk
