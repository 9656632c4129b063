#include "engine/nam/wavenet.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/nam/matvec.h"
#include "engine/nam/weights.h"

namespace tonecast::nam {

namespace {

using nlohmann::json;

constexpr const char* k_wavenet_unusable = "this capture's WaveNet has an unusable size";

// What a capture's sizes may ask of the machine, each far above any real capture's needs (a
// standard WaveNet keeps under a megabyte of history and warms up in about 1e8 multiply-adds).
// Every size alone may be within its bounds while together they ask for gigabytes of history
// or a warm-up of hours on the command thread: such a file is refused before anything is
// allocated for it.
constexpr std::uint64_t k_max_history_bytes = std::uint64_t{256} << 20;
constexpr double k_max_warm_up_work = 2e10;  // multiply-adds over the receptive field

// The activation of a layer array, or the message that refuses it.
util::Result<Act> wavenet_activation(const json& entry) {
  const auto it = entry.find("activation");
  if (it == entry.end()) return util::fail("this capture uses an activation Tonecast can't play yet (null)");
  const json* named = &*it;
  if (it->is_object() && it->size() == 1) {
    if (it->contains("type"))
      named = &(*it)["type"];
    else if (it->contains("name"))
      named = &(*it)["name"];
  }
  if (named->is_string())
    if (const auto act = act_named(named->get_ref<const std::string&>())) return *act;
  return util::fail("this capture uses an activation Tonecast can't play yet (" + named->dump() + ")");
}

std::uint64_t wavenet_ring_frames(std::size_t reach) {
  // A chunk's frames are all written before any is read, so the ring holds the reach and a
  // whole chunk.
  std::uint64_t frames = 1;
  while (frames <= reach + WaveNet::k_chunk - 1) frames <<= 1;
  return frames;
}

}  // namespace

util::Result<std::unique_ptr<Network>> WaveNet::build(const json& config, std::span<const float> weights) {
  if (config.is_object() && config.contains("head") && !config["head"].is_null())
    return util::fail("this capture uses a WaveNet head Tonecast can't play yet (a newer NAM format)");
  if (!config.is_object() || !config.contains("layers") || !config["layers"].is_array())
    return util::fail("this capture's WaveNet has no layers");
  const json& entries = config["layers"];
  if (entries.empty()) return util::fail("this capture's WaveNet is not mono in, mono out");

  auto net = std::make_unique<WaveNet>();
  WeightStream stream{weights};
  std::uint64_t history_bytes = 0, field = 1;
  double per_frame = 0;  // multiply-adds of one frame through the layers so far
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const json& entry = entries[e];
    if (entry.is_object()) {
      const auto mode = entry.find("gating_mode");
      const bool known_mode =
          mode == entry.end() || (mode->is_string() && (*mode == "gated" || *mode == "none"));
      if (entry.contains("head") || entry.contains("film") || !known_mode)
        return util::fail("this capture uses a newer NAM WaveNet layout Tonecast can't play yet");
    }
    std::uint64_t sizes[5] = {};
    const char* keys[5] = {"input_size", "condition_size", "head_size", "channels", "kernel_size"};
    for (int i = 0; i < 5; ++i) {
      const auto v = config_int(entry, keys[i]);
      if (!v) return util::fail(missing_key_message(keys[i]));
      sizes[i] = *v;
    }
    if (sizes[1] != 1) return util::fail(k_parametric);
    const auto dil = entry.find("dilations");
    if (dil == entry.end() || !dil->is_array()) return util::fail("WaveNet layer without dilations");
    std::vector<std::uint64_t> dilations;
    for (const json& d : *dil) dilations.push_back(d.is_number_unsigned() ? d.get<std::uint64_t>() : 0);
    const std::uint64_t c = sizes[3], k = sizes[4];
    if (c == 0 || c > 256 || k == 0 || k > k_max_kernel || dilations.empty())
      return util::fail(k_wavenet_unusable);
    for (const std::uint64_t d : dilations)
      if (d == 0 || d > 65536) return util::fail(k_wavenet_unusable);
    const auto mode = entry.find("gating_mode");
    const bool gated = config_bool(entry, "gated") || (mode != entry.end() && *mode == "gated");
    // The layers' history and the warm-up's work: the dilated convolution, the mix-in and the
    // 1x1 of each layer, for every frame of the receptive field.
    const double conv_out = static_cast<double>(gated ? 2 * c : c);
    for (const std::uint64_t d : dilations) {
      history_bytes += (wavenet_ring_frames((k - 1) * d) + k_chunk) * c * sizeof(float);
      field += (k - 1) * d;
      per_frame += conv_out * static_cast<double>(c * k + 1) + static_cast<double>(c * c);
    }
    if (history_bytes > k_max_history_bytes || static_cast<double>(field) * per_frame > k_max_warm_up_work)
      return util::fail(k_wavenet_unusable);
    auto act = wavenet_activation(entry);
    if (!act) return util::fail(act.error());
    const bool head_bias = config_bool(entry, "head_bias");
    if (e > 0 && c != net->arrays_.back().head_size)
      return util::fail("this capture's WaveNet arrays don't fit together");

    LayerArray& arr = net->arrays_.emplace_back();
    arr.channels = c;
    arr.input_size = sizes[0];
    arr.head_size = sizes[2];
    arr.gated = gated;
    arr.activation = *act;
    const std::size_t out = gated ? 2 * c : c;
    if (!take_matrix(stream, c, arr.input_size, arr.rechannel)) return util::fail(k_fewer_weights);
    std::vector<float> file_taps;
    for (const std::uint64_t d : dilations) {
      Layer& layer = arr.layers.emplace_back();
      layer.kernel_size = k;
      layer.dilation = d;
      // The file orders the taps by output, input, then tap; here each tap is a matrix and
      // the taps sit side by side, columns tap by tap.
      if (!take_vec(stream, out * c * k, file_taps)) return util::fail(k_fewer_weights);
      layer.taps.assign(out * k * c, 0.0f);
      for (std::size_t o = 0; o < out; ++o)
        for (std::size_t i = 0; i < c; ++i)
          for (std::size_t t = 0; t < k; ++t)
            layer.taps[(t * c + i) * out + o] = file_taps[(o * c + i) * k + t];
      if (!take_vec(stream, out, layer.conv_b) || !take_matrix(stream, out, 1, layer.mixin) ||
          !take_matrix(stream, c, c, layer.one) || !take_vec(stream, c, layer.one_b))
        return util::fail(k_fewer_weights);
      const std::uint64_t frames = wavenet_ring_frames((k - 1) * d);
      layer.mask = frames - 1;
      layer.ring.assign((frames + k_chunk) * c, 0.0f);
    }
    if (!take_matrix(stream, arr.head_size, c, arr.head_w)) return util::fail(k_fewer_weights);
    if (head_bias) {
      if (!take_vec(stream, arr.head_size, arr.head_b)) return util::fail(k_fewer_weights);
    } else {
      arr.head_b.assign(arr.head_size, 0.0f);
    }
    arr.a.assign(c * k_chunk, 0.0f);
    arr.conv.assign(out * k_chunk, 0.0f);
    arr.z.assign(c * k_chunk, 0.0f);
    arr.head_acc.assign(c * k_chunk, 0.0f);
    arr.head_out.assign(arr.head_size * k_chunk, 0.0f);
  }
  if (net->arrays_.front().input_size != 1 || net->arrays_.back().head_size != 1)
    return util::fail("this capture's WaveNet is not mono in, mono out");
  if (auto fault = stream.take_final(net->head_scale_)) return util::fail(std::move(*fault));
  net->x_.assign(k_chunk, 0.0f);
  return std::unique_ptr<Network>(std::move(net));
}

void WaveNet::process(const float* in, float* out, std::size_t n) noexcept {
  for (std::size_t done = 0; done < n; done += k_chunk)
    chunk(in + done, out + done, std::min(k_chunk, n - done));
}

void WaveNet::chunk(const float* in, float* out, std::size_t n) noexcept {
  const std::uint64_t s0 = counter_;
  counter_ += n;
  std::copy(in, in + n, x_.begin());
  const float* below = x_.data();
  std::size_t below_rows = 1;
  const LayerArray* prev = nullptr;
  for (LayerArray& arr : arrays_) {
    const std::size_t c = arr.channels;
    const std::size_t out_rows = arr.gated ? 2 * c : c;
    std::fill_n(arr.a.begin(), c * n, 0.0f);
    matmul_add(arr.a.data(), arr.rechannel.data(), c, std::min(arr.input_size, below_rows), below, below_rows,
               n);
    if (prev == nullptr)
      std::fill_n(arr.head_acc.begin(), c * n, 0.0f);
    else
      std::copy_n(prev->head_out.begin(), c * n, arr.head_acc.begin());
    for (Layer& layer : arr.layers) {
      // The chunk's frames in one run from its first frame's place: what runs past the end
      // goes to the start as well, and what lands in the first k_chunk frames is repeated past
      // the end, so that every tap reads its frames in one run too.
      const std::size_t frames = layer.mask + 1;
      const std::size_t start = s0 & layer.mask, end = start + n;
      float* ring = layer.ring.data();
      std::copy_n(arr.a.data(), c * n, ring + start * c);
      if (end > frames) std::copy_n(ring + frames * c, (end - frames) * c, ring);
      if (start < k_chunk)
        std::copy_n(arr.a.data(), (std::min(end, k_chunk) - start) * c, ring + (start + frames) * c);
      // One product over the taps and the input's mix-in: each sum takes the bias, then its
      // terms tap by tap, channel by channel, then the input's.
      const std::size_t k = layer.kernel_size;
      Operand ops[k_max_kernel + 1];
      for (std::size_t tap = 0; tap < k; ++tap)
        ops[tap] = {layer.taps.data() + tap * c * out_rows, c,
                    ring + ((s0 - (k - 1 - tap) * layer.dilation) & layer.mask) * c, c};
      ops[k] = {layer.mixin.data(), 1, x_.data(), 1};
      matmul_sum(arr.conv.data(), layer.conv_b.data(), out_rows, {ops, k + 1}, n);
      float* z = arr.z.data();
      if (arr.gated) {
        for (std::size_t t = 0; t < n; ++t) {
          float* col = arr.conv.data() + t * 2 * c;
          apply(arr.activation, col, c);
          for (std::size_t i = 0; i < c; ++i) z[t * c + i] = col[i] * fast_sigmoid(col[c + i]);
        }
      } else {
        apply(arr.activation, arr.conv.data(), c * n);
        z = arr.conv.data();
      }
      for (std::size_t i = 0; i < c * n; ++i) arr.head_acc[i] += z[i];
      // The next layer's input: a + one-by-one bias + one-by-one × z.
      for (std::size_t t = 0; t < n; ++t)
        for (std::size_t i = 0; i < c; ++i) arr.a[t * c + i] += layer.one_b[i];
      matmul_add(arr.a.data(), layer.one.data(), c, c, z, c, n);
    }
    const Operand head{arr.head_w.data(), c, arr.head_acc.data(), c};
    matmul_sum(arr.head_out.data(), arr.head_b.data(), arr.head_size, {&head, 1}, n);
    below = arr.a.data();
    below_rows = c;
    prev = &arr;
  }
  const LayerArray& last = arrays_.back();
  for (std::size_t t = 0; t < n; ++t) {
    const float y = head_scale_ * last.head_out[t * last.head_size];
    out[t] = std::isfinite(y) ? y : 0.0f;
  }
}

void WaveNet::restore(const Network& from) noexcept {
  const auto* other = dynamic_cast<const WaveNet*>(&from);
  if (other == nullptr) return;
  for (std::size_t i = 0; i < std::min(arrays_.size(), other->arrays_.size()); ++i) {
    auto& to = arrays_[i].layers;
    const auto& src = other->arrays_[i].layers;
    for (std::size_t l = 0; l < std::min(to.size(), src.size()); ++l)
      if (to[l].ring.size() == src[l].ring.size())
        std::copy(src[l].ring.begin(), src[l].ring.end(), to[l].ring.begin());
  }
  counter_ = other->counter_;
}

void WaveNet::reset() noexcept {
  for (LayerArray& arr : arrays_)
    for (Layer& layer : arr.layers) std::fill(layer.ring.begin(), layer.ring.end(), 0.0f);
  counter_ = 0;
}

std::size_t WaveNet::receptive_field() const noexcept {
  std::size_t field = 1;
  for (const LayerArray& arr : arrays_)
    for (const Layer& layer : arr.layers) field += (layer.kernel_size - 1) * layer.dilation;
  return field;
}

}  // namespace tonecast::nam
