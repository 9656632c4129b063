/*
 * Picks the drum pad that one-shots go on, from the selected track and the two pad records in the
 * shared state.
 */
#include "app/features/sounds/sound_library.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/features/views/shared_views.h"
#include "engine/model/project.h"
#include "ui/actions/selection.h"
#include "ui/actions/sound_drop.h"

namespace app::sounds_ui {

std::optional<PadAim> aimed_pad(const model::Project& project,
                                const std::optional<std::string>& selected_track,
                                const views::SoundsShared& shared, double now) {
  if (!selected_track) return std::nullopt;
  const model::Track* t = app::find_track(project, *selected_track);
  if (t == nullptr || !::app::sounds_ui::has_drum_sampler(*t)) return std::nullopt;
  // Both records name their own track, so a pad left over from another track is passed over.
  if (shared.pad_aim && shared.pad_aim->track == t->id) return shared.pad_aim;
  // `now` and the record's time must come from the same clock; at exactly 0.5 s the touch has
  // lapsed.
  if (shared.touched_pad && shared.touched_pad->aim.track == t->id && now - shared.touched_pad->time < 0.5)
    return shared.touched_pad->aim;
  return std::nullopt;
}

}  // namespace app::sounds_ui
