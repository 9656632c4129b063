#pragma once
// Whether the open project has unsaved changes, against the copy taken when it was last saved
// or opened.

#include "engine/model/project.h"

namespace library {

class Host;

// Whether two documents differ once the second one's path and sample rate are ignored (the
// device's rate and the folder saved to are not edits).
bool project_differs(const model::Project& project, const model::Project& baseline);
// Takes the library lock. Against the saved copy when there is one; without one, a project
// counts as changed when it has a track, an asset or a device on the master.
bool dirty_against(Host& host, const model::Project& project);
// dirty_against for the open project; takes the state lock, then the library lock.
bool project_dirty(Host& host);
// The open project becomes the saved copy; the autosaved copy is dropped.
void assume_saved(Host& host);

}  // namespace library
