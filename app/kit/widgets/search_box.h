#pragma once
// The search field of the picker, the browsers and the presets panel.

#include <string>
#include <string_view>

#include "panels/geometry.h"

namespace app::widgets {

struct SearchResponse {
  bool changed = false;  // the text was typed in or cleared this frame
  bool active = false;   // the field is being typed in
};

// A one-line search field over `rect`: a search icon on the left, the text (the hint while it
// is empty) and, while there is text, a clear button on the right. Edits `text` in place;
// `take_focus` gives it the keyboard focus this frame.
SearchResponse search_box(std::string_view id, panels::Rect rect, std::string& text, std::string_view hint,
                          bool take_focus = false);

}  // namespace app::widgets
