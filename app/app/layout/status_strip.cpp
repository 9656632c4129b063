/*
 * Draws the strip from both ends. The left side shows the latest status message or, when there is
 * none, the panel buttons, the news chip and as many key hints as fit, with `x` moving right past
 * each piece. The right side is laid out from the edge inwards, first the audio device and then
 * the plugin latency. audio_line and latency_text only build the strings, so they need no window.
 */
#include "app/app/layout/status_strip.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/app/hints.h"
#include "app/features/views/shared_views.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/status.h"
#include "app/kit/shortcuts/shortcut_tooltip.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/pdc/layout.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::layout {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
constexpr const char* k_sep = "  \u00b7  ";

// A missing member or one that is not a number counts as 0, so an incomplete report still gives a
// full line.
double number_or_zero(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

std::string audio_line(const nlohmann::json& status) {
  if (!status.is_object()) return "No audio device";
  auto cur = status.find("current");
  if (cur == status.end() || !cur->is_object()) return "No audio device";
  // Without a named output the other figures mean nothing, so a missing, empty or non-string name
  // ends in the same text as no report at all.
  auto out = cur->find("output");
  if (out == cur->end() || !out->is_string() || out->get_ref<const std::string&>().empty())
    return "No audio device";
  auto buf = cur->find("buffer_size");
  // Only a number held as unsigned is taken; any other kind shows as 0 smp.
  const std::uint64_t buffer = buf != cur->end() && buf->is_number_unsigned() ? buf->get<std::uint64_t>() : 0;
  // The latency shown is input plus output. A rate of 48000, a buffer of 256 and latencies of 5.3
  // and 6.1 ms give "48.0 kHz", "256 smp" and "11.4 ms".
  return fmt::format("{}{}{:.1f} kHz{}{} smp{}{:.1f} ms", out->get<std::string>(), k_sep,
                     number_or_zero(*cur, "sample_rate") / 1000.0, k_sep, buffer, k_sep,
                     number_or_zero(*cur, "input_latency_ms") + number_or_zero(*cur, "output_latency_ms"));
}

std::string latency_text(std::uint64_t total_samples, double sample_rate) {
  if (total_samples == 0) return {};
  // 512 samples at 48000 Hz read as "10.7 ms (512 smp)". The rate is raised to at least 1, so a
  // rate of 0 does not divide by zero. The closing dot parts this text from the device line on its
  // right.
  return fmt::format("Plugin latency {:.1f} ms ({} smp)  \u00b7",
                     total_samples / std::max(sample_rate, 1.0) * 1000.0, total_samples);
}

void status_strip(const views::ViewIo& io, panels::Rect s) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(ImVec2(s.left, s.top), ImVec2(s.right, s.bottom), theme::packed(theme::k_bar));
  const float top_y = widgets::hairline_at(s.top);
  p->AddLine(ImVec2(s.left, top_y), ImVec2(s.right, top_y), theme::packed(theme::k_line));
  const float cy = (s.top + s.bottom) * 0.5f;
  float x = s.left + 10;

  if (const app::StatusMessage* status = io.requests.status_message()) {
    const bool err = status->error;
    p->AddCircleFilled(ImVec2(x + 3, cy), 3, theme::packed(err ? theme::k_error : theme::k_ok));
    // The message is clipped 420 points before the right edge, which leaves that room to the
    // device and latency texts.
    pw::text_clipped(p, {x + 12, s.top, s.right - 420, s.bottom}, status->text,
                     err ? theme::k_error : theme::k_text_dim, 11.0f);
  } else if (x < s.right) {
    // The panel buttons stand for their actions: the action's title and keys on hover, the
    // action on a click.
    struct Button {
      const char* action;
      int icon;
      bool active;
    };
    const Button buttons[] = {
        {"sounds", 18, io.requests.sounds_browser_open()}, {"palette", 38, false}, {"shortcuts", 37, false}};
    float bx = s.left + 6;
    // The action names serve as widget ids, and this scope keeps them apart from equal names
    // elsewhere in the window.
    ImGui::PushID("strip");
    for (const Button& b : buttons) {
      widgets::Response r = widgets::icon(b.action, {bx, s.top + 2, bx + 22, s.bottom - 2}, b.icon, b.active);
      shortcuts::hover_with_shortcut(r, b.action);
      if (r.clicked) io.requests.run_action(b.action);
      bx += 24;
    }
    ImGui::PopID();
    // Three buttons in steps of 24 from left + 6, each 22 wide, end at left + 76; 82 adds a gap of
    // 6. Another button means moving this start as well.
    x = s.left + 82;
    if (!io.requests.news_seen()) {
      if (widgets::chip("news", {x, s.top + 3, x + 78, s.bottom - 3}, "What's new", io.shared.news.shown)
              .clicked)
        io.shared.news.shown = !io.shared.news.shown;
      // The chip's 78 points and a gap of 6. Once the news is seen the hints move left by this
      // much.
      x += 84;
    }
    x += 6;
    const float line_x = widgets::hairline_at(x);
    p->AddLine(ImVec2(line_x, s.top + 5), ImVec2(line_x, s.bottom - 5), theme::packed(theme::k_divider));
    const app::HintStrip hints = io.requests.key_hints();
    if (!hints.title.empty()) {
      const panels::Rect t =
          pw::paint_text(p, pw::k_left_center, hints.title, theme::k_text_dim, {x + 10, cy}, 11.0f, 510);
      x = t.right + 12;
    }
    for (const app::HintRow& h : hints.rows) {
      // The width is measured before drawing so that no hint is cut in half. The 18 covers the 2
      // points before the verb and the 14 after it, with 2 to spare.
      float w = 18 + pw::text_width(h.verb, 11.0f);
      for (const std::string& k : h.keys) w += widgets::tag_pill_width(k) + 3;
      // The first hint that does not fit ends the row; later ones are not tried even if they are
      // shorter, so the hints must come in order of importance.
      if (x + w > s.right - 440) break;
      for (const std::string& k : h.keys) x = widgets::tag_pill({x, cy}, k, false).right + 3;
      x += 2;
      x = pw::paint_text(p, pw::k_left_center, h.verb, theme::k_text_faint, {x, cy}, 11.0f).right + 14;
    }
  }

  // `right` is where the next text ends. With no device report the latency moves up to the edge
  // itself.
  float right = s.right - 10;
  if (const nlohmann::json* report = io.requests.audio_devices_report()) {
    const panels::Rect a =
        pw::paint_text(p, pw::k_right_center, audio_line(*report), theme::k_text_dim, {right, cy}, 10.5f);
    right = a.left - 8;
  }
  if (auto info = io.reads.latency()) {
    const std::string text = latency_text(info->total, info->sample_rate);
    if (!text.empty()) pw::paint_text(p, pw::k_right_center, text, theme::k_text_dim, {right, cy}, 10.5f);
  }
}

}  // namespace app::layout
