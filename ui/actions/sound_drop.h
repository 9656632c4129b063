#pragma once
// Where a sound dragged out of a browser lands over the arrangement, and what the card under
// the pointer says: which track rows take which kinds, the drop time under the pointer and the
// card's label. Pure; main thread.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ui/actions/sound_entry.h"
#include "ui/view_calc/ruler_grid.h"

namespace model {
struct Project;
struct Track;
}  // namespace model

namespace app::sounds_ui {

// Chains, effects, effect presets and presets of effect plugins.
bool is_effect_like(const SoundEntry& entry);
bool has_drum_sampler(const model::Track& track);
// Whether a track row takes a sound of this kind.
bool track_accepts(const model::Track& track, const SoundEntry& entry);

// The arrangement as a drop sees it.
struct LanesView {
  std::array<float, 4> lanes{};  // left, top, right, bottom
  float rows_top = 30;           // where the first track row starts (under the ruler and strips)
  float row_height = 68;
  float scroll_y = 0;
  double view_start = 0;  // seconds at the clip lanes' left edge (304 right of the lanes' left)
  double px_per_sec = 58;
  bool snap = true;
  tempo_ui::Grid grid;
  // Each row's top below `rows_top` (one per track plus one after the last; an index past the
  // end takes the last entry); empty: rows of `row_height` one under the other.
  std::vector<float> row_tops;
  // Screen y of the top of row `i` (i = the track count: the bottom of the last row).
  float row_top(std::size_t i) const;
};

// What a drop at (x, y) over the lanes would do.
struct LaneDrop {
  std::optional<std::string> track;  // the accepting track under the pointer; none: no track row takes it
  double time = 0;                   // seconds, snapped when snapping is on, never negative
  std::string label;                 // the card's second line
};
LaneDrop lane_drop(const model::Project& project, const LanesView& view, const SoundEntry& entry, float x,
                   float y);

}  // namespace app::sounds_ui
