/*
 * Turns the stored panel state and a window rectangle into the rectangles of one frame, and turns
 * splitter drags back into stored sizes. Sizes that don't fit are reduced only in the returned
 * regions, so the wishes in the state survive a narrow window and come back when it widens. The
 * drags therefore start from the size in force, not from the stored one.
 */
#include "app/kit/layout/layout_rules.h"

#include <algorithm>
#include <array>

namespace app::layout {
namespace {

// Indexed by the enumerator's value in both directions, so the order must match LowerTab.
constexpr std::array<std::string_view, 4> k_tab_names = {"mixer", "editor", "plugins", "reference"};

}  // namespace

std::string_view lower_tab_name(LowerTab tab) noexcept { return k_tab_names[static_cast<std::size_t>(tab)]; }

std::optional<LowerTab> lower_tab_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < k_tab_names.size(); ++i)
    if (k_tab_names[i] == name) return static_cast<LowerTab>(i);
  return std::nullopt;
}

void settle_left_panel(PanelState& s) noexcept {
  // A flag that is open now but was not last frame marks the newcomer. This test runs first and
  // clears files_open, so when both open together the second test finds nothing to do.
  if (s.sounds_open && !s.sounds_last && s.files_open) s.files_open = false;
  if (s.files_open && !s.files_last && s.sounds_open) s.sounds_open = false;
  s.sounds_last = s.sounds_open;
  s.files_last = s.files_open;
}

Regions compute_regions(const PanelState& s, panels::Rect r, bool has_tracks) noexcept {
  Regions g;
  g.window = r;
  const float w = r.width();
  const bool left_open = s.sounds_open || s.files_open;
  float left = left_open ? std::clamp(s.left_width, 280.0f, 520.0f) : 0.0f;
  float right = 0;
  if (s.assistant_open) right = s.rail ? k_rail_width : std::clamp(s.right_width, 300.0f, 640.0f);

  // The assistant gives up width first, down to 300, then the left panel, down to 280. At 1250
  // wide with 326 and 372 the centre is 552, so the assistant gives 48 and becomes 324.
  float centre = w - left - right;
  if (centre < k_min_centre) {
    const float d = k_min_centre - centre;
    float given = 0;
    if (s.assistant_open && !s.rail) {
      given = std::min(std::max(right - 300.0f, 0.0f), d);
      right -= given;
    }
    if (left_open) left -= std::min(std::max(left - 280.0f, 0.0f), std::max(d - given, 0.0f));
  }
  // Both panels are at their minimum by now, so with the left one open this folds the assistant
  // below 280 + 300 + 600 = 1180.
  if (w - left - right < k_min_centre && s.assistant_open && left_open && !s.rail) {
    g.squeezed = true;
    right = k_rail_width;
  } else if (w - left - right < k_min_centre && s.assistant_open && !s.rail && w < 900) {
    g.squeezed = true;
    right = k_rail_width;
  }
  if (left_open && w - left - right < k_min_centre) {
    left = w - right - k_min_centre;
    // At 900 wide with the rail, 900 - 44 - 600 = 256 is below 280, so the panel goes entirely.
    if (left < 280) {
      g.left_hidden = true;
      left = 0;
    }
  }
  g.left_width = left;
  g.right_width = right;

  g.top_bar = {r.left, r.top, r.right, r.top + k_top_bar_height};
  g.status = {r.left, r.bottom - k_status_height, r.right, r.bottom};
  g.body = {r.left, r.top + k_top_bar_height, r.right, r.bottom - k_status_height};
  const float bh = g.body.height();
  g.left = {r.left, g.body.top, r.left + left, g.body.bottom};
  g.right = {r.right - right, g.body.top, r.right, g.body.bottom};
  g.middle = {r.left + left, g.body.top, r.right - right, g.body.bottom};

  float l;
  if (s.lower_collapsed) {
    l = 28;
  } else if (s.lower_full) {
    l = bh;
  } else {
    const float hi = bh - 132;
    const float lo = std::min(hi, 210.0f);
    l = std::clamp(s.lower_height, lo, std::max(lo, hi));
    // A low body caps the panel at 55 percent, but never pushes it under 210: a body of 600 turns
    // 376 into 330, and without tracks the next line makes that 220.
    if (bh < 640) l = std::min(l, std::max(0.55f * bh, std::min(l, 210.0f)));
    if (!has_tracks) l = std::min(l, std::max(bh - 380, std::min(l, 210.0f)));
  }
  g.lower_height = l;

  const float arrange_bottom = g.body.bottom - l;
  if (arrange_bottom - g.middle.top > 8) {
    g.arrangement = {g.middle.left, g.middle.top, g.middle.right, arrange_bottom};
    g.arrangement_drawn = true;
  } else {
    g.arrangement = {g.middle.left, g.body.top, g.middle.right, g.body.top};
  }
  g.lower = {g.middle.left, g.arrangement.bottom, g.middle.right, g.body.bottom};
  return g;
}

void drag_left(PanelState& s, float used, float delta) noexcept {
  s.left_width = std::clamp(used + delta, 280.0f, 520.0f);
}

void drag_right(PanelState& s, float used, float delta) noexcept {
  const float w = used - delta;
  // Folding leaves right_width untouched, so the earlier width is still stored; a result from 240
  // to 300 becomes 300.
  if (w < 240)
    s.rail = true;
  else
    s.right_width = std::clamp(w, 300.0f, 640.0f);
}

void drag_lower(PanelState& s, float used, float delta, float body_height) noexcept {
  // The inner max keeps the upper bound from falling under 210 in a low body, which std::clamp
  // requires.
  s.lower_height = std::clamp(used - delta, 210.0f, std::max(body_height - 132.0f, 210.0f));
}

void drag_inspector(PanelState& s, float used, float delta) noexcept {
  s.inspector_width = std::clamp(used - delta, 450.0f, 620.0f);
}

}  // namespace app::layout
