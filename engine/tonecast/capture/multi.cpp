/*
 * Joins isolated regions into one target and builds an excitation from its spans. merge isolates
 * the regions that still need it, drops the unusable ones and sorts by weight, so that the front
 * region sets the reference for loudness and thinning; then it appends each to the signal, the
 * block mask and, where possible, the DI. These stay in step because a region starts on a block
 * boundary, while its span leaves out the padding. excitation replays the spans that are long
 * enough through excite::from_target and joins the results.
 */
#include "engine/tonecast/capture/multi.h"

#include <algorithm>
#include <cmath>

#include "engine/tonecast/capture/excite_target.h"
#include "engine/tonecast/capture/rate.h"

namespace tonecast::multi {
namespace {

constexpr std::size_t k_room = 1920000;  // 40 seconds at 48 kHz
constexpr std::size_t k_block = 512;

struct Pair {
  isolate::Isolated iso;
  float weight;
  std::optional<std::vector<float>> di;
};

// Whether any block of the isolation is active.
bool any_active(const isolate::Isolated& iso) {
  return std::any_of(iso.active.begin(), iso.active.end(), [](std::uint8_t m) { return (m & 1) != 0; });
}

// Mean square over the active blocks only, in decibels, so that pauses do not pull a region's
// level down. Bit 0 of a mask entry marks an active block; with none the level is -200.
float usable_level_db(const isolate::Isolated& iso) {
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t b = 0; b < iso.active.size(); ++b) {
    if ((iso.active[b] & 1) == 0) continue;
    for (std::size_t i = b * k_block; i < std::min((b + 1) * k_block, iso.signal.size()); ++i) {
      sum += double(iso.signal[i]) * iso.signal[i];
      ++count;
    }
  }
  if (!any_active(iso)) return -200;
  return float(10 * std::log10(std::max(sum / double(std::max<std::size_t>(count, 1)), 1e-20)));
}

bool weight_before(const Pair& a, const Pair& b) {
  // Highest first in the total order of floats (+0 above -0), but NaN weights last: a NaN
  // reference weight would thin every region away.
  const bool an = std::isnan(a.weight), bn = std::isnan(b.weight);
  if (an || bn) return !an && bn;
  if (a.weight == b.weight) return !std::signbit(a.weight) && std::signbit(b.weight);
  return a.weight > b.weight;
}

std::string whole(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

}  // namespace

bool usable(const isolate::Isolated& iso) { return iso.signal.size() >= 24000 && any_active(iso); }

std::vector<Weighted> keep_usable(std::vector<Weighted> entries) {
  std::erase_if(entries, [](const Weighted& e) { return !usable(e.first); });
  return entries;
}

std::vector<std::string> descriptions(const std::vector<Weighted>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const Weighted& e : entries) out.push_back(e.first.mode);
  return out;
}

util::Result<Merged> merge(isolate::Isolated own, Regions regions, bool bass, isolate::Option mode,
                           float rate, std::optional<std::vector<float>> first_di) {
  // With nothing to merge, the job's own isolation passes through untouched: no spans, no level
  // change, no thinning, and `first_di` is not handed back.
  if (regions.entries.empty() && !regions.first) return Merged{std::move(own), {}, std::nullopt};
  const std::string word = bass ? "bass" : "guitar";
  std::vector<Pair> pairs;
  isolate::Isolated first = regions.first ? std::move(*regions.first) : std::move(own);
  const float fw = regions.first_weight > 0 ? regions.first_weight : first.confidence;
  pairs.push_back({std::move(first), fw, std::move(first_di)});
  for (RegionInput& e : regions.entries) {
    isolate::Isolated iso;
    std::optional<std::vector<float>> di;
    // Each region is cut to its first 30 seconds at the source rate, before resampling: 1323000
    // samples at 44100 Hz. Regions that arrive already isolated are not cut here.
    const std::size_t cut = static_cast<std::size_t>(std::floor(double(rate) * 30));
    if (e.isolated) {
      iso = std::move(*e.isolated);
      di = std::move(e.di);
    } else {
      if (e.di) di = job::to_48k(std::span(*e.di).first(std::min(e.di->size(), cut)), rate);
      const auto l = job::to_48k(std::span(e.left).first(std::min(e.left.size(), cut)), rate);
      const auto r = job::to_48k(std::span(e.right).first(std::min(e.right.size(), cut)), rate);
      iso = isolate::isolate(l, r, bass,
                             mode == isolate::Option::None ? isolate::Option::None : isolate::Option::Auto,
                             job::k_rate);
    }
    const float w = e.weight > 0 ? e.weight : iso.confidence;
    pairs.push_back({std::move(iso), w, std::move(di)});
  }
  // Runs before the sort, so the front region, which serves as the reference below, is known to
  // have an active block.
  std::erase_if(pairs, [](const Pair& p) { return !usable(p.iso); });
  if (pairs.empty()) return util::fail("none of the regions holds any " + word + " to capture");
  std::stable_sort(pairs.begin(), pairs.end(), weight_before);

  const float l_ref = usable_level_db(pairs.front().iso);
  // The lower bound keeps the division in the thinning step away from zero.
  const float w_ref = std::max(pairs.front().weight, 0.001f);
  Merged m;
  isolate::Isolated& out = m.isolated;
  // The DIs follow their regions sample for sample, so a merged target keeps its true pair.
  const bool with_di =
      std::all_of(pairs.begin(), pairs.end(), [](const Pair& p) { return p.di.has_value(); });
  // One region without a DI, even one that finds no room later, leaves the whole merge without a
  // DI.
  std::vector<float> di_out;
  out.notes.clear();
  out.seconds = 0;
  std::size_t N = 0, merged = 0;
  double sum_c = 0, sum_cc = 0;
  std::array<double, 60> sum_w{};
  for (const Pair& p : pairs) {
    // A further region needs at least 48000 samples of room. As the regions come in order of
    // weight, those left out are the lowest weighted.
    if (N + 48000 > k_room) break;
    const std::size_t take = std::min(p.iso.signal.size(), k_room - N);
    // A region at -32 dB against a reference of -20 dB is raised by 12 dB, a factor of about 3.98.
    // The clamp keeps a very quiet region from being raised by more than 24 dB.
    const float gain = std::pow(10.0f, std::clamp(l_ref - usable_level_db(p.iso), -24.0f, 24.0f) / 20.0f);
    const std::size_t at = out.signal.size();
    for (std::size_t i = 0; i < take; ++i) out.signal.push_back(p.iso.signal[i] * gain);
    // A linear fade at both ends keeps the joins from clicking. A usable region has at least 24000
    // samples, so the full 480 apply.
    const std::size_t f = std::min<std::size_t>(take / 2, 480);
    for (std::size_t k = 0; k < f; ++k) {
      out.signal[at + k] *= float(k) / 480.0f;
      out.signal[at + take - 1 - k] *= float(k) / 480.0f;
    }
    if (with_di) {
      // The DI gets the region's length and fades but not its gain; where it is shorter than the
      // region, zeros fill the rest and keep later regions aligned.
      for (std::size_t i = 0; i < take; ++i) di_out.push_back(i < p.di->size() ? (*p.di)[i] : 0.0f);
      for (std::size_t k = 0; k < f; ++k) {
        di_out[at + k] *= float(k) / 480.0f;
        di_out[at + take - 1 - k] *= float(k) / 480.0f;
      }
    }
    // Pads to the block grid so that the next region's mask entries line up with its samples:
    // 24000 samples become 47 blocks, or 24064.
    out.signal.resize((out.signal.size() + k_block - 1) / k_block * k_block, 0.0f);
    if (with_di) di_out.resize(out.signal.size(), 0.0f);
    m.spans.emplace_back(N, N + take);
    N = out.signal.size();
    ++merged;

    const std::size_t entries = (take + k_block - 1) / k_block;
    std::vector<std::uint8_t> mask(entries, 0);
    for (std::size_t b = 0; b < entries; ++b) mask[b] = b < p.iso.active.size() ? (p.iso.active[b] & 1) : 0;
    // The last two blocks hold the fade-out and the padding, so they must not count as usable
    // sound.
    for (std::size_t b = entries >= 2 ? entries - 2 : 0; b < entries; ++b) mask[b] = 0;
    // Regions of lower weight keep fewer blocks. At half the reference weight this is 0.5 ^ 1.5 =
    // 0.354; the lower bound of 0.25 still keeps every fourth group.
    const float thin = std::clamp(std::pow(p.weight / w_ref, 1.5f), 0.25f, 1.0f);
    float a = 0;
    // Works in groups of 93 blocks, just under a second. The accumulator keeps a group each time
    // it reaches 1: with 0.354 it runs 0.354, 0.707, 1.061, so the third group is the first one
    // kept. The audio stays in place; only the mask is cleared.
    for (std::size_t g = 0; g < entries; g += 93) {
      a += thin;
      if (a >= 1) {
        a -= 1;
      } else {
        for (std::size_t b = g; b < std::min(g + 93, entries); ++b) mask[b] = 0;
      }
    }
    const std::size_t U = std::size_t(std::count(mask.begin(), mask.end(), std::uint8_t(1)));
    out.seconds += float(U) * 512.0f / 48000.0f;
    out.active.insert(out.active.end(), mask.begin(), mask.end());
    for (const std::string& note : p.iso.notes)
      if (!note.starts_with("Only ") &&
          std::find(out.notes.begin(), out.notes.end(), note) == out.notes.end())
        out.notes.push_back(note);
    // Trust and confidence are averaged by weight times the blocks left after thinning, so a long
    // or clean region counts for more.
    const double c = double(p.weight) * double(U);
    sum_c += c;
    sum_cc += c * p.iso.confidence;
    for (std::size_t i = 0; i < 60 && i < p.iso.trust.size(); ++i) sum_w[i] += c * p.iso.trust[i];
  }
  out.trust.fill(0.0f);
  for (std::size_t i = 0; i < 60; ++i) out.trust[i] = float(sum_w[i] / std::max(sum_c, 1e-9));
  out.confidence = float(sum_cc / std::max(sum_c, 1e-9));
  // With 5.2 usable seconds the note reports 5 s and asks for another 3, since 2.8 is rounded up.
  if (out.seconds < 8) {
    out.notes.push_back(whole(std::round(out.seconds)) + " s of usable " + word +
                        " across the regions; add another " +
                        whole(std::ceil(std::max(8.0f - out.seconds, 1.0f))) +
                        " s or so for a better match (about 8 s is where more stops helping).");
  }
  if (with_di) m.di = std::move(di_out);
  out.mode = merged > 1 ? std::to_string(merged) + " regions (" + pairs.front().iso.mode + ")"
                        : pairs.front().iso.mode;
  return m;
}

excite::Excitation excitation(const std::vector<float>& target,
                              const std::vector<std::pair<std::size_t, std::size_t>>& spans, bool bass,
                              const std::optional<excite::Register>& reg) {
  excite::Excitation out;
  std::size_t c = 0;
  for (const auto& [start, end] : spans) {
    const std::size_t len = end - start;
    // The total is capped at 1152000 samples, 24 seconds at 48 kHz, and a span gives at most 14 of
    // them. Two spans of 20 seconds give 14 and then the remaining 10; a share under 1.5 seconds
    // is skipped.
    const std::size_t g = std::min(len, 1152000 - c);
    if (g < 72000) continue;
    const std::size_t n = std::min<std::size_t>(g, 672000);
    excite::Excitation e = excite::from_target(
        std::span(target).subspan(start, std::min(n, target.size() - start)), bass, reg, job::k_rate);
    // A replay of another length would shift everything after it, so it is dropped before `c`
    // moves.
    if (e.audio.size() != n) continue;
    for (excite::Segment s : e.segments) {
      // Segment starts count from their own span; adding `c` makes them positions in the joined
      // audio.
      s.start += c;
      out.segments.push_back(s);
    }
    out.audio.insert(out.audio.end(), e.audio.begin(), e.audio.end());
    c += n;
  }
  if (out.segments.empty()) return excite::built_in(bass, reg, job::k_rate);
  // One gain for the joined audio brings its active level to -24 dB and keeps the balance between
  // regions: a level of -18 dB is halved.
  const float gain = std::pow(10.0f, (-24 - excite::active_rms_db(out.audio)) / 20);
  for (float& v : out.audio) v *= gain;
  out.label = "built-in";
  return out;
}

}  // namespace tonecast::multi
