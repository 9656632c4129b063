#pragma once
// A capture that is a stack of LSTM layers with a linear head. Runs sample by sample: each
// sample's state feeds the next.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <vector>

#include "engine/nam/net.h"

namespace tonecast::nam {

struct LstmLayer {
  std::vector<float> gates_w;  // 4H rows (input, forget, candidate, output) × (I + H) columns, by column
  std::vector<float> gates_b;  // 4H
  std::vector<float> hidden0, cell0;
  std::vector<float> xh;     // the layer's input followed by its hidden state
  std::vector<float> cell;   // H
  std::vector<float> gates;  // 4H, scratch
  std::size_t inputs = 0, hidden = 0;
};

class Lstm final : public Network {
 public:
  static util::Result<std::unique_ptr<Network>> build(const nlohmann::json& config,
                                                      std::span<const float> weights);

  void process(const float* in, float* out, std::size_t n) noexcept override;
  void restore(const Network& from) noexcept override;
  std::unique_ptr<Network> clone() const override { return std::make_unique<Lstm>(*this); }
  void reset() noexcept override;
  std::size_t warm_up(double sample_rate) const noexcept override;

 private:
  float step(float x) noexcept;

  std::vector<LstmLayer> layers_;
  std::vector<float> head_w_;
  float head_b_ = 0;
};

}  // namespace tonecast::nam
