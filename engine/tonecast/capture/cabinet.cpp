/*
 * Filters a training segment through the cabinet taps and carries the output gradient back to the
 * taps and the input. Both directions switch to `cab::convolve` at 64 taps, so a change to that
 * limit moves them together.
 */
#include "engine/tonecast/capture/cabinet.h"

#include <algorithm>
#include <vector>

#include "engine/dsp/tonecast/cab.h"
#include "engine/tonecast/nam/amp_net.h"

namespace tonecast::neural::train {
namespace {

constexpr std::size_t k_direct_taps = 64;

std::vector<float> reversed(std::span<const float> x) { return {x.rbegin(), x.rend()}; }

}  // namespace

void cab_fir(std::span<const float> taps, std::span<const float> pre, std::span<float> out) {
  // `pre` must hold at least `out.size()` samples.
  if (taps.size() >= k_direct_taps) {
    const std::vector<float> y = cab::convolve(pre.first(out.size()), taps);
    std::copy(y.begin(), y.end(), out.begin());
    return;
  }
  for (std::size_t n = 0; n < out.size(); ++n) {
    float s = 0;
    const std::size_t top = std::min(taps.size(), n + 1);
    for (std::size_t j = 0; j < top; ++j) s += taps[j] * pre[n - j];
    out[n] = s;
  }
}

void cab_backward(std::span<const float> taps, std::span<const float> pre, std::span<const float> dout,
                  std::span<float> dtaps, std::span<float> dpre) {
  const std::size_t T = dout.size();
  if (taps.size() < k_direct_taps || T == 0) {
    net::fir_backward(taps, pre, dout, dtaps, dpre);
    return;
  }
  // Both are correlations with the output gradient: convolutions of it reversed.
  const std::vector<float> back = reversed(dout);
  const std::vector<float> by_pre = cab::convolve(back, pre.first(T));
  // Entry T - 1 - j is the sum of dout[n] * pre[n - j], the gradient of tap j. Taps from T on
  // never reach the segment, so their gradient is left alone.
  for (std::size_t j = 0; j < std::min(taps.size(), T); ++j) dtaps[j] += by_pre[T - 1 - j];
  const std::vector<float> by_taps = cab::convolve(back, taps);
  for (std::size_t i = 0; i < T; ++i) dpre[i] = by_taps[T - 1 - i];
}

}  // namespace tonecast::neural::train
