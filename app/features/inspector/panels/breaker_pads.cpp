// The Breaker panel's pads bank, its knobs (pad, kit and mic), the pad toggles and the cards
// around the pads: kit bus, mic mixer, missing kit and the kit list.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/features/inspector/panels/breaker_view.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/views/app_requests.h"
#include "app/kit/inspector/drag_value.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/shell/shell.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/value_entry.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/util/cmd_result.h"
#include "engine/util/level_text.h"
#include "panels/widgets.h"
#include "ui/actions/sound_entry.h"

namespace app::inspector::breaker {

namespace {

namespace th = ::panels::theme;
namespace pw = ::panels::widgets;
namespace bp = dsp::breaker::pad;
using Json = nlohmann::json;

constexpr Color k_cream = th::rgb(0xf2, 0xdd, 0xb7);
constexpr Color k_pad_base = th::rgb(0x17, 0x19, 0x1d);
constexpr Color k_pad_hover = th::rgb(0x21, 0x24, 0x29);
constexpr Color k_slot = th::rgb(0x1e, 0x21, 0x26);
constexpr Color k_solo = th::rgb(0xd9, 0xb8, 0x3c);
constexpr Color k_mute = th::rgb(0xc9, 0x7a, 0x3a);

using ::app::widgets::v2;

// An outline `width` points wide just inside `r`, its edges on whole pixels: the draw list puts
// the stroke's middle half a pixel inside the corners it is given.
void pd_outline(ImDrawList* p, Rect r, Color c, float width, float radius) {
  // For a width of 2 the inset is 0.5, which with the draw list's own half pixel puts the middle
  // at 1 and the stroke from 0 to 2 inside the edge. For a width of 1 it is 0.
  const float h = width / 2 - 0.5f;
  p->AddRect(v2(widgets::hairline_at(r.left) + h, widgets::hairline_at(r.top) + h),
             v2(widgets::hairline_at(r.right) - h, widgets::hairline_at(r.bottom) - h), th::packed(c), radius,
             0, width);
}

// Empty when ImGui has no valid pointer position; pads_bank then offers no drop, so a stale
// coordinate cannot pick a pad.
std::optional<float> pointer_y() {
  if (!ImGui::IsMousePosValid()) return std::nullopt;
  return ImGui::GetIO().MousePos.y;
}

// The arc origin of a pad knob: the value 0 for the signed rows, the top for rows whose
// maximum means off, else the bottom.
double pad_origin(std::size_t index) {
  const dsp::ParamSpec& row = dsp::breaker::PAD_PARAMS[index];
  switch (index) {
    case bp::level_db:
    case bp::pan:
    case bp::tune_st:
    case bp::cents:
    case bp::choke:
    case bp::eq_low_db:
    case bp::eq_mid1_db:
    case bp::eq_mid2_db:
    case bp::eq_high_db:
    case bp::trans_attack_db:
    case bp::trans_sustain_db:
      // The arc of a signed row grows from where 0 lies on the knob's own scale, which need not be
      // the middle when the row's range is uneven.
      return pad_param_norm(row, 0);
    case bp::decay_ms:
    case bp::lowpass_hz:
      return 1;
    default:
      return 0;
  }
}

// A pad whose value the user changed: the state's override map of the note names it.
bool overridden(const BreakerView& v, std::uint8_t note, std::string_view name) {
  // Goes by the presence of an entry, not by its value: an override equal to the kit's value still
  // counts.
  const auto it = v.breaker_state.pads.find(note);
  return it != v.breaker_state.pads.end() && it->second.count(std::string(name)) != 0;
}

// The kit-level row of a name.
const dsp::ParamSpec* kit_row(std::string_view name, std::size_t* index = nullptr) {
  // A plain search by name. On a miss it returns null and leaves `index` as it was, so a caller
  // must check the row before it uses the index.
  const auto rows = dsp::breaker::KIT_PARAMS();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].name == name) {
      if (index) *index = i;
      return &rows[i];
    }
  return nullptr;
}

}  // namespace

// The shared knob of pads and mics. It holds no value itself: the caller passes the current one,
// edits leave through `send` and `reset`, and what is drawn is the drag's own shown value, so the
// knob follows the pointer before the new value comes back.
void panel_knob(Frame& f, const KnobLook& look, const dsp::ParamSpec& row, double value,
                const std::function<std::string(double)>& text, const ValueRead& read,
                const std::function<double(double, bool)>& snap,
                const std::function<void(double, std::uint64_t)>& send, const std::function<void()>& reset) {
  const float k = look.size;
  const Rect sq{look.cx - k / 2, look.cy - k / 2, look.cx + k / 2, look.cy + k / 2};
  const widgets::Response r = widgets::sense(look.id, sq);
  const std::uint32_t id = ImGui::GetID(look.id.data(), look.id.data() + look.id.size());
  // Works in the row's normalised scale, so 190 points of travel cover the whole range, or 1000
  // with Shift; 95 points up add 0.5. Each position is reckoned from the value at the press, so
  // rounding in `snap` does not add up along the drag.
  const panels::DragMapping mapping = [&row, &snap](double start, Vec2 press, Vec2 now, bool shift) {
    const double pos = pad_param_norm(row, start) + (press.y - now.y) / (shift ? 1000.0 : 190.0);
    return snap(pad_param_denorm(row, pos), shift);
  };
  const panels::DragOutcome out =
      panels::drag_value(panels::drag_input(id, r.held), units::k_raw, mapping, row.min, row.max, value);
  // The values sent during the drag and the last one carry the same gesture number, which marks
  // them as one edit.
  if (out.throttled_value) send(*out.throttled_value, out.gesture);
  if (out.final_value) send(*out.final_value, out.gesture);
  // A value typed after Ctrl+click, in the scale of the knob's text: an edit of its own.
  const widgets::ValueReader typed_read = [&read, &snap, &row](std::string_view t) -> std::optional<double> {
    const std::optional<double> v = read(t);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return std::clamp(snap(*v, true), row.min, row.max);
  };
  if (const std::optional<double> typed =
          widgets::value_entry(look.id, sq, widgets::entry_click(r.clicked), text(value), typed_read))
    send(*typed, pw::next_gesture());
  if (r.double_clicked) reset();
  // The drag counts as well as the hover, since the pointer soon leaves the knob's square while it
  // is held.
  const bool active = r.hovered || out.active;
  panels::kit::knob_draw(look.accent, active, look.cx, look.cy, k,
                         static_cast<float>(pad_param_norm(row, out.shown)), static_cast<float>(look.origin));
  // A positive room shrinks the caption until it fits its column; zero keeps the normal size.
  pw::caps(f.p, pw::k_center, look.label, active && look.lit_caption ? k_text : k_dim,
           {look.cx, sq.bottom + 9},
           look.room > 0 ? pw::caps_size_within(look.label, look.room) : pw::k_caps_size);
  pw::paint_text(f.p, pw::k_center, text(out.shown), active ? th::rgb(255, 255, 255) : k_text,
                 {look.cx, sq.bottom + 22}, 9.5f, th::Face::mono);
  if (!look.hover.empty()) widgets::hover_text(r, look.hover);
}

// Turns a drag of the shown value into the value to store. It puts the start value into its own
// copy of the parameters, asks the kit base what that shows, moves this on the normalised scale,
// and has user_for work back to the stored part. Travel counts downwards: -95 raises the knob by
// half its range.
double kit_drag_stored(const std::optional<dsp::breaker::Base>& base, dsp::ParamMap params, std::size_t index,
                       double start, double travel, bool shift) {
  const auto rows = dsp::breaker::KIT_PARAMS();
  // Without travel the start value is returned untouched; a mere press would otherwise send it
  // through the scale and back and could change it by a rounding error.
  if (index >= rows.size() || travel == 0) return start;
  const dsp::ParamSpec& row = rows[index];
  params.insert_or_assign(std::string(row.name), start);
  const double shown = base ? base->param(params, index) : start;
  // Clamped to 0..1 before the way back, so a drag beyond the end holds the shown value at the
  // row's limit rather than letting the stored one run on.
  const double wanted = panels::param::denorm_of(
      row, std::clamp(panels::param::norm_of(row, shown) - travel / (shift ? 1000.0 : 190.0), 0.0, 1.0));
  return base ? base->user_for(index, wanted) : wanted;
}

// Handles two values of one parameter: the stored one, which is what gets sent, and the shown one,
// which includes the kit's own. Drag, typing and drawing all convert between them through
// kit_base; without a base the two are the same. An unknown name draws nothing.
void kit_knob(Frame& f, std::string_view name, float cx, float cy, float k, std::string_view label,
              Color accent) {
  std::size_t index = 0;
  const dsp::ParamSpec* row = kit_row(name, &index);
  if (row == nullptr) return;
  const Rect sq{cx - k / 2, cy - k / 2, cx + k / 2, cy + k / 2};
  // The inspector's knob response: MIDI-learn ring, the parameter menu, the drag of the stored
  // value with one gesture per drag and the pending edit. The kit's own value rides on top of
  // the stored one, so the knob shows and drags the sum, and a typed value is the sum wanted.
  const auto shown_of = [&f, name, index](double stored) {
    if (!f.v.kit_base) return stored;
    // Works on a copy of the device's parameters with the candidate value put in, because the kit
    // base computes a shown value from the whole map.
    dsp::ParamMap params = f.ctx.device.params;
    params.insert_or_assign(std::string(name), stored);
    return f.v.kit_base->param(params, index);
  };
  // The two directions must stay inverse to each other: the first turns a stored value into the
  // text shown, the second turns typed text, read as the sum wanted, back into the part to store.
  const panels::TypedScale scale{
      [&shown_of, name](double stored) { return kit_value_text(name, shown_of(stored)); },
      [&f, name, index](std::string_view text) -> std::optional<double> {
        const std::optional<double> wanted = read_kit_value(name, text);
        if (!wanted || !f.v.kit_base) return wanted;
        return f.v.kit_base->user_for(index, *wanted);
      }};
  const panels::Control c = panels::sense_control("bk_kit", f.ctx.device.id, name, sq);
  // The drag moves the value shown, the kit's own under it; what is stored follows from it.
  const panels::DragMapping mapping = [&f, index](double start, Vec2 press, Vec2 now, bool shift) {
    // Passes now minus press, positive when the pointer goes down, as kit_drag_stored expects;
    // panel_knob's mapping takes the difference the other way round.
    return kit_drag_stored(f.v.kit_base, f.ctx.device.params, index, start, now.y - press.y, shift);
  };
  // Sent as dragged: the value follows the pointer, not a step of the row's unit.
  const double stored = panels::knob_response(f.ctx, c, name, mapping, &scale, panels::DragSnap::exact);
  const double shown = shown_of(stored);
  // Stores the row's default, which takes the user's part away and lets the kit's own value show.
  if (c.double_clicked) panels::set_param(f.ctx, Json{{std::string(name), row->default_value}});
  const bool active = c.hovered || c.held;
  // These rows draw their arc from the position of 0, the others from the bottom. The prefix test
  // takes in bus_drive along with the tone bands.
  const bool signed_db = name == "level_db" || name.starts_with("bus_");
  // The drag's own scale, linear for every kit row (the pads' square-root ms scale is theirs).
  panels::kit::knob_draw(accent, active, cx, cy, k, static_cast<float>(panels::param::norm_of(*row, shown)),
                         signed_db ? static_cast<float>(panels::param::norm_of(*row, 0)) : 0.0f);
  pw::caps(f.p, pw::k_center, label, active ? k_text : k_dim, {cx, sq.bottom + 9});
  pw::paint_text(f.p, pw::k_center, kit_value_text(name, shown), active ? th::rgb(255, 255, 255) : k_text,
                 {cx, sq.bottom + 22}, 9.5f, th::Face::mono);
  // A stored value off the default moves the knob away from the kit's own mix value.
  const auto own = f.ctx.device.params.find(std::string(name));
  // A parameter missing from the device's map stands at its default, so it counts as unchanged and
  // gets no dot.
  const double stored_value = own != f.ctx.device.params.end() ? own->second : row->default_value;
  if (f.v.kit_base && std::abs(stored_value - row->default_value) > 1e-6)
    f.p->AddCircleFilled(v2(cx + k / 2, cy - k / 2), 2.5f, th::packed(k_amber));
  // The knob was sensed as a Control, while hover_text takes a Response; only the hover state is
  // carried over.
  widgets::Response hover;
  hover.hovered = c.hovered;
  widgets::hover_text(hover,
                      std::string(row->help) +
                          "\nDrag up/down \u00b7 Shift for fine \u00b7 double-click for the mix's value");
}

// Spreads the knobs in equal columns no wider than k + 40 and centres the group. With a width of
// 600, four knobs and k = 30, each column is 70 and the first starts 160 from the left.
void pad_knob_row(Frame& f, Rect r, std::uint8_t note,
                  const std::vector<std::pair<std::size_t, const char*>>& knobs, float k, Color accent) {
  if (knobs.empty()) return;
  const std::size_t n = knobs.size();
  const float w = std::min(r.width() / static_cast<float>(n), k + 40);
  const float x0 = r.left + (r.width() - w * static_cast<float>(n)) / 2;
  // `base` is the kit's own setting and the target of a reset; `now` is the pad's current value.
  // Both are read once for the whole row.
  const dsp::breaker::PadValues base = kit_values(f.v, note), now = pad_values(f.v, note);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t index = knobs[i].first;
    // An index past the table is skipped before it is used, but its column stays empty and the
    // other knobs keep their places.
    if (index >= dsp::breaker::kPadRows) continue;
    const dsp::ParamSpec& row = dsp::breaker::PAD_PARAMS[index];
    // The note is part of the id, so the same knob on another pad is a separate widget and a drag
    // or text entry is not carried over when the selection changes.
    const std::string id = "bk_knob" + std::to_string(note) + "_" + std::to_string(index);
    const std::string hover = std::string(index == bp::level_db ? "pad level" : row.help) +
                              "\nDrag up/down \xc2\xb7 Shift for fine \xc2\xb7 double-click to reset";
    const float cx = x0 + w * (static_cast<float>(i) + 0.5f), cy = r.top + 2 + k / 2;
    const std::string name(row.name);
    panel_knob(
        f, {id, cx, cy, k, knobs[i].second, accent, pad_origin(index), hover, w - 4}, row, now[index],
        [index](double x) { return pad_value_text(index, x); },
        [index](std::string_view t) { return read_pad_value(index, t); },
        [index](double x, bool shift) {
          // Tune moves in whole semitones, or tenths with Shift: 3.27 becomes 3 or 3.3. Cents and
          // choke are whole numbers either way, and the remaining rows follow the pointer.
          if (index == bp::tune_st) return shift ? std::round(x * 10) / 10 : std::round(x);
          if (index == bp::cents || index == bp::choke) return std::round(x);
          return x;
        },
        [&f, note, name](double x, std::uint64_t gesture) {
          // JSON has no notation for infinity or NaN, so a value that is not finite is sent as
          // null.
          send_pad(f, note, Json{{name, std::isfinite(x) ? Json(x) : Json(nullptr)}}, gesture);
        },
        [&f, note, name, value = now[index], kit = base[index]] {
          // A double click on a knob already at the kit's value sends nothing, which avoids an
          // empty edit. Two equal infinities subtract to NaN, and that fails the comparison too.
          if (std::abs(value - kit) > 1e-9) send_pad(f, note, Json{{name, kit}});
        });
    // The dot follows the override map, where kit_knob compares the stored number with the
    // default.
    if (f.v.kit_base && overridden(f.v, note, row.name))
      f.p->AddCircleFilled(v2(cx + k / 2, r.top + 2), 2.5f, th::packed(k_amber));
  }
}

// A switch kept as a number: above 0.5 is on, and a click sends the opposite as 0 or 1. `index`
// goes straight into both tables, so it must be below kPadRows.
void pad_toggle(Frame& f, Rect r, std::uint8_t note, std::size_t index, std::string_view label, Color c) {
  const dsp::ParamSpec& row = dsp::breaker::PAD_PARAMS[index];
  const bool on = pad_values(f.v, note)[index] > 0.5;
  const std::string id = id_of_name_value_index("bk_tog", note, index);
  if (panels::choice_pill(id, r, label, on, c, row.help))
    send_pad(f, note, Json{{std::string(row.name), on ? 0 : 1}});
}

// Resolves the id of a dragged sound to a file: "asset:12" looks up asset "12" in the project,
// "file:/a/b.wav" gives "/a/b.wav", and any other id is taken as the path itself. An asset the
// project lacks gives the empty text, on which pads_drop assigns nothing.
std::string dragged_audio_path(const model::Project& project, std::string_view id) {
  if (id.starts_with("asset:")) {
    const auto it = project.assets.find(id.substr(6));
    return it == project.assets.end() ? std::string() : it->second.path;
  }
  if (id.starts_with("file:")) return std::string(id.substr(5));
  return std::string(id);
}

namespace {

// One pad's cell: its glow, name, note and layers, the mute and solo badges, a click to play
// it; `drop_possible` when something dragged could land on it. True when it is the drop's target.
bool pad_cell(Frame& f, Rect cell, const dsp::breaker::kit::PadDef& pad, std::uint8_t selected,
              bool drop_possible, Vec2 mouse, std::optional<float> py) {
  BreakerView& v = f.v;
  ImDrawList* p = f.p;
  const std::uint8_t note = pad.note;
  const widgets::Response resp = widgets::sense(id_of_name_value("bk_pad", note), cell);
  // The glow list is read only when it has its full 128 entries, one per MIDI note; at any other
  // size the pad is drawn unlit.
  const float g = std::clamp(v.pad_glow.size() == 128 ? v.pad_glow[note] : 0.0f, 0.0f, 1.0f);
  const dsp::breaker::PadValues vals = pad_values(v, note);
  const bool mute = vals[bp::mute] > 0.5, solo = vals[bp::solo] > 0.5;
  // Mute wins over solo on the same pad, and a solo anywhere silences every pad that is not soloed
  // itself. This only dims the drawing: the name and the line at the foot.
  const bool silenced = mute || (v.any_solo && !solo);
  p->AddRectFilled(v2(cell.left, cell.top), v2(cell.right, cell.bottom),
                   th::packed(mix_to(resp.hovered ? k_pad_hover : k_pad_base, k_amber, 0.72 * g)), 3);
  p->AddRectFilled(v2(cell.left + 1, cell.bottom - 2), v2(cell.right - 1, cell.bottom - 1),
                   th::packed(k_amber, silenced ? 38 : 140));
  // The drop target is tested before the selection, so its outline replaces the selected pad's
  // cream one while something hovers over it.
  const bool is_target = drop_possible && cell.contains(mouse);
  if (is_target) {
    pd_outline(p, cell, k_amber, 2, 3);
  } else if (note == selected) {
    pd_outline(p, cell, k_cream, 1.5f, 3);
  } else {
    // The outline's mix runs from 0.2 at rest to 0.8 at full glow, so it stays visible on a quiet
    // pad.
    const double t = 0.6 * g + 0.2;
    pd_outline(p, cell, mix_to(th::rgb(30, 33, 38), th::rgb(242, 181, 68), t), 1, 3);
  }
  // Past this glow the fill is so amber that light text would be hard to read, so name, note line
  // and dots turn dark.
  const bool lit = g > 0.55f;
  const th::Color name_colour = lit ? k_dark : silenced ? k_grey : k_text;
  const float room = cell.right - 6 - (cell.left + 8);
  const std::size_t space = pad.name.find(' ');
  // The name is set in the first form that fits: one line if the cell is tall or the text fits at
  // 10.5, then two lines split at the first space, then one shrinking line. Only the first and
  // last forms clip.
  if (cell.height() >= 52 || pw::text_width(pad.name, 10.5f) <= room) {
    pw::text_clipped(p, {cell.left + 8, cell.top + 3, cell.right - 6, cell.top + 22}, pad.name, name_colour,
                     cell.height() >= 52 ? 12 : 10.5f);
  } else if (space != std::string::npos && pw::text_width(pad.name.substr(0, space), 10) <= room &&
             pw::text_width(pad.name.substr(space + 1), 10) <= room) {
    // A small pad's two-word name ("Closed Hat") in two lines rather than cut.
    pw::paint_text(p, pw::k_left_center, pad.name.substr(0, space), name_colour,
                   {cell.left + 8, cell.top + 12}, 10);
    pw::paint_text(p, pw::k_left_center, pad.name.substr(space + 1), name_colour,
                   {cell.left + 8, cell.top + 24}, 10);
  } else {
    // One long word ("Tambourine") a little smaller, cut only below 8.5 points.
    float size = 10.5f;
    while (size > 8.5f && pw::text_width(pad.name, size) > room) size -= 0.5f;
    pw::text_clipped(p, {cell.left + 8, cell.top + 3, cell.right - 6, cell.top + 22}, pad.name, name_colour,
                     size);
  }
  if (cell.height() >= 52) {
    const std::string line = note_name(note) + " " + std::to_string(note);
    pw::paint_text(p, pw::k_left_center, line, lit ? k_dark : k_grey, {cell.left + 8, cell.bottom - 13}, 9,
                   th::Face::mono);
    // The layer dots: one row per layer, at most five, and one dot per round robin, at most six.
    // The block's width comes from the fullest layer of the pad, so every row starts at the same
    // left edge.
    const std::size_t layers = pad.layers.size(), rows = std::min<std::size_t>(layers, 5);
    std::size_t most = 0;
    for (const auto& l : pad.layers) most = std::max(most, l.rr.size());
    const float dots_w = 5.0f * static_cast<float>(std::min<std::size_t>(most, 6));
    const float x0 = cell.right - 9 - dots_w;
    for (std::size_t i = 0; i < rows; ++i) {
      // Goes from the last layer backwards while y climbs, so the last layer is the bottom row
      // and, with more than five, the first ones are left out. Three rows sit at +5, 0 and -5
      // around the middle line.
      const auto& layer = pad.layers[layers - 1 - i];
      const float y = cell.bottom - 13 + static_cast<float>(rows - 1) * 2.5f - 5.0f * static_cast<float>(i);
      for (std::size_t j = 0; j < std::min<std::size_t>(layer.rr.size(), 6); ++j)
        p->AddCircleFilled(v2(x0 + 5.0f * static_cast<float>(j) + 1.5f, y), 1.5f,
                           lit ? th::packed(k_dark, 191) : th::packed(k_grey, 204));
    }
    // The right edge of the next badge. Each badge moves it 16 to the left, so a lone M takes the
    // corner, and with S present it stands to the left of it.
    float bx = cell.right - 8;
    const auto badge = [&](const char* letter, Color c) {
      p->AddRectFilled(v2(bx - 13, cell.top + 5), v2(bx, cell.top + 18), th::packed(c), 2);
      pw::paint_text(p, pw::k_center, letter, k_dark, {bx - 6.5f, cell.top + 11.5f}, 9);
      bx -= 16;
    };
    if (solo) badge("S", k_solo);
    if (mute) badge("M", k_mute);
    const bool own = std::any_of(v.breaker_state.samples.begin(), v.breaker_state.samples.end(),
                                 [note](const auto& a) { return a.note == note; });
    if (own && cell.width() > 90)
      pw::caps(p, pw::k_left_center, "YOUR SAMPLE", th::Color{k_amber.r, k_amber.g, k_amber.b, 229},
               {cell.left + 8, cell.top + 30});
    if (is_target)
      pw::caps(p, pw::k_center, "DROP TO REPLACE", k_amber, {cell.center().x, cell.center().y + 4});
  }
  if (resp.clicked) {
    // The click selects the pad as well as playing it. The chosen hit is cleared because it was
    // picked under the previous selection. The loudness comes from where in the cell's height the
    // pointer is.
    v.selected_pad = note;
    v.selected_hit.reset();
    audition(f, note, click_velocity(py, cell.top, cell.bottom));
  }
  const std::size_t n = pad.layers.size();
  widgets::hover_text(
      resp, pad.name + " \xc2\xb7 note " + std::to_string(note) + " \xc2\xb7 " + std::to_string(n) +
                " layer" + (n == 1 ? "" : "s") +
                " \xc2\xb7 click to play (higher on the pad = harder), drop an audio file to replace");
  return is_target;
}

// What dragged or dropped on the grid goes on the target pad: a library sample through the
// library's own add, an audio file as the pad's sample.
void pads_drop(Frame& f, Rect grid, Vec2 mouse, std::optional<float> py, std::optional<std::uint8_t> target,
               const sounds_ui::SoundEntry* dragged, std::optional<std::string> audio_drag,
               const std::optional<sounds_ui::SoundEntry>& sample_drag) {
  BreakerView& v = f.v;
  // May be null. The uses below are reached only with a sample_drag or a dragged entry, and
  // pads_bank fills those only from a non-null `requests`.
  views::AppRequests* requests = f.ctx.requests;
  const bool released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  // Let go away from any pad, a sample is left untouched here: the drag is taken only when it has
  // a target.
  if (sample_drag && released && target) {
    requests->take_sound_drag();
    v.selected_pad = *target;
    v.selected_hit.reset();
    requests->add_sound_to_pad(*sample_drag, f.track, *target);
  }
  // The file of an audio drop: the dragged one, else the first of the files dropped from the
  // desktop onto the grid (taken wherever on the grid they land).
  std::optional<std::string> path;
  if (audio_drag && released) {
    // Desktop files are taken as soon as they land on the grid, even on an empty cell or in a gap,
    // where they then do nothing. Of several files only the first is used.
    path = std::move(audio_drag);
  } else if (shell::has_dropped_files() && py && grid.contains(mouse)) {
    const std::vector<std::string> paths = shell::take_dropped_files();
    if (!paths.empty()) path = paths.front();
  }
  if (path && target) {
    // Ends the drag even when the path is empty, as for an asset the project no longer has; the
    // assignment below is then skipped.
    if (dragged != nullptr) requests->take_sound_drag();
    if (!path->empty()) {
      v.selected_pad = *target;
      v.selected_hit.reset();
      act(f, "pads", "breaker_sample_assign", {{"track", f.track}, {"pad", *target}, {"file", *path}});
    }
  }
}

}  // namespace

// Draws one bank of sixteen pads and settles a drop on them. The order matters: the drag is read
// first so the cells can mark the target, the cells then report which pad it is, and only after
// the last cell does pads_drop act on it.
void pads_bank(Frame& f, Rect r, const std::vector<dsp::breaker::kit::PadDef>& pads, std::uint8_t selected) {
  BreakerView& v = f.v;
  ImDrawList* p = f.p;
  const std::string title = "PADS  \xc2\xb7  " + std::to_string(pads.size());
  const Rect grid = section_card(p, r, title);
  const Rect title_box =
      spaced_caption(nullptr, pw::k_left_center, {r.left + 10, r.top + 12.5f}, title, k_grey);
  // Ends short of the title row's right side, keeping room for three bank buttons of 26 each.
  action_error_line(f, "pads", {title_box.right + 12, r.top + 4, r.right - 14 - 26 * 3, r.top + 22});
  v.pads_rect = std::pair(grid, f.now);
  shell::shield_drops(grid.left, grid.top, grid.right, grid.bottom, f.now);
  // Rounds up to whole banks: 16 pads make one, 17 make two, and an empty kit still has one.
  const std::size_t banks = std::max<std::size_t>(1, (pads.size() + 15) / 16);
  // A kit with fewer pads can leave the remembered bank out of range; it then starts over at the
  // first.
  if (v.pad_bank >= banks) v.pad_bank = 0;
  if (banks >= 2) {
    std::vector<std::string> labels;
    for (std::size_t b = 0; b < banks; ++b) labels.emplace_back(1, static_cast<char>('A' + b));
    const Rect sw{r.right - 10 - 26 * static_cast<float>(banks), r.top + 4, r.right - 10, r.top + 22};
    if (const auto pick =
            panels::segmented("bk_bank", sw, labels, static_cast<std::uint32_t>(v.pad_bank), k_amber))
      v.pad_bank = *pick;
  }
  const std::optional<float> py = pointer_y();
  const Vec2 mouse{ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
  // A sound dragged out of the sounds browser: an audio file goes on a pad as a dropped file
  // does, a library sample through the library's own add.
  views::AppRequests* requests = f.ctx.requests;
  // Without a requests object nothing can be dragged in from the browser, though files from the
  // desktop still can.
  const sounds_ui::SoundEntry* dragged = requests != nullptr ? requests->sound_drag() : nullptr;
  std::optional<std::string> audio_drag;
  std::optional<sounds_ui::SoundEntry> sample_drag;
  if (dragged != nullptr && dragged->kind == "audio")
    audio_drag = dragged_audio_path(f.ctx.snapshot.project, dragged->id);
  else if (dragged != nullptr && dragged->kind == "sample")
    sample_drag = *dragged;
  const bool drop_possible = py && (audio_drag || sample_drag || shell::has_dropped_files());
  // The 18 is the three gaps of 6 between four cells, across and down alike.
  const float cw = (grid.width() - 18) / 4, ch = (grid.height() - 18) / 4;
  std::optional<std::uint8_t> target;
  for (std::size_t m = 0; m < 16; ++m) {
    // Pads count from the bottom left upwards: m = 0 is the lowest left cell, and m = 5 is the
    // second column of the second row from the bottom.
    const float col = static_cast<float>(m % 4), rowi = static_cast<float>(3 - m / 4);
    const Rect cell{grid.left + col * (cw + 6), grid.top + rowi * (ch + 6), grid.left + col * (cw + 6) + cw,
                    grid.top + rowi * (ch + 6) + ch};
    const std::size_t at = 16 * v.pad_bank + m;
    // Places beyond the last pad get only an outline. They are not sensed, so they can be neither
    // clicked nor a drop target.
    if (at >= pads.size()) {
      pd_outline(p, cell, k_slot, 1, 3);
      continue;
    }
    if (pad_cell(f, cell, pads[at], selected, drop_possible, mouse, py)) target = pads[at].note;
  }
  pads_drop(f, grid, mouse, py, target, dragged, std::move(audio_drag), sample_drag);
}

// The same column layout as pad_knob_row, for kit-level rows named by parameter; the second text
// of each pair is the caption.
void kit_knob_row(Frame& f, Rect r, const std::vector<std::pair<const char*, const char*>>& knobs, float k) {
  if (knobs.empty()) return;
  const float w = std::min(r.width() / static_cast<float>(knobs.size()), k + 40);
  const float x0 = r.left + (r.width() - w * static_cast<float>(knobs.size())) / 2;
  for (std::size_t i = 0; i < knobs.size(); ++i)
    kit_knob(f, knobs[i].first, x0 + w * (static_cast<float>(i) + 0.5f), r.top + 2 + k / 2, k,
             knobs[i].second, k_amber);
}

// Three rows of knobs at fixed offsets of 24, 94 and 160 from the card's top. In raw mode the bus
// knobs turn grey but still work, while LEVEL keeps its amber because it goes on acting.
void kit_bus_card(Frame& f, Rect r) {
  ImDrawList* p = f.p;
  const bool raw = f.v.breaker_state.raw;
  section_card(p, r, raw ? "KIT BUS  \xc2\xb7  BYPASSED IN RAW (LEVEL STAYS)" : "KIT BUS");
  const float xl = r.left + 8, xr = r.right - 8, w = xr - xl, y1 = r.top + 24, y2 = y1 + 70, y3 = y2 + 66;
  const Color bus = raw ? k_grey : k_amber;
  struct K {
    const char* name;
    const char* label;
  };
  static constexpr K k_row1[7] = {{"level_db", "LEVEL"},   {"glue", "GLUE"}, {"parallel", "PARALLEL"},
                                  {"bus_drive", "CLIP"},   {"room", "ROOM"}, {"room_size", "SIZE"},
                                  {"room_decay_s", "TAIL"}};
  static constexpr K k_row2[4] = {{"bus_low_db", "LOW 90"},
                                  {"bus_mid_db", "MID 450"},
                                  {"bus_presence_db", "PRES 3.5K"},
                                  {"bus_air_db", "AIR 10K"}};
  static constexpr K k_row3[4] = {{"humanize_ms", "LOOSEN"},
                                  {"humanize_vel", "VARY VEL"},
                                  {"layer_xfade", "X-FADE"},
                                  {"polyphony", "VOICES"}};
  const auto knob = [&](const K& kk, float cx, float cy, float size, Color c) {
    kit_knob(f, kk.name, cx, cy, size, kk.label, c);
  };
  // Seven columns share the width less 24, which is kept for the GR meter at the right edge.
  const float u = (w - 24) / 7;
  for (int i = 0; i < 7; ++i) knob(k_row1[i], xl + u * (i + 0.5f), y1 + 17, 30, i == 0 ? k_amber : bus);
  const dsp::tap::FxTap* tap = panels::kit::tap_of(f.ctx);
  // Without a tap the meter is drawn at 0 and keeps its place.
  level_meter(p, {xr - 10, y1 + 2, xr - 2, y1 + 40}, th::rgb(0xe0, 0x6a, 0x4a), tap ? tap->bin(0) : 0.0f, 12);
  pw::caps(p, pw::k_center, "GR", k_grey, {xr - 6, y1 + 49});
  p->AddLine(v2(xl, widgets::hairline_at(y2 - 4)), v2(xr, widgets::hairline_at(y2 - 4)),
             th::packed(th::rgb(0x1e, 0x21, 0x26)));
  // The four tone knobs take 60 percent of the width; the round robin choice fills the rest.
  const float v4 = 0.6f * w / 4;
  for (int i = 0; i < 4; ++i) knob(k_row2[i], xl + v4 * (i + 0.5f), y2 + 17, 26, bus);
  const float sx = xl + 0.6f * w + 10;
  pw::caps(p, pw::k_left_center, "ROUND ROBINS", k_grey, {sx, y2 + 6});
  static const std::string k_rr[2] = {"Cycle", "Random"};
  panels::param_segments(f.ctx, {sx, y2 + 16, xr, y2 + 38}, "rr_mode", k_rr, k_amber);
  p->AddLine(v2(xl, widgets::hairline_at(y3 - 4)), v2(xr, widgets::hairline_at(y3 - 4)),
             th::packed(th::rgb(0x1e, 0x21, 0x26)));
  for (int i = 0; i < 4; ++i) knob(k_row3[i], xl + (w / 4) * (i + 0.5f), y3 + 17, 24, k_dim);
}

// One mic's level (index 0) or pan (1) over its kit's own setting: a drag is one gesture of
// breaker_mic_set, a double click returns the mic to the kit's value.
void mic_knob(Frame& f, const std::string& mic, std::size_t index, float cx, float cy, float size,
              std::string_view label) {
  // Zeros stand in for level, pan and mute when there is no kit base or it does not name this mic.
  // mic_over then lays the user's changes over them.
  dsp::breaker::MicValues kit{0, 0, 0};
  if (f.v.kit_base)
    if (const auto it = f.v.kit_base->mics.find(mic); it != f.v.kit_base->mics.end()) kit = it->second;
  const dsp::breaker::MicValues now = f.v.breaker_state.mic_over(mic, kit);
  const bool muted = now[2] > 0.5;
  const dsp::ParamSpec& row = dsp::breaker::MIC_PARAMS[index];
  const std::string name(row.name);
  const bool level = index == 0;
  // The mic's name is in the id, so the same knob of two mics stays apart. The closing 0 and false
  // keep the caption at its normal size and dim even while the knob is active.
  panel_knob(
      f,
      {"bk_mic" + mic + name, cx, cy, size, label, muted ? k_grey : k_amber, pad_param_norm(row, 0),
       std::string(row.help) + "\nDrag up/down \u00b7 double-click to reset", 0, false},
      row, now[index], [level](double x) { return pad_value_text(level ? bp::level_db : bp::pan, x); },
      [level](std::string_view t) -> std::optional<double> {
        // As the pad rows read them; the mic's own row then bounds the value.
        return level ? units::read_typed(units::k_db, t) : util::read_pan_text(t);
      },
      [](double x, bool) { return x; },
      [&f, mic, name](double x, std::uint64_t gesture) {
        act(f, "kit", "breaker_mic_set",
            {{"track", f.track}, {"mic", mic}, {name, x}, {"gesture", "ui-" + std::to_string(gesture)}});
      },
      [&f, mic, name, kv = kit[index]] {
        // Sends the kit's number as an ordinary value with no gesture number, so it is not part of
        // any drag.
        act(f, "kit", "breaker_mic_set", {{"track", f.track}, {"mic", mic}, {name, kv}});
      });
}

void mic_mixer_card(Frame& f, Rect r) {
  ImDrawList* p = f.p;
  // Reads effective_kit directly, so the card may be drawn only once a kit is set.
  const auto& mics = f.v.effective_kit->mics;
  const std::size_t n = mics.size();
  section_card(p, r, "MIC MIXER  \xc2\xb7  " + std::to_string(n) + " MICS ON EVERY PAD");
  const float ya = r.top + 24, hb = r.bottom - 6, w = r.width() - 16, c = w / static_cast<float>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& mic = mics[i];
    const float xi = r.left + 8 + c * static_cast<float>(i);
    if (i > 0)
      p->AddLine(v2(widgets::hairline_at(xi), ya + 2), v2(widgets::hairline_at(xi), hb - 2),
                 th::packed(th::rgb(0x1e, 0x21, 0x26)));
    dsp::breaker::MicValues kit{0, 0, 0};
    if (f.v.kit_base)
      if (const auto it = f.v.kit_base->mics.find(mic); it != f.v.kit_base->mics.end()) kit = it->second;
    // Worked out the same way as in mic_knob, so the name, the mute pill and both knobs agree on
    // whether the mic is muted.
    const dsp::breaker::MicValues now = f.v.breaker_state.mic_over(mic, kit);
    const bool muted = now[2] > 0.5;
    pw::paint_text(p, pw::k_left_center, mic, muted ? k_grey : k_text, {xi + 10, ya + 8}, 11.5f);
    if (panels::choice_pill("bk_micmute" + mic, {xi + c - 30, ya, xi + c - 8, ya + 17}, "M", muted, k_mute,
                            "Mute this mic on every pad"))
      act(f, "kit", "breaker_mic_set", {{"track", f.track}, {"mic", mic}, {"mute", !muted}});
    // The knob takes 0.3 of the column, at most 38 and at most the height left after 58 for pill
    // and captions, but at least 22. A column of 100 with 120 of height gives 30; a column of 60
    // would give 18 and gets 22.
    const float s = std::max(std::min({0.3f * c, 38.0f, (hb - ya) - 58}), 22.0f);
    mic_knob(f, mic, 0, xi + 0.3f * c, ya + 26 + s / 2, s, "LEVEL");
    mic_knob(f, mic, 1, xi + 0.72f * c, ya + 26 + s / 2, 0.8f * s, "PAN");
  }
}

// Picks one of three faces by stage: "unavailable" offers only other kits, "failed" adds a retry,
// and every other stage is treated as progress and drawn with the bar.
void missing_kit_card(Frame& f, Rect body, float inner_width, const dsp::breaker::MissingKit& missing) {
  ImDrawList* p = f.p;
  p->AddRectFilled(v2(body.left, body.top), v2(body.right, body.bottom),
                   th::packed(th::rgb(0x0d, 0x0e, 0x10)), 4);
  const float cw = std::min(inner_width - 40, 460.0f), chh = 132;
  const float cx = body.center().x, cy = body.center().y;
  const Rect card{cx - cw / 2, cy - chh / 2, cx + cw / 2, cy + chh / 2};
  p->AddRectFilled(v2(card.left, card.top), v2(card.right, card.bottom), th::packed(k_card), 5);
  pd_outline(p, card, th::rgb(0x1e, 0x21, 0x26), 1, 5);
  const float left = card.left + 18, right = card.right - 18, top = card.top + 16, bottom = card.bottom - 16;
  const auto browse = [&](const char* id, float x) {
    if (widgets::btn(id, {x, bottom - 30, x + 112, bottom - 2}, "Browse kits", widgets::k_no_icon,
                     widgets::ButtonStyle::secondary)
            .clicked)
      f.v.browser_open = true;
  };
  if (missing.stage == "unavailable") {
    pw::paint_text(p, pw::k_left_top, missing.name + " isn't installed on this computer.", k_text,
                   {left, top + 10}, 12.5f);
    pw::paint_text(p, pw::k_left_top,
                   "It isn't in the kit library either. Pick another kit; your pad settings stay.", k_dim,
                   {left, top + 30}, 11);
    browse("bk_browse2", left);
    return;
  }
  if (missing.stage == "failed") {
    pw::paint_text(p, pw::k_left_top,
                   missing.starter ? std::string("Couldn't download the starter kit. Check your connection.")
                                   : "Couldn't download " + missing.name + ". Check your connection.",
                   k_text, {left, top + 10}, 12.5f);
    if (missing.error) pw::text_clipped(p, {left, top + 26, right, top + 42}, *missing.error, k_grey, 10.5f);
    if (widgets::btn("bk_retry", {left, bottom - 30, left + 96, bottom - 2}, "Retry", widgets::k_no_icon,
                     widgets::ButtonStyle::primary)
            .clicked)
      act(f, "kit", "breaker_pack_install", {{"id", missing.id}, {"wait", false}});
    browse("bk_browse", left + 96 + 8);
    return;
  }
  // Asked for only in the progress stages, where the numbers change without any input; the two
  // faces above return before it.
  f.ctx.sink.request_repaint();
  const char* verb = missing.stage == "done"        ? "Loading"
                     : missing.stage == "verifying" ? "Checking"
                     : missing.stage == "unpacking" ? "Unpacking"
                                                    : "Getting";
  pw::paint_text(p, pw::k_left_top, std::string(verb) + " " + missing.name + "\xe2\x80\xa6", k_text,
                 {left, top + 10}, 13);
  pw::paint_text(p, pw::k_left_top,
                 missing.starter ? "Your first drum kit is downloading. It plays as soon as it lands."
                                 : "This project's kit is downloading. It loads by itself when it lands.",
                 k_dim, {left, top + 30}, 11);
  const Rect bar{left, bottom - 26, right, bottom - 18};
  p->AddRectFilled(v2(bar.left, bar.top), v2(bar.right, bar.bottom), th::packed(th::rgb(0x0d, 0x0e, 0x10)),
                   4);
  // A total of 0 means the size is not known yet; the bar then stays empty instead of dividing by
  // it. The cap at 1 keeps it inside its track if more bytes arrive than announced.
  const double frac =
      missing.total > 0
          ? std::min(1.0, static_cast<double>(missing.bytes) / static_cast<double>(missing.total))
          : 0.0;
  // Only these two stages measure bytes. Checking, unpacking and loading come with a full bar, so
  // it does not fall back once the download is through.
  const bool partial = missing.stage == "waiting" || missing.stage == "downloading";
  const double shown = partial ? frac : 1.0;
  if (shown > 0)
    p->AddRectFilled(v2(bar.left, bar.top),
                     v2(bar.left + bar.width() * static_cast<float>(shown), bar.bottom), th::packed(k_amber),
                     4);
  // Shown in units of 1048576 bytes: 5242880 of 10485760 reads "5 / 10 MB". Without a total only
  // the amount so far is given, and before the first byte the word "starting".
  std::string bytes = "starting";
  if (missing.total > 0)
    bytes = fixed_text(static_cast<double>(missing.bytes) / 1048576.0, 0) + " / " +
            fixed_text(static_cast<double>(missing.total) / 1048576.0, 0) + " MB";
  else if (missing.bytes > 0)
    bytes = fixed_text(static_cast<double>(missing.bytes) / 1048576.0, 0) + " MB";
  pw::paint_text(p, pw::k_right_center, bytes, k_grey, {right, bottom - 4}, 9.5f);
}

}  // namespace app::inspector::breaker
