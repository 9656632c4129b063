#pragma once
// The device inspector: the chain row of the focus track, the selected device's header and its
// body (a built-in device's panel, docked or floating; a hosted plugin's parameter list or
// status card). Drawn each frame into the area the lower panel gives it. Main thread only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panels/geometry.h"
#include "panels/theme.h"

namespace app::app {
struct Selection;
}
namespace app::views {
struct Area;
struct ViewIo;
}  // namespace app::views
namespace model {
struct Plugin;
}

namespace app::inspector {

struct InspectorState;

// Draws the inspector into `area`; `state` is the inspector's own record.
void inspector_panel(const views::ViewIo& io, InspectorState& state, const views::Area& area);

// The track whose chain the row shows: the master when the selected device lies there, else
// the selected track, else the selected device's track; none without a selection.
std::optional<std::string> focus_track(const app::Selection& selection);

// How many chain chips fit from `x` to `limit` (the add button's left edge): `shown` chips of
// `width` each, and an overflow chip for the rest when `shown` < the chain's length.
struct ChainFit {
  std::size_t shown = 0;
  float width = 0;
  bool overflow = false;
};
ChainFit chain_fit(float x, float limit, std::size_t count) noexcept;

// A track's swatch colour: a bus's colour is mixed 35 % toward #9aa0a9.
::panels::theme::Color swatch_color(std::string_view hex, bool bus) noexcept;

// The header's latency text, "<ms> ms · <samples> smp latency"; empty without latency.
std::string latency_text(std::uint64_t samples, double sample_rate);

// The test hook: remembers the panel rectangle and, with TEMBRIX_PANEL_RECT set, prints
// "panel_rect <x> <y> <w> <h>" (pixels) to standard output when it changed.
void report_panel_rect(InspectorState& state, ::panels::Rect rect);

// The texts the inspector painted in the current frame, in order, while recording is on
// (tests read what the user would see).
void record_texts(bool on);
const std::vector<std::string>& recorded_texts();
// Notes a painted text while recording.
void note_text(std::string_view text);

}  // namespace app::inspector
