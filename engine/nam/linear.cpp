/*
 * Runs a capture as a direct convolution: build turns the file's weights into a kernel and a bias,
 * and process multiplies that kernel with the newest inputs for each sample. The history and its
 * write position carry over from one process call to the next, so restore and reset change both
 * together.
 */
#include "engine/nam/linear.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/nam/weights.h"

namespace tonecast::nam {

util::Result<std::unique_ptr<Network>> Linear::build(const nlohmann::json& config,
                                                     std::span<const float> weights) {
  const auto r = config_int(config, "receptive_field");
  if (!r) return util::fail(missing_key_message("receptive_field"));
  const bool bias = config_bool(config, "bias");
  if (*r < 1 || *r > 65536 || weights.size() != *r + (bias ? 1 : 0))
    return util::fail("this capture's Linear model does not match its weights");
  auto net = std::make_unique<Linear>();
  const std::size_t n = *r;
  // The bias is the last float, so the reversed range skips it: weights 1, 2, 3, 9 with a bias
  // give the kernel 3, 2, 1.
  net->kernel_.assign(weights.rbegin() + (bias ? 1 : 0), weights.rend());
  net->bias_ = bias ? weights[n] : 0.0f;
  net->history_.assign(2 * n, 0.0f);
  return std::unique_ptr<Network>(std::move(net));
}

void Linear::process(const float* in, float* out, std::size_t n) noexcept {
  const std::size_t r = kernel_.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Stepping backwards puts the newest input at h[0]. With r = 4 the position runs 3, 2, 1, 0,
    // 3, and h + r stays within the 2r floats.
    const std::size_t p = (pos_ == 0 ? r : pos_) - 1;
    pos_ = p;
    history_[p] = in[i];
    history_[p + r] = in[i];
    const float* h = history_.data() + p;
    float sum = 0;
    for (std::size_t k = 0; k < r; ++k) sum += kernel_[k] * h[k];
    const float y = bias_ + sum;
    out[i] = std::isfinite(y) ? y : 0.0f;
  }
}

void Linear::restore(const Network& from) noexcept {
  const auto* other = dynamic_cast<const Linear*>(&from);
  if (other == nullptr || other->history_.size() != history_.size()) return;
  std::copy(other->history_.begin(), other->history_.end(), history_.begin());
  pos_ = other->pos_;
}

void Linear::reset() noexcept {
  std::fill(history_.begin(), history_.end(), 0.0f);
  pos_ = 0;
}

}  // namespace tonecast::nam
