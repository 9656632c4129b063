#pragma once
// A capture that is one long FIR: the kernel over the newest inputs, plus a bias.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <vector>

#include "engine/nam/net.h"

namespace tonecast::nam {

class Linear final : public Network {
 public:
  static util::Result<std::unique_ptr<Network>> build(const nlohmann::json& config,
                                                      std::span<const float> weights);

  void process(const float* in, float* out, std::size_t n) noexcept override;
  void restore(const Network& from) noexcept override;
  std::unique_ptr<Network> clone() const override { return std::make_unique<Linear>(*this); }
  void reset() noexcept override;
  std::size_t warm_up(double) const noexcept override { return 0; }

 private:
  std::vector<float>
      kernel_;  // the file's weights in reverse order: kernel_[k] meets the input k samples back
  std::vector<float> history_;  // each input twice, R apart, so the newest R lie contiguously from pos_
  std::size_t pos_ = 0;
  float bias_ = 0;
};

}  // namespace tonecast::nam
