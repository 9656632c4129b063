/*
 * Turns a stereo signal into one JSON report, measured in separate passes. analyze answers empty
 * and silent input with short replies, then sums levels and stereo products in one loop, mixes to
 * mono with to_mono and hands that mix to spectrum_of, the onset counter and the beat tracker.
 * spectrum_of averages all frames into a single magnitude curve and draws centroid, band shares,
 * resonances and key from it. The findings are thresholds on those results, so they come after the
 * measurements. Stop checks between passes return an empty object.
 */
#include "engine/analysis/analyze.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/analysis/beat.h"
#include "engine/analysis/loudness.h"
#include "engine/analysis/numbers.h"
#include "engine/analysis/spectra.h"
#include "engine/analysis/true_peak.h"
#include "engine/theory/key_name.h"
#include "engine/util/job_stop.h"
#include "engine/util/json_number.h"

namespace analysis {

using nlohmann::json;

namespace {

// Weight of each pitch class in a major key, with index 0 as the tonic. Only the shape counts,
// since the correlation that reads it removes mean and scale; k_minor must keep the same
// tonic-first order.
constexpr std::array<float, 12> k_major = {6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f,
                                           2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f};
constexpr std::array<float, 12> k_minor = {6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f,
                                           2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f};

// A number in a finding's sentence: one decimal, shortest form, no trailing ".0"; a value
// that rounds to zero reads "0", never "-0".
std::string said(double x) {
  // Adding 0.0 turns a negative zero into a positive one: -0.04 rounds to -0.0 and leaves here as
  // 0.0.
  const double v = round_to(x, 1) + 0.0;
  if (!std::isfinite(v)) return "null";
  std::string s = fmt::format("{}", v);
  if (s.size() > 2 && s.ends_with(".0")) s.resize(s.size() - 2);
  return s;
}

struct Finding {
  const char* id;
  std::string detail;
};

struct Spectrum {
  // While this is false the other fields are only defaults. A share of 0 dB would read as all of
  // the energy in every band, so callers must test this before using share_db.
  bool any = false;
  double centroid = 0.0;
  std::array<double, 7> share_db{};  // per BANDS entry
  json resonances = json::array();
  std::optional<json> key;
};

Spectrum spectrum_of(std::span<const float> mono, float rate) {
  Spectrum out;
  const Spectra s = stft(mono, 4096, 2048);
  if (s.frames.empty()) return out;
  out.any = true;
  constexpr std::size_t bins = 2049;
  std::vector<float> mag(bins, 0.0f);
  {
    // Power is summed in double over all frames, then averaged and rooted, so mag holds the RMS
    // magnitude of each bin and a passing sound weighs by how long it lasts.
    std::vector<double> acc(bins, 0.0);
    for (const auto& f : s.frames) {
      for (std::size_t b = 0; b < bins; ++b) acc[b] += double(f[b]) * f[b];
    }
    for (std::size_t b = 0; b < bins; ++b)
      mag[b] = std::sqrt(static_cast<float>(acc[b] / double(s.frames.size())));
  }
  const auto freq = [&](std::size_t b) { return static_cast<float>(b) * rate / 4096.0f; };
  double total = 0.0, weighted = 0.0;
  for (std::size_t b = 0; b < bins; ++b) {
    const double p = double(mag[b]) * mag[b];
    total += p;
    weighted += double(freq(b)) * p;
  }
  total = std::max(total, 1e-20);
  out.centroid = weighted / total;
  for (std::size_t i = 0; i < BANDS.size(); ++i) {
    double e = 0.0;
    for (std::size_t b = 0; b < bins; ++b) {
      const float f = freq(b);
      // Half-open ranges put a bin on a shared edge in the upper band only. At 48 kHz bins are
      // 11.72 Hz apart, so the lowest band holds bins 2 to 5. Energy outside the bands still
      // counts in total, so the shares may add up to less than the whole.
      if (f >= BANDS[i].low_hz && f < BANDS[i].high_hz) e += double(mag[b]) * mag[b];
    }
    out.share_db[i] = level_db(e / total);
  }

  // Resonances between 100 Hz and 12 kHz: peaks more than 9 dB over their ±1.4× neighbourhood.
  struct Peak {
    float hz;
    float height;
  };
  std::vector<Peak> peaks;
  const auto k_lo = static_cast<std::size_t>(std::floor(409600.0f / rate));
  const auto k_hi = std::min(static_cast<std::size_t>(std::floor(49152000.0f / rate)), bins);
  for (std::size_t k = std::max<std::size_t>(k_lo, 1); k < k_hi; ++k) {
    // The neighbourhood is a frequency ratio, so it widens with k, and it includes the peak
    // itself. For k = 64 it runs from bin 45 to 89, which is 45 bins; a lone peak there has a mean
    // of 1/45 of its power and a height of about 16.5 dB, the most that bin can reach.
    const auto lo = static_cast<std::size_t>(std::floor(static_cast<float>(k) / 1.4f));
    const auto hi =
        std::min(static_cast<std::size_t>(std::floor(static_cast<float>(k) * 1.4f)), std::size_t{2048});
    float sum = 0.0f;
    for (std::size_t b = lo; b <= hi; ++b) sum += mag[b] * mag[b];
    const float mean = sum / static_cast<float>(hi - lo + 1);
    // Equal neighbours pass, so a flat top can yield several peaks. The index is capped so that
    // the last bin compares with itself instead of reading past the end, and a mean of zero is
    // skipped before it can divide.
    if (!(mag[k] >= mag[k - 1] && mag[k] >= mag[std::min<std::size_t>(k, 2047) + 1] && mean > 0.0f)) continue;
    const float height = 10.0f * std::log10(mag[k] * mag[k] / mean);
    if (height > 9.0f) peaks.push_back({freq(k), height});
  }
  std::stable_sort(peaks.begin(), peaks.end(),
                   [](const Peak& a, const Peak& b) { return a.height > b.height; });
  for (std::size_t i = 0; i < peaks.size() && i < 5; ++i) {
    out.resonances.push_back({{"above_neighbours_db", util::rounded(peaks[i].height, 1)},
                              {"hz", util::rounded(std::round(peaks[i].hz), 1)}});
  }

  // Key: chroma of 55 Hz … 5 kHz against the major and minor key profiles.
  std::array<float, 12> chroma{};
  for (std::size_t k = 1; k < bins; ++k) {
    const float f = freq(k);
    if (f < 55.0f || f > 5000.0f) continue;
    // Converts the frequency to the nearest note number, where 440 Hz is 69, and folds octaves:
    // 440 Hz gives class 9, and 880 Hz, note 81, gives 9 as well.
    const long pc = std::lround(12.0f * std::log2(f / 440.0f) + 69.0f) % 12;
    chroma[static_cast<std::size_t>((pc + 12) % 12)] += mag[k] * mag[k];
  }
  float chroma_sum = 0.0f;
  for (float c : chroma) chroma_sum += c;
  if (chroma_sum > 0.0f) {
    const auto pearson = [](const std::array<float, 12>& x, const std::array<float, 12>& y) {
      float mx = 0.0f, my = 0.0f;
      for (std::size_t i = 0; i < 12; ++i) {
        mx += x[i];
        my += y[i];
      }
      mx /= 12.0f;
      my /= 12.0f;
      float sxy = 0.0f, sxx = 0.0f, syy = 0.0f;
      for (std::size_t i = 0; i < 12; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
      }
      const float den = std::sqrt(sxx) * std::sqrt(syy);
      return den > 0.0f ? sxy / den : 0.0f;
    };
    float best = -2.0f;
    std::size_t best_t = 0;
    bool best_minor = false;
    for (std::size_t t = 0; t < 12; ++t) {
      std::array<float, 12> x{};
      // Rotates the chroma so that candidate tonic t lands on index 0 of the profile; for t = 7,
      // x[0] is chroma[7] and x[5] is chroma[0].
      for (std::size_t i = 0; i < 12; ++i) x[i] = chroma[(t + i) % 12];
      for (bool minor : {false, true}) {
        const float r = pearson(x, minor ? k_minor : k_major);
        if (r > best) {
          best = r;
          best_t = t;
          best_minor = minor;
        }
      }
    }
    out.key = json{{"confidence", util::rounded(best, 1)},
                   {"key", theory::k_sharp_names[best_t]},
                   {"scale", best_minor ? "minor" : "major"}};
  }
  return out;
}

}  // namespace

std::vector<float> to_mono(std::span<const float> left, std::span<const float> right, std::size_t from,
                           std::size_t to) {
  to = std::min({to, left.size(), right.size()});
  std::vector<float> out;
  if (from >= to) return out;
  out.resize(to - from);
  for (std::size_t i = from; i < to; ++i) out[i - from] = (left[i] + right[i]) * 0.5f;
  return out;
}

json analyze(std::span<const float> left_in, std::span<const float> right_in, float sample_rate) {
  const std::size_t n = std::min(left_in.size(), right_in.size());
  if (n == 0) return json{{"empty", true}, {"note", "nothing to analyze in that range"}};
  if (util::stop_requested()) return json::object();  // stopped before the first pass
  std::vector<float> clean_l, clean_r;
  // Both channels are cut to the shorter length first, so one index serves both from here on. The
  // two buffers are declared at function scope so that any view into them stays valid to the end.
  const std::span<const float> left = finite_samples(left_in.first(n), clean_l);
  const std::span<const float> right = finite_samples(right_in.first(n), clean_r);
  const double rate = sample_rate;

  // A cancelled job stops between passes and inside the long ones; its runner drops the
  // partial report (util/job_stop.h).
  float peak = 0.0f;
  for (std::size_t i = 0; i < n; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
  // Against the exact 1e-6: its nearest float lies just below it and is silence too.
  if (double(peak) < 1e-6) return json{{"duration_s", util::rounded(double(n) / rate, 1)}, {"silent", true}};

  // Levels, peaks, clipping and stereo in one pass.
  double sl = 0.0, sr = 0.0, slr = 0.0, sm = 0.0, ss = 0.0;
  std::uint64_t clipped = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double l = left[i], r = right[i];
    sl += l * l;
    sr += r * r;
    slr += l * r;
    const double m = (l + r) * 0.5, s = (l - r) * 0.5;
    sm += m * m;
    ss += s * s;
    // Each channel counts by itself: five frames clipped on both sides make 10, enough for the
    // flag that needs more than 8.
    if (std::fabs(left[i]) >= 0.999f) ++clipped;
    if (std::fabs(right[i]) >= 0.999f) ++clipped;
  }
  const double rms_db = level_db((sl + sr) / (2.0 * double(n)));
  const float tp = std::max(true_peak(left), true_peak(right));
  const Loudness lu = loudness(left, right, sample_rate);
  if (util::stop_requested()) return json::object();
  const double peak_db = 20.0 * std::log10(double(peak));
  const double crest = peak_db - rms_db;
  // A silent channel has no defined correlation; 1.0 is reported so that one-sided audio does not
  // raise the phase finding.
  const double correlation = sl * sr > 0.0 ? slr / std::sqrt(sl * sr) : 1.0;
  const double width = sm > 0.0 ? round_to(std::sqrt(ss / sm), 2) : 0.0;

  const std::vector<float> mono = to_mono(left, right, 0, n);

  // 50 ms window levels of the mono mix: silence share and noise floor.
  const std::size_t win = std::max<std::size_t>(static_cast<std::size_t>(std::floor(sample_rate * 0.05f)), 1);
  std::size_t windows = 0, quiet = 0;
  std::vector<double> audible;
  for (std::size_t s = 0; s < n; s += win) {
    const std::size_t e = std::min(s + win, n);
    double acc = 0.0;
    for (std::size_t i = s; i < e; ++i) acc += double(mono[i]) * mono[i];
    const double lv = level_db(acc / double(e - s));
    ++windows;
    if (lv < -60.0) ++quiet;
    // Windows at or below -110 dB are kept out of the noise floor, so digital silence cannot pull
    // it down. A window at -80 dB counts both as quiet and as audible.
    if (lv > -110.0) audible.push_back(lv);
  }
  const double silence_share = double(quiet) / double(std::max<std::size_t>(windows, 1));
  double noise_floor = -120.0;
  if (audible.size() == 1) {
    noise_floor = audible[0];
  } else if (audible.size() > 1) {
    std::sort(audible.begin(), audible.end());
    // The tenth percentile rather than the minimum: of 40 sorted windows this takes index 4, the
    // fifth quietest. Below ten windows the index is 0, the quietest.
    noise_floor = audible[audible.size() / 10];
  }

  const Spectrum sp = spectrum_of(mono, sample_rate);
  if (util::stop_requested()) return json::object();
  std::vector<Finding> flags;
  if (sp.any) {
    const auto& sh = sp.share_db;  // sub, bass, low-mid, mid, high-mid, presence, air
    if (sh[2] > -9.0 && sh[2] > sh[3] + 1.0) {
      flags.push_back(
          {"muddy", "250–500 Hz carries " + said(sh[2]) + " dB of the energy, more than the midrange"});
    }
    if (sh[0] > -6.0)
      flags.push_back(
          {"sub_heavy", "sub band (20–60 Hz) is " + said(sh[0]) + " dB of total — consider a high-pass"});
    if (sh[4] > -8.0 && sh[4] > sh[3]) {
      flags.push_back({"harsh", "2–5 kHz is " + said(sh[4]) + " dB of total and louder than the midrange"});
    }
    if (sh[5] > -10.0) flags.push_back({"sibilant_or_bright", "5–10 kHz is " + said(sh[5]) + " dB of total"});
    if (sh[5] < -40.0 && sh[6] < -45.0) flags.push_back({"dull", "very little energy above 5 kHz"});
  }
  if (clipped > 8) flags.push_back({"clipping", std::to_string(clipped) + " samples at full scale"});
  const double tp_db = 20.0 * std::log10(std::max(double(tp), 1e-9));
  if (tp > 1.0f) flags.push_back({"true_peak_over", "inter-sample peak " + said(tp_db) + " dBTP"});
  // All three must hold: under 2 % quiet windows, a floor more than 15 dB below the RMS level, and
  // a floor above -50 dB. With RMS at -20 dB a floor of -40 is flagged, but -30 is not, because
  // the material is then just steady.
  if (silence_share < 0.02 && noise_floor < rms_db - 15.0 && noise_floor > -50.0) {
    flags.push_back({"noisy", "noise floor around " + said(noise_floor) + " dBFS and no real silence"});
  }
  if (correlation < 0.0)
    flags.push_back({"phase", "L/R correlation " + said(correlation) + " — will lose level in mono"});
  if (lu.integrated_lufs < -35.0) flags.push_back({"very_quiet", said(lu.integrated_lufs) + " LUFS"});
  if (crest < 6.0) flags.push_back({"over_compressed", "crest factor only " + said(crest) + " dB"});

  const std::size_t transients = onsets(mono, sample_rate, 1.0f).size();
  json tempo = nullptr;
  if (const auto bt =
          analysis::beat::track(mono, analysis::beat::Options{std::nullopt, 55, 215, 4}, sample_rate)) {
    // The estimate stays null when the tracker finds no beat, is stopped, or is not confident
    // enough.
    if (bt->confidence > 0.3) tempo = util::rounded(bt->bpm, 1);
  }

  json bands = json::object();
  if (sp.any) {
    for (std::size_t i = 0; i < BANDS.size(); ++i)
      bands[std::string(BANDS[i].name)] = util::rounded(sp.share_db[i], 1);
    if (!sp.resonances.empty()) bands["resonances"] = sp.resonances;
  }
  json flag_list = json::array();
  for (const Finding& f : flags) flag_list.push_back({{"detail", f.detail}, {"id", f.id}});

  // The flags above were decided on unrounded values: a crest of 5.96 dB is flagged though the
  // report shows 6.0.
  json out;
  out["clipped_samples"] = clipped;
  out["duration_s"] = util::rounded(double(n) / rate, 1);
  out["flags"] = std::move(flag_list);
  out["key_estimate"] = sp.key ? *sp.key : json(nullptr);
  out["loudness"] = {{"crest_db", util::rounded(crest, 1)},
                     {"integrated_lufs", util::rounded(lu.integrated_lufs, 1)},
                     {"loudness_range_lu", util::rounded(lu.loudness_range_lu, 1)},
                     {"peak_dbfs", util::rounded(peak_db, 1)},
                     {"rms_dbfs", util::rounded(rms_db, 1)},
                     {"short_term_max_lufs", util::rounded(lu.short_term_max_lufs, 1)},
                     {"true_peak_dbtp", util::rounded(tp_db, 1)}};
  out["noise_floor_dbfs"] = util::rounded(noise_floor, 1);
  out["silence_share"] = util::rounded(silence_share, 2);
  out["spectrum"] = {{"band_share_db", std::move(bands)},
                     {"centroid_hz", util::finite_or_null(std::round(sp.centroid))},
                     {"note", "band_share_db = each band's share of total energy (0 dB would be all of it)"}};
  out["stereo"] = {{"correlation", util::rounded(correlation, 2)}, {"width", util::rounded(width, 2)}};
  out["tempo_bpm_estimate"] = tempo;
  out["tempo_note"] = "from the beat tracker; tempo_detect gives confidence, beats, downbeats and drift";
  out["transients"] = transients;
  return out;
}

}  // namespace analysis
