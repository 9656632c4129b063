/*
 * Renders one synthesizer voice a chunk at a time. render_sources advances envelopes, LFOs,
 * modulation offsets, glide and pitch, then mixes oscillators, sub and noise into four stereo
 * buses; the filters work on buses 0 and 1 in place, and render_output blends the buses and adds
 * them to the outputs under the amplitude envelope. render takes these steps in order for a single
 * voice; a caller that takes them itself must keep that order, since buses_, routed_ and chunk_
 * carry the chunk from one to the next. Shared is only read, while everything that belongs to a
 * note lives in the voice and is reset by start.
 */
#include "engine/dsp/tide/voices.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/constants.h"
#include "engine/dsp/vector_math.h"

namespace dsp::tide::voice {

namespace {

inline std::size_t osc_row(std::size_t osc, std::size_t offset) {
  return kOscBase + kOscStride * osc + offset;
}
// Equal temperament from note 69 at 440 Hz, so 57 gives 220 Hz; fractional notes are fine.
inline float note_hz(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

// Sample numbers 1 … 4 of a group of four, for the gain ramps old + (i + 1) step.
constexpr vec::V4 kOneToFour = {1.0f, 2.0f, 3.0f, 4.0f};

// A source's route: 0 or 1 into filter 1's or filter 2's bus, 2 into both, 3 past the filters
// (bus 2), 4 into the dry bus past the rack (bus 3); route_bus gives a single-bus route's bus.
constexpr std::uint32_t kBothFilters = 2;
// Route 2 would fall through to bus 2, so callers must handle kBothFilters before asking.
inline std::size_t route_bus(std::uint32_t route) noexcept {
  return route == 0 ? 0 : route == 1 ? 1 : route == 4 ? 3 : 2;
}

}  // namespace

float RowCurve::at(float pos) const noexcept { return curve_value(kind, lo, hi, pos); }

// Built on the first call and only read after that.
const std::array<RowCurve, kRows>& curves() noexcept {
  static const std::array<RowCurve, kRows> table = [] {
    std::array<RowCurve, kRows> t{};
    const auto rows = PARAMS;
    for (std::size_t r = 0; r < kRows; ++r) t[r] = {float(rows[r].min), float(rows[r].max), curve_of(r)};
    return t;
  }();
  return table;
}

void Voice::prepare(float sample_rate) {
  // Only the filters are told the sample rate ahead of time; the rest of the voice reads it from
  // Shared in each chunk.
  for (auto& f : filters_) f.prepare(sample_rate);
}

// The offset is added to the row's position, before its curve, so a given amount covers the same
// part of the control's travel wherever the control stands.
float Voice::modulated(const Shared& sh, std::size_t r, float o) const noexcept {
  return curves()[r].at(sh.positions[r] + o);
}

EnvSpec Voice::env_params(const Shared& sh, std::size_t k) const noexcept {
  const std::size_t b = kEnvBase + kEnvStride * k;
  EnvSpec s;
  s.attack = effective(sh, b + row::env_attack);
  s.hold = effective(sh, b + row::env_hold);
  s.decay = effective(sh, b + row::env_decay);
  s.sustain = effective(sh, b + row::env_sustain);
  s.release = effective(sh, b + row::env_release);
  // The curve shapes are read straight from the values and take no modulation, unlike the times
  // and the sustain level.
  s.attack_curve = sh.values[b + row::env_attack_curve];
  s.decay_curve = sh.values[b + row::env_decay_curve];
  s.release_curve = sh.values[b + row::env_release_curve];
  return s;
}

filter::FilterParams Voice::filter_params(const Shared& sh, std::size_t k) const noexcept {
  const std::size_t b = kFilterBase + kFilterStride * k;
  filter::FilterParams p;
  // Negative values are raised to 0 first, because converting a negative float to an unsigned
  // integer is undefined.
  p.type = std::uint32_t(std::max(sh.values[b + row::flt_type], 0.0f));
  p.cutoff = effective(sh, b + row::flt_cutoff);
  const float kt = sh.values[b + row::flt_keytrack];
  // Keytracking pivots on note 60: at 1, note 72 doubles the cutoff and note 48 halves it. It uses
  // the gliding pitch, without bend or the pitch rows.
  if (kt != 0) p.cutoff *= std::exp2(kt * (current_pitch_ - 60) / 12);
  p.res = effective(sh, b + row::flt_res);
  p.drive = effective(sh, b + row::flt_drive);
  p.morph = effective(sh, b + row::flt_morph);
  p.mix = effective(sh, b + row::flt_mix);
  return p;
}

void Voice::restart_lfo(const Shared& sh, std::size_t k) noexcept {
  // A new draw per restart gives each LFO its own random number.
  rng_ = xorshift(rng_);
  lfos_[k].restart(sh.lfo_specs[k], rng_);
}

// Sets up a voice for a new note and clears what the last one left behind. from_pitch is where the
// glide begins; passing the note itself gives no glide.
void Voice::start(const Shared& sh, std::uint8_t note, std::uint8_t channel, std::uint64_t serial,
                  std::uint32_t seed, float velocity, float from_pitch) noexcept {
  state_ = Held;
  note_ = note;
  channel_ = channel;
  velocity_ = velocity;
  serial_ = serial;
  target_pitch_ = note;
  current_pitch_ = from_pitch;
  const float glide = sh.smoothed[row::glide_ms];
  // Semitones per millisecond: 60 to 72 in 100 ms gives 0.12, so every interval takes the same
  // time. At 0.5 ms or less the rate is 0 and the first chunk jumps to the target.
  glide_rate_ = glide > 0.5f ? std::abs(float(note) - from_pitch) / glide : 0.0f;
  // xorshift never leaves 0, so the lowest bit is forced on; seeds 2 and 3 therefore start the
  // same sequence.
  std::uint32_t x = xorshift(seed | 1u);
  random_ = bipolar(x);
  // Must be set before the LFO restarts and the phase draws, which continue from it.
  rng_ = x;
  for (std::size_t k = 0; k < 4; ++k) restart_lfo(sh, k);
  for (Env& e : envs_) e = Env{0, 0, 0, Env::Attack};
  for (std::size_t o = 0; o < 3; ++o) {
    OscState& st = oscs_[o];
    const float phase = sh.values[osc_row(o, row::osc_phase)];
    const float rand = sh.values[osc_row(o, row::osc_phase_rand)];
    // All 16 unison phases are drawn whatever the present count, so voices added during the note
    // have a start phase too.
    for (std::size_t k = 0; k < 16; ++k) {
      rng_ = xorshift(rng_);
      float ph = phase + rand * unipolar(rng_);
      ph -= std::trunc(ph);
      // The 32-bit phase spans one cycle: 0.25 becomes 1073741824. Keeping only the fraction above
      // holds the product below 2^32.
      st.phases[k] = std::uint32_t(double(ph) * 4294967296.0);
    }
    st.mod_phase = 0;
    // Makes the first chunk begin at its own gain instead of ramping from the previous note's.
    st.fresh = true;
  }
  sub_phase_ = 0;
  rng_ = xorshift(rng_);
  // The two channels get different seeds so that the noise is stereo. Both are odd, hence never 0:
  // here by the OR, for the right channel by clearing bit 0 and XORing an odd constant.
  noise_rng_[0] = rng_ | 1u;
  const std::uint32_t m = rng_ * 0x9E3779B9u;
  noise_rng_[1] = (((m >> 19) | (m << 13)) & ~1u) ^ 0x5BD1E995u;
  noise_phase_ = 0;
  std::fill(&pink_[0][0], &pink_[0][0] + 6, 0.0f);
  brown_[0] = brown_[1] = digital_hold_[0] = digital_hold_[1] = tone_[0] = tone_[1] = 0;
  for (auto& f : filters_) f.reset();
  // Only rows in this list can hold an offset, so the list must be walked before its count is
  // reset.
  for (std::size_t i = 0; i < mod_row_count_; ++i) mod_offsets_[mod_rows_[i]] = 0;
  mod_row_count_ = 0;
  sources_.fill(0);
  last_gain_ = 0;
  fade_ = 1;
  fresh_ = true;
}

// Moves a sounding voice to another note while oscillator phases and filter states run on, so the
// sound is not cut.
void Voice::slide(const Shared& sh, std::uint8_t note, bool retrigger, std::uint64_t serial,
                  float velocity) noexcept {
  note_ = note;
  serial_ = serial;
  target_pitch_ = note;
  const float glide = sh.smoothed[row::glide_ms];
  if (glide > 0.5f)
    glide_rate_ = std::abs(float(note) - current_pitch_) / glide;
  else
    current_pitch_ = note;
  // A held voice without retrigger changes pitch only and keeps its velocity and envelopes. A
  // voice already released is started again even without retrigger, or the new note would die away
  // with the old one.
  if (!retrigger && state_ == Held) return;
  velocity_ = velocity;
  state_ = Held;
  for (Env& e : envs_) {
    e.stage = Env::Attack;
    e.position = 0;
    // The attack rises from the level reached so far, which avoids a jump down to 0.
    e.start = e.level;
  }
  // Only LFOs set to retrigger restart here, whereas start restarts all four.
  for (std::size_t k = 0; k < 4; ++k)
    if (sh.values[kLfoBase + kLfoStride * k + row::lfo_retrig] > 0.5f) restart_lfo(sh, k);
}

// The voice goes on sounding through its release; render_output frees it once the first envelope
// is idle.
void Voice::release() noexcept {
  state_ = Released;
  for (Env& e : envs_) e.release();
}

void Voice::clear() noexcept {
  state_ = Free;
  for (Env& e : envs_) e.clear();
  last_gain_ = 0;
}

// Adds a stereo signal to its bus or buses while the gains move in a straight line. Sample i uses
// gl0 + (i + 1) * step: from 0 to 1 over 16 samples the first gets 0.0625 and the last 1, where
// the next chunk takes over. n must not be 0.
void Voice::add_route(Buses& buses, std::uint32_t route, const float* l, const float* r, float gl0, float gr0,
                      float gl1, float gr1, std::size_t n) noexcept {
  const float inv = 1.0f / float(n);
  const float dl = (gl1 - gl0) * inv, dr = (gr1 - gr0) * inv;
  // Four samples at a time, to the next multiple of four (the buses and the scratch hold
  // kMaxChunk samples; lanes past n are cleared with the buses before they are read).
  auto add = [&](std::size_t bus) {
    // render_output uses these bits to leave out the direct and dry buses when nothing was added
    // to them.
    routed_ |= 1u << bus;
    float* bl = buses[2 * bus].data();
    float* br = buses[2 * bus + 1].data();
    if (dl == 0 && dr == 0) {  // the gains hold (the ramp's terms would add zeros)
      const vec::V4 a = vec::V4{} + gl0, b = vec::V4{} + gr0;
      for (std::size_t i = 0; i < n; i += 4) {
        vec::store(bl + i, vec::load(bl + i) + vec::load(l + i) * a);
        vec::store(br + i, vec::load(br + i) + vec::load(r + i) * b);
      }
      return;
    }
    for (std::size_t i = 0; i < n; i += 4) {
      const vec::V4 at = float(i) + kOneToFour;  // i + 1 … i + 4, exact
      const vec::V4 a = gl0 + at * dl, b = gr0 + at * dr;
      vec::store(bl + i, vec::load(bl + i) + vec::load(l + i) * a);
      vec::store(br + i, vec::load(br + i) + vec::load(r + i) * b);
    }
  };
  if (route == kBothFilters) {
    add(0);
    add(1);
  } else {
    add(route_bus(route));
  }
}

// Adds at most kMaxChunk samples to the outputs; a free voice leaves them untouched.
void Voice::render(const Shared& sh, std::span<float> left, std::span<float> right,
                   std::array<std::array<float, kMaxChunk>, 2>& dry) noexcept {
  if (!render_sources(sh, left.size())) return;
  for (std::size_t k = 0; k < 2; ++k) {
    // Filter 1 must be done by now, because its output may become part of filter 2's input.
    if (k == 1) between_filters(sh);
    const FilterJob job = filter_job(sh, k);
    if (job.filter) job.filter->process(job.params, job.left, job.right);
  }
  render_output(sh, left.data(), right.data(), dry);
}

// The steps of render_sources after the pitches, in order; the chunk's pitches, modulator
// readings and scratch buffers stay in render_sources' frame. The oscillators run in every
// chunk and are inlined. The modulators, the sounding sub and the noise are calls of their
// own, made only when they have work: inlined, their pointers and counters spilled around the
// oscillators' loops, and an empty call in every chunk (16 samples at 48 kHz) costs more than
// the test before it.

// The plain readings of the oscillators that modulate another (fm, ring); called when one
// does.
[[gnu::noinline]] void Voice::render_modulators(const Shared& sh, const float (&freq)[4], Mods& mods,
                                                std::size_t n) noexcept {
  const float sr = sh.sample_rate;
  const auto& v = sh.values;
  // Indices 0 to 2 are the main oscillators and 3 is the sub, as in freq and warp_modulator.
  for (std::size_t m = 0; m < 4; ++m) {
    if (!sh.warp_modulator[m]) continue;
    const std::uint32_t inc = fixed_inc(freq[m], sr);
    // Cycles per sample, the measure by which a table level is chosen for the pitch.
    const double cycles = double(inc) / 4294967296.0;
    const std::size_t level = m < 3 ? oscs_[m].mod_level(cycles) : sub_mod_level_(cycles);
    if (m < 3) {
      const tables::Table& t = *sh.osc_tables[m];
      // A modulator reads the nearest single frame without crossfading: with 8 frames, position
      // 0.5 gives 3.5, which rounds to frame 4.
      const float fpos = effective(sh, osc_row(m, row::osc_pos)) * float(t.frames - 1);
      const std::size_t frame =
          fpos > 0 ? std::min<std::size_t>(std::size_t(std::round(fpos)), t.frames - 1) : 0;
      render_plain(t, frame, oscs_[m].mod_phase, inc, level, mods[m].data(), n);
    } else {
      // Works on a copy, because sub_phase_ itself is moved on later in the chunk, whether the sub
      // sounds or not.
      std::uint32_t ph = sub_phase_;
      render_plain(*sh.sub_table, std::size_t(std::clamp(v[row::sub_shape], 0.0f, 3.0f)), ph, inc, level,
                   mods[3].data(), n);
    }
    // The stacks read their modulator 4, 8 or 16 samples at a time.
    std::fill(mods[m].begin() + n, mods[m].begin() + ((n + 15) & ~std::size_t{15}), 0.0f);
  }
}

// The main oscillators' unison stacks into their buses.
[[gnu::always_inline]] inline void Voice::render_oscillators(const Shared& sh, const float (&freq)[4],
                                                             const Mods& mods, float* scratch_l,
                                                             float* scratch_r, std::size_t n) noexcept {
  Buses& buses = buses_;
  const float sr = sh.sample_rate;
  const auto& v = sh.values;
  for (std::size_t o = 0; o < 3; ++o) {
    if (v[osc_row(o, row::osc_on)] <= 0.5f) continue;
    OscState& st = oscs_[o];
    OscInput in;
    in.table = sh.osc_tables[o].get();
    in.freq = freq[o];
    in.sample_rate = sr;
    in.pos = effective(sh, osc_row(o, row::osc_pos));
    const float uni = v[osc_row(o, row::osc_unison)];
    // Limited to 0 or more before the conversion and to 1..16 after it, the number of phases a
    // voice has.
    in.unison = std::clamp<std::uint32_t>(std::uint32_t(std::max(uni, 0.0f)), 1, 16);
    in.detune = effective(sh, osc_row(o, row::osc_detune));
    in.blend = effective(sh, osc_row(o, row::osc_blend));
    in.width = effective(sh, osc_row(o, row::osc_width));
    in.warp = std::uint32_t(std::max(v[osc_row(o, row::osc_warp)], 0.0f));
    in.warp_amt = effective(sh, osc_row(o, row::osc_warp_amt));
    if (in.warp == 6 || in.warp == 7) {
      const std::size_t src =
          std::min<std::size_t>(std::size_t(std::max(v[osc_row(o, row::osc_warp_src)], 0.0f)), 3);
      in.src_freq = freq[src];
      // Only the sources the routing marked were read this chunk; any other modulates with
      // silence (a warp value between whole numbers reads as this mode but marks nothing).
      static constexpr std::array<float, kMaxChunk> k_silent{};
      in.modulator = sh.warp_modulator[src] ? mods[src].data() : k_silent.data();
    }
    float gl, gr;
    st.pan(effective(sh, osc_row(o, row::osc_level)), effective(sh, osc_row(o, row::osc_pan)), gl, gr);
    // The ramp continues from the gain the last chunk ended on, so level and pan changes make no
    // steps.
    const float gl0 = st.fresh ? gl : st.gain_l, gr0 = st.fresh ? gr : st.gain_r;
    const std::uint32_t route = std::uint32_t(std::max(v[osc_row(o, row::osc_route)], 0.0f));
    const bool ring = in.warp == 7 && in.warp_amt > 0 && in.modulator;
    // The scratch buffers are needed only when the finished stack must be multiplied or go to two
    // buses.
    if (route != kBothFilters && !ring) {
      // Straight into its bus, at the gain ramp add_route would add it with.
      const std::size_t bus = route_bus(route);
      routed_ |= 1u << bus;
      const float inv = 1.0f / float(n);
      const StackOut out{buses[2 * bus].data(), buses[2 * bus + 1].data(), gl0, gr0,
                         (gl - gl0) * inv,      (gr - gr0) * inv};
      render_stack(st, in, out, n);
    } else {
      // Cleared over their full length because the stack adds into them and add_route reads on to
      // the next multiple of four.
      clear_chunk(scratch_l, kMaxChunk);
      clear_chunk(scratch_r, kMaxChunk);
      render_stack(st, in, {scratch_l, scratch_r}, n);
      if (ring) {
        for (std::size_t i = 0; i < n; ++i) {
          // Fades from the plain signal to the product with the modulator: at amount 0.5 a
          // modulator value of -1 gives 0, at amount 1 it inverts the signal.
          const float g = (1 - in.warp_amt) + in.warp_amt * in.modulator[i];
          scratch_l[i] *= g;
          scratch_r[i] *= g;
        }
      }
      add_route(buses, route, scratch_l, scratch_r, gl0, gr0, gl, gr, n);
    }
    st.gain_l = gl;
    st.gain_r = gr;
    st.fresh = false;
  }
}

// The sounding sub oscillator into its bus, at `inc` per sample.
[[gnu::noinline]] void Voice::render_sub(const Shared& sh, std::uint32_t inc, float* scratch,
                                         std::size_t n) noexcept {
  Buses& buses = buses_;
  const auto& v = sh.values;
  // A new note starts at its own increment; otherwise the pitch ramps from where the last chunk
  // ended.
  const std::uint32_t old = fresh_ ? inc : sub_inc_;
  sub_inc_ = inc;
  const std::int64_t delta = ramp_step(inc, old, n);
  const std::size_t level = sub_level_(double(inc) / 4294967296.0);
  const float* blk = sh.sub_table->block(level, std::size_t(std::clamp(v[row::sub_shape], 0.0f, 3.0f)));
  // A falling pitch has a negative step. Converted to unsigned it wraps, and phase sums modulo
  // 2^32 still come out right.
  render_ramp(blk, sub_phase_, old, std::uint32_t(delta), scratch, n);
  float gl, gr;
  sub_pan_(effective(sh, row::sub_level), effective(sh, row::sub_pan), gl, gr);
  // The sub is mono, so one buffer feeds both sides and only the pan gains differ.
  add_route(buses, std::uint32_t(std::max(v[row::sub_route], 0.0f)), scratch, scratch,
            fresh_ ? gl : sub_gain_l_, fresh_ ? gr : sub_gain_r_, gl, gr, n);
  sub_gain_l_ = gl;
  sub_gain_r_ = gr;
}

// The noise (when on): generated per channel, coloured, narrowed and added into its bus.
[[gnu::noinline]] void Voice::render_noise(const Shared& sh, float* scratch_l, float* scratch_r,
                                           std::size_t n) noexcept {
  Buses& buses = buses_;
  const float sr = sh.sample_rate;
  const auto& v = sh.values;
  const int type = int(std::max(v[row::noise_type], 0.0f));
  // The held noise takes 16 new values per cycle of the note: note 69 at 48 kHz gives 0.147, a new
  // value about every 7 samples. The cap at 1 means that one subtraction is enough to wrap the
  // phase.
  const float rate = std::min(16 * note_hz(current_pitch_) / sr, 1.0f);
  float phase = noise_phase_;
  for (int c = 0; c < 2; ++c) {
    float* out = c ? scratch_r : scratch_l;
    std::uint32_t x = noise_rng_[c];
    // Both channels start from the same stored phase and so change value on the same samples;
    // noise_phase_ may be written only after the loop over channels.
    float ph = noise_phase_;
    for (std::size_t i = 0; i < n; ++i) {
      float s = 0;
      if (type >= 3) {
        ph += rate;
        if (ph >= 1) {
          ph -= 1;
          x = xorshift(x);
          digital_hold_[c] = 0.7f * bipolar(x);
        }
        s = digital_hold_[c];
      } else {
        x = xorshift(x);
        const float w = bipolar(x);
        if (type == 0) {
          s = 0.7f * w;
        } else if (type == 1) {
          float* b = pink_[c];
          // Three low-passes with different corners plus some plain white noise add up to roughly
          // the 3 dB per octave slope of pink noise.
          b[0] = 0.99765f * b[0] + 0.0990460f * w;
          b[1] = 0.96300f * b[1] + 0.2965164f * w;
          b[2] = 0.57000f * b[2] + 1.0526913f * w;
          s = (b[0] + b[1] + b[2] + 0.1848f * w) * 0.22f;
        } else {
          // A leaky running sum: the factor 0.997 pulls it back towards 0 so that it cannot drift
          // away.
          brown_[c] = 0.997f * (brown_[c] + 0.045f * w);
          s = 2.6f * brown_[c];
        }
      }
      out[i] = s;
    }
    noise_rng_[c] = x;
    phase = ph;
  }
  noise_phase_ = phase;
  const float color = effective(sh, row::noise_color);
  if (std::abs(color) > 0.01f) {
    // Negative colour is a low-pass that falls from 18 kHz to 200 Hz at -1; positive colour is a
    // high-pass that rises from 40 Hz to 9 kHz at 1.
    const float hz = color < 0 ? 18000 * std::pow(90.0f, color) : 40 * std::pow(225.0f, color);
    const float a = std::exp(-kTwoPi * std::min(hz, 0.45f * sr) / sr);
    for (int c = 0; c < 2; ++c) {
      float* out = c ? scratch_r : scratch_l;
      float y = tone_[c];
      for (std::size_t i = 0; i < n; ++i) {
        y += (1 - a) * (out[i] - y);
        // The high-pass is the input less its low-passed part, so one filter state serves both
        // directions.
        out[i] = color < 0 ? y : out[i] - y;
      }
      tone_[c] = y;
    }
  }
  const float width = v[row::noise_width];
  // Scales the right channel's difference from the left: 0 makes the noise mono, 1 leaves it as
  // generated. The left channel is not changed.
  if (width < 0.999f)
    for (std::size_t i = 0; i < n; ++i) scratch_r[i] = scratch_l[i] + width * (scratch_r[i] - scratch_l[i]);
  float gl, gr;
  noise_pan_(effective(sh, row::noise_level), effective(sh, row::noise_pan), gl, gr);
  add_route(buses, std::uint32_t(std::max(v[row::noise_route], 0.0f)), scratch_l, scratch_r,
            fresh_ ? gl : noise_gain_l_, fresh_ ? gr : noise_gain_r_, gl, gr, n);
  noise_gain_l_ = gl;
  noise_gain_r_ = gr;
}

// Runs the control steps once per chunk, then the generators. Returns false, with the buses
// untouched, for a free voice or an empty chunk; the later steps must then be skipped.
bool Voice::render_sources(const Shared& sh, std::size_t frames) noexcept {
  if (frames == 0 || state_ == Free) return false;
  const std::size_t n = std::min(frames, kMaxChunk);
  chunk_ = n;
  const float sr = sh.sample_rate;
  // Milliseconds, the unit of the envelope, glide and fade steps.
  const float dt = float(n) * 1000.0f / sr;
  const auto& v = sh.values;

  // Envelopes, LFO copies and sources.
  for (std::size_t k = 0; k < 4; ++k) {
    // The first envelope runs even when no slot uses it, since it sets the voice's loudness and
    // decides when the voice ends.
    if (k != 0 && !sh.env_in_use[k]) continue;
    Env& env = envs_[k];
    sources_[1 + k] = env.stage == Env::Sustain
                          ? env.hold_sustain(effective(sh, kEnvBase + kEnvStride * k + row::env_sustain))
                          : env.advance(env_params(sh, k), dt);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    if (!sh.lfo_in_use[k]) continue;
    const std::size_t b = kLfoBase + kLfoStride * k;
    if (v[b + row::lfo_poly] > 0.5f) {
      Lfo& lfo = lfos_[k];
      const LfoSpec& spec = sh.lfo_specs[k];
      float rate = spec.rate;
      // mod_offsets_ still holds the previous chunk's offsets, because the new ones depend on the
      // sources being read here. Modulation of an LFO's rate therefore acts one chunk late.
      if (mod_offsets_[b + row::lfo_rate] != 0 && v[b + row::lfo_sync] < 0.5f)
        rate = effective(sh, b + row::lfo_rate);
      lfo.run_free(rate, dt);
      // The 16 step values must stay in consecutive rows, as they are passed as one span.
      sources_[5 + k] = lfo.output(spec, std::span<const float>(&v[b + row::lfo_s1], 16));
    } else {
      sources_[5 + k] = sh.lfo_values[k];
    }
  }
  sources_[9] = velocity_;
  // Note 60 reads 0, 90 reads 0.5 and 120 reads 1. This is the pitch before the chunk's glide
  // step.
  sources_[10] = std::clamp((current_pitch_ - 60) / 60, -1.0f, 1.0f);
  sources_[11] = sh.pressure;
  sources_[12] = sh.modwheel;
  sources_[13] = sh.bend;
  sources_[14] = random_;
  for (std::size_t i = 0; i < 4; ++i) sources_[15 + i] = sh.macros[i];
  sources_[19] = sh.chaos;
  sources_[20] = sh.follower;
  // Channel 0 takes the common pressure; any other channel takes its own.
  sources_[21] = channel_ ? sh.chan_pressure[channel_] : sh.pressure;
  sources_[22] = sh.chan_slide[channel_ & 15];

  // Offsets.
  for (std::size_t i = 0; i < mod_row_count_; ++i) mod_offsets_[mod_rows_[i]] = 0;
  mod_row_count_ = 0;
  for (std::size_t s = 0; s < sh.slot_count; ++s) {
    const ModSlot& slot = sh.slots[s];
    float amount = slot.amount * sources_[slot.source];
    // Source 0 means no second source. With amount 0.5, a source at 0.8 and a via at 0.5, the slot
    // adds 0.2.
    if (slot.via) amount *= sources_[slot.via];
    float& off = mod_offsets_[slot.destination];
    // A row is listed when first touched, for clearing in the next chunk. If slots cancel to
    // exactly 0 it may be listed twice, which only clears it twice.
    if (off == 0 && mod_row_count_ < mod_rows_.size()) mod_rows_[mod_row_count_++] = slot.destination;
    off += amount;
  }

  // Glide.
  if (current_pitch_ != target_pitch_) {
    // At 0.12 semitones per ms, 16 samples at 48 kHz move the pitch by 0.04. When no more than one
    // step is left the pitch is set to the target, so it cannot overshoot.
    const float step = dt * glide_rate_;
    if (glide_rate_ > 0 && std::abs(target_pitch_ - current_pitch_) > step)
      current_pitch_ += target_pitch_ > current_pitch_ ? step : -step;
    else
      current_pitch_ = target_pitch_;
  }

  // Pitches.
  float base = current_pitch_ + effective(sh, row::pitch) + effective(sh, row::fine) / 100 +
               sh.bend * v[row::bend_range];
  // Channels 1 to 15 add their own bend, with its own range, on top of the common one.
  if (channel_ >= 1 && channel_ <= 15) base += sh.chan_bend[channel_] * v[row::mpe_bend_range];
  float freq[4] = {};
  for (std::size_t o = 0; o < 3; ++o) {
    // An oscillator that is switched off still needs a pitch while it modulates another.
    if (v[osc_row(o, row::osc_on)] <= 0.5f && !sh.warp_modulator[o]) continue;
    freq[o] =
        oscs_[o].pitch(base + 12 * v[osc_row(o, row::osc_octave)] + effective(sh, osc_row(o, row::osc_semi)) +
                       effective(sh, osc_row(o, row::osc_fine)) / 100);
  }
  freq[3] = sub_hz_(base + 12 * v[row::sub_octave]);

  for (auto& b : buses_) clear_chunk(b.data(), n);
  // Cleared together with the buses, so that the bits describe this chunk alone.
  routed_ = 0;

  // Not filled here: render_modulators writes the entries marked in warp_modulator, and
  // render_oscillators reads no others.
  Mods mods;
  const auto& warp = sh.warp_modulator;
  if (warp[0] || warp[1] || warp[2] || warp[3]) render_modulators(sh, freq, mods, n);
  float scratch_l[kMaxChunk], scratch_r[kMaxChunk];
  render_oscillators(sh, freq, mods, scratch_l, scratch_r, n);
  // The sub: while off it still advances when it modulates another.
  const std::uint32_t sub_inc = fixed_inc(freq[3], sr);
  if (v[row::sub_on] > 0.5f)
    render_sub(sh, sub_inc, scratch_l, n);
  else if (warp[3])
    sub_phase_ += std::uint32_t(n) * sub_inc;
  if (v[row::noise_on] > 0.5f) render_noise(sh, scratch_l, scratch_r, n);
  return true;
}

// Gives an empty job when the filter is off, and its bus then passes unchanged. The spans point
// into buses_, so the job must be run before render_output mixes them.
Voice::FilterJob Voice::filter_job(const Shared& sh, std::size_t k) noexcept {
  if (sh.values[kFilterBase + kFilterStride * k + row::flt_on] <= 0.5f) return {};
  return {&filters_[k], filter_params(sh, k), std::span<float>(buses_[2 * k].data(), chunk_),
          std::span<float>(buses_[2 * k + 1].data(), chunk_)};
}

void Voice::between_filters(const Shared& sh) noexcept {
  // In series, filter 1's output joins whatever was routed straight to filter 2; in parallel the
  // two buses stay apart until render_output.
  if (sh.values[row::routing] >= 0.5f) return;
  // Four samples at a time: the buses hold kMaxChunk samples, and lanes past the chunk are
  // never read into an output.
  const std::size_t n = chunk_;  // (a local: the stores may alias the voice)
  for (int c = 0; c < 2; ++c) {
    float* to = buses_[2 + c].data();
    const float* from = buses_[c].data();
    for (std::size_t i = 0; i < n; i += 4) vec::store(to + i, vec::load(to + i) + vec::load(from + i));
  }
}

void Voice::render_output(const Shared& sh, float* left, float* right,
                          std::array<std::array<float, kMaxChunk>, 2>& dry) noexcept {
  const std::size_t n = chunk_;
  const float dt = float(n) * 1000.0f / sh.sample_rate;
  const auto& v = sh.values;
  Buses& buses = buses_;
  // Bus mixing; the voice's signal ends in bus 1.
  const float b = effective(sh, row::filter_balance);
  const bool f2 = v[kFilterBase + kFilterStride + row::flt_on] > 0.5f;
  // The direct and dry buses hold only zeros when nothing was routed to them; their terms
  // are then left out.
  const bool direct = routed_ & (1u << 2), to_dry = routed_ & (1u << 3);
  float g1, g2;
  if (v[row::routing] < 0.5f) {
    // In series with filter 2 on, balance 0 gives filter 1 alone, 0.25 half of each, and 0.5 or
    // more filter 2 alone. With filter 2 off, bus 1 already contains bus 0, so adding bus 0 again
    // would double it.
    g2 = f2 ? std::min(2 * b, 1.0f) : 1.0f, g1 = f2 ? std::max(1 - 2 * b, 0.0f) : 0.0f;
  } else {
    // In parallel both are at full gain at 0.5; at 0.25 filter 2 drops to half, and at 1 only
    // filter 2 is left.
    g1 = std::min(2 * (1 - b), 1.0f), g2 = std::min(2 * b, 1.0f);
  }
  for (int c = 0; c < 2; ++c) {
    float* out = buses[2 + c].data();
    const float* one = buses[c].data();
    const float* through = buses[4 + c].data();
    // The direct bus is added at full gain, outside the filter balance.
    if (direct)
      for (std::size_t i = 0; i < n; i += 4)
        vec::store(out + i, g1 * vec::load(one + i) + g2 * vec::load(out + i) + vec::load(through + i));
    else
      for (std::size_t i = 0; i < n; i += 4)
        vec::store(out + i, g1 * vec::load(one + i) + g2 * vec::load(out + i));
  }

  // Output gain.
  const float amp = v[row::velocity_amp];
  // Velocity acts squared: 0.5 gives a gain of 0.25 at full sensitivity and 0.625 at half.
  const float vel = (1 - amp) + amp * velocity_ * velocity_;
  // A stolen voice fades by 0.25 per ms, so it is silent after 4 ms instead of being cut with a
  // click.
  if (state_ == Stolen) fade_ = std::max(fade_ - 0.25f * dt, 0.0f);
  const float g = fade_ * vel * envs_[0].level * 0.4f;
  // A new voice ramps up from 0; later chunks continue from the last gain, which keeps the
  // envelope free of steps between chunks.
  const float old = fresh_ ? 0.0f : last_gain_;
  const float step = (g - old) / float(n);
  // Four samples at a time, then the rest one by one (the outputs hold only n).
  const std::size_t whole = n & ~std::size_t{3};
  auto ramp_into = [&](float* l, float* r, const float* bl, const float* br) {
    if (step == 0) {  // the gain holds (the ramp's terms would add zeros)
      const vec::V4 gain = vec::V4{} + old;
      for (std::size_t i = 0; i < whole; i += 4) {
        vec::store(l + i, vec::load(l + i) + gain * vec::load(bl + i));
        vec::store(r + i, vec::load(r + i) + gain * vec::load(br + i));
      }
    } else {
      for (std::size_t i = 0; i < whole; i += 4) {
        const vec::V4 gain = old + (float(i) + kOneToFour) * step;
        vec::store(l + i, vec::load(l + i) + gain * vec::load(bl + i));
        vec::store(r + i, vec::load(r + i) + gain * vec::load(br + i));
      }
    }
    // With 18 samples the groups cover 16 and this loop the last 2; the outputs must not be
    // written past n.
    for (std::size_t i = whole; i < n; ++i) {
      const float gain = old + float(i + 1) * step;
      l[i] += gain * bl[i];
      r[i] += gain * br[i];
    }
  };
  ramp_into(left, right, buses[2].data(), buses[3].data());
  // The dry bus gets the same gain ramp, so it follows the envelope and the fade like the main
  // signal.
  if (to_dry) ramp_into(dry[0].data(), dry[1].data(), buses[6].data(), buses[7].data());
  last_gain_ = g;
  fresh_ = false;

  // End check.
  const std::size_t sustain_row = kEnvBase + row::env_sustain;
  // Checked after mixing, so a stolen voice has ramped down to 0 before it is freed. The second
  // case frees a held note whose sustain is 0 and has no modulation offset that could raise it
  // again.
  if (envs_[0].stage == Env::Idle ||
      (g == 0 && envs_[0].stage == Env::Sustain && sh.smoothed[sustain_row] == 0 &&
       mod_offsets_[sustain_row] == 0) ||
      (state_ == Stolen && fade_ <= 0))
    clear();
}

}  // namespace dsp::tide::voice
