#pragma once
// The track selection over the application object.

#include "app/features/arrange/track_selection.h"

namespace app::app {
struct App;
}

namespace app::arrange_edit {

// Sends `track_remove` with the ids (nothing for none); one undo step.
void remove_tracks(app::App& app, const std::vector<std::string>& ids);

}  // namespace app::arrange_edit
