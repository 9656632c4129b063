#pragma once
// The keyboard-shortcuts overlay's rules: the "?" key's hold-or-tap logic and the grouping of
// the bound actions into columns. Pure; the card is drawn by shortcuts_overlay.

#include <cstddef>
#include <string_view>
#include <vector>

namespace app::shortcuts {

// The overlay's open state with the "?" hold tracking.
struct OverlayState {
  bool open = false;
  bool hold_tracking = false;
  double hold_started = 0;  // seconds
};

// One frame of the overlay key: `pressed` toggles (opening starts hold tracking), a release
// more than 0.45 s after opening closes (a peek), an earlier release keeps it open (a tap);
// `escape` closes. Returns whether the key is still held while tracking (repaint soon).
bool overlay_key_step(OverlayState& state, bool pressed, bool held, bool escape, double now);

// A group of the overlay: its name and the ids of its bound rows in table order.
struct OverlayGroup {
  std::string_view name;
  std::vector<std::string_view> ids;
  float height() const;  // 24 per row (+1 row for the assistant's talk key) + 34
};
// The groups of bound rows, in order of first appearance in the table.
std::vector<OverlayGroup> overlay_groups();

struct ColumnSplit {
  std::vector<std::vector<std::size_t>> columns;  // group indices
  float tallest = 0;
};
// Groups in order into `columns` columns of about equal height.
ColumnSplit split_columns(const std::vector<float>& heights, std::size_t columns);
// The column count for a content area: 4 from 1500 wide, 3 from 1150, else 2; more while the
// tallest column does not fit, as long as columns stay at least 236 wide, at most 6.
ColumnSplit overlay_columns(const std::vector<float>& heights, float width, float height);

}  // namespace app::shortcuts
