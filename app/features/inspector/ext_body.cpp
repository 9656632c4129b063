#include "app/features/inspector/ext_body.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "app/features/arrange/instrument_slot.h"
#include "app/features/editors/editor_kit.h"
#include "app/features/inspector/community_panel.h"
#include "app/features/inspector/inspector.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/param_model.h"
#include "app/features/presets/presets_panel.h"
#include "app/kit/inspector/drag_value.h"
#include "app/kit/views/context_states.h"
#include "app/kit/views/engine_reads.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/value_entry.h"
#include "app/kit/widgets/widgets.h"
#include "engine/engine/load_status.h"
#include "engine/host_seam/plugin_host.h"
#include "engine/model/plugin.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"
#include "panels/fonts.h"
#include "panels/widgets.h"
#include "ui/actions/presets_state.h"

#if defined(TEMBRIX_COMMUNITY)
#include "community/host.h"
#endif

namespace app::inspector {
namespace {

namespace theme = ::panels::theme;
namespace pw = ::panels::widgets;
using ::panels::Rect;

using ::app::widgets::col;

// The hosted plugins' statuses as last read from the engine, kept by the window's toolkit
// context for every view that marks a plugin in trouble.
struct StatusCache {
  std::optional<std::chrono::steady_clock::time_point> refreshed;
  std::vector<std::pair<std::string, std::optional<engine::ExtStatus>>> statuses;
};
StatusCache& status_cache() { return ::app::views::context_states().of<StatusCache>(); }

std::string state_label(engine::ExtState s) {
  const std::string_view word = engine::state_name(s);
  if (word == "crashed") return "Crashed";
  if (word == "unresponsive") return "Not responding";
  if (word == "held") return "Switched off";
  return "Running";
}

void status_card(views::CommandSink& sink, Rect body, std::string_view track, const model::Plugin& device,
                 const ExtPluginStatus& status, bool waiting) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float W = std::clamp(body.width() - 40, 240.0f, 520.0f);
  const float m = body.top + std::clamp(body.height() / 2, 74.0f, 120.0f);
  Rect r{body.center().x - W / 2, m - 61, body.center().x + W / 2, m + 61};
  r = {std::max(r.left, body.left + 6), std::max(r.top, body.top + 6), std::min(r.right, body.right - 6),
       std::min(r.bottom, body.bottom - 6)};
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), col(theme::k_bar), 4);
  widgets::hairline_outline(p, r, col(theme::rgb(0x8a, 0x4a, 0x45)), 4);
  p->AddCircleFilled(ImVec2(r.left + 20, r.top + 20), 4, col(theme::k_error));
  pw::paint_text(p, pw::k_left_center, device.name + " \u00b7 " + util::ascii_lower(status.state),
                 theme::k_text, {r.left + 32, r.top + 20}, 13);
  const std::string message = status.message.empty() ? device.name + " is not running." : status.message;
  ImGui::PushClipRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), true);
  const float below =
      r.top + 34 +
      pw::paint_wrapped_text(p, message, theme::k_text_dim, {r.left + 16, r.top + 34}, W - 32, 11) + 10;
  pw::paint_text(p, pw::k_left_top,
                 status.state == "Switched off"
                     ? "The rest of the session is unaffected; this slot passes audio through."
                     : "The session keeps playing; this slot passes audio through until it is reloaded.",
                 theme::k_text_faint, {r.left + 16, below}, 10.5f);
  // Reload, which waits while replies are still to come.
  const Rect button{r.left + 16, r.bottom - 34, r.left + 112, r.bottom - 12};
  ImGui::PushID(("insp_down" + device.id).c_str());
  widgets::Response reload = widgets::sense("reload", button);
  ImGui::PopID();
  if (waiting) reload.clicked = false;
  widgets::paint_chip(reload, waiting ? "Reloading\u2026" : "Reload", !waiting, theme::k_accent);
  widgets::hover_text(reload, "Start the plugin again with the last settings Tembrix has for it");
  if (reload.clicked) track_inserts::reload_plugin(sink, std::string(track), device);
  pw::paint_text(p, pw::k_left_center, status_crash_text(status), theme::k_text_faint,
                 {button.right + 12, (button.top + button.bottom) / 2}, 10.5f);
  ImGui::PopClipRect();
}

// A horizontal 0..1 bar of a parameter row; a value to send, with its gesture number, or a
// typed text for the plugin to read.
struct BarEdit {
  double value = 0;
  std::uint64_t gesture = 0;
  std::optional<std::string> text;
};
std::optional<BarEdit> value_bar(std::string_view id, Rect r, theme::Color accent, const ExtParam& row) {
  const double span = std::max(row.max - row.min, 1e-12);
  const double value = (row.value - row.min) / span, def = (row.default_value - row.min) / span;
  const panels::Control c = panels::sense_control("ext", id, "", r);
  const float width = std::max(r.width(), 1.0f);
  const panels::DragMapping mapping = [width](double s, ::panels::Vec2 press, ::panels::Vec2 now,
                                              bool shift) {
    const double v = s + (now.x - press.x) / width * (shift ? 1.0 / 6.0 : 1.0);
    return std::round(std::clamp(v, 0.0, 1.0) * 1000.0) / 1000.0;
  };
  const panels::DragOutcome out =
      panels::drag_value(panels::drag_input(c.id, c.held), units::k_raw, mapping, 0.0, 1.0, value);
  // A value typed after Ctrl+click: an edit of its own.
  const widgets::TypedEntry typed =
      widgets::value_or_text_entry(id, r, widgets::entry_click(c.clicked), ext_typed_text(row),
                                   [&row](std::string_view text) { return read_ext_value(row, text); });
  std::optional<BarEdit> edit;
  if (typed.value)
    edit = BarEdit{(*typed.value - row.min) / span, pw::next_gesture(), {}};
  else if (typed.text)
    edit = BarEdit{value, pw::next_gesture(), typed.text};
  else if (out.final_value)
    edit = BarEdit{*out.final_value, out.gesture, {}};
  else if (out.throttled_value)
    edit = BarEdit{*out.throttled_value, out.gesture, {}};
  else if (c.double_clicked && std::fabs(value - def) > 1e-9)
    edit = BarEdit{def, pw::next_gesture(), {}};
  const bool hot = c.hovered || c.held;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float cy = r.center().y;
  p->AddRectFilled(ImVec2(r.left, cy - 2), ImVec2(r.right, cy + 2), col(theme::k_line), 2);
  const float x = r.left + static_cast<float>(std::clamp(out.shown, 0.0, 1.0)) * r.width();
  p->AddRectFilled(ImVec2(r.left, cy - 2), ImVec2(x, cy + 2),
                   col(hot ? accent : theme::mix(accent, theme::k_chip, 0.35f)), 2);
  p->AddRectFilled(ImVec2(x - 1.5f, cy - 5), ImVec2(x + 1.5f, cy + 5),
                   hot ? IM_COL32(255, 255, 255, 255) : col(theme::k_text));
  return edit;
}

// Rows `first` to `last` (exclusive) of the filtered list in `list`, 20 points each from its top,
// as long as they fit: name, value bar and value text. A row whose bar asks for an edit writes
// it into `edit`, a later row over an earlier one.
void param_row(ImDrawList* p, const std::vector<const ExtParam*>& shown, std::size_t first, std::size_t last,
               const std::string& device_id, std::optional<std::pair<std::string, BarEdit>>& edit,
               Rect list) {
  const float xl = list.left, xr = list.right;
  const float w = xr - xl;
  for (std::size_t i = first; i < last; ++i) {
    const float y = list.top + 20.0f * static_cast<float>(i);
    if (y + 20 > list.bottom) break;
    const ExtParam& row = *shown[i];
    pw::text_clipped(p, {xl, y, xl + 0.42f * w, y + 20}, row.name, theme::k_text, 11);
    note_text(row.name);
    const double span = std::max(row.max - row.min, 1e-12);
    const std::string id = device_id + "\x1f" + std::to_string(i) + "\x1f" + row.name;
    if (auto e = value_bar(id, {xl + 0.44f * w, y + 2, xr - 96, y + 18}, theme::rgb(0x4f, 0xb3, 0xc8), row))
      edit = std::make_pair(row.name, BarEdit{row.min + e->value * span, e->gesture, e->text});
    const std::string value = ext_value_text(row);
    pw::text_clipped(p, {xr - 90, y, xr - 8, y + 20}, value, theme::k_text_dim, 10.5f);
    note_text(value);
  }
}

bool demo_presets() { return std::getenv("TEMBRIX_DEMO_PRESETS") != nullptr; }

}  // namespace

float plugin_header(views::CommandSink& sink, Rect body, std::string_view track,
                    const model::Plugin& device) {
  const float x0 = body.left, x1 = body.right, y = body.top;
  if (device.type.rfind("tmb:", 0) != 0 && widgets::chip("open_editor", {x0 + 10, y + 8, x0 + 150, y + 30},
                                                         "Open plugin window", false, theme::k_accent)
                                               .clicked)
    sink.send("fx_open_editor", {{"target", track}, {"plugin", device.id}});
  const bool presets = presets_ui::presets_open(device.id) || demo_presets();
  const widgets::Response r =
      widgets::chip("presets_toggle/" + device.id, {x0 + 156, y + 8, x0 + 226, y + 30}, "Presets", presets,
                    theme::k_accent);
  ::app::editors::hover_tooltip(
      r.hovered, "Presets",
      "The sounds inside this plugin: its own programs, preset files on this computer "
      "and your snapshots.");
  if (r.clicked) presets_ui::toggle_presets(presets, device.id);
  const widgets::Response iso =
      widgets::chip("fx_isolate/" + device.id, {x1 - 96, y + 8, x1 - 10, y + 30},
                    device.isolate ? "Isolated" : "In-process", device.isolate, theme::k_ok);
  widgets::hover_text(
      iso, device.isolate
               ? "This plugin runs in its own process: if it crashes, the session keeps playing and "
                 "the plugin can be reloaded. Click to run it inside Tembrix instead (lowest "
                 "overhead, no protection)."
               : "This plugin runs inside Tembrix: lowest overhead, but a crash in it takes the "
                 "session down. Click to give it its own process.");
  if (iso.clicked) set_plugin_isolation(sink, track, device, !device.isolate);
  return y + 36;
}

void mark_ext_status_stale() {
  // Without a toolkit context no statuses were kept.
  if (ImGui::GetCurrentContext() == nullptr) return;
  status_cache().refreshed.reset();
}

std::optional<ExtPluginStatus> ext_plugin_status(const views::EngineReads& engine,
                                                 std::string_view device_id) {
  StatusCache& c = status_cache();
  const auto now = std::chrono::steady_clock::now();
  if (!c.refreshed || now - *c.refreshed > std::chrono::milliseconds(120)) {
    if (auto statuses = engine.ext_statuses()) {
      c.statuses = std::move(*statuses);
      c.refreshed = now;
    }
  }
  for (const auto& [id, st] : c.statuses) {
    if (id != device_id || !st || st->state == engine::ExtState::ok) continue;
    return ExtPluginStatus{state_label(st->state), st->detail, st->crashes};
  }
  return std::nullopt;
}

void params_reply(const std::string& device_id, std::uint64_t generation, InspectorState& s,
                  const commands::CmdResult& result) {
  s.ext_params_pending.reset();
  nlohmann::json list = nlohmann::json::array();
  if (result) {
    const nlohmann::json& v = *result;
    if (v.is_array())
      list = v;
    else if (v.is_object() && v.contains("params") && v["params"].is_array())
      list = v["params"];
  }
  // Read at the frame that draws it next (the one this reply arrives in, when the list shows).
  s.ext_params[device_id] =
      ExtParamList{generation, std::numeric_limits<double>::quiet_NaN(), read_param_list(list)};
}

std::string status_crash_text(const ExtPluginStatus& status) {
  if (status.state == "Switched off") return "Try it again";
  if (status.crashes == 0) return {};
  if (status.crashes == 1) return "Crashed once this session";
  return "Crashed " + std::to_string(status.crashes) + " times this session";
}

void ext_body(const views::Snapshot& snapshot, views::CommandSink& sink, const views::EngineReads& engine,
              InspectorState& s, Rect body, std::string_view track, const model::Plugin& device,
              bool replies_pending) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  if (auto status = ext_plugin_status(engine, device.id)) {
    status_card(sink, body, track, device, *status, replies_pending);
    return;
  }
  // Refresh: a list is fresh for one second and one snapshot; one request in flight.
  auto cached = s.ext_params.find(device.id);
  if (cached != s.ext_params.end() && std::isnan(cached->second.fetched_at))
    cached->second.fetched_at = snapshot.frame_time;
  const bool fresh = cached != s.ext_params.end() && cached->second.generation == snapshot.generation &&
                     snapshot.frame_time - cached->second.fetched_at <= 1.0;
  if (!fresh && s.ext_params_pending != device.id) {
    s.ext_params_pending = device.id;
    sink.send("fx_params", {{"target", track}, {"plugin", device.id}},
              [id = device.id, gen = snapshot.generation, &s](const commands::CmdResult& r) {
                params_reply(id, gen, s, r);
              });
  }
  cached = s.ext_params.find(device.id);
  const std::vector<ExtParam> rows =
      cached != s.ext_params.end() ? cached->second.rows : std::vector<ExtParam>{};
  const float content = plugin_header(sink, body, track, device);
  const Rect below{body.left, content, body.right, body.bottom};
  if (presets_ui::presets_open(device.id) || demo_presets()) {
    presets_ui::presets_panel(snapshot, sink, engine, body, std::string(track), device.id, content);
    return;
  }
  if (rows.empty()) {
    const char* message =
        s.ext_params_pending ? "Reading parameters\u2026" : "This plugin reports no parameters.";
    pw::paint_text(p, pw::k_center, message, theme::k_text_faint, body.center(), 11.5f);
    note_text(message);
    return;
  }
  // A community plugin draws its own panel (builds with the sandbox only).
#if defined(TEMBRIX_COMMUNITY)
  if (device.type.rfind("tmb:", 0) == 0)
    if (auto specs = ::community::specs(device.type)) {
      community::community_panel(sink, s, below, track, device, *specs, rows,
                                 ::community::folder(device.type), snapshot.frame_time);
      return;
    }
#endif
  // The filter field.
  const Rect filter{body.left + 236, body.top + 8, body.right - 104, body.top + 30};
  if (filter.width() > 40) {
    ImGui::SetCursorScreenPos(ImVec2(filter.left, filter.top));
    ImGui::SetNextItemWidth(filter.width());
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", s.ext_param_filter.c_str());
    const std::string hint = "Filter " + std::to_string(rows.size()) + " parameters";
    // The field's text at 11.5 points, whatever the window's size.
    const float scale = ImGui::GetCurrentWindow()->FontWindowScale;
    ImGui::SetWindowFontScale(scale * 11.5f / std::max(ImGui::GetFontSize(), 1.0f));
    if (ImGui::InputTextWithHint("##ext_filter", hint.c_str(), buf, sizeof buf)) s.ext_param_filter = buf;
    ImGui::SetWindowFontScale(scale);
  }
  // Names are matched lower-cased in full Unicode: a plugin may name its parameters in any script.
  const std::string needle = util::unicode_lower(s.ext_param_filter);
  std::vector<const ExtParam*> shown;
  for (const ExtParam& row : rows)
    if (needle.empty() || util::unicode_lower(row.name).find(needle) != std::string::npos)
      shown.push_back(&row);
  // The list, 20 points a row, only the visible rows drawn.
  std::optional<std::pair<std::string, BarEdit>> edit;
  const Rect list{body.left + 6, below.top, body.right - 2, body.bottom};
  if (list.width() >= 2 && list.height() >= 2) {
    ImGui::SetCursorScreenPos(ImVec2(list.left, list.top));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    if (ImGui::BeginChild("ext_list", ImVec2(list.width(), list.height()), false,
                          ImGuiWindowFlags_NoBackground)) {
      const float scroll = ImGui::GetScrollY();
      const float width = ImGui::GetContentRegionAvail().x;  // less the scroll bar, when there is one
      const float total = 20.0f * static_cast<float>(shown.size());
      const auto first = std::min(shown.size(), static_cast<std::size_t>(std::max(0.0f, scroll) / 20.0f));
      const auto last =
          std::min(shown.size(), static_cast<std::size_t>(std::ceil((scroll + list.height()) / 20.0f)));
      const float top = list.top - scroll;
      param_row(ImGui::GetWindowDrawList(), shown, first, last, device.id, edit,
                {list.left, top, list.left + width, top + total});
      // The list's full height, so the area scrolls over every row.
      ImGui::SetCursorPos(ImVec2(0, total));
      ImGui::Dummy(ImVec2(0, 0));
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
  }
  if (edit) {
    s.ext_params[device.id].generation = 0;
    const double v = edit->second.value;
    // A typed text goes as it is: the plugin reads it.
    nlohmann::json params{{edit->first, edit->second.text  ? nlohmann::json(*edit->second.text)
                                        : std::isfinite(v) ? nlohmann::json(v)
                                                           : nlohmann::json(nullptr)}};
    sink.send("fx_set", {{"target", track},
                         {"plugin", device.id},
                         {"params", std::move(params)},
                         {"gesture", gesture_text(edit->second.gesture)}});
  }
}

}  // namespace app::inspector

namespace app::presets_ui {

bool presets_open(std::string_view device_id) { return panel_open(device_id); }

void toggle_presets(bool open, std::string_view device_id) {
  if (open) {
    if (panel_open(device_id)) toggle_panel(device_id);
    return;
  }
  if (!panel_open(device_id)) toggle_panel(device_id);
  // The panel opens afresh: the list is read again and the last browse note is gone.
  drop_list(device_id);
  remove_browse_note(device_id);
}

}  // namespace app::presets_ui
