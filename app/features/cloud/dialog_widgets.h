#pragma once
// Small widgets of the cloud panel and the dialogs: a text field with a hint that takes the
// focus once when asked, the dialogs' footer row of buttons, a wrapping dialog label and the
// "Loading…" row. Stateless between frames (the toolkit keeps focus and cursor by widget id).
// Main thread, inside a frame.

#include <functional>
#include <string>
#include <string_view>

#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;
struct ImVec2;

namespace app::cloud_ui {

// A single-line field as wide as the layout (or `width` points when that is above 0), in `face`
// at `size` points (13 by default), the hint shown while `text` is empty; a set `focus` flag gives it the
// keyboard focus in this frame and is cleared. Typing stops at `limit` bytes; a text already longer is kept
// whole and cannot grow. True when the text changed this frame.
bool hinted_text_field(const char* id, std::string& text, std::string_view hint, bool& focus,
                       std::size_t limit = 255, float size = 13,
                       panels::theme::Face face = panels::theme::Face::regular, float width = 0);
// The footer row of a dialog, filled from the right end leftwards. `place` gives the next
// item's rectangle, `width` wide and `height` high on the row's middle line, its right edge at
// the row's right end for the first item and `gap` left of the item before for the others;
// `at_left` gives one at the row's left end instead.
class DialogRow {
 public:
  explicit DialogRow(panels::Rect row) : row_(row), right_(row.right) {}
  panels::Rect place(float width, float height = 28, float gap = 8);
  panels::Rect at_left(float width, float height = 28) const;
  // The whole row, and where the items placed so far begin.
  panels::Rect row() const { return row_; }
  float right() const { return right_; }

 private:
  panels::Rect row_;
  float right_;
  bool first_ = true;
};
// 14 points of space besides the item spacing, then a row as wide as the layout and 28 high, in
// which `contents` draws the dialog's buttons.
void dialog_button_row(const std::function<void(DialogRow&)>& contents);
// Where that row lies: moves past the 14 points and gives the row's rectangle, which the caller
// takes with an item of its size.
panels::Rect dialog_button_row_rect();
// A wrapping label at 12 points.
void dialog_label(std::string_view text, panels::theme::Color colour);
// An amber spinner 11 points across (or `across`), centred on `centre`, turning with `time`
// (seconds).
void paint_spinner(ImDrawList* p, ImVec2 centre, double time, float across = 11);
// An amber spinner and `label` in grey (12 points unless `size` says otherwise), a row of 18
// across the width left; the spinner is `spinner` points across.
void loading_row(std::string_view label = "Loading\u2026", float size = 12,
                 panels::theme::Color colour = panels::theme::k_text_dim, float spinner = 11);

}  // namespace app::cloud_ui
