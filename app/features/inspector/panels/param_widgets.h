#pragma once
// The parameter widgets of the device panels: the knob (vertical drag, Shift for fine,
// double-click to reset, right-click for MIDI learn and reset), the numeric field, segments
// for a choice and a toggle for a switch, and the knob response every parameter control
// shares (pending edit, throttled sends with one gesture per drag, menu, learn ring).
// Main thread, inside a frame, in the current toolkit window.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/kit/inspector/drag_value.h"
#include "panels/geometry.h"
#include "panels/theme.h"

namespace app::views {
struct Snapshot;
class CommandSink;
class AppRequests;
}  // namespace app::views
namespace app::inspector {
struct InspectorState;
}
namespace model {
struct Plugin;
}
namespace dsp {
struct ParamSpec;
}
namespace dsp::tap {
class FxTap;
}

namespace app::inspector::panels {

using ::panels::Rect;
using ::panels::Vec2;
using ::panels::theme::Color;

// What a panel hands each widget for one frame: the frame's snapshot it draws from, the sink
// its edits go through, the inspector's pending edits and learn target, and the device.
struct PanelCtx {
  const views::Snapshot& snapshot;
  views::CommandSink& sink;
  InspectorState& inspector;
  std::string_view track;  // the track id, "master" for the master chain
  const model::Plugin& device;
  const std::shared_ptr<dsp::tap::FxTap>* tap = nullptr;
  views::AppRequests* requests = nullptr;  // none where a panel is drawn outside the window
};

// The value the device's control shows (the pending edit first) and an edit of the device's
// parameters (recorded as pending, sent as "fx_set").
double param_value(const PanelCtx& ctx, std::string_view name);
void set_param(const PanelCtx& ctx, nlohmann::json params, std::optional<std::string> gesture = std::nullopt);

// A control's identity and what the pointer did with it this frame.
struct Control {
  std::uint32_t id = 0;
  Rect rect;
  bool hovered = false;
  bool held = false;
  bool clicked = false;
  bool double_clicked = false;
  bool right_clicked = false;
};
// The identity of (salt, device id, name) in the current window.
std::uint32_t control_id(std::string_view salt, std::string_view device_id, std::string_view name);
// Senses `rect` under the identity of (salt, device id, name) in the current window.
Control sense_control(std::string_view salt, std::string_view device_id, std::string_view name, Rect rect);

using Formatter = std::function<std::string(double)>;

// How a control whose text shows its value in a scale of its own types it: the field's text
// for a stored value, and the stored value of a typed text (none: not a value).
struct TypedScale {
  std::function<std::string(double)> text;
  std::function<std::optional<double>(std::string_view)> read;
};

// Whether a dragged value is rounded to its unit's step (a knob that steps through a list of
// values sends the listed value as it is).
enum class DragSnap : std::uint8_t { to_unit, exact };

// The shared response of a parameter control: learn ring, parameter menu (unless the identity
// holds "own_menu"), drag by `mapping`, pending edit and sends; a typed value in `scale` when
// given, else in the row's unit. The value to show.
double knob_response(const PanelCtx& ctx, const Control& control, std::string_view name,
                     const DragMapping& mapping, const TypedScale* scale = nullptr,
                     DragSnap snap = DragSnap::to_unit);

// A value typed for a parameter after Ctrl+click on `control` (the field over it starts with
// `stored` in the row's unit, or in `scale`; the value read back is clamped to the row's
// range), in the frame Return is pressed on a value. For panels that drag their controls
// themselves.
std::optional<double> typed_param_value(std::string_view device_id, std::string_view name,
                                        const Control& control, const dsp::ParamSpec* row, double stored,
                                        const TypedScale* scale = nullptr);

// The rotary knob of a parameter; the value it shows. Nothing drawn (0) without a table row.
// The caption is set at `caption_size` points (a close row of knobs sets its long words smaller).
double param_knob(const PanelCtx& ctx, std::string_view name, std::string_view label, Color accent,
                  const Formatter& format, float cx, float cy, float size, float caption_size = 9.5f);
// A numeric drag field with an optional caption above it (which moves `rect` down by 12).
double param_field(const PanelCtx& ctx, Rect& rect, std::string_view name, std::string_view label,
                   std::uint8_t kind);
// Segments of a choice; the index read before any click of this frame.
std::uint32_t param_segments(const PanelCtx& ctx, Rect rect, std::string_view name,
                             std::span<const std::string> options, Color accent);
// An on/off pill of a switch; the state read before any click of this frame.
bool param_toggle(const PanelCtx& ctx, Rect rect, std::string_view name, std::string_view label,
                  Color accent);
// Runs a knob menu action: 0 start MIDI learn, 1 cancel it, 2 forget the learned control,
// 3 (or more) reset to the default.
void knob_action(const PanelCtx& ctx, std::string_view name, std::uint8_t action);

namespace kit {
// The knob face: a 270-degree track, the value arc from `centre` to `position` (0..1), the cap
// and the pointer.
void knob_draw(Color color, bool hot, float cx, float cy, float size, float position, float centre);
}  // namespace kit
namespace param {
// The ring of a control that MIDI learn waits for: a rounded outline 4 points outside `rect`,
// pulsing with the toolkit's time.
void learning_ring(Rect rect);
}  // namespace param
// Segments across `rect`, the selected one in the accent; the index clicked this frame. A label
// wider than its segment is set smaller (down to 7 points) rather than cut.
std::optional<std::uint32_t> segmented(std::string_view id, Rect rect, std::span<const std::string> options,
                                       std::uint32_t selected, Color accent);
// The accent pill button; true when clicked.
bool choice_pill(std::string_view id, Rect rect, std::string_view label, bool on, Color accent,
                 std::string_view hover = {});

// Scales of the small knob: 0 linear, 1 logarithmic, 2 square-root.
inline constexpr std::uint8_t k_linear = 0, k_log = 1, k_sqrt = 2;
// Position 0..1 of a value (clamped to min..max) in a scale, and the value of a position.
double scale_norm(std::uint8_t scale, double min, double max, double value) noexcept;
double scale_denorm(std::uint8_t scale, double min, double max, double n) noexcept;
// A knob with a caller-chosen scale and formatter and a longer throw (230 points in its big
// form, 190 otherwise, 1000 with Shift).
void small_knob(const PanelCtx& ctx, std::string_view name, std::string_view label, Color accent,
                std::uint8_t scale, const Formatter& format, bool big, float cx, float cy, float size);
// The stop nearest to a value (the first on a tie); 0 for an empty list.
std::size_t nearest_stop(std::span<const double> stops, double value) noexcept;
// A knob that steps through note lengths (`per_stop` points a stop, 60 with Shift) and shows
// the note.
void note_knob(const PanelCtx& ctx, std::string_view name, std::string_view label, Color accent,
               std::span<const double> stops, float cx, float cy, float size, float per_stop = 16);

// The drag law of the round knob: n = norm(start) − dy / d, d = `points` (`fine_points` with
// Shift): 190 and 1000 unless a panel's knobs say otherwise.
DragMapping knob_mapping(const dsp::ParamSpec& row, double points = 190, double fine_points = 1000);

// The MIDI-learn entries of the parameter's menu inside an open popup (with `reset`, "Reset to
// default" after them); the chosen code for `knob_action`, if any.
std::optional<std::uint8_t> learn_entries(const PanelCtx& ctx, std::string_view name, bool reset);
// Whether MIDI learn waits for a control for the device's parameter `name`.
bool learning(const PanelCtx& ctx, std::string_view name);

// The stored value: the device's stored parameter, else the table default, else 0.
double stored_value(const model::Plugin& device, std::string_view name);

}  // namespace app::inspector::panels
