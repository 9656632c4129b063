#pragma once
// The mixer's small controls: the strip fader and knob, the level meter bar, the header's
// volume fader, and the gain and pan texts. Main thread, inside a frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/kit/views/view_context.h"
#include "engine/util/level_text.h"
#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace model {
struct Project;
struct Track;
}  // namespace model

namespace app::mixer {

using util::gain_text;
using util::pan_text;

// What a fader or knob did this frame.
struct ControlChange {
  bool changed = false;  // dragged to a new value or reset
  double value = 0;
  std::uint64_t gesture = 0;  // the drag's gesture number (ui-<n>)
  // The value the control draws: the dragged one during a drag (also in frames that send
  // nothing) and for a moment after it, else the value it was given. None for a typed value.
  std::optional<double> shown;
};

// Fader travel: 11 pt free at top and bottom, −60 dB at the bottom, `max_db` at the top,
// position ((min(v, max) + 60) / (max + 60))^1.8. The inverse maps a travel fraction to dB.
float fader_position(double db, double max_db);
double fader_db(float position, double max_db);

// A vertical fader with its dB scale; a double click returns to 0 dB, Ctrl+click types a value.
ControlChange strip_fader(std::string_view id, panels::Rect rect, double db, double max_db);
// A round pan knob from `lo` to `hi`, dragged vertically (Shift for fine); double click resets,
// Ctrl+click types a position ("L30", "C", "R100").
ControlChange strip_knob(std::string_view id, panels::Rect rect, double value, double lo, double hi,
                         double reset, panels::theme::Color colour);
// A gain or pan readout beside its control: Ctrl+click or a double-click on `rect` opens the
// control's field there; the value typed (a gain kept to −60 … `max_db`, a pan to −1 … 1).
std::optional<double> gain_readout(std::string_view id, panels::Rect rect, double db, double max_db);
std::optional<double> pan_readout(std::string_view id, panels::Rect rect, double pan);
// A value typed on a readout as a change of its own gesture (nothing when none was typed).
ControlChange typed_change(const std::optional<double>& typed);
// Meter bar: background #0a0b0c, ((clamp(dB, −60, 6) + 60) / 66)^1.6 of the height, green,
// yellow and red zones, the hold as a line above −59 dB.
float meter_fraction(double db);
void strip_meter(ImDrawList* painter, panels::Rect bar, float level, float hold);

// The value a control of strip `target` (a track id or "master") shows: the value at `time`
// of the strip's automation lane `param` ("volume", "pan") while that lane reads and yields one,
// else `value`, the project's.
double automated_value(const model::Project& project, std::string_view target, std::string_view param,
                       double value, double time);

// The track header's horizontal volume fader showing `shown_db` (the track's volume as it
// plays); sends `track_set` volume_db while dragged, on a double-click (0 dB) and for a value
// typed on the fader (Ctrl+click) or on its readout (Ctrl+click or double-click). Its filled
// part is in `fill`, the header's track colour.
void header_volume(views::CommandSink& sink, panels::Rect rect, const model::Track& track, double shown_db,
                   panels::theme::Color fill);

}  // namespace app::mixer
