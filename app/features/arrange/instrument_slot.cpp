/*
 * Draws a track's instrument slot, turns clicks on its power, label and open zones into commands
 * and requests, and runs the popup for the whole insert chain. slot_look works out the label and
 * colours from the plugin's state without drawing, and instrument_slot paints by them. has_problem
 * gives the stopped state, which changes the label, the menu and what the open zone does. The
 * drawing functions use the current ImGui window and its id stack, so they have to be called
 * inside one.
 */
#include "app/features/arrange/instrument_slot.h"

#include <imgui.h>

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/instrument_slot_menu.h"
#include "app/features/editors/editor_kit.h"
#include "app/features/inspector/ext_body.h"
#include "app/features/inspector/param_model.h"
#include "app/features/picker/picker.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"

namespace app::track_inserts {
namespace {

namespace theme = panels::theme;
using theme::Color;
using theme::rgb;

constexpr Color k_slot = rgb(0x12, 0x13, 0x15);
constexpr Color k_slot_lit = rgb(0x36, 0x3b, 0x42);
constexpr Color k_outline = rgb(0x0a, 0x0b, 0x0c);
constexpr Color k_label_lit = rgb(0xd9, 0xdc, 0xe1);
constexpr Color k_label = rgb(0xc3, 0xc7, 0xcd);
constexpr Color k_label_off = rgb(0x6e, 0x75, 0x7f);
constexpr Color k_problem = rgb(0xe0, 0x6a, 0x5e);
constexpr Color k_builtin = rgb(0x58, 0xb9, 0x8a);
constexpr Color k_hosted = rgb(0x4f, 0xb3, 0xc8);

using ::app::widgets::col;
using ::app::widgets::v2;

}  // namespace

bool has_problem(const views::EngineReads& reads, const model::Plugin* d) {
  // Any status at all counts as a problem. Built-in devices are never looked up, and null gives
  // false.
  return d != nullptr && d->kind == model::PluginKind::external && inspector::ext_plugin_status(reads, d->id);
}

SlotLook slot_look(const model::Plugin* d, bool problem, bool lit, float width) {
  SlotLook look;
  // instrument_slot works out its z by the same 92-point rule; the two have to change together, or
  // the look describes a zone that is not the one drawn.
  look.open_zone = width >= 92 ? 20 : 0;
  if (d == nullptr) {
    look.label = "No instrument";
    look.label_colour = k_label_off;
    look.open_zone = 0;
    return look;
  }
  look.power = true;
  const bool hosted = d->kind == model::PluginKind::external;
  // The flag counts only for hosted plugins, so a built-in device is never labelled as stopped.
  problem = problem && hosted;
  if (problem) {
    look.label = d->name + " (stopped)";
    look.label_colour = k_problem;
  } else {
    look.label = d->name;
    // Bypass wins over hover here: a bypassed instrument stays dim even when the slot is lit.
    look.label_colour = d->bypass ? k_label_off : lit ? k_label_lit : k_label;
  }
  // For the dot bypass comes first, for the label the problem does: a stopped and bypassed plugin
  // has the problem colour in its label but a dark dot.
  look.dot = d->bypass ? k_outline : problem ? k_problem : hosted ? k_hosted : k_builtin;
  look.reload_icon = problem && look.open_zone > 0;
  return look;
}

void instrument_slot(const views::ViewIo& io, panels::Rect r, const model::Track& t, std::string_view salt) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  // Points into the track itself, so it is valid only as long as t is.
  const model::Plugin* d = t.instrument ? &*t.instrument : nullptr;
  const bool problem = has_problem(io.reads, d);
  const float cy = (r.top + r.bottom) / 2;
  const std::string id = "inst_slot" + std::string(salt) + t.id;
  // The open zone's width is kept free on a wide slot, with or without an instrument.
  const float z = r.width() >= 92 ? 20 : 0;
  // The zones don't overlap. In a slot 120 points wide, power takes 0 to 16, the label 16 to 100
  // and the open zone 100 to 120; at 80 points the label runs from 16 to the right edge.
  const widgets::Response main = widgets::sense(id, {r.left + 16, r.top, r.right - z, r.bottom});
  const bool open_here = io.requests.picker_open_for(false, t.id);
  const bool lit = open_here || main.hovered;
  const SlotLook look = slot_look(d, problem, lit, r.width());

  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), col(lit ? k_slot_lit : k_slot), 3);
  widgets::hairline_outline(p, r, open_here ? theme::packed(theme::k_accent, 204) : col(k_outline), 3);
  panels::widgets::text_clipped(p, {r.left + 16, r.top, r.right - z - 13, r.bottom}, look.label,
                                look.label_colour, r.height() < 18 ? 10.5f : 11.0f);

  if (d != nullptr) {
    const widgets::Response power = widgets::sense(id + "power", {r.left, r.top, r.left + 16, r.bottom});
    const ImVec2 c(r.left + 8, cy);
    p->AddCircleFilled(c, 3.4f, col(look.dot));
    // A bypassed dot has the colour of the slot's outline and would hardly show on the dark slot,
    // so a ring marks it.
    if (d->bypass || power.hovered)
      p->AddCircle(c, 3.4f, col(power.hovered ? k_label_lit : k_label_off), 0, 1);
    editors::hover_tooltip(power.hovered, d->bypass ? "Turn the instrument on" : "Turn the instrument off",
                           "");
    // Sends the opposite of the state in this frame's track; the dot changes once the track itself
    // does.
    if (power.clicked) io.sink.send("fx_set", {{"target", t.id}, {"plugin", d->id}, {"bypass", !d->bypass}});
  }

  const float zx = r.right - z;
  p->AddTriangleFilled(v2(zx - 11, cy - 2), v2(zx - 3, cy - 2), v2(zx - 7, cy + 3),
                       col(lit ? k_label_lit : k_label_off));
  editors::hover_tooltip(main.hovered, "Instrument",
                         "Click to choose another instrument, sound or plugin for this track. "
                         "Double-click opens its window.",
                         shortcuts::shortcut_keys("pick_instrument"));
  // The first click of the pair has already acted on the picker, so it is closed before the window
  // opens. Without an instrument a double-click only closes it.
  if (main.double_clicked) {
    io.requests.close_picker();
    if (d != nullptr) io.requests.open_plugin_window(t.id, *d);
  } else if (main.clicked && !ImGui::IsMouseDragging(ImGuiMouseButton_Left) &&
             ImGui::GetIO().MouseClickedLastCount[ImGuiMouseButton_Left] < 2) {
    // (The release of a double click is no second single click.)
    if (open_here)
      io.requests.close_picker();
    else
      io.requests.open_picker(false, t.id, std::nullopt, r);
  }

  // A secondary click anywhere on the slot opens its menu.
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // Tests the whole rectangle and not one zone, so the power and open zones bring up the menu too.
  // The window test leaves out clicks that land on another window lying over the slot.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && r.contains({mouse.x, mouse.y}) &&
      ImGui::IsWindowHovered())
    ImGui::OpenPopup((id + "menu").c_str());
  // The id must be the same text as in OpenPopup above, or the popup never shows. EndPopup is due
  // only when this returned true.
  if (::app::widgets::begin_popup((id + "menu").c_str())) {
    instrument_slot_menu(io, d, problem, t.id, r);
    ImGui::EndPopup();
  }

  // An empty slot keeps this space blank, as there is nothing to open.
  if (z > 0 && d != nullptr) {
    const widgets::Response open = widgets::sense(id + "open", {r.right - 20, r.top, r.right, r.bottom});
    const float split = widgets::hairline_at(r.right - 20);
    p->AddLine(v2(split, r.top), v2(split, r.bottom), col(k_outline), 1);
    const panels::Rect icon{r.right - 18, r.top + 2, r.right - 2, r.bottom - 2};
    if (problem) {
      widgets::paint_icon(p, static_cast<int>(widgets::Icon::Loop), icon, k_problem);
      editors::hover_tooltip(open.hovered, "Reload the plugin",
                             "It stopped. Reloading starts it again with its last settings.");
    } else {
      widgets::paint_icon(p, static_cast<int>(widgets::Icon::Window), icon,
                          open.hovered ? k_label_lit : k_label_off);
      const bool hosted = d->kind == model::PluginKind::external;
      editors::hover_tooltip(open.hovered, hosted ? "Open the plugin window" : "Open in a window",
                             hosted ? "" : "The device's panel in a larger floating window.",
                             shortcuts::shortcut_keys("open_instrument"));
    }
    if (open.clicked) {
      // The click does what the icon shows: it reloads a stopped plugin and otherwise opens the
      // window.
      if (problem)
        reload_plugin(io.sink, t.id, *d);
      else
        io.requests.open_plugin_window(t.id, *d);
    }
  }
}

void reload_plugin(views::CommandSink& sink, const std::string& track_id, const model::Plugin& d) {
  sink.show_status("Reloading " + d.name + "\u2026", false);
  // The reply comes after this function has returned, when d may be gone, so the callback holds
  // its own copy of the name.
  sink.send_threaded_reporting("fx_reload", {{"target", track_id}, {"plugin", d.id}},
                               [name = d.name](views::CommandSink& s, const commands::CmdResult& r) {
                                 inspector::reload_reply(name, s, r);
                               });
}

// ImGui resolves the name against the current window's id stack, so a call from another window or
// id scope would ask about a different popup.
bool chain_popup_open(const model::Track& t) { return ImGui::IsPopupOpen(("chain_popup" + t.id).c_str()); }

void chain_popup(views::AppRequests& requests, bool control_clicked, const model::Track& t,
                 panels::Rect anchor, std::optional<bool> open_override) {
  const std::string id = "chain_popup" + t.id;
  // The override wins over the click both ways: true opens without a click, and false keeps a
  // click from opening.
  const bool open = open_override.value_or(control_clicked);
  // The position is set only on the opening frame, 2 points below the anchor. It applies to the
  // next window begun, so no other window may begin before the popup does.
  if (open && !ImGui::IsPopupOpen(id.c_str())) {
    ImGui::SetNextWindowPos(ImVec2(anchor.left, anchor.bottom + 2));
    ImGui::OpenPopup(id.c_str());
  }
  if (!::app::widgets::begin_popup(id.c_str())) return;
  // CloseCurrentPopup acts on the popup being drawn, so a forced close has to happen between begin
  // and end, and EndPopup is still due.
  if (open_override && !*open_override) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  requests.chain_list(t, anchor);
  ImGui::EndPopup();
}

}  // namespace app::track_inserts
