// Tide's side-by-side filter runs on registers of eight floats (AVX2). Only this source's
// kernels are built for AVX2; the caller runs them where the processor has it.
#include "engine/dsp/tide/filter_lanes.h"

namespace dsp::tide::filter {

namespace {

struct EightLanes {
  template <std::uint32_t T, bool Held, std::size_t R>
  [[gnu::target("avx2"), gnu::noinline]] static void run(Filter* const* f, float* const* io,
                                                         std::size_t n) noexcept {
    GroupRun::run<T, Held, R, V8>(f, io, n);
  }
};

}  // namespace

void GroupRun::run_avx2(std::size_t regs, std::uint32_t type, bool held, Filter* const* f, float* const* io,
                        std::size_t n) noexcept {
  if (regs == 2)
    held ? run_type<EightLanes, true, 2>(type, f, io, n) : run_type<EightLanes, false, 2>(type, f, io, n);
  else
    held ? run_type<EightLanes, true, 1>(type, f, io, n) : run_type<EightLanes, false, 1>(type, f, io, n);
}

}  // namespace dsp::tide::filter
