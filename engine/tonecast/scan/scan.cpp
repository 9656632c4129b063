/*
 * Runs a song scan from the stereo signal to the finished result. The field analysis yields
 * positions, each position is followed as a track, tracks are cut into segments, and segments are
 * scored into stretches that are filtered and grouped into candidates. The stretches are then
 * drawn onto a one-second grid for the presence and clarity curves, and notes are added. The
 * cancel flag is checked between the stages up to grouping, and a cancelled scan returns a
 * failure, not a partial result.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "engine/tonecast/scan/song.h"
#include "engine/util/rounding.h"

namespace tonecast::song {
namespace {}  // namespace

util::Result<ScanResult> scan(const ScanInput& in, const Progress& progress,
                              const std::atomic<bool>& cancel) {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  // Channels of unequal length are read up to the shorter one.
  const std::size_t len = std::min(in.left.size(), in.right.size());
  const double duration = double(len) / double(in.rate);
  if (duration < 3.0)
    return util::fail("too short to scan (under 3 s); use tonecast_capture on the section instead");
  const auto cancelled = [] { return util::Result<ScanResult>(util::fail("cancelled")); };
  progress("reading the stereo picture", 0.02f);
  const auto field = stereo::Field::analyse(std::span(in.left).first(len), std::span(in.right).first(len),
                                            in.bass, cancel, in.rate);
  if (cancel.load() || !field.complete) return cancelled();
  const float fps = field.rate / float(field.hop);
  auto pos = stereo::positions(field);
  // For bass, a centre position (π/4) is added unless one lies within 0.12 rad of it, so the
  // middle is followed even when the field shows no peak there. This must happen before the tracks
  // are built from the list.
  if (in.bass && std::none_of(pos.begin(), pos.end(), [](const stereo::Position& p) {
        return std::fabs(p.angle - float(std::numbers::pi / 4)) < 0.12f;
      }))
    pos.insert(pos.begin(), stereo::Position{float(std::numbers::pi / 4), 0.0f, 0.0f});
  const BandRange range = band_range(in.bass);
  std::vector<Track> tracks;
  for (std::size_t i = 0; i < pos.size(); ++i) {
    progress("following each position", 0.25f + 0.55f * float(i) / float(pos.size()));
    auto t = follow(field, pos[i], in.bass, cancel);
    if (!t) return cancelled();
    tracks.push_back(std::move(*t));
  }
  if (cancel.load()) return cancelled();
  progress("finding where the tone changes", 0.82f);
  const auto segs = segment(tracks, range, in.bass, fps);
  if (cancel.load()) return cancelled();
  progress("scoring the stretches", 0.88f);
  auto stretches = score(segs, tracks, field, duration, in.bass, range);
  // Filtering has to come before grouping, because candidates refer to stretches by index;
  // removing or reordering stretches later would make those indices point at the wrong ones.
  scan_stage::filter(stretches);
  if (cancel.load()) return cancelled();
  progress("grouping into rigs", 0.94f);
  ScanResult r;
  r.candidates = scan_stage::group(stretches, in.bass);
  r.stretches = std::move(stretches);
  r.seconds = duration;
  r.instrument = in.bass ? "bass" : "guitar";

  // Rounded up, so a last partial second gets its own entry: 61.2 s gives 62.
  const std::size_t N = std::size_t(std::ceil(duration));
  r.presence.assign(N, 0.0f);
  r.clarity.assign(N, 0.0f);
  // One entry per track in the same order, so an index into the tracks also serves for the
  // positions until keep_present_positions runs.
  for (const Track& t : tracks)
    r.positions.push_back(
        {pan_of(t.angle), std::string(pan_word(pan_of(t.angle))), t.share, std::vector<float>(N, 0.0f)});
  const double fpsd = fps;
  for (const Stretch& st : r.stretches) {
    // A stretch carries its track's angle but no track number, so the track is found by angle;
    // without a match the stretch is left out of the curves.
    std::size_t ti = 0;
    while (ti < tracks.size() && !(std::fabs(tracks[ti].angle - st.angle) < 1e-6f)) ++ti;
    if (ti == tracks.size()) continue;
    const Track& t = tracks[ti];
    const std::size_t l_end = std::min<std::size_t>(std::size_t(std::ceil(st.end)), N);
    for (std::size_t l = std::size_t(std::trunc(st.start)); l < l_end; ++l) {
      // The frames of clock second l that also lie in the stretch. At 46.875 frames per second,
      // second 1 covers frames 46 to 92, and a stretch starting at 1.5 s begins at round(70.3) =
      // 70, leaving frames 70 to 92.
      const std::size_t fa = std::max<std::size_t>(std::size_t(std::round(st.start * fpsd)),
                                                   std::size_t(std::trunc(double(l) * fpsd)));
      const std::size_t fb =
          std::min<std::size_t>(std::size_t(std::trunc(double(l + 1) * fpsd)),
                                std::min<std::size_t>(std::size_t(std::round(st.end * fpsd)), field.frames));
      if (fa >= fb) continue;
      std::size_t act = 0;
      for (std::size_t f = fa; f < fb; ++f) act += t.active[f];
      // The active part of a full second, even where the stretch covers less of it: 23 active
      // frames at 46.875 per second give 0.49.
      const float frac = std::min(float(act) / std::max(fps, 1.0f), 1.0f);
      auto& pp = r.positions[ti].presence[l];
      // Where stretches share a second, the larger value stands; they are not summed.
      pp = std::max(pp, frac);
      r.presence[l] = std::max(r.presence[l], frac);
      const std::size_t idx = l - std::size_t(std::trunc(st.start));
      // Past the end of the per-second list, the purity of the whole stretch is used.
      const float p = idx < st.per_second.size() ? st.per_second[idx] : st.purity;
      r.clarity[l] = std::max(r.clarity[l], frac * p);
    }
  }
  // Runs once the curves are filled in, since before that every position has zero presence.
  scan_stage::keep_present_positions(r.positions);
  for (float& v : r.presence) v = float(util::round_to(v, 2));
  for (float& v : r.clarity) v = float(util::round_to(v, 2));
  for (auto& p : r.positions)
    for (float& v : p.presence) v = float(util::round_to(v, 2));

  const std::string& word = r.instrument;
  if (r.candidates.empty()) {
    r.notes.push_back(
        "No " + word +
        " found that stands apart from the other parts. If it plays, drag over a section where it is "
        "most exposed and capture that.");
  } else {
    // The list is not empty in this branch, so the test cannot hold merely for lack of candidates.
    if (std::all_of(r.candidates.begin(), r.candidates.end(),
                    [](const Candidate& c) { return c.confidence < 0.45f; }))
      r.notes.push_back(
          "The " + word +
          " is never on its own in this song; every candidate is a rough match. A DI of the part (di) "
          "helps most.");
    if (r.candidates.size() > 1)
      r.notes.push_back(
          "Found without a model: a candidate can be another pitched part that has its own place in the "
          "stereo "
          "picture (keys, a second guitar). Listen to the stretch before capturing.");
  }
  progress("done", 1.0f);
  r.took_seconds = std::round(std::chrono::duration<double>(Clock::now() - t0).count() * 100) / 100;
  return r;
}

}  // namespace tonecast::song
