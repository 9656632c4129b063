/*
 * Runs a stack of recurrent layers one sample at a time and mixes the top layer's hidden state
 * down to one output. Build slices the weights into per-layer matrices, starting states and the
 * head; step carries a sample up through the layers. Each layer's hidden state sits in xh right
 * behind its input, so the gates see the previous sample's state without a copy. Build leaves the
 * running state at zero, and reset loads the file's starting state, so it has to come before the
 * first sample.
 */
#include "engine/nam/lstm.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/nam/activation.h"
#include "engine/nam/matvec.h"
#include "engine/nam/weights.h"

namespace tonecast::nam {

util::Result<std::unique_ptr<Network>> Lstm::build(const nlohmann::json& config,
                                                   std::span<const float> weights) {
  std::uint64_t sizes[3] = {};
  const char* keys[3] = {"num_layers", "input_size", "hidden_size"};
  for (int i = 0; i < 3; ++i) {
    const auto v = config_int(config, keys[i]);
    if (!v) return util::fail(missing_key_message(keys[i]));
    sizes[i] = *v;
  }
  if (sizes[1] != 1) return util::fail(k_parametric);
  if (sizes[0] < 1 || sizes[0] > 8 || sizes[2] < 1 || sizes[2] > 512)
    return util::fail("this capture's LSTM has an unusable size");
  const std::size_t h = sizes[2];
  auto net = std::make_unique<Lstm>();
  WeightStream stream{weights};
  for (std::uint64_t l = 0; l < sizes[0]; ++l) {
    LstmLayer& layer = net->layers_.emplace_back();
    // Only the bottom layer takes the single audio sample; those above take the h hidden values of
    // the layer below.
    layer.inputs = l == 0 ? 1 : h;
    layer.hidden = h;
    // The reads follow the order of the weights in the stream, and each one moves it forward, so
    // swapping two would load the wrong numbers into both.
    if (!take_matrix(stream, 4 * h, layer.inputs + h, layer.gates_w) ||
        !take_vec(stream, 4 * h, layer.gates_b) || !take_vec(stream, h, layer.hidden0) ||
        !take_vec(stream, h, layer.cell0))
      return util::fail(k_fewer_weights);
    layer.xh.assign(layer.inputs + h, 0.0f);
    layer.cell.assign(h, 0.0f);
    layer.gates.assign(4 * h, 0.0f);
  }
  if (!take_vec(stream, h, net->head_w_)) return util::fail(k_fewer_weights);
  if (auto fault = stream.take_final(net->head_b_)) return util::fail(std::move(*fault));
  return std::unique_ptr<Network>(std::move(net));
}

float Lstm::step(float x) noexcept {
  float input = x;
  const float* below = &input;
  for (LstmLayer& l : layers_) {
    const std::size_t h = l.hidden;
    const std::size_t width = l.inputs + l.hidden;
    std::copy(below, below + l.inputs, l.xh.begin());
    // The product adds to what the output holds, so the gates must start from their biases on
    // every sample.
    std::copy(l.gates_b.begin(), l.gates_b.end(), l.gates.begin());
    matvec_add(l.gates.data(), l.gates_w.data(), 4 * h, width, l.xh.data());
    // Each gate block in one pass, so the loops run over contiguous vectors.
    float* gi = l.gates.data();
    float* gf = gi + h;
    float* gc = gf + h;
    float* go = gc + h;
    // The input and forget blocks lie next to each other and share the sigmoid, so one loop covers
    // both.
    for (std::size_t j = 0; j < 2 * h; ++j) gi[j] = fast_sigmoid(gi[j]);
    for (std::size_t j = 0; j < h; ++j) gc[j] = fast_tanh(gc[j]);
    for (std::size_t j = 0; j < h; ++j) go[j] = fast_sigmoid(go[j]);
    float* cell = l.cell.data();
    // Points into xh, so the new hidden state overwrites the old one. This must wait until the
    // gates have been computed from the old values.
    float* hidden = l.xh.data() + l.inputs;
    for (std::size_t j = 0; j < h; ++j) {
      // The old cell value is read before it is replaced, and the hidden value below uses the new
      // one.
      cell[j] = gi[j] * gc[j] + gf[j] * cell[j];
      hidden[j] = go[j] * fast_tanh(cell[j]);
    }
    below = hidden;
  }
  const LstmLayer& last = layers_.back();
  float sum = 0;
  for (std::size_t j = 0; j < last.hidden; ++j) sum += head_w_[j] * last.xh[last.inputs + j];
  const float y = head_b_ + sum;
  return std::isfinite(y) ? y : 0.0f;
}

void Lstm::process(const float* in, float* out, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) out[i] = step(in[i]);
}

void Lstm::restore(const Network& from) noexcept {
  const auto* other = dynamic_cast<const Lstm*>(&from);
  if (other == nullptr) return;
  // The gates are left out because step rewrites them before reading them. The smaller of both
  // sizes bounds each copy.
  const std::size_t n = std::min(layers_.size(), other->layers_.size());
  for (std::size_t i = 0; i < n; ++i) {
    LstmLayer& to = layers_[i];
    const LstmLayer& src = other->layers_[i];
    std::copy_n(src.xh.begin(), std::min(to.xh.size(), src.xh.size()), to.xh.begin());
    std::copy_n(src.cell.begin(), std::min(to.cell.size(), src.cell.size()), to.cell.begin());
  }
}

void Lstm::reset() noexcept {
  for (LstmLayer& l : layers_) {
    std::fill(l.xh.begin(), l.xh.end(), 0.0f);
    std::copy(l.hidden0.begin(), l.hidden0.end(), l.xh.begin() + static_cast<std::ptrdiff_t>(l.inputs));
    std::copy(l.cell0.begin(), l.cell0.end(), l.cell.begin());
  }
}

// Half a second of samples: 24000 at 48 kHz, and no more than 192000 however high the rate. A rate
// that is zero, negative or not a number gives no warm-up.
std::size_t Lstm::warm_up(double sample_rate) const noexcept {
  // A stored capture may carry any rate; the longest a file can give is the bound.
  if (!(sample_rate > 0)) return 0;
  return static_cast<std::size_t>(std::floor(0.5 * std::min(sample_rate, 384000.0)));
}

}  // namespace tonecast::nam
