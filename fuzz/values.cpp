/*
 * Produces the random values the fuzzer sends, all drawn from the one seeded generator inside
 * Values. Numbers come either from fixed tables of edge longs and floats or from random draws.
 * Symbols come from the words the objects know or from a fixed list of odd symbols. Lists are
 * sized by a skewed length distribution and then filled atom by atom.
 */
#include "fuzz/values.h"

#include <cmath>
#include <limits>
#include <string>

#include "host/patch.h"

namespace kofuzz {

namespace {

constexpr std::int32_t kEdgeLongs[] = {
    0,          -1,         1,          2,         -2,         3,      7,      8,     15,    16,    255,
    256,        511,        512,        1000,      4095,       4096,   32767,  32768, -32768, -32769, 65535,
    65536,      65537,      -65536,     -65537,    16777215,   16777216, 16777217, 100000000,
    2147483647, 2147483646, -2147483647 - 1, -2147483647, 1073741824, -1073741824,
};

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kEdgeFloats[] = {
    0.0f,         -0.0f,        1.0f,          -1.0f,       0.5f,          -0.5f,
    2.7f,         -2.7f,        0.1f,          0.7f,        1e-7f,         -1e-7f,
    1e-40f,       -1e-40f,      1.4e-45f,      1.17549435e-38f,            3.4028235e38f,
    -3.4028235e38f,             1e30f,         -1e30f,      1e20f,         1e10f,
    1e8f,         -1e8f,        16777216.0f,   16777217.0f, 2147483648.0f, -2147483648.0f,
    2147483520.0f,              4294967296.0f, 32768.0f,    65536.0f,      65537.0f,
    359.99997f,   360.0f,       -360.0f,       3.14159265f, 6.2831853f,    90.0f,
    kInf,         -kInf,        std::numeric_limits<float>::quiet_NaN(),
    -std::numeric_limits<float>::quiet_NaN(),  std::numeric_limits<float>::signaling_NaN(),
};

// The list is built once, on the first call, by a static initializer. It holds each listed text
// plus a 300-character name, so its size is fixed after that.
const std::vector<kosdk::Symbol*>& odd_symbols() {
  static const std::vector<kosdk::Symbol*> syms = [] {
    std::vector<kosdk::Symbol*> s;
    for (const char* t : {"", "@", "@@", "zz", "a b", "\"", "\\", "#", "#x", "1", "-1", "0.5", "nan", "inf", "-inf",
                          "\x01\x1b[2J", "\t", "\xff\xfe", "bang", "int", "float", "list", "anything", "set",
                          "assist", "post", "@dim", "@maxdim", "@pos", "@map", "char", "long", "float32",
                          "float64", "jit_matrix", "m0", "m1", "nomatrix"})
      s.push_back(kosdk::gensym(t));
    s.push_back(kosdk::gensym(std::string(300, 'x').c_str()));
    return s;
  }();
  return syms;
}

}  // namespace

// The index is taken modulo the count, so any i gives a valid symbol.
kosdk::Symbol* odd_symbol(std::size_t i) { return odd_symbols()[i % odd_symbols().size()]; }
std::size_t odd_symbol_count() { return odd_symbols().size(); }

std::int32_t Values::long_value() {
  // There are four equal cases. Case 0 gives a small value: pick(21) - 10 spans -10 to 10. Case 1
  // gives the low 32 bits of a raw draw. Cases 2 and 3 read the edge table, so the table supplies
  // half of all longs.
  switch (pick(4)) {
    case 0:
      return static_cast<std::int32_t>(pick(21)) - 10;
    case 1:
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(next()));
    default:
      return kEdgeLongs[pick(std::size(kEdgeLongs))];
  }
}

float Values::float_value() {
  // There are five equal cases: uniform in ±400, a log-uniform magnitude, a raw bit pattern, and
  // the edge table twice, so the table supplies 2 in 5 floats.
  switch (pick(5)) {
    case 0:
      return std::uniform_real_distribution<float>(-400.0f, 400.0f)(rng_);
    case 1: {
      // Any magnitude from 1e-12 to 1e12, either sign.
      const double e = std::uniform_real_distribution<double>(-12.0, 12.0)(rng_);
      return static_cast<float>((one_in(2) ? -1.0 : 1.0) * std::pow(10.0, e));
    }
    case 2: {
      // Any bit pattern: subnormals, NaNs with payloads, everything.
      const auto bits = static_cast<std::uint32_t>(next());
      float f;
      static_assert(sizeof f == sizeof bits);
      // The bits are copied rather than converted, so the float carries exactly that pattern.
      __builtin_memcpy(&f, &bits, sizeof f);
      return f;
    }
    default:
      return kEdgeFloats[pick(std::size(kEdgeFloats))];
  }
}

kosdk::Atom Values::number() {
  return one_in(2) ? kosdk::long_atom(long_value()) : kosdk::float_atom(float_value());
}

kosdk::Atom Values::atom() {
  // k 0 to 5 gives a number (6 in 10). k 6 to 8 gives one of the words (3 in 10). k 9, or any k of
  // 6 or more when words is empty, gives an odd symbol.
  const std::size_t k = pick(10);
  if (k < 6) return number();
  return kosdk::sym_atom((k < 9 && !words.empty()) ? words[pick(words.size())] : odd_symbol(pick(odd_symbol_count())));
}

std::size_t Values::list_length() {
  // About 40% of lengths are 0 to 3, 35% are 4 to 16, 20% are 17 to 64, and 5% are 65 to 600.
  const std::size_t k = pick(100);
  if (k < 40) return pick(4);
  if (k < 75) return 4 + pick(13);
  if (k < 95) return 17 + pick(48);
  return 65 + pick(536);  // up to 600
}

void Values::atoms(std::vector<kosdk::Atom>& out) {
  // Every slot is overwritten after the resize, so no atom from an earlier list survives.
  out.resize(list_length());
  for (kosdk::Atom& a : out) a = atom();
}

void Values::numbers(std::vector<kosdk::Atom>& out) {
  // pick(9) gives 0 to 8 numbers.
  out.resize(pick(9));
  for (kosdk::Atom& a : out) a = number();
}

}  // namespace kofuzz
