// Tide's side-by-side filter runs on registers of sixteen floats (AVX-512). Only this
// source's kernels are built for AVX-512; the caller runs them where the processor has it.
#include "engine/dsp/tide/filter_lanes.h"

namespace dsp::tide::filter {

namespace {

struct SixteenLanes {
  template <std::uint32_t T, bool Held, std::size_t R>
  [[gnu::target("avx512f"), gnu::noinline]] static void run(Filter* const* f, float* const* io,
                                                            std::size_t n) noexcept {
    GroupRun::run<T, Held, R, V16>(f, io, n);
  }
};

}  // namespace

void GroupRun::run_avx512(std::uint32_t type, bool held, Filter* const* f, float* const* io,
                          std::size_t n) noexcept {
  held ? run_type<SixteenLanes, true, 2>(type, f, io, n) : run_type<SixteenLanes, false, 2>(type, f, io, n);
}

}  // namespace dsp::tide::filter
