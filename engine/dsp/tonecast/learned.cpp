/*
 * Converts a stored amp model to and from a flat weight array and plays it one sample at a time,
 * as a gated recurrent network or a stack of dilated causal convolutions. The array holds the
 * network's weights first and the cabinet taps last, and packing, loading and rendering all rely
 * on that order. Unpacking validates the data; building the realtime form then slices the array
 * without bounds checks, runs silence to find the resting state and output, and rewinds to that
 * state. Offline rendering steps the same realtime form and convolves the result with the cabinet
 * taps.
 */
#include "engine/dsp/tonecast/learned.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base64/base64.h"
#include "engine/dsp/tonecast/cab.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/nam/activation.h"
#include "engine/nam/capture.h"

namespace tonecast::neural {
namespace {

std::optional<std::vector<float>> learned_floats(std::string_view text) {
  const auto bytes = base64::decode_unpadded(text);
  if (!bytes || bytes->size() % 4 != 0) return std::nullopt;
  return Model::stored_floats(*bytes, 4);
}

}  // namespace

// Reads a little-endian float from the first four bytes of each stride and ignores the rest of it.
// A stride under 4 would read past the last entry, hence the refusal; a partial entry at the end
// is dropped, so 10 bytes at stride 4 give two floats.
std::optional<std::vector<float>> Model::stored_floats(std::span<const std::uint8_t> bytes,
                                                       std::size_t stride) {
  if (stride < 4) return std::nullopt;
  std::vector<float> out(bytes.size() / stride);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::uint32_t bits = 0;
    // Building the bits by shifts keeps the format independent of the host's byte order: 00 00 80
    // 3F becomes 0x3F800000, which is 1.0.
    for (int b = 0; b < 4; ++b) bits |= std::uint32_t(bytes[i * stride + b]) << (8 * b);
    std::memcpy(&out[i], &bits, 4);
  }
  return out;
}

std::array<std::vector<float>, 2> Model::input_channels(std::span<const float> p,
                                                        std::span<const float> q) const {
  std::array<std::vector<float>, 2> out;
  input_channels(p, q, out[0], out[1]);
  return out;
}

// q must be at least as long as p, whose length sets both outputs. A missing gain counts as 1.
// Resizing the caller's vectors lets repeated calls reuse their memory.
void Model::input_channels(std::span<const float> p, std::span<const float> q, std::vector<float>& c0,
                           std::vector<float>& c1) const {
  const float g0 = in_gain.empty() ? 1.0f : in_gain[0], g1 = in_gain.size() > 1 ? in_gain[1] : 1.0f;
  c0.resize(p.size());
  c1.resize(p.size());
  for (std::size_t t = 0; t < p.size(); ++t) {
    c0[t] = p[t] * g0;
    c1[t] = q[t] * g1;
  }
}

std::size_t Model::network_weights() const noexcept { return arch.params(); }

// Any kind other than "gru" is read as the convolutional one. The shape is checked with the stored
// kernel and dilations, before a recurrent model drops them.
std::optional<Model> Model::unpack(const Learned& l) {
  Model m;
  const bool gru = l.kind == "gru";
  m.arch.kind = gru ? tonecast::neural::net::Kind::gru : tonecast::neural::net::Kind::tcn;
  m.arch.inputs = l.inputs;
  m.arch.width = l.width;
  m.arch.kernel = l.kernel;
  m.arch.dilations.assign(l.dilations.begin(), l.dilations.end());
  if (!m.arch.valid() || l.in_gain.size() != l.inputs) return std::nullopt;
  if (l.cab_taps < 16 || l.cab_taps > 8192) return std::nullopt;
  // A recurrent network has no kernel or dilations.
  if (gru) {
    m.arch.kernel = 0;
    m.arch.dilations.clear();
  }
  m.in_gain = l.in_gain;
  m.cab_taps = l.cab_taps;
  m.solo = l.solo;
  auto w = learned_floats(l.weights);
  // The exact count matters because Rt::make walks the weights with a bare pointer and takes its
  // sizes from the shape alone.
  if (!w || w->size() != m.network_weights() + m.cab_taps) return std::nullopt;
  for (const float v : *w)
    if (!std::isfinite(v)) return std::nullopt;
  m.weights = std::move(*w);
  return m;
}

// The cabinet has to be appended after the initial network weights, since render finds it by
// offset. The first input starts with a gain of 6, the others with 1.
Model Model::start(const tonecast::neural::net::Arch& arch, std::vector<float> cab, std::uint64_t seed) {
  Model m;
  m.arch = arch;
  m.weights = arch.init(seed);
  m.cab_taps = cab.size();
  m.weights.insert(m.weights.end(), cab.begin(), cab.end());
  m.in_gain.assign(arch.inputs, 1.0f);
  if (!m.in_gain.empty()) m.in_gain[0] = 6.0f;
  return m;
}

// With solo the network hears q alone and its output is the result; p is ignored. Otherwise it
// gets p and q and its output is added to q as a correction, with q taken as 0 past its end. Each
// call builds a fresh network, so no state carries over between calls.
std::vector<float> Model::amp(std::span<const float> p, std::span<const float> q) const {
  // Through the realtime form, so that an offline render is what the device plays: the same
  // history from silence and the same rest output taken off.
  const std::unique_ptr<infer::Rt> rt = infer::Rt::make(*this);
  const std::size_t n = solo ? q.size() : p.size();
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float qi = i < q.size() ? q[i] : 0.0f;
    if (solo) {
      out[i] = rt->step(&qi, 1);
    } else {
      const float in[2] = {p[i], qi};
      out[i] = rt->step(in, 2) + qi;
    }
  }
  return out;
}

std::vector<float> Model::render(std::span<const float> p, std::span<const float> q) const {
  const std::vector<float> y = amp(p, q);
  // The clamp keeps subspan in range when there are fewer weights than the network asks for.
  const std::size_t base = std::min(network_weights(), weights.size());
  // The same sum as a direct filter, by transform: a capture renders tens of seconds.
  return cab::convolve(y, std::span<const float>(weights).subspan(base));
}

Learned Model::pack() const {
  Learned l;
  l.kind = tonecast::neural::net::write_kind(arch.kind);
  l.inputs = arch.inputs;
  l.width = arch.width;
  l.kernel = arch.kernel;
  l.dilations.assign(arch.dilations.begin(), arch.dilations.end());
  l.in_gain = in_gain;
  l.cab_taps = cab_taps;
  l.solo = solo;
  std::vector<std::uint8_t> bytes(weights.size() * 4);
  for (std::size_t i = 0; i < weights.size(); ++i) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &weights[i], 4);
    // Low byte first, the order stored_floats reads.
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = std::uint8_t(bits >> (8 * b));
  }
  l.weights = base64::encode_unpadded(bytes);
  return l;
}

// The last network weight is the output bias in both layouts, just before the cabinet taps. It is
// added after all activations and feeds no state, so changing it shifts the output and nothing
// else: a bias of 0.30 with a rest of 0.12 becomes 0.18.
void Model::zero_rest() {
  const auto rt = infer::Rt::make(*this);
  weights[network_weights() - 1] -= rt->rest();
}

namespace infer {

Rt::~Rt() = default;

// The order of the take calls is the storage format; swapping two of them would load plausible but
// wrong weights. The weights are copied, so the model may go away afterwards.
std::unique_ptr<Rt> Rt::make(const Model& m) {
  std::unique_ptr<Rt> rt(new Rt());
  rt->gru_ = m.gru();
  rt->solo_ = m.solo;
  rt->n_ = m.arch.inputs;
  rt->w_ = m.arch.width;
  for (std::size_t i = 0; i < m.in_gain.size() && i < 8; ++i) rt->gains_[i] = m.in_gain[i];
  const std::size_t n = m.arch.inputs, w = m.arch.width;
  const float* p = m.weights.data();
  const auto take = [&p](std::vector<float>& into, std::size_t count) {
    into.assign(p, p + count);
    p += count;
  };
  std::size_t warm = 0;
  if (m.gru()) {
    take(rt->ih_, 3 * w * n);
    take(rt->hh_, 3 * w * w);
    take(rt->b_r_, w);
    take(rt->b_z_, w);
    take(rt->b_in_, w);
    take(rt->b_hn_, w);
    take(rt->head_, w);
    rt->out_bias_ = *p++;
    rt->hidden_.assign(w, 0.0f);
    rt->next_.assign(w, 0.0f);
    // A recurrent state has no finite reach, so it gets a fixed run of silence to settle.
    warm = 4096;
  } else {
    const std::size_t k = m.arch.kernel;
    take(rt->in_w_, w * n);
    take(rt->in_b_, w);
    rt->layers_.resize(m.arch.dilations.size());
    std::size_t reach = 0;
    for (std::size_t l = 0; l < m.arch.dilations.size(); ++l) {
      Layer& layer = rt->layers_[l];
      const std::size_t d = m.arch.dilations[l];
      // Stored [out][in][tap]; kept [out][tap][in] so the inner loop reads one time slot.
      std::vector<float> stored;
      take(stored, w * w * k);
      layer.conv.assign(w * w * k, 0.0f);
      for (std::size_t o = 0; o < w; ++o)
        for (std::size_t i = 0; i < w; ++i)
          for (std::size_t t = 0; t < k; ++t) layer.conv[(o * k + t) * w + i] = stored[(o * w + i) * k + t];
      take(layer.bias, w);
      // Tap 0 is the oldest sample and the last tap the current one: kernel 3 at dilation 4 gives
      // offsets 8, 4 and 0.
      for (std::size_t t = 0; t < k; ++t) layer.offsets.push_back((k - 1 - t) * d);
      // The ring needs (k - 1) * d + 1 slots, rounded up to a power of two so that a mask can wrap
      // the index. A span of 8 needs nine slots and gets 16.
      std::size_t slots = 1;
      while (slots <= (k - 1) * d) slots <<= 1;
      layer.ring.assign(slots * w, 0.0f);
      layer.snapshot.assign(slots * w, 0.0f);
      layer.mask = slots - 1;
      reach += (k - 1) * d;
    }
    // The output weights of all layers are stored together after the last convolution, so they
    // can't be read in the loop above.
    for (Layer& layer : rt->layers_) take(layer.head, w);
    rt->out_bias_ = *p++;
    rt->h_.assign(w, 0.0f);
    rt->act_.assign(w, 0.0f);
    // Enough silence to fill every layer's history: kernel 3 with dilations 1, 2 and 4 reaches
    // back 14 samples and runs 16.
    warm = rt->layers_.empty() ? 2 : reach + 2;
  }
  const float zeros[3] = {0, 0, 0};
  float last = 0;
  for (std::size_t i = 0; i < warm; ++i) last = rt->run(zeros, 3);
  // Set only after the warm-up, because run subtracts it from what it returns.
  rt->dc_ = last;
  if (m.gru()) {
    rt->settled_ = rt->hidden_;
  } else {
    for (Layer& layer : rt->layers_) {
      const std::size_t slots = layer.mask + 1;
      // Snapshot slot s holds the input from s samples back, wherever the warm-up left the write
      // position. That lets reset restart the clock at 0.
      for (std::size_t s = 0; s < slots; ++s)
        std::copy_n(layer.ring.begin() + std::ptrdiff_t(((rt->t_ - s) & layer.mask) * w), w,
                    layer.snapshot.begin() + std::ptrdiff_t(s * w));
    }
  }
  rt->reset();
  return rt;
}

// Advances the network by one sample, using only buffers sized in make.
float Rt::run(const float* x, std::size_t count) noexcept {
  float in[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // Inputs beyond count, or beyond the third, stay 0.
  for (std::size_t i = 0; i < std::min<std::size_t>({count, n_, 3}); ++i) in[i] = x[i] * gains_[i];
  const std::size_t w = w_, n = n_;
  if (gru_) {
    for (std::size_t k = 0; k < w; ++k) {
      float r = b_r_[k], z = b_z_[k], c_in = b_in_[k], c_h = b_hn_[k];
      for (std::size_t i = 0; i < n; ++i) {
        r += ih_[k * n + i] * in[i];
        z += ih_[(w + k) * n + i] * in[i];
        c_in += ih_[(2 * w + k) * n + i] * in[i];
      }
      for (std::size_t l = 0; l < w; ++l) {
        r += hh_[k * w + l] * hidden_[l];
        z += hh_[(w + k) * w + l] * hidden_[l];
        c_h += hh_[(2 * w + k) * w + l] * hidden_[l];
      }
      r = tonecast::nam::fast_sigmoid(r);
      z = tonecast::nam::fast_sigmoid(z);
      // The reset gate scales the whole recurrent term including its bias, which is why b_in_ and
      // b_hn_ are kept apart.
      const float c = tonecast::nam::fast_tanh(c_in + r * c_h);
      // z near 1 holds the old state, z near 0 replaces it with the candidate.
      float h = (1 - z) * c + z * hidden_[k];
      // Keeps a decaying state out of the denormal range, where arithmetic can be very slow.
      if (std::fabs(h) < 1e-18f) h = 0;
      // Written aside because the remaining cells still need the previous hidden_; the swap comes
      // once all are done.
      next_[k] = h;
    }
    float y = out_bias_;
    for (std::size_t k = 0; k < w; ++k) y += head_[k] * next_[k];
    hidden_.swap(next_);
    return y - dc_;
  }
  for (std::size_t j = 0; j < w; ++j) {
    float s = in_b_[j];
    for (std::size_t i = 0; i < n; ++i) s += in_w_[j * n + i] * in[i];
    h_[j] = s;
  }
  // Advanced before writing, so the first sample after a reset goes to slot 1 and leaves the
  // newest settled input in slot 0.
  ++t_;
  float y = out_bias_;
  for (Layer& layer : layers_) {
    // The layer's input is stored before the taps are read, since the tap with offset 0 reads it
    // back.
    std::copy(h_.begin(), h_.end(), layer.ring.begin() + std::ptrdiff_t((t_ & layer.mask) * w));
    const std::size_t k = layer.offsets.size();
    for (std::size_t j = 0; j < w; ++j) {
      float s = layer.bias[j];
      for (std::size_t tap = 0; tap < k; ++tap) {
        const float* slot = layer.ring.data() + ((t_ - layer.offsets[tap]) & layer.mask) * w;
        const float* c = layer.conv.data() + (j * k + tap) * w;
        for (std::size_t i = 0; i < w; ++i) s += c[i] * slot[i];
      }
      act_[j] = tonecast::nam::fast_tanh(s);
      y += layer.head[j] * act_[j];
    }
    // The layer adds to its input rather than replacing it, and the sum is what the next layer
    // stores.
    for (std::size_t c = 0; c < w; ++c) h_[c] += act_[c];
  }
  return y - dc_;
}

// A non-finite output is replaced by 0, but the state is left as it is; reset is what restores it.
float Rt::step(const float* features, std::size_t count) noexcept {
  const float y = run(features, count);
  return std::isfinite(y) ? y : 0.0f;
}

void Rt::reset() noexcept {
  if (gru_) {
    std::copy(settled_.begin(), settled_.end(), hidden_.begin());
    return;
  }
  t_ = 0;
  for (Layer& layer : layers_) {
    const std::size_t slots = layer.mask + 1;
    // Unsigned wrap-around with the mask puts the input from s samples back just behind time 0: in
    // a ring of 16, s = 1 lands in slot 15.
    for (std::size_t s = 0; s < slots; ++s)
      std::copy_n(layer.snapshot.begin() + std::ptrdiff_t(s * w_), w_,
                  layer.ring.begin() + std::ptrdiff_t(((0 - s) & layer.mask) * w_));
  }
}

// Does nothing when kind, width or layer count differ. Weights and rest output stay this network's
// own. The clock has to travel with the rings, as slots are found relative to it; a layer whose
// ring size differs keeps its own contents.
void Rt::copy_state(const Rt& from) noexcept {
  if (from.gru_ != gru_ || from.w_ != w_ || from.layers_.size() != layers_.size()) return;
  t_ = from.t_;
  if (gru_) {
    std::copy(from.hidden_.begin(), from.hidden_.end(), hidden_.begin());
    return;
  }
  std::copy(from.h_.begin(), from.h_.end(), h_.begin());
  for (std::size_t l = 0; l < layers_.size(); ++l)
    if (layers_[l].ring.size() == from.layers_[l].ring.size())
      std::copy(from.layers_[l].ring.begin(), from.layers_[l].ring.end(), layers_[l].ring.begin());
}

}  // namespace infer
}  // namespace tonecast::neural
