/*
 * Imposes the voice's loudness, band by band, on a carrier that is either the built-in synth or a
 * sidechain signal. process_run cuts the block into short stretches and runs control_tick at fixed
 * sample intervals to update notes, gains and band layout. Within a stretch the voice goes through
 * pitch detection and followers, the carrier is made and mixed with noise, and the bank multiplies
 * the two. The Stretch buffers are reused from step to step, so the order of those calls matters.
 * Settings live in s_ and running state in the members, and prepare must follow any change of
 * sample rate.
 */
#include "engine/dsp/vocoder/vocoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/dsp/fast_exp.h"
#include "engine/dsp/param_tables.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tune/keys.h"
#include "engine/dsp/xorshift.h"
#include "engine/util/cpu_features.h"

namespace dsp::vocoder {

namespace {

// Fixed, unequal start phases for up to five saws per voice, so that a unison stack does not begin
// with its saws aligned. The constructor copies them in; reset leaves the running phases alone.
constexpr float k_vo_phases[k_voices][5] = {{0.260999f, 0.910736f, 0.248429f, 0.377628f, 0.834372f},
                                            {0.0860199f, 0.586733f, 0.27736f, 0.877582f, 0.735022f},
                                            {0.0775391f, 0.181413f, 0.529654f, 0.9882f, 0.929853f},
                                            {0.539146f, 0.964669f, 0.99225f, 0.850898f, 0.00918359f},
                                            {0.598607f, 0.817883f, 0.690952f, 0.811034f, 0.254205f},
                                            {0.321703f, 0.991505f, 0.31988f, 0.986948f, 0.102811f},
                                            {0.264860f, 0.670157f, 0.525312f, 0.944758f, 0.0833073f},
                                            {0.383540f, 0.528396f, 0.383482f, 0.305990f, 0.286974f}};
// How much on_analysis favours a chord root by its place in the scale, counted from the key note:
// index 0 is the key itself, index 4 the fifth note of a seven-note scale.
constexpr float HARMONY_WEIGHTS[8] = {1.0f, 0.5f, 0.55f, 0.8f, 0.8f, 0.7f, 0.5f, 0.4f};
constexpr float k_vo_allpass_hz[5] = {240, 610, 1500, 3300, 6400};
// Divides sin(w) in prepare, so a larger value gives a narrower all-pass section around the
// frequency at the same index above.
constexpr float k_vo_allpass_d[5] = {1.8f, 2.2f, 2.6f, 3.0f, 3.4f};

int vo_round(double v) noexcept { return static_cast<int>(std::round(v)); }
// Accepts negative input, which on_analysis passes when it subtracts the root: 7 - 48 = -41 gives
// 7.
int vo_class(int note) noexcept { return ((note % 12) + 12) % 12; }
// Per-sample coefficient of a one-pole smoother that covers about 63% of a step in the given time.
// At 48 kHz and 5 ms it is 1 - exp(-1/240), about 0.0042.
float vo_k(float sr, float seconds) noexcept { return 1.0f - std::exp(-1.0f / (sr * seconds)); }

// Band-pass with gain 1 at its centre, already divided by a0. Its b1 is 0 and its b2 is -b0, which
// is why only three coefficients are returned and vo_sections needs no more.
void vo_bandpass(float sr, float f, float q, float& b0, float& a1, float& a2) noexcept {
  const float w = 2.0f * std::numbers::pi_v<float> * f / sr;
  const float alpha = std::sin(w) / (2.0f * std::max(q, 0.1f));
  b0 = alpha / (1 + alpha);
  a1 = -2.0f * std::cos(w) / (1 + alpha);
  a2 = (1 - alpha) / (1 + alpha);
}

}  // namespace

// The serial is the note-on count at the time the voice was taken, so the smallest is the longest
// held. On equal serials the lower index wins.
std::size_t oldest_voice(const std::array<CarrierVoice, k_voices>& voices) noexcept {
  std::size_t best = 0;
  for (std::size_t i = 1; i < voices.size(); ++i) {
    if (voices[i].serial < voices[best].serial) best = i;
  }
  return best;
}

// Settings must be in place before prepare, which designs the bands from s_ and starts the
// smoothed mix and gain at their targets. The result can process at 48 kHz before a host calls
// prepare.
Vocoder::Vocoder()
    : tap_(std::make_shared<tap::FxTap>(tap::make_rings(std::array<std::size_t, 2>{8192, 8192}))) {
  for (std::size_t v = 0; v < k_voices; ++v) {
    for (std::size_t k = 0; k < 5; ++k) voices_[v].phase[k] = k_vo_phases[v][k];
  }
  set_params(spec_defaults(tables::vocoder_params));
  prepare(48000.0f, 1024);
}

// Names missing from the map take the fallback given here, so each call rebuilds all settings
// instead of patching the previous ones. Values are rounded or clamped before use because several
// become array indices or divisors.
void Vocoder::set_params(const ParamMap& params) noexcept {
  const auto get = [&](std::string_view name, double fallback) { return param_or(params, name, fallback); };
  const auto fget = [&](std::string_view name, double fallback) {
    return static_cast<float>(get(name, fallback));
  };
  s_.sidechain = std::max(vo_round(get("carrier", 0)), 0) != 0;
  s_.notes = static_cast<unsigned>(std::clamp(vo_round(get("notes", 3)), 0, 3));
  s_.chord = static_cast<unsigned>(std::clamp(vo_round(get("chord", 3)), 0, 5));
  s_.wave = static_cast<unsigned>(std::clamp(vo_round(get("wave", 3)), 0, 3));
  s_.bands = static_cast<unsigned>(std::clamp(vo_round(get("bands", 20)), 8, 32));
  s_.root = vo_round(get("root", 48));
  s_.octave = std::clamp(vo_round(get("octave", 0)), -2, 2);
  s_.snap = std::clamp(fget("snap", 1), 0.0f, 1.0f);
  s_.glide_ms = std::max(fget("glide_ms", 25), 1.0f);
  s_.detune = std::clamp(fget("detune", 0.3), 0.0f, 1.0f);
  s_.noise = std::clamp(fget("noise", 0.04), 0.0f, 1.0f);
  s_.low_hz = std::clamp(fget("low_hz", 90), 50.0f, 500.0f);
  s_.high_hz = std::clamp(fget("high_hz", 9000), 2000.0f, 16000.0f);
  s_.formant = std::clamp(fget("formant", 0), -12.0f, 12.0f);
  s_.sharpness = std::clamp(fget("sharpness", 0.5), 0.0f, 1.0f);
  s_.clarity = std::clamp(fget("clarity", 0.6), 0.0f, 1.0f);
  s_.consonants = std::clamp(fget("consonants", 0.6), 0.0f, 1.0f);
  s_.attack_ms = std::max(fget("attack_ms", 3), 0.5f);
  s_.release_ms = std::max(fget("release_ms", 60), 5.0f);
  s_.gate_db = fget("gate_db", -60);
  s_.tilt_db = std::clamp(fget("tilt_db", 0), -12.0f, 12.0f);
  s_.width = std::clamp(fget("width", 0.35), 0.0f, 1.0f);
  s_.mix = std::clamp(fget("mix", 1), 0.0f, 1.0f);
  s_.out_gain = std::pow(10.0f, fget("output_db", 0) / 20.0f);
  s_.freeze = fget("freeze", 0) > 0.5f;
  int key = std::clamp(vo_round(get("key", 0)), 0, 11);
  int scale = std::clamp(vo_round(get("scale", 0)), 0, 12);
  const auto pkey = params.find("_pkey");
  // A missing or negative project key leaves the device's own key and scale in force. With a
  // project key but no project scale, scale 2 is used, chromatic in the order of the scale row.
  if (fget("follow_project", 1) > 0.5f && pkey != params.end() && pkey->second >= 0) {
    key = static_cast<int>(pkey->second) % 12;
    const auto pscale = params.find("_pscale");
    scale = pscale == params.end() ? 2 : std::min(static_cast<int>(pscale->second), 12);
  }
  s_.key = static_cast<unsigned>(key);
  mask_.fill(0);
  // The lower bound protects the index from a negative project scale. Steps wrap round the octave:
  // key 9 with step 3 sets class 0.
  for (std::uint8_t step : tune::SCALES[static_cast<std::size_t>(std::max(scale, 0))].steps) {
    mask_[static_cast<std::size_t>((key + step) % 12)] = 1;
  }
  // A new band count waits for the fade in the block processing; the rest applies now.
  if (s_.bands == designed_bands_) design_bands();
}

// Computes the coefficients, gains and pans of every band from s_ and formant_now_, leaving filter
// states untouched. That lets control_tick call it while sound is running, as long as the band
// count stays the same.
void Vocoder::design_bands() noexcept {
  n_ = std::clamp<unsigned>(s_.bands, 8, 32);
  const float lo = s_.low_hz;
  // The upper limit keeps band centres below the Nyquist frequency: at 16 kHz a setting of 9000 Hz
  // becomes 7200.
  const float hi = std::min(std::max(s_.high_hz, 4 * lo), 0.45f * sr_);
  const float range = hi / lo;
  // Ratio between neighbouring centres. With 90 to 9000 Hz and 20 bands the range is 100 and r is
  // about 1.259.
  const float r = std::pow(range, 1.0f / static_cast<float>(n_));
  // sqrt(r) / (r - 1) is the Q of a band reaching halfway to its neighbours. The constant,
  // sqrt(2^(1/3) - 1), widens each section so that three in a row are together 3 dB down there.
  // Sharpness 0.5 multiplies by 1, while 0 and 1 give about 0.35 and 2.8. For r = 1.259, Q comes
  // to about 2.2.
  q_ = std::clamp(std::sqrt(r) / (r - 1) * 0.5098246f * std::exp2(3.0f * (s_.sharpness - 0.5f)), 0.5f, 60.0f);
  // Power response of one section d band spacings from its centre. Its cube is the amplitude of
  // three analysis and three synthesis sections together, which is what the bank's product passes.
  const auto h = [&](double d) {
    const double x = std::pow(double(r), d) - std::pow(double(r), -d);
    return 1.0 / (1.0 + double(q_) * q_ * x * x);
  };
  double sc = 0, sm = 0;
  for (int j = -8; j <= 8; ++j) {
    sc += std::pow(h(j), 3);
    sm += std::pow(h(j - 0.5), 3);
  }
  // Inverse of the average of the summed response on a band centre (sc) and midway between two
  // (sm). It stops the level rising when wide bands overlap more.
  overlap_ = std::clamp(static_cast<float>(2.0 / (sc + sm)), 0.25f, 8.0f);
  const float ratio = std::exp2(formant_now_ / 12.0f);
  const float geo = std::sqrt(lo * hi);
  for (std::size_t i = 0; i < n_; ++i) {
    // The half puts centres in the middle of equal slices on a log scale, so the first and last
    // lie half a slice inside the range.
    const float fc = lo * std::pow(range, (static_cast<float>(i) + 0.5f) / static_cast<float>(n_));
    centre_[i] = fc;
    vo_bandpass(sr_, std::clamp(fc, 10.0f, 0.49f * sr_), q_, ab0_[i], aa1_[i], aa2_[i]);
    // The voice is measured at fc but the carrier is filtered at fc times the ratio. This moves
    // the formants while the carrier's notes stay put: formant 12 doubles every synthesis centre.
    const float fs = fc * ratio;
    vo_bandpass(sr_, std::clamp(fs, 10.0f, 0.49f * sr_), q_, sb0_[i], sa1_[i], sa2_[i]);
    if (fs <= 20.0f || fs >= 0.45f * sr_) {
      // tilt_ is a factor in band_gain_, so 0 silences a band pushed out of range. Without it, the
      // frequency clamp above would pile several bands onto the same edge frequency.
      tilt_[i] = 0;
    } else {
      // The factor 2 makes the setting the gain at the range's ends: geo is its middle on a log
      // scale, so tilt 6 gives +6 dB at the top and -6 dB at the bottom with formant 0.
      const float db = 2 * s_.tilt_db * std::log2(fs / geo) / std::max(std::log2(range), 1.0f);
      tilt_[i] = std::pow(10.0f, db / 20.0f);
    }
    // Bands at 150 Hz and below stay centred, and the spread grows to full at 500 Hz. Even bands
    // lean left and odd ones right. Width 0.35 gives p = 0.2625, so gains of 1.2625 and 0.7375,
    // whose sum stays 2.
    const float lean = std::clamp((fs - 150.0f) / 350.0f, 0.0f, 1.0f);
    const float p = 0.75f * s_.width * lean * (i % 2 == 0 ? -1.0f : 1.0f);
    gain_l_[i] = 1 - p;
    gain_r_[i] = 1 + p;
  }
  attack_coef_ = 1 - std::exp(-1 / (std::max(s_.attack_ms, 0.01f) * 0.001f * sr_));
  release_coef_ = 1 - std::exp(-1 / (std::max(s_.release_ms, 0.01f) * 0.001f * sr_));
  designed_bands_ = s_.bands;
  designed_lo_ = lo;
  // Stores the requested top, not the limited hi. control_tick compares it with s_.high_hz, and
  // the limited value would look like a change at every tick.
  designed_hi_ = s_.high_hz;
  designed_sharp_ = s_.sharpness;
  designed_formant_ = formant_now_;
}

// The rate has to be set before anything is derived from it. formant_now_ jumps to its target
// before design_bands uses it, and reset comes last to clear the filter states.
void Vocoder::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  sr_ = sample_rate;
  detector_.prepare(sample_rate);
  detector_.set_range(65.0f, 1000.0f);
  // Split used to spot consonants: follow_voice compares the energy above 4500 Hz with that below
  // 1200 Hz.
  cons_hp_.set(BiquadKind::HighPass, sample_rate, 4500.0f, 0.707f, 0.0f);
  cons_lp_.set(BiquadKind::LowPass, sample_rate, 1200.0f, 0.707f, 0.0f);
  for (std::size_t k = 0; k < 5; ++k) {
    const float f = std::min(0.4f * sample_rate, k_vo_allpass_hz[k]);
    const float w = 2.0f * std::numbers::pi_v<float> * f / sample_rate;
    const float alpha = std::sin(w) / k_vo_allpass_d[k];
    Biquad section;
    // Numerator and denominator hold the same values in mirrored order, which makes the section an
    // all-pass: it shifts phase but leaves the level of each frequency unchanged.
    section.b0 = (1 - alpha) / (1 + alpha);
    section.b1 = -2.0f * std::cos(w) / (1 + alpha);
    section.b2 = 1.0f;
    section.a1 = section.b1;
    section.a2 = section.b0;
    allpass_l_[k] = section;
    allpass_r_[k] = section;
  }
  // Control ticks per meter frame, for about 50 frames a second. 48000 / 50 / 16 gives 60. At
  // 44100 it is rounded down to 55, so the tap is told the true rate, about 50.1.
  frame_every_ = std::max(static_cast<unsigned>(sample_rate / 50.0f) / 16u, 1u);
  tap_->set_sample_rate(sample_rate);
  tap_->set_rate(sample_rate / static_cast<float>(16 * frame_every_));
  formant_now_ = s_.formant;
  design_bands();
  reset();
}

// Clears filter states, envelopes and levels but not coefficients. It is also used when the band
// count changes, as the old states belong to other frequencies.
void Vocoder::clear_bank() noexcept {
  for (auto* z : {&az1_, &az2_, &sz1_, &sz2_}) {
    for (auto& section : *z) section.fill(0.0f);
  }
  env_.fill(0.0f);
  carrier_level_.fill(0.0f);
  peak_.fill(0.0f);
}

// Returns the running state to silence and keeps settings and coefficients. Mix and gain start on
// their targets, so playback after a reset does not begin with a ramp.
void Vocoder::reset() noexcept {
  detector_.reset();
  clear_bank();
  for (Biquad& b : allpass_l_) b.clear();
  for (Biquad& b : allpass_r_) b.clear();
  cons_hp_.clear();
  cons_lp_.clear();
  high_env_ = low_env_ = sibilance_ = voice_power_ = gate_ = detected_ = 0;
  note_active_ = false;
  follow_offset_ = 0;
  // The clock and its two time marks go to zero together. ms_since subtracts unsigned values, so a
  // mark later than the clock would wrap to a huge age.
  clock_ = cand_start_ = note_start_ = 0;
  for (CarrierVoice& v : voices_) {
    v.level = v.gate = 0;
    v.note = 255;
  }
  fade_ = 1;
  redesign_pending_ = false;
  mix_smooth_ = s_.mix;
  gain_smooth_ = s_.out_gain;
  // A zero here makes the next process call begin with a control tick.
  sub_ = 0;
}

// Passes the block's events on unchanged and stops at the first one push_event refuses. The notes
// themselves are played from the same events in process_run.
void Vocoder::process_midi(std::uint32_t frames, const BlockCtx& ctx, std::span<const MidiEvent> live,
                           bool bypassed, std::vector<MidiEvent>& out) noexcept {
  (void)frames;
  (void)live;
  (void)bypassed;
  for (const MidiEvent& e : ctx.events) {
    if (!push_event(out, e)) break;
  }
}

// The clock counts samples and moves at control ticks, so ages advance in steps of 16 samples.
double Vocoder::ms_since(std::uint64_t from) const noexcept {
  return static_cast<double>(clock_ - from) * 1000.0 / sr_;
}

// In the other note modes the voices belong to set_voices, so events are dropped there. Masking
// the status byte accepts every channel.
void Vocoder::apply_midi(const MidiEvent& e) noexcept {
  if (s_.notes != 2) return;
  const std::uint8_t status = e.data[0] & 0xF0;
  const std::uint8_t key = e.data[1] & 0x7F;
  // A note-on with velocity 0 counts as a note-off in MIDI and falls through to the release
  // branch.
  if (status == 0x90 && e.data[2] > 0) {
    ++note_ons_;
    // k_voices means nothing has been picked yet, and each loop stops once something has. The
    // order is a voice already holding this key, a free silent one, a free one still fading, then
    // the oldest held.
    std::size_t pick = k_voices;
    for (std::size_t i = 0; i < k_voices && pick == k_voices; ++i) {
      if (voices_[i].note == key) pick = i;
    }
    for (std::size_t i = 0; i < k_voices && pick == k_voices; ++i) {
      if (voices_[i].note == 255 && voices_[i].level < 0.001f) pick = i;
    }
    for (std::size_t i = 0; i < k_voices && pick == k_voices; ++i) {
      if (voices_[i].note == 255) pick = i;
    }
    if (pick == k_voices) pick = oldest_voice(voices_);
    CarrierVoice& v = voices_[pick];
    v.note = key;
    v.serial = note_ons_;
    v.target = key;
    // The target leaves out the octave setting, which control_tick adds for MIDI notes.
    if (v.level < 0.001f) v.current = key;
    // Velocity maps to a level between about 0.5 and 1: 127 gives 1.0 and 64 about 0.75.
    v.gate = 0.5f + 0.5f * static_cast<float>(e.data[2]) / 127.0f;
  } else if (status == 0x80 || status == 0x90) {
    for (CarrierVoice& v : voices_) {
      if (v.note == key) {
        // 255 marks a voice as free and cannot match a key, since keys are masked to 0 to 127. The
        // sound is not cut: the level fades in control_tick.
        v.note = 255;
        v.gate = 0;
      }
    }
  } else if (status == 0xB0 && (e.data[1] == 120 || e.data[1] == 123)) {
    // Controllers 120 and 123 are MIDI's all sound off and all notes off. Both release every voice
    // through the normal fade.
    for (CarrierVoice& v : voices_) {
      v.note = 255;
      v.gate = 0;
    }
  }
}

// Spreads the current note or chord over the voices, one tone each, and closes the gate of the
// rest. MIDI mode returns early because apply_midi has already set the gates and targets.
void Vocoder::set_voices() noexcept {
  if (s_.notes == 2) return;
  int base = cur_note_;
  float offset = 0;
  bool active = note_active_;
  if (s_.notes == 0) {
    offset = follow_offset_;
  } else if (s_.notes == 1) {
    base = s_.root;
    // Triads and larger chords are built from scale notes, so their root is moved into the scale
    // first. In C major a root of 49 becomes 48, while with unison, octave or fifth it stays 49.
    if (s_.chord >= 3) base = nearest_in_scale(mask_, static_cast<float>(s_.root));
    active = true;
  }
  const Tones tones = chord_tones(base, s_.chord, mask_);
  for (std::size_t i = 0; i < k_voices; ++i) {
    CarrierVoice& v = voices_[i];
    v.note = 255;
    if (active && tones.count > 0 && static_cast<int>(i) < tones.count) {
      const float was_gate = v.gate;
      // The octave is added to the target here, so control_tick must not shift these modes again.
      v.target = static_cast<float>(tones.notes[i]) + offset + 12.0f * static_cast<float>(s_.octave);
      v.gate = 1;
      // A voice coming out of silence starts on its note instead of gliding to it.
      if (v.level < 0.001f && was_gate == 0) v.current = v.target;
    } else {
      v.gate = 0;
    }
  }
}

// Turns the detector's latest period into the note the carrier should hold. It writes cur_note_
// and follow_offset_, which reach the voices when set_voices runs at the next tick.
void Vocoder::on_analysis() noexcept {
  // With no pitch found, cur_note_ and note_active_ stay as they are, so the carrier holds its
  // last note through consonants and pauses.
  if (!detector_.locked() || detector_.period() <= 0) {
    detected_ = 0;
    return;
  }
  // Converts frequency to a fractional note number, with 440 Hz at 69 and 12 per octave.
  const float p = 69.0f + 12.0f * std::log2(detector_.det_rate() / detector_.period() / 440.0f);
  detected_ = p;
  const int cand = nearest_in_scale(mask_, p);
  // The time mark restarts whenever the candidate changes, so stable measures how long the same
  // scale note has been heard in a row.
  if (cand != last_cand_) {
    last_cand_ = cand;
    cand_start_ = clock_;
  }
  const double stable = ms_since(cand_start_);
  if (s_.notes != 3) {
    bool change = false;
    if (note_active_) {
      const int jump = std::abs(cand - cur_note_);
      // A jump of up to 8 semitones must last 45 ms and a larger one 120 ms, so a brief octave
      // misreading is ignored. The 0.2 margin prevents flutter between notes: from 60 to 62 the
      // pitch must pass 61.1, not just 61.
      change = cand != cur_note_ && stable >= (jump <= 8 ? 45.0 : 120.0) &&
               std::fabs(p - static_cast<float>(cand)) + 0.2f < std::fabs(p - static_cast<float>(cur_note_));
    } else {
      change = true;
    }
    if (change) {
      cur_note_ = cand;
      note_active_ = true;
      note_start_ = clock_;
    }
    // Snap 1 gives 0, so the carrier sits on the scale note. Snap 0 gives the whole difference, so
    // note plus offset equals the sung pitch.
    follow_offset_ = (p - static_cast<float>(cur_note_)) * (1.0f - s_.snap);
    return;
  }
  follow_offset_ = 0;
  const int pc = vo_class(cand);
  // Tells whether the triad built on root contains the pitch class, in any octave.
  const auto holds = [&](int root, int cls) {
    const Tones t = chord_tones(root, 3, mask_);
    for (int i = 0; i < t.count; ++i) {
      if (vo_class(t.notes[static_cast<std::size_t>(i)]) == cls) return true;
    }
    return false;
  };
  if (note_active_ && holds(cur_note_, pc)) return;
  // A chord changes once the outside note has lasted 140 ms and the present chord is at least 450
  // ms old. The first chord waits for the 140 ms alone.
  if (stable < 140.0 || (note_active_ && ms_since(note_start_) < 450.0)) return;
  std::array<int, 12> classes{};
  int count = 0;
  // Collects the scale's classes starting from the key, so that the index into classes is the
  // scale position HARMONY_WEIGHTS expects.
  for (int j = 0; j < 12; ++j) {
    const int c = (static_cast<int>(s_.key) + j) % 12;
    if (mask_[static_cast<std::size_t>(c)] != 0) classes[static_cast<std::size_t>(count++)] = c;
  }
  int root_class = pc;
  // The same 5 to 8 limit as in chord_tones. For other scales the sung note itself becomes the
  // root.
  if (count >= 5 && count <= 8) {
    const Tones now = chord_tones(cur_note_, 3, mask_);
    float best = -1;
    for (int i = 0; i < count; ++i) {
      const int c = classes[static_cast<std::size_t>(i)];
      if (!holds(c, pc)) continue;
      const Tones t = chord_tones(c, 3, mask_);
      // A span of 6 semitones between root and fifth marks a diminished triad, such as B, D, F in
      // C major, which gets a low score whatever its position.
      float score = t.notes[2] - t.notes[0] == 6 ? 0.1f : HARMONY_WEIGHTS[std::min(i, 7)];
      if (note_active_) {
        for (int a = 0; a < t.count; ++a) {
          for (int b = 0; b < now.count; ++b) {
            if (vo_class(t.notes[static_cast<std::size_t>(a)]) ==
                vo_class(now.notes[static_cast<std::size_t>(b)])) {
              // Each tone shared with the present chord adds 0.05, and the break counts it once.
              // With C major sounding and D sung, the triad on D scores 0.5, on B 0.1, and on G
              // 0.8 plus 0.05 for the shared G, so G wins.
              score += 0.05f;
              break;
            }
          }
        }
      }
      if (score > best) {
        best = score;
        root_class = c;
      }
    }
  }
  // Places the new root class at most 5 below or 6 above the root setting, so chords stay in one
  // register. For class 7 and root 48, 55 is more than 54 and becomes 43.
  int n = s_.root + vo_class(root_class - s_.root);
  if (n > s_.root + 6) n -= 12;
  cur_note_ = n;
  note_active_ = true;
  note_start_ = clock_;
}

// Updates what changes slowly: voice levels and pitches, band gains, layout changes and meters.
// The audio loops treat these values as constant until the next tick.
void Vocoder::control_tick() noexcept {
  // This 16, the 16 in ctl_rate and those in prepare stand for the stretch length k_stretch. All
  // have to change together or every time below will be off.
  clock_ += 16;
  set_voices();
  const bool super = s_.wave == 3;
  unison_ = super ? 5u : (s_.detune > 0.01f ? 3u : 1u);
  // Widest detune in cents to either side. At detune 0.3 the super wave spreads 19.2 cents and the
  // others 6.6.
  const float spread = super ? s_.detune * 44.0f + 6.0f : s_.detune * 22.0f;
  for (unsigned k = 0; k < unison_; ++k) {
    // Spaces the saws evenly from -spread to +spread. A single saw is handled apart because the
    // divisor would be 0.
    cents_[k] = unison_ == 1
                    ? 0.0f
                    : spread * (2.0f * static_cast<float>(k) / static_cast<float>(unison_ - 1) - 1.0f);
  }
  std::array<float, 5> detune{};
  for (unsigned k = 0; k < unison_; ++k) detune[k] = std::exp2(cents_[k] / 1200.0f);
  const float ctl_rate = sr_ / 16.0f;
  const bool midi = s_.notes == 2;
  const float rise = std::exp(-1.0f / (0.004f * ctl_rate));
  const float fall = std::exp(-1.0f / ((midi ? 0.03f : 0.12f) * ctl_rate));
  // MIDI notes jump to pitch at the tick, while the other modes glide by glide_ms.
  const float glide =
      midi ? 1.0f : 1.0f - std::exp(-1.0f / (std::max(s_.glide_ms, 0.01f) * 0.001f * ctl_rate));
  const float shift = midi ? 12.0f * static_cast<float>(s_.octave) : 0.0f;
  float sum = 0, loudest = 0, lowest = 0;
  unsigned sounding = 0;
  bool any_low = false;
  for (CarrierVoice& v : voices_) {
    v.level += (v.gate - v.level) * (1.0f - (v.gate > v.level ? rise : fall));
    // Brings a fading voice to exactly 0. synth_lanes skips voices by testing for 0, and an
    // exponential fade would go on for a long time before reaching it.
    if (v.gate == 0 && v.level < 0.00001f) {
      v.level = 0;
      continue;
    }
    v.current += (v.target - v.current) * glide;
    const float freq = 440.0f * std::exp2((v.current + shift - 69.0f) / 12.0f);
    // Step in cycles per sample; 440 Hz at 48 kHz is about 0.0092. The cap keeps the pitch under
    // the Nyquist frequency and lets one subtraction wrap the phase.
    for (unsigned k = 0; k < unison_; ++k) v.step[k] = std::min(freq * detune[k] / sr_, 0.45f);
    sum += v.level * v.level;
    loudest = std::max(loudest, v.level);
    if (v.gate > 0) {
      sounding |= 1u << vo_class(vo_round(v.target + shift));
      if (!any_low || v.current + shift < lowest) lowest = v.current + shift;
      any_low = true;
    }
  }
  // Scales by the inverse root of the summed power, so chords and unison do not get louder with
  // more saws: three full voices of five saws head for 1 / sqrt(15), about 0.26. The floor of 1
  // keeps a single soft note soft.
  normaliser_ += (1.0f / std::sqrt(std::max(sum, 1.0f) * static_cast<float>(unison_)) - normaliser_) * 0.05f;
  loudest_ = std::clamp(loudest, 0.0f, 1.0f);

  if (s_.bands != designed_bands_) {
    // A new band count cannot keep the old filter states. It waits until process_run has faded the
    // wet signal out, while range and sharpness are redesigned at once.
    redesign_pending_ = true;
  } else if (s_.low_hz != designed_lo_ || s_.high_hz != designed_hi_ || s_.sharpness != designed_sharp_) {
    design_bands();
  }
  if (std::fabs(formant_now_ - s_.formant) > 0.0001f) {
    // At most 60 semitones a second: at 48 kHz that is 0.02 per tick, so an octave takes 0.2 s.
    // Sudden jumps in the filter coefficients are avoided this way.
    const float most = 960.0f / sr_;
    formant_now_ += std::clamp(s_.formant - formant_now_, -most, most);
  }
  if (std::fabs(formant_now_ - designed_formant_) > 0.0001f && !redesign_pending_) design_bands();
  // The divisor is floor times the carrier level to the power of clarity. Clarity 0 makes it a
  // constant 0.08 and keeps the carrier's tone; clarity 1 divides by the level itself. At a level
  // of 0.08 each clarity gives the same gain. The 0.008 minimum limits the boost of an almost
  // silent band.
  const float floor = std::pow(0.08f, 1.0f - s_.clarity);
  for (std::size_t b = 0; b < n_; ++b) {
    band_gain_[b] = tilt_[b] * 2.2f * overlap_ /
                    (floor * std::exp2(s_.clarity * fast_log2(std::max(carrier_level_[b], 0.008f))));
  }
  tap_->set_bin(0, static_cast<float>(n_));
  tap_->set_bin(1, detected_);
  tap_->set_bin(2, any_low ? lowest : 0.0f);
  tap_->set_bin(3, static_cast<float>(sounding));
  tap_->set_bin(4, sibilance_);
  tap_->set_bin(7, gate_);
  if (++frame_count_ >= frame_every_) {
    frame_count_ = 0;
    // Each frame has k_max_bands values in both rings, with zeros for unused bands, so a reader
    // finds a fixed frame size. Peaks restart after each frame.
    for (std::size_t b = 0; b < k_max_bands; ++b) tap_->ring(0).write(b < n_ ? env_[b] * gate_ : 0.0f);
    for (std::size_t b = 0; b < k_max_bands; ++b) {
      tap_->ring(1).write(b < n_ ? peak_[b] : 0.0f);
      peak_[b] = 0;
    }
  }
}

namespace {

// Keep the pairing as it is: float addition depends on order, and another grouping could change
// the last bits.
float vo_lanes_sum(Frame v) noexcept { return (v[0] + v[1]) + (v[2] + v[3]); }

}  // namespace

namespace {

const bool k_vo_wide = util::has_avx2();

// Eight bands a vector where the processor has AVX2, and the lane masks of both widths.
typedef float VoWide __attribute__((vector_size(32)));
// Finds the integer vector with as many lanes as a float vector of the given size. The bit casts
// and lane selections below need that exact match.
template <std::size_t Bytes>
struct VoMask;
template <>
struct VoMask<16> {
  typedef int type __attribute__((vector_size(16)));
};
template <>
struct VoMask<32> {
  typedef int type __attribute__((vector_size(32)));
};

// The same value in every lane, exactly (-0 stays -0).
template <class V>
[[gnu::always_inline]] inline void vo_fill(V& v, float x) noexcept {
  for (std::size_t l = 0; l < sizeof(V) / sizeof(float); ++l) v[l] = x;
}

// One sample through a band's three equal sections of vo_bandpass's filter (b1 is 0, b2 is
// -b0), each with its two states in z1 and z2. The states become exactly -a1 o + z2 and
// -b0 x - a2 o, with fewer constants held. Vectors go by reference, as in vo_fill: passed by
// value they would take a calling convention this unit is not built for.
template <class V>
[[gnu::always_inline]] inline void vo_sections(V& x, const V& b0, const V& a1, const V& a2, V (&z1)[3],
                                               V (&z2)[3]) noexcept {
  for (std::size_t s = 0; s < 3; ++s) {
    const V o = b0 * x + z1[s];
    // The old z2 must be read before the next line replaces it, because z1 needs it. x is
    // overwritten last for the same reason.
    const V held = z2[s];
    z2[s] = -(b0 * x + a2 * o);
    z1[s] = held - a1 * o;
    x = o;
  }
}

}  // namespace

// A vector of bands at a time, one a lane, over the whole stretch: each band sees exactly its
// own sequence of steps and keeps its states in registers across the stretch. The bands'
// shares are summed four lanes at a time in the order of the bands' fours, and the lanes added
// last, so eight bands a vector give the bits of four.
template <class V>
[[gnu::always_inline]] inline void Vocoder::bank_lanes(Stretch& st, std::size_t m, float k40) noexcept {
  using M = typename VoMask<sizeof(V)>::type;
  constexpr std::size_t lanes = sizeof(V) / sizeof(float);
  const auto load = [](const float* p, V& v) { std::memcpy(&v, p, sizeof v); };
  const auto store = [](float* p, const V& v) { std::memcpy(p, &v, sizeof v); };
  const std::size_t n = n_;
  const bool freeze = s_.freeze;
  V attack, release, fall, zero;
  vo_fill(attack, attack_coef_);
  vo_fill(release, release_coef_);
  vo_fill(fall, k40);
  vo_fill(zero, 0.0f);
  for (std::size_t j = 0; j < m; ++j) st.sum_l[j] = st.sum_r[j] = splat(0.0f);
  for (std::size_t b = 0; b < n; b += lanes) {
    M inside;
    // -1 sets all bits of a lane and 0 clears them. With 22 bands and eight lanes, the group
    // starting at 16 has lanes 0 to 5 inside and 6 and 7 outside.
    for (std::size_t l = 0; l < lanes; ++l) inside[l] = b + l < n ? -1 : 0;
    // Bands from b + 4 on only where four of them were ever started.
    const bool upper = lanes == 8 && b + 4 < n;
    V ab0, aa1, aa2, sb0, sa1, sa2, gain, gl, gr;
    load(&ab0_[b], ab0);
    load(&aa1_[b], aa1);
    load(&aa2_[b], aa2);
    load(&sb0_[b], sb0);
    load(&sa1_[b], sa1);
    load(&sa2_[b], sa2);
    load(&band_gain_[b], gain);
    load(&gain_l_[b], gl);
    load(&gain_r_[b], gr);
    V az1[3], az2[3], sz1[3], sz2[3];
    for (std::size_t s = 0; s < 3; ++s) {
      load(&az1_[s][b], az1[s]);
      load(&az2_[s][b], az2[s]);
      load(&sz1_[s][b], sz1[s]);
      load(&sz2_[s][b], sz2[s]);
    }
    // The voice's envelope with the band's gain (the lanes past the band count give nothing)
    // and the carrier through the band with its level, side by side: two independent chains.
    std::array<V, k_stretch> shaped, band;
    // Clearing the bits turns the gain of outside lanes into 0, so whatever they compute adds
    // nothing to the sums.
    const V masked_gain = __builtin_bit_cast(V, __builtin_bit_cast(M, gain) & inside);
    V env, level;
    load(&env_[b], env);
    load(&carrier_level_[b], level);
    for (std::size_t j = 0; j < m; ++j) {
      // Freeze stops the envelopes where they are and leaves the analysis filters unstepped, while
      // the carrier keeps running through its own filters.
      if (!freeze) {
        V y;
        vo_fill(y, st.voice[j]);
        vo_sections(y, ab0, aa1, aa2, az1, az2);
        // Clearing the top bit of each float removes the sign, which gives the absolute value.
        const V a = __builtin_bit_cast(V, __builtin_bit_cast(M, y) & 0x7fffffff);
        env += (a - env) * (a > env ? attack : release);
      }
      shaped[j] = env * masked_gain;
      V c;
      vo_fill(c, st.carrier[j]);
      vo_sections(c, sb0, sa1, sa2, sz1, sz2);
      band[j] = c;
      const V ac = __builtin_bit_cast(V, __builtin_bit_cast(M, c) & 0x7fffffff);
      // Instant rise, 40 ms fall: the fall never undershoots the new level, so the larger of
      // the two is the rule.
      const V falling = level + (ac - level) * fall;
      level = ac < falling ? falling : ac;
    }
    // The output peak per band builds up over several stretches until control_tick writes a meter
    // frame and clears it.
    V peak;
    load(&peak_[b], peak);
    for (std::size_t j = 0; j < m; ++j) {
      const V out = band[j] * shaped[j];
      const V size = __builtin_bit_cast(V, __builtin_bit_cast(M, out) & 0x7fffffff);
      peak = peak < size ? size : peak;
      const V left = out * gl, right = out * gr;
      if constexpr (lanes == 8) {
        st.sum_l[j] += __builtin_shufflevector(left, left, 0, 1, 2, 3);
        st.sum_r[j] += __builtin_shufflevector(right, right, 0, 1, 2, 3);
        if (upper) {
          st.sum_l[j] += __builtin_shufflevector(left, left, 4, 5, 6, 7);
          st.sum_r[j] += __builtin_shufflevector(right, right, 4, 5, 6, 7);
        }
      } else {
        st.sum_l[j] += left;
        st.sum_r[j] += right;
      }
    }
    for (std::size_t s = 0; s < 3; ++s) {
      // Outside lanes are stored as 0, so unused slots next to the last band hold no leftover
      // state.
      store(&az1_[s][b], inside ? az1[s] : zero);
      store(&az2_[s][b], inside ? az2[s] : zero);
      store(&sz1_[s][b], inside ? sz1[s] : zero);
      store(&sz2_[s][b], inside ? sz2[s] : zero);
    }
    store(&env_[b], inside ? env : zero);
    store(&carrier_level_[b], inside ? level : zero);
    store(&peak_[b], inside ? peak : zero);
  }
}

// Must run only on a processor with AVX2; bank checks k_vo_wide before calling it.
[[gnu::target("avx2")]] void Vocoder::bank_wide(Stretch& st, std::size_t m, float k40) noexcept {
  bank_lanes<VoWide>(st, m, k40);
}

void Vocoder::bank(Stretch& st, std::size_t m, float k40) noexcept {
  if (k_vo_wide && wide_)
    bank_wide(st, m, k40);
  else
    bank_lanes<Frame>(st, m, k40);
}

namespace {

// A band-limited saw on every lane: the anti-aliasing corrections are chosen per lane without a
// branch.
template <class V>
[[gnu::always_inline]] inline void vo_saw(V& out, const V& t, const V& dt, const V& per) noexcept {
  using M = typename VoMask<sizeof(V)>::type;
  V one, two, zero;
  vo_fill(one, 1.0f);
  vo_fill(two, 2.0f);
  vo_fill(zero, 0.0f);
  // Corrections apply within one step of the wrap, where a plain saw would jump and alias. With dt
  // = 0.1, t = 0.95 gives x = -0.5, a correction of 0.25 and 0.65 out. t = 0.05 gives -0.65, so
  // the jump is spread over two samples.
  const M low = t < dt;
  const M high = t > one - dt;
  const V x = (low ? t : t - one) * per;
  const V blep = low ? two * x - x * x - one : (high ? x * x + two * x + one : zero);
  out = two * t - one - blep;
}

}  // namespace

// Every sounding oscillator a lane, over the whole stretch: the voices' levels and steps only
// change at a control tick. The lanes' shares are summed four lanes at a time in the order of
// the oscillators' fours, and the lanes added last, so eight a vector give the bits of four.
template <class V>
[[gnu::always_inline]] inline void Vocoder::synth_lanes(Stretch& st, std::size_t m) noexcept {
  constexpr std::size_t lanes = sizeof(V) / sizeof(float);
  constexpr std::size_t k_lanes = k_voices * 5;
  // Packs the sounding saws side by side so a vector holds useful lanes even when voices in
  // between are silent.
  alignas(32) std::array<float, k_lanes> phase{}, step{}, level{};
  std::size_t count = 0;
  for (CarrierVoice& v : voices_) {
    if (v.level == 0) continue;
    for (unsigned k = 0; k < unison_; ++k) {
      phase[count] = v.phase[k];
      step[count] = v.step[k];
      level[count++] = v.level;
    }
  }
  for (std::size_t j = 0; j < m; ++j) st.source[j] = 0;
  if (count == 0) return;
  // Idle lanes step a quarter turn at level 0.
  for (std::size_t k = count; k % 4 != 0; ++k) step[k] = 0.25f;
  // Square and pulse are the difference of two saws, half a cycle apart for square and a tenth for
  // pulse. The square swings between -0.5 and 0.5. The pulse sits at -0.17 for nine tenths of the
  // cycle and 1.53 for the rest, which averages 0.
  const bool pair = s_.wave == 1 || s_.wave == 2;
  V offset, scale, one;
  vo_fill(offset, s_.wave == 1 ? 0.5f : 0.1f);
  vo_fill(scale, s_.wave == 1 ? 0.5f : 0.85f);
  vo_fill(one, 1.0f);
  std::array<Frame, k_stretch> sum;
  sum.fill(splat(0.0f));
  for (std::size_t k = 0; k < count; k += lanes) {
    // Oscillators from k + 4 on only where four of them were ever started.
    const bool upper = lanes == 8 && k + 4 < count;
    V t, dt, gain;
    std::memcpy(&t, &phase[k], sizeof t);
    std::memcpy(&dt, &step[k], sizeof dt);
    std::memcpy(&gain, &level[k], sizeof gain);
    const V per = one / dt;
    for (std::size_t j = 0; j < m; ++j) {
      V osc;
      vo_saw(osc, t, dt, per);
      if (pair) {
        V t2 = t + offset;
        t2 = t2 >= one ? t2 - one : t2;
        V other;
        vo_saw(other, t2, dt, per);
        osc = scale * (osc - other);
      }
      const V share = gain * osc;
      if constexpr (lanes == 8) {
        sum[j] += __builtin_shufflevector(share, share, 0, 1, 2, 3);
        if (upper) sum[j] += __builtin_shufflevector(share, share, 4, 5, 6, 7);
      } else {
        sum[j] += share;
      }
      t += dt;
      // One subtraction is enough because steps are capped at 0.45.
      t = t >= one ? t - one : t;
    }
    std::memcpy(&phase[k], &t, sizeof t);
  }
  for (std::size_t j = 0; j < m; ++j) st.source[j] = vo_lanes_sum(sum[j]) * normaliser_ * 0.4f;
  count = 0;
  // Unpacks in the same order and with the same skip test as the packing loop above; if the two
  // differed, phases would land in the wrong voices.
  for (CarrierVoice& v : voices_) {
    if (v.level == 0) continue;
    for (unsigned k = 0; k < unison_; ++k) v.phase[k] = phase[count++];
  }
}

[[gnu::target("avx2")]] void Vocoder::synth_wide(Stretch& st, std::size_t m) noexcept {
  synth_lanes<VoWide>(st, m);
}

void Vocoder::synth(Stretch& st, std::size_t m) noexcept {
  if (k_vo_wide && wide_)
    synth_wide(st, m);
  else
    synth_lanes<Frame>(st, m);
}

// Picks the AVX2 build of the whole block when the processor has it and wide_ is set.
void Vocoder::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  if (k_vo_wide && wide_)
    process_wide(left, right, ctx);
  else
    process_run(left, right, ctx);
}

// The whole block with every step it calls compiled for AVX2: the same operations, in fewer
// instructions.
[[gnu::target("avx2"), gnu::flatten]] void Vocoder::process_wide(std::span<float> left,
                                                                 std::span<float> right,
                                                                 const BlockCtx& ctx) noexcept {
  process_run(left, right, ctx);
}

// Runs the block in place. Each stretch takes the voice from the input before the output
// overwrites the same samples.
void Vocoder::process_run(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  const float k5 = vo_k(sr_, 0.005f), k10 = vo_k(sr_, 0.01f), k15 = vo_k(sr_, 0.015f);
  const float k_fade = vo_k(sr_, 0.0015f), k40 = vo_k(sr_, 0.04f);
  const float gate_rise = std::exp(-1.0f / (sr_ * 0.002f)), gate_fall = std::exp(-1.0f / (sr_ * 0.08f));
  const float threshold = std::pow(10.0f, s_.gate_db / 20.0f);
  // With no sidechain signal in this block, or an empty channel, the built-in synth plays instead.
  const bool keyed = s_.sidechain && ctx.sidechain.has_value() && !ctx.sidechain->left.empty() &&
                     !ctx.sidechain->right.empty();
  tap_->set_bin(8, keyed ? 1.0f : 0.0f);
  // Both all-pass chains as one, a channel a lane.
  std::array<Frame, 5> ap_b0, ap_b1, ap_b2, ap_a1, ap_a2, ap_s1, ap_s2;
  for (std::size_t k = 0; k < 5; ++k) {
    const Biquad& l = allpass_l_[k];
    const Biquad& r = allpass_r_[k];
    ap_b0[k] = frame(l.b0, r.b0);
    ap_b1[k] = frame(l.b1, r.b1);
    ap_b2[k] = frame(l.b2, r.b2);
    ap_a1[k] = frame(l.a1, r.a1);
    ap_a2[k] = frame(l.a2, r.a2);
    ap_s1[k] = frame(l.s1, r.s1);
    ap_s2[k] = frame(l.s2, r.s2);
  }
  float block_in = 0, block_out = 0;
  std::size_t next_event = 0;
  Stretch st;
  for (std::size_t i = 0; i < n;) {
    // A stretch runs up to the next control tick, or ends after the sample whose fade lets the
    // bank's new layout in. MIDI only reaches the carrier at a control tick, so the stretch's
    // events are applied at its start, after the tick their offsets follow.
    std::size_t m = std::min<std::size_t>(n - i, k_stretch - sub_);
    // Events up to the current sample come before the tick, so it already uses them. The scan
    // stops at the first later offset and therefore needs events in time order. An event at offset
    // 5 of a stretch starting at 0 is heard from the tick at 16.
    while (next_event < ctx.events.size() && ctx.events[next_event].offset <= i)
      apply_midi(ctx.events[next_event++]);
    if (sub_ == 0) control_tick();
    while (next_event < ctx.events.size() && ctx.events[next_event].offset < i + m)
      apply_midi(ctx.events[next_event++]);
    bool redesign = false;
    for (std::size_t j = 0; j < m; ++j) {
      // While a new layout is pending, the wet signal fades with a 1.5 ms time constant and falls
      // below 0.001 after about 10 ms. Afterwards the same line raises it again.
      fade_ += ((redesign_pending_ ? 0.0f : 1.0f) - fade_) * k_fade;
      st.fade[j] = fade_;
      if (fade_ < 0.001f && redesign_pending_) {
        redesign = true;
        m = j + 1;
      }
    }
    // The position carries over between blocks, and a stretch cut short by a redesign is completed
    // by the next, so ticks stay evenly spaced whatever the block size.
    sub_ = static_cast<unsigned>((sub_ + m) % k_stretch);

    // A copy is flipped here because mix_carrier flips dither_ itself over the same samples. Voice
    // and carrier thus get opposite signs.
    float dither = dither_;
    for (std::size_t j = 0; j < m; ++j) {
      dither = -dither;
      st.voice[j] = 0.5f * (left[i + j] + right[i + j]) - dither;
      block_in = std::max(block_in, std::fabs(st.voice[j]));
    }
    for (std::size_t j = 0; j < m; ++j) {
      if (detector_.push(st.voice[j])) on_analysis();
    }
    // The followers: the voice's consonant share, level and gate.
    follow_voice(st, m, k5, k10, threshold, gate_rise, gate_fall);
    float noise_scale = 1;
    if (keyed) {
      for (std::size_t j = 0; j < m; ++j) {
        const std::size_t at = i + j;
        // The sidechain is folded to mono. If it is shorter than the block, its last sample
        // repeats.
        st.source[j] = 0.5f * (ctx.sidechain->left[std::min(at, ctx.sidechain->left.size() - 1)] +
                               ctx.sidechain->right[std::min(at, ctx.sidechain->right.size() - 1)]);
      }
    } else {
      synth(st, m);
      // Noise follows the loudest synth voice, so it falls silent with the synth. With a sidechain
      // carrier it stays at full scale.
      noise_scale = loudest_;
    }
    // Reads the consonant share from st.carrier and the gate from st.wet, both left by
    // follow_voice, and replaces them with the carrier and the wet gain. It has to run after the
    // source is filled and before the bank.
    mix_carrier(st, m, noise_scale, k15);
    bank(st, m, k40);
    // A new band layout starts from silence after the stretch's last sample.
    if (redesign) {
      clear_bank();
      design_bands();
      redesign_pending_ = false;
    }
    for (std::size_t j = 0; j < m; ++j) {
      Frame x = frame(vo_lanes_sum(st.sum_l[j]), vo_lanes_sum(st.sum_r[j]));
      for (std::size_t k = 0; k < 5; ++k) {
        const Frame y = ap_b0[k] * x + ap_s1[k];
        ap_s1[k] = ap_b1[k] * x - ap_a1[k] * y + ap_s2[k];
        ap_s2[k] = ap_b2[k] * x - ap_a2[k] * y;
        x = y;
      }
      const std::size_t at = i + j;
      // The dry part is the untouched input, without gate or layout fade. Both parts share the
      // output gain.
      left[at] = (left[at] * st.dry[j] + x[0] * st.wet[j]) * st.gain[j];
      right[at] = (right[at] * st.dry[j] + x[1] * st.wet[j]) * st.gain[j];
      block_out = std::max({block_out, std::fabs(left[at]), std::fabs(right[at])});
    }
    i += m;
  }
  for (std::size_t k = 0; k < 5; ++k) {
    // Copies the lanes' states back, left from lane 0 and right from lane 1, so the next block
    // continues without a click.
    allpass_l_[k].s1 = ap_s1[k][0];
    allpass_l_[k].s2 = ap_s2[k][0];
    allpass_r_[k].s1 = ap_s1[k][1];
    allpass_r_[k].s2 = ap_s2[k][1];
  }
  cons_hp_.settle();
  cons_lp_.settle();
  for (Biquad& s : allpass_l_) s.settle();
  for (Biquad& s : allpass_r_) s.settle();
  // The meter slots only rise here: a reader that takes a slot sees the peaks since then.
  if (block_in > tap_->bin(5)) tap_->set_bin(5, block_in);
  if (block_out > tap_->bin(6)) tap_->set_bin(6, block_out);
}

// The followers' chains one after another, the divisions and roots between them over the whole
// stretch at once: the carrier's consonant share (st.carrier) and the gate (st.wet).
void Vocoder::follow_voice(Stretch& st, std::size_t m, float k5, float k10, float threshold, float gate_rise,
                           float gate_fall) noexcept {
  std::array<float, k_stretch> ratio, level;
  float high = high_env_, low = low_env_, power = voice_power_;
  Biquad hp = cons_hp_, lp = cons_lp_;
  for (std::size_t j = 0; j < m; ++j) {
    const float voice = st.voice[j];
    const float h = hp.step(voice), l = lp.step(voice);
    high += (std::fabs(h) - high) * k5;
    low += (std::fabs(l) - low) * k5;
    power += (voice * voice - power) * k10;
    // The consonant measure is (3 high - low) / (3 high + low), held to 0 to 1. Equal energies
    // give 0.5, and it is 0 once the low band is three times the high one. The tiny constant
    // avoids 0 / 0 in silence.
    ratio[j] = 3 * high - low;
    level[j] = 3 * high + low + 0.000001f;
    // st.wet holds the voice power for now; the next loop takes its root and the last one
    // overwrites it with the gate.
    st.wet[j] = power;
  }
  cons_hp_ = hp;
  cons_lp_ = lp;
  high_env_ = high;
  low_env_ = low;
  voice_power_ = power;
  for (std::size_t j = 0; j < m; ++j) {
    ratio[j] = std::clamp(ratio[j] / level[j], 0.0f, 1.0f);
    level[j] = std::sqrt(st.wet[j]);
  }
  float sibilance = sibilance_, gate = gate_;
  for (std::size_t j = 0; j < m; ++j) {
    sibilance += (ratio[j] - sibilance) * k5;
    // Freeze keeps the gate open, otherwise the held vowel would fade as soon as the singer stops.
    const float gate_target = (level[j] > threshold || s_.freeze) ? 1.0f : 0.0f;
    // gate_rise and gate_fall are the parts kept per sample, so they are subtracted from 1. The
    // gate opens with a 2 ms time constant and closes with 80 ms.
    gate += (gate_target - gate) * (1.0f - (gate_target > gate ? gate_rise : gate_fall));
    // The carrier's consonant share, and the wet gain without the fade and mix.
    st.carrier[j] = s_.consonants * sibilance * 0.7f;
    st.wet[j] = gate;
  }
  sibilance_ = sibilance;
  gate_ = gate;
}

// The carrier with its noise and consonants, and the wet, dry and output gains per sample.
void Vocoder::mix_carrier(Stretch& st, std::size_t m, float noise_scale, float k15) noexcept {
  std::uint32_t noise = noise_;
  float mix = mix_smooth_, gain = gain_smooth_;
  for (std::size_t j = 0; j < m; ++j) {
    dither_ = -dither_;
    noise = xorshift(noise);
    const float white = bipolar(noise);
    const float cons = st.carrier[j];
    // Consonants fade the source and bring in noise in its place. With noise 0.04 and a share of
    // 0.42, the source gets 0.96 * 0.58, about 0.56, and the noise 0.02 + 0.42 = 0.44. Noise 1
    // removes the source entirely.
    st.carrier[j] =
        (1 - s_.noise) * st.source[j] * (1 - cons) + (s_.noise / 2 + cons) * white * noise_scale + dither_;
    mix += (s_.mix - mix) * k15;
    gain += (s_.out_gain - gain) * k15;
    // Replaces the gate with the full wet gain. The dry gain leaves out the fade, so at mix 1 a
    // layout change dips to silence, while at lower mixes the dry voice continues.
    st.wet[j] = st.fade[j] * st.wet[j] * mix;
    st.dry[j] = 1 - mix;
    st.gain[j] = gain;
  }
  noise_ = noise;
  mix_smooth_ = mix;
  gain_smooth_ = gain;
}

}  // namespace dsp::vocoder
