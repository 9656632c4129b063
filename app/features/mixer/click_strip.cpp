/*
 * Draws the metronome's strip in immediate mode and sends a command for each edit. The project
 * itself is only read, so an edit shows once a later snapshot carries it. Pan is placed from the
 * top down, the on/off chip and level readout from the bottom up, and the fader takes the height
 * left between.
 */
#include "app/features/mixer/click_strip.h"

#include <imgui.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/editors/editor_kit.h"
#include "app/features/mixer/strip_widgets.h"
#include "app/kit/shortcuts/shortcut_tooltip.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "panels/widgets.h"

namespace app::mixer {

void click_strip(const views::Snapshot& snapshot, views::CommandSink& sink, panels::Rect r,
                 const MixLayout& layout) {
  namespace theme = panels::theme;
  const model::Project& project = snapshot.project;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const bool on = project.metronome;
  const float lx = r.left, rx = r.right, y0 = r.top, y1 = r.bottom, cx = (lx + rx) / 2;
  // Scopes plain ids such as "fader" and "on" to this strip; the PopID at the end must balance it.
  ImGui::PushID("click");
  p->AddRectFilled(ImVec2(lx, y0), ImVec2(rx, y1), theme::packed(theme::rgb(0x22, 0x25, 0x2a)));
  p->AddRectFilled(ImVec2(lx, y0), ImVec2(rx, y0 + 3),
                   theme::packed(on ? theme::k_accent : theme::k_text_faint));
  const theme::Color head = on ? theme::k_text : theme::k_text_dim;
  widgets::paint_icon(p, 5, {lx + 5, y0 + 6, lx + 17, y0 + 18}, head);
  panels::widgets::text_clipped(p, {lx + 21, y0 + 4, rx - 4, y0 + 22}, "Click", head, 11.5f);
  editors::hover_tooltip(widgets::sense("head", {lx, y0, rx, y0 + 22}).hovered, "Metronome",
                         "Its level and pan. Heard while playing and recording with the metronome on (C), "
                         "never in an export. For a click you can route or bounce, add a click track.");
  // Adds up the rows above the knob: with an instrument row, 4 insert slots, 2 send rows and
  // routing, s is 23 + 95 + 57 + 25 = 200, so the knob starts at y0 + 224.
  float s = layout.instrument_row ? 23.0f : 0.0f;
  if (layout.insert_slots > 0) s += 19.0f * layout.insert_slots + 19;
  if (layout.send_rows > 0) s += 19.0f * layout.send_rows + 19;
  if (layout.routing_row) s += 25;
  const float ky = y0 + 24 + s;
  const ControlChange pan = strip_knob("click_pan", {cx - 13, ky, cx + 13, ky + 26}, project.metronome_pan,
                                       -1, 1, 0, theme::k_accent);
  // Hidden while the left button is down. A changed pan shows its new value, as the snapshot still
  // holds the old one.
  editors::hover_tooltip(ImGui::IsMouseHoveringRect(ImVec2(cx - 13, ky), ImVec2(cx + 13, ky + 26)) &&
                             !ImGui::IsMouseDown(ImGuiMouseButton_Left),
                         "Click pan " + pan_text(pan.changed ? pan.value : project.metronome_pan),
                         "Drag up or down. Shift for fine, double-click to centre.");
  // Rounded to hundredths, so 0.337 is sent as 0.34; JSON has no number for NaN or infinity, hence
  // the null.
  if (pan.changed)
    sink.send("transport_set",
              {{"metronome_pan", std::isfinite(pan.value) ? nlohmann::json(std::round(pan.value * 100) / 100)
                                                          : nlohmann::json(nullptr)},
               {"gesture", "ui-" + std::to_string(pan.gesture)}});
  const float top = ky + 30, bottom = y1 - 50, h = layout.narrow ? 15.0f : 20.0f;
  const float half = (r.width() - 10) / 2;
  const panels::Rect readout{cx - half, y1 - 22, cx + half, y1 - 6};
  {
    ControlChange f;
    // With s at 200 the strip must be taller than 348 for a fader; below that f stays empty and
    // the level can still be typed.
    if (bottom - top > 44) f = strip_fader("fader", {cx - h, top, cx + h, bottom}, project.metronome_db, 6);
    // A typed level replaces a fader change of the same frame, so one command at most goes out.
    if (const ControlChange typed = typed_change(gain_readout("gain_text", readout, project.metronome_db, 6));
        typed.changed)
      f = typed;
    if (f.changed)
      sink.send("transport_set",
                {{"metronome_db", std::isfinite(f.value) ? nlohmann::json(f.value) : nlohmann::json(nullptr)},
                 {"gesture", "ui-" + std::to_string(f.gesture)}});
  }
  const widgets::Response chip =
      widgets::chip("on", {lx + 5, y1 - 44, rx - 5, y1 - 24}, on ? "On" : "Off", on, theme::k_accent);
  shortcuts::hover_with_shortcut(chip, "metronome");
  if (chip.clicked) sink.send("transport_set", {{"metronome", !on}});
  // The box goes in before the text, since later draw-list entries cover earlier ones.
  p->AddRectFilled(ImVec2(readout.left, readout.top), ImVec2(readout.right, readout.bottom),
                   theme::packed(theme::k_window), 2);
  panels::widgets::paint_text(p, panels::widgets::k_center,
                              gain_text(project.metronome_db) + (layout.narrow ? "" : " dB"), theme::k_text,
                              {cx, y1 - 14}, 10.5f);
  ImGui::PopID();
}

}  // namespace app::mixer
