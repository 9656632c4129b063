#pragma once
// The sizes of the main window's regions: pure rules, computed each frame from the panel
// state and the window rectangle, so that they can be checked without a window.

#include <cstdint>
#include <optional>
#include <string_view>

#include "panels/geometry.h"

namespace app::layout {

enum class LowerTab : std::uint8_t { mixer = 0, editor = 1, plugins = 2, reference = 3 };
std::string_view lower_tab_name(LowerTab tab) noexcept;
std::optional<LowerTab> lower_tab_from_name(std::string_view name) noexcept;

// Initial sizes, also what a double-click on a splitter restores (points).
inline constexpr float k_left_width = 326;
inline constexpr float k_right_width = 372;
inline constexpr float k_lower_height = 376;
inline constexpr float k_inspector_width = 470;
inline constexpr float k_rail_width = 44;
inline constexpr float k_top_bar_height = 50;
inline constexpr float k_status_height = 24;
inline constexpr float k_min_centre = 600;

// The panel state the layout owns (sizes asked for; the sizes used in a frame may be smaller).
struct PanelState {
  float left_width = k_left_width;            // kept within 280..520
  float right_width = k_right_width;          // assistant, kept within 300..640
  float lower_height = k_lower_height;        // at least 210
  float inspector_width = k_inspector_width;  // kept within 450..620
  bool sounds_open = false;
  bool files_open = false;
  bool assistant_open = true;
  bool rail = false;
  bool inspector_open = true;
  bool lower_full = false;
  bool lower_collapsed = false;
  LowerTab lower_tab = LowerTab::mixer;
  // Not saved: the left-panel flags at the end of the previous frame.
  bool sounds_last = false;
  bool files_last = false;
  bool operator==(const PanelState&) const = default;
};

// The regions of one frame.
struct Regions {
  panels::Rect window, top_bar, status, body, left, right, middle, arrangement, lower;
  float left_width = 0;  // used this frame
  float right_width = 0;
  float lower_height = 0;
  bool squeezed = false;     // the assistant was folded to its rail for lack of width
  bool left_hidden = false;  // the left panel was hidden for lack of width
  bool arrangement_drawn = false;
};

// The left panel's exclusivity: the panel opened last wins; both in one frame, sounds wins.
// Updates the "last frame" flags.
void settle_left_panel(PanelState& state) noexcept;

// The regions of the window rectangle `r` (after settle_left_panel). `has_tracks`: the
// project has tracks (an empty project keeps room for the arrangement's starter cards).
Regions compute_regions(const PanelState& state, panels::Rect r, bool has_tracks) noexcept;

// Splitter rules: `used` is the size in force this frame, `delta` the drag in points.
void drag_left(PanelState& state, float used, float delta) noexcept;
void drag_right(PanelState& state, float used, float delta) noexcept;  // below 240 folds to the rail
void drag_lower(PanelState& state, float used, float delta, float body_height) noexcept;
void drag_inspector(PanelState& state, float used, float delta) noexcept;

}  // namespace app::layout
