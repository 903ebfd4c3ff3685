// Hides a value from the optimiser, so that a benchmark's arithmetic is done at run time.
// Not benchmark::DoNotOptimize on a local: with Google Benchmark 1.7 and GCC 12 its
// "+m,r" constraint lets the compiler drop the local's initialisation, and the loop then
// computes with whatever the stack held (denormals and NaN included, at many times the cost).
#pragma once

#include <type_traits>

namespace kobench {

template <class T>
inline void opaque(T& value) {
  static_assert(std::is_arithmetic_v<T>);
  if constexpr (std::is_floating_point_v<T>)
    asm volatile("" : "+x"(value));
  else
    asm volatile("" : "+r"(value));
}

}  // namespace kobench
