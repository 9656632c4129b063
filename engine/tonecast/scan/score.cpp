/*
 * Scores segments of tracks: how exposed each one is, how much it resembles the wanted instrument,
 * what kind of playing it holds and how much a capture could learn from it. The main loop sums
 * powers over a segment's frames, takes octave movement and playing traits from helpers, and
 * combines them into likeness, confidence and info. The written description comes last because it
 * reads the finished fields. The scan_stage functions at the end adapt a track's per-frame arrays
 * to shared helpers and serve as the loop's building blocks.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "engine/tonecast/scan/bands.h"
#include "engine/tonecast/scan/feat.h"
#include "engine/tonecast/scan/song.h"

namespace tonecast::song {
namespace {

float clamp01(double x) { return float(std::min(std::max(x, 0.0), 1.0)); }
std::size_t score_round(double x) { return std::size_t(std::floor(x + 0.5)); }

// The limits are exclusive and tested from the top, so a purity of exactly 0.45 falls to the next
// phrase down.
std::string_view exposure_word(float purity) {
  if (purity > 0.7f) return "exposed";
  if (purity > 0.45f) return "mostly clear";
  if (purity > 0.25f) return "shares the space with other parts";
  return "buried";
}

// How the five octave groups' levels move between windows of w frames (those at least half
// active): the mean spread of their changes, dB.
double octave_flux(const Track& t, std::size_t a, std::size_t b, std::size_t w,
                   const std::vector<std::vector<std::size_t>>& groups) {
  const std::vector<std::array<double, 5>> prof = scan_stage::block_profiles(t, a, b, w, groups);
  // Stays 0 when fewer than two windows qualify, which reads as a perfectly steady tone.
  double flux = 0;
  if (prof.size() >= 2) {
    for (std::size_t k = 1; k < prof.size(); ++k) {
      // Taking out the mean change ignores plain loudness: +3 dB in all five groups gives 0, while
      // +5 dB in one group alone has mean 1 and gives sqrt(20 / 5) = 2 dB.
      double d[5], mu = 0, var = 0;
      for (int gi = 0; gi < 5; ++gi) mu += (d[gi] = prof[k][gi] - prof[k - 1][gi]);
      mu /= 5;
      for (double x : d) var += (x - mu) * (x - mu);
      flux += std::sqrt(var / 5);
    }
    flux /= double(prof.size() - 1);
  }
  return flux;
}

// Whether the single-note share is known (enough pitched frames), and that share.
struct Playing {
  bool single_known = false;
  float single = 0.0f;
};

// The onsets of frames a … a + L (5 dB jumps above a floor 30 dB under the loud ones) and the
// playing traits they and the pitch track show; A are the active frames.
Playing note_traits(Traits& tr, const Track& t, std::size_t a, std::size_t L,
                    const std::vector<std::size_t>& A, double fps, double sec) {
  const std::vector<float> lv = scan_stage::level_db(t, a, a + L);
  const float floor_db = lv.empty() ? -30.0f : feat::pct(lv, 0.95f) - 30.0f;
  std::vector<std::size_t> onsets;
  // Starts at 2 because the rise is measured from the lower of the two frames before. Levels -40,
  // -38, -34 rise by 6 dB and count, though neither single step exceeds 5 dB. Onsets lie at least
  // three frames apart, so one attack is not counted twice.
  for (std::size_t i = 2; i < L; ++i)
    if (lv[i] > floor_db && lv[i] - std::min(lv[i - 1], lv[i - 2]) > 5.0f &&
        (onsets.empty() || i >= onsets.back() + 3))
      onsets.push_back(i);
  const std::vector<double> intervals = scan_stage::onset_intervals(onsets, fps);
  // At least 1, so a stretch with no intervals gives a muted share of 0 and no division by zero.
  const double n_int = double(std::max<std::size_t>(intervals.size(), 1));
  tr.notes_per_second = float(double(onsets.size()) / sec);
  double short_n = 0, long_sum = 0;
  // Muted is a share of the number of intervals, sustained a share of the stretch's time:
  // intervals of 0.7, 1.3 and 0.5 s in a 10 s stretch give (0.7 + 1.3) / 10 = 0.2 sustained.
  // Intervals from 0.2 to 0.6 s count for neither.
  for (double iv : intervals) {
    if (iv < 0.2) short_n += 1;
    if (iv > 0.6) long_sum += iv;
  }
  tr.muted = float(short_n / n_int);
  tr.sustained = float(long_sum / sec);
  const std::vector<std::size_t> high = scan_stage::pitched_frames(A, t);
  const std::size_t pitched = high.size();
  std::size_t harmonic = 0;
  for (std::size_t f : high) harmonic += t.harmonicity[f] > 0.72f ? 1 : 0;
  const std::vector<float> voiced = scan_stage::voiced_pitches(A, t);
  Playing out;
  // At least a fifth of the active frames must be pitched, for instance 20 of 100; below that the
  // share is reported as unknown and the trait stays 0.
  const bool single_known = out.single_known = 5 * pitched >= A.size();
  const float single = out.single =
      single_known && pitched > 0 ? float(double(harmonic) / double(pitched)) : 0.0f;
  tr.single_notes = single_known ? single : 0.0f;
  // With fewer than four onsets the trait keeps its default. The 10th to 90th percentile range
  // keeps a single odd hit from setting the result.
  if (onsets.size() >= 4) {
    const std::vector<float> peaks = scan_stage::onset_peaks(onsets, lv);
    tr.dynamics_db = feat::pct(peaks, 0.9f) - feat::pct(peaks, 0.1f);
  }
  // The same percentile range in octaves: 110 Hz to 440 Hz gives log2(4) = 2. The lower pitch is
  // held to at least 1 Hz to keep the ratio finite.
  if (voiced.size() >= 8)
    tr.register_octaves =
        std::max(float(std::log2(feat::pct(voiced, 0.9f) / std::max(feat::pct(voiced, 0.1f), 1.0f))), 0.0f);
  return out;
}

// The stretch in words: its times and position, exposure, playing, dynamics and tone.
std::string description(const Stretch& st, bool single_known, float single, bool bass) {
  const Traits& tr = st.traits;
  std::vector<std::string> play;
  if (tr.muted > 0.2f) play.emplace_back("tight muted hits");
  if (tr.sustained > 0.25f)
    play.emplace_back(single_known && single > 0.6f ? "held notes" : "sustained chords");
  // Held playing has already chosen its words by the same share, so this applies to the rest. A
  // share from 0.4 to 0.6 is ambiguous and adds no phrase.
  if (single_known && tr.sustained <= 0.25f) {
    if (single > 0.6f)
      play.emplace_back("single-note lines");
    else if (single < 0.4f)
      play.emplace_back("chord work");
  }
  // Too few pitched frames and no clear rhythm trait leave this phrase as the fallback; "mixed
  // playing" covers the case where pitch is known but nothing stood out.
  if (!single_known && tr.muted <= 0.2f && tr.sustained <= 0.25f) play.emplace_back("low riffing");
  std::string playing;
  for (const auto& p : play) playing += (playing.empty() ? "" : " and ") + p;
  if (playing.empty()) playing = "mixed playing";
  const std::string_view dyn = tr.dynamics_db < 5   ? "even dynamics"
                               : tr.dynamics_db < 9 ? "some dynamics"
                                                    : "soft and hard playing";
  return clock_text(st.start) + "-" + clock_text(st.end) + " " + st.position + ": " +
         std::string(exposure_word(st.purity)) + ", " + playing + "; " + std::string(dyn) + " (" +
         std::string(tone_word(st.tone, bass)) + ")";
}

}  // namespace

// The limits mirror each other: -0.1 and 0.1 are both "centre", and -0.8 and 0.8 are still "left"
// and "right".
std::string_view pan_word(float p) noexcept {
  if (p < -0.8f) return "hard left";
  if (p < -0.3f) return "left";
  if (p < -0.1f) return "left of centre";
  if (p <= 0.1f) return "centre";
  if (p <= 0.3f) return "right of centre";
  if (p <= 0.8f) return "right";
  return "hard right";
}

// Maps 0 to -1 (left), π/4 to 0 and π/2 to 1, clamping angles outside that span; π/8 gives -0.5,
// which reads as "left".
float pan_of(float angle) noexcept {
  return std::clamp(2.0f * angle / float(std::numbers::pi / 2) - 1.0f, -1.0f, 1.0f);
}

// Drops fractions and does not carry minutes into hours: 125.9 s reads 2:05 and 3700 s reads
// 61:40.
std::string clock_text(double t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", int(std::trunc(t / 60)), int(std::trunc(std::fmod(t, 60))));
  return buf;
}

std::string_view tone_word(const Tone& tone, bool bass) {
  // The two upper octaves' densities; 6 when neither is known.
  const std::vector<float> upper =
      scan_stage::finite_values(std::span<const float>(tone.density).subspan(2, 2));
  // A lower density means a more driven tone. The fallback of 6 lands on a middle word for either
  // instrument: "gritty" for bass, "crunch" for guitar.
  double sum = 0;
  for (const float d : upper) sum += d;
  const double v = upper.empty() ? 6.0 : sum / double(upper.size());
  if (bass) return v > 7.5 ? "clean" : v > 5.5 ? "gritty" : "driven";
  return v > 8 ? "clean" : v > 6.5 ? "edge of breakup" : v > 5 ? "crunch" : "high gain";
}

// Segments with too little activity are dropped, so the stretches do not line up with the segments
// by index.
std::vector<Stretch> score(const std::vector<Seg>& segs, const std::vector<Track>& tracks,
                           const stereo::Field& field, double duration, bool bass, BandRange range) {
  const double fps = double(field.rate) / double(field.hop);
  // Running sums turn the field's energy over any segment into one subtraction, energy_pre[b] -
  // energy_pre[a], with frame b excluded.
  const std::vector<double> energy_pre = running_offsets(0.0, field.energy);
  const auto low_bands = scan_stage::bands_between(range, bass ? 30.0f : 60.0f, bass ? 75.0f : 200.0f);
  const auto main_bands = scan_stage::bands_between(range, bass ? 75.0f : 200.0f, bass ? 5000.0f : 9000.0f);
  const auto groups = scan_stage::octave_groups(range, bass ? 40.0f : 200.0f);
  const std::size_t nb = range.count;

  std::vector<Stretch> out;
  for (const Seg& sg : segs) {
    const Track& t = tracks[sg.track];
    const std::size_t a = sg.start, b = sg.end, L = b - a;
    const std::vector<std::size_t> A = scan_stage::active_frames(t, a, b);
    const double usable = double(A.size()) / fps;
    if (usable < 2.0) continue;
    const double sec = std::max(double(L) / fps, 0.001);
    Stretch st;
    st.angle = t.angle;
    st.usable_seconds = float(usable);
    st.start = double(a) * double(field.hop) / field.rate;
    // A frame's window reaches beyond its hop, so half a transform is added: 4096 points at 48 kHz
    // extend the end by about 0.043 s, but not past the song's end.
    st.end = std::min((double(b) * double(field.hop) + double(field.fft_len) / 2) / field.rate, duration);
    st.pan = pan_of(t.angle);
    st.position = pan_word(st.pan);
    st.tone = sg.tone;

    double oh = 0, bp = 0;
    // Purity and level use every frame of the segment, including inactive ones; the shares further
    // down use the active frames alone.
    for (std::size_t f = a; f < b; ++f) {
      oh += t.own_harmonic[f];
      bp += t.beam_power[f];
    }
    st.purity = float(std::min(oh / std::max(bp, 1e-30), 1.0));
    // The track's own harmonic power relative to the whole field over the same frames; the lower
    // bound limits silence to -200 dB.
    st.level_db =
        float(10 * std::log10(std::max(oh / std::max(energy_pre[b] - energy_pre[a], 1e-30), 1e-20)));
    st.per_second = scan_stage::per_second(t, a, b, std::max<std::size_t>(1, score_round(fps)));
    double a_sub = 0, a_h = 0, a_p = 0, low = 0, main = 0;
    for (std::size_t f : A) {
      a_sub += t.own_sub[f];
      a_h += t.own_harmonic[f];
      a_p += t.own_percussive[f];
      for (std::size_t k : low_bands) low += t.band_levels[f * nb + k];
      for (std::size_t k : main_bands) main += t.band_levels[f * nb + k];
    }
    st.sub_share = float(a_sub / std::max(a_sub + a_h, 1e-30));
    // Harmonic against percussive power: a harmonic share of one half gives 0, 0.6 gives 0.4, and
    // 0.75 or more reaches 1 once clamped.
    const double balance = A.empty() ? -2.0 : (a_h / std::max(a_h + a_p, 1e-30) - 0.5) * 4;
    st.low_share = float(low / std::max(low + main, 1e-30));

    // Flux: how the five octave groups move between quarter seconds.
    const double flux = octave_flux(t, a, b, std::max<std::size_t>(1, score_round(0.25 * fps)), groups);
    st.flux = float(flux);

    // Onsets and traits.
    const auto [single_known, single] = note_traits(st.traits, t, a, L, A, fps, sec);
    const Traits& tr = st.traits;
    // Octave movement up to 2.2 dB costs nothing, and from 4.7 dB on the full penalty applies,
    // which halves the likeness at most.
    const double shape = clamp01((flux - 2.2) / 2.5);
    // Bass needs low end: a low share of 5% gives 0 and 20% gives 1. Guitar is marked down for sub
    // content instead: 2% still gives 1 and 6% gives 0.
    const double fit =
        bass ? clamp01((st.low_share - 0.05) / 0.15) : 1 - clamp01((st.sub_share - 0.02) / 0.04);
    // A product, so either a zero balance or a zero fit brings the likeness to 0 whatever the
    // other factors say.
    st.likeness = clamp01(clamp01(balance) * fit * (0.5 + 0.5 * (1 - shape)));
    // Purity sets the scale, from 0 at 0.12 to 1 at 0.72, and a likeness of 0 still leaves 40% of
    // it. Purity 0.42 with likeness 0.5 gives 0.5 · 0.7 = 0.35.
    st.confidence = clamp01(clamp01((st.purity - 0.12) / 0.6) * (0.4 + 0.6 * st.likeness));
    // The two single-note ranges overlap on purpose of the count: a share between 0.4 and 0.6
    // scores for both lines and chords. The sum can reach 4, so it is capped after the division by
    // 3.
    const int variety = int(tr.sustained > 0.25f) + int(tr.muted > 0.2f) +
                        int(single_known && single > 0.4f) + int(single_known && single < 0.6f);
    // The weights add up to 1. With 4 usable seconds, a variety of 2, 6 dB of dynamics and one
    // octave of range, this is 0.15 + 0.167 + 0.125 + 0.1 = 0.54.
    st.info = float(0.3 * std::min(usable / 8, 1.0) + 0.25 * std::min(variety / 3.0, 1.0) +
                    0.25 * clamp01(tr.dynamics_db / 12.0) + 0.2 * std::min(tr.register_octaves / 2.0, 1.0));

    st.description = description(st, single_known, single, bass);
    out.push_back(std::move(st));
  }
  return out;
}

namespace scan_stage {

std::vector<std::size_t> active_frames(const Track& track, std::size_t a, std::size_t b) {
  return flagged_in_range(track.active, a, b);
}

// The indices count from the start of the range, not from the first band overall, which lets
// callers add them to a frame's row offset in band_levels.
std::vector<std::size_t> bands_between(BandRange range, float low, float high) {
  return points_in_band(0, range.count, range.first, low, high);
}

std::vector<std::vector<std::size_t>> octave_groups(BandRange range, float g) {
  return octave_bands(0, 5, g, range);
}

std::vector<std::array<double, 5>> block_profiles(const Track& track, std::size_t a, std::size_t b,
                                                  std::size_t w,
                                                  const std::vector<std::vector<std::size_t>>& groups) {
  // band_levels holds one row of the band range per frame.
  const std::size_t bands = track.active.empty() ? 0 : track.band_levels.size() / track.active.size();
  return window_band_levels(track.active, track.band_levels, bands, groups, w, w, a, b);
}

std::vector<float> level_db(const Track& track, std::size_t a, std::size_t b) {
  return frame_levels(track.own_harmonic, track.own_percussive, a, b);
}

std::vector<float> per_second(const Track& track, std::size_t a, std::size_t b, std::size_t s) {
  std::vector<float> out;
  const std::size_t len = b > a ? b - a : 0, step = std::max<std::size_t>(s, 1);
  // Rounded up, so a last short piece still gets a value: 100 frames in steps of 47 give pieces of
  // 47, 47 and 6. An empty range gives an empty list.
  for (std::size_t k = 0; k < (len + step - 1) / step; ++k) {
    double h = 0, p = 0;
    for (std::size_t f = a + k * step; f < std::min(a + (k + 1) * step, b); ++f) {
      h += track.own_harmonic[f];
      p += track.beam_power[f];
    }
    // Power is summed before dividing, so loud frames weigh more than quiet ones, and a silent
    // piece gives 0.
    out.push_back(float(std::min(h / std::max(p, 1e-30), 1.0)));
  }
  return out;
}

std::vector<double> onset_intervals(std::span<const std::size_t> onsets, double fps) {
  // Returning early keeps onsets[0] and the subspan from reading an empty list; n onsets give n -
  // 1 intervals.
  if (onsets.size() < 2) return {};
  return scaled_steps(onsets.subspan(1), onsets[0], fps);
}

std::vector<float> onset_peaks(std::span<const std::size_t> onsets, std::span<const float> levels) {
  return next_five_max(onsets, levels);
}

std::vector<std::size_t> pitched_frames(std::span<const std::size_t> frames, const Track& track) {
  return at_least_140(frames, track.pitch_hz);
}

std::vector<float> voiced_pitches(std::span<const std::size_t> frames, const Track& track) {
  return positive_at(frames, track.pitch_hz);
}

// Drops NaN and infinities, so a density that could not be measured does not spoil the average in
// tone_word.
std::vector<float> finite_values(std::span<const float> values) {
  std::vector<float> out;
  for (const float v : values)
    if (std::isfinite(v)) out.push_back(v);
  return out;
}

}  // namespace scan_stage

}  // namespace tonecast::song
