#pragma once
// Pure layout arithmetic of the track headers and rows (points): where the insert badges of a
// header go, how much of the name's room the takes badge needs, and how far the shown
// automation lanes push each track row down. No toolkit, no state.

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/model/note.h"
#include "engine/model/track.h"
#include "ui/view_calc/shapes.h"

namespace app::track_inserts {

struct InsertBadgeLayout {
  std::vector<views::Rect> badges;  // one per shown insert, chain order
  struct Overflow {
    views::Rect rect;
    std::size_t count = 0;  // the inserts left out
  };
  std::optional<Overflow> overflow;
  views::Rect add;  // the add button after the badges
};

// Badges prefer their name's width + 20 (46…96); when they do not all fit, as many as fit at
// 46 are shown, widened from what room is left, followed by the overflow chip.
InsertBadgeLayout insert_badge_layout(views::Rect row, const std::vector<float>& text_widths,
                                      float chip_width);

// The width the header's name gives up for the takes badge (0, 74 or 86): only when `other`
// (another element of the header) touches the badge's place.
float takes_badge_clearance(views::Rect header, const model::Track& track,
                            const std::optional<views::Rect>& other);

}  // namespace app::track_inserts

namespace app::arrange {

// n + 1 running sums of the extra height of shown automation lanes (60 points each): entry i is
// what the tracks before track i add, the last one the total.
std::vector<float> lane_height_offsets(const std::vector<model::Track>& tracks);

// The vertical offset of each row k from `first` to `last` inclusive: k × gap + a[k] + b[k]
// (an entry missing from a list counts as 0); empty when first > last.
std::vector<float> row_offsets(std::size_t first, std::size_t last, float gap, const std::vector<float>& a,
                               const std::vector<float>& b);

// Copies of `notes` with their starts moved so `origin` (beats) becomes 0; the copies share
// nothing with the originals (expression curves included).
std::vector<model::Note> notes_relative_to(const std::vector<model::Note>& notes, double origin);

}  // namespace app::arrange
