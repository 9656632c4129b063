/*
 * Builds the plan in one pass over the notes and two follow-up passes. For each note plan_tune
 * picks a shift, either the user's pitch or the nearest scale note, records it, adds two
 * breakpoints to the time map and fills the correction of the note's frames. The time map is then
 * forced to rise, and only after that do the tuned notes get their output boundaries. Last, the
 * per-frame correction is smoothed and turned into pitch ratios.
 */
#include "engine/process/tune_plan.h"

#include <algorithm>
#include <cmath>

#include "engine/process/key_scale.h"

namespace process {

namespace {

// Pitch of a Hz value as a fractional MIDI note number (69 = 440 Hz).
float midi_of(float hz) { return 69.0f + 12.0f * std::log2(hz / 440.0f); }

}  // namespace

PlanSettings plan_settings(const model::TuneState& tune) {
  PlanSettings out;
  out.strength = static_cast<float>(tune.strength);
  out.drift = static_cast<float>(tune.drift);
  out.vibrato = static_cast<float>(tune.vibrato);
  out.tolerance_cents = static_cast<float>(tune.tolerance_cents);
  out.speed_ms = static_cast<float>(tune.speed_ms);
  out.formant = static_cast<float>(tune.formant);
  out.notes.reserve(tune.notes.size());
  for (const model::NoteEdit& e : tune.notes) {
    // has_pitch tells an edit without a pitch from one that asks for note number 0, since both
    // carry 0.
    out.notes.push_back({.has_pitch = e.pitch.has_value(),
                         .pitch = e.pitch ? static_cast<float>(*e.pitch) : 0.0f,
                         .index = e.index,
                         .start_shift = static_cast<float>(e.start_shift),
                         .end_shift = static_cast<float>(e.end_shift)});
  }
  return out;
}

TunePlan plan_tune(const analysis::PitchTrack& track, std::span<const analysis::SungNote> notes,
                   std::uint64_t total_len, unsigned key, std::span<const std::uint64_t> scale,
                   const model::TuneState& tune, float rate) {
  const PlanSettings settings = plan_settings(tune);
  TunePlan plan;
  plan.f0 = track.hz;
  plan.hop = track.hop;
  const std::size_t frames = track.hz.size();

  const float strength = std::clamp(settings.strength, 0.0f, 1.0f);
  // A drift setting of 1 removes the slow movement of the pitch, 0 leaves it whole.
  const float keep = 1.0f - std::clamp(settings.drift, 0.0f, 1.0f);
  const float vibrato = std::clamp(settings.vibrato, 0.0f, 2.0f);
  const bool vibrato_changed = std::fabs(settings.vibrato - 1.0f) > 0.01f;
  const float tolerance = settings.tolerance_cents;
  const float spread_limit = 2.0f * std::max(tolerance, 10.0f);
  const std::uint64_t ramp_samples =
      static_cast<std::uint64_t>(std::floor(std::max(settings.speed_ms, 1.0f) * 0.001f * rate));
  // The fade length in whole frames, at least one: 50 ms at 48 kHz is 2400 samples, or 9 frames at
  // a hop of 256. The hop must not be zero.
  const float ramp = static_cast<float>(std::max<std::uint64_t>(ramp_samples / track.hop, 1));

  std::vector<float> correction(frames, 0.0f);  // semitones per frame
  plan.time_map.emplace_back(0.0f, 0.0f);
  std::vector<float> raw;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const analysis::SungNote& note = notes[i];
    const float p = note.sung_midi;
    const PlanEdit* edit = nullptr;
    // The first edit that names this note wins; later ones for the same note are ignored.
    for (const PlanEdit& e : settings.notes) {
      if (e.index == i) {
        edit = &e;
        break;
      }
    }
    const float start_shift = edit ? edit->start_shift * rate : 0.0f;
    const float end_shift = edit ? edit->end_shift * rate : 0.0f;
    // Each note adds exactly two points, edited or not; the lookup of boundaries further down
    // relies on that.
    plan.time_map.emplace_back(static_cast<float>(note.start), static_cast<float>(note.start) + start_shift);
    plan.time_map.emplace_back(static_cast<float>(note.end), static_cast<float>(note.end) + end_shift);

    bool corrected;
    float applied;
    if (edit && edit->has_pitch) {
      // A pitch set by hand is applied in full, past strength and tolerance.
      applied = edit->pitch - p;
      corrected = true;
    } else {
      // A note sung at 60.3 with 60 as the nearest scale note is 30 cents off. With a tolerance of
      // 20 and a strength of 0.5 it moves by -0.15 to 60.15. Within the tolerance the shift is 0,
      // yet strong drift or a changed vibrato still has the curve reshaped.
      const float shift = static_cast<float>(KeyScale{key, scale}.nearest(p)) - p;
      const float cents = 100.0f * shift;
      const bool outside = std::fabs(cents) > tolerance;
      corrected = outside || note.drift_cents > spread_limit || vibrato_changed;
      applied = outside ? strength * shift : 0.0f;
    }
    plan.tuned.push_back({.index = i,
                          .pitch = p,
                          .target = p + applied,
                          .cents = 100.0f * applied,
                          .changed = corrected || start_shift != 0.0f || end_shift != 0.0f});
    if (!corrected) continue;

    // Inside the note the whole pitch curve is pulled to the target, drift and vibrato reshaped;
    // at its first and last frame only the constant shift applies, with a smoothstep between.
    const std::size_t first = note.start_frame;
    const std::size_t length = note.end_frame - note.start_frame;
    raw.resize(length);
    for (std::size_t k = 0; k < length; ++k) raw[k] = midi_of(track.hz[first + k]);
    const std::vector<float> slow = analysis::slow_part(raw, track.hop, rate);
    for (std::size_t k = 0; k < length; ++k) {
      // With drift 0 and vibrato 1 this reduces to raw + applied, so the correction is the plain
      // constant shift.
      const float desired = (p + applied) + (slow[k] - p) * keep + (raw[k] - slow[k]) * vibrato;
      const float edge = static_cast<float>(std::min(k, length - 1 - k));
      const float e = std::min(edge / ramp, 1.0f);
      // With a ramp of 4 frames, frame 2 has e = 0.5 and an envelope of 0.5, halfway between the
      // constant shift and the full reshaping.
      const float envelope = e * e * (3.0f - 2.0f * e);
      correction[first + k] = std::clamp(applied + envelope * (desired - raw[k] - applied), -12.0f, 12.0f);
    }
  }
  const float length = static_cast<float>(total_len);
  plan.time_map.emplace_back(length, length);

  // Each output segment keeps at least a quarter of its source segment's length: first from the
  // start forward, then from the pinned end backward.
  auto& map = plan.time_map;
  // A point (1000, 1900) before the end (2000, 2000) pushes the end to 2150. Pinning the end to
  // 2000 again then makes the backward pass lower the point to 1750.
  for (std::size_t i = 0; i + 1 < map.size(); ++i) {
    const float least = map[i].second + 0.25f * std::max(map[i + 1].first - map[i].first, 0.0f);
    if (map[i + 1].second < least) map[i + 1].second = least;
  }
  map.back().second = length;
  for (std::size_t i = map.size() - 1; i >= 1; --i) {
    const float most = map[i].second - 0.25f * std::max(map[i].first - map[i - 1].first, 0.0f);
    if (map[i - 1].second > most) map[i - 1].second = most;
  }
  // The backward pass reaches the first point as well, so the origin is pinned last.
  map.front() = {0.0f, 0.0f};
  for (std::size_t k = 0; k < plan.tuned.size(); ++k) {
    // Point 0 is the origin, so note k owns points 2k + 1 and 2k + 2. Negative positions are
    // raised to 0 before the unsigned conversion.
    plan.tuned[k].start = static_cast<std::uint64_t>(std::max(map[2 * k + 1].second, 0.0f));
    plan.tuned[k].end = static_cast<std::uint64_t>(std::max(map[2 * k + 2].second, 0.0f));
  }

  // A one-pole smoothing of the correction, halfway per frame; unvoiced frames (whose
  // correction is not a number) pull it back toward none.
  plan.ratio.resize(frames);
  float accumulated = 0.0f;
  for (std::size_t i = 0; i < frames; ++i) {
    const bool voiced = track.hz[i] > 0.0f;
    // A steady correction of 2 semitones builds up as 1, 1.5, 1.75. Leaving the unvoiced value out
    // matters: a not-a-number once added would stay in the sum for all later frames.
    accumulated = 0.5f * accumulated + (voiced ? 0.5f * correction[i] : 0.0f);
    plan.ratio[i] = std::exp2(accumulated / 12.0f);
    plan.voiced += voiced ? 1 : 0;
  }
  plan.formant_ratio = std::exp2(std::clamp(settings.formant, -12.0f, 12.0f) / 12.0f);
  return plan;
}

}  // namespace process
