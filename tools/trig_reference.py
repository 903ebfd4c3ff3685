#!/usr/bin/env python3
"""The sine and cosine of doubles to hundreds of bits, in plain integers, for sdk/trig.cpp.

    tools/trig_reference.py tables          the constants sdk/trig.cpp is built on
    tools/trig_reference.py check [N]       reads lines "sin X" / "cos X" (X a double as
                                            float.hex() writes it or as a decimal) and prints
                                            "sin X Y" with Y the correctly rounded result
    tools/trig_reference.py closest K       how close a double comes to a multiple of pi/2
                                            for the multiples 1 .. 2^K

Nothing here uses floating point for a result: pi comes from Machin's formula in integers,
the reduction is exact against 2^-500 of pi, the series run in 450-bit fixed point, and a
result is rounded by Python's int division, which rounds correctly. A result closer to the
midpoint of two doubles than the error bound is reported as undecided (it never was).
"""
import math
import sys
from fractions import Fraction

FRAC = 450  # fixed-point bits of the series


def arctan_inv(n, bits):
    """atan(1/n) * 2^bits, truncated, for an integer n > 1."""
    x = (1 << bits) // n
    total, k, n2, sign = x, 3, n * n, -1
    while x:
        x //= n2
        total += sign * (x // k)
        sign, k = -sign, k + 2
    return total


_pi_cache = {}


def pi_fixed(bits):
    """floor-ish(pi * 2^bits) within a few units of 2^-bits (exact to ~bits - 4 bits)."""
    if bits not in _pi_cache:
        g = bits + 32
        pi = 16 * arctan_inv(5, g) - 4 * arctan_inv(239, g)
        _pi_cache[bits] = pi >> 32
    return _pi_cache[bits]


def decompose(x):
    """x = m * 2^e exactly, m an integer (sign included)."""
    f = Fraction(x)
    num, den = f.numerator, f.denominator
    e = 0
    while den > 1:
        den >>= 1
        e -= 1
    return num, e


def reduce(x):
    """(q, r): |x| = q * pi/2 + r with |r| <= pi/4, r in fixed point at 2^-FRAC."""
    m, e = decompose(abs(x))
    prec = FRAC + max(0, e + m.bit_length()) + 64
    half_pi = pi_fixed(prec) >> 1  # pi/2 * 2^prec
    X = m << (e + prec) if e + prec >= 0 else m >> -(e + prec)
    q = (2 * X + half_pi) // (2 * half_pi)
    r = X - q * half_pi
    return q, r >> (prec - FRAC)


def sin_cos_fixed(r):
    """(sin r, cos r) * 2^FRAC for r given * 2^FRAC, |r| <= 1."""
    one = 1 << FRAC
    s, c = 0, 0
    term, n = r, 1  # r^n / n!
    while term:
        if n % 4 == 1:
            s += term
        elif n % 4 == 3:
            s -= term
        term = term * r // one // (n + 1)
        n += 1
        if n % 4 == 2:
            c -= term
        elif n % 4 == 0:
            c += term
        term = term * r // one // (n + 1)
        n += 1
    return s, one + c


def rounded(v):
    """The double nearest v * 2^-FRAC, and whether the bound on v's error decides it."""
    d = v / (1 << FRAC)
    if d == 0.0:
        return d, True
    # The two neighbours' midpoints, exactly.
    up = Fraction(float.fromhex(_next(d, +1)))
    down = Fraction(float.fromhex(_next(d, -1)))
    here = Fraction(d)
    value = Fraction(v, 1 << FRAC)
    slack = Fraction(1 << 8, 1 << FRAC)
    ok = abs(value - (here + up) / 2) > slack and abs(value - (here + down) / 2) > slack
    return d, ok


def _next(d, direction):
    return math.nextafter(d, direction * float("inf")).hex()


def sin_cos(x, which):
    if x != x or x in (float("inf"), float("-inf")):
        return float("nan"), True
    if x == 0.0:
        return (x, True) if which == "sin" else (1.0, True)
    if abs(x) < 2.0 ** -100:
        # Out of the fixed point's reach; two terms of the series decide it, far from any
        # midpoint (x^5/120 is below 2^-500 of x).
        f = Fraction(x)
        return (float(f - f ** 3 / 6), True) if which == "sin" else (float(1 - f * f / 2), True)
    q, r = reduce(x)
    s, c = sin_cos_fixed(r)
    if which == "sin":
        v = [s, c, -s, -c][q % 4]
        if x < 0:
            v = -v
    else:
        v = [c, -s, -c, s][q % 4]
    return rounded(v)


def parse(text):
    text = text.strip()
    if "0x" in text or "p" in text:
        return float.fromhex(text)
    return float(text)


def check():
    for line in sys.stdin:
        parts = line.split()
        if len(parts) < 2:
            continue
        which, x = parts[0], parse(parts[1])
        y, ok = sin_cos(x, which)
        print(which, x.hex(), y.hex(), "" if ok else "undecided")


def double_parts(value, count, bits):
    """value (a Fraction) as count doubles of at most `bits` significant bits, highest first,
    each the next bits of the value (truncated); returns the parts and what is left."""
    parts = []
    for _ in range(count):
        if value == 0:
            parts.append(0.0)
            continue
        # Exponent of the leading bit.
        e = value.numerator.bit_length() - value.denominator.bit_length()
        if Fraction(2) ** e > abs(value):
            e -= 1
        scale = Fraction(2) ** (e - bits + 1)
        chunk = (value / scale).__floor__() * scale
        parts.append(float(chunk))
        assert Fraction(parts[-1]) == chunk
        value -= chunk
    return parts, value


def dd(value):
    """value (a Fraction) as hi + lo, each rounded to nearest."""
    hi = float(value)
    lo = float(value - Fraction(hi))
    return hi, lo


def tables():
    bits = 1400
    pi = Fraction(pi_fixed(bits), 1 << bits)
    half_pi = pi / 2
    print("// pi/2 in 33-bit parts (exact products with multiples up to 2^20):")
    parts, rest = double_parts(half_pi, 6, 33)
    for p in parts:
        print("  %s," % p.hex())
    print("// what the parts leave: %.3e" % float(rest))
    hi, lo = dd(half_pi)
    print("// pi/2 as a double-double: %s, %s" % (hi.hex(), lo.hex()))
    hi, lo = dd(2 / pi)
    print("// 2/pi rounded: %s" % hi.hex())
    words = 40
    # floor(2/pi * 2^(32 words)): the first 32 words bits after the point.
    prec = 32 * words + 64
    v = (2 << (32 * words + prec)) // pi_fixed(prec)
    print("// the bits of 2/pi after the point, 32 at a time (%d words):" % words)
    row = []
    for i in range(words):
        w = (v >> (32 * (words - 1 - i))) & 0xFFFFFFFF
        row.append("0x%08X" % w)
        if len(row) == 6:
            print("  " + ", ".join(row) + ",")
            row = []
    if row:
        print("  " + ", ".join(row) + ",")
    print("// 1/n! as double-doubles (sine: odd n, cosine: even n):")
    f = 1
    for n in range(1, 34):
        f *= n
        hi, lo = dd(Fraction(1, f))
        print("  n=%2d {%s, %s}" % (n, hi.hex(), lo.hex()))


def closest(kbits):
    """The smallest |x - k pi/2| over doubles x, k = 1 .. 2^kbits, in powers of two."""
    prec = 200
    half_pi = pi_fixed(prec) >> 1
    best = None
    for k in range(1, (1 << kbits) + 1):
        v = k * half_pi  # k pi/2 * 2^prec
        # ulp of the doubles around k pi/2
        e = v.bit_length() - 1 - prec  # k pi/2 is in [2^e, 2^(e+1))
        unit = 1 << (prec + e - 52)  # the doubles' spacing there, in units of 2^-prec
        nearest = ((v + unit // 2) // unit) * unit
        d = abs(v - nearest)
        if best is None or d < best[0]:
            best = (d, k)
    d, k = best
    print("closest: k=%d, |x - k pi/2| = 2^%.2f" % (k, math.log2(d) - prec))


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else "tables"
    if what == "tables":
        tables()
    elif what == "check":
        check()
    elif what == "closest":
        closest(int(sys.argv[2]) if len(sys.argv) > 2 else 20)
    else:
        sys.exit(__doc__)
