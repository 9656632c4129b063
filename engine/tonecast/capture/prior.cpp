/*
 * Turns a recording into per-frame spectral features and whole-recording globals, encodes them
 * into a short embedding, and decodes that into amp network weights plus a 60-band cabinet curve.
 * Featurizer::view makes the input, Prior::encode pools the frames it marked active, and
 * Prior::bake joins the decoded network to an impulse response built from the finished curve.
 * Layout fixes where each of the six dense matrices starts in the one weight array, so reading a
 * file, encoding and decoding must agree on it. The capture functions at the end wrap this path
 * with minimum-length checks and swap cabinets, compare embeddings or build a rig.
 */
#include "engine/tonecast/capture/prior.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <numbers>

#include "engine/dsp/fft.h"
#include "engine/dsp/tonecast/cab.h"
#include "engine/dsp/tonecast/excite.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/nam/activation.h"
#include "engine/tonecast/capture/fit.h"
#include "engine/tonecast/scan/bands.h"
#include "engine/tonecast/scan/feat.h"
#include "engine/tonecast/scan/loss.h"

namespace tonecast::prior::model {
namespace {

constexpr std::size_t k_feat = 74;
constexpr std::size_t k_n = 4096;

// Power to decibels; the added 1e-12 keeps silence finite, at -120.
float db(double p) { return float(10 * std::log10(p + 1e-12)); }

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

}  // namespace

// The window divides by k_n, not k_n - 1, so it is the periodic Hann: it starts at 0 and peaks at
// exactly 1 in the middle, at sample 2048.
Featurizer::Featurizer()
    : window(k_n),
      bands(neural::loss::band_filters(48000.0f / float(k_n), k_n)),
      fft(std::make_shared<dsp::Fft>(k_n)) {
  for (std::size_t i = 0; i < k_n; ++i)
    window[i] = 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * float(i) / float(k_n));
}

// Works in two passes, because the reference level needs every frame's level first: pass one
// stores raw decibels, pass two rescales them in place. Audio shorter than one window gives an
// empty view with zero globals.
View Featurizer::view(std::span<const float> audio, bool bass,
                      std::optional<std::span<const std::uint8_t>> mask) const {
  View v;
  if (audio.size() < k_n) return v;
  // Only whole windows count, 1024 samples apart: 48000 samples give 43904 / 1024 + 1 = 43 frames,
  // and the leftover tail is dropped.
  const std::size_t count = (audio.size() - k_n) / 1024 + 1;
  v.count = count;
  v.frames.assign(count * k_feat, 0.0f);
  v.weights.assign(count, 0.0f);
  const float bw = 48000.0f / float(k_n);
  const neural::loss::OctaveBins oct = neural::loss::octave_bins(k_n, bw, bass);
  dsp::Fft& fft = *this->fft;
  std::vector<float> level(count), P(k_n / 2 + 1);
  std::vector<std::array<float, 6>> oct_level(count);
  for (std::size_t r = 0; r < count; ++r) {
    std::complex<float>* b = fft.cdata();
    for (std::size_t i = 0; i < k_n; ++i) b[i] = {audio[r * 1024 + i] * window[i], 0.0f};
    fft.run();
    for (std::size_t k = 0; k <= k_n / 2; ++k) P[k] = std::norm(b[k]);
    float* f = v.frames.data() + r * k_feat;
    double sum = 0;
    // Bins 0 and 2048 stay out, so a constant offset does not raise the frame level.
    for (std::size_t k = 1; k < 2048; ++k) sum += P[k];
    level[r] = db(sum);
    for (std::size_t i = 0; i < 60; ++i) {
      if (bands[i].empty()) {
        f[i] = -120;
        continue;
      }
      double s = 0;
      for (const auto& [bin, w] : bands[i]) s += double(w) * P[bin];
      f[i] = db(s);
    }
    // Peakiness per octave: the decibels of the mean power minus the mean of the bins' decibels.
    // An even spectrum gives 0. Bins are floored 30 dB under the mean, so one loud bin among ten
    // gives 10 - (10 - 9 * 30) / 10 = 36 dB less the 10 of its own offset, about 2.6 after
    // scaling.
    for (std::size_t o = 0; o < 6; ++o) {
      const auto [lo, hi] = oct[o];
      const std::size_t n = std::max<std::size_t>(hi > lo ? hi - lo : 0, 1);
      double m = 0;
      for (std::size_t k = lo; k < hi; ++k) m += P[k];
      m /= double(n);
      double mean_db = 0;
      for (std::size_t k = lo; k < hi; ++k) mean_db += db(std::max(double(P[k]), 0.001 * m));
      mean_db /= double(n);
      oct_level[r][o] = db(m);
      f[60 + o] = float((double(oct_level[r][o]) - mean_db) / 10);
    }
    // Crest over the middle 1024 samples of the window, one hop long, so neighbouring frames
    // measure adjoining stretches without overlap. A steady sine has about 3 dB and gives 0.3.
    double ms = 0;
    float peak = 0;
    for (std::size_t i = r * 1024 + 1536; i < r * 1024 + 2560; ++i) {
      ms += double(audio[i]) * audio[i];
      peak = std::max(peak, std::fabs(audio[i]));
    }
    f[66] = std::clamp((db(double(peak) * peak) - db(ms / 1024)) / 10, 0.0f, 3.0f);
  }
  std::vector<float> sorted = level;
  std::sort(sorted.begin(), sorted.end());
  // The 95th percentile stands for the loud level, so a few stray peaks don't lift the threshold.
  // With 43 frames it is sorted entry 39.
  const float p95 = sorted[std::size_t(double(count - 1) * 0.95)];
  const float threshold = p95 - 35;
  double acc = 0;
  std::size_t active = 0;
  for (std::size_t r = 0; r < count; ++r) {
    bool ok = level[r] > threshold;
    if (ok && mask) {
      // A hop covers two mask bytes and a window eight, so frame 3 reads bytes 6 to 13. At least
      // half of those present must be set; a frame starting past the end of the mask is inactive.
      const std::size_t a = 2 * r, b = std::min(2 * r + 8, mask->size());
      if (mask->size() <= a) {
        ok = false;
      } else {
        std::size_t set = 0;
        for (std::size_t i = a; i < b; ++i) set += (*mask)[i] != 0;
        ok = 2 * set >= b - a;
      }
    }
    if (ok) {
      v.weights[r] = 1;
      acc += std::pow(10.0, double(level[r]) / 10);
      ++active;
    }
  }
  // Mean power of the active frames, averaged linearly and then put in decibels. If the mask
  // leaves none active, the percentile takes its place and nothing divides by zero.
  const float ref = active > 0 ? float(10 * std::log10(acc / double(active))) : p95;
  for (std::size_t r = 0; r < count; ++r) {
    float* f = v.frames.data() + r * k_feat;
    // Levels relative to the reference make these features independent of recording gain. A band
    // at the reference gives 20 / 20 = 1, and the range is -2.5 to 1.5.
    for (std::size_t i = 0; i < 60; ++i) f[i] = std::clamp(f[i] - ref + 20, -50.0f, 30.0f) / 20;
    f[67] = std::clamp(level[r] - ref, -60.0f, 20.0f) / 20;
    for (std::size_t o = 0; o < 6; ++o)
      f[68 + o] = r == 0 ? 0.0f : std::clamp(oct_level[r][o] - oct_level[r - 1][o], -30.0f, 30.0f) / 10;
  }
  const feat::Features ft = feat::features(audio, bass, mask, 48000);
  auto& g = v.globals;
  for (std::size_t b = 0; b < 6; ++b) {
    g[b] = ft.band_top[b] / 10;
    g[6 + b] = ft.band_floor[b] / 10;
    g[15 + b] = ft.band_density[b] / 10;
  }
  g[12] = ft.crest / 10;
  g[13] = ft.level_top / 10;
  g[14] = ft.level_floor / 10;
  g[22] = std::log(std::max(ft.seconds, 0.25f)) / 3;
  // One infinite or NaN global would spread through the whole encoder, so it becomes 0. The
  // instrument flag is written after this loop, and the decoder takes the same 1 or -1.
  for (std::size_t i = 0; i < 23; ++i) g[i] = std::isfinite(g[i]) ? std::clamp(g[i], -5.0f, 5.0f) : 0.0f;
  g[21] = bass ? 1.0f : -1.0f;
  return v;
}

// Each matrix takes in * out weights and then out biases; the sizes below are that sum factored,
// as in 74 * w1 + w1 = 75 * w1.
Layout Prior::layout(const tonecast::neural::net::Arch& arch, std::size_t w1, std::size_t w2,
                     std::size_t clip, std::size_t latent, std::size_t dec) {
  Layout l;
  l.clip_in = 2 * w2 + 23;
  l.dec_in = latent + 1;
  l.out_n = arch.params() + 60;
  // Widths come from a file: a product or sum past the range saturates, so a total that wraps
  // around can never pass for a small float count.
  constexpr std::size_t k_over = std::numeric_limits<std::size_t>::max();
  const auto mul = [](std::size_t a, std::size_t b) {
    std::size_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? k_over : r;
  };
  const std::size_t sizes[6] = {mul(k_feat + 1, w1),   mul(w2, w1 + 1),        mul(clip, l.clip_in + 1),
                                mul(latent, clip + 1), mul(dec, l.dec_in + 1), mul(l.out_n, dec + 1)};
  // Once saturated, the running offset stays at the maximum, since any further addition overflows
  // again or adds 0.
  std::size_t at = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    l.start[i] = at;
    if (__builtin_add_overflow(at, sizes[i], &at)) at = k_over;
  }
  l.total = at;
  return l;
}

Layout Prior::layout() const { return layout(arch, frame_w1, frame_w2, clip_w, latent, dec_w); }

std::size_t Prior::amp_n() const { return arch.params(); }

// Little-endian layout: tag, version, five widths, the amp's width and kernel, the dilation count
// and its entries, the weight count, then the floats. With two dilations the weight count sits at
// byte 48 and the weights start at 52.
std::optional<Prior> Prior::from_bytes(std::span<const std::uint8_t> b) {
  if (b.size() < 44 || std::memcmp(b.data(), "TCPR", 4) != 0 || u32_at(b, 4) != 1) return std::nullopt;
  Prior p;
  p.frame_w1 = u32_at(b, 8);
  p.frame_w2 = u32_at(b, 12);
  p.clip_w = u32_at(b, 16);
  p.latent = u32_at(b, 20);
  p.dec_w = u32_at(b, 24);
  p.arch.kind = tonecast::neural::net::Kind::tcn;
  p.arch.inputs = 1;
  p.arch.width = u32_at(b, 28);
  p.arch.kernel = u32_at(b, 32);
  const std::size_t n = u32_at(b, 36);
  // Must come before the dilations are read: it bounds their number and proves that they and the
  // weight count lie inside the buffer.
  if (n > 16 || 44 + 4 * n > b.size()) return std::nullopt;
  p.arch.dilations.clear();
  for (std::size_t i = 0; i < n; ++i) p.arch.dilations.push_back(u32_at(b, 40 + 4 * i));
  const std::size_t count = u32_at(b, 40 + 4 * n);
  if (!p.arch.valid() || p.latent < 1 || p.latent > 256) return std::nullopt;
  // The stored count must match the total the widths imply, and the file must end exactly after
  // the weights. Only then is memory sized from the count, and dense can index by layout without
  // bounds checks.
  if (count != p.layout().total || b.size() != 44 + 4 * n + 4 * std::uint64_t(count)) return std::nullopt;
  p.weights.resize(count);
  std::memcpy(p.weights.data(), b.data() + 44 + 4 * n, 4 * count);
  for (const float w : p.weights)
    if (!std::isfinite(w)) return std::nullopt;
  return p;
}

// One layer: weights lie row by row, one row per output, with the biases behind them. For 2 inputs
// and 3 outputs the matrix fills entries 0 to 5 and the biases 6 to 8. x and y must not overlap,
// as y is written while x is still being read.
void dense(std::span<const float> w, std::size_t offset, std::size_t in, std::size_t out, const float* x,
           float* y, bool squash) {
  const float* m = w.data() + offset;
  const float* bias = m + in * out;
  for (std::size_t i = 0; i < out; ++i) {
    float s = bias[i];
    const float* row = m + i * in;
    for (std::size_t j = 0; j < in; ++j) s += row[j] * x[j];
    y[i] = squash ? tonecast::nam::fast_tanh(s) : s;
  }
}

// Each active frame passes two squashed layers on its own; the weighted mean and spread over
// frames then make a fixed-size input, whatever the recording's length.
void Prior::encode(const View& v, Scratch& s) const {
  const Layout l = layout();
  s.frame1.resize(frame_w1);
  s.frame2.clear();
  std::vector<float> ws;
  double sum = 0;
  for (std::size_t r = 0; r < v.count; ++r) {
    const float w = v.weights[r];
    if (!(w > 0)) continue;
    dense(weights, l.start[0], k_feat, frame_w1, v.frames.data() + r * k_feat, s.frame1.data(), true);
    // Grow first, then take data(), because resize may move the buffer. ws.size() is the index of
    // this frame among those kept, so skipped frames leave no gaps.
    s.frame2.resize(s.frame2.size() + frame_w2);
    dense(weights, l.start[1], frame_w1, frame_w2, s.frame1.data(), s.frame2.data() + ws.size() * frame_w2,
          true);
    ws.push_back(w);
    sum += w;
  }
  s.n = float(std::max(sum, 0.000001));
  // Laid out as frame_w2 means, frame_w2 spreads and the 23 globals, which adds up to clip_in.
  s.pooled.assign(l.clip_in, 0.0f);
  float* mean = s.pooled.data();
  float* spread = mean + frame_w2;
  for (std::size_t f = 0; f < ws.size(); ++f)
    for (std::size_t j = 0; j < frame_w2; ++j) mean[j] += ws[f] * s.frame2[f * frame_w2 + j];
  for (std::size_t j = 0; j < frame_w2; ++j) mean[j] /= s.n;
  for (std::size_t f = 0; f < ws.size(); ++f)
    for (std::size_t j = 0; j < frame_w2; ++j) {
      const float d = s.frame2[f * frame_w2 + j] - mean[j];
      spread[j] += ws[f] * d * d;
    }
  // The added 0.0001 keeps each spread at 0.01 or more, even when all frames agree or none is
  // active.
  for (std::size_t j = 0; j < frame_w2; ++j) spread[j] = std::sqrt(spread[j] / s.n + 0.0001f);
  std::copy(v.globals.begin(), v.globals.end(), spread + frame_w2);
  s.clip.resize(clip_w);
  s.z.resize(latent);
  dense(weights, l.start[2], l.clip_in, clip_w, s.pooled.data(), s.clip.data(), true);
  dense(weights, l.start[3], clip_w, latent, s.clip.data(), s.z.data(), false);
}

std::vector<float> Prior::embed(const View& v) const {
  Scratch s;
  encode(v, s);
  // s.z is a member, not a local variable, so without the move it would be copied.
  return std::move(s.z);
}

// The result points into s.dec_out, so it lasts only until the scratch is reused or destroyed.
std::span<const float> Prior::decode(std::span<const float> z, bool bass, Scratch& s) const {
  const Layout l = layout();
  // An embedding of another length is cut or padded with zeros to `latent`, so the instrument flag
  // lands in the last input slot.
  s.dec_in.assign(z.begin(), z.begin() + std::ptrdiff_t(std::min(z.size(), latent)));
  s.dec_in.resize(latent, 0.0f);
  s.dec_in.push_back(bass ? 1.0f : -1.0f);
  s.dec_hidden.resize(dec_w);
  s.dec_out.resize(l.out_n);
  dense(weights, l.start[4], l.dec_in, dec_w, s.dec_in.data(), s.dec_hidden.data(), true);
  dense(weights, l.start[5], dec_w, l.out_n, s.dec_hidden.data(), s.dec_out.data(), false);
  return s.dec_out;
}

// Keeps the decoded bands from lo to hi, both included, and replaces those outside with straight
// slopes: 5 dB down per band below, 6 dB above. If band lo is at -10, the next two below it are
// -15 and -20.
std::array<float, 60> finish_cab(std::span<const float> d, bool bass) {
  const auto [lo, hi] = feat::range(bass);
  std::array<float, 60> c{};
  for (std::size_t i = lo; i <= hi; ++i) c[i] = d[i];
  for (std::size_t i = lo; i-- > 0;) c[i] = c[i + 1] - 5;
  for (std::size_t i = hi + 1; i < 60; ++i) c[i] = c[i - 1] - 6;
  float m = -200;
  for (std::size_t i = lo; i <= hi; ++i)
    if (!std::isnan(c[i])) m = std::max(m, c[i]);
  // Limits the curve to 70 dB under its in-range peak, which stops the long outer slopes from
  // falling without end.
  for (float& v : c) v = std::clamp(v, m - 70, m);
  return c;
}

// The decoder's first amp_n values are the network and the last 60 the raw curve. The cabinet taps
// go behind the network weights, the order with_cab and the trainer also split by.
std::pair<neural::Model, std::array<float, 60>> Prior::bake(std::span<const float> z, bool bass) const {
  Scratch s;
  const std::span<const float> out = decode(z, bass, s);
  const std::size_t n = amp_n();
  const std::array<float, 60> curve = finish_cab(std::span<const float>(out).subspan(n), bass);
  const std::vector<float> ir = cab::min_phase(curve, bass ? 2048 : 1024, 48000);
  neural::Model m;
  m.arch = arch;
  m.in_gain = {6.0f};
  m.weights.assign(out.begin(), out.begin() + std::ptrdiff_t(n));
  m.weights.insert(m.weights.end(), ir.begin(), ir.end());
  m.cab_taps = ir.size();
  m.solo = true;
  m.zero_rest();
  return {std::move(m), curve};
}

std::optional<Prior> load_from_env() {
  const char* path = std::getenv("TEMBRIX_TONECAST_PRIOR");
  if (path != nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
      if (!in.bad()) return Prior::from_bytes(bytes);
    }
  }
  // The built-in prior: no trained one exists to ship.
  return std::nullopt;
}

const Prior* loaded() {
  static std::once_flag once;
  static std::optional<Prior> prior;
  // Concurrent first callers wait here for one read. Later calls return the same pointer, valid
  // until the process exits, and ignore changes to the environment variable.
  std::call_once(once, [] { prior = load_from_env(); });
  return prior ? &*prior : nullptr;
}

}  // namespace tonecast::prior::model

namespace tonecast::prior::capture {
namespace {

std::size_t positive(const model::View& v) {
  return std::size_t(std::count_if(v.weights.begin(), v.weights.end(), [](float w) { return w > 0; }));
}

}  // namespace

std::optional<Decoded> decode(const model::Prior& prior, std::span<const float> audio,
                              std::optional<std::span<const std::uint8_t>> mask, bool bass) {
  const model::View v = model::Featurizer().view(audio, bass, mask);
  const std::size_t frames = positive(v);
  // At least 60 active frames are needed; in one unbroken run they span 59 * 1024 + 4096 = 64512
  // samples, about 1.3 s.
  if (frames <= 59) return std::nullopt;
  Decoded d;
  d.embedding = prior.embed(v);
  auto [m, cab] = prior.bake(d.embedding, bass);
  // Finite stored weights can still overflow once multiplied and summed, so the baked network and
  // taps are checked again.
  for (const float w : m.weights)
    if (!std::isfinite(w)) return std::nullopt;
  d.model = std::move(m);
  d.cab = cab;
  d.frames = frames;
  return d;
}

float heard_dist(const model::Prior& prior, std::span<const float> reference, std::span<const float> audio,
                 bool bass) {
  const model::View v = model::Featurizer().view(audio, bass, std::nullopt);
  // With fewer than 8 active frames the distance is infinite, which ranks such audio behind any
  // finite match.
  if (positive(v) <= 7) return std::numeric_limits<float>::infinity();
  const std::vector<float> z = prior.embed(v);
  const std::size_t n = std::min(z.size(), reference.size());
  double s = 0;
  for (std::size_t i = 0; i < n; ++i) s += double(z[i] - reference[i]) * (z[i] - reference[i]);
  // Root mean square difference per coordinate, so it doesn't grow with the embedding's length.
  // Differences of 1 in all four of four values give 1.
  return float(std::sqrt(s / double(std::max<std::size_t>(z.size(), 1))));
}

float squash_of(const std::function<std::vector<float>(std::span<const float>)>& process,
                std::span<const float> x) {
  const std::span<const float> part = x.first(std::min<std::size_t>(x.size(), 288000));
  std::vector<float> up(part.begin(), part.end()), down(part.begin(), part.end());
  for (float& v : up) v *= 2;
  for (float& v : down) v *= 0.5f;
  // The two inputs differ by a factor of 4, about 12 dB. A linear process passes all of it and
  // scores about 0; one that holds its output level constant scores 12.
  const float hi = excite::active_rms_db(process(up)), lo = excite::active_rms_db(process(down));
  return std::clamp(12 - (hi - lo), -3.0f, 15.0f);
}

// Copies the model, drops its old taps and appends new ones made from the curve; network_weights()
// marks the boundary. The two tap counts may differ in length, so cab_taps is updated too.
neural::Model with_cab(const neural::Model& m, std::span<const float, 60> curve, bool bass) {
  const std::vector<float> ir = cab::min_phase(curve, bass ? 2048 : 1024, 48000);
  neural::Model out = m;
  out.weights.assign(m.weights.begin(), m.weights.begin() + std::ptrdiff_t(m.network_weights()));
  out.weights.insert(out.weights.end(), ir.begin(), ir.end());
  out.cab_taps = ir.size();
  return out;
}

// Only the cabinet changes: the curve is derived from the target and the features of the model's
// amp output, and the network weights pass through as they are.
std::pair<neural::Model, std::array<float, 60>> refit_cab(const neural::Model& m,
                                                          std::span<const float> excitation,
                                                          const feat::Features& target,
                                                          std::span<const float, 60> weights, bool bass) {
  const std::vector<float> y = m.amp(excitation, excitation);
  const feat::Features fy = feat::features(y, bass, std::nullopt, 48000);
  const std::array<float, 60> curve = fit::derive_cab(target, fy, weights, bass);
  return {with_cab(m, curve, bass), curve};
}

Rig to_rig(const neural::Model& m, std::span<const float, 60> curve, bool bass, std::string_view name,
           std::span<const float> excitation) {
  const auto [lo, hi] = feat::range(bass);
  // Sorting a copy gives a rank-based reference, the 23rd lowest in-range value for bass or the
  // 21st for guitar, so a single tall peak doesn't shift it. The range must hold more bands than
  // that index.
  std::vector<float> in_range(curve.begin() + std::ptrdiff_t(lo), curve.begin() + std::ptrdiff_t(hi + 1));
  std::sort(in_range.begin(), in_range.end());
  const float ref = in_range[bass ? 22 : 20];
  Rig r = Rig::linear(bass ? Instrument::bass : Instrument::guitar);
  r.name = std::string(name);
  r.cab_db.resize(60);
  for (std::size_t i = 0; i < 60; ++i) r.cab_db[i] = std::clamp(curve[i] - ref, -48.0f, 24.0f);
  const std::vector<float> out = m.render(excitation, excitation);
  // Makes up the gap to an active level of -20 dB: a render at -32 dB gets +12.
  r.level_db = std::clamp(-20.0 - double(excite::active_rms_db(out)), -60.0, 60.0);
  r.chain = chain::Chain{};
  r.learned = m.pack();
  r.nam.reset();
  r.report.reset();
  r.target.reset();
  r.target_rms = 0;
  return r;
}

}  // namespace tonecast::prior::capture
