#include "sdk/trig.h"

#include <bit>
#include <cfloat>
#include <cstdint>

// The error-free sums and products below are exact only when every operation rounds once
// to double: no x87 extended precision, and no contraction into fused multiply-adds (the
// build passes -ffp-contract=off everywhere).
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round to double (SSE2 on x86)");

namespace kosdk {
namespace {

// The constants come from tools/trig_reference.py tables.

// ---------------------------------------------------------------------------
// Double-double arithmetic: a value hi + lo with |lo| <= ulp(hi) / 2, about 106 bits.

struct DD {
  double hi, lo;
};

// a + b exactly, as the rounded sum and its error.
inline DD two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// The same when |a| >= |b| (or a is 0).
inline DD fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a as two halves of 26 bits each (Veltkamp), for |a| well below 2^996.
inline DD split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}

// a * b exactly (Dekker), as the rounded product and its error.
inline DD two_prod(double a, double b) {
  const double p = a * b;
  const DD as = split(a), bs = split(b);
  return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

inline DD mul(DD a, DD b) {
  DD p = two_prod(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return fast_two_sum(p.hi, p.lo);
}

// a + b where the two cannot cancel (same sign, or one far smaller than the other).
inline DD add(DD a, DD b) {
  DD s = two_sum(a.hi, b.hi);
  s.lo += a.lo + b.lo;
  return fast_two_sum(s.hi, s.lo);
}

inline DD add(DD a, double b) {
  DD s = two_sum(a.hi, b);
  s.lo += a.lo;
  return fast_two_sum(s.hi, s.lo);
}

inline DD neg(DD a) { return {-a.hi, -a.lo}; }

// 2^e for a normal power of two, exactly.
inline double pow2(int e) { return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52); }

// ---------------------------------------------------------------------------
// Argument reduction: |x| = n * pi/2 + r, |r| <= pi/4 (a hair over where the quotient is
// rounded in double), r as a double-double good to about 2^-105 of itself. No double comes
// closer to a multiple of pi/2 than 2^-61 (2^-60.5 below 2^20), and what either reduction
// leaves out of pi/2 stays below 2^-126 of r even there: the cancellation costs nothing.

struct Reduced {
  unsigned quadrant;  // n mod 4
  DD r;
};

constexpr double kPiOver2Hi = 0x1.921fb54442d18p+0;
constexpr double kPiOver2Lo = 0x1.1a62633145c07p-54;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// Below this, Cody and Waite's reduction: the quotient k < 2^20 times each 33-bit part of
// pi/2 is exact. The six parts carry pi/2 to 2^-207.
constexpr double kCodyWaiteLimit = 0x1p20;
constexpr double kPiOver2Parts[6] = {
    0x1.921fb54400000p+0,  0x1.0b4611a600000p-34, 0x1.3198a2e000000p-69,
    0x1.b839a25200000p-104, 0x1.2704453300000p-142, 0x1.cc74020b00000p-175,
};

// A sum of doubles kept exactly as an expansion (Shewchuk): nonoverlapping components in
// increasing magnitude, no zeros.
struct Expansion {
  double c[8];
  int n = 0;

  void push(double b) {
    double q = b;
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const DD s = two_sum(q, c[i]);
      if (s.lo != 0.0) c[m++] = s.lo;
      q = s.hi;
    }
    if (q != 0.0) c[m++] = q;
    n = m;
  }
};

// The expansion's sum to about 2^-105 of itself: smallest components first, so that
// nothing large is added to something small.
DD sum(const Expansion& e) {
  DD v{0.0, 0.0};
  for (int i = 0; i < e.n; ++i) v = add(v, e.c[i]);
  return v;
}

Reduced reduce_cody_waite(double x) {
  const double k = (x * kTwoOverPi + 0x1.8p52) - 0x1.8p52;  // nearest whole number
  Expansion r;
  r.push(x);
  for (const double part : kPiOver2Parts) r.push(-(k * part));
  return {static_cast<unsigned>(static_cast<std::int64_t>(k)) & 3u, sum(r)};
}

// The bits of 2/pi after the point, 32 to a word, with two words of zeros in front so
// that a window may start before the point.
constexpr int kLead = 2;
constexpr std::uint32_t kTwoOverPiBits[kLead + 40] = {
    0x00000000, 0x00000000,  // the zeros in front
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
    0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C,
    0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484, 0xE99C7026, 0xB45F7E41,
    0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D,
    0x7527BAC7, 0xEBE5F17B, 0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08,
    0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
};

// Payne and Hanek's reduction, in integers. x = m * 2^e with m a 53-bit integer; of
// x * 2/pi only the part modulo 4 matters, and bit j of 2/pi (2^-j) adds m * 2^(e - j),
// a multiple of 4 for j <= e - 2. So a window of 256 bits of 2/pi from bit e - 1 on,
// times m, gives x * 2/pi mod 4 with 254 bits after the point, short of the true value
// by less than 2^-201.
constexpr int kWindowWords = 8;

Reduced reduce_payne_hanek(double x) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int e = static_cast<int>(bits >> 52) - 1075;  // x >= 2^20: always normal
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);

  // The window, least significant word first.
  const int start = (e - 1) - 1 + 32 * kLead;  // bit e - 1, counted from 0 in the table
  const int word = start / 32, shift = start % 32;
  std::uint32_t w[kWindowWords];
  for (int i = 0; i < kWindowWords; ++i) {
    const int at = word + kWindowWords - 1 - i;
    const std::uint64_t two = (std::uint64_t{kTwoOverPiBits[at]} << 32) | kTwoOverPiBits[at + 1];
    w[i] = static_cast<std::uint32_t>(two >> (32 - shift));
  }

  // q = m * window mod 2^256: two bits of quadrant, 254 of fraction.
  const std::uint64_t mw[2] = {m & 0xFFFFFFFFu, m >> 32};
  std::uint32_t q[kWindowWords] = {};
  for (int j = 0; j < 2; ++j) {
    std::uint64_t carry = 0;
    for (int i = 0; i + j < kWindowWords; ++i) {
      const std::uint64_t t = mw[j] * w[i] + q[i + j] + carry;
      q[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  }
  unsigned quadrant = q[kWindowWords - 1] >> 30;
  q[kWindowWords - 1] &= 0x3FFFFFFFu;

  // Round the quotient to the nearest: a fraction of a half or more counts from the next
  // quadrant, negatively.
  const bool negative = (q[kWindowWords - 1] >> 29) != 0;
  if (negative) {
    ++quadrant;
    std::uint64_t borrow = 0;  // 2^254 - fraction
    for (int i = 0; i < kWindowWords; ++i) {
      const std::uint64_t t = 0 - static_cast<std::uint64_t>(q[i]) - borrow;
      q[i] = static_cast<std::uint32_t>(t);
      borrow = (t >> 32) != 0 ? 1 : 0;
    }
    q[kWindowWords - 1] &= 0x3FFFFFFFu;
  }

  // The fraction as a double-double from its five highest words: 129 bits or more.
  int top = kWindowWords - 1;
  while (top > 0 && q[top] == 0) --top;
  DD f{0.0, 0.0};
  for (int i = top - 4; i <= top; ++i) {
    if (i < 0) continue;
    f = add(f, static_cast<double>(q[i]) * pow2(32 * i - 254));
  }
  DD r = mul(f, DD{kPiOver2Hi, kPiOver2Lo});
  if (negative) r = neg(r);
  return {quadrant & 3u, r};
}

// ---------------------------------------------------------------------------
// The series on |r| <= pi/4 (a little beyond is fine): the last term kept is under
// 2^-113 of the result there. The terms past the first few are far below the result and
// need only double precision.

// 1/n! to 106 bits, for the leading terms.
constexpr DD kInvFact[17] = {
    {0x1.0000000000000p+0, 0.0},
    {0x1.0000000000000p+0, 0.0},
    {0x1.0000000000000p-1, 0.0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
};

// 1/n! for the tail, rounded to double.
constexpr double kInvFact17 = 0x1.952c77030ad4ap-49;
constexpr double kInvFact18 = 0x1.6827863b97d97p-53;
constexpr double kInvFact19 = 0x1.2f49b46814157p-57;
constexpr double kInvFact20 = 0x1.e542ba4020225p-62;
constexpr double kInvFact21 = 0x1.71b8ef6dcf572p-66;
constexpr double kInvFact22 = 0x1.0ce396db7f853p-70;
constexpr double kInvFact23 = 0x1.761b41316381ap-75;
constexpr double kInvFact24 = 0x1.f2cf01972f578p-80;
constexpr double kInvFact25 = 0x1.3f3ccdd165fa9p-84;
constexpr double kInvFact26 = 0x1.88e85fc6a4e5ap-89;
constexpr double kInvFact27 = 0x1.d1ab1c2dccea3p-94;
constexpr double kInvFact28 = 0x1.0a18a2635085dp-98;
constexpr double kInvFact29 = 0x1.259f98b4358adp-103;
constexpr double kInvFact30 = 0x1.3932c5047d60ep-108;
constexpr double kInvFact31 = 0x1.434d2e783f5bcp-113;
constexpr double kInvFact32 = 0x1.434d2e783f5bcp-118;

// (-1)^i / n! as a double-double.
inline DD term(int n, bool negative) { return negative ? neg(kInvFact[n]) : kInvFact[n]; }

// sin r = r + r^3 (-1/3! + z/5! - z^2/7! + ...), z = r^2.
DD sin_series(DD r) {
  const DD z = mul(r, r);
  const double zh = z.hi;
  // 1/17! - z/19! + ... - z^7/31!, then the terms -1/15! down to -1/3! in double-double.
  double t = -kInvFact31;
  t = t * zh + kInvFact29;
  t = t * zh - kInvFact27;
  t = t * zh + kInvFact25;
  t = t * zh - kInvFact23;
  t = t * zh + kInvFact21;
  t = t * zh - kInvFact19;
  t = t * zh + kInvFact17;
  DD s{t, 0.0};
  for (int n = 15; n >= 3; n -= 2) s = add(mul(s, z), term(n, (n / 2) % 2 == 1));
  return add(r, mul(mul(r, z), s));
}

// cos r = 1 + z (-1/2! + z/4! - z^2/6! + ...), z = r^2.
DD cos_series(DD r) {
  const DD z = mul(r, r);
  const double zh = z.hi;
  // -1/18! + z/20! - ... + z^7/32!, then 1/16! down to -1/2! in double-double.
  double t = kInvFact32;
  t = t * zh - kInvFact30;
  t = t * zh + kInvFact28;
  t = t * zh - kInvFact26;
  t = t * zh + kInvFact24;
  t = t * zh - kInvFact22;
  t = t * zh + kInvFact20;
  t = t * zh - kInvFact18;
  DD s{t, 0.0};
  for (int n = 16; n >= 2; n -= 2) s = add(mul(s, z), term(n, (n / 2) % 2 == 1));
  return add(DD{1.0, 0.0}, mul(z, s));
}

constexpr double kPiOver4 = 0x1.921fb54442d18p-1;

Reduced reduce(double ax) {
  if (ax <= kPiOver4) return {0, {ax, 0.0}};
  if (ax < kCodyWaiteLimit) return reduce_cody_waite(ax);
  return reduce_payne_hanek(ax);
}

}  // namespace

double rounded_sin(double x) {
  const double ax = x < 0 ? -x : x;
  if (!(ax <= DBL_MAX)) return x - x;  // NaN stays NaN, an infinity gives NaN
  // Below 2^-26, x^3/6 is under a quarter of x's last place: sin x rounds to x (zeros and
  // subnormals too).
  if (ax < 0x1p-26) return x;
  const Reduced red = reduce(ax);
  DD v = (red.quadrant & 1) ? cos_series(red.r) : sin_series(red.r);
  if (red.quadrant & 2) v = neg(v);
  return x < 0 ? -v.hi : v.hi;
}

double rounded_cos(double x) {
  const double ax = x < 0 ? -x : x;
  if (!(ax <= DBL_MAX)) return x - x;
  // Below 2^-27, x^2/2 is under a quarter of the last place below 1.
  if (ax < 0x1p-27) return 1.0;
  const Reduced red = reduce(ax);
  DD v = (red.quadrant & 1) ? sin_series(red.r) : cos_series(red.r);
  if (((red.quadrant + 1) & 2) != 0) v = neg(v);
  return v.hi;
}

}  // namespace kosdk
