#pragma once
// The channel strip's controls shared by the mixer and the track headers: the small rotary
// knob, the volume fader with its dB scale and the vertical level meter. Immediate mode: the
// caller passes the value from the snapshot and sends the command itself. The value laws and
// the layouts are pure functions (tested without a window); the widgets run on the main
// thread inside a frame, their drags through the shared drag machinery (one gesture number
// per drag, at most ~30 values a second, the released value held until the snapshot has it).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/widgets/widgets.h"
#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace app::widgets {

struct KnobSpec {
  double minimum = 0;        // the value at the start of the arc
  double maximum = 1;        // the value at the end of the arc
  double default_value = 0;  // what a double-click restores; a centred knob's arc origin
  panels::theme::Color colour = panels::theme::k_accent;  // value arc; alpha 0: none
  float size = 26;                                        // points, square
  bool logarithmic = false;                               // only when minimum > 0
  bool centred = false;
  bool pan = false;  // typed and shown as a pan position ("L30", "C", "R100")
};

struct DragOutcome {
  std::optional<double> commit;  // a final value to send
  std::optional<double> live;    // a value to send during the drag
  double shown = 0;              // the value to draw
  std::uint64_t gesture = 0;     // one number per drag: the drag is one undo step
  bool dragging = false;
};

// Knob laws. Position 0..1 of a value (clamped); its screen angle in radians, y down: 3π/4 at
// the minimum clockwise over the top to 9π/4; the value at a position; the value after a drag
// of `dy` points (down positive) from `press_value` (160 points for the whole range, 900 with
// Shift).
double knob_position(const KnobSpec& spec, double value) noexcept;
double knob_value(const KnobSpec& spec, double position) noexcept;
double knob_angle(double position) noexcept;
double knob_drag(const KnobSpec& spec, double press_value, double dy, bool fine) noexcept;
// The value arc from its start to the shown value, smaller angle first, with its segment
// count; none when the two angles lie within 0.01 radian.
struct Arc {
  double from = 0, to = 0;
  int segments = 0;
};
std::optional<Arc> knob_arc(const KnobSpec& spec, double shown) noexcept;

// Fader laws with `top_db` the top of the scale (+6 or +12): travel position 0..1 of a dB
// value (−60 at 0), and the dB value after a drag of `dy` points over a travel of `travel`
// points from `press_db` (a sixth of the speed with Shift), rounded to 0.1 dB.
double fader_pos(double db, double top_db) noexcept;
double fader_drag(double press_db, double dy, double travel, bool fine, double top_db) noexcept;

// One mark of the fader's scale: its dB, y, whether its tick is the bright 0 dB one and the
// label drawn beside it (empty: none).
struct FaderMark {
  double db = 0;
  float y = 0;
  bool zero = false;
  std::string_view label;
};
// The marks of a fader in `rect` (the travel 11 points in from top and bottom; labels only
// when the rectangle is at least 34 points wide, thinned to 10 points apart).
std::vector<FaderMark> fader_scale(panels::Rect rect, double top_db);

// The meter's lit and dim bands in paint order, and its peak line (none at −59 dB or lower).
struct MeterBand {
  float top = 0, bottom = 0;
  panels::theme::Color colour;
};
std::vector<MeterBand> meter_bands(panels::Rect rect, float level_db);
struct PeakLine {
  float y = 0;
  panels::theme::Color colour;
};
std::optional<PeakLine> meter_peak(panels::Rect rect, float peak_db);

// A value typed into a strip control's field, read back: a gain in dB rounded to 0.1 and kept
// to −60 … `top_db` ("-6", "-6 dB", "+1.5", "-inf" and "inf" for −60, which is off); a knob's
// value kept to its range (a pan as "L30", "C", "R 20" or a number from −100 to 100). None for
// a text that is no value; the field then says what it takes.
std::optional<double> typed_gain(std::string_view text, double top_db);
std::optional<double> typed_knob(const KnobSpec& spec, std::string_view text);

// A control's value readout (`rect`, under `id`): Ctrl+click or a double-click on it opens the
// control's field there, starting with `text`. The value typed, in the frame Return sets it.
std::optional<double> readout_entry(std::string_view id, panels::Rect rect, const std::string& text,
                                    const std::function<std::optional<double>(std::string_view)>& read,
                                    std::string_view refusal);

// The widgets. The knob takes a size × size square at `at` (its top-left corner). Ctrl+click on
// the knob or the fader opens a field for its value (app/kit/widgets/value_entry.h): a typed value is
// a commit of its own gesture.
struct KnobResult {
  DragOutcome outcome;
  Response response;
};
KnobResult strip_knob(std::string_view id, panels::Vec2 at, const KnobSpec& spec, double value);
DragOutcome strip_fader(std::string_view id, panels::Rect rect, double db, double top_db);
void strip_meter(ImDrawList* painter, panels::Rect rect, float level_db, float peak_db);

}  // namespace app::widgets
