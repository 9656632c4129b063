/*
 * Compares two measured profiles and words the differences as a JSON report. compare takes the
 * distance between them once and hands it to the sections that use it; each section returns its
 * own numbers and also appends sentences to a shared summary, so the order of the calls is the
 * order in which the summary reads. Tone differences come from tone_findings, which groups
 * neighbouring bands into runs and describes each with range_phrase. Differences are mix against
 * reference, so a positive one means the mix has more.
 */
#include "engine/reference/compare.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/reference/profile.h"
#include "engine/util/json_number.h"
#include "engine/util/rounding.h"

namespace reference {

namespace {

using nlohmann::json;

constexpr double k_edge_ratio = 1.122462048309373;  // 2^(1/6)

// One decimal; a value that rounds to zero reads "0.0", never "-0.0".
std::string one(double x) {
  std::string text = fmt::format("{:.1f}", x);
  if (text == "-0.0") text.erase(0, 1);
  return text;
}

struct Region {
  const char* name;
  double from, to;
};
constexpr Region k_tone_regions[] = {
    {"sub", 20, 60},          {"bass", 60, 250},         {"low_mid", 250, 500}, {"mid", 500, 2000},
    {"high_mid", 2000, 5000}, {"presence", 5000, 10000}, {"air", 10000, 20000}};
constexpr Region k_width_regions[] = {{"low", 20, 150},
                                      {"low_mid", 150, 500},
                                      {"mid", 500, 2000},
                                      {"high_mid", 2000, 8000},
                                      {"high", 8000, 20000}};

// Two significant digits, in Hz below 1 kHz and in kHz from there.
std::string value_text(double x) {
  // The step is a tenth of the value's leading power of ten: 347 has step 10 and becomes 350.
  // Raising x to at least 1 keeps the logarithm defined at 0 and below.
  const double step = std::pow(10.0, std::floor(std::log10(std::max(x, 1.0))) - 1.0);
  const double v = step * std::round(x / step);
  // The unit is chosen after rounding, so 996 becomes 1000 and reads "1 kHz", not "1000 Hz".
  if (v < 1000.0) return fmt::format("{} Hz", v);
  const double k = v / 1000.0;
  // Whole kilohertz drop the decimal: 2000 reads "2 kHz", 1234 reads "1.2 kHz". Two-digit values
  // lie at least 0.1 apart here, so the margin only absorbs floating-point error.
  if (std::fabs(k - std::round(k)) < 0.05) return fmt::format("{} kHz", std::round(k));
  return fmt::format("{:.1f} kHz", k);
}

std::string without_unit(std::string text) {
  // The leading space is part of the unit, so " Hz" does not match the end of "2 kHz".
  for (const char* unit : {" kHz", " Hz"}) {
    const std::string u = unit;
    if (text.size() > u.size() && text.ends_with(u)) return text.substr(0, text.size() - u.size());
  }
  return text;
}

// Mix minus reference per band, over the bands both spectra have. `valid` is resized to match and
// marks the bands where both sides are above -60 dB. The difference is filled in for the other
// bands too, so callers must check the flag before using it.
std::vector<double> differences(const Profile& mix, const Profile& ref, std::vector<char>& valid) {
  const std::size_t n = std::min(mix.spectrum_db.size(), ref.spectrum_db.size());
  std::vector<double> d(n, 0.0);
  valid.assign(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    valid[k] = mix.spectrum_db[k] > -60.0f && ref.spectrum_db[k] > -60.0f;
    d[k] = static_cast<double>(mix.spectrum_db[k]) - static_cast<double>(ref.spectrum_db[k]);
  }
  return d;
}

// A band without a frequency gets 0, which lies below every region and is therefore counted in
// none.
double band_hz(const Profile& p, std::size_t k) { return k < p.band_hz.size() ? p.band_hz[k] : 0.0; }

json floats(const std::vector<float>& v) {
  json a = json::array();
  for (float x : v) a.push_back(num(x));
  return a;
}

// Side and mid of one profile's bands within a region, from their levels and widths.
bool region_width(const Profile& p, const Region& r, double& level) {
  double side = 0.0, mid = 0.0;
  const std::size_t n = std::min({p.band_hz.size(), p.spectrum_db.size(), p.width_db.size()});
  for (std::size_t k = 0; k < n; ++k) {
    const double f = p.band_hz[k];
    // The upper edge is exclusive, so a band on the border of two regions counts once. The negated
    // tests also skip values that are not a number.
    if (!(f >= r.from && f < r.to) || !(p.spectrum_db[k] >= -70.0f)) continue;
    // The width is the side-to-mid ratio q in decibels, and the band's power is split in that
    // ratio. At 0 dB each gets half; at -10 dB a power of 1.1 splits into 0.1 side and 1.0 mid.
    // Adding powers lets loud bands weigh more than an average of the widths would.
    const double power = std::pow(10.0, p.spectrum_db[k] / 10.0), q = std::pow(10.0, p.width_db[k] / 10.0);
    side += power * q / (1.0 + q);
    mid += power / (1.0 + q);
  }
  // No band of the region was loud enough to count, and `level` stays untouched; callers leave the
  // region out.
  if (!(mid > 0.0)) return false;
  const double ratio = side / mid;
  // A ratio of practically zero skips the logarithm, and the clamp then brings it to -60, the
  // value that stands for mono.
  level = std::clamp(ratio <= 1e-30 ? -300.0 : 10.0 * std::log10(ratio), -60.0, 20.0);
  return true;
}

}  // namespace

// The open-ended phrases are tried first, since a range that reaches an end of the spectrum names
// only its other edge. Otherwise 200 to 400 reads "at 200–400 Hz" and 1000 to 4000 "at 1–4 kHz",
// with the unit given once. Across 1 kHz both units stay, as in "at 500 Hz–2 kHz".
std::string range_phrase(double lo, double hi) {
  if (lo <= 32.0 && hi >= 15000.0) return "across the whole range";
  if (lo <= 32.0) return "below " + value_text(hi);
  if (hi >= 15000.0) return "above " + value_text(lo);
  std::string a = value_text(lo);
  if (lo >= 1000.0 || hi < 1000.0) a = without_unit(a);
  return "at " + a + "\u2013" + value_text(hi);
}

// Smooths the band differences, collects runs of bands that deviate in the same direction, keeps
// the five weightiest and returns them from low to high frequency. Smoothing decides only where a
// run lies; its reported size comes from the unsmoothed differences. An empty result means no
// stretch stood out.
std::vector<ToneFinding> tone_findings(const Profile& mix, const Profile& ref) {
  std::vector<char> valid;
  const std::vector<double> d = differences(mix, ref, valid);
  const std::size_t n = d.size();
  std::vector<double> s(n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    // An invalid band keeps a smoothed value of 0, so it ends any run that reaches it.
    if (!valid[k]) continue;
    double sum = 0.0;
    int count = 0;
    // The average covers the band and its direct neighbours, shortened at both ends of the
    // spectrum. A lone 3 dB deviation among zeros shrinks to 1 dB and is passed over; a lone 6 dB
    // one becomes 2 dB in three bands and forms a run.
    for (std::size_t j = k == 0 ? 0 : k - 1; j <= std::min(k + 1, n - 1); ++j) {
      if (!valid[j]) continue;
      sum += d[j];
      ++count;
    }
    // The band itself is valid at this point, so the count is at least 1.
    s[k] = sum / count;
  }
  struct Run {
    std::size_t first, last;
    double mean, rank;
  };
  std::vector<Run> runs;
  for (std::size_t k = 0; k < n;) {
    // Written as a negation so that a value that is not a number is skipped as well.
    if (!(std::fabs(s[k]) >= 1.5)) {
      ++k;
      continue;
    }
    std::size_t i = k + 1;
    while (i < n && std::fabs(s[i]) >= 1.5 && (s[i] > 0.0) == (s[k] > 0.0)) ++i;
    double sum = 0.0;
    for (std::size_t j = k; j < i; ++j) sum += d[j];
    const double count = static_cast<double>(i - k);
    // The square root lets breadth count, but less than size: 2 dB over nine bands ranks 6, ahead
    // of 5 dB in one band. For the run around a lone 6 dB band the mean is (0 + 6 + 0) / 3 = 2.
    runs.push_back({k, i - 1, sum / count, std::fabs(sum / count) * std::sqrt(count)});
    k = i;
  }
  // The sort is stable, so of equally ranked runs the lower one survives the cut to five.
  std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.rank > b.rank; });
  if (runs.size() > 5) runs.resize(5);
  // Back to frequency order, which is also the order of the sentences in the summary.
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.first < b.first; });

  std::vector<ToneFinding> out;
  for (const Run& r : runs) {
    // The run reaches a sixth of an octave beyond its outer band centres. A single band at 1000 Hz
    // spans about 891 to 1122 Hz and reads "at 890 Hz–1.1 kHz".
    const double lo = band_hz(mix, r.first) / k_edge_ratio, hi = band_hz(mix, r.last) * k_edge_ratio;
    // The geometric mean is the middle on a logarithmic frequency axis, and it picks the wording:
    // below 500 Hz weight, below 4 kHz presence, above that brightness.
    const double centre = std::sqrt(lo * hi);
    const bool more = r.mean > 0.0;
    const char* word = centre < 500.0    ? (more ? "heavier" : "lighter")
                       : centre < 4000.0 ? (more ? "more forward" : "more recessed")
                                         : (more ? "brighter" : "darker");
    out.push_back(
        {lo, hi, r.mean, "mix is " + one(std::fabs(r.mean)) + " dB " + word + " " + range_phrase(lo, hi)});
  }
  return out;
}

namespace {

// Each section below pushes its finding onto the report's summary and returns its own part of
// the report.

// Loudness.
json loudness_section(const Profile& mix, const Profile& ref, const Distance& dist, json& summary) {
  const double x = dist.loudness_lu;
  // Less than half a LU either way counts as a match, and then only the mix's own figure is
  // printed.
  const std::string loud_text =
      std::fabs(x) < 0.5 ? "loudness matches the reference (" + one(mix.integrated_lufs) + " LUFS)"
                         : "mix is " + one(std::fabs(x)) + " LU " + (x > 0.0 ? "louder" : "quieter") +
                               " than the reference (" + one(mix.integrated_lufs) + " vs " +
                               one(ref.integrated_lufs) + " LUFS)";
  summary.push_back(loud_text);
  return {{"mix_lufs", util::finite_or_null(mix.integrated_lufs)},
          {"reference_lufs", util::finite_or_null(ref.integrated_lufs)},
          {"difference_lu", util::rounded(x, 1)},
          {"mix_true_peak_dbtp", util::finite_or_null(mix.true_peak_dbtp)},
          {"reference_true_peak_dbtp", util::finite_or_null(ref.true_peak_dbtp)},
          {"mix_short_term_max_lufs", util::finite_or_null(mix.short_term_max_lufs)},
          {"reference_short_term_max_lufs", util::finite_or_null(ref.short_term_max_lufs)},
          {"finding", loud_text}};
}

// Dynamics.
json dynamics_section(const Profile& mix, const Profile& ref, json& summary) {
  // Positive when the mix has the larger peak-to-average distance: crests of 12 and 9 dB give 3,
  // worded as "3.0 dB more dynamic". Differences under 1.5 dB are called the same.
  const double c = mix.crest_db - ref.crest_db;
  std::string dyn_text;
  if (std::fabs(c) < 1.5) {
    dyn_text =
        "peak-to-average is about the same (" + one(mix.crest_db) + " vs " + one(ref.crest_db) + " dB crest)";
  } else if (c > 0.0) {
    dyn_text = "mix is " + one(c) + " dB more dynamic (crest " + one(mix.crest_db) + " vs " +
               one(ref.crest_db) +
               " dB): the reference is more compressed / limited, which is part of why it sounds denser";
  } else {
    // The sign is flipped because the wording already carries the direction.
    dyn_text = "mix is " + one(-c) + " dB more squashed than the reference (crest " + one(mix.crest_db) +
               " vs " + one(ref.crest_db) + " dB)";
  }
  // Independent of the crest verdict: a loudness range at least 2 LU apart is appended to
  // whichever sentence was chosen.
  if (std::fabs(mix.loudness_range_lu - ref.loudness_range_lu) >= 2.0) {
    dyn_text +=
        "; loudness range " + one(mix.loudness_range_lu) + " vs " + one(ref.loudness_range_lu) + " LU";
  }
  summary.push_back(dyn_text);
  return {{"mix_crest_db", util::finite_or_null(mix.crest_db)},
          {"reference_crest_db", util::finite_or_null(ref.crest_db)},
          {"crest_difference_db", util::rounded(c, 1)},
          {"mix_loudness_range_lu", util::finite_or_null(mix.loudness_range_lu)},
          {"reference_loudness_range_lu", util::finite_or_null(ref.loudness_range_lu)},
          {"finding", dyn_text}};
}

// Tone.
json tone_section(const Profile& mix, const Profile& ref, const Distance& dist, json& summary) {
  std::vector<char> valid;
  // The same differences tone_findings works from, here unsmoothed for the region averages and the
  // band list.
  const std::vector<double> d = differences(mix, ref, valid);
  const std::vector<ToneFinding> found = tone_findings(mix, ref);
  json findings = json::array();
  for (const ToneFinding& f : found) {
    findings.push_back({{"from_hz", util::finite_or_null(std::round(f.from_hz))},
                        {"to_hz", util::finite_or_null(std::round(f.to_hz))},
                        {"difference_db", util::rounded(f.difference_db, 1)},
                        {"text", f.text}});
    summary.push_back(f.text);
  }
  // Without findings one sentence still goes to the summary, so tone is never passed over in
  // silence.
  if (found.empty()) {
    summary.push_back("tonal balance is close to the reference (" + one(dist.tone_rms_db) +
                      " dB RMS across the bands)");
  }
  json tone_regions = json::array();
  // Each region gets the plain average of its valid bands, placed by the mix's band frequencies. A
  // region without a valid band is left out instead of being reported as 0. A band at exactly 250
  // Hz belongs to "low_mid", not "bass".
  for (const Region& r : k_tone_regions) {
    double sum = 0.0;
    int count = 0;
    for (std::size_t k = 0; k < d.size(); ++k) {
      const double f = band_hz(mix, k);
      if (!valid[k] || !(f >= r.from && f < r.to)) continue;
      sum += d[k];
      ++count;
    }
    if (count == 0) continue;
    tone_regions.push_back({{"region", r.name},
                            {"from_hz", util::finite_or_null(r.from)},
                            {"to_hz", util::finite_or_null(r.to)},
                            {"difference_db", util::rounded(sum / count, 1)}});
  }
  json diff_list = json::array();
  // Invalid bands become null, not gaps, so that entry k keeps referring to band k.
  for (std::size_t k = 0; k < d.size(); ++k) diff_list.push_back(valid[k] ? util::rounded(d[k], 1) : json());
  return {{"note",
           "spectra are compared at equal loudness, so these are tone differences only; positive = "
           "the mix has more there"},
          {"findings", std::move(findings)},
          {"regions", std::move(tone_regions)},
          {"band_hz", floats(mix.band_hz)},
          {"difference_db", std::move(diff_list)},
          {"mix_db", floats(mix.spectrum_db)},
          {"reference_db", floats(ref.spectrum_db)},
          {"rms_db", util::rounded(dist.tone_rms_db, 2)},
          {"max_db", util::rounded(dist.tone_max_db, 2)}};
}

// Width.
json width_section(const Profile& mix, const Profile& ref, const Distance& dist, json& summary) {
  const double w = dist.width_db, m = mix.width_overall_db, rw = ref.width_overall_db;
  std::string width_text;
  // Tested first, because a mono mix against a stereo reference would otherwise just read as
  // "narrower". The gap between -45 and -40 leaves borderline pairs to the ordinary wording.
  if (m < -45.0 && rw > -40.0) {
    width_text =
        "mix is mono (no side content) while the reference is stereo: width has to come from the arrangement "
        "(double tracks, stereo effects), not from a widener";
  } else if (std::fabs(w) < 1.5) {
    // The ratio is negated for this phrase: -12 reads "side 12.0 dB under mid".
    width_text = "stereo width is close to the reference (side " + one(-m) + " dB under mid)";
  } else {
    width_text = "mix is " + one(std::fabs(w)) + " dB " + (w > 0.0 ? "wider" : "narrower") +
                 " than the reference above 150 Hz (side/mid " + one(m) + " vs " + one(rw) + " dB)";
  }
  summary.push_back(width_text);
  json width_regions = json::array(), width_findings = json::array();
  for (const Region& r : k_width_regions) {
    double a = 0.0, b = 0.0;
    // Both profiles need a usable level in the region, otherwise there is nothing to subtract.
    if (!region_width(mix, r, a) || !region_width(ref, r, b)) continue;
    // Rounded before the threshold test, so the wording agrees with the number in the report: 2.96
    // becomes 3.0 and counts as a finding.
    const double diff = util::round_to(a - b, 1);
    width_regions.push_back({{"region", r.name},
                             {"from_hz", util::finite_or_null(r.from)},
                             {"to_hz", util::finite_or_null(r.to)},
                             {"mix_side_db", util::rounded(a, 1)},
                             {"reference_side_db", util::rounded(b, 1)},
                             {"difference_db", util::finite_or_null(diff)}});
    // The lowest region is listed with its numbers but gets no sentence; low_end_section words the
    // bottom end. These sentences stay within this section, and the summary receives only the
    // overall width text.
    if (std::fabs(diff) >= 3.0 && std::string_view(r.name) != "low") {
      width_findings.push_back("mix is " + one(std::fabs(diff)) + " dB " +
                               (diff >= 0.0 ? "wider" : "narrower") + " " + range_phrase(r.from, r.to));
    }
  }
  return {{"note", "side over mid in dB; higher = wider, -60 = mono"},
          {"mix_side_db", util::finite_or_null(m)},
          {"reference_side_db", util::finite_or_null(rw)},
          {"difference_db", util::rounded(w, 1)},
          {"mix_correlation", util::finite_or_null(mix.correlation_overall)},
          {"reference_correlation", util::finite_or_null(ref.correlation_overall)},
          {"regions", std::move(width_regions)},
          {"findings", std::move(width_findings)},
          {"band_hz", floats(mix.band_hz)},
          {"mix_db", floats(mix.width_db)},
          {"reference_db", floats(ref.width_db)},
          {"finding", width_text}};
}

// Low end.
json low_end_section(const Profile& mix, const Profile& ref, const Distance& dist, json& summary) {
  const double e = dist.low_end_side_db, lm = mix.low_side_db, lr = ref.low_side_db;
  std::string low_text;
  // Two low ends that are both below -20 dB count as mono however far apart they are, so this test
  // must come before those on the difference.
  if (lm < -20.0 && lr < -20.0) {
    low_text = "low end is mono in both";
  } else if (e >= 4.0) {
    // From 4 dB upwards the mix is the wider one at the bottom. The mirrored case below takes -4
    // and less, and anything between is called close.
    low_text = "mix has " + one(e) + " dB more side content below 120 Hz than the reference (side/mid " +
               one(lm) + " vs " + one(lr) + " dB): the reference keeps its low end centred";
  } else if (e <= -4.0) {
    low_text = "mix's low end is more mono than the reference (side/mid " + one(lm) + " vs " + one(lr) +
               " dB below 120 Hz)";
  } else {
    low_text = "low-end width is close to the reference (side/mid " + one(lm) + " vs " + one(lr) +
               " dB below 120 Hz)";
  }
  summary.push_back(low_text);
  return {{"below_hz", 120.0},
          {"mix_side_db", util::finite_or_null(lm)},
          {"reference_side_db", util::finite_or_null(lr)},
          {"difference_db", util::rounded(e, 1)},
          {"mix_correlation", util::finite_or_null(mix.low_correlation)},
          {"reference_correlation", util::finite_or_null(ref.low_correlation)},
          {"finding", low_text}};
}

}  // namespace

json compare(const Profile& mix, const Profile& ref) {
  const Distance dist = distance(mix, ref);
  // Filled by the sections while the report is being built, so it can be moved into the report
  // only after the last of them has run.
  json summary = json::array();
  json report;
  // Separate statements fix the order of the summary's sentences. The report's own keys do not
  // depend on it, as this JSON type keeps object keys sorted.
  report["loudness"] = loudness_section(mix, ref, dist, summary);
  report["dynamics"] = dynamics_section(mix, ref, summary);
  report["tone"] = tone_section(mix, ref, dist, summary);
  report["width"] = width_section(mix, ref, dist, summary);
  report["low_end"] = low_end_section(mix, ref, dist, summary);
  report["summary"] = std::move(summary);
  report["distance"] = dist.json();
  return report;
}

}  // namespace reference
