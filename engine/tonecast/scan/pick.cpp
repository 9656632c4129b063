/*
 * Decides which parts of a scanned song a capture should use and turns regions of a stereo mix
 * into isolated 48 kHz mono. Picking ranks a candidate's stretches and trims them to time limits.
 * Building the capture input checks each region, steers a beam to its angle, isolates the result
 * and gathers the parts with their weights, the first one kept apart from the rest. One bad region
 * fails the whole call, so a caller gets no partial input.
 */
#include "engine/tonecast/scan/pick.h"

#include <algorithm>
#include <cmath>

#include "engine/media/resample.h"
#include "engine/util/ascii.h"
#include "engine/util/rounding.h"
#include "fmt/format.h"

namespace tonecast::song {
namespace {

std::vector<float> to_48k(std::vector<float> x, float rate) {
  // A rate within 1 Hz of 48 kHz counts as equal and skips the resampler.
  if (std::fabs(rate - 48000.0f) <= 1.0f) return x;
  auto out = media::resample({std::move(x)}, rate, 48000.0);
  return std::move(out.front());
}

}  // namespace

void drop_taken_from_notes(std::vector<std::string>& notes) {
  std::erase_if(notes, [](const std::string& n) { return n.starts_with("Taken from"); });
}

// The pointer refers into the scan result, so it holds only while that result lives and its
// candidate list stays unchanged.
const Candidate* find_candidate(const ScanResult& r, std::string_view id) {
  const std::string_view want = util::trim_ascii(id);
  for (const Candidate& c : r.candidates)
    if (util::ascii_equal_ci(c.id, want)) return &c;
  return nullptr;
}

util::Result<std::vector<Pick>> pick(const ScanResult& r, std::string_view id, double longest, double most) {
  const Candidate* c = find_candidate(r, id);
  if (c == nullptr) {
    // Every id of the scan, so the caller can ask again with one that exists.
    std::string ids;
    for (const Candidate& other : r.candidates) ids += (ids.empty() ? "" : ", ") + other.id;
    return util::fail(fmt::format("no candidate '{}' in the last scan (it has: {})", id, ids));
  }
  std::vector<std::size_t> order = c->stretches;
  // The added 0.5 lets a stretch with no info still rank by its confidence. Confidence 0.8 with
  // info 0.2 scores 0.56 and falls behind confidence 0.6 with info 0.6 at 0.66.
  const auto score = [&r](std::size_t i) {
    return double(r.stretches[i].confidence) * (double(r.stretches[i].info) + 0.5);
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return score(a) > score(b); });
  // Measured against the first stretch in rank order, which need not be the one with the highest
  // confidence.
  const float threshold = order.empty() ? 0.0f : 0.6f * r.stretches[order[0]].confidence;
  std::vector<Pick> out;
  double taken = 0;
  for (std::size_t i : order) {
    const Stretch& s = r.stretches[i];
    // Once 8 s are taken, weaker stretches are skipped rather than ending the loop, since the
    // order follows the score and a later stretch can have more confidence.
    if (taken >= 8 && s.confidence < threshold) continue;
    const double room = std::min(longest, most - taken);
    // The room cannot grow again as more is taken, so nothing after this point could fit. With
    // either limit under 2 s the list stays empty and the call fails below.
    if (room < 2) break;
    Pick p{s.start, s.end, s.angle, std::max(s.confidence, 0.05f)};
    // Too long a stretch is cut to the window with the highest summed purity. With per-second
    // values 0.2, 0.9, 0.9, 0.1 and 2.5 s of room, u is 2, the sums are 1.1, 1.8 and 1.0, and the
    // pick starts 1 s into the stretch and lasts 2.5 s.
    if (s.end - s.start > room) {
      const std::size_t u = std::max<std::size_t>(std::size_t(std::floor(room)), 1);
      std::size_t k = 0;
      if (s.per_second.size() > u) {
        double best = -1e300;
        for (std::size_t j = 0; j + u <= s.per_second.size(); ++j) {
          double sum = 0;
          for (std::size_t q = j; q < j + u; ++q) sum += s.per_second[q];
          // On equal sums the later window wins.
          if (sum >= best) {
            best = sum;
            k = j;
          }
        }
      }
      p.start = s.start + double(k);
      p.end = std::min(p.start + room, s.end);
    }
    taken += p.end - p.start;
    out.push_back(p);
  }
  if (out.empty())
    return util::fail(fmt::format("candidate {} has no stretch long enough to capture", c->id));
  return out;
}

Extracted extract_with(std::span<const float> left, std::span<const float> right, bool bass,
                       const CaptureOptions& options, float rate, float angle) {
  Extracted e;
  e.beam = stereo::beam(left, right, bass, rate, angle);
  auto mono = to_48k(stereo::apply(left, right, e.beam.fft_len, stereo::plain_beam(e.beam)), rate);
  e.isolated = isolate::isolate(mono, mono, bass, isolate::Option::Auto, 48000);
  // The masked beam is a second attempt for material the plain beam did not leave exposed, and its
  // isolation replaces the first one. The mode must be compared before the position text is added
  // to it below.
  if (options.refine && e.isolated.mode != "exposed") {
    auto masked = to_48k(
        stereo::apply(left, right, e.beam.fft_len, stereo::masked_beam(e.beam, options.width, options.floor)),
        rate);
    e.isolated = isolate::isolate(masked, masked, bass, isolate::Option::Auto, 48000);
  }
  const std::string word(pan_word(pan_of(angle)));
  // An angle of π/4 reads "exposed, centre", or "centre of the stereo picture + " and the
  // isolation's own mode.
  e.isolated.mode = e.isolated.mode == "exposed" ? "exposed, " + word
                                                 : word + " of the stereo picture + " + e.isolated.mode;
  drop_taken_from_notes(e.isolated.notes);
  return e;
}

util::Result<CaptureInput> capture_input_with(std::span<const float> left, std::span<const float> right,
                                              bool bass, const std::vector<CaptureRegion>& regions,
                                              std::optional<std::vector<float>> di, float rate,
                                              std::string rig_name, std::string source_name,
                                              const CaptureOptions& options) {
  const std::size_t n = std::min(left.size(), right.size());
  const auto second = std::size_t(std::floor(rate));
  const auto longest = std::size_t(std::floor(30.0f * rate));
  if (regions.empty()) return util::fail("nothing to capture from");
  // NaN and negative times become 0, and times past the end become n. The comparison comes before
  // the cast because converting a huge or infinite double to an integer is undefined.
  const auto index = [n, rate](double t) {
    const double v = std::isnan(t) ? 0.0 : std::floor(std::max(t, 0.0) * rate);
    return std::min<std::size_t>(n, v >= double(n) ? n : std::size_t(v));
  };
  std::vector<RegionPart> done;
  for (const CaptureRegion& reg : regions) {
    const std::size_t s = index(reg.start);
    std::size_t e = index(reg.end);
    // This also catches regions whose end lies before their start. The 30 s cap comes afterwards
    // and shortens a long region instead of refusing it.
    if (e < s + second)
      return util::fail(
          fmt::format("the region {:.2f}-{:.2f} s is outside the audio or shorter than a second",
                      util::round_to(reg.start, 2), util::round_to(reg.end, 2)));
    e = std::min(e, s + longest);
    auto x = extract_with(left.subspan(s, e - s), right.subspan(s, e - s), bass, options, rate, reg.angle);
    done.push_back({std::move(x.isolated), reg.weight});
  }
  CaptureInput in;
  // Copied before the first isolation is moved out below; in the other order the section would be
  // empty.
  in.section = done.front().isolated.signal;
  in.second_section = in.section;
  in.rig_name = std::move(rig_name);
  in.source_name = std::move(source_name);
  // The DI is taken to have the same sample rate as the mix.
  if (di) in.di = to_48k(std::move(*di), rate);
  in.bass = bass;
  in.first = std::move(done.front().isolated);
  in.first_weight = done.front().weight;
  for (std::size_t i = 1; i < done.size(); ++i) in.parts.push_back(std::move(done[i]));
  return in;
}

}  // namespace tonecast::song
