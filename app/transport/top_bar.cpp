/*
 * Draws the application's top bar and handles its clicks within the same pass, every frame. Layout
 * runs from the left edge through a centred transport cluster, then from the right edge inwards,
 * with the CPU meter taking what space is left between them. Playback, undo and project changes go
 * out as commands, while panel visibility is flipped directly on the app state. The pill and field
 * helpers sense the pointer, paint the background and hand back the response, so callers paint
 * icons over a pill afterwards.
 */
#include "app/transport/top_bar.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app/app.h"
#include "app/app/usage.h"
#include "app/menu/menu_draw.h"
#include "app/tempo_ui/meter_picker.h"
#include "app/widgets/widgets.h"
#include "panels/format.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::transport {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using widgets::Response;

// Senses first because the painting depends on the hover and click state. The caller draws its
// icon after this returns; drawn earlier, it would lie under the pill.
Response pill(std::string_view id, panels::Rect r, bool active, theme::Color accent, std::string_view tip) {
  Response resp = widgets::sense(id, r);
  widgets::paint_pill(resp, active, accent);
  widgets::hover_text(resp, tip);
  return resp;
}

// A caption and value box of the transport cluster.
Response field(std::string_view id, panels::Rect r, std::string_view caption, std::string_view value) {
  Response resp = widgets::sense(id, r);
  ImDrawList* p = widgets::painter();
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                   theme::packed(resp.hovered ? theme::k_panel : theme::k_window), 3);
  p->AddRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), theme::packed(theme::k_line), 3);
  pw::caps(p, pw::k_left_center, caption, theme::k_text_faint, {r.left + 7, r.top + 9});
  if (!value.empty())
    pw::paint_text(p, pw::k_left_center, value, theme::k_text, {r.left + 7, r.bottom - 10.5f}, 12.5f);
  return resp;
}

}  // namespace

// Counts whole beats from 0, splits them into bar and beat, and adds 1 to each part. At 120 bpm in
// 4 beats per bar, 3.25 s is 6.5 beats: bar 6 / 4 + 1 = 2, beat 6 % 4 + 1 = 3, and half a beat is
// sixteenth 2 + 1, giving "2.3.3".
std::string bar_beat_text(double seconds, double bpm, unsigned beats_per_bar) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // Written as a negation so that NaN falls back to 120 as well as zero and negative tempos.
  if (!(bpm > 0)) bpm = 120;
  if (beats_per_bar == 0) beats_per_bar = 4;
  // The small offset keeps a product that lands a hair under a whole beat from being floored to
  // the previous one.
  const double beats = seconds * bpm / 60.0 + 1e-9;
  const auto whole = static_cast<std::uint64_t>(std::floor(beats));
  const auto sixteenth = static_cast<unsigned>(std::floor((beats - std::floor(beats)) * 4.0));
  return fmt::format("{}.{}.{}", whole / beats_per_bar + 1, whole % beats_per_bar + 1, sixteenth + 1);
}

void top_bar(app::App& app, panels::Rect bar) {
  ImDrawList* p = widgets::painter();
  // C is the vertical middle of the bar; the controls are placed relative to it.
  const float L = bar.left, R = bar.right, C = (bar.top + bar.bottom) * 0.5f;
  const model::Project& project = *app.project;
  p->AddLine(ImVec2(L, bar.bottom - 0.5f), ImVec2(R, bar.bottom - 0.5f), theme::packed(theme::k_line));

  if (pill("projects", {L + 9, C - 13, L + 35, C + 13}, false, theme::k_accent, "Projects (Shift-Ctrl-O)")
          .clicked)
    app.show_home = !app.show_home;
  widgets::paint_icon(p, 0, {L + 9, C - 13, L + 35, C + 13}, theme::k_text_dim);
  if (pill("files", {L + 38, C - 13, L + 64, C + 13}, app.panels.files_open, theme::k_accent,
           "Project files (Shift-Ctrl-F)")
          .clicked)
    app.panels.files_open = !app.panels.files_open;

  pw::caps(p, pw::k_left_center, "Tembrix", theme::k_text, {L + 74, C - 6});
  // The name starts 10 further right when the edited dot is drawn, so the two do not overlap.
  float name_x = L + 74;
  if (app.edited) {
    p->AddCircleFilled(ImVec2(L + 77, C + 8), 2.6f, theme::packed(theme::k_accent));
    name_x = L + 84;
  }
  pw::text_clipped(p, {name_x, C + 1, L + 166, C + 15}, project.name, theme::k_text_dim, 11.0f);
  // The hover area keeps its full width whether or not the dot is shown. Its text carries the
  // whole name, which may be clipped in the bar, and the path.
  const Response name = widgets::sense("proj_name", {L + 74, C + 1, L + 166, C + 15});
  widgets::hover_text(name, project.name + (app.edited ? " \u2014 edited, not saved" : "") + "\n" +
                                project.path.value_or("Not saved yet"));

  if (pill("undo", {L + 172, C - 13, L + 200, C + 13}, false, theme::k_accent, "Undo (Ctrl-Z)").clicked)
    app::send_command(app, "undo", nlohmann::json::object());
  pw::paint_text(p, pw::k_center, "\u21b6", theme::k_text_dim, {L + 186, C}, 14);
  if (pill("redo", {L + 203, C - 13, L + 231, C + 13}, false, theme::k_accent, "Redo (Shift-Ctrl-Z)").clicked)
    app::send_command(app, "redo", nlohmann::json::object());
  pw::paint_text(p, pw::k_center, "\u21b7", theme::k_text_dim, {L + 217, C}, 14);

  // The transport cluster, centred but never left of L + 250.
  const bool compact = R - L < 1250;
  const float gap = compact ? 8 : 12, pos_w = compact ? 140 : 214, tempo_w = compact ? 66 : 74,
              sig_w = compact ? 48 : 54, key_w = compact ? 84 : 112;
  // 198 is six buttons at a pitch of 33; the rest are the boxes and the gaps between them. This
  // sum must match the steps fx takes below, or the cluster goes off centre. It comes to 566 when
  // compact and 686 otherwise.
  const float W = 198 + gap + pos_w + 10 + tempo_w + 6 + sig_w + 6 + key_w;
  // With L = 0 and R = 1000 centring would give 500 - 283 = 217, so the cluster starts at 250
  // instead, clear of the redo button that ends at L + 231.
  const float X0 = std::max((L + R) / 2 - W / 2, L + 250);
  const auto& t = app.transport;
  struct Round {
    const char* id;
    const char* tip;
    bool active;
    theme::Color colour;
  };
  // The order is fixed: both switches in the loop below pick the icon and the command by index.
  // Play is not lit while recording, so only the record button shows that state.
  const Round rounds[] = {
      {"to_start", "Return to start", false, theme::k_accent},
      {"play", "Play (Space)", t.playing && !t.recording, theme::k_ok},
      {"stop", "Stop (Space) \u2014 twice returns to start", false, theme::k_accent},
      {"record", "Record armed tracks (R)", t.recording, theme::k_record},
      {"loop", "Loop \u2014 drag the top of the ruler to set the range", project.loop_enabled,
       theme::k_accent},
      {"metronome", "Metronome", project.metronome, theme::k_accent},
  };
  for (int i = 0; i < 6; ++i) {
    const float x = X0 + 33.0f * static_cast<float>(i);
    const panels::Rect r{x, C - 15, x + 30, C + 15};
    const Round& b = rounds[i];
    const Response resp = pill(b.id, r, b.active, b.colour, b.tip);
    if (i == 1) app::set_coach_target(r);  // the play coach points at Play
    const ImVec2 c(x + 15, C);
    const ImU32 ink = theme::packed(b.active ? b.colour : theme::k_text_dim);
    switch (i) {
      case 0:
        p->AddRectFilled(ImVec2(c.x - 6, c.y - 5), ImVec2(c.x - 4, c.y + 5), ink);
        p->AddTriangleFilled(ImVec2(c.x + 5, c.y - 5), ImVec2(c.x + 5, c.y + 5), ImVec2(c.x - 3, c.y), ink);
        break;
      case 1:
        p->AddTriangleFilled(ImVec2(c.x - 4, c.y - 6), ImVec2(c.x - 4, c.y + 6), ImVec2(c.x + 6, c.y), ink);
        break;
      case 2:
        p->AddRectFilled(ImVec2(c.x - 5, c.y - 5), ImVec2(c.x + 5, c.y + 5), ink);
        break;
      case 3:
        // Uses the record colour even when inactive, unlike the other icons, which take ink.
        p->AddCircleFilled(c, 5, theme::packed(theme::k_record));
        break;
      case 4:
        p->AddCircle(c, 6, ink, 16, 1.5f);
        break;
      default:
        p->AddTriangle(ImVec2(c.x - 5, c.y + 6), ImVec2(c.x + 5, c.y + 6), ImVec2(c.x, c.y - 7), ink, 1.5f);
    }
    // Reached only after the icon is painted, so skipping here loses no drawing.
    if (!resp.clicked) continue;
    switch (i) {
      case 0:
        app::send_command(app, "transport_seek", {{"time", 0.0}});
        break;
      case 1:
        app::send_command(app, "transport_play", nlohmann::json::object());
        break;
      case 2:
        app::send_command(app, "transport_stop", nlohmann::json::object());
        break;
      case 3:
        // The same button starts and ends a recording, depending on the transport state of this
        // frame.
        app::send_command(app, t.recording ? "transport_stop" : "transport_record", nlohmann::json::object());
        break;
      case 4:
        app::send_command(app, "transport_set", {{"loop_enabled", !project.loop_enabled}});
        break;
      default:
        app::send_command(app, "transport_set", {{"metronome", !project.metronome}});
    }
  }

  // Position box.
  const float P0 = X0 + 165 + 33 + gap;
  p->AddRectFilled(ImVec2(P0, C - 17), ImVec2(P0 + pos_w, C + 17), theme::packed(theme::k_window), 3);
  p->AddRect(ImVec2(P0, C - 17), ImVec2(P0 + pos_w, C + 17), theme::packed(theme::k_line), 3);
  // Recording is tested first, so it wins over the playing colour when both flags are set.
  const theme::Color pos_colour =
      t.recording ? theme::k_record : (t.playing ? theme::k_accent : theme::k_text);
  pw::paint_text(p, pw::k_left_center, bar_beat_text(t.position, project.bpm, project.time_sig.first),
                 pos_colour, {P0 + 12, C}, 18, theme::Face::mono);
  if (!compact)
    pw::paint_text(p, pw::k_right_center, panels::format::clock(t.position), theme::k_text_dim,
                   {P0 + pos_w - 10, C + 1}, 12, theme::Face::mono);

  // fx is the left edge of the next box; each box advances it by its own width plus 6. After the
  // key box it is left unadvanced, so fx + key_w is the cluster's right edge in the CPU meter
  // tests.
  float fx = P0 + pos_w + 10;
  field("tempo", {fx, C - 17, fx + tempo_w, C + 17}, "Tempo", fmt::format("{:.0f}", project.bpm));
  fx += tempo_w + 6;
  if (field("sig", {fx, C - 17, fx + sig_w, C + 17}, "Sig",
            fmt::format("{}/{}", project.time_sig.first, project.time_sig.second))
          .clicked)
    ImGui::OpenPopup("meter_popup");
  // Runs every frame, not just on the click: the popup has to be submitted for as long as it is
  // open. OpenPopup and BeginPopup need the same id scope to find each other.
  if (ImGui::BeginPopup("meter_popup")) {
    tempo_ui::meter_field_popup(app, project);
    ImGui::EndPopup();
  }
  fx += sig_w + 6;
  if (field("key", {fx, C - 17, fx + key_w, C + 17}, "Key", project.key + " " + project.scale).clicked)
    ImGui::OpenPopup("key_popup");
  menu::show_key_popup(app, project, "key_popup");

  // Right side: Export, Audio, Assistant toggles and the CPU meter.
  float rx = R - 10;
  // Places buttons from right to left: each call ends at rx and then moves rx left by the width
  // plus 6. The call order therefore sets the screen order, with Export outermost, and the three
  // calls leave rx at R - 230 for the CPU meter.
  auto toggle = [&](const char* id, const char* label, bool on, float w) {
    const panels::Rect r{rx - w, C - 13, rx, C + 13};
    const Response resp = pill(id, r, on, theme::k_accent, label);
    pw::paint_text(p, pw::k_center, label, on ? theme::k_accent : theme::k_text_dim, r.center(), 11.5f);
    rx -= w + 6;
    return resp.clicked;
  };
  if (toggle("export", "Export", app.export_open, 64)) app.export_open = !app.export_open;
  if (toggle("audio", "Audio", app.audio_open, 58)) app.audio_open = !app.audio_open;
  if (toggle("assistant", "Assistant", app.panels.assistant_open, 80))
    app.panels.assistant_open = !app.panels.assistant_open;
  // Limits the load to 0..1 so the filled part cannot run past the meter's frame.
  const float cpu = std::clamp(t.cpu, 0.0f, 1.0f);
  const panels::Rect meter{rx - 54, C - 4, rx - 6, C + 4};
  // The caption only where it clears the KEY box (compact bars are tight).
  if (meter.left - 40 > fx + key_w)
    pw::caps(p, pw::k_right_center, "Cpu", theme::k_text_faint, {meter.left - 6, C});
  // Drops the meter when it would touch the key box. With L = 0 and R = 1000 the cluster ends at
  // 816 and the meter would start at 716, so nothing is drawn. Anything added after this line
  // would be skipped too in a narrow bar.
  if (meter.left < fx + key_w + 4) return;
  p->AddRectFilled(ImVec2(meter.left, meter.top), ImVec2(meter.right, meter.bottom),
                   theme::packed(theme::k_window), 2);
  // The fill grows from the left with the load and changes to the error colour above 80 percent.
  p->AddRectFilled(ImVec2(meter.left, meter.top), ImVec2(meter.left + meter.width() * cpu, meter.bottom),
                   theme::packed(cpu > 0.8f ? theme::k_error : theme::k_ok), 2);
}

}  // namespace app::transport
