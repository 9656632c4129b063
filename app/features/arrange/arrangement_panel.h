#pragma once
// The arrangement: the timeline of the project with one row per track. Owns the time axis
// (zoom and scroll), the row layout and its scroll, the ruler and its seek, the header column,
// the corner controls, the add-track row, the playhead and the toast; the clip lanes draw the
// rows' contents. Main thread, once per frame, from the newest snapshot.

#include "app/kit/views/view.h"

namespace model {
struct Project;
}
namespace app::app {
struct TransportStatus;
}
namespace app::views {
struct ViewIo;
}

namespace app::arrange {

struct ArrangeState;

// Draws from the snapshot and its record; what it asks of the application goes through the
// requests (the host sets the record's `learn` before).
void arrangement_panel(const views::ViewIo& io, ArrangeState& state, const views::Area& area);

// The fit to the song once asked for: zoom and view start so the song fills `lanes_width`
// (song end above 1 s).
void fit_to_song(ArrangeState& state, const model::Project& project, float lanes_width);

// Applies a zoom factor about the anchor x (points from the lanes' left edge).
void zoom_about(ArrangeState& state, double factor, float anchor);

// While playing, the view jumps by pages to keep the playhead in sight (not while a clip is
// dragged).
void follow_playhead(ArrangeState& state, const app::TransportStatus& transport, float lanes_width);

// Layout constants of the panel (points).
inline constexpr float k_header_width = 304;
inline constexpr float k_ruler_height = 30;
inline constexpr float k_marker_strip = 18;
inline constexpr float k_tempo_lane = 54;
inline constexpr float k_add_row = 44;

}  // namespace app::arrange
