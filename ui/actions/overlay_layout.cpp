/*
 * Decides when the shortcuts card is open and how its groups spread over columns. The open state
 * lives in the OverlayState that the caller passes in again each frame. The column code sees only
 * heights and returns indices into them, so heights have to be given in the order of the groups
 * they measure.
 */
#include "ui/actions/overlay_layout.h"

#include <algorithm>

#include "ui/actions/actions.h"

namespace app::shortcuts {

bool overlay_key_step(OverlayState& s, bool pressed, bool held, bool escape, double now) {
  bool repaint = false;
  if (pressed) {
    if (s.open) {
      s.open = false;
      s.hold_tracking = false;
    } else {
      s.open = true;
      s.hold_tracking = true;
      s.hold_started = now;
    }
  } else if (s.hold_tracking) {
    if (held) {
      repaint = true;
    } else {
      if (now - s.hold_started > 0.45) s.open = false;
      s.hold_tracking = false;
    }
  }
  if (escape) s.open = false;
  return repaint;
}

float OverlayGroup::height() const {
  return 24.0f * static_cast<float>(ids.size() + (name == "Assistant" ? 1 : 0)) + 34.0f;
}

std::vector<OverlayGroup> overlay_groups() {
  std::vector<OverlayGroup> groups;
  for (const Action& a : actions()) {
    if (a.keys.empty()) continue;
    auto g =
        std::find_if(groups.begin(), groups.end(), [&](const OverlayGroup& x) { return x.name == a.group; });
    if (g == groups.end()) {
      groups.push_back({a.group, {}});
      g = groups.end() - 1;
    }
    g->ids.push_back(a.id);
  }
  return groups;
}

ColumnSplit split_columns(const std::vector<float>& heights, std::size_t columns) {
  ColumnSplit out;
  columns = std::max<std::size_t>(columns, 1);
  float total = 0;
  for (float h : heights) total += h;
  const float target = total / static_cast<float>(columns);
  out.columns.emplace_back();
  float current = 0;
  for (std::size_t i = 0; i < heights.size(); ++i) {
    // A group moves on once its midpoint would pass the target. Heights 100, 100, 100 in two
    // columns give a target of 150: the second midpoint is exactly 150 and stays, the third is 250
    // and opens column two, so tallest is 200.
    if (!out.columns.back().empty() && current + heights[i] / 2 > target && out.columns.size() < columns) {
      out.tallest = std::max(out.tallest, current);
      out.columns.emplace_back();
      current = 0;
    }
    out.columns.back().push_back(i);
    current += heights[i];
  }
  out.tallest = std::max(out.tallest, current);
  return out;
}

ColumnSplit overlay_columns(const std::vector<float>& heights, float width, float height) {
  std::size_t n = width >= 1500 ? 4 : width >= 1150 ? 3 : 2;
  ColumnSplit split = split_columns(heights, n);
  // At width 1000, 880 / 3 = 293 allows a third column, but 880 / 4 = 220 ends the loop there,
  // even if the tallest column still does not fit.
  while (split.tallest + 100 > height - 40 && n < 6 && (width - 120) / static_cast<float>(n + 1) >= 236) {
    ++n;
    split = split_columns(heights, n);
  }
  return split;
}

}  // namespace app::shortcuts
