// One mixer strip: frame, header, instrument row, INSERTS, SENDS, routing, then pan (or the
// master's loudness box), fader with meters and clip light, buttons (or the peak box) and the
// gain readout. Section heights come from the panel's layout so all strips line up.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/features/arrange/instrument_slot.h"
#include "app/features/editors/editor_kit.h"
#include "app/features/inspector/ext_body.h"
#include "app/features/mixer/insert_transfer.h"
#include "app/features/mixer/mixer_panel.h"
#include "app/features/mixer/strip_menus.h"
#include "app/features/mixer/strip_widgets.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/status.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/drag_value.h"
#include "app/kit/shortcuts/shortcut_tooltip.h"
#include "app/kit/views/learn_ring.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/strip_controls.h"
#include "app/kit/widgets/value_entry.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/fader_law.h"
#include "engine/model/project.h"
#include "engine/util/json_number.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/selection.h"

namespace app::mixer {
namespace {

// The badge of a plugin in trouble: "CRASHED", "HUNG" or "OFF".
std::string trouble_badge(const std::string& state) {
  // Any state other than these two, unknown ones included, reads as "OFF".
  if (state == "Crashed") return "CRASHED";
  if (state == "Not responding") return "HUNG";
  return "OFF";
}

namespace theme = panels::theme;
using theme::Color;
using theme::rgb;
using widgets::col;
using widgets::v2;

// Moves each channel 35% of the way to the grey 154, 160, 169, which is the colour strip_colour
// gives the master. A red of 254 becomes 254 - 100 * 0.35 = 219.
Color muted(Color c) {
  auto m = [](std::uint8_t v, int t) {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(v + (t - v) * 0.35), 0, 255));
  };
  return rgb(m(c.r, 154), m(c.g, 160), m(c.b, 169));
}

// No track means the master and gives its fixed grey. A bus gets its own colour muted, so it
// stands back from the tracks that feed it; send_row mutes a bus's colour the same way.
Color strip_colour(const model::Track* t) {
  if (!t) return rgb(0x9a, 0xa0, 0xa9);
  const Color c = theme::hex(t->color);
  return t->kind == model::TrackKind::bus ? muted(c) : c;
}

// Lifts a dark colour to a lightness of 0.52 by mixing in white, so the knob stands out on the
// dark strip. The share (0.52 - l) / (1 - l) is what lands the weighted sum on 0.52: black has l =
// 0, takes a share of 0.52 and becomes 133 in each channel. Lighter colours pass unchanged.
Color knob_colour(Color c) {
  const float l = (0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b) / 255.0f;
  if (l >= 0.52f) return c;
  const float t = std::min(std::max((0.52f - l) / std::max(1 - l, 0.01f), 0.0f), 0.7f);
  auto m = [t](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v + (255 - v) * t)); };
  return rgb(m(c.r), m(c.g), m(c.b));
}

std::string one_decimal(double v) {
  char buf[32];
  // snprintf cuts a longer number to the buffer's size instead of writing past its end.
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

using util::finite_or_null;

// What every section of one strip reads: its track (none for the master), its id, its columns.
struct StripFrame {
  // Built once per strip and per frame by channel_strip, which fills the fields by position:
  // adding or moving a field means changing that initialiser in the same order. The references and
  // the track pointer are borrowed for that one call.
  const views::ViewIo& io;
  MixerState& st;
  // Null for the master, and the test that the sections use to choose between a track's controls
  // and the master's.
  const model::Track* track;
  const MixLayout& layout;
  const model::Project& project;
  ImDrawList* p;
  // The track's id, or the master's fixed id. Meters, peaks, clip marks, drop targets and commands
  // are all keyed by it.
  std::string sid;
  bool is_bus;
  // The strip's outer edges in the order left, top, right, bottom.
  float sx0, sy0, sx1, sy1;
  // Left and right edge of the controls, inset by 5 and 6 points, then the middle of the outer
  // edges. The inset is uneven, so `sc` lies half a point right of the middle between the columns.
  float cx0, cx1, sc;
  Color colour;
};

// Frame and header.
void frame_and_header(const StripFrame& s, panels::Rect r) {
  ImDrawList* p = s.p;
  const model::Track* track = s.track;
  const float sx0 = s.sx0, sy0 = s.sy0, sx1 = s.sx1, sy1 = s.sy1;
  // The master has no track, so it never counts as selected here.
  const bool selected =
      track && s.io.snap.selection.selected_track && *s.io.snap.selection.selected_track == track->id;
  Color bg = !track ? rgb(0x24, 0x27, 0x2c) : selected ? rgb(0x29, 0x2c, 0x31) : rgb(0x20, 0x23, 0x27);
  // A bus that is not selected gets 7% of its colour over the plain strip background; 32, 35, 39
  // is the same grey as 0x20, 0x23, 0x27 above. A selected bus keeps the selection background
  // instead.
  if (s.is_bus && !selected) bg = theme::mix(rgb(32, 35, 39), s.colour, 0.07f);
  const Color name_col = !track || selected ? theme::k_text : rgb(0xc9, 0xcd, 0xd3);
  // The background comes first, as everything drawn later in the strip lies on top of it.
  p->AddRectFilled(v2(sx0, sy0), v2(sx1, sy1), col(bg));
  p->AddLine(v2(sx1 - 1, sy0), v2(sx1 - 1, sy1), col(theme::k_line), 1);
  // Notes the whole strip under its id, so that the drop handling can tell which strip lies under
  // the pointer.
  s.st.strip_drop_areas.push_back({s.sid, r});
  p->AddRectFilled(v2(sx0, sy0), v2(sx1 - 1, sy0 + 3), col(s.colour));
  const widgets::Response head = widgets::sense("head", {sx0, sy0, sx1 - 1, sy0 + 22});
  panels::widgets::text_clipped(p, {sx0 + 5, sy0 + 4, sx1 - 6, sy0 + 22}, track ? track->name : "Master",
                                name_col, 11.5f);
  if (track && head.clicked) s.io.requests.select_track(track->id);
  if (track && head.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
    ImGui::OpenPopup("strip_track_menu");
  // Asked every frame and not only on the click, since a toolkit popup stays open only while it is
  // drawn.
  if (track && ::app::widgets::begin_popup("strip_track_menu")) {
    show_menu(s.io.requests, strip_menu(*track), 220);
    ImGui::EndPopup();
  }
}

// The plugin in insert slot `i` of `count`: its bypass dot, name, trouble badge, window icon,
// menu, clicks and the start of a drag.
void plugin_slot(const StripFrame& s, const model::Plugin& d, unsigned i, std::size_t count,
                 panels::Rect slot) {
  const views::ViewIo& io = s.io;
  MixerState& st = s.st;
  ImDrawList* p = s.p;
  const std::string& sid = s.sid;
  const float cx0 = s.cx0, cx1 = s.cx1, yi = slot.top;
  // Paired with its chain position `i`, so a drop on this slot knows where in the chain it falls.
  st.insert_drop_targets.push_back({sid, i, slot});
  // Every slot uses the names "byp" and "slot", so the plugin's id is what tells the slots of a
  // strip apart.
  ImGui::PushID(d.id.c_str());
  const widgets::Response byp = widgets::sense("byp", {cx0, yi, cx0 + 15, yi + 17});
  const widgets::Response main = widgets::sense("slot", {cx0 + 15, yi, cx1, yi + 17});
  ImGui::PopID();
  // Both the track and the device have to match before the slot is drawn as selected.
  const bool sel = io.snap.selection.selected_device && io.snap.selection.selected_device->track == sid &&
                   io.snap.selection.selected_device->device == d.id;
  // A press that has not yet become an active drag leaves the slot's look alone.
  const bool dragging = st.insert_drag && st.insert_drag->active && st.insert_drag->device.id == d.id;
  const Color fill = dragging                      ? (sel ? rgb(0x48, 0x41, 0x36) : theme::k_chip_hover)
                     : sel                         ? rgb(0x48, 0x41, 0x36)
                     : main.hovered || byp.hovered ? theme::k_chip_hover  // anywhere on the slot
                                                   : theme::k_chip;
  p->AddRectFilled(v2(slot.left, slot.top), v2(slot.right, slot.bottom), col(fill), 2);
  if (sel)
    p->AddRect(v2(slot.left, slot.top), v2(slot.right, slot.bottom), theme::packed(theme::k_accent, 216), 2,
               0, 1);
  const bool hosted = d.kind == model::PluginKind::external;
  // Only a hosted plugin is asked for its status; a value means trouble, and an empty result means
  // nothing to report.
  const std::optional<inspector::ExtPluginStatus> trouble =
      hosted ? inspector::ext_plugin_status(io.reads, d.id) : std::nullopt;
  // Trouble outranks the hosted colour, which outranks the colour of a built-in plugin.
  const Color dot = trouble ? theme::k_error : hosted ? rgb(0x4f, 0xb3, 0xc8) : theme::k_ok;
  const ImVec2 c(cx0 + 7.5f, yi + 8.5f);
  if (!d.bypass) {
    p->AddCircleFilled(c, 3.2f, col(dot));
    if (byp.hovered) p->AddCircle(c, 3.2f, col(theme::k_text), 0, 1);
  } else {
    // A bypassed plugin gets a dull dot with a ring, so the state can be told by shape as well as
    // by colour.
    p->AddCircleFilled(c, 3.2f, col(theme::k_line));
    p->AddCircle(c, 3.2f, col(byp.hovered ? theme::k_text : theme::k_text_faint), 0, 1);
  }
  // Shown only while the slot right of the dot is hovered, on slots wider than 70 points, and not
  // in trouble, when the badge takes the same place.
  const bool window_icon = main.hovered && cx1 - cx0 > 70 && !trouble;
  if (window_icon) {
    // The test covers 17 points by the full slot height, a little more than the 13-point icon, to
    // make it easier to hit. The click test further down uses the same area.
    const bool on_icon = ImGui::IsMouseHoveringRect(v2(cx1 - 17, yi), v2(cx1, yi + 17));
    const panels::Rect ir{cx1 - 15, yi + 2, cx1 - 2, yi + 15};
    widgets::paint_icon(p, static_cast<int>(widgets::Icon::Window), ir,
                        on_icon ? theme::k_text : theme::k_text_dim);
  }
  const bool keyed = d.sidechain.has_value();
  // The name gives way to what stands at the right: 9 points for the sidechain mark and 16 for the
  // window icon. With only the mark the text ends 12 points before `cx1`, clear of the triangle
  // that starts at 10.5.
  panels::widgets::text_clipped(
      p, {cx0 + 15, yi, cx1 - 3 - (keyed ? 9.0f : 0.0f) - (window_icon ? 16.0f : 0.0f), yi + 16}, d.name,
      d.bypass || trouble ? theme::k_text_faint : theme::k_text, 10.5f);
  // The sidechain mark: a triangle pointing right, in the keyed violet.
  if (keyed && !trouble && !window_icon) {
    const float ym = yi + 8.5f;
    p->AddTriangleFilled(v2(cx1 - 10.5f, ym - 3.5f), v2(cx1 - 3.5f, ym), v2(cx1 - 10.5f, ym + 3.5f),
                         col(d.bypass ? theme::k_text_faint : rgb(0xa9, 0x8b, 0xe6)));
  }
  if (trouble) {
    const std::string badge = trouble_badge(trouble->state);
    // The width is estimated from the letter count: "CRASHED" has 7 letters, so 7 * 5.4 + 8 = 45.8
    // points. The limit of the slot's width less 18 keeps the badge off the bypass dot in a narrow
    // strip.
    const float bw = std::min(5.4f * static_cast<float>(badge.size()) + 8, (cx1 - cx0) - 18);
    p->AddRectFilled(v2(cx1 - bw - 1, yi + 2), v2(cx1 - 2, yi + 15), col(theme::k_error), 2);
    panels::widgets::paint_text(p, panels::widgets::k_center, badge, rgb(0x1a, 0x10, 0x0f),
                                {(cx1 - bw - 1 + cx1 - 2) / 2, yi + 8.5f}, 8.0f);
  }
  editors::hover_tooltip(byp.hovered, d.bypass ? "Enable" : "Bypass", "");
  std::string keyed_from;
  if (keyed) {
    // The keying track may no longer exist, in which case the tooltip names it "?".
    const model::Track* key = s.project.track(d.sidechain->source);
    keyed_from = "Keyed from " + (key ? key->name : std::string("?")) + ". ";
  }
  editors::hover_tooltip(main.hovered, d.name,
                         trouble ? trouble->state + ". Double-click to reload."
                                 : keyed_from + "Click to edit, double-click for its window, drag to move, " +
                                       std::string(shortcuts::modifier_name(shortcuts::Modifier::option)) +
                                       "-drag to copy.");
  // Sends the opposite of the state in the snapshot and changes nothing here; the dot follows once
  // the project does.
  if (byp.clicked) io.sink.send("fx_set", {{"target", sid}, {"plugin", d.id}, {"bypass", !d.bypass}});
  // The same scope is entered again because opening and drawing the popup must happen under one
  // identity, and the plugin's id keeps each slot's menu its own.
  ImGui::PushID(d.id.c_str());
  if (main.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("insert_menu");
  if (track_inserts::begin_insert_menu("insert_menu")) {
    track_inserts::insert_menu_popup(io, sid, d, i, count, slot);
    ImGui::EndPopup();
  }
  ImGui::PopID();
  const bool icon_click =
      window_icon && main.clicked && ImGui::IsMouseHoveringRect(v2(cx1 - 17, yi), v2(cx1, yi + 17));
  // The order decides what a click means. A double-click on a plugin in trouble reloads it, any
  // other double-click or a click on the icon opens its window, and only a plain click that is not
  // a drag selects it.
  if (main.double_clicked && trouble)
    track_inserts::reload_plugin(io.sink, sid, d);
  else if (main.double_clicked || icon_click)
    io.requests.open_plugin_window(sid, d);
  else if (main.clicked && !ImGui::IsMouseDragging(ImGuiMouseButton_Left, 5)) {
    // Both selections are set, the device and the insert, so that they name the same plugin.
    io.requests.select_device(sid, d.id);
    io.requests.select_insert(sid, d.id);
  }
  // Starts one drag at a time, and only after the pointer has passed the toolkit's drag threshold.
  // Until then the press can still end as a click.
  if (main.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !st.insert_drag) {
    // The drag counts from where the left button went down, not from where the pointer is once the
    // threshold has been passed.
    const ImVec2 o = ImGui::GetIO().MouseClickedPos[0];
    st.insert_drag = InsertDrag{sid, d, i, false, {o.x, o.y}, ImGui::GetFrameCount()};
  }
}

// The last slot when the chain has more plugins than slots: "N more…" with their menu.
void more_slot(const StripFrame& s, const std::vector<model::Plugin>& chain, unsigned i, panels::Rect slot) {
  // Stands in for the chain's plugins from `i` on. With 5 slots and 8 plugins, slots 0 to 3 show
  // plugins, `i` is 4 and the text says "4 more…".
  const widgets::Response m = widgets::sense("more_fx", slot);
  if (m.clicked) ImGui::OpenPopup("more_fx_menu");
  if (::app::widgets::begin_popup("more_fx_menu")) {
    show_menu(s.io.requests, more_inserts_menu(s.sid, chain, i, std::nullopt), 200);
    ImGui::EndPopup();
  }
  s.p->AddRectFilled(v2(slot.left, slot.top), v2(slot.right, slot.bottom),
                     col(m.hovered ? theme::k_chip_hover : theme::k_window), 2);
  panels::widgets::paint_text(s.p, panels::widgets::k_center,
                              std::to_string(chain.size() - i) + " more\u2026", theme::k_text_dim,
                              slot.center(), 10.0f);
}

// The slot after the last plugin: the plus that opens the picker, and its menu.
void add_slot(const StripFrame& s, std::size_t count, panels::Rect slot) {
  const views::ViewIo& io = s.io;
  ImDrawList* p = s.p;
  // The position is the chain's length, so a plugin dropped here goes to the end.
  s.st.insert_drop_targets.push_back({s.sid, count, slot});
  const widgets::Response a = widgets::sense("add_fx", slot);
  shortcuts::hover_with_shortcut(a, "add_effect");
  // Stays lit while the picker is open for this strip, which shows where the chosen effect will
  // go.
  const bool lit = a.hovered || io.requests.picker_adds_effect_to(s.sid);
  p->AddRectFilled(v2(slot.left, slot.top), v2(slot.right, slot.bottom),
                   col(lit ? theme::k_chip : theme::k_window), 2);
  if (a.clicked) io.requests.open_picker(true, s.sid, std::nullopt, slot);
  if (a.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("empty_insert_menu");
  if (::app::widgets::begin_popup("empty_insert_menu")) {
    show_menu(io.requests, empty_insert_menu(s.project, s.sid, io.requests.copied_insert()), 230);
    ImGui::EndPopup();
  }
  if (lit)
    p->AddRect(v2(slot.left, slot.top), v2(slot.right, slot.bottom), theme::packed(theme::k_accent, 127), 2,
               0, 1);
  const ImVec2 c = v2((slot.left + slot.right) / 2, (slot.top + slot.bottom) / 2);
  widgets::paint_icon(p, static_cast<int>(widgets::Icon::Plus), {c.x - 6, c.y - 6, c.x + 6, c.y + 6},
                      a.hovered ? theme::k_text : theme::k_text_faint);
}

// INSERTS. Returns the top of the next section.
float inserts(const StripFrame& s, float y) {
  // The master's chain lives in the project itself, so a strip without a track reads it from
  // there.
  const std::vector<model::Plugin>& chain = s.track ? s.track->chain : s.project.master.chain;
  const unsigned n = s.layout.insert_slots;
  const std::size_t L = chain.size();
  panels::widgets::caps(s.p, panels::widgets::k_left_center, "INSERTS", theme::k_text_faint, {s.cx0, y + 6});
  for (unsigned i = 0; i < n; ++i) {
    // 15 points for the caption, then one slot every 19 points: 17 high with a gap of 2. The sends
    // use the same measures.
    const float yi = y + 15 + 19.0f * i;
    const panels::Rect slot{s.cx0, yi, s.cx1, yi + 17};
    // True for the last slot when the chain is longer than the slots. With as many plugins as
    // slots every slot shows a plugin, and neither the "more" slot nor the plus appears.
    const bool more = n < L && i == n - 1;
    if (!more && i < L)
      plugin_slot(s, chain[i], i, L, slot);
    else if (more)
      more_slot(s, chain, i, slot);
    else if (i == L)
      add_slot(s, L, slot);
    else
      s.p->AddRectFilled(v2(slot.left, slot.top), v2(slot.right, slot.bottom),
                         ::app::widgets::unmultiplied(8, 8, 9, 114), 2);
  }
  // Depends only on the slot count and not on the chain, which keeps the next section level across
  // strips. With 4 slots it is y + 15 + 76 + 4 = y + 95.
  return y + 15 + 19.0f * n + 4;
}

// Send `j` of the track: its bus, a level bar dragged up and down, its menu.
void send_row(const StripFrame& s, unsigned j, panels::Rect row) {
  // Needs a strip with a track and `j` below its number of sends; the caller checks both.
  const views::ViewIo& io = s.io;
  const model::Track& track = *s.track;
  ImDrawList* p = s.p;
  const float cx0 = s.cx0, cx1 = s.cx1, yj = row.top;
  const model::TrackSend& send = track.sends[j];
  // Null when the bus no longer exists. The row then shows "?" with a neutral bar but keeps its
  // level and menu.
  const model::Track* bus = s.project.track(send.bus);
  const Color bc = bus ? muted(theme::hex(bus->color)) : theme::k_text_dim;
  ImGui::PushID(static_cast<int>(j));
  const widgets::Response res = widgets::sense("send", row);
  if (res.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("send_menu");
  if (::app::widgets::begin_popup("send_menu")) {
    show_menu(io.requests, send_menu(track, j), 0);
    ImGui::EndPopup();
  }
  ImGui::PopID();
  // The level to show: the automation lane's value at the playing position where a lane applies,
  // otherwise the send's own.
  double v =
      automated_value(s.project, track.id, "send:" + send.bus, send.level_db, io.snap.transport.position);
  const auto send_level = [&](double level, std::uint64_t gesture) {
    // Also changes the local level, so the bar, number and tooltip below show the new value in
    // this frame instead of waiting for the project.
    v = level;
    // Sends the track's list of sends with only this level changed, since the command sets the
    // list as a whole.
    io.sink.send("track_set", {{"track", track.id},
                               {"sends", sends_with_level(track, j, level)},
                               {"gesture", "ui-" + std::to_string(gesture)}});
  };
  // The level counts from the press, from the level the row shows (the lane's while it reads):
  // 0.25 dB per point of upward travel (0.05 with Shift), within -60 … 12 dB, rounded to 0.5 dB;
  // a press that has not moved leaves it as it is. A press with Ctrl held asks for the typed
  // field and drags nothing.
  const inspector::panels::DragMapping travel = [](double start, panels::Vec2 press, panels::Vec2 now,
                                                   bool shift) {
    // Screen y grows downward, so the press less the current position is positive for upward
    // travel.
    const double up = press.y - now.y;
    // From -6 dB, 10 points up gives -6 + 2.5 = -3.5 dB, and with Shift -6 + 0.5 = -5.5 dB.
    // Rounding doubles the value, rounds it and halves it again, which lands on steps of 0.5.
    // Without travel the start is returned unrounded, so a mere press can't shift a level such as
    // -6.3.
    return up == 0 ? start : std::round(std::clamp(start + up * (shift ? 0.05 : 0.25), -60.0, 12.0) * 2) / 2;
  };
  // The row's identity scope has already been left, so the key names both track and send. The
  // separator keeps the two parts distinct: without it track "a1" with send 2 and track "a" with
  // send 12 would share one drag state.
  const std::string state_key = "drag_state" + track.id + "\x1f" + std::to_string(j);
  const inspector::panels::DragOutcome drag =
      inspector::panels::drag_value(inspector::panels::drag_input(ImGui::GetID(state_key.c_str()), res.held),
                                    inspector::units::k_raw, travel, -60.0, 12.0, v);
  // The limited stream of values while dragging goes out here and the last value below, so the
  // level ends where the pointer stopped even if a step in between was held back.
  if (drag.throttled_value) send_level(*drag.throttled_value, drag.gesture);
  if (drag.final_value) send_level(*drag.final_value, drag.gesture);
  // The row shows the drag's own value during the drag and while it is held afterwards, so it does
  // not jump back to an older level from the snapshot.
  if (drag.active || drag.holding) v = drag.shown;
  // Ctrl+click or a double-click types the level.
  if (const std::optional<double> typed = widgets::value_entry(
          "send_level" + std::to_string(j), row, widgets::entry_click(res.clicked) || res.double_clicked,
          gain_text(v), [](std::string_view text) { return widgets::typed_gain(text, 12); },
          widgets::k_gain_refusal))
    send_level(*typed, panels::widgets::next_gesture());
  p->AddRectFilled(v2(row.left, row.top), v2(row.right, row.bottom),
                   col(res.hovered || res.held ? theme::k_chip : theme::k_window), 2);
  // Turns dB into a share of the row's width through the fader law, with 12 dB as the top, the
  // same limit as the drag and the typed entry.
  const float frac = static_cast<float>(model::fader_travel(v, 12.0));
  p->AddRectFilled(v2(cx0, yj + 14.5f), v2(cx0 + (cx1 - cx0) * frac, yj + 17), col(bc));
  // A wide strip keeps 30 points free for the level at the right; a narrow one leaves the number
  // out and gives the name the whole width.
  panels::widgets::text_clipped(p, {cx0 + 4, yj, cx1 - (s.layout.narrow ? 0 : 30), yj + 15},
                                bus ? bus->name : "?", theme::k_text, 10.0f);
  if (!s.layout.narrow)
    panels::widgets::paint_text(p, panels::widgets::k_right_center, gain_text(v), theme::k_text_dim,
                                {cx1 - 3, yj + 7.5f}, 9.0f);
  editors::hover_tooltip(res.hovered,
                         "Send to " + (bus ? bus->name : std::string("?")) + "  " + gain_text(v) + " dB",
                         "Drag up or down to set the level (Shift for fine). Right-click to remove.");
}

// The row after the last send: the plus that adds one, with the buses to pick from.
void add_send_row(const StripFrame& s, panels::Rect row) {
  // Needs a strip with a track, as the menu lists buses for that track.
  ImDrawList* p = s.p;
  const widgets::Response a = widgets::sense("add_send", row);
  p->AddRectFilled(v2(row.left, row.top), v2(row.right, row.bottom),
                   col(a.hovered ? theme::k_chip : theme::k_window), 2);
  const ImVec2 c = v2((row.left + row.right) / 2, (row.top + row.bottom) / 2);
  widgets::paint_icon(p, static_cast<int>(widgets::Icon::Plus), {c.x - 6, c.y - 6, c.x + 6, c.y + 6},
                      a.hovered ? theme::k_text : theme::k_text_faint);
  editors::hover_tooltip(a.hovered, "Add a send",
                         "Feed some of this track to a bus, for a shared reverb or delay.");
  if (a.clicked) ImGui::OpenPopup("add_send_menu");
  if (::app::widgets::begin_popup("add_send_menu")) {
    show_menu(s.io.requests, add_send_menu(s.project, *s.track), 210);
    ImGui::EndPopup();
  }
}

// SENDS. Returns the top of the next section.
float sends(const StripFrame& s, float y) {
  // The master and buses draw nothing here but still take up the full height, so that the routing
  // rows of all strips stay level.
  const unsigned m = s.layout.send_rows;
  if (s.track && !s.is_bus) {
    panels::widgets::caps(s.p, panels::widgets::k_left_center, "SENDS", theme::k_text_faint, {s.cx0, y + 6});
    for (unsigned j = 0; j < m; ++j) {
      const float yj = y + 15 + 19.0f * j;
      const panels::Rect row{s.cx0, yj, s.cx1, yj + 17};
      // The first row after the last send holds the plus, and rows below that are drawn as empty
      // wells. When the sends fill every row there is no plus.
      if (j < s.track->sends.size())
        send_row(s, j, row);
      else if (j == s.track->sends.size())
        add_send_row(s, row);
      else
        s.p->AddRectFilled(v2(row.left, row.top), v2(row.right, row.bottom),
                           ::app::widgets::unmultiplied(8, 8, 9, 114), 2);
    }
  }
  return y + 15 + 19.0f * m + 4;
}

// Routing row.
void routing_row(const StripFrame& s, float y) {
  ImDrawList* p = s.p;
  const float cx0 = s.cx0, cx1 = s.cx1;
  // The middle of the 18-point row, on which all its text and icons are centred.
  const float yr = y + 9;
  // The master's and a bus's outputs are plain text without a click area; only the other tracks
  // get the menu further down.
  if (!s.track) {
    panels::widgets::paint_text(p, panels::widgets::k_left_center,
                                s.layout.narrow ? "Output" : "Stereo output", theme::k_text_dim,
                                {cx0 + 4, yr}, 10.5f);
    return;
  }
  // The output mark left of the label.
  const auto output_icon = [&] {
    widgets::paint_icon(p, static_cast<int>(widgets::Icon::ChevronRight), {cx0 + 4, yr - 6, cx0 + 16, yr + 6},
                        theme::k_text_faint);
  };
  if (s.is_bus) {
    output_icon();
    panels::widgets::paint_text(p, panels::widgets::k_left_center, "Master", theme::k_text_dim,
                                {cx0 + 18, yr}, 10.5f);
    return;
  }
  const model::Track& track = *s.track;
  const std::string label = output_label(s.project, track);
  // Null when the output is not a track of the project; the coloured edge is then left out.
  const model::Track* out = s.project.track(track.output);
  const widgets::Response o = widgets::sense("out", {cx0, y, cx1, y + 18});
  p->AddRectFilled(v2(cx0, y), v2(cx1, y + 18), col(o.hovered ? theme::k_chip_hover : theme::k_chip), 2);
  if (out) p->AddRectFilled(v2(cx0, y), v2(cx0 + 3, y + 18), col(strip_colour(out)), 1);
  output_icon();
  panels::widgets::text_clipped(p, {cx0 + 18, y, cx1 - 2, y + 18}, label, theme::k_text, 10.5f);
  editors::hover_tooltip(o.hovered, "Output: " + label,
                         "Where this track goes: the master, or a bus to group it with others.");
  if (o.clicked) ImGui::OpenPopup("output_menu");
  if (::app::widgets::begin_popup("output_menu")) {
    show_menu(s.io.requests, output_menu(s.project, track), 190);
    ImGui::EndPopup();
  }
}

// Pan knob or loudness box.
void pan_or_loudness(const StripFrame& s, float y) {
  const views::ViewIo& io = s.io;
  ImDrawList* p = s.p;
  if (const model::Track* track = s.track) {
    // A narrow strip centres the 26-point knob, hence 13 to the left. A wide one starts at 30 to
    // the left to make room for the text, whose click area reaches from 30 to 64 points right of
    // the knob's edge.
    const float kl = s.layout.narrow ? s.sc - 13 : s.sc - 30;
    // Where the pan stands at the playing position, a lane's value included; the knob and the
    // typed field both start from it.
    const double playing =
        automated_value(s.project, track->id, "pan", track->pan, io.snap.transport.position);
    // Runs from -1 (left) to 1 (right) with 0 as the centre. The colour is lifted first, because a
    // dark track colour would be hard to see on the strip.
    ControlChange pan =
        strip_knob("mpan", {kl, y, kl + 26, y + 26}, playing, -1, 1, 0, knob_colour(s.colour));
    // The pan text beside the knob (wide strips) takes a typed position too.
    if (!s.layout.narrow)
      if (const ControlChange typed =
              typed_change(pan_readout("mpan_text", {kl + 30, y + 3, kl + 64, y + 23}, playing));
          typed.changed)
        pan = typed;
    // A change made this frame comes first, then the value the knob is showing, then the project's
    // or lane's, so the text never trails the knob.
    const std::string text = pan_text(pan.changed ? pan.value : pan.shown.value_or(playing));
    if (!s.layout.narrow)
      panels::widgets::paint_text(p, panels::widgets::k_left_center, text, theme::k_text_dim,
                                  {kl + 33, y + 13}, 10.5f);
    // Tests the rectangle directly and only while the left button is up, so the tooltip does not
    // cover the strip during a drag.
    editors::hover_tooltip(
        ImGui::IsMouseHoveringRect(v2(kl, y), v2(kl + 26, y + 26)) &&
            !ImGui::IsMouseDown(ImGuiMouseButton_Left),
        "Pan " + text,
        "Drag up or down. Shift for fine, double-click to centre. Right-click for MIDI learn.");
    // The pan goes out in steps of 0.01, so 0.3367 is sent as 0.34. finite_or_null guards the
    // JSON, which has no form for infinity or NaN.
    if (pan.changed)
      io.sink.send("track_set", {{"track", track->id},
                                 {"pan", finite_or_null(std::round(pan.value * 100) / 100)},
                                 {"gesture", "ui-" + std::to_string(pan.gesture)}});
    midi_ui::learn_ring(io.snap, io.sink, io.shared.learn, {kl, y, kl + 26, y + 26}, track->id, "pan");
  } else {
    // The master has no pan, so the same 26 points show its loudness, or a dash while there is no
    // measurement.
    p->AddRectFilled(v2(s.cx0, y), v2(s.cx1, y + 26), col(theme::k_window), 3);
    panels::widgets::caps(p, panels::widgets::k_left_center, s.layout.narrow ? "LUFS" : "LUFS S",
                          theme::k_text_faint, {s.cx0 + 5, y + 8});
    panels::widgets::paint_text(p, panels::widgets::k_right_center,
                                s.st.mix_lufs ? one_decimal(*s.st.mix_lufs) : "\u2014", theme::k_text,
                                {s.cx1 - 5, y + 17}, 11.5f);
    editors::hover_tooltip(widgets::sense("lufs", {s.cx0, y, s.cx1, y + 26}).hovered,
                           "Short-term loudness of the mix",
                           "The last three seconds, in LUFS, measured after the master chain while it plays. "
                           "Streaming services play most music at about \u221214.");
  }
}

// The level meters beside the fader from `mx`, their clip light (a click clears it and the
// peak) and, when wide, the scale's ticks.
void meters_and_clip_light(const StripFrame& s, float mx, float mw, float top, float bottom) {
  const views::ViewIo& io = s.io;
  MixerState& st = s.st;
  ImDrawList* p = s.p;
  const std::string& sid = s.sid;
  // There may be no meter for this strip; both channels then rest at -120 dB, which draws as
  // silence and can't set the clip light.
  const app::MeterState* meter = io.reads.meter(sid);
  const float ll = meter != nullptr ? meter->level[0] : -120, lr = meter != nullptr ? meter->level[1] : -120;
  const float hl = meter != nullptr ? meter->hold[0] : -120, hr = meter != nullptr ? meter->hold[1] : -120;
  // Counts as clipping from just under 0 dB, since -0.05 is where a reading with one decimal turns
  // into zero. The mark stays when the level falls again and is removed by the click below.
  if (std::max(ll, lr) > -0.05f) st.shared.clip_marks[sid] = io.snap.frame_time;
  const auto ph = st.shared.peak_hold.find(sid);
  // Keeps the higher of the old peak and both channels, starting from -120 on the first frame, so
  // here it can only rise.
  st.shared.peak_hold[sid] = std::max({ph != st.shared.peak_hold.end() ? ph->second : -120.0f, ll, lr});
  const bool lit = st.shared.clip_marks.count(sid) != 0;
  const panels::Rect light{mx, top + 3, mx + 2 * mw + 2, top + 9};
  p->AddRectFilled(v2(light.left, light.top), v2(light.right, light.bottom),
                   col(lit ? rgb(0xe0, 0x55, 0x45) : rgb(0x28, 0x15, 0x14)), 1);
  // The click area is 3 points larger on each side than the light, which is only 6 points high.
  const widgets::Response cl =
      widgets::sense("clip", {light.left - 3, light.top - 3, light.right + 3, light.bottom + 3});
  const float peak = st.shared.peak_hold[sid];
  editors::hover_tooltip(cl.hovered, lit ? "Clipped" : "Clip light",
                         "Lights when this meter goes over 0 dBFS and stays lit until clicked. Highest peak "
                         "since play: " +
                             (peak > -100 ? one_decimal(peak) : std::string("\u2014")) + " dB.");
  // Forgets both the mark and the peak. The light was already drawn for this frame, so it goes
  // dark in the next one, or lights again if the signal is still over.
  if (cl.clicked) {
    st.shared.clip_marks.erase(sid);
    st.shared.peak_hold.erase(sid);
  }
  strip_meter(p, {mx, top + 11, mx + mw, bottom - 8}, ll, hl);
  strip_meter(p, {mx + mw + 2, top + 11, mx + 2 * mw + 2, bottom - 8}, lr, hr);
  if (!s.layout.narrow) {
    // The height of the meter bars, so the ticks line up with the levels drawn beside them.
    const float bx = mx + 2 * mw + 4, bh = (bottom - 8) - (top + 11);
    for (double db : {0.0, -6.0, -12.0, -24.0, -40.0}) {
      // Each tick is measured up from the bars' bottom. The one at 0 dB is 4 points long and
      // brighter, the others 2.
      const float ty = widgets::hairline_at(bottom - 8 - meter_fraction(db) * bh);
      p->AddLine(v2(bx, ty), v2(bx + (db == 0 ? 4.0f : 2.0f), ty),
                 col(db == 0 ? theme::k_text_dim : theme::k_text_faint), 1);
    }
  }
}

// Fader, meters, clip light, and the typed value of the gain readout `readout`. Returns the gain
// to read out (the fader's while it moves).
double fader_and_meters(const StripFrame& s, float y, panels::Rect readout) {
  const views::ViewIo& io = s.io;
  const model::Track* track = s.track;
  // A track's fader goes up to 12 dB and the master's to 6; the typed entry gets the same limit.
  const double max_db = track ? 12 : 6;
  const double volume =
      automated_value(s.project, s.sid, "volume", track ? track->volume_db : s.project.master.volume_db,
                      io.snap.transport.position);
  // Leaves 30 points for the pan or loudness box above, and 50 at the bottom for the buttons or
  // peak box and the readout.
  const float top = y + 30, bottom = s.sy1 - 50;
  // With 44 points or less the fader and meters are left out, yet the gain can still be typed in
  // the readout.
  const bool fader_shown = bottom - top > 44;
  const float fw = s.layout.narrow ? 30 : 46;
  const float mw = s.layout.narrow ? 4 : (track ? 6 : 9);
  // The width of the whole group: fader, a gap of 6, two meter bars and 2 between them. A wide
  // track has 46 + 6 + 12 + 2 = 66.
  const float G = fw + 6 + 2 * mw + 2;
  // Centres the group. Wide strips count 8 more for the scale's ticks, so that track starts 74 / 2
  // = 37 points left of the middle; the lower bound keeps the fader 2 points inside a strip that
  // is too slim.
  const float fl = std::max(s.layout.narrow ? s.sc - G / 2 : s.sc - (G + 8) / 2, s.sx0 + 2);
  ControlChange f;
  if (fader_shown) {
    f = strip_fader("fader", {fl, top, fl + fw, bottom}, volume, max_db);
    if (track)
      midi_ui::learn_ring(io.snap, io.sink, io.shared.learn, {fl, top, fl + fw, bottom}, track->id, "volume");
  }
  if (const ControlChange typed = typed_change(gain_readout("gain_text", readout, volume, max_db));
      typed.changed)
    f = typed;
  // Without a change this is the value the fader shows, and when it shows none or is hidden, the
  // project's or lane's volume.
  double shown = f.shown.value_or(volume);
  if (f.changed) {
    // The readout takes the new value at once, before the command has reached the project. The
    // master has a command of its own, as it is not a track.
    shown = f.value;
    const std::string gesture = "ui-" + std::to_string(f.gesture);
    if (track)
      io.sink.send("track_set",
                   {{"track", track->id}, {"volume_db", finite_or_null(f.value)}, {"gesture", gesture}});
    else
      io.sink.send("master_set", {{"volume_db", finite_or_null(f.value)}, {"gesture", gesture}});
  }
  if (fader_shown) meters_and_clip_light(s, fl + fw + 6, mw, top, bottom);
  return shown;
}

// Buttons or the peak box, `width` wide.
void buttons_or_peak(const StripFrame& s, float width) {
  const views::ViewIo& io = s.io;
  ImDrawList* p = s.p;
  const float cx0 = s.cx0, cx1 = s.cx1, sy1 = s.sy1;
  if (const model::Track* track = s.track) {
    struct Button {
      const char* label;
      // Serves as the button's identity and as the name of the property that a click sets.
      const char* key;
      bool on;
      Color colour;
      // The action whose shortcut the tooltip shows.
      const char* action;
    };
    std::vector<Button> buttons{{"M", "mute", track->mute, rgb(0xc9, 0x7a, 0x3a), "mute_track"},
                                {"S", "solo", track->solo, rgb(0xd9, 0xb8, 0x3c), "solo_track"}};
    // Buses and narrow strips have no record button; the width is then shared by two.
    if (!s.is_bus && !s.layout.narrow)
      buttons.push_back({"R", "armed", track->armed, rgb(0xdc, 0x4a, 0x41), "arm_track"});
    const auto n = static_cast<float>(buttons.size());
    // Shares out what remains after the 3-point gaps: 90 points for three buttons gives (90 - 6) /
    // 3 = 28 each.
    const float bw = (width - 3 * (n - 1)) / n;
    float bx = cx0;
    for (const Button& b : buttons) {
      const panels::Rect br{bx, sy1 - 44, bx + bw, sy1 - 24};
      const widgets::Response chip = widgets::chip(b.key, br, b.label, b.on, b.colour);
      shortcuts::hover_with_shortcut(chip, b.action);
      if (chip.clicked) io.sink.send("track_set", {{"track", track->id}, {b.key, !b.on}});
      // The learn target for recording is called "arm" while the track property is "armed". The
      // string_view makes this a comparison of text and not of pointers.
      midi_ui::learn_ring(io.snap, io.sink, io.shared.learn, br, track->id,
                          std::string_view(b.key) == "armed" ? "arm" : b.key);
      bx += bw + 3;
    }
    return;
  }
  p->AddRectFilled(v2(cx0, sy1 - 44), v2(cx1, sy1 - 24), col(theme::k_window), 2);
  panels::widgets::caps(p, panels::widgets::k_left_center, "PEAK", theme::k_text_faint, {cx0 + 5, sy1 - 34});
  // Looks the peak up without adding an entry. Meters are drawn earlier in the same frame, so a
  // peak they just raised or cleared shows here at once.
  const auto it = s.st.shared.peak_hold.find(s.sid);
  const float peak = it != s.st.shared.peak_hold.end() ? it->second : -120;
  // Red from the level that sets the clip light, yellow above -3 dB, plain text below; at -100 dB
  // or less a dash replaces the number.
  const Color pc = peak > -0.05f ? rgb(0xe0, 0x55, 0x45) : peak > -3 ? rgb(0xd8, 0xc2, 0x4a) : theme::k_text;
  panels::widgets::paint_text(p, panels::widgets::k_right_center, peak > -100 ? one_decimal(peak) : "\u2014",
                              pc, {cx1 - 5, sy1 - 34}, 10.5f);
  editors::hover_tooltip(
      widgets::sense("peakmax", {cx0, sy1 - 44, cx1, sy1 - 24}).hovered, "Highest peak since play started",
      "Sample peak in dBFS, after the master chain. Click the clip light above the meter to "
      "reset it.");
}

}  // namespace

// Draws the sections from top to bottom, carrying `y` from one to the next, and must be called
// every frame. The master is drawn by passing a null track.
void channel_strip(const views::ViewIo& io, MixerState& st, panels::Rect r, const model::Track* track,
                   const MixLayout& layout) {
  const StripFrame s{io,
                     st,
                     track,
                     layout,
                     io.snap.project,
                     ImGui::GetWindowDrawList(),
                     track ? track->id : std::string(app::k_master),
                     track && track->kind == model::TrackKind::bus,
                     r.left,
                     r.top,
                     r.right,
                     r.bottom,
                     r.left + 5,
                     r.right - 6,
                     (r.left + r.right) / 2,
                     strip_colour(track)};
  // All strips use the same widget names such as "head" and "fader"; the strip's id keeps them
  // apart.
  ImGui::PushID(s.sid.c_str());
  frame_and_header(s, r);

  // Instrument row.
  float y = s.sy0 + 24;
  // The 23 points are taken on every strip when the layout has this row, even on those without an
  // instrument, so that the inserts line up.
  if (layout.instrument_row) {
    if (track && track->kind == model::TrackKind::instrument)
      track_inserts::instrument_slot(io, {s.cx0, y, s.cx1, y + 18}, *track, "mix");
    y += 23;
  }
  // Sections with no rows in the layout are skipped whole, caption and height included.
  if (layout.insert_slots > 0) y = inserts(s, y);
  if (layout.send_rows > 0) y = sends(s, y);
  if (layout.routing_row) {
    routing_row(s, y);
    y += 25;
  }
  pan_or_loudness(s, y);
  // The width between the two control columns: the insets of 5 and 6 points add up to the 11.
  const float Wp = (s.sx1 - s.sx0) - 11;
  const panels::Rect readout{s.sc - Wp / 2, s.sy1 - 22, s.sc + Wp / 2, s.sy1 - 6};
  // Runs before the peak box and the readout are painted, because it updates the held peak and
  // returns the gain that the readout prints.
  const double shown = fader_and_meters(s, y, readout);

  buttons_or_peak(s, Wp);
  // The gain readout.
  ImDrawList* p = s.p;
  // Painted here for every strip, also where the fader is hidden; fader_and_meters only handles
  // typing into the same rectangle.
  p->AddRectFilled(v2(readout.left, readout.top), v2(readout.right, readout.bottom), col(theme::k_window), 2);
  panels::widgets::paint_text(p, panels::widgets::k_center, gain_text(shown) + (layout.narrow ? "" : " dB"),
                              theme::k_text, {s.sc, s.sy1 - 14}, 10.5f);
  ImGui::PopID();
}

}  // namespace app::mixer
