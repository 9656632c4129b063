/*
 * Turns a patch into a wavetable by playing it: a private synth holds one note, the recording is
 * cut into frames at a pitch worked out from the parameters, and the frames become a user table.
 * resample and matched_level both pass their maps through recording_params before record.
 * pick_slot and apply choose the slot and the edits that bring the table back at the source's
 * pitch, and matched_level renders old and new patch to even out their loudness.
 */
#include "engine/dsp/tide/resample.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/patch_state.h"
#include "engine/dsp/tide/tide.h"

namespace dsp::tide::resample {

namespace {

double v(const ParamMap& map, const std::string& name) { return value(map, *index(name)); }
std::string osc_row(std::size_t osc, std::string_view field) {
  return "osc" + std::to_string(osc) + "_" + std::string(field);
}

// The audible oscillator with the lowest pitch offset (semitones), or none.
std::optional<std::pair<std::size_t, long>> source_of(const ParamMap& map) {
  std::optional<std::pair<std::size_t, long>> best;
  for (std::size_t k = 1; k <= 3; ++k) {
    if (v(map, osc_row(k, "on")) < 0.5 || v(map, osc_row(k, "level")) <= 0.01) continue;
    // Octave -1 and semi 7 give -12 + 7 = -5. On equal offsets the lower-numbered oscillator
    // stays, as the test is strictly less.
    const long offset = std::lround(12 * v(map, osc_row(k, "octave")) + v(map, osc_row(k, "semi")));
    if (!best || offset < best->second) best = {k, offset};
  }
  return best;
}

double rms_after_attack(const std::vector<float>& x, float sample_rate) {
  // The first 60 ms (2880 samples at 48 kHz) are left out so that the attack does not weigh on the
  // loudness; a recording no longer than that measures 0.
  const auto skip = std::size_t(std::floor(0.06 * sample_rate));
  if (x.size() <= skip) return 0;
  double sum = 0;
  for (std::size_t i = skip; i < x.size(); ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(x.size() - skip));
}

void set(ParamMap& map, const std::string& name, double value) { map[name] = value; }

}  // namespace

ParamMap recording_params(const ParamMap& map) {
  ParamMap p = map;
  set(p, "sub_on", 0);
  for (std::size_t k = 1; k <= 3; ++k) set(p, osc_row(k, "unison"), 1);
  for (const char* unit :
       {"chorus", "phaser", "flanger", "delay", "reverb", "shimmer", "dimension", "gate", "tape", "pump"})
    set(p, "fx_" + std::string(unit) + "_on", 0);
  return p;
}

std::vector<float> record(const ParamMap& map, State state, const RenderSpec& spec) {
  synth::Tide tide;
  tide.prepare(spec.sample_rate, 1024);
  tide.set_state(state);
  tide.set_params(map);
  const auto n = std::size_t(std::floor(spec.sample_rate * std::clamp(spec.seconds, 0.25f, 8.0f)));
  std::vector<float> left(n), right(n);
  // No note-off follows, so the key stays down to the end of the recording.
  const MidiEvent on{0, {0x90, spec.note, 112}, 3};
  for (std::size_t at = 0; at < n; at += 256) {
    const std::size_t len = std::min<std::size_t>(256, n - at);
    BlockCtx ctx;
    if (at == 0) ctx.events = std::span<const MidiEvent>(&on, 1);
    ctx.bpm = spec.tempo;
    ctx.position = at;
    ctx.sample_rate = spec.sample_rate;
    ctx.playing = true;
    tide.process(std::span<float>(left.data() + at, len), std::span<float>(right.data() + at, len), ctx);
  }
  std::vector<float> mono(n);
  for (std::size_t i = 0; i < n; ++i) mono[i] = (left[i] + right[i]) / 2;
  return mono;
}

util::Result<recipes::UserTable> resample(const ParamMap& map, State state, const RenderSpec& spec,
                                          std::string name) {
  const std::vector<float> rec = record(recording_params(map), state, spec);
  float peak = 0;
  for (float x : rec) peak = std::max(peak, std::abs(x));
  if (peak < 0.0001f)
    return util::fail(
        "the patch made no sound on the held note (check that an oscillator is on and the level is up)");
  const auto src = source_of(map);
  const double offset = src ? double(src->second) : 0.0;
  // The pitch is computed, not detected: note 36 with pitch 0 and a source one octave down gives
  // 36 - 12 = 24, about 32.7 Hz.
  const auto f0 = float(440.0 * std::pow(2.0, (double(spec.note) + v(map, "pitch") + offset - 69.0) / 12.0));
  const auto attack = std::size_t(std::floor(0.06 * spec.sample_rate));
  std::vector<float> track(rec.size() / 256);
  // One entry per 256 samples; hops that begin in the first 60 ms (0 to 11 at 48 kHz) carry 0
  // instead of the pitch.
  for (std::size_t h = 0; h < track.size(); ++h) track[h] = h * 256 < attack ? 0.0f : f0;
  auto spectra = recipes::resynth_spectra_harm(rec, track, 256, spec.frames, 512, spec.sample_rate);
  if (!spectra.ok()) return util::fail(spectra.error());
  return recipes::UserTable::from_spectra_harm(
      std::move(name), "resampled from the patch at note " + std::to_string(spec.note), spectra.value(), 512);
}

std::size_t pick_slot(const ParamMap& map, State state, std::size_t osc) {
  if (const auto it = map.find(osc_row(osc, "table")); it != map.end()) {
    const double t = std::round(it->second);
    // An oscillator already on a user table (160..162) gets that slot again; otherwise the first
    // empty slot is taken, or slot 0 when none is empty.
    if (t >= 160 && t <= 162) return std::size_t(t - 160);
  }
  const auto slots = patch::user_tables(state);
  for (std::size_t k = 0; k < slots.size(); ++k)
    if (!slots[k]) return k;
  return 0;
}

ParamMap apply(const ParamMap& map, std::size_t t, std::size_t s, bool clean) {
  const auto src = source_of(map);
  const long o = src ? src->second : 0;
  const std::size_t from = src ? src->first : t;
  ParamMap e;
  set(e, osc_row(t, "table"), double(160 + s));
  set(e, osc_row(t, "on"), 1);
  set(e, osc_row(t, "pos"), 0);
  // Floor keeps semi within 0..11 for negative offsets too: -5 becomes octave -1 and semi 7.
  const long octave = long(std::floor(double(o) / 12.0));
  set(e, osc_row(t, "octave"), double(octave));
  set(e, osc_row(t, "semi"), double(o - 12 * octave));
  // The recording was made with unison at 1, so the source's stack is carried over as parameters.
  for (const char* f : {"unison", "detune", "blend", "width"})
    set(e, osc_row(t, f), v(map, osc_row(from, f)));
  // These stages are already in the recorded sound and would act on it twice. The time-based
  // effects are not listed, since recording_params kept them out of it.
  if (clean) {
    for (std::size_t k = 1; k <= 3; ++k)
      if (k != t) set(e, osc_row(k, "on"), 0);
    set(e, osc_row(t, "fine"), 0);
    set(e, osc_row(t, "warp"), 0);
    set(e, osc_row(t, "level"), 0.9);
    set(e, "noise_on", 0);
    set(e, "filter1_on", 0);
    set(e, "filter2_on", 0);
    for (const char* unit : {"dist", "filter", "eq", "comp", "shifter", "resonator", "wah"})
      set(e, "fx_" + std::string(unit) + "_on", 0);
  }
  return e;
}

double matched_level(const ParamMap& old_map, State old_state, const ParamMap& new_map, State new_state,
                     const RenderSpec& spec) {
  const double reference =
      rms_after_attack(record(recording_params(old_map), old_state, spec), spec.sample_rate);
  double level = v(new_map, "level_db");
  if (reference < 0.000001) return level;
  // The soft clip comes after the level, so loudness need not follow it exactly; the second pass
  // corrects the rest. Half the reference loudness raises the level by about 6 dB.
  for (int pass = 0; pass < 2; ++pass) {
    ParamMap p = recording_params(new_map);
    p["level_db"] = level;
    const double r = rms_after_attack(record(p, new_state, spec), spec.sample_rate);
    if (r < 0.000001) break;
    level = std::clamp(level + 20 * std::log10(reference / r), -36.0, 24.0);
  }
  return level;
}

}  // namespace dsp::tide::resample
