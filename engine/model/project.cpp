/*
 * Creates an empty project and answers questions about its record tree by walking the tracks in
 * document order. The lookups hand back pointers or positions into the live document, not copies,
 * so adding or removing tracks, clips or devices can leave them stale.
 */
#include "engine/model/project.h"

#include <utility>

namespace model {

Project Project::new_(std::string name, double sample_rate) {
  Project p;
  p.name = std::move(name);
  p.sample_rate = sample_rate;
  return p;
}

std::vector<const Plugin*> Project::all_plugins() const {
  std::vector<const Plugin*> out;
  for (const Track& t : tracks) {
    if (t.instrument) out.push_back(&*t.instrument);
    if (t.midi_fx) out.push_back(&*t.midi_fx);
    for (const Plugin& p : t.chain) out.push_back(&p);
  }
  for (const Plugin& p : master.chain) out.push_back(&p);
  return out;
}

const Track* Project::track(std::string_view id) const {
  for (const Track& t : tracks)
    if (t.id == id) return &t;
  return nullptr;
}

Track* Project::track_mut(std::string_view id) {
  for (Track& t : tracks)
    if (t.id == id) return &t;
  return nullptr;
}

double Project::end_time() const {
  double end = 0.0;
  for (const Track& t : tracks)
    for (const Clip& c : t.clips) {
      // Clips need no sorting: one at 2.0 lasting 3.0 and a later one at 4.0 lasting 0.5 end at
      // 5.0 and 4.5, so the result is 5.0.
      const double e = c.start + c.length;
      if (e > end) end = e;  // a NaN end compares false and never wins
    }
  return end;
}

std::optional<std::pair<std::size_t, std::size_t>> Project::find_clip(std::string_view id) const {
  for (std::size_t ti = 0; ti < tracks.size(); ++ti)
    for (std::size_t ci = 0; ci < tracks[ti].clips.size(); ++ci)
      if (tracks[ti].clips[ci].id == id) return std::pair{ti, ci};
  return std::nullopt;
}

}  // namespace model
