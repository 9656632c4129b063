/*
 * Builds the project's TempoMap and tidies the record behind it in place. normalize drops unusable
 * entries first, since a NaN beat would break the sort, then sorts, because the thinning compares
 * neighbours only. Tempo points and signature changes are handled separately.
 */
#include "engine/tempo/tempo_record.h"

#include <algorithm>
#include <cmath>

#include "engine/model/project.h"

namespace tempo {

TempoMap map_of(const model::Project& project) {
  return TempoMap(project.time_sig, project.tempo, project.bpm);
}

void normalize(model::Project& project) {
  auto& pts = project.tempo.points;
  std::erase_if(
      pts, [](const TempoPoint& p) { return !std::isfinite(p.beat) || p.beat < 0 || !std::isfinite(p.bpm); });
  for (TempoPoint& p : pts) {
    p.bpm = std::clamp(p.bpm, 20.0, 999.0);
    if (p.beat == 0) p.beat = 0;
  }
  std::stable_sort(pts.begin(), pts.end(),
                   [](const TempoPoint& a, const TempoPoint& b) { return a.beat < b.beat; });
  std::vector<TempoPoint> kept;
  kept.reserve(pts.size() + 1);
  for (const TempoPoint& p : pts) {
    if (!kept.empty() && p.beat - kept.back().beat < 1e-6) continue;
    kept.push_back(p);
  }
  if (!kept.empty()) {
    if (kept.front().beat > 1e-6) kept.insert(kept.begin(), TempoPoint{0.0, project.bpm, false});
    // Pulls a first point lying within 1e-6 of the start onto beat 0 exactly.
    kept.front().beat = 0.0;
    project.bpm = kept.front().bpm;
    kept.back().ramp = false;
    // A lone point adds nothing to project.bpm, which has already taken its tempo above.
    if (kept.size() == 1) kept.clear();
  }
  pts = std::move(kept);

  auto& sigs = project.tempo.sigs;
  std::erase_if(sigs, [](const SigPoint& s) { return s.bar == 0; });
  for (SigPoint& s : sigs) {
    s.sig.first = std::clamp<std::uint32_t>(s.sig.first, 1, 64);
    s.sig.second = std::clamp<std::uint32_t>(s.sig.second, 1, 64);
  }
  std::stable_sort(sigs.begin(), sigs.end(),
                   [](const SigPoint& a, const SigPoint& b) { return a.bar < b.bar; });
  std::vector<SigPoint> one_per_bar;
  one_per_bar.reserve(sigs.size());
  for (const SigPoint& s : sigs) {
    // One change per bar must be settled before repeats go: with 4/4 in force and a bar holding
    // 4/4 then 3/4, the first wins and is then dropped as a repeat, so the 3/4 does not slip
    // through.
    if (one_per_bar.empty() || one_per_bar.back().bar != s.bar) one_per_bar.push_back(s);
  }
  std::vector<SigPoint> out;
  out.reserve(one_per_bar.size());
  Sig in_force = project.time_sig;
  for (const SigPoint& s : one_per_bar) {
    if (s.sig == in_force) continue;
    in_force = s.sig;
    out.push_back(s);
  }
  sigs = std::move(out);
}

void drop_sig_at_bar(std::vector<SigPoint>& sigs, std::uint32_t bar) {
  const std::uint32_t stored = bar - 1;  // wraps for 0, which then matches nothing in practice
  std::erase_if(sigs, [&](const SigPoint& s) { return s.bar == stored; });
}

}  // namespace tempo
