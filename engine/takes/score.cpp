/*
 * Turns a group of takes into phrases and one row of cells per phrase. Every take is rendered to
 * mono over the same range and measured on one grid of frames, the material then sets the default
 * weights, and frames where at least half of the covering takes sound are joined into phrases for
 * judge(). The order is fixed: guessing the material needs pitch and masks, and splitting long
 * phrases needs the material. A take without audio keeps its slot, so index i means the same take
 * in the group, the tracks and the cells.
 */
#include "engine/takes/score.h"

#include <algorithm>
#include <cmath>

#include "engine/analysis/spectra.h"
#include "engine/takes/comp_compile.h"
#include "engine/takes/judge.h"
#include "engine/util/ascii.h"

namespace takes::score {

namespace {

struct Row {
  double pitch, timing, consistency, grid, consensus, unit_bars;
  const char* name;
  const char* word;
};

// Indexed by Material::value, so the rows must stay in the order of the enum.
constexpr Row k_rows[] = {{1.0, 0.6, 0.4, 0.15, 1.0, 2, "vocal", "note"},
                          {0.8, 0.8, 0.4, 0.4, 0.7, 2, "instrument", "note"},
                          {0.5, 1.0, 0.4, 0.6, 0.5, 1, "bass", "hit"},
                          {0.0, 1.0, 0.5, 0.6, 0.5, 1, "drums", "hit"}};

// Two passes of a running mean of d samples, then every d-th sample from index d - 1.
std::vector<float> decimated(const std::vector<float>& x, std::size_t d) {
  // The sum is divided by d even while fewer than d samples have gone in, so the head of the
  // result ramps up.
  std::vector<float> a = x;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<float> out(a.size());
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      sum += a[i];
      if (i >= d) sum -= a[i - d];
      out[i] = static_cast<float>(sum / static_cast<double>(d));
    }
    a = std::move(out);
  }
  std::vector<float> out;
  for (std::size_t i = d - 1; i < a.size(); i += d) out.push_back(a[i]);
  return out;
}

TakeTrack track_of(const TakeGroup& group, std::size_t i, const graph::AudioTable& assets, double rate,
                   const Frames& fr, double s0, double s1, std::size_t dec) {
  TakeTrack t;
  const Take& take = group.takes[i];
  t.samples = plan::take_mono(group, i, assets, s0, s1, rate);
  // Only frames that lie wholly inside the take count as covered: starting 0.234 s into the range
  // gives first = 24, ending at 1.007 s gives stop = 100.
  const double j = std::ceil(std::max(take.start - s0, 0.0) / k_frame);
  const double k = std::floor(std::max(take.start + take.length - s0, 0.0) / k_frame);
  const auto clampf = [&](double v) {
    return static_cast<std::size_t>(std::min(v, static_cast<double>(fr.count)));
  };
  t.first = clampf(j);
  t.stop = clampf(k);
  t.levels.assign(fr.count, 0.0);
  for (std::size_t f = 0; f < fr.count; ++f) {
    double sum = 0;
    for (std::size_t s = f * fr.hop; s < (f + 1) * fr.hop; ++s) {
      const double v = s < t.samples.size() ? t.samples[s] : 0.0;
      sum += v * v;
    }
    t.levels[f] = std::sqrt(sum / static_cast<double>(fr.hop));
  }
  // A take shorter than a frame can have stop below first (0.234 to 0.238 s gives 24 and 23); the
  // max makes that an empty range.
  std::vector<double> covered(t.levels.begin() + static_cast<std::ptrdiff_t>(t.first),
                              t.levels.begin() + static_cast<std::ptrdiff_t>(std::max(t.first, t.stop)));
  std::sort(covered.begin(), covered.end());
  const std::size_t m = covered.size();
  // The reference is the level nine tenths of the way up the sorted covered frames, index 180 of
  // 200, so a few loud peaks do not set it.
  t.ref_level = m > 0 ? std::max(covered[9 * m / 10 < m ? 9 * m / 10 : m - 1], 1e-6) : 1e-6;
  // The threshold follows the take's own loudness but stops at 1e-4: a reference of 0.2 gives
  // 0.00632, one of 0.001 gives 0.0001 and not 0.0000316.
  const double floor = std::max(t.ref_level * 0.0316, 1e-4);
  t.mask.assign(fr.count, false);
  for (std::size_t f = 0; f < fr.count; ++f) t.mask[f] = t.levels[f] > floor;
  t.usable = j < static_cast<double>(t.stop) && take.asset && assets.contains(*take.asset);
  t.pitch_sample_rate = rate;
  if (!t.usable) return t;
  for (std::uint64_t o : analysis::onsets(t.samples, static_cast<float>(rate), 1.0f))
    t.onsets.push_back(static_cast<double>(o) / rate);
  const std::vector<float> low = dec >= 2 ? decimated(t.samples, dec) : t.samples;
  const float prate = static_cast<float>(rate / static_cast<double>(dec));
  const analysis::PitchTrack track = analysis::pitch_track(low, prate);
  t.notes = analysis::notes_from_pitch(track, prate);
  t.pitch.reserve(track.hz.size());
  for (float f : track.hz)
    t.pitch.push_back(f > 0 ? static_cast<float>(12.0 * std::log2(f / 440.0) + 69.0) : 0.0f);
  t.pitch_sample_rate = prate;
  t.pitch_rate = prate / static_cast<double>(track.hop);
  return t;
}

Material in_force(const std::vector<TakeTrack>& tracks, const Frames& fr, std::string_view track_name,
                  const Options& options) {
  if (options.material) return *options.material;
  if (auto m = Material::from_track(track_name)) return *m;
  std::size_t active = 0;
  std::size_t pitched = 0;
  for (const TakeTrack& t : tracks) {
    if (!t.usable) continue;
    for (std::size_t i = 0; i < t.pitch.size(); ++i) {
      // Pitch frames and level frames run at different rates, so the index goes through seconds:
      // pitch frame 30 at 160 per second is 0.1875 s, level frame 18.
      const auto k = static_cast<std::size_t>(std::floor((static_cast<double>(i) / t.pitch_rate) / k_frame));
      if (k < fr.count && t.mask[k]) {
        ++active;
        if (t.pitch[i] > 0) ++pitched;
      }
    }
  }
  // Only drums or vocal can be guessed here. Silence counts as drums, tested first so that nothing
  // is divided by zero; 300 pitched frames of 1000 give drums, 400 give vocal.
  const bool drums = active == 0 || static_cast<double>(pitched) / static_cast<double>(active) < 0.35;
  return Material{drums ? Material::drums : Material::vocal};
}

// A weight given as negative or NaN becomes 0; it does not fall back to the material's default.
double weight(std::optional<double> given, double fallback) {
  const double w = given.value_or(fallback);
  return std::isnan(w) || w < 0 ? 0.0 : w;
}

std::vector<Phrase> phrases_of(const std::vector<bool>& consensus, const Options& options, Material material,
                               double s0, double s1) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t k = 0; k < consensus.size();) {
    if (!consensus[k]) {
      ++k;
      continue;
    }
    std::size_t b = k;
    while (b < consensus.size() && consensus[b]) ++b;
    // Pauses under 25 frames are bridged before short runs are dropped, so a brief sound near
    // another survives as part of it: 0 to 40 and 60 to 65 become 0 to 65, while 60 to 65 alone
    // would go.
    if (!runs.empty() && k - runs.back().second < 25) {
      runs.back().second = b;
    } else {
      runs.emplace_back(k, b);
    }
    k = b;
  }
  std::erase_if(runs, [](const auto& r) { return r.second - r.first < 8; });
  const auto T = [&](std::size_t x) { return s0 + static_cast<double>(x) * k_frame; };
  std::vector<Phrase> out;
  for (std::size_t j = 0; j < runs.size(); ++j) {
    Phrase p;
    p.sounds_from = T(runs[j].first);
    p.sounds_to = T(runs[j].second);
    // Neighbours meet halfway through the silence and the outer ends reach s0 and s1, so the
    // phrases cover the range without holes: sound ending at 2.0 s and resuming at 3.0 s puts the
    // border at 2.5 s.
    p.start = j == 0 ? s0 : (T(runs[j - 1].second) + T(runs[j].first)) / 2;
    p.end = j + 1 == runs.size() ? s1 : (T(runs[j].second) + T(runs[j + 1].first)) / 2;
    p.gap = j == 0 ? 0.0 : T(runs[j].first) - T(runs[j - 1].second);
    out.push_back(p);
  }
  const double unit = options.bar_seconds * material.unit_bars();
  // Written as a negation so that a NaN unit also skips the splitting.
  if (!(unit > 0.2)) return out;
  std::vector<Phrase> split;
  for (const Phrase& p : out) {
    std::vector<double> cuts;
    if (p.sounds_to - p.sounds_from > 2 * unit + 0.5) {
      // Unit lines lie on the timeline, so the origin is added to find k and taken off again. With
      // origin 0, a 4 s unit and sound from 1 to 13 s, the lines at 4 and 8 s cut at 3.985 and
      // 7.985 s; the one at 12 s is less than half a unit from the end and stops the loop.
      for (double k = std::floor((options.origin + p.sounds_from) / unit) + 1;; k += 1) {
        const double line = unit * k - options.origin;
        if (!(line < p.sounds_to - unit / 2)) break;
        if (line - 0.015 > p.sounds_from + unit / 2) cuts.push_back(line - 0.015);
      }
    }
    if (cuts.empty()) {
      split.push_back(p);
      continue;
    }
    std::vector<double> c{p.start};
    c.insert(c.end(), cuts.begin(), cuts.end());
    c.push_back(p.end);
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
      Phrase q;
      q.start = c[i];
      q.end = c[i + 1];
      q.sounds_from = i == 0 ? p.sounds_from : std::max(c[i], p.sounds_from);
      q.sounds_to = std::min(c[i + 1], p.sounds_to);
      q.gap = i == 0 ? p.gap : 0.0;
      split.push_back(q);
    }
  }
  return split;
}

}  // namespace

std::optional<Material> Material::parse(std::string_view text) {
  const std::string s = util::ascii_lower(text);
  if (s == "vox" || s == "vocal" || s == "voice" || s == "vocals") return Material{vocal};
  if (s == "keys" || s == "lead" || s == "guitar" || s == "instrument") return Material{instrument};
  if (s == "bass") return Material{bass};
  if (s == "drum" || s == "drums" || s == "percussion") return Material{drums};
  return std::nullopt;
}

// Words are matched anywhere in the name and the first list that hits wins, so the order matters:
// Bass Drum is drums, Synth Bass is bass.
std::optional<Material> Material::from_track(std::string_view track_name) {
  const std::string s = util::ascii_lower(track_name);
  const auto any = [&](std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* w) { return s.find(w) != std::string::npos; });
  };
  if (any({"kick", "snare", "drum", "hat", "tom", "perc", "overhead", "cymbal", "clap"}))
    return Material{drums};
  if (any({"bass", "sub"})) return Material{bass};
  if (any({"vox", "vocal", "voice", "sing", "bv", "choir", "rap"})) return Material{vocal};
  if (any({"gtr", "guitar", "keys", "piano", "synth", "lead", "string", "horn", "sax"}))
    return Material{instrument};
  return std::nullopt;
}

const char* Material::name() const noexcept { return k_rows[value].name; }
double Material::pitch_weight() const noexcept { return k_rows[value].pitch; }
double Material::timing_weight() const noexcept { return k_rows[value].timing; }
double Material::consistency_weight() const noexcept { return k_rows[value].consistency; }
double Material::grid_share() const noexcept { return k_rows[value].grid; }
double Material::consensus_share() const noexcept { return k_rows[value].consensus; }
double Material::unit_bars() const noexcept { return k_rows[value].unit_bars; }
const char* Material::timing_word() const noexcept { return k_rows[value].word; }

std::size_t Frames::at(double t) const noexcept {
  const double x = std::round((t - start) / k_frame);
  // Catches times before the range and NaN. A result equal to count is one past the last frame, so
  // it can serve as an end but not as an index.
  if (!(x > 0)) return 0;
  return static_cast<std::size_t>(std::min(x, static_cast<double>(count)));
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Analysis analyze(const TakeGroup& group, const graph::AudioTable& assets, std::string_view track_name,
                 const Options& options, double rate, double s0, double s1) {
  Frames fr;
  fr.start = s0;
  fr.hop = std::max<std::size_t>(static_cast<std::size_t>(std::round(rate * k_frame)), 1);
  const double span = std::max(s1 - s0, 0.0);
  fr.count = static_cast<std::size_t>(std::floor(rate * span)) / fr.hop;
  const std::size_t dec = std::max<std::size_t>(static_cast<std::size_t>(std::floor(rate / 14000)), 1);

  std::vector<TakeTrack> tracks;
  for (std::size_t i = 0; i < group.takes.size(); ++i)
    tracks.push_back(track_of(group, i, assets, rate, fr, s0, s1, dec));

  Analysis out;
  out.material = in_force(tracks, fr, track_name, options);
  out.pitch_weight = weight(options.pitch, out.material.pitch_weight());
  out.timing_weight = weight(options.timing, out.material.timing_weight());
  out.consistency_weight = weight(options.consistency, out.material.consistency_weight());

  std::vector<bool> consensus(fr.count, false);
  for (std::size_t k = 0; k < fr.count; ++k) {
    std::size_t cover = 0;
    std::size_t on = 0;
    for (const TakeTrack& t : tracks) {
      if (!t.usable || k < t.first || k >= t.stop) continue;
      ++cover;
      if (t.mask[k]) ++on;
    }
    // Half is rounded up: two of three covering takes, two of four, one of one. Without the cover
    // test a frame that no take covers would pass, since 0 >= 0.
    consensus[k] = cover > 0 && on >= (cover + 1) / 2;
  }
  out.phrases = phrases_of(consensus, options, out.material, s0, s1);

  double offset = 0;
  if (options.grid_seconds > 0) {
    std::vector<double> d;
    for (const TakeTrack& t : tracks) {
      for (double o : t.onsets) {
        const double c = s0 + o + options.origin;
        d.push_back(grid_distance(options, c));
      }
    }
    offset = median(std::move(d));
  }

  // Tracks, options and consensus are held by reference and must outlive the judge calls. The
  // initialisers follow the field order of PhraseInput; two swapped weights would still compile.
  const PhraseInput in{
      tracks, options, out.material, out.pitch_weight, out.timing_weight, out.consistency_weight,
      offset, rate,    fr,           consensus};
  for (const Phrase& p : out.phrases) {
    std::vector<Cell> cells(group.takes.size());
    judge(p, in, cells);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      if (tracks[i].usable) continue;
      cells[i].empty = true;
      cells[i].reasons = {"no audio"};
    }
    out.cells.push_back(std::move(cells));
  }
  return out;
}

}  // namespace takes::score
