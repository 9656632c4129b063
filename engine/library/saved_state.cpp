/*
 * Compares the project with the saved copy in the library state and can make the open project the
 * new saved copy; where both locks are held, the state lock comes first.
 */
#include "engine/library/saved_state.h"

#include "engine/library/host.h"

namespace library {

bool project_differs(const model::Project& project, const model::Project& baseline) {
  // Mostly the two already agree on both, and no copy is needed.
  if (project.path == baseline.path && project.sample_rate == baseline.sample_rate)
    return !(project == baseline);
  model::Project copy = project;
  copy.path = baseline.path;
  copy.sample_rate = baseline.sample_rate;
  return !(copy == baseline);
}

bool dirty_against(Host& host, const model::Project& project) {
  auto lock = host.lock_library();
  const engine::LibraryState& state = host.library_state();
  if (state.saved_snapshot) return project_differs(project, *state.saved_snapshot);
  return !project.tracks.empty() || !project.assets.empty() || !project.master.chain.empty();
}

bool project_dirty(Host& host) {
  auto access = host.lock_state();
  return dirty_against(host, access->project());
}

void assume_saved(Host& host) {
  auto access = host.lock_state();
  // Same lock order as project_dirty; the opposite order here could leave two threads waiting for
  // each other.
  auto lock = host.lock_library();
  host.library_state().saved_snapshot = access->project();
  // An autosaved copy belongs to the edits made since the previous saved copy, which has just been
  // replaced.
  host.library_state().autosaved_snapshot.reset();
}

}  // namespace library
