/*
 * Runs one amp channel: filters ahead of the drive, up to three distorting stages at four times
 * the rate, an optional network, tone filters, and the cabinet as a direct convolution. configure
 * turns settings into filter sections, stage gains and time constants, which amp and tick_run then
 * use. process_sample handles one sample at fixed settings, while run handles a block and ramps
 * some settings across it; both pass through amp and then cabinet. All of them advance the same
 * filter, envelope and history members, so samples must arrive in order. reserve_response has to
 * come before set_response for a long response to fit.
 */
#include "engine/dsp/tonecast/chan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/dsp/fast_tanh.h"
#include "engine/dsp/tonecast/learned.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/nam/net.h"

namespace tonecast::rig {
namespace {

constexpr float k_chan_two_pi = 2.0f * std::numbers::pi_v<float>;

// A cookbook section from its w and alpha, for the sections whose alpha is given directly.
void chan_design(dsp::Biquad& b, dsp::BiquadKind kind, float rate, float freq, float alpha_div,
                 float gain_db) {
  const float w = k_chan_two_pi * freq / rate;
  const float sn = std::sin(w), cs = std::cos(w);
  // alpha_div stands for twice the Q: 1.414 gives a Q of 0.707 and 1.0 gives 0.5.
  const float alpha = sn / alpha_div;
  float b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
  switch (kind) {
    case dsp::BiquadKind::HighPass:
      b0 = (1 + cs) / 2, b1 = -(1 + cs), b2 = (1 + cs) / 2;
      a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
      break;
    case dsp::BiquadKind::LowPass:
      b0 = (1 - cs) / 2, b1 = 1 - cs, b2 = (1 - cs) / 2;
      a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
      break;
    // Any kind other than the two passes is designed as a peak, which is why configure sets its
    // shelves through Biquad::set instead.
    default: {
      const float a = std::pow(10.0f, gain_db / 40.0f);
      b0 = 1 + alpha * a, b1 = -2 * cs, b2 = 1 - alpha * a;
      a0 = 1 + alpha / a, a1 = -2 * cs, a2 = 1 - alpha / a;
      break;
    }
  }
  b.b0 = b0 / a0, b.b1 = b1 / a0, b.b2 = b2 / a0, b.a1 = a1 / a0, b.a2 = a2 / a0;
}

// h blends from a soft tanh at 0 to a harder cubic at 1. The cubic is flat at its limits, reaching
// 1 at z = 1.25 because of the factor 0.8, so the clamp adds no corner.
[[gnu::always_inline]] inline float chan_shape(float z, float h) noexcept {
  const float t = std::clamp(0.8f * z, -1.0f, 1.0f);
  return (1 - h) * dsp::fast_tanh(z) + h * (1.5f * t - 0.5f * t * t * t);
}

// A stage's output less its output at rest (`rest` is chan_shape(b, h)), so silence stays
// silent whatever the bias.
[[gnu::always_inline]] inline float chan_stage(float z, float g, float b, float h, float rest) noexcept {
  return chan_shape(b + g * z, h) - rest;
}

// Removes values so small that they would bring slow denormal arithmetic into the networks. NaN
// fails the comparison and passes through.
float chan_flush(float x) noexcept { return std::fabs(x) < 1e-18f ? 0.0f : x; }

void copy_section(dsp::Biquad& to, const dsp::Biquad& from) noexcept { to = from; }

// The cabinet's dot product: eight lanes summed as dsp::dot sums them, so the wider build for
// processors that have one gives the same bits as the baseline, at about twice the speed.
__attribute__((target_clones("avx2", "default"))) float cab_dot(const float* __restrict a,
                                                                const float* __restrict b,
                                                                std::size_t n) noexcept {
  typedef float v8 __attribute__((vector_size(32)));
  v8 acc = {0, 0, 0, 0, 0, 0, 0, 0};
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    v8 x, y;
    // Copied with memcpy because neither pointer is known to be aligned to 32 bytes: the history
    // pointer moves by one float per sample.
    std::memcpy(&x, a + k, sizeof x);
    std::memcpy(&y, b + k, sizeof y);
    acc += x * y;
  }
  // The order of these additions is part of the result; another grouping would round differently.
  float sum = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
  for (; k < n; ++k) sum += a[k] * b[k];
  return sum;
}

}  // namespace

// Starts with a one-tap response of 1, which passes the signal unchanged, and a history twice that
// length.
Chan::Chan(float rate) : rate_(rate), response_(1, 1.0f), history_(2, 0.0f) { over_.set(4, rate); }
Chan::~Chan() = default;
Chan::Chan(Chan&&) noexcept = default;
Chan& Chan::operator=(Chan&&) noexcept = default;

// This is where the cabinet's memory is allocated, so set_response can later run without
// allocating. The history needs twice the taps because cabinet stores every sample twice.
void Chan::reserve_response(std::size_t taps) {
  response_.reserve(std::max<std::size_t>(taps, 1));
  history_.reserve(2 * std::max<std::size_t>(taps, 1));
}

void Chan::set_response(std::span<const float> ir) noexcept {
  // A response longer than the reserved capacity is cut to it, and an empty one becomes a single
  // 1, which leaves the signal as it is.
  const std::size_t n = std::clamp<std::size_t>(ir.size(), 1, response_.capacity());
  // Within the reserved capacity neither resize allocates.
  response_.resize(n);
  if (ir.empty()) {
    response_[0] = 1.0f;
  } else {
    std::copy_n(ir.begin(), n, response_.begin());
  }
  history_.resize(2 * n);
  // Old samples were laid out for the previous length and would be read at wrong delays, so the
  // cabinet restarts from silence.
  std::fill(history_.begin(), history_.end(), 0.0f);
  n_ = n;
  pos_ = 0;
}

// `settled` is the state that clear puts back, and `rest` is subtracted from the network's output
// wherever it is used. This network takes precedence over one given to set_learned.
void Chan::set_network(std::unique_ptr<tonecast::nam::Network> net,
                       std::unique_ptr<tonecast::nam::Network> settled, float rest) {
  nam_ = std::move(net);
  nam_settled_ = std::move(settled);
  nam_rest_ = rest;
}

void Chan::set_learned(std::unique_ptr<neural::infer::Rt> net) { net_ = std::move(net); }

// A solo network sees only the driven amp signal and replaces it; any other sees the input and the
// amp signal and adds a correction to the latter. net_ must be set.
float Chan::learned(float u, float a, const Settings& s) noexcept {
  if (net_->solo()) {
    const float x = chan_flush(a * s.drive);
    return net_->step(&x, 1);
  }
  const float x[2] = {chan_flush(u), chan_flush(a)};
  return a + net_->step(x, 2);
}

void Chan::configure(const Settings& s, const Voicing& v, Instrument instrument) noexcept {
  // Repeated calls with equal settings and instrument stop here, before the trigonometric and
  // exponential work below.
  if (last_ && last_->settings == s && last_->instrument == instrument) return;
  const bool bass = instrument == Instrument::bass;
  // Corners are held just under half the rate, at 23520 Hz for 48 kHz, where the section designs
  // are still stable.
  const float r = rate_, f_max = 0.49f * r;
  chan_design(tight_, dsp::BiquadKind::HighPass, r, std::clamp(s.tight_hz, 10.0f, f_max), 1.414f, 0);
  chan_design(push_, dsp::BiquadKind::Peak, r, std::min(bass ? 600.0f : 800.0f, f_max), 1.0f, s.push_db);
  chan_design(low_, dsp::BiquadKind::LowPass, r, std::min(160.0f, f_max), 1.414f, 0);
  bass_.set(dsp::BiquadKind::LowShelf, r, bass ? 80.0f : 130.0f, 0.707f, s.bass);
  chan_design(mid_, dsp::BiquadKind::Peak, r, std::min(bass ? 500.0f : 650.0f, f_max), 1.4f, s.mid);
  treble_.set(dsp::BiquadKind::HighShelf, r, bass ? 2500.0f : 3200.0f, 0.707f, s.treble);
  chan_design(presence_, dsp::BiquadKind::Peak, r, std::min(bass ? 3500.0f : 4200.0f, f_max), 1.8f,
              s.presence);
  // Each stage takes its share of the gain in dB: a split of 0.5 with 40 dB gives 20 dB, a factor
  // of 10. Stages the voicing does not use get 1.
  for (int k = 0; k < 3; ++k) g_[k] = k < v.stages ? std::pow(10.0f, v.split[k] * s.gain_db / 20.0f) : 1.0f;
  // The couplings and the envelope advance four times per sample in amp, so their coefficients
  // must be worked out for the oversampled rate.
  const float r4 = 4 * r;
  a_hp_ = 1 - std::exp(-k_chan_two_pi * v.couple_hz / r4);
  a_lp_ = 1 - std::exp(-k_chan_two_pi * std::min(v.smooth_hz, 0.45f * r) / r4);
  // Time constants of the sag envelope: 2 ms when the level rises, 150 ms when it falls.
  a_att_ = 1 - std::exp(-1 / (0.002f * r4));
  a_rel_ = 1 - std::exp(-1 / (0.15f * r4));
  last_ = Last{s, instrument};
}

float Chan::amp(float x, const Settings& s, const Voicing& v) noexcept {
  const float u = x * s.input;
  const float p = push_.step(tight_.step(u));
  // A voicing without stages is just the two filters; the oversampler, envelope and DC blocker are
  // not touched.
  if (v.stages == 0) return p;
  const float low = low_.step(p);
  // Keeps the largest level seen at the first stage's input; this function only ever raises it.
  drive_peak_ = std::max(drive_peak_, std::fabs(p * g_[0]));
  // The stages' outputs at rest, once for the four oversampled steps.
  float rest[3] = {chan_shape(v.bias[0], v.hard[0]), 0, 0};
  if (v.stages >= 2) rest[1] = chan_shape(v.bias[1], v.hard[1]);
  if (v.stages == 3) rest[2] = chan_shape(v.bias[2], v.hard[2]);
  float o0 = 0;
  for (std::uint64_t k = 0; k < 4; ++k) {
    const float in = over_.upsample(k, p);
    float y = chan_stage(in, g_[0], v.bias[0], v.hard[0], rest[0]);
    if (v.stages >= 2) {
      // hp1_ follows the slow part of y, and subtracting it on the next line is the high-pass that
      // removes offset between stages. The tiny constant keeps the state from decaying into
      // denormals.
      hp1_ = hp1_ + (y - hp1_) * a_hp_ + 1e-20f;
      lp1_ = lp1_ + ((y - hp1_) - lp1_) * a_lp_;
      y = chan_stage(lp1_, g_[1], v.bias[1], v.hard[1], rest[1]);
    }
    if (v.stages == 3) {
      hp2_ = hp2_ + (y - hp2_) * a_hp_ + 1e-20f;
      lp2_ = lp2_ + ((y - hp2_) - lp2_) * a_lp_;
      y = chan_stage(lp2_, g_[2], v.bias[2], v.hard[2], rest[2]);
    }
    const float e = std::fabs(y);
    env_ = env_ + (e - env_) * (e > env_ ? a_att_ : a_rel_) + 1e-20f;
    // The louder the envelope, the lower the gain: with sag at 1 and an envelope of 1 it is 1 /
    // 2.6, about 0.38, and with sag at 0 it stays 1.
    const float gain = 1 / (1 + 1.6f * s.sag * env_);
    y *= gain;
    if (k == 0) sag_gain_ = gain;
    // Dividing by clip again keeps quiet signals at unity gain while limiting the peaks to 1 /
    // clip, so a clip of 2 stops at 0.5.
    if (v.clip > 0) y = dsp::fast_tanh(v.clip * y) / v.clip;
    const float o = over_.downsample(y);
    // All four steps must go through the downsampler to feed its filter, though only the first
    // result is kept.
    if (k == 0) o0 = o;
  }
  // A DC blocker: a constant input cancels in o0 - dc_x1_, and what is left fades by 0.9975 per
  // sample.
  const float z = o0 - dc_x1_ + 0.9975f * dc_y1_;
  dc_x1_ = o0;
  dc_y1_ = z + 1e-20f;
  return 0.5f * z + 3 * s.low_clean * low;
}

float Chan::tick(float x, const Settings& s, const Voicing& v) noexcept { return amp(x, s, v); }

// amp's steps, each over the whole run: the host-rate filters, the way up, the stages with
// their couplings and sag at the oversampled rate, the way down and the DC blocker. Every value
// is computed by the same operations in the same order as amp computes it.
void Chan::tick_run(const float* in, float* out, std::size_t n, const Settings& s,
                    const Voicing& v) noexcept {
  // Samples beyond k_tick_run are neither processed nor written, so a caller with a longer run has
  // to split it.
  n = std::min(n, k_tick_run);
  // An empty run changes nothing (the sag below reads the last sample's gain).
  if (n == 0) return;
  if (over_.factor() != 4) {
    // amp runs four steps a sample whatever the factor; only the channel's own factor of four
    // has the block form.
    for (std::size_t i = 0; i < n; ++i) out[i] = amp(in[i], s, v);
    return;
  }
  // The input is read completely into p before `out` is written, so both may be the same buffer.
  std::array<float, k_tick_run> p, low;
  dsp::Biquad tight = tight_, push = push_, lowpass = low_;
  for (std::size_t i = 0; i < n; ++i) p[i] = push.step(tight.step(in[i] * s.input));
  // Stored before the early return below, which has used these two filters already; lowpass has
  // not run by then, so low_ needs no store there.
  tight_ = tight;
  push_ = push;
  if (v.stages == 0) {
    std::copy_n(p.begin(), n, out);
    return;
  }
  float peak = drive_peak_;
  for (std::size_t i = 0; i < n; ++i) {
    low[i] = lowpass.step(p[i]);
    peak = std::max(peak, std::fabs(p[i] * g_[0]));
  }
  low_ = lowpass;
  drive_peak_ = peak;
  const std::size_t factor = std::max<std::size_t>(over_.factor(), 1), subs = n * factor;
  std::array<float, 4 * k_tick_run> y;
  over_.upsample_block(p.data(), n, y.data());
  const float rest0 = chan_shape(v.bias[0], v.hard[0]);
  const float rest1 = v.stages >= 2 ? chan_shape(v.bias[1], v.hard[1]) : 0.0f;
  const float rest2 = v.stages == 3 ? chan_shape(v.bias[2], v.hard[2]) : 0.0f;
  for (std::size_t k = 0; k < subs; ++k) y[k] = chan_stage(y[k], g_[0], v.bias[0], v.hard[0], rest0);
  // A later stage: the coupling (high-pass, then smoothing) into it, then its shape.
  const auto couple = [&](float& hp_state, float& lp_state, std::size_t stage, float rest) {
    // The filter loop can finish before the shaping loop starts because the shaped value never
    // feeds back into the filters; the results equal those of amp's step-by-step order.
    float hp = hp_state, lp = lp_state;
    for (std::size_t k = 0; k < subs; ++k) {
      hp = hp + (y[k] - hp) * a_hp_ + 1e-20f;
      lp = lp + ((y[k] - hp) - lp) * a_lp_;
      y[k] = lp;
    }
    hp_state = hp, lp_state = lp;
    for (std::size_t k = 0; k < subs; ++k)
      y[k] = chan_stage(y[k], g_[stage], v.bias[stage], v.hard[stage], rest);
  };
  if (v.stages >= 2) couple(hp1_, lp1_, 1, rest1);
  if (v.stages == 3) couple(hp2_, lp2_, 2, rest2);
  // Holds the envelope first and is then turned into the gain in place. The envelope depends on
  // its previous value, whereas the gain loop has no such link between steps.
  std::array<float, 4 * k_tick_run> gain;
  float env = env_;
  for (std::size_t k = 0; k < subs; ++k) {
    const float e = std::fabs(y[k]);
    env = env + (e - env) * (e > env ? a_att_ : a_rel_) + 1e-20f;
    gain[k] = env;
  }
  env_ = env;
  for (std::size_t k = 0; k < subs; ++k) {
    gain[k] = 1 / (1 + 1.6f * s.sag * gain[k]);
    y[k] *= gain[k];
  }
  // The first oversampled step of the last sample, the same one amp records: 32 samples make 128
  // steps, and the gain is taken from step 124.
  sag_gain_ = gain[subs - factor];
  if (v.clip > 0)
    for (std::size_t k = 0; k < subs; ++k) y[k] = dsp::fast_tanh(v.clip * y[k]) / v.clip;
  over_.downsample_block(y.data(), subs);
  float x1 = dc_x1_, y1 = dc_y1_;
  for (std::size_t i = 0; i < n; ++i) {
    const float o0 = y[i * factor];
    const float z = o0 - x1 + 0.9975f * y1;
    x1 = o0;
    y1 = z + 1e-20f;
    out[i] = 0.5f * z + 3 * s.low_clean * low[i];
  }
  dc_x1_ = x1, dc_y1_ = y1;
}

float Chan::process_sample(float x, const Settings& s, const Voicing& v) noexcept {
  float a = amp(x, s, v);
  if (nam_) {
    drive_peak_ = std::max(drive_peak_, std::fabs(a * s.drive));
    // The order matters: drive scales the signal into the network, and the output at rest is taken
    // off afterwards so that silence gives no offset to the tone filters.
    a = nam_->tick(chan_flush(a * s.drive)) - nam_rest_;
  } else if (net_) {
    a = learned(x * s.input, a, s);
  }
  return cabinet(a, s.cab_blend) * s.out;
}

float Chan::cabinet(float a, float blend) noexcept {
  a = presence_.step(treble_.step(mid_.step(bass_.step(a))));
  // The position moves backwards, so reading upwards from it goes from the newest sample to the
  // oldest. With n_ = 4 it runs 3, 2, 1, 0 and then 3 again.
  pos_ = (pos_ == 0 ? n_ : pos_) - 1;
  history_[pos_] = a;
  // The second copy makes the n_ samples from pos_ contiguous wherever pos_ stands, so the dot
  // product never has to wrap: with n_ = 4 and pos_ = 3 it reads entries 3 to 6.
  history_[pos_ + n_] = a;
  // The convolution is skipped at a negligible blend, but the history above is still written, so
  // raising the blend later finds the right past samples.
  if (blend > 0.0005f) {
    const float c = cab_dot(response_.data(), history_.data() + pos_, n_);
    a = (1 - blend) * a + blend * c;
  }
  return a;
}

// Ramps input gain, cabinet blend and output gain linearly from `from` to `s`; all other settings
// hold their new value from the first sample. With n = 64 the first sample moves 1/64 of the way
// and the last one arrives.
void Chan::run(float* buf, std::size_t n, const Settings& from, const Settings& s,
               const Voicing& v) noexcept {
  if (n == 0) return;
  const float step = 1.0f / float(n);
  Settings cur = s;
  for (std::size_t j = 0; j < n; ++j) {
    const float t = float(j + 1) * step;
    cur.input = from.input + (s.input - from.input) * t;
    float a = amp(buf[j], cur, v);
    if (nam_) {
      drive_peak_ = std::max(drive_peak_, std::fabs(a * s.drive));
      // Only the driven input is stored here, as the network takes the whole block in one call
      // after the loop. That is why the cabinet needs a second loop.
      a = chan_flush(a * s.drive);
    } else if (net_) {
      a = learned(buf[j] * cur.input, a, cur);
    }
    buf[j] = a;
  }
  if (nam_) {
    nam_->process(buf, buf, n);
    for (std::size_t j = 0; j < n; ++j) buf[j] -= nam_rest_;
  }
  for (std::size_t j = 0; j < n; ++j) {
    const float t = float(j + 1) * step;
    const float blend = from.cab_blend + (s.cab_blend - from.cab_blend) * t;
    const float out = from.out + (s.out - from.out) * t;
    buf[j] = cabinet(buf[j], blend) * out;
  }
}

// Returns the channel to silence without touching the cabinet's response, the stage gains or the
// time constants.
void Chan::clear() noexcept {
  for (dsp::Biquad* b : {&bass_, &mid_, &treble_, &presence_, &tight_, &push_, &low_}) b->clear();
  over_.clear();
  hp1_ = lp1_ = hp2_ = lp2_ = 0;
  env_ = 0;
  dc_x1_ = dc_y1_ = 0;
  std::fill(history_.begin(), history_.end(), 0.0f);
  pos_ = 0;
  sag_gain_ = 1;
  // Goes back to the settled state handed to set_network; without one the network keeps the state
  // it has.
  if (nam_ && nam_settled_) nam_->restore(*nam_settled_);
  if (net_) net_->reset();
}

// The filter sections are assigned whole, so their coefficients come over together with their
// memory.
void Chan::copy_state(const Chan& from) noexcept {
  copy_section(bass_, from.bass_);
  copy_section(mid_, from.mid_);
  copy_section(treble_, from.treble_);
  copy_section(presence_, from.presence_);
  copy_section(tight_, from.tight_);
  copy_section(push_, from.push_);
  copy_section(low_, from.low_);
  over_ = from.over_;
  hp1_ = from.hp1_, lp1_ = from.lp1_, hp2_ = from.hp2_, lp2_ = from.lp2_;
  env_ = from.env_;
  dc_x1_ = from.dc_x1_, dc_y1_ = from.dc_y1_;
  // The history's layout and position only make sense for one response length, so with differing
  // lengths this channel keeps its own.
  if (n_ == from.n_) {
    std::copy(from.history_.begin(), from.history_.end(), history_.begin());
    pos_ = from.pos_;
  }
  if (nam_ && from.nam_) nam_->restore(*from.nam_);
  if (net_ && from.net_) net_->copy_state(*from.net_);
}

void Chan::settle() noexcept {
  for (dsp::Biquad* b : {&bass_, &mid_, &treble_, &presence_, &tight_, &push_, &low_}) b->settle();
}

}  // namespace tonecast::rig
