#pragma once
// What this processor's instruction set offers beyond the x86-64 baseline, asked once. Loops
// that take a wider path where it is there check here; each such path gives the very bits of
// the baseline one unless its own header says otherwise. Any thread.

namespace util {

inline bool has_avx2() noexcept {
  static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
  return yes;
}

inline bool has_avx2_fma() noexcept {
  static const bool yes = has_avx2() && __builtin_cpu_supports("fma") != 0;
  return yes;
}

inline bool has_avx512f() noexcept {
  static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f") != 0);
  return yes;
}

}  // namespace util
