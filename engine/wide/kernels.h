#pragma once
// Whether this process runs the wide kernels. Internal to the library.

namespace wide::detail {

// The processor has AVX2 and fused multiply-adds (asked once) and the baseline is not forced.
bool has_avx2_fma() noexcept;

}  // namespace wide::detail
