/*
 * Shows a community plugin's parameters as knobs and sends edits back as "fx_set". The ranges come
 * from the parameter table and the current positions from the reported rows; community_panel
 * matches the two by name and scales 0..1 up to the range for the knob, and send_changes scales an
 * edited value down again. The panel's pixel rectangle is left in a mutex-guarded slot, which
 * last_panel copies out for other threads.
 */
#include "app/inspector/community_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/inspector/panels/param_widgets.h"
#include "app/inspector/param_model.h"
#include "app/views/view_context.h"
#include "engine/dsp/param_spec.h"
#include "engine/model/plugin.h"
#include "headless/demo/hooks.h"
#include "panels/widgets.h"

namespace app::inspector::community {
namespace {

namespace theme = ::panels::theme;
namespace pw = ::panels::widgets;
using ::panels::Rect;

struct Slot {
  std::mutex mutex;
  std::optional<LastPanel> panel;
};
Slot& slot() {
  static Slot s;
  return s;
}

const dsp::ParamSpec* row_of(std::span<const dsp::ParamSpec> specs, std::string_view name) {
  for (const dsp::ParamSpec& row : specs)
    if (row.name == name) return &row;
  return nullptr;
}

}  // namespace

std::optional<LastPanel> last_panel() {
  // The copy is made while the lock is held, so a reader never sees half of a rectangle being
  // replaced.
  std::lock_guard lock(slot().mutex);
  return slot().panel;
}

void send_changes(views::CommandSink& sink, std::string_view track, const model::Plugin& device,
                  std::span<const dsp::ParamSpec> specs,
                  const std::vector<std::pair<std::string, double>>& values,
                  std::optional<std::string> gesture) {
  nlohmann::json params = nlohmann::json::object();
  for (const auto& [name, value] : values) {
    const dsp::ParamSpec* row = row_of(specs, name);
    if (row == nullptr) continue;
    // On a range of 20 to 200, 65 is sent as 45 / 180 = 0.25, and values outside the range end at
    // 0 or 1. The tiny divisor keeps a row whose min equals its max from dividing by zero.
    params[name] = std::clamp((value - row->min) / std::max(row->max - row->min, 1e-12), 0.0, 1.0);
  }
  if (params.empty()) return;
  nlohmann::json args{{"target", track}, {"plugin", device.id}, {"params", std::move(params)}};
  if (gesture) args["gesture"] = *gesture;
  sink.send("fx_set", std::move(args));
}

void community_panel(views::CommandSink& sink, InspectorState& s, Rect rect, std::string_view track,
                     const model::Plugin& device, std::span<const dsp::ParamSpec> specs,
                     const std::vector<ExtParam>& rows) {
  const Rect r{rect.left + 8, rect.top + 8, rect.right - 8, rect.bottom - 8};
  const float scale =
      ImGui::GetIO().DisplayFramebufferScale.x > 0 ? ImGui::GetIO().DisplayFramebufferScale.x : 1;
  // Negative positions become 0 first, because converting a float of -1 or less to an unsigned
  // integer is undefined.
  auto px = [scale](float v) { return static_cast<std::uint32_t>(std::max(v * scale, 0.0f)); };
  {
    std::lock_guard lock(slot().mutex);
    slot().panel = LastPanel{px(r.left), px(r.top), px(r.right), px(r.bottom), device.type};
  }
  // The test hooks: each acts once per run.
  ::app::demo::print_panel_rect(rect.left, rect.top, rect.right, rect.bottom, scale);
  std::vector<std::pair<std::string, double>> demo_values;
  ::app::demo::demo_fx_set(
      [&](const std::string& name, double value) { demo_values.emplace_back(name, value); });
  if (!demo_values.empty()) send_changes(sink, track, device, specs, demo_values, std::nullopt);
  // The automatic panel: the plugin's name in capitals, then one knob per parameter in rows.
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), theme::packed(theme::k_bar), 5);
  std::string title = device.name;
  for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  pw::caps(p, pw::k_left_center, title, theme::k_text_dim, {r.left + 12, r.top + 14});
  const float size = 40, cell = 96, row_h = size + 44;
  // At least one column, since the index is divided by this below. A width of 400 gives 384 / 96 =
  // 4, and index 5 then falls in the second column of the second row.
  const int per_row = std::max(1, static_cast<int>((r.width() - 16) / cell));
  bool sent = false;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const dsp::ParamSpec& spec = specs[i];
    const float cx = r.left + 8 + cell * (static_cast<float>(i % per_row) + 0.5f);
    const float cy = r.top + 32 + row_h * static_cast<float>(i / per_row) + size / 2;
    // Leaves room for the two text lines under the knob. Later knobs are never higher up, so the
    // loop can stop at the first that does not fit.
    if (cy + size / 2 + 26 > r.bottom) break;
    // The plugin reports positions 0..1; the knob shows the value on the row's range.
    double stored = spec.default_value;
    // A parameter the plugin has not reported keeps the table's default; a reported 0.25 on a
    // range of 20 to 200 becomes 65.
    for (const ExtParam& e : rows)
      if (e.name == spec.name) stored = spec.min + std::clamp(e.value, 0.0, 1.0) * (spec.max - spec.min);
    const panels::Control c = panels::sense_control(
        "cknob", device.id, spec.name, {cx - size / 2, cy - size / 2, cx + size / 2, cy + size / 2});
    const panels::DragOutcome out =
        panels::drag_value(panels::drag_input(c.id, c.held), units::k_raw, panels::knob_mapping(spec),
                           spec.min, spec.max, stored);
    if (out.active || out.holding) sink.request_repaint();
    // The final value goes first, so the end of a drag is sent even if a throttled value is there
    // too.
    if (const std::optional<double> v = out.final_value ? out.final_value : out.throttled_value) {
      send_changes(sink, track, device, specs, {{std::string(spec.name), *v}}, gesture_text(out.gesture));
      sent = true;
    }
    const bool hot = c.hovered || c.held;
    panels::knob_draw(device.bypass ? theme::k_text_faint : theme::rgb(0x4f, 0xb3, 0xc8), hot, cx, cy, size,
                      static_cast<float>(units::norm_of(spec, out.shown)), 0);
    pw::caps(p, pw::k_center, std::string(spec.name), hot ? theme::k_text : theme::k_text_dim,
             {cx, cy + size / 2 + 9});
    pw::paint_text(p, pw::k_center, units::fmt_param(spec.unit, out.shown), theme::k_text,
                   {cx, cy + size / 2 + 22}, 9.5f, theme::Face::mono);
  }
  // Generation 0 marks the cached list as out of date, so that the knobs catch up with what was
  // sent.
  if (sent)
    if (auto it = s.ext_params.find(device.id); it != s.ext_params.end()) it->second.generation = 0;
}

}  // namespace app::inspector::community
