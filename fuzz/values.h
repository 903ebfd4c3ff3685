// The values the fuzzer sends: numbers of every kind with the edges that break code
// (0, -1, the 32-bit bounds, 2^15, 2^16, 65537, signed zeros, subnormals, huge floats,
// NaN, infinities), symbols that objects compare against, and lists of 0 to 600 atoms.
// Everything comes from one seeded generator, so a seed replays a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "sdk/host_api.h"

namespace kofuzz {

class Values {
 public:
  explicit Values(std::uint64_t seed) : rng_(seed) {}

  std::uint64_t next() { return rng_(); }
  // 0 .. n-1 (0 when n is 0).
  std::size_t pick(std::size_t n) { return n ? static_cast<std::size_t>(rng_() % n) : 0; }
  // True once in n.
  bool one_in(std::size_t n) { return pick(n) == 0; }

  std::int32_t long_value();
  float float_value();
  // A number, either kind.
  kosdk::Atom number();
  // Any atom: a number, one of the words, or an odd symbol.
  kosdk::Atom atom();
  // 0 to 600 atoms, mostly short.
  void atoms(std::vector<kosdk::Atom>& out);
  // 0 to 8 numbers: what a typed message wants, so that handlers run rather than refuse.
  void numbers(std::vector<kosdk::Atom>& out);
  std::size_t list_length();

  // Symbols the objects know (selectors, creation keys, attribute names, matrix names).
  std::vector<kosdk::Symbol*> words;

 private:
  std::mt19937_64 rng_;
};

// A symbol that no object knows but that tests text handling (blanks, quotes, control
// bytes, a leading "@" alone, digits, a long name).
kosdk::Symbol* odd_symbol(std::size_t i);
std::size_t odd_symbol_count();

}  // namespace kofuzz
