/*
 * Draws the controls of a device panel and turns pointer input on them into parameter edits, frame
 * by frame. A knob senses its rectangle with sense_control and hands the result to knob_response
 * together with a drag mapping; the value that comes back drives the arc and the text. Fields,
 * segments and toggles read param_value and send through set_param. Values come from the frame's
 * snapshot, while pending edits, the active number field and the learn target live in the shared
 * InspectorState, so a control shows a new value before the snapshot carries it. Sensing must come
 * before the response, since it supplies the identity and the held state that the drag needs.
 */
#include "app/features/inspector/panels/param_widgets.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>

#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/learn_ring.h"
#include "app/kit/views/learn_target.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/value_entry.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/modfx/clock.h"
#include "engine/dsp/param_spec.h"
#include "engine/model/project.h"
#include "panels/fonts.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/labels.h"

namespace app::inspector::panels {
namespace {

namespace theme = ::panels::theme;
namespace pw = ::panels::widgets;

constexpr Color k_learn = theme::rgb(0x5c, 0xd6, 0xff);

const char* k_knob_hint =
    "Drag up/down \u00b7 Shift for fine \u00b7 double-click to reset \u00b7 right-click for MIDI learn";

// What MIDI learn says of a device parameter: the control learned for it, if any (its
// `cc_label`), and whether it is the control that learning waits for.
midi_ui::LearnState learn_state_of(const PanelCtx& ctx, std::string_view name) {
  midi_ui::LearnState out;
  // The first matching map wins. Track, device id and parameter name must all agree, and a map
  // without a plugin is skipped before its id is compared.
  for (const model::MidiMap& m : ctx.snapshot.project.midi_map)
    if (m.track == ctx.track && m.plugin && *m.plugin == ctx.device.id && m.param == name) {
      out.label = midi_ui::cc_label(m);
      break;
    }
  out.is_target = learning(ctx, name);
  return out;
}

// The parameter menu of a control; the chosen code, if any.
std::optional<std::uint8_t> param_menu(const PanelCtx& ctx, const Control& c, std::string_view name) {
  char popup[32];
  // The control's id in the popup name keeps the menus of different controls in one window apart.
  // Eight hex digits and the prefix fit well within the buffer.
  std::snprintf(popup, sizeof popup, "pmenu%08x", c.id);
  if (c.right_clicked) ImGui::OpenPopup(popup);
  // EndPopup may only follow a begin that returned true, hence the early return for a closed menu.
  if (!::app::widgets::begin_popup(popup)) return std::nullopt;
  const std::optional<std::uint8_t> chosen = learn_entries(ctx, name, true);
  ImGui::EndPopup();
  return chosen;
}

// Held controls get no tip, so it does not cover the value during a drag.
void hover_tip(const Control& c, const std::string& text) {
  if (c.hovered && !c.held && !text.empty()) ::app::widgets::tooltip(text.c_str());
}

// The small knob's drag: up and down in its own scale over lo..hi, 190 points per range (230
// when big), 1000 with Shift.
DragMapping knob_menu_small(std::uint8_t scale, double lo, double hi, bool big) {
  // Screen y grows downwards, so moving up makes now.y - press.y negative and raises the position.
  // On a linear 0..1 range a start of 0.5 dragged up 19 points gives 0.5 + 19/190 = 0.6. The sum
  // may leave 0..1; scale_denorm clamps it. Working from the start and press point, not the last
  // frame, keeps rounding errors from adding up.
  return [=](double start, Vec2 press, Vec2 now, bool shift) {
    const double d = shift ? 1000.0 : big ? 230.0 : 190.0;
    return scale_denorm(scale, lo, hi, scale_norm(scale, lo, hi, start) - (now.y - press.y) / d);
  };
}

// The note-value knob's drag: up and down through `stops` (not empty), `per_stop` points a
// stop, 60 with Shift.
DragMapping knob_menu_note(std::span<const double> stops, float per_stop) {
  // The span is captured, not the stops themselves, so their storage must outlive the mapping.
  return [stops, per_stop](double start, Vec2 press, Vec2 now, bool shift) {
    const double q = shift ? 60.0 : static_cast<double>(per_stop);
    // The drag counts in list positions, not values. From stop 3, moving up 32 points at 16 a stop
    // gives 3 + 2 = stop 5; with Shift it is 3 + 32/60, which rounds to stop 4. A start between
    // stops first goes to the nearest one.
    const double index = std::round(static_cast<double>(nearest_stop(stops, start)) - (now.y - press.y) / q);
    // Clamping before the cast matters: a negative index would not convert to size_t. It also
    // relies on a list that is not empty, as size() - 1 would wrap around.
    return stops[static_cast<std::size_t>(std::clamp(index, 0.0, static_cast<double>(stops.size() - 1)))];
  };
}

}  // namespace

namespace param {

void learning_ring(Rect r) {
  // The absolute sine keeps the opacity between 0.45 and 0.85, an alpha of about 115 to 217, so
  // the ring never fades out fully. It moves only if frames keep coming, which is why
  // knob_response asks for a repaint beside it.
  const float a = std::fabs(std::sin(4.0f * static_cast<float>(ImGui::GetTime()))) * 0.4f + 0.45f;
  Color c = k_learn;
  c.a = static_cast<std::uint8_t>(std::lround(a * 255));
  ImGui::GetWindowDrawList()->AddRect(ImVec2(r.left - 4, r.top - 4), ImVec2(r.right + 4, r.bottom + 4),
                                      ::app::widgets::col(c), 6.0f, 0, 1.5f);
}

}  // namespace param

// The target is a single one in the inspector, so track, device id and name must all match before
// this control counts as waiting.
bool learning(const PanelCtx& ctx, std::string_view name) {
  const auto& t = ctx.inspector.learn.target;
  return t && t->track == ctx.track && t->device == ctx.device.id && t->param == name;
}

std::optional<std::uint8_t> learn_entries(const PanelCtx& ctx, std::string_view name, bool reset) {
  const midi_ui::LearnState learn = learn_state_of(ctx, name);
  // The learned label is passed on only while learning is not waiting for this parameter.
  return param::menu_items(learn.is_target, learn.is_target ? std::nullopt : learn.label, reset);
}

// Reads the snapshot's device only and ignores pending edits; use param_value for what a control
// should show. Drags and resets compare against this value.
double stored_value(const model::Plugin& device, std::string_view name) {
  if (auto it = device.params.find(name); it != device.params.end()) return it->second;
  if (const dsp::ParamSpec* row = units::find_row(device.type, name)) return row->default_value;
  return 0.0;
}

std::uint32_t control_id(std::string_view salt, std::string_view device_id, std::string_view name) {
  // The unit separator keeps the parts distinct: without it "ab" + "c" and "a" + "bc" would give
  // one identity. GetID also mixes in the window's current id stack, so the same three parts under
  // another pushed id give another control.
  const std::string key = fmt::format("{}\x1f{}\x1f{}", salt, device_id, name);
  return ImGui::GetCurrentWindow()->GetID(key.data(), key.data() + key.size());
}

Control sense_control(std::string_view salt, std::string_view device_id, std::string_view name, Rect rect) {
  Control c;
  c.rect = rect;
  c.id = control_id(salt, device_id, name);
  // An empty rectangle, or one ItemAdd rejects as clipped, still returns the id and rectangle,
  // with all pointer flags false.
  if (rect.width() <= 0 || rect.height() <= 0) return c;
  const ImRect bb(rect.left, rect.top, rect.right, rect.bottom);
  if (!ImGui::ItemAdd(bb, c.id)) return c;
  bool hovered = false, held = false;
  // With PressedOnClickRelease, clicked comes when the button is released over the control it was
  // pressed on, and held covers the time between. Double and right clicks are read separately
  // below because this call handles only the left button's press.
  c.clicked = ImGui::ButtonBehavior(bb, c.id, &hovered, &held, ImGuiButtonFlags_PressedOnClickRelease);
  c.hovered = hovered;
  c.held = held;
  c.double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  c.right_clicked = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
  return c;
}

DragMapping knob_mapping(const dsp::ParamSpec& row, double points, double fine_points) {
  // The row is captured by reference and must outlive the mapping. The position is clamped before
  // it is turned back into a value, so a drag past either end stays at the range's limit.
  return [&row, points, fine_points](double start, Vec2 press, Vec2 now, bool shift) {
    const double d = shift ? fine_points : points;
    const double n = param::norm_of(row, start) - (now.y - press.y) / d;
    return param::denorm_of(row, std::clamp(n, 0.0, 1.0));
  };
}

// The steps run in a fixed order: menu, drag, typed value, pending edit, send. A typed value
// replaces the drag's outcome before the pending edit is written, so what is shown and what is
// sent agree.
double knob_response(const PanelCtx& ctx, const Control& c, std::string_view name, const DragMapping& mapping,
                     const TypedScale* scale, DragSnap snap) {
  // 1-2. Learn ring and the parameter menu.
  if (learning(ctx, name)) {
    param::learning_ring(c.rect);
    ctx.sink.request_repaint();
  }
  // The flag is looked up in the window's state storage under "own_menu" combined with the control
  // id. ImGui::GetID depends on the id stack, so whoever sets the flag must do so in the same
  // window at the same stack level.
  if (!ImGui::GetStateStorage()->GetBool(ImGui::GetID("own_menu") ^ c.id, false))
    if (auto code = param_menu(ctx, c, name)) knob_action(ctx, name, *code);
  // 3-5. The drag against the stored value.
  const double stored = stored_value(ctx.device, name);
  const dsp::ParamSpec* row = units::find_row(ctx.device.type, name);
  const kit::Fmt kind = row ? units::kind_of_unit(row->unit) : units::k_plain;
  // Without a table row the limits are the whole finite range of a double, so only the mapping
  // bounds the value.
  const double lo = row ? row->min : -std::numeric_limits<double>::max();
  const double hi = row ? row->max : std::numeric_limits<double>::max();
  // In exact mode the raw kind replaces the unit's kind, so a listed stop is not rounded to the
  // unit's step.
  DragOutcome out = drag_value(drag_input(c.id, c.held), snap == DragSnap::exact ? units::k_raw : kind,
                               mapping, lo, hi, stored);
  if (out.active || out.holding) ctx.sink.request_repaint();
  // A value typed after Ctrl+click is an edit of its own gesture.
  if (const std::optional<double> typed = typed_param_value(ctx.device.id, name, c, row, stored, scale)) {
    out.final_value = *typed;
    out.throttled_value.reset();
    out.shown = *typed;
    // A fresh gesture id keeps the typed edit from being grouped with a drag made earlier on the
    // same knob.
    out.gesture = ::panels::widgets::next_gesture();
  }
  // 6. The pending edit shows the dragged value at once.
  InspectorState& s = ctx.inspector;
  // While a drag is active the edit is written even if it equals the stored value; otherwise an
  // older pending edit would still be shown when the pointer returns to its starting value. The
  // frame time stamps how recent it is.
  if (out.active || std::fabs(out.shown - stored) > 1e-9)
    s.param_edits.insert_or_assign(std::string(name), ParamEdit{out.shown, ctx.snapshot.frame_time});
  // 7. Sends: the final value wins over a throttled one.
  if (const std::optional<double> send = out.final_value ? out.final_value : out.throttled_value)
    set_param(ctx, nlohmann::json{{std::string(name), *send}}, gesture_text(out.gesture));
  // 8-9.
  return out.active ? param_value(ctx, name) : out.shown;
}

// Angles run clockwise from 135 degrees at the lower left, through the top, to 405 at the lower
// right, which leaves the gap at the bottom.
void kit::knob_draw(Color color, bool hot, float cx, float cy, float size, float position, float centre) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  constexpr float k_from = 135.0f * std::numbers::pi_v<float> / 180.0f;
  constexpr float k_span = 270.0f * std::numbers::pi_v<float> / 180.0f;
  const float w = std::clamp(size * 0.075f, 2.0f, 3.5f);
  // Half the stroke and half a point are taken off so that the arc stays inside the given size.
  // For a size of 40 the stroke is 3, the radius 18 and the outer edge 19.5.
  const float r = size / 2 - w / 2 - 0.5f;
  const ImVec2 c(cx, cy);
  p->PathArcTo(c, r, k_from, k_from + k_span, 53);
  p->PathStroke(::app::widgets::col(theme::rgb(0x0b, 0x0c, 0x0e)), 0, w);
  p->PathArcTo(c, r, k_from, k_from + k_span, 53);
  // The lighter track is one point thinner than the dark one beneath it, down to a minimum of 1,
  // which leaves a dark rim on both sides.
  p->PathStroke(::app::widgets::col(theme::rgb(0x2b, 0x2f, 0x35)), 0, std::max(w - 1, 1.0f));
  // Taking the smaller and larger of the two ends lets the arc grow either way: with a centre of
  // 0.5, a position of 0.25 fills from 0.25 to 0.5.
  const float a0 = k_from + k_span * std::clamp(std::min(position, centre), 0.0f, 1.0f);
  const float a1 = k_from + k_span * std::clamp(std::max(position, centre), 0.0f, 1.0f);
  // Arcs under 0.015 radians, about 0.3% of the sweep, are skipped, so a knob resting at its
  // centre shows no speck. Longer arcs get segments in proportion to their length, at least 2.
  if (a1 - a0 > 0.015f) {
    p->PathArcTo(c, r, a0, a1, std::max(2, static_cast<int>((a1 - a0) / k_span * 53)));
    p->PathStroke(::app::widgets::col(hot ? theme::lighten(color, 0.18f) : color), 0, w);
  }
  const float cap = std::max(r - w - 1.5f, 3.0f);
  p->AddCircleFilled(ImVec2(cx, cy + 1), cap, IM_COL32(0, 0, 0, 120), 24);
  p->AddCircleFilled(
      c, cap, ::app::widgets::col(hot ? theme::rgb(0x41, 0x46, 0x4e) : theme::rgb(0x34, 0x38, 0x3f)), 24);
  p->AddCircle(c, cap, ::app::widgets::col(theme::rgb(0x4a, 0x4f, 0x58)), 24, 1.0f);
  p->AddCircleFilled(c, cap * 0.72f,
                     ::app::widgets::col(hot ? theme::rgb(0x30, 0x34, 0x3a) : theme::rgb(0x27, 0x2a, 0x2f)),
                     24);
  const float a = k_from + k_span * std::clamp(position, 0.0f, 1.0f);
  const ImVec2 from(cx + std::cos(a) * cap * 0.25f, cy + std::sin(a) * cap * 0.25f);
  const ImVec2 to(cx + std::cos(a) * cap * 0.9f, cy + std::sin(a) * cap * 0.9f);
  p->AddLine(from, to, ::app::widgets::col(hot ? theme::rgb(255, 255, 255) : theme::k_text),
             std::clamp(size * 0.05f, 1.5f, 2.2f));
}

double param_knob(const PanelCtx& ctx, std::string_view name, std::string_view label, Color accent,
                  const Formatter& format, float cx, float cy, float size, float caption_size) {
  const dsp::ParamSpec* row = units::find_row(ctx.device.type, name);
  if (row == nullptr) return 0.0;
  const Control c = sense_control("knob", ctx.device.id, name,
                                  {cx - size / 2, cy - size / 2, cx + size / 2, cy + size / 2});
  const double stored = stored_value(ctx.device, name);
  // A stored value outside the row's range (an older or hand-edited project) shows clamped;
  // nothing is sent until the user turns the knob.
  const double raw = knob_response(ctx, c, name, knob_mapping(*row));
  // std::clamp lets NaN through, so that case is caught first and shows the default.
  const double value = std::isnan(raw) ? row->default_value : std::clamp(raw, row->min, row->max);
  // The reset is sent only when the stored value really differs, so double-clicking a knob already
  // at its default makes no edit.
  if (c.double_clicked && std::fabs(stored - row->default_value) > 1e-9)
    set_param(ctx, nlohmann::json{{std::string(name), row->default_value}});
  const bool hot = c.hovered || c.held;
  // A range that crosses zero draws its arc from the position of zero; any other range draws from
  // the left end.
  const float centre = row->min < 0 && row->max > 0 ? static_cast<float>(param::norm_of(*row, 0.0)) : 0.0f;
  kit::knob_draw(kit::accent_of(ctx, accent), hot, cx, cy, size,
                 static_cast<float>(param::norm_of(*row, value)), centre);
  ImDrawList* p = ImGui::GetWindowDrawList();
  pw::caps(p, pw::k_center, label, hot ? theme::k_text : theme::k_text_dim, {cx, cy + size / 2 + 9},
           caption_size);
  const std::string text = format ? format(value) : units::knob_text(row->unit, value);
  pw::paint_text(p, pw::k_center, text, hot ? theme::rgb(255, 255, 255) : theme::k_text,
                 {cx, cy + size / 2 + 22}, 9.5f, theme::Face::mono);
  hover_tip(c, std::string(row->help) + "\n" + k_knob_hint);
  return value;
}

std::optional<double> typed_param_value(std::string_view device_id, std::string_view name,
                                        const Control& control, const dsp::ParamSpec* row, double stored,
                                        const TypedScale* scale) {
  const kit::Fmt kind = row ? units::kind_of_unit(row->unit) : units::k_plain;
  const double lo = row ? row->min : -std::numeric_limits<double>::max();
  const double hi = row ? row->max : std::numeric_limits<double>::max();
  const ::app::widgets::ValueReader read = [kind, lo, hi,
                                            scale](std::string_view text) -> std::optional<double> {
    const std::optional<double> v = scale ? scale->read(text) : units::read_typed(kind, text);
    // Infinity would otherwise clamp to a range limit and NaN would pass the clamp, so both are
    // refused as not being a value.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return std::clamp(*v, lo, hi);
  };
  const std::string text = scale ? scale->text(stored)
                           : row ? units::knob_text(row->unit, stored)
                                 : kit::show(kind, stored);
  // The id has no salt, so two controls of one parameter on one device use the same entry id.
  const std::string id = std::string(device_id) + "\x1f" + std::string(name);
  return ::app::widgets::value_entry(id, control.rect, ::app::widgets::entry_click(control.clicked), text,
                                     read);
}

// The return value is read before this frame's edit. The caller's rectangle is changed when there
// is a caption, so it then describes the field alone.
double param_field(const PanelCtx& ctx, Rect& rect, std::string_view name, std::string_view label,
                   std::uint8_t kind) {
  const dsp::ParamSpec* row = units::find_row(ctx.device.type, name);
  if (row == nullptr) return 0.0;
  const double v = param_value(ctx, name);
  ImDrawList* p = ImGui::GetWindowDrawList();
  if (!label.empty()) {
    pw::caps(p, pw::k_left_center, label, theme::k_text_faint, {rect.left + 1, rect.top + 5},
             pw::caps_size_within(label, rect.width() - 1));
    rect.top += 12;
  }
  // The shared dark number field; only the field being used keeps a record, under its identity.
  const std::string key = fmt::format("fld\x1f{}\x1f{}", ctx.device.id, name);
  const std::uint32_t id = ImGui::GetCurrentWindow()->GetID(key.data(), key.data() + key.size());
  InspectorState& s = ctx.inspector;
  std::optional<editors::KitFieldRecord> record;
  // The inspector has one record slot for all fields. It is handed to this field only if the
  // stored id matches; every other field starts without a record.
  if (s.field && s.field->first == id) record = s.field->second;
  const auto report = pattern_ui::kit_field(record, key, rect, kind, units::logarithmic(*row), v, row->min,
                                            row->max, ctx.snapshot.frame_time);
  if (record) {
    s.field = std::pair{id, *record};
    ctx.sink.request_repaint();
  } else if (s.field && s.field->first == id) {
    // Only the field that owns the slot may clear it. Clearing it unconditionally would let each
    // idle field drawn later end the edit of the one in use.
    s.field.reset();
  }
  if (report) set_param(ctx, nlohmann::json{{std::string(name), report->first}}, report->second);
  // These calls refer to the last item submitted, so no other item may be added between the field
  // and this test.
  if (ImGui::IsItemHovered() && !ImGui::IsItemActive() && !std::string_view(row->help).empty())
    ::app::widgets::tooltip(row->help);
  return v;
}

std::optional<std::uint32_t> segmented(std::string_view id, Rect rect, std::span<const std::string> options,
                                       std::uint32_t selected, Color accent) {
  // Also protects the division by the number of options below.
  if (options.empty() || rect.width() <= 0) return std::nullopt;
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom),
                   ::app::widgets::col(theme::k_chip), 3.0f);
  const float w = rect.width() / static_cast<float>(options.size());
  std::optional<std::uint32_t> clicked;
  for (std::uint32_t i = 0; i < options.size(); ++i) {
    // Both edges are computed from the left of the whole strip, so neighbours share the same edge
    // and no gap builds up.
    const Rect r{rect.left + w * i, rect.top, rect.left + w * (i + 1), rect.bottom};
    const Control c = sense_control(id, "", std::to_string(i), r);
    // An index beyond the options highlights no segment.
    const bool on = i == selected;
    if (on)
      p->AddRectFilled(ImVec2(r.left + 1, r.top + 1), ImVec2(r.right - 1, r.bottom - 1),
                       ::app::widgets::col(theme::mix(theme::k_button_base, accent, 0.3f)), 3.0f);
    else if (c.hovered)
      p->AddRectFilled(ImVec2(r.left + 1, r.top + 1), ImVec2(r.right - 1, r.bottom - 1),
                       ::app::widgets::col(theme::k_chip_hover), 3.0f);
    const Rect text{r.left + 4, r.top, r.right - 4, r.bottom};
    // A label smaller (down to 7 points) where it would be cut.
    float size = 10.5f;
    while (size > 7 && pw::text_width(options[i], size) > text.width()) size -= 0.5f;
    const float tw = pw::text_width(options[i], size);
    // A label that fits is centred; one still too wide at the smallest size starts at the left
    // inset and is clipped on the right, so its beginning stays readable.
    pw::text_clipped(p, {std::max(text.left, r.center().x - tw / 2), r.top, text.right, r.bottom}, options[i],
                     on ? theme::lighten(accent, 0.35f) : (c.hovered ? theme::k_text : theme::k_text_dim),
                     size);
    if (c.clicked) clicked = i;
  }
  ::app::widgets::hairline_outline(p, rect, ::app::widgets::col(theme::k_line), 3.0f);
  return clicked;
}

bool choice_pill(std::string_view id, Rect rect, std::string_view label, bool on, Color accent,
                 std::string_view hover) {
  const Control c = sense_control(id, "", "", rect);
  // A label wider than a narrow pill is set smaller (down to 8 points) rather than run past it.
  float size = ::app::widgets::choice_pill_text_size(rect.height());
  // Text width is taken as proportional to size: a label 60 wide at size 10 in a pill 62 wide has
  // 54 to use and is set at 9. The test for w > 0 avoids dividing by zero for an empty label in a
  // pill narrower than 8.
  if (const float w = pw::text_width(label, size); w > rect.width() - 8 && w > 0)
    size = std::max(size * (rect.width() - 8) / w, 8.0f);
  ::app::widgets::paint_choice_pill(rect, ::app::widgets::choice_pill_look(on, c.hovered, accent), label,
                                    size);
  if (!hover.empty()) hover_tip(c, std::string(hover));
  return c.clicked;
}

std::uint32_t param_segments(const PanelCtx& ctx, Rect rect, std::string_view name,
                             std::span<const std::string> options, Color accent) {
  const double v = std::round(param_value(ctx, name));
  // Negative values and NaN fail the comparison and give 0, and the cap keeps the cast within 32
  // bits. A value of 1.6 has already been rounded to 2. The index is not limited to the number of
  // options.
  const std::uint32_t index = v > 0 ? static_cast<std::uint32_t>(std::min(v, 1e9)) : 0u;
  const std::string id = fmt::format("seg\x1f{}\x1f{}", ctx.device.id, name);
  if (auto clicked = segmented(id, rect, options, index, kit::accent_of(ctx, accent)))
    set_param(ctx, nlohmann::json{{std::string(name), *clicked}});
  return index;
}

bool param_toggle(const PanelCtx& ctx, Rect rect, std::string_view name, std::string_view label,
                  Color accent) {
  // Anything above 0.5 counts as on, but a click writes exactly 0 or 1.
  const bool on = param_value(ctx, name) > 0.5;
  const dsp::ParamSpec* row = units::find_row(ctx.device.type, name);
  const std::string id = fmt::format("tog\x1f{}\x1f{}", ctx.device.id, name);
  if (choice_pill(id, rect, label, on, kit::accent_of(ctx, accent), row ? row->help : std::string_view()))
    set_param(ctx, nlohmann::json{{std::string(name), on ? 0 : 1}});
  return on;
}

double param_value(const PanelCtx& ctx, std::string_view name) {
  return inspector::param_value(ctx.inspector, ctx.device, name);
}

// Edits made by the widgets, by typing and by resets all pass through here, which fills in the
// track, device and frame time. Clicks and resets give no gesture; drags and typed values do.
void set_param(const PanelCtx& ctx, nlohmann::json params, std::optional<std::string> gesture) {
  inspector::set_param(ctx.inspector, ctx.sink, ctx.snapshot.frame_time, ctx.track, ctx.device.id,
                       std::move(params), std::move(gesture));
}

void knob_action(const PanelCtx& ctx, std::string_view name, std::uint8_t action) {
  InspectorState& s = ctx.inspector;
  switch (action) {
    case 0:
      // The views are copied into owning strings because the target is compared in later frames,
      // after this context is gone.
      midi_ui::start_learning(s.learn, ctx.sink,
                              {std::string(ctx.track), ctx.device.id, std::string(name), nullptr});
      break;
    case 1:
      midi_ui::stop_learning(s.learn, ctx.sink);
      break;
    case 2:
      midi_ui::forget_mapping(ctx.sink, ctx.track, ctx.device.id, name);
      break;
    // Every other code resets, and without a table row nothing is sent. Unlike the double-click,
    // this does not first check whether the value is already the default.
    default:
      if (const dsp::ParamSpec* row = units::find_row(ctx.device.type, name))
        set_param(ctx, nlohmann::json{{std::string(name), row->default_value}});
  }
}

// Needs min <= max for the clamp. The logarithmic form applies only to a positive, non-empty range
// and otherwise falls back to linear: 200 in 20..20000 gives log 10 / log 1000 = 1/3. In the
// square-root scale 25 in 0..100 gives 0.5. The tiny divisor floor makes an empty range return 0
// instead of dividing by zero.
double scale_norm(std::uint8_t scale, double min, double max, double value) noexcept {
  const double v = std::clamp(value, min, max);
  if (scale == k_log && min > 0 && max > min) return std::log(v / min) / std::log(max / min);
  const double lin = (v - min) / std::max(max - min, 1e-12);
  return scale == k_sqrt ? std::sqrt(lin) : lin;
}

// Inverse of scale_norm and must stay so, or a knob would jump as soon as a drag starts: 1/3 in
// 20..20000 gives back 200, and 0.5 in square-root 0..100 gives 25.
double scale_denorm(std::uint8_t scale, double min, double max, double n) noexcept {
  const double t = std::clamp(n, 0.0, 1.0);
  if (scale == k_log && min > 0) return min * std::pow(max / min, t);
  return min + (max - min) * (scale == k_sqrt ? t * t : t);
}

namespace {

Color tinted(Color accent) {
  // Moves each channel 55% of the way to white: 100 becomes 100 + 155 * 0.55, rounded to 185.
  auto up = [](std::uint8_t c) { return static_cast<std::uint8_t>(std::lround(c + (255 - c) * 0.55)); };
  return theme::rgb(up(accent.r), up(accent.g), up(accent.b));
}

}  // namespace

void small_knob(const PanelCtx& ctx, std::string_view name, std::string_view label, Color accent,
                std::uint8_t scale, const Formatter& format, bool big, float cx, float cy, float size) {
  const dsp::ParamSpec* row = units::find_row(ctx.device.type, name);
  if (row == nullptr) return;
  const Control c = sense_control("sknob", ctx.device.id, name,
                                  {cx - size / 2, cy - size / 2, cx + size / 2, cy + size / 2});
  const double stored = stored_value(ctx.device, name);
  const double lo = row->min, hi = row->max;
  // The drag and the arc below must use the same scale, so that the pointer follows the hand
  // evenly.
  const double v = knob_response(ctx, c, name, knob_menu_small(scale, lo, hi, big));
  if (c.double_clicked && std::fabs(stored - row->default_value) > 1e-9)
    set_param(ctx, nlohmann::json{{std::string(name), row->default_value}});
  const bool hot = c.hovered || c.held;
  const float centre = lo < 0 && hi > 0 ? static_cast<float>(scale_norm(scale, lo, hi, 0)) : 0.0f;
  kit::knob_draw(kit::accent_of(ctx, accent), hot, cx, cy, size,
                 static_cast<float>(scale_norm(scale, lo, hi, v)), centre);
  ImDrawList* p = ImGui::GetWindowDrawList();
  pw::caps(p, pw::k_center, label, hot || big ? theme::k_text : theme::k_text_dim,
           {cx, cy + size / 2 + (big ? 10 : 9)});
  const Color text = hot   ? theme::rgb(255, 255, 255)
                     : big ? tinted(kit::accent_of(ctx, accent))
                           : theme::k_text;
  pw::paint_text(p, pw::k_center, format ? format(v) : units::knob_text(row->unit, v), text,
                 {cx, cy + size / 2 + (big ? 24 : 21)}, big ? 11.0f : 9.5f, theme::Face::mono);
  hover_tip(c, std::string(row->help) + "\nDrag up/down \u00b7 Shift for fine \u00b7 double-click to reset");
}

std::size_t nearest_stop(std::span<const double> stops, double value) noexcept {
  std::size_t best = 0;
  // The strict comparison keeps the earlier stop on a tie: for stops 1, 2, 4 and the value 3 the
  // result is index 1. The list need not be sorted.
  for (std::size_t i = 1; i < stops.size(); ++i)
    if (std::fabs(stops[i] - value) < std::fabs(stops[best] - value)) best = i;
  return best;
}

void note_knob(const PanelCtx& ctx, std::string_view name, std::string_view label, Color accent,
               std::span<const double> stops, float cx, float cy, float size, float per_stop) {
  const dsp::ParamSpec* row = units::find_row(ctx.device.type, name);
  // The empty list must be refused here because knob_menu_note indexes into the stops.
  if (row == nullptr || stops.empty()) return;
  const Control c = sense_control("nknob", ctx.device.id, name,
                                  {cx - size / 2, cy - size / 2, cx + size / 2, cy + size / 2});
  // No typed scale is given, so a typed number is read in the row's unit and is not moved to a
  // stop.
  const double v = knob_response(ctx, c, name, knob_menu_note(stops, per_stop), nullptr, DragSnap::exact);
  const bool hot = c.hovered || c.held;
  // The pointer is placed by index, so the stops are evenly spaced on the dial whatever their
  // values: stop 2 of 5 sits at 2/4 = 0.5. The floor of 1 keeps a single stop from dividing by
  // zero.
  const float position = static_cast<float>(nearest_stop(stops, v)) /
                         static_cast<float>(std::max<std::size_t>(stops.size() - 1, 1));
  kit::knob_draw(kit::accent_of(ctx, accent), hot, cx, cy, size, position, 0);
  ImDrawList* p = ImGui::GetWindowDrawList();
  pw::caps(p, pw::k_center, label, theme::k_text, {cx, cy + size / 2 + 10});
  pw::paint_text(p, pw::k_center, dsp::modfx::note_name(v),
                 hot ? theme::rgb(255, 255, 255) : tinted(kit::accent_of(ctx, accent)),
                 {cx, cy + size / 2 + 24}, 11, theme::Face::mono);
  hover_tip(c, std::string(row->help) + "\nDrag up/down to step through the note values");
}

}  // namespace app::inspector::panels
