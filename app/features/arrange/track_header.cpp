/*
 * Draws one track's header and turns its input into commands and requests. track_header picks a
 * mode from the row's height, places the name, and then calls helpers for the meters, toggles,
 * volume and pan row and inserts, with the background last. The helpers collect the rectangles of
 * controls in one list, which the background uses to decide where the track menu may open. Insert
 * pills also record drop targets in ArrangeState and may start a drag there. header_insert_drag
 * then follows that drag and drops it, so it needs the targets that the headers recorded.
 */
#include "app/features/arrange/track_header.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/automation_button.h"
#include "app/features/arrange/instrument_slot.h"
#include "app/features/arrange/track_selection.h"
#include "app/features/editors/editor_kit.h"
#include "app/features/inspector/ext_body.h"
#include "app/features/inspector/param_model.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/mixer/insert_transfer.h"
#include "app/features/mixer/mixer_panel.h"
#include "app/features/mixer/strip_menus.h"
#include "app/features/mixer/strip_widgets.h"
#include "app/features/picker/picker.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/status.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/shortcuts/shortcut_tooltip.h"
#include "app/kit/views/learn_ring.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "engine/util/ascii.h"
#include "engine/util/utf8.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/selection.h"
#include "ui/view_calc/header_layout.h"

namespace app::track_inserts {
namespace {

namespace theme = panels::theme;
using theme::Color;
using theme::rgb;

using ::app::widgets::col;
using ::app::widgets::v2;

constexpr Color k_hdr = rgb(0x20, 0x23, 0x27);
constexpr Color k_hdr_anchor = rgb(0x2b, 0x2f, 0x35);
constexpr Color k_hdr_selected = rgb(0x3a, 0x34, 0x29);
constexpr Color k_field = rgb(0x12, 0x13, 0x15);
constexpr Color k_pill_selected = rgb(0x48, 0x41, 0x36);

// The colour strip and the volume control both take their colour from here, so a bus's mix with
// grey shows in both.
Color header_colour(const model::Track& t) {
  Color c = theme::hex(t.color);
  if (t.kind == model::TrackKind::bus) c = theme::mix(c, rgb(0x9a, 0xa0, 0xa9), 0.35f);
  return c;
}

// One letter button of the name row. The key serves both as the widget's id and as the field name
// sent with track_set, so it must match what that command expects.
struct Toggle {
  const char* letter;
  const char* key;
  bool on;
  Color colour;
  const char* hover;
};

// The clipboard's paste menu of `t`'s chain, drawn inside its open popup `id`.
void paste_menu(const views::ViewIo& io, const model::Track& t, const std::string& id) {
  // Called on each frame, whether or not the popup is open. The id must be the very string given
  // to OpenPopup, under the same ImGui id stack, and EndPopup may run only when the popup began.
  if (::app::widgets::begin_popup(id.c_str())) {
    mixer::show_menu(io.requests,
                     mixer::empty_insert_menu(io.snap.project, t.id, io.requests.copied_insert()), 230);
    ImGui::EndPopup();
  }
}

// The plus of the add button and the empty badge, kind 31 of the icon painter.
void paint_plus(ImDrawList* p, ImVec2 centre, float size, Color colour) {
  widgets::paint_icon(p, static_cast<int>(widgets::Icon::Plus),
                      {centre.x - size / 2, centre.y - size / 2, centre.x + size / 2, centre.y + size / 2},
                      colour);
}

// The pill of insert `k`: its bypass zone at the left, its body (select, window, drag, menu).
void insert_pill(const views::ViewIo& io, arrange::ArrangeState& st, const model::Track& t, std::size_t k,
                 panels::Rect pill) {
  const app::Selection& selection = io.snap.selection;
  const model::Plugin& d = t.chain[k];
  ImDrawList* p = ImGui::GetWindowDrawList();
  // The pill's rectangle is recorded with its chain index, which is how header_insert_drag later
  // finds the insert under the pointer.
  st.header_insert_drop_targets.push_back({t.id, k, pill});
  // Track and device id together keep pills apart across headers. The bypass zone and the menu add
  // their own suffix to this id.
  const std::string id = "hfx" + t.id + d.id;
  // The first 13 points toggle bypass and the rest is the body. They are sensed as two widgets, so
  // a click on the dot doesn't also select the insert.
  const widgets::Response byp =
      widgets::sense(id + "byp", {pill.left, pill.top, pill.left + 13, pill.bottom});
  const widgets::Response body = widgets::sense(id, {pill.left + 13, pill.top, pill.right, pill.bottom});
  const bool selected = selection.selected_device && selection.selected_device->track == t.id &&
                        selection.selected_device->device == d.id;
  const bool dragged =
      st.header_insert_drag && st.header_insert_drag->active && st.header_insert_drag->device.id == d.id;
  const Color fill = selected
                         ? k_pill_selected
                         : (dragged || body.hovered || byp.hovered ? theme::k_chip_hover : theme::k_chip);
  p->AddRectFilled(v2(pill.left, pill.top), v2(pill.right, pill.bottom), col(fill), 2);
  if (selected)
    ::app::widgets::hairline_outline(p, {pill.left, pill.top, pill.right, pill.bottom},
                                     theme::packed(theme::k_accent, 216), 2);
  // A hosted plugin with a run status is not running: a problem.
  const bool hosted = d.kind == model::PluginKind::external;
  // The run status is read only for external plugins; a built-in one can't count as a problem.
  const bool problem = hosted && inspector::ext_plugin_status(io.reads, d.id).has_value();
  // The first match wins: a bypassed plugin shows the neutral colour even when it also has a
  // problem, and the hosted colour means external, enabled and without a status.
  const Color dot = d.bypass  ? theme::k_line
                    : problem ? theme::k_error
                    : hosted  ? rgb(0x4f, 0xb3, 0xc8)
                              : theme::k_ok;
  const ImVec2 c(pill.left + 7, (pill.top + pill.bottom) * 0.5f);
  p->AddCircleFilled(c, 2.8f, col(dot));
  if (d.bypass || byp.hovered) p->AddCircle(c, 2.8f, col(byp.hovered ? theme::k_text : theme::k_text_faint));
  panels::widgets::text_clipped(p, {pill.left + 13, pill.top, pill.right - 4, pill.bottom - 1}, d.name,
                                d.bypass || problem ? theme::k_text_faint : theme::k_text, 10.0f);
  editors::hover_tooltip(byp.hovered, d.bypass ? "Enable" : "Bypass", "");
  editors::hover_tooltip(
      body.hovered, d.name,
      "Click to edit, double-click for its window, drag to reorder or onto another track, " +
          std::string(shortcuts::modifier_name(shortcuts::Modifier::option)) +
          "-drag to copy, right-click for more.");
  // The command carries the wanted state, the opposite of the one drawn, and not a request to flip
  // it.
  if (byp.clicked) io.sink.send("fx_set", {{"target", t.id}, {"plugin", d.id}, {"bypass", !d.bypass}});
  if (body.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup((id + "menu").c_str());
  if (track_inserts::begin_insert_menu((id + "menu").c_str())) {
    track_inserts::insert_menu_popup(io, t.id, d, k, t.chain.size(), pill);
    ImGui::EndPopup();
  }
  if (body.held || byp.held) st.header_control_pressed = true;
  if (body.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) st.focused_insert = {t.id, d.id};
  // Tested before the single click, so a frame that reports a double-click doesn't run the select
  // branch too.
  if (body.double_clicked) {
    // A stopped plugin is reloaded; a running one opens its window and takes the focus.
    if (problem) {
      reload_plugin(io.sink, t.id, d);
    } else {
      io.requests.open_plugin_window(t.id, d);
      st.focused_insert = {t.id, d.id};
    }
  } else if (body.clicked && !ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    // "Click to edit": the inspector opens on the device.
    io.requests.select_device(t.id, d.id);
    st.focused_insert = {t.id, d.id};
  }
  // Holding the body prepares a drag but leaves it inactive; header_insert_drag activates it once
  // the pointer has moved far enough. An existing drag isn't replaced, so the press position and
  // the insert picked up stay those of its first frame.
  if (body.held && !st.header_insert_drag) {
    const ImVec2 press = ImGui::GetIO().MouseClickedPos[0];
    st.header_insert_drag = mixer::InsertDrag{t.id, d, k, false, {press.x, press.y}, ImGui::GetFrameCount()};
  }
}

// The insert row of the full mode: pills left to right, the "more" pill for the inserts that
// do not fit, the add button after them; their rectangles join `controls`.
void insert_row(const views::ViewIo& io, arrange::ArrangeState& st, const model::Track& t, panels::Rect area,
                std::vector<panels::Rect>& controls) {
  st.header_drop_areas.push_back({t.id, area});
  ImDrawList* p = ImGui::GetWindowDrawList();
  // Names are measured at 10 points, the size insert_pill draws them in, so the layout fits the
  // text. The last argument below sets aside the width of a "99 more" pill with its padding.
  std::vector<float> names;
  for (const model::Plugin& d : t.chain) names.push_back(panels::widgets::text_width(d.name, 10.0f));
  const track_inserts::InsertBadgeLayout layout =
      track_inserts::insert_badge_layout({area.left, area.top, area.right, area.bottom}, names,
                                         panels::widgets::text_width("99 more", 10.0f) + 10);
  // The layout supplies just the horizontal extents; top and bottom come from the area. Badge k
  // stands for chain entry k, so the badges are the head of the chain and whatever is hidden is
  // its tail.
  for (std::size_t k = 0; k < layout.badges.size(); ++k) {
    const panels::Rect pill{layout.badges[k].left, area.top, layout.badges[k].right, area.bottom};
    insert_pill(io, st, t, k, pill);
    controls.push_back(pill);
  }
  if (layout.overflow) {
    const std::size_t hidden = layout.overflow->count;
    const panels::Rect more{layout.overflow->rect.left, area.top, layout.overflow->rect.right, area.bottom};
    // The pill's target index is that of the first hidden insert: with seven inserts and three
    // hidden, it is 4.
    st.header_insert_drop_targets.push_back({t.id, t.chain.size() - hidden, more});
    const widgets::Response m = widgets::sense("hfx_more" + t.id, more);
    controls.push_back(more);
    p->AddRectFilled(v2(more.left, more.top), v2(more.right, more.bottom),
                     col(m.hovered ? theme::k_chip_hover : k_field), 2);
    panels::widgets::paint_text(p, panels::widgets::k_center, std::to_string(hidden) + " more",
                                theme::k_text_dim, more.center(), 10.0f);
    editors::hover_tooltip(m.hovered, std::to_string(hidden) + " more inserts", "Click for the whole chain.");
    // Called on each frame while there is overflow, with the click passed in, and not just on the
    // frame of the click. The empty last argument leaves the popup's open state unforced.
    chain_popup(io.requests, m.clicked, t, more, std::nullopt);
  }
  const panels::Rect add{layout.add.left, area.top, layout.add.right, area.bottom};
  // The index one past the last insert makes a drop on the add button mean the end of the chain.
  // This also gives an empty chain a target.
  st.header_insert_drop_targets.push_back({t.id, t.chain.size(), add});
  const widgets::Response a = widgets::sense("hfx_add" + t.id, add);
  controls.push_back(add);
  editors::hover_tooltip(a.hovered, "Add an insert",
                         "The same picker as the mixer. Right-click to paste a copied insert.",
                         shortcuts::shortcut_keys("add_effect"));
  if (a.clicked) io.requests.open_picker(true, t.id, std::nullopt, add);
  if (a.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
    ImGui::OpenPopup(("hfx_paste" + t.id).c_str());
  paste_menu(io, t, "hfx_paste" + t.id);
  // The button stays lit while the picker is adding to this track, even after the pointer has
  // moved away to the picker.
  const bool lit = a.hovered || io.requests.picker_adds_effect_to(t.id);
  p->AddRectFilled(v2(add.left, add.top), v2(add.right, add.bottom), col(lit ? theme::k_chip : k_field), 2);
  if (lit)
    ::app::widgets::hairline_outline(p, {add.left, add.top, add.right, add.bottom},
                                     theme::packed(theme::k_accent, 127), 2);
  const ImVec2 c((add.left + add.right) * 0.5f, (add.top + add.bottom) * 0.5f);
  paint_plus(p, c, 10, lit ? theme::k_text : theme::k_text_faint);
  if (t.chain.empty())
    panels::widgets::paint_text(p, panels::widgets::k_left_center, "No inserts", rgb(0x4a, 0x4f, 0x57),
                                {add.right + 6, c.y}, 10.0f);
}

// The inline name field; commits a trimmed, changed, non-empty name when it loses focus.
void rename_field(views::CommandSink& sink, arrange::ArrangeState& st, const model::Track& t,
                  panels::Rect rect) {
  // Needs rename_track to be set, which track_header checks before calling. The reference points
  // into that optional, so it must not be used after the reset below.
  arrange::RenameTrack& rn = *st.shared.rename_track;
  // The result is empty while editing goes on; once it holds a value, editing has ended and the
  // value tells whether it was cancelled.
  if (const std::optional<bool> cancelled =
          widgets::inline_name_field("name", rect, rn.text, rn.focus_given)) {
    std::string text = rn.text;
    text = std::string(util::trim_ascii(text));
    if (!*cancelled && !text.empty() && text != t.name)
      sink.send("track_set", {{"track", t.id}, {"name", text}});
    // Editing ends here in each case, also when the name was cancelled, blank or unchanged and no
    // command was sent.
    st.shared.rename_track.reset();
  }
}

// The track with the most inserts (the last of several with as many), or null without any.
const model::Track* most_inserts(const model::Project& project) {
  // Because of the >= below, chains of 2, 3 and 3 inserts give the third track. The pointer leads
  // into the project passed in and is valid only as long as that is.
  const model::Track* most = nullptr;
  for (const model::Track& t : project.tracks)
    if (!t.chain.empty() && (most == nullptr || t.chain.size() >= most->chain.size())) most = &t;
  return most;
}

// The compact insert badge of the two-row and one-row modes: "<n> FX" with a dot lit while
// any insert plays, opening the whole chain; an empty chain shows a plus and "FX" and opens the
// picker (a right click: the paste menu). The badge joins `controls`.
void insert_badge(const views::ViewIo& io, arrange::ArrangeState& st, const model::Track& t,
                  panels::Rect area, std::vector<panels::Rect>& controls) {
  const app::Selection& selection = io.snap.selection;
  // The whole badge counts as a drop area, but no target with a chain index is recorded for it,
  // unlike for the pills of the full row.
  st.header_drop_areas.push_back({t.id, area});
  controls.push_back(area);
  ImDrawList* p = ImGui::GetWindowDrawList();
  const widgets::Response res = widgets::sense("hfx_badge" + t.id, area);
  if (res.held) st.header_control_pressed = true;
  const std::size_t n = t.chain.size();
  // Counts the inserts that aren't bypassed. With none left, the dot and text are dimmed, though
  // the number still gives the whole chain: three bypassed inserts read "3 FX".
  const auto playing =
      std::count_if(t.chain.begin(), t.chain.end(), [](const model::Plugin& d) { return !d.bypass; });
  // Both the track and a device in its chain must match, so a selected device that is no longer in
  // the chain lights no outline.
  const bool selected_here = selection.selected_device && selection.selected_device->track == t.id &&
                             std::any_of(t.chain.begin(), t.chain.end(), [&](const model::Plugin& d) {
                               return d.id == selection.selected_device->device;
                             });
  const bool open = n > 0 && chain_popup_open(t);
  const Color fill = open || res.hovered ? theme::k_chip_hover : n == 0 ? k_field : theme::k_chip;
  p->AddRectFilled(v2(area.left, area.top), v2(area.right, area.bottom), col(fill), 2);
  if (open || selected_here)
    ::app::widgets::hairline_outline(p, {area.left, area.top, area.right, area.bottom},
                                     theme::packed(theme::k_accent, open ? 216 : 127), 2);
  const float cy = (area.top + area.bottom) / 2;
  if (n > 0) {
    p->AddCircleFilled(v2(area.left + 7, cy), 2.6f, col(playing == 0 ? theme::k_line : theme::k_ok));
    panels::widgets::paint_text(p, panels::widgets::k_left_center, std::to_string(n) + " FX",
                                playing == 0 ? theme::k_text_faint : theme::k_text, {area.left + 13, cy},
                                10.0f, theme::Face::mono);
    // Joined in chain order, so two inserts A and B read "A → B" in the tooltip.
    std::string names;
    for (const model::Plugin& d : t.chain) names += (names.empty() ? "" : " \u2192 ") + d.name;
    editors::hover_tooltip(res.hovered, "Inserts", names + " Click to see and edit the chain.");
    std::optional<bool> forced;  // the screenshot scene holds one popup open, the others alone
    // Only the track with the longest chain gets its popup forced open, and only while the scene
    // flag is set. For other tracks the value stays empty and the popup follows clicks.
    if (const model::Track* most = st.chain_popup_scene ? most_inserts(io.snap.project) : nullptr;
        most != nullptr && most->id == t.id)
      forced = true;
    chain_popup(io.requests, res.clicked, t, area, forced);
    // Everything below is for an empty chain, where a click opens the picker instead of the chain.
    return;
  }
  paint_plus(p, v2(area.left + 9, cy), 9, theme::k_text_faint);
  panels::widgets::paint_text(p, panels::widgets::k_left_center, "FX", theme::k_text_faint,
                              {area.left + 15, cy}, 10.0f);
  editors::hover_tooltip(res.hovered, "Inserts", "No inserts. Click to add one.");
  if (res.clicked) io.requests.open_picker(true, t.id, std::nullopt, area);
  if (res.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
    ImGui::OpenPopup(("hfx_paste" + t.id).c_str());
  paste_menu(io, t, "hfx_paste" + t.id);
}

constexpr Color k_chip_rest = rgb(0x12, 0x13, 0x15);
constexpr Color k_chip_lit = rgb(0x36, 0x3b, 0x42);

// The MIDI chip at the right end of the name area; returns the name area's new right edge.
float midi_chip(const views::ViewIo& io, arrange::ArrangeState& st, const model::Track& t,
                panels::Rect name) {
  // The width is 6 points per character plus 12, held between 28 and 70: three characters give 30,
  // ten give 72 and so 70. Characters are counted instead of bytes, so accented letters don't
  // widen the chip.
  const std::string label = midi_input_label(t);
  const float w = std::clamp(6.0f * static_cast<float>(util::char_count(label)) + 12, 28.0f, 70.0f);
  // The chip is left out when the name would keep less than 40 points. With a 70-point chip, a
  // 110-point name area would keep 36, so the name gets it all.
  if (name.width() - w - 4 < 40) return name.right;
  const panels::Rect chip{name.right - w, name.top, name.right, name.top + 18};
  const widgets::Response res = widgets::sense("midi_in_chip" + t.id, chip);
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(v2(chip.left, chip.top), v2(chip.right, chip.bottom),
                   col(res.hovered ? k_chip_lit : k_chip_rest), 3);
  const std::vector<std::string> connected = io.reads.midi_inputs();
  // A missing port comes first, so it shows as an error whatever the channel. The faint colour
  // marks the default of no chosen port and channel 0, which stands for every channel.
  const Color text = midi_port_missing(t, connected) ? theme::k_error
                     : !t.midi_in && t.midi_ch == 0  ? theme::k_text_faint
                                                     : theme::k_text;
  panels::widgets::text_clipped(p, {chip.left + 5, chip.top, chip.right - 5, chip.bottom}, label, text,
                                10.0f);
  widgets::hover_text(res, midi_chip_hover(t, connected));
  const std::string menu = "midi_in_menu" + t.id;
  if (res.clicked) {
    // This time is held in the shared state and not per track, so clicking through the chips of
    // several tracks refreshes the device list at most once in 2 s. A value of 0 or less lets the
    // first click through.
    double& asked = st.midi_devices_asked_at;
    if (asked <= 0 || io.snap.frame_time - asked >= 2) {
      asked = io.snap.frame_time;
      io.requests.refresh_midi_devices();
    }
    if (io.requests.has_chip_menu(true)) ImGui::OpenPopup(menu.c_str());
  }
  // Runs on each frame, since an open popup must be submitted again to stay open. The
  // has_chip_menu argument is true for the MIDI chip's menu and false for the audio input's.
  if (io.requests.has_chip_menu(true) && ::app::widgets::begin_popup(menu.c_str())) {
    io.requests.chip_menu(true, t);
    ImGui::EndPopup();
  }
  return chip.left - 4;
}

// An audio track's input chip in the fader row.
void input_chip(views::AppRequests& requests, const model::Track& t, panels::Rect f) {
  // The fixed ids "input" and "input_menu" stay distinct between tracks only because track_header
  // pushes the track's id first.
  const widgets::Response res = widgets::sense("input", f);
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(v2(f.left, f.top), v2(f.right, f.bottom), col(res.hovered ? k_chip_lit : k_chip_rest), 2);
  panels::widgets::text_clipped(p, {f.left + 5, f.top, f.right - 5, f.bottom}, input_chip_label(t),
                                theme::k_text_dim, 10.5f);
  if (res.clicked && requests.has_chip_menu(false)) ImGui::OpenPopup("input_menu");
  if (requests.has_chip_menu(false) && ::app::widgets::begin_popup("input_menu")) {
    requests.chip_menu(false, t);
    ImGui::EndPopup();
  }
}

}  // namespace

// Stored channels count from 0 and the label from 1: {0} reads "In 1" and {0, 1} reads "In 1+2".
// An empty list and one of more than two channels both read "No input".
std::string input_chip_label(const model::Track& t) {
  if (t.input.size() == 1) return "In " + std::to_string(t.input[0] + 1);
  if (t.input.size() == 2)
    return "In " + std::to_string(t.input[0] + 1) + "+" + std::to_string(t.input[1] + 1);
  return "No input";
}

std::string midi_input_label(const model::Track& t) { return ::app::menu::midi_chip_label(t); }

// A track without a chosen port listens to all inputs and so can't miss one. Otherwise the name
// must match a connected port exactly.
bool midi_port_missing(const model::Track& t, const std::vector<std::string>& connected) {
  return t.midi_in && std::find(connected.begin(), connected.end(), *t.midi_in) == connected.end();
}

// With port "Keys" on channel 3 and nothing connected, this gives "MIDI in: Keys, channel 3 (not
// connected)"; without a port and on channel 0 it gives "MIDI in: All MIDI inputs, every channel".
std::string midi_chip_hover(const model::Track& t, const std::vector<std::string>& connected) {
  return "MIDI in: " + (t.midi_in ? *t.midi_in : std::string("All MIDI inputs")) + ", " +
         (t.midi_ch == 0 ? std::string("every channel") : "channel " + std::to_string(t.midi_ch)) +
         (midi_port_missing(t, connected) ? " (not connected)" : "");
}

// Hiding the inserts wins at any height. Otherwise a height of 68 is full, 60 gives two rows and
// 40 gives one row.
HeaderMode header_mode(float h, bool hide_inserts) {
  if (hide_inserts) return HeaderMode::hidden_inserts;
  if (h >= 66) return HeaderMode::full;
  if (h >= 52) return HeaderMode::two_rows;
  return HeaderMode::one_row;
}

namespace {

// Meters: levels and holds of the track's two channels.
void header_meters(const views::ViewIo& io_, ImDrawList* p, panels::Rect r, const model::Track& t) {
  const app::MeterState* meter = io_.reads.meter(t.id);
  // A track without meter data shows both channels at -120, the same as silence, for level and
  // hold alike.
  const float lv[2] = {meter != nullptr ? meter->level[0] : -120.0f,
                       meter != nullptr ? meter->level[1] : -120.0f};
  const float hd[2] = {meter != nullptr ? meter->hold[0] : -120.0f,
                       meter != nullptr ? meter->hold[1] : -120.0f};
  mixer::strip_meter(p, {r.right - 15, r.top + 5, r.right - 10.5f, r.bottom - 5}, lv[0], hd[0]);
  mixer::strip_meter(p, {r.right - 9.5f, r.top + 5, r.right - 5, r.bottom - 5}, lv[1], hd[1]);
}

// The automation button and the mute, solo, arm and monitor toggles (a bus has no arm or
// monitor) on the name row; the learnable ones join `controls`.
void header_toggles(const views::ViewIo& io_, arrange::ArrangeState& st, const model::Track& t, float B,
                    float name_top, std::vector<panels::Rect>& controls) {
  const bool plays = t.kind != model::TrackKind::bus;
  // The order matters: a bus uses just the first two entries, the first three are learnable, and
  // index 2 is the arm toggle.
  const Toggle toggles[] = {{"M", "mute", t.mute, rgb(0xc9, 0x7a, 0x3a), "Mute"},
                            {"S", "solo", t.solo, rgb(0xd9, 0xb8, 0x3c), "Solo"},
                            {"R", "armed", t.armed, rgb(0xdc, 0x4a, 0x41), "Record arm"},
                            {"I", "monitor", t.monitor, rgb(0x4f, 0xb3, 0xc8), "Input monitor"}};
  arrange::automation_button(io_, st.automation, {B, name_top, B + 20, name_top + 18}, t.id, t.name);
  // The automation button and each toggle are 20 wide with gaps of 3. For four toggles the last
  // one ends at B + 112 and for a bus at B + 66, which is R in both cases because track_header
  // derives B from the same widths.
  float x = B + 23;
  for (std::size_t i = 0; i < (plays ? 4u : 2u); ++i) {
    const Toggle& tg = toggles[i];
    const widgets::Response b =
        widgets::chip(tg.key, {x, name_top, x + 20, name_top + 18}, tg.letter, tg.on, tg.colour);
    widgets::hover_text(b, tg.hover);
    if (b.clicked) io_.sink.send("track_set", {{"track", t.id}, {tg.key, !tg.on}});
    if (i < 3) {  // mute, solo and arm are learnable
      // The learn target for arming is called "arm", while the track_set field is "armed"; the
      // other two use one name for both.
      midi_ui::learn_ring(io_.snap, io_.sink, io_.shared.learn, b.rect, t.id, i == 2 ? "arm" : tg.key);
      controls.push_back(b.rect);
    }
    x += 23;
  }
}

// The volume and pan row, with the instrument slot, the input chip or a bus's count of inputs.
void header_mix_row(const views::ViewIo& io_, ImDrawList* p, const model::Track& t, panels::Rect r,
                    HeaderMode mode, float R, float tt, std::vector<panels::Rect>& controls) {
  // In a full header the row slides from 26 to 36 points below the top as tt goes from 0 to 1; at
  // a height of 74, tt is 0.5 and the offset 31.
  const float fy = mode == HeaderMode::full ? r.top + 26 + 10 * tt : r.top + 36;
  const panels::Rect vol{r.left + 13, fy, r.left + 97, fy + 18};
  // Volume and pan are both shown as automated at this transport position, so the controls follow
  // automation during playback.
  const double at = io_.snap.transport.position;
  mixer::header_volume(io_.sink, vol, t,
                       mixer::automated_value(io_.snap.project, t.id, "volume", t.volume_db, at),
                       header_colour(t));
  midi_ui::learn_ring(io_.snap, io_.sink, io_.shared.learn, vol, t.id, "volume");
  controls.push_back(vol);
  const panels::Rect pan{r.left + 135, fy - 1, r.left + 155, fy + 19};
  controls.push_back(pan);
  const double shown_pan = mixer::automated_value(io_.snap.project, t.id, "pan", t.pan, at);
  const mixer::ControlChange pc = mixer::strip_knob("pan", pan, shown_pan, -1, 1, 0, theme::k_text);
  // Pan is rounded to hundredths, so 0.3333 is sent as 0.33. A non-finite value goes out as an
  // explicit null, since JSON has no number for it.
  if (pc.changed)
    io_.sink.send("track_set",
                  {{"track", t.id},
                   {"pan", std::isfinite(pc.value) ? nlohmann::json(std::round(pc.value * 100) / 100)
                                                   : nlohmann::json(nullptr)},
                   {"gesture", "ui-" + std::to_string(pc.gesture)}});
  editors::hover_tooltip(ImGui::IsMouseHoveringRect(ImVec2(pan.left, pan.top), ImVec2(pan.right, pan.bottom)),
                         "Pan " + mixer::pan_text(pc.changed ? pc.value : shown_pan), "");
  midi_ui::learn_ring(io_.snap, io_.sink, io_.shared.learn, pan, t.id, "pan");
  // In two-row mode this row shares its right end with the insert badge: 40 points for the badge
  // that header_inserts draws there, plus a gap of 6.
  const panels::Rect f{r.left + 163, fy, mode == HeaderMode::two_rows ? R - 46 : R, fy + 18};
  if (t.kind == model::TrackKind::instrument && f.width() > 24) {
    instrument_slot(io_, f, t, "hdr");
    controls.push_back(f);
  } else if (t.kind == model::TrackKind::audio && f.width() > 24) {
    // The input chip isn't added to the controls, so a right press on it opens the track menu.
    input_chip(io_.requests, t, f);
  }
  if (t.kind == model::TrackKind::bus) {
    std::size_t n = 0;
    // Each track counts once, however it feeds the bus: one that has it as output and also sends
    // to it adds 1, not 2.
    for (const model::Track& o : io_.snap.project.tracks) {
      bool feeds = o.output == t.id;
      for (const model::TrackSend& s : o.sends) feeds = feeds || s.bus == t.id;
      n += feeds ? 1 : 0;
    }
    panels::widgets::text_clipped(p, {f.left + 5, f.top, f.right - 5, f.bottom},
                                  "Bus  \u00b7  " + std::to_string(n) + " in", theme::k_text_faint, 10.5f);
  }
}

// The inserts: their row in a full header, else a badge; their controls join `controls`.
void header_inserts(const views::ViewIo& io_, arrange::ArrangeState& st, panels::Rect r,
                    const model::Track& t, HeaderMode mode, float R, float B, float tt,
                    std::vector<panels::Rect>& controls) {
  // The hidden_inserts mode matches none of these branches, so it draws no inserts and records no
  // drop areas for them.
  if (mode == HeaderMode::full) {
    const float iy = r.top + 47 + 13 * tt;
    // The row is at least 18 points wide before the takes toggle claims its room. After that its
    // right edge is held at the left edge, so the width can't turn negative.
    panels::Rect row{r.left + 13, iy, std::max(R, r.left + 31), iy + 16};
    // In a low header the takes toggle moves to the insert row's right end: the row leaves it
    // that room.
    const float room = takes_badge_clearance({r.left, r.top, r.right, r.bottom}, t,
                                             views::Rect{row.left, row.top, row.right, row.bottom});
    row.right = std::max(row.right - room, row.left);
    insert_row(io_, st, t, row, controls);
  } else if (mode == HeaderMode::two_rows) {
    // The second bound keeps the 16-point badge 2 points above the header's bottom: at a height of
    // 52 it starts at 34 instead of 37.
    const float iy = std::min(r.top + 37, r.bottom - 18);
    insert_badge(io_, st, t, {R - 40, iy, R, iy + 16}, controls);
  } else if (mode == HeaderMode::one_row) {
    const float cy = (r.top + r.bottom) / 2;
    // The badge ends 6 points before the automation button. In one-row mode track_header ends the
    // name at B - 52, which leaves another 6 points before the badge.
    insert_badge(io_, st, t, {B - 46, cy - 8, B - 6, cy + 8}, controls);
  }
}

// The background's click and the track menu.
void header_background(const views::ViewIo& io_, panels::Rect r, const model::Track& t,
                       const std::vector<panels::Rect>& controls) {
  const ImGuiIO& io = ImGui::GetIO();
  // The background senses last: the toolkit gives the pointer to the first item under it, and
  // the controls above lie on the background.
  const widgets::Response bg = widgets::sense("bg", r);
  if (bg.clicked && !ImGui::IsMouseDragging(ImGuiMouseButton_Left))
    io_.requests.click_track(t.id, io.KeyShift, io.KeyCtrl);
  // The track menu opens on a right press or release anywhere in the header but the controls
  // with a right press of their own; the name, chips and other buttons take the background's
  // hover, so the header's window and rectangle decide. An unselected track becomes the only
  // selected one first.
  const bool on_control = std::any_of(controls.begin(), controls.end(), [&](const panels::Rect& c) {
    return io.MousePos.x >= c.left && io.MousePos.x <= c.right && io.MousePos.y >= c.top &&
           io.MousePos.y <= c.bottom;
  });
  const bool right_press =
      ImGui::IsMouseClicked(ImGuiMouseButton_Right) || ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  const bool over_header =
      ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(v2(r.left, r.top), v2(r.right, r.bottom));
  if (right_press && over_header && !on_control) {
    // A plain click's selection: the track alone, no clips.
    if (!arrange_edit::is_track_selected(io_.snap.project, io_.snap.selection, t.id))
      io_.requests.click_track(t.id, false, false);
    ImGui::OpenPopup("track_menu");
  }
  if (::app::widgets::begin_popup("track_menu")) {
    io_.requests.track_menu(t);
    ImGui::EndPopup();
  }
}

}  // namespace

// The order of calls is part of the behaviour: the name and controls are submitted first and the
// background last, and header_background needs the finished list of controls. There is no early
// return between PushID and PopID, and one added there would have to pop the id.
void track_header(const views::ViewIo& io_, arrange::ArrangeState& st, panels::Rect r, std::size_t index,
                  const model::Track& t) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float h = r.height();
  const HeaderMode mode = header_mode(h, st.shared.headers_hide_inserts);
  const bool in_selection = arrange_edit::is_track_selected(io_.snap.project, io_.snap.selection, t.id);
  const bool anchor = io_.snap.selection.selected_track && *io_.snap.selection.selected_track == t.id;
  // Helpers use fixed ids such as "name", "pan", "bg" and "track_menu"; this scope is what keeps
  // those of different tracks apart.
  ImGui::PushID(t.id.c_str());
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom),
                   col(in_selection ? k_hdr_selected
                       : anchor     ? k_hdr_anchor
                                    : k_hdr));
  if (in_selection)
    ::app::widgets::hairline_outline(p, {r.left, r.top, r.right, r.bottom},
                                     theme::packed(theme::k_accent, 140), 0);
  Color strip = header_colour(t);
  if (t.mute) strip = theme::mix(strip, k_hdr, 0.6f);
  p->AddRectFilled(v2(r.left, r.top), v2(r.left + 5, r.bottom), col(strip));
  // The header's last row (a 1-point line runs half a point below the points it is given; the
  // next header's fill covers the row below).
  const float bottom = ::app::widgets::hairline_at(r.bottom - 1);
  p->AddLine(v2(r.left, bottom), v2(r.right, bottom), col(theme::k_line), 1);

  // R is the right limit for controls. The meters start 15 points from the header's right edge, so
  // 8 points stay free between them.
  const float R = r.right - 23;
  const float W = t.kind == model::TrackKind::bus ? 69 : 115;
  const float B = R - W + 3;
  // Grows from 0 at a height of 66 to 1 at 82 and spreads the rows of a full header apart; lower
  // headers get 0.
  const float tt = std::clamp((h - 66) / 16, 0.0f, 1.0f);
  // Centres the 18-point name row. This stands for one-row headers and for low ones with hidden
  // inserts; the taller cases below replace it with an offset from the top.
  float name_top = (r.top + r.bottom) / 2 - 9;
  if (mode == HeaderMode::full)
    name_top = r.top + 5 + 3 * tt;
  else if (mode == HeaderMode::two_rows || (mode == HeaderMode::hidden_inserts && h >= 52))
    name_top = r.top + 8;
  const ImGuiIO& io = ImGui::GetIO();

  panels::widgets::paint_text(p, panels::widgets::k_left_center, std::to_string(index + 1),
                              theme::k_text_faint, {r.left + 13, name_top + 9}, 9.5f, theme::Face::mono);
  float name_right = mode == HeaderMode::one_row ? B - 52 : B - 6;
  // The chip takes its place out of the name area, so it must run before the name's rectangle is
  // built.
  if (t.kind == model::TrackKind::instrument)
    name_right = midi_chip(io_, st, t, {r.left + 30, name_top, name_right, name_top + 18});
  const panels::Rect name_rect{r.left + 30, name_top, name_right, name_top + 18};
  const widgets::Response name = widgets::sense("name", name_rect);
  // A double-click opens the field in its own frame, so that the focus it asks for comes as
  // early as it can.
  if (name.double_clicked && !(st.shared.rename_track && st.shared.rename_track->id == t.id))
    st.shared.rename_track = arrange::RenameTrack{t.id, t.name, false};
  // Checked again after the double-click, so the field replaces the text in the same frame. While
  // it is open, clicks on the name don't select the track.
  if (st.shared.rename_track && st.shared.rename_track->id == t.id) {
    rename_field(io_.sink, st, t, name_rect);
  } else {
    panels::widgets::text_clipped(p, name_rect, t.name, t.mute ? theme::k_text_dim : theme::k_text, 12.5f);
    if (name.clicked && !ImGui::IsMouseDragging(ImGuiMouseButton_Left))
      io_.requests.click_track(t.id, io.KeyShift, io.KeyCtrl);
  }

  header_meters(io_, p, r, t);

  std::vector<panels::Rect> controls;  // controls with their own right press: no track menu there
  header_toggles(io_, st, t, B, name_top, controls);
  // A full header is at least 66 high, so the mix row appears from 52 points upwards in each mode
  // that allows it; with hidden inserts the height alone decides.
  if (mode == HeaderMode::full ||
      ((mode == HeaderMode::two_rows || mode == HeaderMode::hidden_inserts) && h >= 52))
    header_mix_row(io_, p, t, r, mode, R, tt, controls);
  header_inserts(io_, st, r, t, mode, R, B, tt, controls);
  header_background(io_, r, t, controls);
  ImGui::PopID();
}

void header_insert_drag(const views::ViewIo& vio, arrange::ArrangeState& st) {
  if (!st.header_insert_drag) return;
  mixer::InsertDrag& drag = *st.header_insert_drag;
  const ImGuiIO& io = ImGui::GetIO();
  // An invalid pointer position, or a drag that drag_still_seen turns down, ends the drag without
  // dropping anything.
  if (!ImGui::IsMousePosValid() || !mixer::drag_still_seen(drag, ImGui::GetFrameCount())) {
    st.header_insert_drag.reset();
    return;
  }
  const panels::Vec2 P{io.MousePos.x, io.MousePos.y};
  // The distance is measured from the press and must exceed 5 points: a move of 3 across and 4
  // down is exactly 5 and doesn't start it. Once active the drag stays so, even when the pointer
  // returns to where it began.
  if (std::hypot(P.x - drag.press.x, P.y - drag.press.y) > 5) drag.active = true;
  const mixer::Target target =
      mixer::find_target(st.header_insert_drop_targets, st.header_drop_areas, P, {1.5f, 3}, {2, 4});
  const bool alt = io.KeyAlt;
  if (drag.active) {
    // Asks for another frame for as long as the drag is active, so the drag picture keeps being
    // redrawn.
    vio.sink.request_repaint();
    mixer::paint_drag(vio.snap.project, ImGui::GetForegroundDrawList(), drag, target, P, alt);
  }
  // Any mouse button still held keeps the drag going, not just the left one.
  if (ImGui::IsAnyMouseDown()) return;
  // drag refers into the optional, so its contents are moved out before the reset. The state is
  // then already free of the drag when drop_insert runs.
  mixer::InsertDrag done = std::move(drag);
  st.header_insert_drag.reset();
  // A press released without enough movement was a plain click, which insert_pill handles, so
  // nothing is dropped.
  if (done.active) mixer::drop_insert(vio, done, target, alt);
}

}  // namespace app::track_inserts
