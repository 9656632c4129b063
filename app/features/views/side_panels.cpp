#include "app/features/views/side_panels.h"

#include <imgui.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "app/features/editors/editor_kit.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "panels/theme.h"
#include "ui/actions/actions.h"

namespace app::views {

// The rail that stands for the assistant panel when it is folded or squeezed: its open button
// (or its talk button) opens the panel.
namespace {

namespace theme = panels::theme;

void panel_fill(ImDrawList* p, const panels::Rect& r) {
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), theme::packed(theme::k_panel));
  const float edge = widgets::hairline_at(r.left);
  p->AddLine(ImVec2(edge, r.top), ImVec2(edge, r.bottom), theme::packed(theme::k_line));
}

}  // namespace

std::string assistant_rail_tip(bool squeezed_only, bool connected) {
  if (squeezed_only)
    return "The window is too narrow for the full panel next to the left panel. Click to open it (the left "
           "panel "
           "closes).";
  return connected ? "Open the assistant: ask for changes in plain words."
                   : "Open the assistant to connect it. Everything else works without it.";
}

void assistant_rail(const ViewIo& io, const Area& a) {
  const panels::Rect P = a.rect;
  if (P.width() < 2 || P.height() < 2) return;
  ImDrawList* p = a.painter;
  panel_fill(p, P);
  const bool squeezed_only = io.requests.assistant_squeezed();
  const bool busy = io.requests.assistant_busy();
  const bool connected = io.requests.assistant_connected();
  const widgets::Response open =
      widgets::icon("rail_open", {P.left + 7, P.top + 8, P.left + 37, P.top + 38}, 40, busy);
  std::vector<std::string> ask_keys;
  if (std::string keys = shortcuts::shortcut_text("ask"); !keys.empty()) ask_keys.push_back(std::move(keys));
  editors::hover_tooltip(open.hovered, "Assistant", assistant_rail_tip(squeezed_only, connected), ask_keys);
  // The status dot: amber with a ring that pulses twice a second while a request runs, green
  // when connected.
  const float dot_y = P.top + 50;
  const ImVec2 dot((P.left + P.right) * 0.5f, dot_y);
  if (busy) {
    p->AddCircleFilled(dot, 3.5f, theme::packed(theme::k_accent));
    const double t = io.snap.frame_time * 2;
    const float k = static_cast<float>(std::abs((t - std::floor(t)) - 0.5) * 2);
    // Opacity 1 - k: the ring fades into the rail as it grows (the toolkit blends straight alpha).
    p->AddCircle(dot, 3.5f + 4 * k,
                 widgets::col(theme::k_accent, static_cast<int>(std::lround(255 * (1 - k)))), 0, 1);
    io.sink.request_repaint();
  } else {
    p->AddCircleFilled(dot, 3.5f, theme::packed(connected ? theme::k_ok : theme::k_text_faint));
  }
  const bool recording = io.requests.voice_input().has_value();
  const widgets::Response talk = widgets::icon("rail_mic", {P.left + 7, dot_y + 14, P.left + 37, dot_y + 42},
                                               34, recording, theme::k_record);
  const std::string talk_key = io.requests.talk_key_label();
  editors::hover_tooltip(talk.hovered, "Talk to the assistant", "Hold the talk key and say what you want.",
                         std::span<const std::string>(&talk_key, 1));
  if (open.clicked || talk.clicked) io.requests.open_assistant_panel();
}

}  // namespace app::views
