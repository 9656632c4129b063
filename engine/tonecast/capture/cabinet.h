#pragma once
// The trained cabinet's causal FIR over a training segment and its gradient. Long cabinets
// (tens of taps and more) go by transform: the same sums for a fraction of the cost per step;
// short ones by the network's direct FIR gradient. Pure; each training slot owns its buffers.

#include <span>

namespace tonecast::neural::train {

// out[n] = sum over j of taps[j] pre[n - j] (zero before the segment).
void cab_fir(std::span<const float> taps, std::span<const float> pre, std::span<float> out);

// For out = cab_fir(taps, pre): adds each tap's gradient into `dtaps` and writes the gradient
// with respect to `pre` into `dpre`, given `dout`.
void cab_backward(std::span<const float> taps, std::span<const float> pre, std::span<const float> dout,
                  std::span<float> dtaps, std::span<float> dpre);

}  // namespace tonecast::neural::train
