/*
 * Draws the meter picker and the popups and menus built around it. A grid click and a typed meter
 * both end in one `meter_set` command for the chosen bar; only the typed one goes through the
 * parser first. The picker reports an applied meter by its return value, and each wrapper then
 * closes its popup. Bars count from 0 in the tempo map and from 1 in commands and labels, so the
 * wrappers add 1 when they cross over. Typed text and errors live in the caller's state, the
 * chosen target in the toolkit's storage.
 */
#include "app/features/tempo/meter_picker.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "app/features/tempo/apply_from_row.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/widgets.h"
#include "engine/commands/timeline_cmds.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "panels/fonts.h"
#include "panels/widgets.h"

namespace app::tempo_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;

constexpr float k_min_width = 236;
constexpr float k_caption = 14;  // a caps caption's line
constexpr float k_cell_w = 54, k_cell_h = 21, k_cell_gap = 3;
constexpr theme::Color k_parse_error = theme::rgb(0xdc, 0x4a, 0x41);

void send_meter(views::CommandSink& sink, std::int64_t bar, ::tempo::Sig sig) {
  sink.send("meter_set", {{"bar", bar}, {"sig", {sig.first, sig.second}}});
}

std::string trimmed(const std::string& text) {
  const std::size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  // Some character is not blank here, so the search from the end finds one too and the length is
  // at least 1.
  return text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
}

// The twelve cells, four to a row, from `origin`; a click sends the meter for `bar`.
float meter_grid(panels::Vec2 origin, ::tempo::Sig current, views::CommandSink& sink, std::int64_t bar,
                 bool& applied) {
  ImGui::PushID("grid");
  for (std::size_t i = 0; i < std::size(k_common_meters); ++i) {
    const ::tempo::Sig m = k_common_meters[i];
    // Cell 5 is column 1 of row 1, so it starts 57 right of and 24 below the origin.
    const float x = origin.x + static_cast<float>(i % 4) * (k_cell_w + k_cell_gap);
    const float y = origin.y + static_cast<float>(i / 4) * (k_cell_h + k_cell_gap);
    const std::string label = std::to_string(m.first) + "/" + std::to_string(m.second);
    if (widgets::chip(label, {x, y, x + k_cell_w, y + k_cell_h}, label, m == current, theme::k_accent)
            .clicked) {
      send_meter(sink, bar, m);
      applied = true;
    }
  }
  ImGui::PopID();
  // The height of three rows and two gaps, 69, which the caller adds to its own y.
  return 3 * k_cell_h + 2 * k_cell_gap;
}

}  // namespace

void set_meter_text(std::string& text, views::CommandSink& sink, std::int64_t bar, bool& applied,
                    std::optional<std::string>& error) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* p = ImGui::GetWindowDrawList();
  const panels::Rect label =
      pw::paint_text(p, pw::k_left_center, "Custom", theme::k_text_dim, {at.x, at.y + 10}, 10.5f);
  ImGui::SetCursorScreenPos(ImVec2(label.right + 8, at.y));
  // The field edits a fixed buffer: text beyond 63 bytes is cut here, and the cut text is what
  // goes back into `text` below.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s", text.c_str());
  // The field types in the monospaced face at 12 points.
  bool enter = false;
  {
    const views::TextSizeScope size(12, theme::Face::mono);
    ImGui::PushItemWidth(70);
    // The padding fills up whatever the font leaves of 20 points, so the field is as high as the
    // chip beside it. It must be computed after the size scope has set the font.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, (20 - ImGui::GetFontSize()) / 2));
    ImGui::InputTextWithHint("##meter", "17/8", buf, sizeof buf);
    // Enter ends the edit, and so does a click elsewhere. Asking for both the end of the edit and
    // the key means that merely leaving the field applies nothing.
    enter = ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
    ImGui::PopStyleVar();
    ImGui::PopItemWidth();
  }
  text = buf;
  const float sx = label.right + 8 + 70 + 6;
  const bool set =
      widgets::chip("set", {sx, at.y, sx + 40, at.y + 20}, "Set", false, theme::k_accent).clicked;
  // The parts above were placed by hand, so the cursor goes back and one item of the row's full
  // size is laid out for the window to count.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(sx + 40 - at.x, 20));
  const std::string typed = trimmed(text);
  // A blank text leaves `error` unset, so a message the picker already shows stays.
  if (!(set || enter) || typed.empty()) return;
  const util::Result<::tempo::Sig> sig = commands::timeline_cmds::parse_meter(nlohmann::json(typed));
  if (!sig) {
    error = sig.error();
    return;
  }
  send_meter(sink, bar, *sig);
  applied = true;
  text.clear();
}

bool meter_picker(const views::ViewIo& io, MeterPickerState& st, const std::string& id, ::tempo::Sig current,
                  const std::vector<MeterTarget>& targets) {
  ImGui::PushID("meter_picker");
  // The picker's own id separates the storage keys below, so two pickers in one window do not
  // share a target, text or error.
  ImGui::PushID(id.c_str());
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID tgt = ImGui::GetID("tgt"), txt = ImGui::GetID("txt"), err = ImGui::GetID("err");
  ImDrawList* p = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float x = start.x;
  float y = start.y;
  bool applied = false;

  const int last = std::max(static_cast<int>(targets.size()) - 1, 0);
  // The list can be shorter than when the index was stored, so the index is brought back into
  // range. With no targets it is 0 and is not used to index anything.
  std::size_t chosen = static_cast<std::size_t>(std::clamp(memory->GetInt(tgt, 0), 0, last));
  float width = k_min_width;
  if (targets.size() >= 2) {
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    pw::caps_label("APPLY FROM");
    y += k_caption;
    std::vector<std::string> labels;
    for (const MeterTarget& t : targets) labels.push_back(t.label);
    const panels::Rect row = apply_from_row({x, y}, labels, chosen);
    width = std::max(width, row.right - x);
    memory->SetInt(tgt, static_cast<int>(chosen));
    y = row.bottom + 4;
  }
  // Read after the chips are drawn, so a click on a target counts for a meter chosen in this same
  // frame.
  const std::int64_t bar = targets.empty() ? 1 : targets[chosen].bar;

  ImGui::SetCursorScreenPos(ImVec2(x, y));
  pw::caps_label("METER");
  y += k_caption;
  y += meter_grid({x, y}, current, io.sink, bar, applied) + 5;

  // The map creates an empty text on first use. The reference goes straight to the field, so edits
  // are kept for the next frame.
  std::string& text = st.typed[txt];
  std::optional<std::string> new_error;
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  set_meter_text(text, io.sink, bar, applied, new_error);
  y += 20 + 4;

  auto& errors = st.errors;
  // A new message replaces the old one and an applied meter removes it. Both happen before the
  // lookup, so the drawing below shows this frame's outcome.
  if (new_error) errors[err] = *new_error;
  if (applied) errors.erase(err);
  const auto stored = errors.find(err);
  if (stored != errors.end()) {
    y = pw::paint_text(p, pw::k_left_top, stored->second, k_parse_error, {x, y}, 10).bottom + 3;
  }
  y = pw::paint_text(p, pw::k_left_top, "Any meter: 1 to 32 beats of a 1, 2, 4, 8, 16 or 32 note.",
                     theme::k_text_faint, {x, y}, 9.5f)
          .bottom;
  // One item spanning everything drawn gives the popup its size, including a target row wider than
  // the minimum.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(width, y - start.y));

  if (applied && bar > 1) io.requests.reveal_tempo_lane();
  ImGui::PopID();
  ImGui::PopID();
  return applied;
}

std::vector<MeterTarget> meter_range_targets(std::int64_t segment_bar, std::int64_t transport_bar) {
  std::vector<MeterTarget> out;
  out.push_back({segment_bar, segment_bar < 2 ? "Whole song" : "Bar " + std::to_string(segment_bar) + " on"});
  if (transport_bar != segment_bar)
    out.push_back({transport_bar, "New change at bar " + std::to_string(transport_bar)});
  return out;
}

std::string meter_change_count(std::size_t n) {
  return std::to_string(n) + " meter change" + (n == 1 ? "" : "s") + " in the tempo lane";
}

void apply_meter_range(const views::ViewIo& io, MeterPickerState& st, ::tempo::Sig current,
                       std::int64_t segment_bar) {
  const model::Project& project = io.snap.project;
  const ::tempo::TempoMap map = ::tempo::map_of(project);
  // A position before zero counts as zero. The map's bar counts from 0, so bar 4 there becomes
  // target 5.
  const std::int64_t at = map.bar_beat_at_sec(std::max(io.snap.transport.position, 0.0)).bar + 1;
  if (meter_picker(io, st, "transport", current, meter_range_targets(segment_bar, at)))
    ImGui::CloseCurrentPopup();
  if (project.tempo.sigs.empty()) return;
  ImGui::Separator();
  const ImVec2 c = ImGui::GetCursorScreenPos();
  const panels::Rect r =
      pw::paint_text(ImGui::GetWindowDrawList(), pw::k_left_top,
                     meter_change_count(project.tempo.sigs.size()), theme::k_text_dim, {c.x, c.y}, 10);
  ImGui::Dummy(ImVec2(r.width(), r.height()));
}

void meter_field_popup(const views::ViewIo& io, MeterPickerState& st) {
  const ::tempo::TempoMap map = ::tempo::map_of(io.snap.project);
  const ::tempo::BarPos at = map.bar_beat_at_sec(std::max(io.snap.transport.position, 0.0));
  // The last segment that starts at or before the bar wins, which relies on the segments being in
  // ascending order. With starts 0, 8 and 16 and the transport in bar 10, this ends at 8 and is
  // passed on as bar 9.
  std::int64_t first = 0;  // the first bar (from 0) of the segment holding the transport's bar
  for (const ::tempo::SigSeg& seg : map.sig_segments())
    if (seg.bar <= at.bar) first = seg.bar;
  apply_meter_range(io, st, {at.num, at.den}, first + 1);
}

void meter_flag_menu(const views::ViewIo& io, MeterPickerState& st, ::tempo::Sig sig,
                     std::uint32_t bar_index) {
  const std::string bar = std::to_string(bar_index + 1);
  // The heading at 11.5 points in the bright text, then 2 points of space.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const panels::Rect heading =
      panels::widgets::paint_text(ImGui::GetWindowDrawList(), panels::widgets::k_left_top,
                                  "Meter from bar " + bar, theme::k_text, {at.x, at.y}, 11.5f);
  ImGui::Dummy(ImVec2(heading.width(), heading.height() + 2));
  // For `bar_index` 7 the picker id is "flag7", while the target and its label say bar 8. The
  // index in the id keeps each flag's typed text and error apart.
  if (meter_picker(io, st, "flag" + std::to_string(bar_index), sig,
                   {{static_cast<std::int64_t>(bar_index) + 1, "Bar " + bar}}))
    ImGui::CloseCurrentPopup();
  widgets::menu_separator();
  // The command counts bars from 1, so the index is raised here as well.
  if (widgets::menu_item("meter_remove", widgets::k_no_icon, "Remove this change", "", {}))
    io.sink.send("meter_remove", {{"bar", bar_index + 1}});
}

void meter_submenu(const views::ViewIo& io, MeterPickerState& meter, std::int64_t bar, ::tempo::Sig sig) {
  if (meter_picker(io, meter, "lane", sig, {{bar, "Bar " + std::to_string(bar)}})) ImGui::CloseCurrentPopup();
}

}  // namespace app::tempo_ui
