#pragma once
// The kit's value controls: numeric drag-or-type fields, three horizontal faders and two
// centre-zero bars. A control never changes the project itself: it hands the new value (and
// the drag's gesture number, so one drag is one undo step) to its caller, which sends the
// command and keeps drawing from the snapshot. Main thread, inside a frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace app::widgets {

// What a fader did this frame.
struct FaderEdit {
  bool commit = false;  // an edit ended (a release with a change, or a double-click reset): send `value`
  double value = 0;
  bool live = false;  // while dragging, a value is due now (at most every 33 ms)
  double live_value = 0;
  double shown = 0;  // what the fader displays: the dragged or just released value, else the caller's
  std::uint64_t gesture = 0;
  bool dragging = false;
  bool hovered = false;
};

// A fader's value law: position (0..1) of a value, value of a position, the step values are
// rounded to, and the value as the field Ctrl+click opens shows it and reads it back (none for
// a text that is no value).
struct FaderLaw {
  double (*position)(double value);
  double (*value)(double position);
  double step;
  std::string (*text)(double value);
  std::optional<double> (*read)(std::string_view text);
  std::string_view refusal = "Not a value";  // what the field says under a text that is no value
};
// -60 to +12 dB, position ((dB + 60) / 72)^1.8, steps of 0.1 dB. Every fader takes a typed
// value after Ctrl+click (Return sets it as one edit, Escape closes the field).
extern const FaderLaw k_gain_law;
// 0 to 100 in steps of 5.
extern const FaderLaw k_percent_law;
// 0 to 1 in steps of 0.001.
extern const FaderLaw k_unit_law;
// The value a drag reaches from `start` after `travel` points along a track `width` wide
// (at least 1); Shift makes the travel six times finer.
double fader_drag_value(const FaderLaw& law, double start, float travel, float width, bool fine);

// A fader's input alone (its drag, its double-click reset to `default_value` and the field that
// Ctrl+click opens), for a control that draws itself; the faders below paint the kit's look.
FaderEdit fader_input(const FaderLaw& law, panels::Rect rect, std::string_view id, double value,
                      double default_value);

FaderEdit gain_fader(panels::Rect rect, std::string_view id, panels::theme::Color color, double value,
                     double default_value);
FaderEdit percent_fader(panels::Rect rect, std::string_view id, panels::theme::Color color, double value,
                        double default_value);
FaderEdit unit_slider(panels::Rect rect, std::string_view id, panels::theme::Color color, double value,
                      double default_value);

// A centre-zero bar for `value` in -1..1: the negative or positive colour from the centre.
void bipolar_bar(ImDrawList* painter, panels::Rect rect, panels::theme::Color negative,
                 panels::theme::Color positive, double value);
// The pill-shaped form with a dot at the value (in rectangles at least 8 points tall) and an
// optional second marker; inactive bars are drawn at 75 % opacity.
void bipolar_bar_with_dot(ImDrawList* painter, panels::Rect rect, panels::theme::Color color, bool active,
                          bool show_second, double value, double second_value);

// A drag-or-type number field: (true, value) only in the frame an edit ends with a changed value;
// the edited value is kept while the edit lasts so the field does not jump back meanwhile.
std::pair<bool, double> num_drag(std::string_view key, std::pair<double, double> range, int decimals,
                                 std::string_view suffix, double value, float speed);
// The same field reporting while dragging: the value being edited, and "ui-<gesture>" when a
// value is due (at most every 33 ms while dragging, and once more when the edit ends changed).
std::pair<double, std::optional<std::string>> num_drag_live(std::string_view key,
                                                            std::pair<double, double> range, int decimals,
                                                            std::string_view suffix, double value,
                                                            float speed);

}  // namespace app::widgets
