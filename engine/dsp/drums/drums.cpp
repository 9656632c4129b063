/*
 * Synthesises drum hits, one voice per pad, from a recipe of tone, noise, metal and click.
 * process() cuts the block at each MIDI event: render() fills the frames before it, then the event
 * starts or chokes voices, so hits land on their exact sample. set_params() replaces the recipes
 * and gains that render() reads, so a change also reaches voices already sounding. All pads add
 * into the same two buffers, which then pass through one shared saturation stage.
 */
#include "engine/dsp/drums/drums.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/constants.h"
#include "engine/dsp/fast_tanh.h"
#include "engine/dsp/minmax.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/xorshift.h"
#include "engine/util/ascii.h"

namespace dsp::drums {

namespace {

constexpr std::uint32_t kTailFrames = 96;  // the retrigger fade of a cut-off sound

// The band and low outputs of one step of a trapezoidal state-variable filter.
struct SvfOut {
  float band;
  float low;
};

// One sample `x` through the filter of coefficients a1..a3, advancing its two states.
inline SvfOut svf_step(float x, float a1, float a2, float a3, std::array<float, 2>& state) noexcept {
  float& s1 = state[0];
  float& s2 = state[1];
  const float d = x - s2;
  const float band = a1 * s1 + a2 * d;
  const float low = s2 + a2 * s1 + a3 * d;
  s1 = 2.0f * band - s1;
  s2 = 2.0f * low - s2;
  // The high output is left to the caller, which knows the damping k: x - k * band - low.
  return {band, low};
}

// Pad by note for notes 35..59; -1 is silent.
constexpr int kNoteMap[25] = {0, 0, 3, 1,  2,  1,  6,  4,  6,  4, 7,  5, 7,
                              8, 9, 8, 10, -1, 10, -1, -1, 11, 9, -1, 10};

//                    start  end   sweep  tone  tdec   noise ndec   nhz   nq   metal mdec  mhz click pan level
//                    mode clap
constexpr std::array<Recipe, kPads> kStudio = {{
    {150, 48, 0.045f, 1, 0.26f, 0.1f, 0.018f, 3000, 0.7f, 0, 0.05f, 40, 0.45f, 0, 0.95f, 0, false},
    {265, 185, 0.03f, 0.5f, 0.1f, 0.85f, 0.15f, 4200, 0.6f, 0, 0.05f, 40, 0.2f, 0, 0.75f, 1, false},
    {100, 100, 0.03f, 0, 0.1f, 1, 0.16f, 1300, 1.1f, 0, 0.05f, 40, 0, 0.08f, 0.7f, 1, true},
    {1700, 1650, 0.01f, 0.5f, 0.018f, 0.5f, 0.012f, 2600, 2, 0, 0.05f, 40, 0.6f, -0.1f, 0.6f, 1, false},
    {100, 100, 0.03f, 0, 0.1f, 0.3f, 0.03f, 8000, 0.7f, 0.75f, 0.04f, 40, 0, 0.18f, 0.66f, 2, false},
    {100, 100, 0.03f, 0, 0.1f, 0.25f, 0.24f, 8000, 0.7f, 0.75f, 0.3f, 40, 0, 0.18f, 0.6f, 2, false},
    {150, 86, 0.07f, 0.9f, 0.3f, 0.08f, 0.03f, 2500, 0.7f, 0, 0.05f, 40, 0.2f, 0.3f, 0.75f, 0, false},
    {215, 126, 0.06f, 0.9f, 0.26f, 0.08f, 0.03f, 3000, 0.7f, 0, 0.05f, 40, 0.2f, 0, 0.72f, 0, false},
    {300, 178, 0.05f, 0.9f, 0.22f, 0.08f, 0.03f, 3500, 0.7f, 0, 0.05f, 40, 0.2f, -0.3f, 0.7f, 0, false},
    {100, 100, 0.03f, 0, 0.1f, 0.55f, 0.9f, 5000, 0.7f, 0.5f, 1.1f, 47, 0, -0.25f, 0.38f, 2, false},
    {100, 100, 0.03f, 0, 0.1f, 0.1f, 0.3f, 6500, 0.7f, 0.55f, 0.7f, 62, 0.25f, 0.3f, 0.58f, 2, false},
    {345, 318, 0.02f, 0.85f, 0.13f, 0.12f, 0.01f, 2200, 1.2f, 0, 0.05f, 40, 0.3f, -0.2f, 0.6f, 1, false},
}};

// These positions index the recipes, voices, gains and PADS alike, and the numbers in kNoteMap are
// the same positions. Reordering one means reordering them all.
enum PadIndex : std::size_t {
  kKick,
  kSnare,
  kClap,
  kRim,
  kHat,
  kOpenHat,
  kTomLow,
  kTomMid,
  kTomHigh,
  kCrash,
  kRide,
  kPerc
};

}  // namespace

// Note 38 reads entry 3 and gives pad 1, the snare; note 52 reads entry 17, which is -1, and gives
// none.
std::optional<std::size_t> pad_of_note(int note) noexcept {
  if (note < 35 || note > 59) return std::nullopt;
  const int pad = kNoteMap[note - 35];
  if (pad < 0) return std::nullopt;
  return static_cast<std::size_t>(pad);
}

// Accepts a note number, an alias, a pad's key or its label, tried in that order. "Bass Drum"
// becomes "bass_drum" and, through the aliases, "kick". Empty or unknown text gives none.
std::optional<std::size_t> pad_named(std::string_view text) {
  std::string name = util::ascii_lower(util::trim_ascii(text));
  if (name.empty()) return std::nullopt;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return c == ' ' || c == '-'; }, '_');
  // "+38" reads as 38. A lone "+" leaves no digits and is tried as a name.
  const std::string_view digits = !name.empty() && name[0] == '+' ? std::string_view(name).substr(1) : name;
  if (!digits.empty() &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int note = 0;
    // The cap also keeps a long run of digits from overflowing: "9999" goes 9, 99, 256, 256.
    for (char c : digits) note = std::min(note * 10 + (c - '0'), 256);  // past 255 is none alike
    return note <= 255 ? pad_of_note(note) : std::nullopt;
  }
  static constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
      {"bd", "kick"},
      {"bass_drum", "kick"},
      {"kick_drum", "kick"},
      {"sd", "snare"},
      {"sn", "snare"},
      {"cp", "clap"},
      {"claps", "clap"},
      {"rs", "rim"},
      {"rimshot", "rim"},
      {"sidestick", "rim"},
      {"side_stick", "rim"},
      {"ch", "hat"},
      {"hh", "hat"},
      {"hats", "hat"},
      {"hihat", "hat"},
      {"hi_hat", "hat"},
      {"closed_hat", "hat"},
      {"closed_hihat", "hat"},
      {"closed_hi_hat", "hat"},
      {"oh", "open_hat"},
      {"open", "open_hat"},
      {"open_hihat", "open_hat"},
      {"open_hi_hat", "open_hat"},
      {"lt", "tom_low"},
      {"tom", "tom_low"},
      {"low_tom", "tom_low"},
      {"floor_tom", "tom_low"},
      {"mt", "tom_mid"},
      {"mid_tom", "tom_mid"},
      {"ht", "tom_high"},
      {"hi_tom", "tom_high"},
      {"high_tom", "tom_high"},
      {"cr", "crash"},
      {"cymbal", "crash"},
      {"rd", "ride"},
      {"conga", "perc"},
      {"cowbell", "perc"},
      {"percussion", "perc"},
  };
  for (const auto& [alias, key] : kAliases) {
    if (name == alias) {
      name = key;
      break;
    }
  }
  for (std::size_t i = 0; i < kPads; ++i) {
    if (name == PADS[i].key) return i;
  }
  // Labels are compared only after all the keys have failed, so a key wins over another pad's
  // label.
  for (std::size_t i = 0; i < kPads; ++i) {
    std::string label;
    for (char c : PADS[i].label)
      label.push_back(c == ' ' ? '_' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c));
    if (name == label) return i;
  }
  return std::nullopt;
}

// Starts from the studio recipes and changes only what differs in the chosen kit; any number other
// than 1, 2 or 3 gives the studio kit unchanged.
std::array<Recipe, kPads> kit_recipes(int kit) noexcept {
  std::array<Recipe, kPads> r = kStudio;
  const std::size_t toms[] = {kTomLow, kTomMid, kTomHigh};
  if (kit == 1) {  // Deep: a long low kick, a fatter snare
    r[kKick].start_hz = 120, r[kKick].end_hz = 41, r[kKick].sweep_s = 0.06f, r[kKick].tone_decay_s = 0.38f,
    r[kKick].click_level = 0.2f;
    r[kSnare].start_hz = 220, r[kSnare].end_hz = 160, r[kSnare].noise_decay_s = 0.2f,
    r[kSnare].noise_hz = 3200;
    r[kClap].noise_decay_s = 0.22f;
    r[kHat].metal_decay_s = 0.03f;
    // The low tom then falls to 86 x 0.85 = 73.1 Hz and decays over 0.3 x 1.4 = 0.42 s.
    for (std::size_t t : toms) r[t].end_hz *= 0.85f, r[t].tone_decay_s *= 1.4f;
  } else if (kit == 2) {  // Electro: hard and bright
    r[kKick].start_hz = 320, r[kKick].end_hz = 52, r[kKick].sweep_s = 0.022f, r[kKick].tone_decay_s = 0.2f,
    r[kKick].click_level = 0.9f;
    r[kSnare].start_hz = 330, r[kSnare].end_hz = 200, r[kSnare].tone_level = 0.35f, r[kSnare].noise_mode = 2,
    r[kSnare].noise_decay_s = 0.12f, r[kSnare].noise_hz = 2600;
    r[kClap].noise_hz = 1700;
    r[kPerc].start_hz = 820, r[kPerc].end_hz = 800, r[kPerc].tone_decay_s = 0.09f;
    for (std::size_t t : toms) r[t].start_hz *= 1.9f, r[t].sweep_s = 0.09f;
    for (Recipe& p : r) {
      if (p.metal_level > 0) p.metal_hz *= 1.12f;
    }
  } else if (kit == 3) {  // Dusty: short and dark
    for (Recipe& p : r) {
      // Scales the studio values of every pad, so the kick's tone decay goes from 0.26 to 0.208 s
      // and its noise cutoff from 3000 to 1860 Hz.
      p.tone_decay_s *= 0.8f, p.noise_decay_s *= 0.75f, p.noise_hz *= 0.62f, p.metal_decay_s *= 0.7f;
      p.click_level *= 0.5f;
      if (p.metal_level > 0) p.metal_hz *= 0.86f;
    }
    r[kKick].start_hz = 130, r[kKick].end_hz = 56;
  }
  return r;
}

Drums::Drums() : traces_(0, 1) {
  // Gives the device a playable set-up before its first set_params() call; without a registry
  // entry the fallbacks in set_params() apply.
  const BuiltinInfo* info = builtin_info("drums");
  set_params(info != nullptr ? spec_defaults(info->params) : ParamMap{});
}

void Drums::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  // render() works out its coefficients from this rate on each call, so there is nothing else to
  // recompute here.
  rate_ = sample_rate;
  traces_.set_sample_rate(rate_);
}

void Drums::set_params(const ParamMap& params) noexcept {
  const float kit = std::round(fx::read(params, "kit", 0.0f));
  // Rounded and limited to 0..3: 1.6 picks kit 2, and 7 picks kit 3. A NaN fails the comparison
  // and picks kit 0.
  recipes_ = kit_recipes(kit > 0.0f ? static_cast<int>(dsp::fminf(kit, 3.0f)) : 0);
  const auto level = [&](std::string_view key, float fallback) {
    const float db = fx::read(params, key, fallback);
    // The bottom of the range is true silence, not a gain of 0.001.
    return db <= -60.0f ? 0.0f : fx::db_to_gain(db);
  };
  for (std::size_t i = 0; i < kPads; ++i) pad_gain_[i] = level(PADS[i].level_key, 0.0f);
  // A frequency factor: 12 semitones give 2, and -12 give 0.5.
  tune_ = std::exp2(fx::read(params, "tune_st", 0.0f) / 12.0f);
  decay_ = fx::read(params, "decay", 1.0f);
  tone_ = fx::read(params, "tone", 0.0f);
  drive_ = fx::read(params, "drive", 0.15f);
  output_ = level("gain_db", -6.0f);
}

// Restarts the pad's voice. If it was sounding, its last output is kept and faded out under the
// new hit, since a jump straight to zero would click. If only an earlier fade is still running,
// that one carries on.
void Drums::trigger(std::size_t pad, std::uint8_t velocity) noexcept {
  Voice& v = voices_[pad];
  if (v.active) {
    v.tail_start = v.last;
    v.tail = kTailFrames;
  }
  const std::uint32_t random = v.random;  // the noise carries on
  const float tail_start = v.tail_start;
  const std::uint32_t tail = v.tail;
  // Clears phases, filter states, frame count and choke at once, so whatever must survive the
  // restart is saved above and put back below.
  v = Voice{};
  v.random = random;
  v.tail_start = tail_start;
  v.tail = tail;
  // The curve makes soft hits softer than linear: velocity 64 gives about 0.33, not 0.5.
  v.velocity = std::pow(static_cast<float>(velocity) / 127.0f, 1.6f);
  v.tone_env = v.noise_env = v.metal_env = 1.0f;
  v.active = true;
  // The closed hat chokes the open one.
  if (pad == kHat && voices_[kOpenHat].active) voices_[kOpenHat].choke = 0.999f;
}

// Adds every sounding pad to the buffers, then saturates them in place. The frames must therefore
// be zeroed beforehand and go through only one call each.
void Drums::render(float* left, float* right, std::size_t frames) noexcept {
  if (frames == 0) return;
  const auto click_len = static_cast<std::uint32_t>(rate_ * 0.0012f);
  const auto burst = std::max<std::uint32_t>(static_cast<std::uint32_t>(rate_ * 0.011f), 1);
  // Envelopes cannot end a voice before this frame, so the bursts and the click play out. At 48
  // kHz it is 3 x 528 + 57 = 1641 frames.
  const std::uint32_t min_life = 3 * burst + click_len;
  // Cutoffs stay below half the sample rate, where the tan() of the filter coefficients runs off
  // to infinity.
  const float top = 0.45f * rate_;
  // The factor per sample for an envelope that falls to 1/e in t seconds. Times under 2 ms are
  // raised to 2 ms, which also rules out dividing by zero.
  const auto coef = [&](float t) { return std::exp(-1.0f / (rate_ * dsp::fmaxf(t, 0.002f))); };
  // A tone of 1 moves the filter cutoffs up an octave, -1 down an octave.
  const float tone_mult = std::exp2(tone_);
  static constexpr float kRatios[6] = {2.0f, 3.0f, 4.16f, 5.43f, 6.79f, 8.21f};

  for (std::size_t pad = 0; pad < kPads; ++pad) {
    Voice& v = voices_[pad];
    if (!v.active && v.tail == 0) continue;
    const Recipe& r = recipes_[pad];
    const float tone_c = coef(r.tone_decay_s * decay_);
    const float noise_c = coef(r.noise_decay_s * decay_);
    const float metal_c = coef(r.metal_decay_s * decay_);
    const float sweep_c = coef(r.sweep_s);
    // Trapezoidal state-variable filters for the noise and the metal.
    const float ng =
        std::tan(std::numbers::pi_v<float> * std::clamp(r.noise_hz * tone_mult, 40.0f, top) / rate_);
    // Damping is the inverse of the resonance; the floor of 0.3 keeps it finite.
    const float nk = 1.0f / dsp::fmaxf(r.noise_q, 0.3f);
    const float na1 = 1.0f / (1.0f + ng * (ng + nk)), na2 = ng * na1, na3 = ng * na2;
    const float mg = std::tan(std::numbers::pi_v<float> *
                              dsp::fminf(dsp::fmaxf(6800.0f * tone_mult, 1000.0f), top) / rate_);
    constexpr float mk = 1.2f;
    const float ma1 = 1.0f / (1.0f + mg * (mg + mk)), ma2 = mg * ma1, ma3 = mg * ma2;
    // Equal-power panning scaled so that the centre gives 1 on both sides; a pad fully to one side
    // gets about 1.41 there and 0 on the other.
    const float pan_l = std::sqrt(2.0f) * std::sqrt((1.0f - r.pan) / 2.0f);
    const float pan_r = std::sqrt(2.0f) * std::sqrt((1.0f + r.pan) / 2.0f);
    const float gain = r.level * pad_gain_[pad];
    // The sweep is not stored in the voice but rebuilt from the frames already played, so the
    // pitch fall continues smoothly when a block is cut at an event.
    float sweep = std::pow(sweep_c, static_cast<float>(v.n));
    // Phase step shared by the six square waves before their ratios. The closed hat's 40 Hz gives
    // 200 Hz, so its squares run from 400 to 1642 Hz at neutral tuning.
    const float metal_step = r.metal_hz * tune_ / rate_ * 5.0f;

    for (std::size_t i = 0; i < frames; ++i) {
      float y = 0.0f;
      if (v.active) {
        float sum = 0.0f;
        if (r.tone_level > 0.0f) {
          // Falls exponentially from start to end pitch: the studio kick goes from 150 Hz towards
          // 48 and is near 85.5 Hz after 45 ms.
          const float freq = (r.end_hz + (r.start_hz - r.end_hz) * sweep) * tune_;
          v.phase += freq / rate_;
          if (v.phase >= 1.0f) v.phase -= 1.0f;
          sum += std::sin(kTwoPi * v.phase) * v.tone_env * r.tone_level;
          v.tone_env *= tone_c;
          sweep *= sweep_c;
        }
        if (r.noise_level > 0.0f) {
          v.random = xorshift(v.random);
          // Maps the 32-bit random number to white noise between -1 and 1.
          const float w = 2.0f * static_cast<float>(v.random) / 4294967296.0f - 1.0f;
          const auto [band, low] = svf_step(w, na1, na2, na3, v.noise_state);
          // Mode 0 takes the low output, 1 the band output with some make-up gain, and anything
          // else the high output.
          const float filtered = r.noise_mode == 0   ? low
                                 : r.noise_mode == 1 ? 1.6f * band
                                                     : w - nk * band - low;
          float env;
          if (r.clap && v.n < 3 * burst) {
            // A falling ramp that starts again at 1 for each burst. noise_env is left untouched
            // meanwhile, so the decay after the third burst begins at full level.
            env = 1.0f - static_cast<float>(v.n % burst) / static_cast<float>(burst);  // three 11 ms bursts
          } else {
            env = v.noise_env;
            v.noise_env *= noise_c;
          }
          sum += filtered * env * r.noise_level;
        }
        if (r.metal_level > 0.0f) {
          float squares = 0.0f;
          for (std::size_t k = 0; k < 6; ++k) {
            v.square[k] += metal_step * kRatios[k];
            if (v.square[k] >= 1.0f) v.square[k] -= 1.0f;
            squares += v.square[k] < 0.5f ? 1.0f : -1.0f;
          }
          const float x = squares / 6.0f;
          const auto [band, low] = svf_step(x, ma1, ma2, ma3, v.metal_state);
          // Only the high output is used, which thins out the squares' fundamentals and leaves
          // their upper harmonics.
          sum += (x - mk * band - low) * v.metal_env * r.metal_level * 1.6f;
          v.metal_env *= metal_c;
        }
        if (r.click_level > 0.0f && v.n < click_len)
          sum += r.click_level * std::sin(std::numbers::pi_v<float> * static_cast<float>(v.n) /
                                          static_cast<float>(click_len));
        const float choke = v.choke;
        // Any choke below 1 starts a fade that feeds itself: from 0.999 it takes about 1840
        // samples, or 38 ms at 48 kHz, to reach the 0.0001 that ends the voice.
        if (v.choke < 1.0f) v.choke *= 0.995f;
        y = sum * gain * v.velocity * choke;
        ++v.n;
        // Taken before the retrigger fade is added, so a following hit fades this sound alone.
        v.last = y;
        // Each envelope is weighted by its level. A source with level 0 never runs its envelope
        // down, and unweighted it would keep the voice alive for good.
        const float loudest = dsp::fmaxf(
            r.tone_level * v.tone_env, dsp::fmaxf(r.noise_level * v.noise_env, r.metal_level * v.metal_env));
        if ((loudest < 0.0001f && v.n > min_life) || v.choke < 0.0001f) {
          v.active = false;
          v.last = 0.0f;
        }
      }
      if (v.tail > 0) {
        // A straight line that starts at the old sound's last value and reaches zero after 96
        // frames. It runs on even if the new voice has ended.
        y += v.tail_start * static_cast<float>(v.tail) / static_cast<float>(kTailFrames);
        --v.tail;
      }
      left[i] += y * pan_l;
      right[i] += y * pan_r;
      if (!v.active && v.tail == 0) break;
    }
  }
  // The kit's saturation: an input of 1 leaves as 0.8 x the output gain at any drive.
  const float k = 1.0f + 5.0f * drive_;
  const float g = 0.8f * output_ / dsp::fmaxf(fast_tanh(0.8f * k), 0.2f);
  for (std::size_t i = 0; i < frames; ++i) {
    left[i] = g * fast_tanh(0.8f * k * left[i]);
    right[i] = g * fast_tanh(0.8f * k * right[i]);
  }
}

// Clears the buffers and renders up to each event before acting on it. With 256 frames and a hit
// at offset 100, frames 0 to 99 are rendered first, then the pad is triggered, then 100 to 255
// follow.
void Drums::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  std::fill(left.begin(), left.end(), 0.0f);
  std::fill(right.begin(), right.end(), 0.0f);
  std::size_t at = 0;
  for (const MidiEvent& e : ctx.events) {
    // Offsets beyond the block count as its end. One lower than the position already reached takes
    // effect there, as rendered frames are not revisited.
    const std::size_t to = std::min<std::size_t>(e.offset, n);
    if (to > at) {
      render(left.data() + at, right.data() + at, to - at);
      at = to;
    }
    const std::uint8_t status = e.data[0] & 0xF0;
    // Note-offs, including note-ons with velocity 0, do nothing: a drum rings out by its own
    // envelopes.
    if (status == 0x90 && e.data[2] > 0) {
      if (const auto pad = pad_of_note(e.data[1])) trigger(*pad, e.data[2]);
    } else if (status == 0xB0 && (e.data[1] == 120 || e.data[1] == 123)) {
      // All sound off and all notes off start the choke fade instead of cutting the voices dead.
      // The minimum keeps a fade already under way from jumping back up.
      for (Voice& v : voices_) {
        if (v.active) v.choke = dsp::fminf(v.choke, 0.999f);
      }
    }
  }
  render(left.data() + at, right.data() + at, n - at);
  tap::Ring& ring = traces_.tap->ring(0);
  for (std::size_t i = 0; i < n; ++i) ring.write(0.5f * (left[i] + right[i]));
  for (std::size_t pad = 0; pad < kPads; ++pad) {
    const Voice& v = voices_[pad];
    const Recipe& r = recipes_[pad];
    // The same measure that ends a voice in render(), here scaled by velocity and choke and capped
    // at 1 as the pad's light. Pad level and output gain do not affect it.
    const float lit = dsp::fmaxf(r.tone_level * v.tone_env,
                                 dsp::fmaxf(r.noise_level * v.noise_env, r.metal_level * v.metal_env));
    traces_.tap->set_bin(pad, v.active ? dsp::fminf(1.0f, lit * v.velocity * v.choke) : 0.0f);
  }
}

// Stops everything at once, retrigger fades included, with no fade of its own.
void Drums::reset() noexcept { voices_ = {}; }

// Gives 0 only when every voice has ended and its retrigger fade has run out; until then it gives
// -1.
float Drums::longest_silent_gap() const noexcept {
  for (const Voice& v : voices_)
    if (v.active || v.tail != 0) return -1.0f;
  return 0.0f;
}

}  // namespace dsp::drums
