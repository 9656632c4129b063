// Tide's side-by-side filter runs on registers of four floats (SSE, every x86-64 processor).
#include "engine/dsp/tide/filter_lanes.h"

namespace dsp::tide::filter {

namespace {

struct FourLanes {
  template <std::uint32_t T, bool Held, std::size_t R>
  [[gnu::noinline]] static void run(Filter* const* f, float* const* io, std::size_t n) noexcept {
    GroupRun::run<T, Held, R, Frame>(f, io, n);
  }
};

}  // namespace

void GroupRun::run_sse(std::size_t regs, std::uint32_t type, Filter* const* f, float* const* io,
                       std::size_t n) noexcept {
  if (regs == 2)
    run_type<FourLanes, false, 2>(type, f, io, n);
  else
    run_type<FourLanes, false, 1>(type, f, io, n);
}

}  // namespace dsp::tide::filter
