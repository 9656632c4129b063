/*
 * Draws the metronome device's panel from the frame's snapshot and sends each edit as a command,
 * so a change shows once a later snapshot carries it. click_panel is the entry and hands over to
 * draw_panel, which lays out the bar strip, the controls and the bounce chip from top to bottom.
 * The small functions outside the unnamed namespaces do the cell arithmetic and the wording. The
 * reply to a bounce comes back through on_click_bounced, with or without an AppRequests to change
 * the selection.
 */
#include "app/features/inspector/click/click_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/views/app_requests.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/graph/cue.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"

namespace app::inspector::click {

namespace {

namespace theme = ::panels::theme;
namespace pw = ::panels::widgets;
using ::panels::Rect;
using theme::Color;
using theme::rgb;
using Json = nlohmann::json;

constexpr Color k_amber = theme::k_accent;
constexpr Color k_muted = rgb(0x6e, 0x75, 0x7f);
constexpr Color k_light = rgb(0xd9, 0xdc, 0xe1);
constexpr Color k_base = rgb(0x2a, 0x2e, 0x33);
constexpr Color k_gold = rgb(0xd9, 0xb8, 0x3c);
constexpr Color k_grey = rgb(0x9a, 0xa0, 0xa9);

struct RouteRow {
  const char* name;
  const char* text;
};
// The order matters: draw_panel uses the number from graph::cue::route as the row index, takes row
// 4 for any other output, and sends the name of the row picked. Moving a row changes both what is
// shown and what is sent.
constexpr RouteRow k_routes[] = {{"monitor", "Monitor only (not in the mix)"},
                                 {"out 3-4", "Outputs 3-4 (not in the mix)"},
                                 {"out 5-6", "Outputs 5-6 (not in the mix)"},
                                 {"out 7-8", "Outputs 7-8 (not in the mix)"},
                                 {"master", "Master (in the mix and exports)"}};
// Built once from k_routes and in the same order, so an index picked from these texts is also an
// index into k_routes.
const std::vector<std::string>& route_items() {
  static const std::vector<std::string> items = [] {
    std::vector<std::string> out;
    for (const RouteRow& r : k_routes) out.emplace_back(r.text);
    return out;
  }();
  return items;
}

}  // namespace

// Compares with the powers of two from 1 to 64: 8 is 1 << 3 and gives "1/8", while 12 and 128
// match nothing.
std::string note_value_name(std::uint32_t value) {
  static constexpr const char* k_names[] = {"whole", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64"};
  for (std::uint32_t i = 0; i < 7; ++i)
    if (value == (1u << i)) return k_names[i];
  return {};
}

float cell_gap(std::uint32_t count) noexcept { return count > 40 ? 1.0f : 3.0f; }

// The gaps lie between the cells, one fewer than the cells: 4 cells from 20 to 380 have 3 gaps of
// 3, so each is (360 - 9) / 4 = 87.75 wide. A count of 0 is taken as 1 to avoid dividing by zero.
// Because of the minimum width, a very large count can run past `right`.
float cell_width(float left, float right, std::uint32_t count) noexcept {
  const float n = static_cast<float>(std::max<std::uint32_t>(count, 1));
  return std::max((right - left - cell_gap(count) * (n - 1)) / n, 1.0f);
}

std::uint32_t current_cell(double in_bar, std::uint32_t subdivision, std::uint32_t count) noexcept {
  // Without this, count - 1 below would wrap to a huge number.
  if (count == 0) return 0;
  // At 2.6 beats with 2 clicks per beat this is floor(5.2) = 5, the sixth cell. A position before
  // the bar counts as its start.
  const double k = std::floor(std::max(in_bar, 0.0) * subdivision);
  return static_cast<std::uint32_t>(std::min(k, static_cast<double>(count - 1)));
}

RouteText route_text(std::string_view output, std::optional<std::string_view> bus_name) {
  // Cue outputs are tested first, as they never reach the mix; what is neither a cue output nor
  // "master" is taken as a bus.
  if (const auto cue = ::graph::cue::route(output)) {
    if (*cue == 0) return {"Heard, but never in a mix, bounce or export", false};
    return {"Headphone outputs; never in a mix or export", false};
  }
  if (output == "master") return {"Part of the mix: in bounces and exports", true};
  return {"Into the bus " + std::string(bus_name.value_or("?")) + ": part of the mix.", true};
}

// Without `requests` the selection stays as it is and only the status line changes. Fields that
// are absent or of another type are tolerated: no track deselects, no clip passes an empty
// selection, and no length reads as 0.0 s.
void on_click_bounced(views::CommandSink& sink, views::AppRequests* requests,
                      const commands::CmdResult& result) {
  if (!result) {
    sink.show_status(result.error(), true);
    return;
  }
  const Json& r = *result;
  if (requests != nullptr) {
    // The contains test has to come first, since operator[] on a const JSON object must not be
    // given a missing key. The pointer returned points into the reply and is good only as long as
    // that lives.
    const auto text = [&r](const char* key) -> const std::string* {
      return r.is_object() && r.contains(key) && r[key].is_string() ? r[key].get_ptr<const std::string*>()
                                                                    : nullptr;
    };
    if (const std::string* track = text("track"))
      requests->select_track(*track);
    else
      requests->deselect_track();
    if (const std::string* clip = text("clip"))
      requests->select_new_clip(*clip);
    else
      requests->select_clips({});
  }
  const double seconds =
      r.is_object() && r.contains("seconds") && r["seconds"].is_number() ? r["seconds"].get<double>() : 0.0;
  sink.show_status(
      fmt::format("Click bounced: {:.1f} s of audio on a new track, Click. The click track is muted.",
                  seconds),
      false);
}

namespace {

void draw_panel(const panels::PanelCtx& ctx, Rect rect) {
  using namespace panels;
  const model::Project& project = ctx.snapshot.project;
  const model::Track* track = project.track(ctx.track);
  // The snapshot may no longer hold the track; then nothing is drawn.
  if (track == nullptr) return;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float x0 = rect.left, y0 = rect.top, x1 = rect.right, y1 = rect.bottom, H = y1 - y0;
  const Color accent = ctx.device.bypass ? kit::k_caption : kit::k_amber;
  const Color muted = k_muted, light = k_light, base = k_base;
  const ::tempo::TempoMap map = ::tempo::map_of(project);
  const double at = ctx.snapshot.transport.position;
  const ::tempo::BarPos pos = map.bar_beat_at_sec(at);
  const double bpm = map.bpm_at_sec(at);
  // 3. The bar display.
  const float B = y0 + 10 + std::clamp(0.32f * H, 64.0f, 140.0f);
  const Rect box{x0 + 10, y0 + 10, x1 - 10, B};
  p->AddRectFilled({box.left, box.top}, {box.right, box.bottom}, kit::col(kit::k_box), 4);
  pw::caps(p, pw::k_left_center, "BAR", muted, {x0 + 20, y0 + 24});
  // Bars count from 0 in the tempo map and from 1 on screen.
  pw::paint_text(p, pw::k_left_center, std::to_string(pos.bar + 1), light, {x0 + 48, y0 + 24}, 12,
                 ::panels::theme::Face::mono);
  pw::paint_text(p, pw::k_right_center, fmt::format("{}/{}  ·  {:.1f} bpm", pos.num, pos.den, bpm), light,
                 {x1 - 20, y0 + 24}, 12, ::panels::theme::Face::mono);
  // Rounding and clamping to 1 to 4 keeps the modulo and division by `sub` valid and keeps sub - 1
  // within the four segments below.
  const auto sub =
      static_cast<std::uint32_t>(std::clamp(std::round(param_value(ctx, "subdivision")), 1.0, 4.0));
  const bool accent_on = param_value(ctx, "accent") > 0.5;
  // One cell per click: a 4/4 bar with 2 clicks per beat has 8 cells, with beats at 0, 2, 4 and 6.
  const std::uint32_t n = std::max<std::uint32_t>(pos.num, 1) * sub;
  const float L = x0 + 20, R = x1 - 20, w = cell_width(L, R, n), gap = cell_gap(n);
  // Leaves 38 points above for the text row and 22 below for the beat numbers; at the smallest
  // display height the tallest cell is still 14 points.
  const float Yb = B - 22, h = Yb - (y0 + 38);
  // A stopped transport or a muted click track lights no cell, although the bar number and tempo
  // still follow the position.
  const bool lit_any = ctx.snapshot.transport.playing && !track->mute;
  const std::uint32_t lit = current_cell(pos.in_bar, sub, n);
  for (std::uint32_t k = 0; k < n; ++k) {
    const float l = L + static_cast<float>(k) * (w + gap);
    const bool beat = k % sub == 0;
    // Height shows weight: full for an accented first beat, 72% for other beats, 45% for the
    // clicks between. With the accent off the first cell looks like any other beat.
    const float ch = k == 0 && accent_on ? h : beat ? 0.72f * h : 0.45f * h;
    const bool on = lit_any && k == lit;
    const Color fill = on ? accent : theme::mix(base, accent, k == 0 && accent_on ? 0.45f : 0.16f);
    p->AddRectFilled({l, Yb - ch}, {l + w, Yb}, kit::col(fill), 2);
    if (on) ::app::widgets::hairline_outline(p, {l, Yb - ch, l + w, Yb}, kit::col(rgb(255, 255, 255)), 2);
    // Narrower cells get no number, as the digits would run into each other.
    if (beat && w >= 9)
      pw::paint_text(p, pw::k_center, std::to_string(k / sub + 1), on ? light : muted, {l + w / 2, Yb + 9}, 9,
                     ::panels::theme::Face::mono);
  }
  ::app::widgets::hairline_outline(p, box, kit::col(rgb(0x0a, 0x0b, 0x0c)), 4);
  ::app::widgets::hairline_outline(p, {box.left - 1, box.top - 1, box.right + 1, box.bottom + 1},
                                   kit::col(rgb(0x26, 0x29, 0x2e)), 5);
  // 4. The controls.
  const float Y = B + 10, cx = x0 + 82, C = std::min(x1 - 158, x0 + 522);
  const auto caption = [&](const char* text, float row) {
    pw::caps(p, pw::k_left_center, text, muted, {x0 + 10, row + 10});
  };
  caption("SOUND", Y);
  static const std::string k_sounds[] = {"Beep", "Wood", "Tick", "Bell"};
  param_segments(ctx, {cx, Y, C, Y + 21}, "sound", k_sounds, accent);
  caption("CLICKS", Y + 26);
  // Segment i means i + 1 clicks per beat, named by the note each click lasts: in 4/4 they read
  // 1/4, 1/8, Trip, 1/16.
  const std::uint32_t den = std::max<std::uint32_t>(pos.den, 1);
  const std::string subs[] = {note_value_name(den), note_value_name(2 * den), "Trip",
                              note_value_name(4 * den)};
  if (const auto pick = kit::segment_picker("click_sub", {cx, Y + 26, C, Y + 47}, subs,
                                            static_cast<std::size_t>(sub - 1), accent))
    set_param(ctx, nlohmann::json{{"subdivision", *pick + 1}});
  caption("ACCENT", Y + 52);
  param_toggle(ctx, {cx, Y + 52, cx + 112, Y + 73}, "accent", "Bar's first beat", accent);
  static constexpr std::pair<const char*, const char*> k_knobs[] = {{"accent_db", "ACCENT"},
                                                                    {"level_db", "LEVEL"}};
  knob_row(ctx, {x1 - 146, Y, x1 - 10, Y + 60}, k_knobs, accent, 24);
  caption("OUTPUT", Y + 78);
  const auto cue = ::graph::cue::route(track->output);
  const std::size_t shown = cue ? *cue : 4;
  if (const auto pick = kit::dropdown("click_out", {cx, Y + 78, C, Y + 99}, route_items(), shown, accent)) {
    ctx.sink.send_reporting("click_set",
                            nlohmann::json{{"track", track->id}, {"output", k_routes[*pick].name}},
                            [](views::CommandSink& sink, const commands::CmdResult& r) {
                              if (!r) sink.show_status(r.error(), true);
                            });
  }
  const model::Track* bus = project.track(track->output);
  const RouteText rt =
      route_text(track->output, bus != nullptr ? std::optional<std::string_view>(bus->name) : std::nullopt);
  // A refused route changes nothing here: the description is always the snapshot's route.
  pw::text_clipped(p, {cx, Y + 101, C, Y + 115}, rt.text, rt.in_mix ? k_gold : k_grey, 10);
  // 5-7. The bounce.
  if (Y + 94 < y1) {
    const auto r = ::app::widgets::sense("click_bounce", {x1 - 142, Y + 70, x1 - 14, Y + 94});
    ::app::widgets::paint_chip(r, "Bounce click to audio", false, accent);
    ::app::widgets::hover_text(
        r,
        "Print the click, through its inserts and fader, to an audio clip on a new track named "
        "Click (in the project's audio pool). The click track is muted so it does not double.");
    pw::text_clipped(p, {x1 - 142, Y + 98, x1 - 14, Y + 124}, "Stem export can include it too", muted, 9.5f);
    if (r.clicked) {
      // Shown before the command goes out, so that the reply's message can replace it.
      ctx.sink.show_status("Bouncing the click…", false);
      const nlohmann::json args{{"track", track->id}};
      // Both ways end in on_click_bounced; only this one can select the new track and clip.
      if (ctx.requests != nullptr)
        ctx.requests->send_requesting(
            "click_bounce", args,
            [](views::CommandSink& sink, views::AppRequests& requests, const commands::CmdResult& r) {
              on_click_bounced(sink, &requests, r);
            },
            true);
      else
        ctx.sink.send_threaded_reporting("click_bounce", args,
                                         [](views::CommandSink& sink, const commands::CmdResult& r) {
                                           on_click_bounced(sink, nullptr, r);
                                         });
    }
  }
}

}  // namespace

}  // namespace app::inspector::click

namespace app::inspector::panels {

void click_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState&) {
  click::draw_panel(ctx, rect);
}

}  // namespace app::inspector::panels
