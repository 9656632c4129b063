#pragma once
// The body of the explanatory tooltip that controls show while the pointer rests on them: the
// title row (a title and, for an action with a shortcut, its keys) over one or two sentences
// of grey text wrapped to a narrow column. Main thread, inside the toolkit's tooltip, once a
// frame while it shows; keeps no state.

#include <string>
#include <string_view>
#include <vector>

namespace app::editor {

// Rows 3 points apart; with an explanation the content is at most 280 points wide, or as wide
// as a wider title row, and the explanation is drawn at 11 points in grey under the row.
void hover_tooltip_body(std::string_view title, const std::vector<std::string>& keys,
                        std::string_view explanation);

// The tooltip body drawn last on this thread, with the toolkit's frame count then, for tests
// and scripted runs that read what a hover shows.
struct DrawnTooltip {
  std::string title, explanation;
  int frame = -1;
};
const DrawnTooltip& last_drawn_tooltip();

}  // namespace app::editor
