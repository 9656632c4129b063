/*
 * Turns each stereo sample pair into wet reverb and mixes it back in place, through either a delay
 * network set by a row of constants or the classic comb and all-pass chain. `prepare` must size
 * the rings before `process` does anything, and `set_params` only moves targets that `process`
 * then glides towards. `process` works on a local copy of the hot state and stores it back at the
 * end, so parameter calls belong between blocks. In the network, input runs through the pre-delay,
 * early taps, diffusers, eight late lines, low cut and width. An algorithm change fades the wet
 * signal out, clears the tail and fades in again.
 */
#include "engine/dsp/space/reverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/flush.h"
#include "engine/dsp/minmax.h"
#include "engine/dsp/space/algorithms.h"
#include "engine/dsp/space/timing.h"
#include "engine/dsp/vector_math.h"

namespace dsp::space {

namespace {

// The eight starting phases run from 0 to 7 x 0.77 = 5.39 radians, short of a full turn (6.28), so
// no two lines start in step.
constexpr float kPhasorStart = 0.77f;  // radians between neighbouring lines' modulations

// The value `d` samples (fractional, limited to 1 .. len - 2; NaN reads at 1) behind the
// write position `pos` of a ring of `len`, linearly interpolated. The integer and fractional
// parts of the distance are split first so a long line keeps full fractional precision.
inline Split split_of(std::uint32_t len, float d) noexcept {
  // With the distance held to len - 2, `back` cannot exceed len - 2 either, so a read never wraps
  // round onto the write position.
  const float hi = static_cast<float>(len - 2);
  if (!(d >= 1.0f)) d = 1.0f;
  if (d > hi) d = hi;
  // d >= 1, so truncation is the floor (and much cheaper than a call to floorf).
  const auto whole = static_cast<std::uint32_t>(d);
  const float part = d - static_cast<float>(whole);
  // `back` names the older neighbour and `f` the weight of the newer one. A distance of 2.25 gives
  // {3, 0.75}: a quarter of the sample 3 back and three quarters of the one 2 back. A whole
  // distance keeps weight 0, so at distance 1 the slot at the write position adds nothing.
  if (part > 0.0f) return {whole + 1, 1.0f - part};
  return {whole, 0.0f};
}

// Every ring holds one sample more than its length: a copy of its first sample, so the
// newer neighbour of the last sample needs no wrap.
inline float read_split(const float* buf, std::uint32_t len, std::uint32_t pos, Split at) noexcept {
  // Adding `len` before subtracting keeps the unsigned index from going below zero. The sum stays
  // under 2 x len, so one conditional subtraction is enough to wrap it.
  std::uint32_t i = pos + len - at.back;
  if (i >= len) i -= len;
  return buf[i] + at.f * (buf[i + 1] - buf[i]);
}

using vec::I4;
using vec::V4;

// Four reads at once, lane for lane the same operations as `split_of` and `read_split`: the
// distances `d` are split, then each lane reads its own ring `bufs[lane]` (all of length `len`,
// written at `pos`).
struct ReverbSplit4 {
  I4 back;
  V4 f;
};

// Must stay in step with `split_of`: the settings' reads go through the scalar version and the
// modulated late lines through this one.
inline ReverbSplit4 reverb_split4(std::uint32_t len, V4 d) noexcept {
  const V4 hi = vec::splat<V4>(static_cast<float>(len - 2));
  const V4 one = vec::splat<V4>(1.0f);
  d = d >= one ? d : one;  // NaN fails the test and reads at 1
  d = d > hi ? hi : d;
  const I4 whole = __builtin_convertvector(d, I4);
  const V4 part = d - vec::to_float(whole);
  const I4 frac = part > vec::splat<V4>(0.0f);  // -1 where there is a fraction
  // A true lane of `frac` is -1, so subtracting it adds one to `whole` and selects the older
  // neighbour, as the scalar branch does.
  return {whole - frac, frac ? one - part : vec::splat<V4>(0.0f)};
}

// Fetches four splits that `reads` worked out earlier; the arrays need no vector alignment for the
// integer half because it is copied bytewise.
inline ReverbSplit4 reverb_load4(const std::int32_t* back, const float* f) noexcept {
  ReverbSplit4 at;
  __builtin_memcpy(&at.back, back, sizeof at.back);
  at.f = vec::load(f);
  return at;
}

inline void reverb_put(Split at, std::int32_t& back, float& f) noexcept {
  back = static_cast<std::int32_t>(at.back);
  f = at.f;
}

inline V4 reverb_read4(const float* const* bufs, std::uint32_t len, std::uint32_t pos,
                       ReverbSplit4 at) noexcept {
  const I4 n = {static_cast<std::int32_t>(len), static_cast<std::int32_t>(len),
                static_cast<std::int32_t>(len), static_cast<std::int32_t>(len)};
  I4 i = static_cast<std::int32_t>(pos) + n - at.back;
  // Each lane wraps on its own, since the four distances differ even though the length and write
  // position are shared.
  i = i >= n ? i - n : i;
  const V4 a = {bufs[0][i[0]], bufs[1][i[1]], bufs[2][i[2]], bufs[3][i[3]]};
  const V4 b = {bufs[0][i[0] + 1], bufs[1][i[1] + 1], bufs[2][i[2] + 1], bufs[3][i[3] + 1]};
  return a + at.f * (b - a);
}

// `settle` lane by lane.
inline V4 reverb_settle4(V4 x) noexcept {
  // Masking off the sign bit gives the magnitude. Lanes under 1e-20 are multiplied by zero, so a
  // dying tail does not circulate ever smaller values; a NaN fails the comparison and passes
  // through.
  const V4 mag = reinterpret_cast<V4>(reinterpret_cast<I4>(x) & 0x7fffffff);
  return x * (mag < vec::splat<V4>(1e-20f) ? vec::splat<V4>(0.0f) : vec::splat<V4>(1.0f));
}

inline void reverb_store4(float* const* bufs, std::uint32_t pos, V4 v) noexcept {
  bufs[0][pos] = v[0];
  bufs[1][pos] = v[1];
  bufs[2][pos] = v[2];
  bufs[3][pos] = v[3];
}

// Whether a step of the smoother leaves it where it is (then every later step does too,
// until its target changes).
bool still(const Smoother& s) noexcept { return s.current + (s.target - s.current) * s.coef == s.current; }

}  // namespace

Reverb::Reverb() : traces_(2, 0) {
  const std::pair<Smoother*, float> initial[] = {{&hot_.size, 0.6f},  {&hot_.mod_depth, 0.3f},
                                                 {&hot_.early, 0.5f}, {&hot_.width, 1.0f},
                                                 {&hot_.mix, 0.2f},   {&hot_.duck, 0.0f}};
  for (const auto& [s, v] : initial) {
    s->set_target(v);
    s->set = false;
  }
  hot_.predelay.current = hot_.predelay.target = 1.0f;
  // A phasor of zero length would stay at zero through both rotation and renormalisation, so the
  // cosine starts at one.
  for (std::size_t k = 0; k < kLines; ++k) hot_.cos[k] = 1.0f;
}

void Reverb::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  // All buffers are allocated here and nowhere in `process`. The ring lengths, smoothing times and
  // phasor rotation all depend on this rate.
  rate_ = sample_rate;
  for (int c = 0; c < 2; ++c) {
    const float spread = c == 0 ? 0.0f : kClassicSpread;
    for (std::size_t i = 0; i < combs_[c].size(); ++i) {
      // Scales the 44100 Hz length to the running rate: at 48000 Hz the first comb is 1214 samples
      // on the left and 1239 on the right. The floor of one sample keeps `buf[pos]` valid at very
      // low rates.
      const auto n = static_cast<std::size_t>(std::floor((kClassicCombs[i] + spread) * rate_ / 44100.0f));
      combs_[c][i] = Comb{std::vector<float>(std::max<std::size_t>(n, 1), 0.0f), 0, 0.0f};
    }
    for (std::size_t i = 0; i < all_passes_[c].size(); ++i) {
      const auto n = static_cast<std::size_t>(std::floor((kClassicAllPasses[i] + spread) * rate_ / 44100.0f));
      all_passes_[c][i] = AllPass{std::vector<float>(std::max<std::size_t>(n, 1), 0.0f), 0};
    }
  }
  // All network rings share one length and one write position: 0 to 7 are the late lines, 8 to 15
  // their inline all-passes, 16 to 19 the left diffusers and 20 to 23 the right. The longest late
  // line, 157.3 ms at size 1, needs 236 ms plus modulation, which fits in 260 ms.
  net_len_ = static_cast<std::uint32_t>(std::floor(0.26f * rate_)) + 8;
  for (auto& line : net_) line.assign(net_len_ + 1, 0.0f);
  // Must hold the furthest early tap. The pre-delay is capped at 0.7 x 2.2 = 1.54 s; the last tap
  // of the longest row adds 293 ms x 1.5 = 0.44 s, and its echo lies 1.07 times as far back, about
  // 2.12 s in all.
  pre_len_ = static_cast<std::uint32_t>(std::floor(2.2f * rate_));
  for (auto& line : pre_) line.assign(pre_len_ + 1, 0.0f);
  hot_.predelay.set_time(0.15f, rate_);
  hot_.size.set_time(0.25f, rate_);
  for (Smoother* s : {&hot_.mod_depth, &hot_.early, &hot_.width, &hot_.mix, &hot_.duck})
    s->set_time(0.03f, rate_);
  // One-pole step with a 30 ms time constant, used for the line gains and damping. `process` takes
  // 0.12 of it for the lengths, about 250 ms, because a quick change of delay is heard as a pitch
  // sweep.
  glide_ = 1.0f - std::exp(-1.0f / (0.03f * rate_));
  ducker_.prepare(rate_);
  for (std::size_t k = 0; k < kLines; ++k) {
    hot_.cos[k] = std::cos(kPhasorStart * static_cast<float>(k));
    hot_.sin[k] = std::sin(kPhasorStart * static_cast<float>(k));
  }
  net_pos_ = pre_pos_ = 0;
  // The rate is not part of the key, so it has to be dropped here or the line targets of the
  // former rate would be kept.
  late_key_ = {};
  traces_.set_sample_rate(rate_);
}

void Reverb::set_params(const ParamMap& params) noexcept {
  // A map without `algo` predates the algorithms: it plays classic.
  target_algo_ = static_cast<unsigned>(fx::read_choice(params, "algo", 0, 0, 5));
  // Before the first block there is no tail to protect, so the choice applies at once. Afterwards
  // `process` sees the difference from `algo_` and fades across.
  if (!running_) algo_ = target_algo_;
  hot_.size.set_target(fx::read(params, "size", 0.6f));
  damping_ = fx::read(params, "damping", 0.4f);
  // The floor keeps the division by the decay time in `late_targets` finite.
  decay_s_ = dsp::fmaxf(fx::read(params, "decay_s", 1.8f), 0.05f);
  // Only stored here: the pre-delay target is set in `process`, where the tempo is known.
  predelay_ms_ = fx::read(params, "predelay_ms", 20.0f);
  predelay_sync_ = fx::read(params, "predelay_sync", 0.0f);
  hot_.width.set_target(fx::read(params, "width", 1.0f));
  hot_.mix.set_target(fx::read(params, "mix", 0.2f));
  hot_.mod_depth.set_target(fx::read(params, "mod_depth", 0.3f));
  mod_rate_ = fx::read(params, "mod_rate", 0.6f);
  hot_.early.set_target(fx::read(params, "early", 0.5f));
  hot_.duck.set_target(fx::read(params, "duck", 0.0f));
  const float high_cut = fx::read(params, "high_cut", 20000.0f);
  // Near the top of its range the low-pass is skipped altogether, though its coefficients are
  // still set below.
  high_cut_on_ = high_cut < 19990.0f;
  const float low_cut = fx::read(params, "low_cut", 200.0f);
  for (int c = 0; c < 2; ++c) {
    hot_.low[c].set(BiquadKind::HighPass, rate_, low_cut, 0.707f, 0.0f);
    hot_.high[c].set(BiquadKind::LowPass, rate_, high_cut, 0.707f, 0.0f);
  }
}

// Takes the state as an argument because `process` calls it in mid-block on its local copy;
// clearing `hot_` there would be undone when the copy is stored back. The pre-delay rings are left
// alone, and `reset` clears them itself.
void Reverb::clear_reverb(Hot& h) noexcept {
  for (auto& side : combs_) {
    for (Comb& comb : side) comb.clear();
  }
  for (auto& side : all_passes_) {
    for (AllPass& ap : side) ap.clear();
  }
  for (auto& line : net_) std::fill(line.begin(), line.end(), 0.0f);
  h.damp = {};
  for (Biquad* b : {&h.low[0], &h.low[1], &h.high[0], &h.high[1]}) b->clear();
}

void Reverb::late_targets(const Algorithm& row, bool space) noexcept {
  // The targets follow from these alone: worked out again only when one of them moves.
  const LateKey key{&row, hot_.size.target, decay_s_, damping_};
  if (key == late_key_) return;
  late_key_ = key;
  // Size 0 to 1 scales the delays by 0.5 to 1.5. `reads` and `process_network` use the same
  // mapping, so the three must change together.
  const float z = std::clamp(hot_.size.target, 0.0f, 1.0f) + 0.5f;
  const float per_ms = 0.001f * rate_;
  // Stops 200 samples or so short of the ring's end, leaving room for the modulation to lengthen
  // the read.
  const float longest = 0.26f * rate_ - 200.0f;
  for (std::size_t k = 0; k < kLines; ++k) {
    const float length = dsp::fminf(row.line_ms[k] * z * per_ms, longest);
    // The inline all-pass lengthens the loop, so its delay counts towards the decay. This must
    // match the `step` and `da` terms in `process_network`, or the tail would miss `decay_s`.
    const float extra =
        space ? row.inline_ap_ms * (0.8f + 0.05f * static_cast<float>(k)) * dsp::fminf(z, 1.0f) * per_ms
              : 0.0f;
    // The loop loses 60 dB in decay_s: 10^(-3 x loop time / decay).
    const float log_gain = -3.0f * (length + extra) / (rate_ * decay_s_);
    late_target_.length[k] = length;
    // For example, hall's first line at size 0.6 is 29.7 x 1.1 = 32.7 ms. With a decay of 1.8 s
    // the exponent is -3 x 0.0327 / 1.8 = -0.054, a gain of about 0.88 per pass.
    late_target_.gain[k] = std::pow(10.0f, log_gain);
    late_target_.damp[k] = damping_pole(log_gain, damping_, rate_);
  }
}

// Works out every read position that depends only on the pre-delay and the size, so `process` can
// do it once per block while both hold still. The late lines are not included, as their modulation
// moves them each sample.
void Reverb::reads(const Algorithm& row, float pd, float size, Reads& out) const noexcept {
  const float per_ms = 0.001f * rate_;
  const float s = std::clamp(size, 0.0f, 1.0f) + 0.5f;
  out.pre = split_of(pre_len_, pd);
  // With no early level the early arrays stay unfilled, so `process_network` has to make the same
  // test before it reads them.
  if (row.early_level > 0.0f) {
    for (std::size_t j = 0; j < 8; j += 2) {
      const float t0 = pd + row.tap_ms[j] * s * per_ms;
      const float t1 = pd + row.tap_ms[j + 1] * s * per_ms;
      // The echo factor applies to the whole distance, pre-delay included. In hall at size 0.6
      // with 20 ms of pre-delay, the first tap lies at 20 + 13 x 1.1 = 34.3 ms and its echo at
      // 36.7 ms. The order of the four must match `sides` in `process_network`.
      const float d[4] = {t0, 1.07f * t0, t1, 1.07f * t1};
      for (std::size_t k = 0; k < 4; ++k)
        reverb_put(split_of(pre_len_, d[k]), out.early_back[2 * j + k], out.early_f[2 * j + k]);
    }
  }
  for (std::size_t k = 0; k < 4; ++k) {
    const float d = row.diffuser_ms[k] * s * per_ms;
    reverb_put(split_of(net_len_, d), out.diffuse_back[k], out.diffuse_f[k]);
    reverb_put(split_of(net_len_, 1.071f * d), out.diffuse_back[4 + k], out.diffuse_f[4 + k]);
  }
}

void Reverb::process_network(Hot& h, const Algorithm& row, bool space, const Reads& at, float xl, float xr,
                             float& wl, float& wr) noexcept {
  const float per_ms = 0.001f * rate_;
  const float s = std::clamp(h.size.current, 0.0f, 1.0f) + 0.5f;
  // The pre-delay lines are written flushed like every other ring.
  const float in_l = settle(xl), in_r = settle(xr);
  // The write comes before the reads, and the shortest distance is one sample, so even the
  // smallest pre-delay returns the preceding input.
  pre_[0][pre_pos_] = in_l;
  pre_[1][pre_pos_] = in_r;
  // Refreshes the extra sample at the end whenever the first one changes, which `read_split`
  // relies on.
  if (pre_pos_ == 0) {
    pre_[0][pre_len_] = in_l;
    pre_[1][pre_len_] = in_r;
  }
  const float* pre_l = pre_[0].data();
  const float* pre_r = pre_[1].data();
  float dl = read_split(pre_l, pre_len_, pre_pos_, at.pre);
  float dr = read_split(pre_r, pre_len_, pre_pos_, at.pre);

  // Early reflections, alternating sides, each with a quieter, later echo on the other.
  float el = 0.0f;
  float er = 0.0f;
  if (row.early_level > 0.0f) {
    const float* sides[4] = {pre_l, pre_r, pre_r, pre_l};
    for (std::size_t j = 0; j < 8; j += 2) {
      const V4 gains = {row.tap_gain[j], 0.6f * row.tap_gain[j], row.tap_gain[j + 1],
                        0.6f * row.tap_gain[j + 1]};
      const V4 taps =
          gains * reverb_read4(sides, pre_len_, pre_pos_,
                               reverb_load4(at.early_back.data() + 2 * j, at.early_f.data() + 2 * j));
      el += taps[0];
      er += taps[1];
      er += taps[2];
      el += taps[3];
    }
  }

  // Input diffusion: four all-passes a side, the right ones 7.1 % longer. Every read lies
  // behind the position written this sample, so all eight are read first.
  const float g = row.diffusion;
  const float* diffusers[8];
  for (std::size_t k = 0; k < 8; ++k) diffusers[k] = net_[16 + k].data();
  const V4 vls =
      reverb_read4(diffusers, net_len_, net_pos_, reverb_load4(at.diffuse_back.data(), at.diffuse_f.data()));
  const V4 vrs = reverb_read4(diffusers + 4, net_len_, net_pos_,
                              reverb_load4(at.diffuse_back.data() + 4, at.diffuse_f.data() + 4));
  // Each stage stores u = x + g v and passes on v - g u, an all-pass that smears the sound in time
  // but leaves the level of each frequency alone. The output of one stage feeds the next, so the
  // stages run in order although their reads were made together.
  for (std::size_t k = 0; k < 4; ++k) {
    const float vl = vls[k];
    const float ul = dl + g * vl;
    net_[16 + k][net_pos_] = settle(ul);
    dl = vl - g * ul;
    const float vr = vrs[k];
    const float ur = dr + g * vr;
    net_[20 + k][net_pos_] = settle(ur);
    dr = vr - g * ur;
  }

  // The late network, lines 0..3 and 4..7 as two vectors of four.
  const float excursion = row.mod_depth_ms * per_ms * h.mod_depth.current;
  const float* lines[kLines];
  float* wlines[kLines];
  for (std::size_t k = 0; k < kLines; ++k) {
    lines[k] = wlines[k] = net_[k].data();
  }
  std::array<V4, 2> o;
  for (std::size_t q = 0; q < 2; ++q) {
    const V4 sn = vec::load(h.sin.data() + 4 * q);
    const V4 cs = vec::load(h.cos.data() + 4 * q);
    // The sine moves the read point and the cosine term bends the sweep away from a pure sine. The
    // factor never exceeds 1.25, so the swing stays within 1.25 x `excursion`.
    const V4 d = vec::load(h.late.length.data() + 4 * q) + excursion * sn * (1.0f + 0.25f * cs);
    V4 r = reverb_read4(lines + 4 * q, net_len_, net_pos_, reverb_split4(net_len_, d));
    if (space) {
      float* ap[4];
      for (std::size_t k = 0; k < 4; ++k) ap[k] = net_[8 + 4 * q + k].data();
      const V4 step =
          q == 0 ? V4{0.8f + 0.05f * 0.0f, 0.8f + 0.05f * 1.0f, 0.8f + 0.05f * 2.0f, 0.8f + 0.05f * 3.0f}
                 : V4{0.8f + 0.05f * 4.0f, 0.8f + 0.05f * 5.0f, 0.8f + 0.05f * 6.0f, 0.8f + 0.05f * 7.0f};
      // The all-pass is swept by the cosine, a quarter turn from the line's sine, and by only 0.3
      // of the excursion. Its length stops growing once size passes 0.5.
      const V4 da = row.inline_ap_ms * step * dsp::fminf(s, 1.0f) * per_ms + 0.3f * excursion * cs;
      const V4 v = reverb_read4(ap, net_len_, net_pos_, reverb_split4(net_len_, da));
      const V4 u = r + 0.6f * v;
      reverb_store4(ap, net_pos_, reverb_settle4(u));
      r = v - 0.6f * u;
    }
    const V4 p = vec::load(h.late.damp.data() + 4 * q);
    // One-pole low-pass in the loop: a larger `p` leans more on the previous output, so the highs
    // lose more on every pass. The gain is applied afterwards and is not part of the stored state.
    const V4 y = (1.0f - p) * r + p * vec::load(h.damp.data() + 4 * q);
    vec::store(h.damp.data() + 4 * q, reverb_settle4(y));
    o[q] = vec::load(h.late.gain.data() + 4 * q) * y;
  }
  // Householder feedback: every line hears every other, energy kept. The sum runs line by
  // line, as it always has, so the tail stays the same to the bit.
  float sum = 0.0f;
  for (std::size_t k = 0; k < kLines; ++k) sum += o[k / 4][k % 4];
  // Subtracting a quarter of the sum (2 / 8 lines) is a reflection and keeps the energy. A lone 1
  // in one line comes back as 0.75 there and -0.25 in the other seven: 0.5625 + 7 x 0.0625 = 1.
  // Another number of lines would need another factor.
  const float m = 0.25f * sum;
  const V4 in = {dl, dr, dl, dr};
  reverb_store4(wlines, net_pos_, reverb_settle4(o[0] - m + in));
  reverb_store4(wlines + 4, net_pos_, reverb_settle4(o[1] - m + in));
  const auto at_k = [&o](std::size_t k) { return o[k / 4][k % 4]; };
  const float o0 = at_k(0), o1 = at_k(1), o2 = at_k(2), o3 = at_k(3);
  const float o4 = at_k(4), o5 = at_k(5), o6 = at_k(6), o7 = at_k(7);
  // Both sides take all eight lines with four plus and four minus signs. The two patterns agree in
  // four places and differ in four, so they are orthogonal and the sides come out decorrelated.
  const float late_l = o0 + o1 - o2 + o3 - o4 - o5 + o6 - o7;
  const float late_r = o0 - o1 + o2 + o3 - o4 + o5 - o6 - o7;

  const float e = h.early.current;
  // Each share reaches full level at the middle and only the other one falls away: `early` 0.25
  // gives half the reflections with the full tail, 0.75 all the reflections with half the tail.
  const float early_share = dsp::fminf(2.0f * e, 1.0f) * row.early_level;
  const float late_share = dsp::fminf(2.0f * (1.0f - e), 1.0f);
  wl = 0.5f * row.output_level * (early_share * el + late_share * late_l);
  wr = 0.5f * row.output_level * (early_share * er + late_share * late_r);
  wl = h.low[0].step(wl);
  wr = h.low[1].step(wr);
  const float w = h.width.current;
  const float a = 0.5f + 0.5f * w;
  const float b = 0.5f - 0.5f * w;
  // The new left value waits in `l2` because the right side still needs the old `wl`. Width 1
  // leaves the sides as they are; width 0 gives both the same average.
  const float l2 = a * wl + b * wr;
  wr = b * wl + a * wr;
  wl = l2;
}

// Runs on a mono sum through the first pre-delay ring alone; the stereo image comes from the
// longer delays on the right. Size and pre-delay act on their target values here, without
// smoothing.
void Reverb::process_classic(Hot& h, float xl, float xr, float& wl, float& wr) noexcept {
  std::uint32_t d;
  if (predelay_sync_ > 0.0f) {
    d = static_cast<std::uint32_t>(std::clamp(h.predelay.target, 1.0f, static_cast<float>(pre_len_ - 1)));
  } else {
    const float ms = std::trunc(predelay_ms_ * 0.001f * rate_);
    d = static_cast<std::uint32_t>(std::clamp(ms, 1.0f, static_cast<float>(pre_len_ - 1)));
  }
  std::uint32_t at = pre_pos_ + pre_len_ - d;
  if (at >= pre_len_) at -= pre_len_;
  // Read before the write below, so a distance of `d` means exactly `d` samples.
  const float v = pre_[0][at];
  pre_[0][pre_pos_] = settle((xl + xr) * kClassicInput);
  if (pre_pos_ == 0) pre_[0][pre_len_] = pre_[0][0];
  const float fb = classic_feedback(h.size.target);
  const float damp = classic_damping(damping_);
  float out[2];
  for (int c = 0; c < 2; ++c) {
    float sum = 0.0f;
    // The combs run in parallel on the same input. Each reads its oldest sample before overwriting
    // it, so the buffer size is the delay, and the low-passed feedback darkens the tail as it
    // falls.
    for (Comb& comb : combs_[c]) {
      const float y = comb.buf[comb.pos];
      comb.store = settle(y * (1.0f - damp) + comb.store * damp);
      comb.buf[comb.pos] = settle(v + comb.store * fb);
      if (++comb.pos == comb.buf.size()) comb.pos = 0;
      sum += y;
    }
    // The all-passes run in series, each taking the previous one's output through `sum`.
    for (AllPass& ap : all_passes_[c]) {
      const float b = ap.buf[ap.pos];
      ap.buf[ap.pos] = settle(sum + 0.5f * b);
      if (++ap.pos == ap.buf.size()) ap.pos = 0;
      sum = b - sum;
    }
    out[c] = h.low[c].step(sum);
  }
  const float w = h.width.current;
  const float a = 0.5f + 0.5f * w;
  const float b = 0.5f - 0.5f * w;
  wl = kClassicWet * (a * out[0] + b * out[1]);
  wr = kClassicWet * (b * out[0] + a * out[1]);
}

void Reverb::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  // Until `prepare` has run there are no rings to index, so the audio passes through untouched.
  if (pre_len_ == 0) return;
  running_ = true;
  const std::size_t n = std::min(left.size(), right.size());
  Hot h = hot_;

  // A sync of 0.25 beats at 120 bpm gives 0.125 s, or 6000 samples at 48000 Hz. The floor on the
  // tempo keeps a zero bpm from dividing by zero.
  const double seconds = predelay_sync_ > 0.0f ? predelay_sync_ * 60.0 / std::max(ctx.bpm, 1.0)
                                               : static_cast<double>(predelay_ms_) * 0.001;
  h.predelay.set_target(
      std::clamp(static_cast<float>(seconds * rate_), 1.0f, 0.7f * static_cast<float>(pre_len_)));
  // Dropping just below one starts the fade in the loop. A fade already running is not restarted,
  // so a second change before the switch simply lands on the newest target.
  if (target_algo_ != algo_ && fade_ >= 1.0f) fade_ = 0.999f;

  // The block runs on the algorithm current at its start.
  const unsigned algo = algo_;
  const Algorithm* row = algo > 0 ? &kAlgorithms[algo - 1] : nullptr;
  const bool space = algo == 5;
  float cr = 1.0f;
  float sr = 0.0f;
  if (row != nullptr) {
    late_targets(*row, space);
    // Lines with no length yet, or just cleared, jump straight to their targets: gliding there
    // would sweep the delays audibly from wrong lengths.
    if (h.late.length[0] == 0.0f || snap_) {
      snap_ = false;
      h.late = late_target_;
    }
    cr = std::cos(kTwoPi * mod_rate_ / rate_);
    sr = std::sin(kTwoPi * mod_rate_ / rate_);
  }
  const float fade_step = 1.0f / (0.015f * rate_);
  const float length_glide = 0.12f * glide_;
  const Late target = late_target_;
  // The meters' values, handed to the traces a run at a time.
  constexpr std::size_t kTraceChunk = 64;
  std::array<float, kTraceChunk> in_peak, wet_peak;

  // While the pre-delay and the size hold still, the read positions they set hold for the
  // whole block; while a step of the line settings changes none of them, none later will.
  const bool fixed_reads = row != nullptr && still(h.predelay) && still(h.size);
  Reads at;
  if (fixed_reads) reads(*row, h.predelay.current, h.size.current, at);
  bool gliding = false;
  if (row != nullptr) {
    for (std::size_t k = 0; k < kLines; ++k) {
      // Tests whether the rounded step still changes the value, not whether the target is reached:
      // a one-pole can stall just short of it, and from then on the loop may skip the steps
      // without altering the output.
      gliding |= h.late.length[k] + (target.length[k] - h.late.length[k]) * length_glide != h.late.length[k];
      gliding |= h.late.gain[k] + (target.gain[k] - h.late.gain[k]) * glide_ != h.late.gain[k];
      gliding |= h.late.damp[k] + (target.damp[k] - h.late.damp[k]) * glide_ != h.late.damp[k];
    }
  }

  // A settled smoother stays where it is for the block: its steps are skipped.
  bool smoothing = false;
  for (const Smoother* sm : {&h.predelay, &h.size, &h.mod_depth, &h.early, &h.width, &h.mix, &h.duck})
    smoothing |= !sm->settled();

  for (std::size_t i = 0; i < n; ++i) {
    const float xl = left[i];
    const float xr = right[i];
    if (smoothing) {
      h.predelay.next();
      h.size.next();
      h.mod_depth.next();
      h.early.next();
      h.width.next();
      h.mix.next();
      h.duck.next();
    }
    if (gliding) {
      for (std::size_t k = 0; k < kLines; ++k) {
        h.late.length[k] += (target.length[k] - h.late.length[k]) * length_glide;
        h.late.gain[k] += (target.gain[k] - h.late.gain[k]) * glide_;
        h.late.damp[k] += (target.damp[k] - h.late.damp[k]) * glide_;
      }
    }
    const float mix = h.mix.current;
    const float duck = h.duck.current;

    if (fade_ < 1.0f) {
      // Choosing the running algorithm again during the fade-out turns the fade round, with its
      // tail intact.
      if (target_algo_ == algo_) {
        fade_ = dsp::fminf(fade_ + fade_step, 1.0f);
      } else {
        fade_ -= fade_step;
        if (fade_ <= 0.0f) {
          // The old tail is out: start the new algorithm from silence.
          fade_ = 0.0f;
          algo_ = target_algo_;
          clear_reverb(h);
          // Has the next block load the new row's lengths, gains and damping at once.
          snap_ = true;
        }
      }
    }

    float wl = 0.0f;
    float wr = 0.0f;
    if (row != nullptr) {
      if (!fixed_reads) reads(*row, h.predelay.current, h.size.current, at);
      process_network(h, *row, space, at, xl, xr, wl, wr);
      // Odd lines turn about 13 % faster, so the modulations never line up.
      const V4 turn = {1.0f, 1.13f, 1.0f, 1.13f};
      for (std::size_t k = 0; k < kLines; k += 4) {
        const V4 c = vec::load(h.cos.data() + k);
        const V4 sn = vec::load(h.sin.data() + k);
        // Rotates each phasor by a small angle without calling sine or cosine per sample. Both
        // stores use the values loaded before, so the new cosine does not leak into the sine.
        vec::store(h.cos.data() + k, c * cr - turn * sn * sr);
        vec::store(h.sin.data() + k, sn * cr + turn * c * sr);
      }
    } else {
      process_classic(h, xl, xr, wl, wr);
    }
    // Rounding, and the 1.13 applied to the sine term alone, slowly change the phasors' length,
    // and with it the modulation depth. Every 256 samples, counted across blocks, they are brought
    // back to length one.
    if (++renorm_ >= 256) {
      renorm_ = 0;
      for (std::size_t k = 0; k < kLines; ++k) {
        const float len = dsp::fmaxf(std::hypot(h.cos[k], h.sin[k]), 1e-6f);
        h.cos[k] /= len;
        h.sin[k] /= len;
      }
    }
    if (++pre_pos_ == pre_len_) pre_pos_ = 0;
    // Every network ring has been read this sample before it was written.
    if (net_pos_ == 0) {
      for (auto& line : net_) line[net_len_] = line[0];
    }
    if (++net_pos_ == net_len_) net_pos_ = 0;
    if (high_cut_on_) {
      wl = h.high[0].step(wl);
      wr = h.high[1].step(wr);
    }
    // The ducker follows the louder channel of the dry input, not the wet signal, and must be
    // stepped once per sample.
    const float gain = dsp::fminf(fade_, 1.0f) * ducker_.gain(dsp::fmaxf(std::fabs(xl), std::fabs(xr)), duck);
    wl = settle(wl * gain);
    wr = settle(wr * gain);
    in_peak[i % kTraceChunk] = dsp::fmaxf(std::fabs(xl), std::fabs(xr));
    wet_peak[i % kTraceChunk] = dsp::fmaxf(std::fabs(wl), std::fabs(wr));
    // Sends full chunks and the remainder: a block of 100 samples goes out as runs of 64 and 36.
    if ((i + 1) % kTraceChunk == 0 || i + 1 == n) {
      const std::size_t len = i % kTraceChunk + 1;
      traces_.push_run(0, in_peak.data(), len);
      traces_.push_run(1, wet_peak.data(), len);
    }
    left[i] = xl * (1.0f - mix) + wl * mix;
    right[i] = xr * (1.0f - mix) + wr * mix;
  }

  for (Biquad* b : {&h.low[0], &h.low[1], &h.high[0], &h.high[1]}) b->settle();
  hot_ = h;
  traces_.tap->set_bin(0, ducker_.reduction);
  // Maps the first line's phase from -pi..pi to 0..1, so phase zero shows as 0.5.
  traces_.tap->set_bin(1, std::atan2(h.sin[0], h.cos[0]) / kTwoPi + 0.5f);
  traces_.tap->set_bin(2, static_cast<float>(algo_));
  // The network is built to meet `decay_s_`, so that is reported directly; for classic, whose
  // decay follows from size, a value is worked out.
  traces_.tap->set_bin(3, algo_ >= 1 ? decay_s_ : rt60(0, h.size.target, damping_, decay_s_, rate_, 500.0f));
}

void Reverb::reset() noexcept {
  clear_reverb(hot_);
  for (auto& line : pre_) std::fill(line.begin(), line.end(), 0.0f);
  for (auto& side : combs_) {
    for (Comb& comb : side) comb.pos = 0;
  }
  for (auto& side : all_passes_) {
    for (AllPass& ap : side) ap.pos = 0;
  }
  ducker_.clear();
  // A pending change of algorithm completes here without a fade, since the tail has just been
  // silenced.
  algo_ = target_algo_;
  fade_ = 1.0f;
  snap_ = true;
  for (std::size_t k = 0; k < kLines; ++k) {
    // The same phases as in `prepare`, so the modulation begins alike after every reset.
    hot_.cos[k] = std::cos(kPhasorStart * static_cast<float>(k));
    hot_.sin[k] = std::sin(kPhasorStart * static_cast<float>(k));
  }
  renorm_ = 0;
  hot_.late.damp = {};
  net_pos_ = pre_pos_ = 0;
  for (Smoother* s :
       {&hot_.predelay, &hot_.size, &hot_.mod_depth, &hot_.early, &hot_.width, &hot_.mix, &hot_.duck})
    s->snap();
  hot_.predelay.set = false;
}

}  // namespace dsp::space
