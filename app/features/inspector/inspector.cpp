/*
 * Draws the inspector once per frame from a read-only snapshot: the chain row of the focus track,
 * then the header and body of the selected device. Clicks leave as commands through io.sink or as
 * calls on io.requests, so the project itself is not changed here. The chain row and the body
 * choose their track separately, and can therefore show different ones. The float_panel flag in
 * InspectorState decides whether a built-in device's panel is drawn docked or in its own window;
 * the header chip and the window's close button both write it.
 */
#include "app/features/inspector/inspector.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <span>

#include "app/features/arrange/instrument_slot.h"
#include "app/features/inspector/ext_body.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/param_model.h"
#include "app/features/mixer/strip_menus.h"
#include "app/features/views/shared_views.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/shortcuts/shortcut_tooltip.h"
#include "app/kit/views/context_states.h"
#include "app/kit/views/view.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "engine/pdc/layout.h"
#include "panels/widgets.h"
#include "ui/actions/device_at.h"
#include "ui/actions/selection.h"

namespace app::inspector {
namespace {

namespace theme = ::panels::theme;
namespace pw = ::panels::widgets;
using ::panels::Rect;
using ::panels::Vec2;
using theme::Color;

constexpr Color k_master_color = theme::rgb(0x9a, 0xa0, 0xa9);
constexpr Color k_remove = theme::rgb(0xe0, 0x6a, 0x5e);
constexpr Color k_bypass = theme::rgb(0xc9, 0x7a, 0x3a);

// The texts the inspector painted in its last frame, while the tests record them.
struct PaintedTexts {
  bool recording = false;
  std::vector<std::string> texts;
};
PaintedTexts& painted() { return ::app::views::context_states().of<PaintedTexts>(); }

// Paints a text and, while recording, notes it.
void text(ImDrawList* p, pw::Align align, std::string_view s, Color c, Vec2 at, float size) {
  // Texts painted straight through pw, such as the chip names and the device header, bypass this
  // function and are not recorded by it.
  pw::paint_text(p, align, s, c, at, size);
  note_text(s);
}

using ::app::widgets::col;

// One chip of the chain row: bypass strip, dot, name; a click selects the device.
void chain_chips(const views::ViewIo& io, Rect r, const std::string& track, const model::Plugin& d,
                 std::size_t index, std::size_t count) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const bool selected =
      io.snap.selection.selected_device && io.snap.selection.selected_device->device == d.id;
  // The key joins track and device and gets a different prefix for the strip and the body, which
  // keeps the two click areas of a chip, and those of other chips, apart.
  const std::string key = track + "/" + d.id;
  const widgets::Response strip = widgets::sense("byp/" + key, {r.left, r.top, r.left + 14, r.bottom});
  const widgets::Response body = widgets::sense("chip/" + key, {r.left + 14, r.top, r.right, r.bottom});
  // Selection wins over hover, so a selected chip keeps its colour under the pointer.
  const Color bg = selected       ? theme::rgb(0x48, 0x41, 0x36)
                   : body.hovered ? theme::k_chip_hover
                                  : theme::k_chip;
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), col(bg), 3);
  if (selected) widgets::hairline_outline(p, r, IM_COL32(0xb6, 0x84, 0x37, 0xcc), 3);
  // The status is asked for external plugins only, and having one means the plugin is not running.
  // Bypass is tested before this for the dot, so a bypassed plugin that crashed shows the hollow
  // dot, though its name is faint either way.
  const bool troubled =
      d.kind == model::PluginKind::external && ext_plugin_status(io.reads, d.id).has_value();
  const ImVec2 dot(r.left + 7, r.center().y);
  if (d.bypass) {
    p->AddCircleFilled(dot, 3, col(theme::k_line));
    p->AddCircle(dot, 3, col(theme::k_text_faint));
  } else {
    p->AddCircleFilled(dot, 3,
                       col(troubled                                ? theme::k_error
                           : d.kind == model::PluginKind::external ? theme::rgb(0x4f, 0xb3, 0xc8)
                                                                   : theme::k_ok));
  }
  pw::text_clipped(p, {r.left + 14, r.top, r.right - 3, r.bottom}, d.name,
                   d.bypass || troubled ? theme::k_text_faint : theme::k_text, 10.5f);
  widgets::hover_text(strip, d.bypass ? "Enable" : "Bypass");
  widgets::hover_text(body,
                      d.name + "  \u00b7  click to edit, double-click for its window, right-click for more");
  if (strip.clicked) io.sink.send("fx_set", {{"target", track}, {"plugin", d.id}, {"bypass", !d.bypass}});
  // The double-click is tested first, so a press that counts as both opens the window instead of
  // selecting the device again.
  if (body.double_clicked)
    io.requests.open_plugin_window(track, d);
  else if (body.clicked)
    io.requests.select_device(track, d.id);
  // OpenPopup and begin_insert_menu must get the same string, or the menu would not open. The
  // begin call runs each frame, not just on the right-click, because an ImGui popup has to be
  // submitted for as long as it is open.
  const std::string menu = "chip_menu/" + key;
  if (body.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup(menu.c_str());
  if (track_inserts::begin_insert_menu(menu.c_str())) {
    track_inserts::insert_menu_popup(io, track, d, index, count, r);
    ImGui::EndPopup();
  }
}

// The chain and track pointers refer into the snapshot the row was made from, so a FocusRow must
// not outlive that snapshot.
struct FocusRow {
  std::string id;
  std::string name;
  Color color;
  const model::Track* track = nullptr;  // null for the master
  const std::vector<model::Plugin>* chain = nullptr;
};

// Gives none when nothing is focused and also when the focused id no longer names a track of the
// project; the caller then leaves out the chain row. The master is handled first because it is
// kept apart from the tracks and has no model::Track.
std::optional<FocusRow> focus_row(const views::Snapshot& snap) {
  const std::optional<std::string> id = focus_track(snap.selection);
  if (!id) return std::nullopt;
  if (*id == app::k_master)
    return FocusRow{*id, "Master", k_master_color, nullptr, &snap.project.master.chain};
  const model::Track* t = app::find_track(snap.project, *id);
  if (t == nullptr) return std::nullopt;
  return FocusRow{*id, t->name, swatch_color(t->color, t->kind == model::TrackKind::bus), t, &t->chain};
}

// The overflow menu of the chain row: one row per hidden device, in chain order; a click
// selects the device.
void chain_more_menu(const views::ViewIo& io, std::span<const model::Plugin> hidden,
                     const std::string& track) {
  // ImGui applies this to the next window begun, so it has to come before begin_popup.
  ImGui::SetNextWindowSizeConstraints(ImVec2(200, 0), ImVec2(FLT_MAX, FLT_MAX));
  if (!::app::widgets::begin_popup("chain_more_menu")) return;
  for (const model::Plugin& d : hidden)
    if (widgets::menu_item("more/" + d.id, 19, d.name, "", {})) io.requests.select_device(track, d.id);
  ImGui::EndPopup();
}

// Lays the row out from left to right with x as the running edge: name, MIDI effect and instrument
// on instrument tracks, chain chips, overflow chip. The add button is anchored to the right edge,
// and limit keeps its 34 points free.
void chain_row(const views::ViewIo& io, Rect area, const FocusRow& row) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float x0 = area.left, x1 = area.right, y0 = area.top, cy = y0 + 17;
  p->AddRectFilled(ImVec2(x0 + 1, y0), ImVec2(x1, y0 + 34), col(theme::k_panel));
  const float row_line = widgets::hairline_at(y0 + 34);
  p->AddLine(ImVec2(x0 + 1, row_line), ImVec2(x1, row_line), col(theme::k_line));
  p->AddRectFilled(ImVec2(x0 + 11, cy - 7), ImVec2(x0 + 14, cy + 7), col(row.color), 1);
  // A long name is clipped at 86 points, so the chips start at x0 + 115 at the latest.
  const float name_w = std::min(pw::text_width(row.name, 12), 86.0f);
  pw::text_clipped(p, {x0 + 19, y0, x0 + 19 + name_w, y0 + 34}, row.name, theme::k_text, 12);
  float x = x0 + 19 + name_w + 10;
  const float limit = x1 - 34;
  if (row.track != nullptr && row.track->kind == model::TrackKind::instrument) {
    if (!row.track->midi_fx) {
      const widgets::Response r =
          widgets::chip("chain_chords", {x, cy - 10, x + 62, cy + 10}, "+ Chords", false, theme::k_accent);
      widgets::hover_text(r, "Current: play full chords from single keys, through this track's instrument");
      if (r.clicked)
        io.sink.send("current_set", {{"track", row.id}}, io.requests.select_added_device(row.id));
      x += 62 + 6;
    } else {
      // The MIDI effect is not part of the chain, so its chip is given as number 0 of 1.
      chain_chips(io, {x, cy - 10, x + 74, cy + 10}, row.id, *row.track->midi_fx, 0, 1);
      x += 74 + 6;
    }
    // The slot takes the room left within 60 to 150 points: 200 left gives 150, 40 left still
    // gives 60. In the second case x passes limit, and chain_fit counts the negative remainder as
    // no room.
    const float w = std::clamp(limit - x, 60.0f, 150.0f);
    track_inserts::instrument_slot(io, {x, cy - 10, x + w, cy + 10}, *row.track, "insp");
    x += w + 6;
  }
  // The row works on its own copy of the chain for this frame.
  const std::vector<model::Plugin> chain = *row.chain;
  // fit.shown never exceeds the chain's size, which keeps both the chain[i] below and the subspan
  // of hidden devices in range.
  const ChainFit fit = chain_fit(x, limit, chain.size());
  for (std::size_t i = 0; i < fit.shown; ++i) {
    chain_chips(io, {x, cy - 10, x + fit.width, cy + 10}, row.id, chain[i], i, chain.size());
    x += fit.width + 4;
  }
  if (fit.overflow) {
    // Counts the hidden devices: 8 in the chain with 4 shown reads "+4".
    const std::string label = "+" + std::to_string(chain.size() - fit.shown);
    if (widgets::chip("chain_more", {x, cy - 10, x + 30, cy + 10}, label, false, theme::k_accent).clicked)
      ImGui::OpenPopup("chain_more_menu");
    // The menu opens under the chip, not where the pointer happened to be.
    ImGui::SetNextWindowPos(ImVec2(x, cy + 12), ImGuiCond_Appearing);
    chain_more_menu(io, std::span(chain).subspan(fit.shown), row.id);
  }
  const Rect add{x1 - 34, cy - 10, x1 - 8, cy + 10};
  const widgets::Response r = widgets::icon("chain_add", add, 31, true);
  widgets::hairline_outline(p, add, col(theme::k_line), 3);
  shortcuts::hover_with_shortcut(r, "add_effect");
  if (r.clicked) io.requests.open_picker(true, row.id, std::nullopt, add);
}

void device_header(const views::ViewIo& io, InspectorState& s, Rect area, const std::string& track,
                   const model::Plugin& d) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float x0 = area.left, x1 = area.right, y = area.top, cy = y + 15;
  p->AddRectFilled(ImVec2(x0, y), ImVec2(x1, y + 30), col(theme::k_bar));
  // The row under the header (a 1-point line runs half a point below the points it is given).
  const float header_line = widgets::hairline_at(y + 30);
  p->AddLine(ImVec2(x0, header_line), ImVec2(x1, header_line), col(theme::k_line));
  // The painted name's rectangle places the "on ..." text, whose rectangle in turn places the
  // latency, so these have to be painted in this order.
  const Rect name = pw::paint_text(p, pw::k_left_center, d.name, theme::k_text, {x0 + 12, cy}, 13);
  std::string on = "on ";
  const model::Track* t = track == app::k_master ? nullptr : app::find_track(io.snap.project, track);
  on += track == app::k_master ? std::string("Master") : t ? t->name : std::string();
  // The track's MIDI effect (Current) is set and taken off with its own command and prints
  // its chords to notes.
  const bool midi_effect = t != nullptr && t->midi_fx && t->midi_fx->id == d.id;
  const Rect where =
      pw::paint_text(p, pw::k_left_center, on, theme::k_text_dim, {name.right + 8, cy + 0.5f}, 11);
  if (auto latency = io.reads.latency()) {
    auto it = latency->devices.find(d.id);
    if (it != latency->devices.end() && it->second > 0) {
      // Up to the first of the header's chips: the whole text, else its milliseconds alone.
      const float chips = midi_effect ? 298 : d.kind == model::PluginKind::builtin ? 190 : 126;
      // The chips value is the distance from the right edge to the leftmost chip drawn below (298
      // print, 190 expand, 126 bypass), so it must change along with those offsets. With x1 = 600,
      // a built-in device and where.right = 200, the room is 600 - 190 - 8 - 210 = 192.
      const float room = x1 - chips - 8 - (where.right + 10);
      std::string text = latency_text(it->second, latency->sample_rate);
      if (pw::text_width(text, 9.5f) > room) text = text.substr(0, text.find(" \u00b7"));
      if (pw::text_width(text, 9.5f) <= room)
        pw::paint_text(p, pw::k_left_center, text, theme::k_text_faint, {where.right + 10, cy + 0.5f}, 9.5f);
    }
  }
  const bool is_instrument = t != nullptr && t->instrument && t->instrument->id == d.id;
  // The chip call stands first in the condition because it also draws the chip; the header of a
  // track's instrument shows it too, but a click there sends nothing.
  if (widgets::chip("insp_rm", {x1 - 66, cy - 10, x1 - 8, cy + 10}, "Remove", false, k_remove).clicked &&
      !is_instrument) {
    if (midi_effect) {
      io.sink.send("current_set", {{"track", track}, {"remove", true}});
      io.requests.deselect_device();
    } else {
      io.sink.send("fx_remove", {{"target", track}, {"plugin", d.id}});
    }
  }
  if (widgets::chip("insp_byp", {x1 - 126, cy - 10, x1 - 70, cy + 10}, "Bypass", d.bypass, k_bypass).clicked)
    io.sink.send("fx_set", {{"target", track}, {"plugin", d.id}, {"bypass", !d.bypass}});
  if (midi_effect) {
    const widgets::Response print = widgets::chip("insp_print", {x1 - 298, cy - 10, x1 - 194, cy + 10},
                                                  "Print to notes", false, theme::k_accent);
    widgets::hover_text(print,
                        "Rewrite this track's MIDI clips as the chords Current plays (every note, strums and "
                        "arpeggios included), then bypass Current. Undo puts it back.");
    if (print.clicked) io.sink.send("current_print", {{"track", track}});
  }
  if (d.kind == model::PluginKind::builtin) {
    const widgets::Response r =
        widgets::chip("insp_float", {x1 - 190, cy - 10, x1 - 130, cy + 10},
                      s.shared.float_panel ? "Dock" : "Expand", s.shared.float_panel, theme::k_accent);
    widgets::hover_text(r, "Open this panel in a larger floating window");
    // The flag flips before inspector_panel reads it for the body, so the panel moves in this same
    // frame, while the chip's label follows in the next.
    if (r.clicked) s.shared.float_panel = !s.shared.float_panel;
  }
}

void draw_device_panel(const views::ViewIo& io, InspectorState& s, Rect rect, std::string_view track,
                       const model::Plugin& d) {
  panels::device_panel(io.snap, io.sink, io.reads, s, rect, track, d, &io.requests);
}

// Leaves two lines of text in the docked body and draws the panel in a separate ImGui window.
// Position and size are first-use defaults, so a window the user has moved or resized stays as it
// was left.
void floating_panel(const views::ViewIo& io, InspectorState& s, Rect body, const std::string& track,
                    const model::Plugin& d) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Vec2 c = body.center();
  text(p, pw::k_center, d.name + " is open in its own window", theme::k_text_dim, {c.x, c.y - 8}, 12);
  text(p, pw::k_center, "Dock brings it back here.", theme::k_text_faint, {c.x, c.y + 10}, 11);
  const unsigned window = panels::panel_window(d.type);
  const bool large = (window & panels::k_large_window) != 0;
  const bool shared = (window & panels::k_shared_window) != 0;
  const ImVec2 content = ImGui::GetMainViewport()->Size;
  const ImVec2 margin = large ? ImVec2(150, 130) : ImVec2(500, 330);
  const ImVec2 lo = large ? ImVec2(900, 560) : ImVec2(620, 420);
  const ImVec2 hi = large ? ImVec2(1500, 900) : ImVec2(1040, 640);
  ImGui::SetNextWindowPos((window & panels::k_window_at_left) != 0 ? ImVec2(60, 50) : ImVec2(96, 62),
                          ImGuiCond_FirstUseEver);
  // The size is the viewport less a margin, kept within lo and hi: a 1280 x 800 viewport gives 780
  // x 470 for a normal panel and 1130 x 670 for a large one.
  ImGui::SetNextWindowSize(
      ImVec2(std::clamp(content.x - margin.x, lo.x, hi.x), std::clamp(content.y - margin.y, lo.y, hi.y)),
      ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(ImVec2(560, 380), ImVec2(1e6f, 1e6f));
  const model::Track* t = track == app::k_master ? nullptr : app::find_track(io.snap.project, track);
  // ImGui takes the window's identity from "###" and what follows, so the visible title can change
  // with the device or track while the window keeps its place. The two suffixes make two windows
  // with separate positions and sizes.
  const std::string title = d.name + "  \u00b7  " + (t ? t->name : std::string("Master")) + "###" +
                            (shared ? "fx_float_tide" : "fx_float");
  bool open = true;
  ImGui::PushStyleColor(ImGuiCol_WindowBg, col(theme::k_panel));
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    report_panel_rect(s, {pos.x, pos.y, pos.x + size.x, pos.y + size.y});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The panel gets at least 560 x 340 points even when the window's content area is smaller.
    const Rect r{at.x, at.y, at.x + std::max(avail.x, 560.0f), at.y + std::max(avail.y, 340.0f)};
    views::child_area(("float_body/" + d.id).c_str(), r,
                      [&](const views::Area& a) { draw_device_panel(io, s, a.rect, track, d); });
  }
  // ImGui requires End after Begin even when Begin returned false, so it stands outside the if, as
  // does the pop that matches the pushed colour.
  ImGui::End();
  ImGui::PopStyleColor();
  if (!open) s.shared.float_panel = false;
}

}  // namespace

// A selected device on the master comes first, even over a selected track. Otherwise the selected
// track wins over the track of the selected device, so the chain row can show one track while the
// body shows a device of another.
std::optional<std::string> focus_track(const app::Selection& s) {
  if (s.selected_device && s.selected_device->track == app::k_master) return std::string(app::k_master);
  if (s.selected_track) return s.selected_track;
  if (s.selected_device) return s.selected_device->track;
  return std::nullopt;
}

// Each chip needs 56 points, 52 at its narrowest plus a gap of 4, and the last needs no gap, hence
// avail + 4. With x = 120 and limit = 400, 280 points fit 5 chips. A chain of 4 is shown whole at
// (280 - 16) / 4 = 66 each; a chain of 8 shows 4, giving up one place to the overflow chip, at
// (280 - 34 - 16) / 4 = 57.5 each.
ChainFit chain_fit(float x, float limit, std::size_t n) noexcept {
  ChainFit f;
  const float avail = std::max(0.0f, limit - x);
  const std::size_t fit = static_cast<std::size_t>(std::max(0.0f, std::floor((avail + 4) / 56)));
  f.shown = n <= fit ? n : (fit > 0 ? fit - 1 : 0);
  f.overflow = f.shown < n;
  // Guards the division below; with no chip shown the width keeps its default.
  if (f.shown > 0) {
    const float reserve = f.overflow ? 34.0f : 0.0f;
    const float shown = static_cast<float>(f.shown);
    f.width = std::clamp((avail - reserve - 4 * shown) / shown, 52.0f, 110.0f);
  }
  return f;
}

Color swatch_color(std::string_view hex, bool bus) noexcept {
  Color c = theme::hex(hex);
  if (!bus) return c;
  // Moves a bus colour 35 percent of the way to the grey of k_master_color (154, 160, 169): a red
  // of 254 becomes 254 - 100 * 0.35 = 219. Other tracks keep their colour unchanged.
  auto mixc = [](std::uint8_t v, int t) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(v + (t - v) * 0.35)), 0, 255));
  };
  return theme::rgb(mixc(c.r, 154), mixc(c.g, 160), mixc(c.b, 169));
}

std::string latency_text(std::uint64_t samples, double sample_rate) {
  if (samples == 0) return {};
  return fmt::format("{:.1f} ms \u00b7 {} smp latency",
                     static_cast<double>(samples) / std::max(sample_rate, 1.0) * 1000.0, samples);
}

void report_panel_rect(InspectorState& s, Rect rect) {
  // An unchanged rectangle ends here, so with the environment variable set a line is printed per
  // change and not per frame.
  if (s.panel_rect && *s.panel_rect == rect) return;
  s.panel_rect = rect;
  if (std::getenv("TEMBRIX_PANEL_RECT") == nullptr) return;
  const float scale =
      ImGui::GetIO().DisplayFramebufferScale.x > 0 ? ImGui::GetIO().DisplayFramebufferScale.x : 1;
  // Prints left, top, width and height in framebuffer pixels: at scale 2, a rectangle from (10,
  // 20) to (110, 70) gives "20 40 200 100". The flush hands the line over at once even when stdout
  // is a pipe or a file.
  std::printf("panel_rect %ld %ld %ld %ld\n", std::lround(rect.left * scale), std::lround(rect.top * scale),
              std::lround(rect.width() * scale), std::lround(rect.height() * scale));
  std::fflush(stdout);
}

// Switching off clears the list as well, so recorded_texts has to be read before recording stops.
// That function returns the live list, which the next recorded frame empties and fills again.
void record_texts(bool on) {
  painted().recording = on;
  painted().texts.clear();
}

const std::vector<std::string>& recorded_texts() { return painted().texts; }

void note_text(std::string_view s) {
  if (PaintedTexts& r = painted(); r.recording) r.texts.emplace_back(s);
}

void inspector_panel(const views::ViewIo& io, InspectorState& s, const views::Area& area) {
  // Cleared before anything is painted, so the list holds the texts of one frame and does not grow
  // from frame to frame.
  if (PaintedTexts& r = painted(); r.recording) r.texts.clear();
  ImDrawList* p = area.painter;
  const Rect a = area.rect;
  // 1. Background and the left edge.
  p->AddRectFilled(ImVec2(a.left, a.top), ImVec2(a.right, a.bottom), col(theme::k_panel));
  const float edge = widgets::hairline_at(a.left);
  p->AddLine(ImVec2(edge, a.top), ImVec2(edge, a.bottom), col(theme::k_line));
  // 2. The chain row of the focus track.
  float y = a.top;
  // The chain row is drawn before the check for a selected device, so a selected track shows its
  // chain even with no device selected. Without a focus row the area below starts at the very top.
  if (const std::optional<FocusRow> row = focus_row(io.snap)) {
    chain_row(io, a, *row);
    y += 34;
  }
  const Rect below{a.left, y, a.right, a.bottom};
  // 3. Nothing selected.
  if (!io.snap.selection.selected_device) {
    const Vec2 c = below.center();
    text(p, pw::k_center, "No device selected", theme::k_text_dim, {c.x, c.y - 8}, 12.5f);
    text(p, pw::k_center, "Click a device above or an insert in the mixer. + adds one.", theme::k_text_faint,
         {c.x, c.y + 10}, 11);
    return;
  }
  // 4. The device in the snapshot as it sounds at the playhead (a copy: commands sent below may
  // not outlive the frame's data).
  const std::string track = io.snap.selection.selected_device->track;
  const std::optional<model::Plugin> found = app::find_device(
      io.snap.project, track, io.snap.selection.selected_device->device, io.snap.transport.position);
  // A selection can name a device that is no longer in the project; the panel then ends after the
  // chain row.
  if (!found) return;
  const model::Plugin& device = *found;
  // 5. Header, then the body.
  prune_param_edits(s, device, io.snap.frame_time);
  device_header(io, s, below, track, device);
  // The body starts below the header's 30 points and its line, and 1 point in from the left, clear
  // of the edge line.
  const Rect body{a.left + 1, below.top + 31, a.right, a.bottom};
  // External plugins are tested first, so they stay docked whatever float_panel says; the flag
  // matters for the other kinds only.
  if (device.kind == model::PluginKind::external) {
    views::child_area(("insp_body/" + device.id).c_str(), body, [&](const views::Area& b) {
      ext_body(io.snap, io.sink, io.reads, s, b.rect, track, device, io.requests.replies_pending());
    });
  } else if (!s.shared.float_panel) {
    views::child_area(("insp_body/" + device.id).c_str(), body,
                      [&](const views::Area& b) { draw_device_panel(io, s, b.rect, track, device); });
    // While docked, the reported rectangle includes the device header; while floating,
    // floating_panel reports the whole window instead.
    report_panel_rect(s, below);
  } else {
    floating_panel(io, s, body, track, device);
  }
}

}  // namespace app::inspector
