#pragma once
// What the clip editors of the lower panel share: the clip colour, the action row with its
// "More" menu, the two-part hover tooltip, the JSON of notes and controller points they send,
// and the pointer gestures of one sensed rectangle. Main thread, inside a frame (the JSON
// builders are pure and run anywhere).

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panels/geometry.h"
#include "panels/theme.h"

namespace model {
struct Note;
struct Track;
}  // namespace model

namespace app::widgets {
struct Response;
}

namespace app::editors {

using panels::Rect;
using panels::Vec2;
using panels::theme::Color;

// The track's colour; on a bus each channel moved 35 % toward #9aa0a9.
Color clip_colour(const model::Track& track);

// One entry of an action row: the button's label, the overflow menu's label and the hover text.
struct ToolbarItem {
  std::string short_label;
  std::string long_label;
  std::string hover;
};
// The estimated width of an item in the row (its label at 11.5 points, 18 of padding and the
// row's spacing of 6).
float toolbar_item_width(const ToolbarItem& item);
// How many items fit from x `cursor` to the limit `right` (54 points kept for "More" when not
// all fit).
std::size_t toolbar_fit(std::span<const ToolbarItem> items, float cursor, float right);
// The row from `cursor` (x) at `top`, 22 high: as many buttons as fit, the rest in the "More"
// menu (hover "<m> more for this <word>"). The index clicked this frame, or none. `cursor`
// moves past what was drawn.
std::optional<std::size_t> overflow_buttons(std::string_view word, std::span<const ToolbarItem> items,
                                            float& cursor, float top, float right);

// The buttons the last action row drew, by label and rectangle (this thread; for the scripted
// runs and tests that click them).
struct DrawnButton {
  std::string label;
  Rect rect;
};
const std::vector<DrawnButton>& last_row();

// While `hovered`: a tooltip with the title at 12 points (key pills at the row's right) and the
// explanation wrapped at 280 points below it.
void hover_tooltip(bool hovered, std::string_view title, std::string_view explanation,
                   std::span<const std::string> keys = {});

// Inside a begun tooltip: `title` as one label at 11.5 points in the text colour, then each of
// `lines` as a label at 10 points in grey, one under the other.
void tooltip_lines(std::string_view title, std::span<const std::string> lines);

// The notes as the note commands take them: {"pitch", "velocity", "start", "length"} each, in
// list order, and a note's expression curves ("bend", "pressure", "slide") when it has any; a
// start or length that is not finite is null.
void note_objects(std::span<const model::Note> notes, nlohmann::json& array);
nlohmann::json notes_json(std::span<const model::Note> notes);
// The arguments of a note edit of `clip`: `notes` the edited list, `from` the clip's notes the
// edit was made from, which the engine checks are still the clip's (else the edit is refused,
// so an edit that landed meanwhile is never overwritten).
nlohmann::json note_edit_args(const std::string& clip, std::span<const model::Note> notes,
                              std::span<const model::Note> from);
// `args` with "notes": the selected indices ascending, when any are selected.
nlohmann::json with_selected_notes(nlohmann::json args, std::span<const std::size_t> selection);

// A controller point of a lane: beats from the clip start and the stored value (0..127, pitch
// bend 0..16383).
struct CtlPoint {
  double time = 0;
  std::uint16_t value = 0;
  std::uint8_t controller = 0;
  bool operator==(const CtlPoint&) const = default;
};
// [time, value] per point; pitch bend (128) as (v - 8192) / 8191.
void ctl_points(std::span<const CtlPoint> points, std::uint8_t controller, nlohmann::json& array);

// The pointer on one sensed rectangle this frame. `dragging` is the caller's record of a drag in
// progress (set when one starts, cleared when it stops).
struct PointerGesture {
  bool hovered = false;
  bool pressed = false;  // the primary button went down on it
  bool held = false;     // the primary button is down after pressing on it
  bool drag_start = false;
  bool drag_stop = false;
  bool clicked = false;  // released without a drag
  bool double_clicked = false;
  bool secondary = false;  // a secondary click on it
  Vec2 press;              // where the primary button went down
  Vec2 pointer;
  bool shift = false, alt = false, cmd = false;
};
PointerGesture sense_gesture(std::string_view id, Rect rect, bool& dragging);
// A widget response that is only hovered (or not), for the hover texts of sensed gestures.
widgets::Response hovered_only(bool hovered);

// `c` moved `f` of the way toward white.
Color toward_white(Color c, float f);
// The note name with its octave, "C4" for 60.
std::string note_name(int pitch);

}  // namespace app::editors
