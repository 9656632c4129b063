/*
 * Fits insert badges into a header row, finds the width a header's name must give up for the takes
 * badge, and computes vertical row offsets and shifted note copies. Each function works from its
 * arguments alone. The offsets from lane_height_offsets have the form row_offsets takes, which
 * adds two such lists to an even row spacing.
 */
#include "ui/view_calc/header_layout.h"

#include <algorithm>
#include <cmath>

namespace app::track_inserts {

InsertBadgeLayout insert_badge_layout(views::Rect row, const std::vector<float>& text_widths,
                                      float chip_width) {
  constexpr float k_min = 46, k_max = 96, k_gap = 3, k_add = 18;
  const std::size_t n = text_widths.size();
  std::vector<float> preferred;
  preferred.reserve(n);
  // A NaN width would pass through std::clamp and spoil the sum in `need`, so it becomes the
  // minimum.
  for (float w : text_widths) preferred.push_back(std::isnan(w) ? k_min : std::clamp(w + 20, k_min, k_max));
  float room = row.width() - k_add - k_gap;
  float need = 0;
  for (float w : preferred) need += w + k_gap;
  InsertBadgeLayout out;
  float x = row.left;
  if (need <= room + 0.5f) {
    for (float w : preferred) {
      out.badges.push_back({x, row.top, x + w, row.bottom});
      x += w + k_gap;
    }
  } else {
    // The chip's room is given up only when the badges overflow even at minimum width. In a
    // 200-point row, room is 179: three badges need 147 and get no chip, five need 245 and do.
    if (static_cast<float>(n) * (k_min + k_gap) > room + 0.5f) room -= chip_width + k_gap;
    std::size_t shown = 0;
    float used = 0;
    while (shown < n && used + k_min + k_gap <= room + 0.5f) {
      used += k_min + k_gap;
      ++shown;
    }
    // The half-point tolerance can leave `used` just above `room`; a negative upper bound would
    // break std::clamp below.
    float spare = std::max(room - used, 0.0f);
    for (std::size_t i = 0; i < shown; ++i) {
      // Earlier badges take the spare width first. Three that prefer 80 in a room of 179 share 32
      // spare points and come out 78, 46 and 46 wide.
      const float extra = std::clamp(preferred[i] - k_min, 0.0f, spare);
      const float w = k_min + extra;
      out.badges.push_back({x, row.top, x + w, row.bottom});
      x += w + k_gap;
      spare -= extra;
    }
    if (shown < n) {
      out.overflow = InsertBadgeLayout::Overflow{{x, row.top, x + chip_width, row.bottom}, n - shown};
      x += chip_width + k_gap;
    }
  }
  out.add = {x, row.top, x + k_add, row.bottom};
  return out;
}

float takes_badge_clearance(views::Rect header, const model::Track& track,
                            const std::optional<views::Rect>& other) {
  bool any_group = false, narrow = false;
  std::size_t most = 0;
  for (const model::Clip& c : track.clips) {
    if (!c.takes) continue;
    any_group = true;
    if (!c.takes->flat_at) {
      most = std::max(most, c.takes->takes.size());
      narrow = most > 0;
    }
  }
  if (!any_group) return 0;
  const float w = narrow ? 66 : 78;
  const float h = header.height();
  views::Rect badge;
  if (h >= 64) {
    badge = {header.left + 12, header.bottom - 13, header.left + 12 + w, header.bottom - 1};
    // With less than 2 points between them, the badge moves onto `other`, right-aligned and
    // centred on it, so the touch test below then succeeds.
    if (other && badge.top - other->bottom < 2) {
      const float mid = (other->top + other->bottom) / 2;
      badge = {other->right - w, mid - 6, other->right, mid + 6};
    }
  } else {
    const float top = h >= 52 ? header.top + 26 : header.bottom - 11;
    badge = {header.left + 8, top, header.left + 8 + 13, top + 9};
  }
  const bool touches = other && other->left <= badge.right && badge.left <= other->right &&
                       other->top <= badge.bottom && badge.top <= other->bottom;
  return touches ? w + 8 : 0;
}

}  // namespace app::track_inserts

namespace app::arrange {

std::vector<float> lane_height_offsets(const std::vector<model::Track>& tracks) {
  std::vector<float> out;
  out.reserve(tracks.size() + 1);
  float sum = 0;
  for (const model::Track& t : tracks) {
    // Pushed before the track's own lanes are added: two shown lanes, then one, give 0, 120, 180.
    out.push_back(sum);
    for (const auto& lane : t.automation.lanes)
      if (lane.shown) sum += 60;
  }
  out.push_back(sum);
  return out;
}

std::vector<float> row_offsets(std::size_t first, std::size_t last, float gap, const std::vector<float>& a,
                               const std::vector<float>& b) {
  std::vector<float> out;
  // Also keeps the unsigned `last - first + 1` from wrapping.
  if (first > last) return out;
  out.reserve(last - first + 1);
  auto at = [](const std::vector<float>& v, std::size_t k) { return k < v.size() ? v[k] : 0.0f; };
  for (std::size_t k = first; k <= last; ++k)
    out.push_back(static_cast<float>(k) * gap + at(a, k) + at(b, k));
  return out;
}

std::vector<model::Note> notes_relative_to(const std::vector<model::Note>& notes, double origin) {
  std::vector<model::Note> out = notes;  // a note's expression is boxed: copied deeply
  // Notes before `origin` get negative starts.
  for (model::Note& n : out) n.start -= origin;
  return out;
}

}  // namespace app::arrange
