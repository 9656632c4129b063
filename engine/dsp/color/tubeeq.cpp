/*
 * Runs stereo audio through two low shelves, a bell and a high shelf in series, then adds a
 * level-dependent square and cube term and blocks DC. Parameters become eight glide targets;
 * process steps those glides once per chunk through update, which redesigns the four tone sections
 * only when a value has moved. Drive and output gain glide per sample instead. Section states live
 * in ch_ between chunks and are worked on in lane-packed copies, so each chunk has to load, run
 * and store them in that order.
 */
#include "engine/dsp/color/tubeeq.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/minmax.h"
#include "engine/dsp/quad_biquad.h"

namespace dsp::color::tubeeq {

namespace {

// Also fixes the glide rate: prepare's 0.03125 is 1/32 and has to change with this.
constexpr std::size_t kChunk = 32;
constexpr float kLowHz[4] = {20, 30, 60, 100};
constexpr float kHighHz[7] = {3000, 4000, 5000, 8000, 10000, 12000, 16000};
constexpr float kAttenHz[3] = {5000, 10000, 20000};

// A section that outputs silence: a new device is silent until its first design.
Biquad silent() noexcept {
  Biquad b;
  b.b0 = 0.0f;
  return b;
}

}  // namespace

// The index limits given to read_choice match the table sizes, so a longer table needs a higher
// limit too. The fallback indices 2, 4 and 2 pick 60, 10000 and 20000 Hz.
Curve Curve::from_params(const ParamMap& params) noexcept {
  Curve c;
  c.low_hz = kLowHz[fx::read_choice(params, "low_freq", 2, 0, 3)];
  c.low_boost_db = fx::read(params, "low_boost_db", 3.0f);
  c.low_atten_db = fx::read(params, "low_atten_db", 2.0f);
  c.high_hz = kHighHz[fx::read_choice(params, "high_freq", 4, 0, 6)];
  c.high_boost_db = fx::read(params, "high_boost_db", 2.0f);
  c.high_width = std::clamp(fx::read(params, "high_bw", 0.6f), 0.0f, 1.0f);
  c.atten_hz = kAttenHz[fx::read_choice(params, "high_atten_freq", 2, 0, 2)];
  c.atten_db = fx::read(params, "high_atten_db", 0.0f);
  return c;
}

// Boost and attenuation sit at different corners, so using both bends the curve instead of
// cancelling. With 60 Hz, 3 dB and 2 dB, the boost is +3 dB around 96 Hz and the cut -1.2 dB
// around 240 Hz, leaving about +1.8 dB at the very bottom.
Sections design(const Curve& c, float rate) noexcept {
  Sections s;
  s.low_boost.set(BiquadKind::LowShelf, rate, 1.6f * c.low_hz, 1.1f, c.low_boost_db);
  s.low_atten.set(BiquadKind::LowShelf, rate, 4.0f * c.low_hz, 0.9f, -0.6f * c.low_atten_db);
  // A larger width gives a lower Q: 2.4 at 0, about 0.83 at 0.6 and about 0.41 at 1.
  s.high_bell.set(BiquadKind::Peak, rate, c.high_hz, 2.4f * std::pow(0.17f, c.high_width), c.high_boost_db);
  s.high_atten.set(BiquadKind::HighShelf, rate, c.atten_hz, 0.55f, -c.atten_db);
  return s;
}

TubeEq::TubeEq() : traces_(0, 2) {
  for (Smoother& s : curve_) s.coef = 0.001f;
  drive_.coef = output_.coef = 0.001f;
  for (Channel& c : ch_) c = {silent(), silent(), silent(), silent(), silent()};
  // NaN marks that no design has run yet; set_params tests for it.
  designed_.fill(std::numeric_limits<float>::quiet_NaN());
}

void TubeEq::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  // The curve glides advance once per chunk, so their time is set against the chunk rate: 1500
  // steps a second at 48 kHz.
  for (Smoother& s : curve_) s.set_time(0.025f, rate_ * 0.03125f);
  drive_.set_time(0.02f, rate_);
  output_.set_time(0.02f, rate_);
  for (Channel& c : ch_) c.dc.set(BiquadKind::HighPass, rate_, 5.0f, 0.707f, 0.0f);
  traces_.set_sample_rate(rate_);
  // Forced, because the coefficients depend on rate_ even when no glide has moved.
  update(true);
}

void TubeEq::set_params(const ParamMap& params) noexcept {
  const Curve c = Curve::from_params(params);
  // The order here is the index order of curve_ and designed_, and update unpacks it into Curve's
  // fields. Frequencies glide in log2, so halfway from 3000 to 12000 Hz is 6000 Hz.
  const float values[8] = {std::log2(c.low_hz), c.low_boost_db, c.low_atten_db,        std::log2(c.high_hz),
                           c.high_boost_db,     c.high_width,   std::log2(c.atten_hz), c.atten_db};
  for (std::size_t i = 0; i < 8; ++i) curve_[i].set_target(values[i]);
  drive_.set_target(std::clamp(fx::read(params, "drive", 0.25f), 0.0f, 1.0f));
  output_.set_target(fx::db_to_gain(fx::read(params, "output_db", 0.0f)));
  // Before the first design there is no curve to glide from, so the glides jump to their targets.
  if (std::isnan(designed_[0])) {
    for (Smoother& s : curve_) s.snap();
    update(true);
  }
}

void TubeEq::update(bool force) noexcept {
  std::array<float, 8> v{};
  bool moved = force;
  for (std::size_t i = 0; i < 8; ++i) {
    v[i] = curve_[i].next();
    // Compared with the last design, not the last step, so slow movement adds up until it triggers
    // one. The negated test also counts NaN as moved.
    if (!(std::fabs(v[i] - designed_[i]) < 1e-5f)) moved = true;
  }
  if (!moved) return;
  designed_ = v;
  const Curve curve{std::exp2(v[0]), v[1], v[2], std::exp2(v[3]), v[4], v[5], std::exp2(v[6]), v[7]};
  const Sections s = design(curve, rate_);
  for (Channel& c : ch_) {
    // The sections' states carry over; only the coefficients change.
    const auto take = [](Biquad& into, const Biquad& from) {
      into.b0 = from.b0;
      into.b1 = from.b1;
      into.b2 = from.b2;
      into.a1 = from.a1;
      into.a2 = from.a2;
    };
    take(c.low_boost, s.low_boost);
    take(c.low_atten, s.low_atten);
    take(c.high_bell, s.high_bell);
    take(c.high_atten, s.high_atten);
  }
}

void TubeEq::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t n = std::min(left.size(), right.size());
  tap::Ring& in_ring = traces_.tap->ring(0);
  tap::Ring& out_ring = traces_.tap->ring(1);
  float peak_added = 0.0f;
  float peak_out = 0.0f;
  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    update(false);
    const std::size_t end = std::min(n, chunk + kChunk);
    // Both channels in the lanes of each section (lanes 2 and 3 repeat them), each lane
    // Biquad::step's arithmetic; glides in locals and the rings fed once per chunk.
    Channel& cl = ch_[0];
    Channel& cr = ch_[1];
    QuadBiquad low_boost = QuadBiquad::of(cl.low_boost, cr.low_boost, cl.low_boost, cr.low_boost);
    QuadBiquad low_atten = QuadBiquad::of(cl.low_atten, cr.low_atten, cl.low_atten, cr.low_atten);
    QuadBiquad high_bell = QuadBiquad::of(cl.high_bell, cr.high_bell, cl.high_bell, cr.high_bell);
    QuadBiquad high_atten = QuadBiquad::of(cl.high_atten, cr.high_atten, cl.high_atten, cr.high_atten);
    QuadBiquad dc = QuadBiquad::of(cl.dc, cr.dc, cl.dc, cr.dc);
    Smoother drive = drive_, output = output_;
    std::array<float, kChunk> in_mono, out_mono;
    const Frame lo = splat(-1.5f), hi = splat(1.5f);
    for (std::size_t i = chunk; i < end; ++i) {
      const float d = drive.next();
      const float g = output.next();
      // Taken before the outputs overwrite left and right in place.
      in_mono[i - chunk] = 0.5f * (left[i] + right[i]);
      // The tiny offset keeps the shelves' recursions from decaying into denormals during silence.
      Frame y = Frame{left[i], right[i], left[i], right[i]} + 1e-20f;
      y = high_atten.step(high_bell.step(low_atten.step(low_boost.step(y))));
      // The square term makes even harmonics growing with level; the clamp bounds it.
      Frame t = y < lo ? lo : y;
      t = t > hi ? hi : t;
      // At drive 1, t = 1.5 adds about 0.33 and t = -1.5 about 0.66. That lopsidedness carries DC,
      // hence the high-pass after the sum. At drive 0 nothing is added.
      const Frame added = 0.22f * d * t * t - 0.05f * d * t * t * t;
      peak_added = dsp::fmaxf(peak_added, frame_peak(added));
      const Frame out = g * dc.step(y + added);
      left[i] = out[0];
      right[i] = out[1];
      peak_out = dsp::fmaxf(peak_out, frame_peak(out));
      out_mono[i - chunk] = 0.5f * (left[i] + right[i]);
    }
    // Only states go back, since coefficients don't change within a chunk. Without this the next
    // chunk would resume from stale states.
    const auto put_back = [](const QuadBiquad& q, Biquad& l, Biquad& r) noexcept {
      l.s1 = q.s1[0];
      l.s2 = q.s2[0];
      r.s1 = q.s1[1];
      r.s2 = q.s2[1];
    };
    put_back(low_boost, cl.low_boost, cr.low_boost);
    put_back(low_atten, cl.low_atten, cr.low_atten);
    put_back(high_bell, cl.high_bell, cr.high_bell);
    put_back(high_atten, cl.high_atten, cr.high_atten);
    put_back(dc, cl.dc, cr.dc);
    drive_ = drive;
    output_ = output;
    in_ring.write(std::span<const float>(in_mono.data(), end - chunk));
    out_ring.write(std::span<const float>(out_mono.data(), end - chunk));
  }
  for (Channel& c : ch_) {
    for (Biquad* b : {&c.low_boost, &c.low_atten, &c.high_bell, &c.high_atten, &c.dc}) b->settle();
  }
  traces_.tap->set_bin(0, peak_added);
  traces_.tap->set_bin(1, peak_out);
}

// Glides and designed_ are left alone, so the current curve stays in force.
void TubeEq::reset() noexcept {
  for (Channel& c : ch_) {
    for (Biquad* b : {&c.low_boost, &c.low_atten, &c.high_bell, &c.high_atten, &c.dc}) b->clear();
  }
}

}  // namespace dsp::color::tubeeq
