// The export dialog's right column (the plan before and during an export, the written-file
// report after it), its bottom band (status line, progress bar, Export or Cancel) and its small
// widgets. Main thread.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/app/export_window.h"
#include "app/app/export_window_draw.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/cloud/share.h"
#include "engine/platform/folders.h"
#include "engine/platform/launch.h"

namespace app::export_ui {

namespace {

using Json = nlohmann::json;
namespace th = ::panels::theme;
namespace pw = ::panels::widgets;

// Looks up a key without failing: if `o` isn't an object or lacks the key, the result refers to
// one shared null value, so lookups can be chained, as for the sum's note below. The contains test
// has to come first, because operator[] on a const Json requires the key to exist. A reference to
// a found value is valid only while `o` lives unchanged.
const Json& member(const Json& o, const char* key) {
  static const Json k_null;
  return o.is_object() && o.contains(key) ? o[key] : k_null;
}

// The fallback also covers a value of the wrong type: with {"dir": 5}, asking for "dir" gives the
// fallback, just as a missing key does.
std::string text_or(const Json& o, const char* key, std::string fallback = {}) {
  const Json& v = member(o, key);
  return v.is_string() ? v.get<std::string>() : fallback;
}

// Tone::dim leaves the switch for the last return, which also supplies a colour for a tone that
// has no case here.
th::Color tone_colour(Tone t) {
  switch (t) {
    case Tone::text:
      return th::k_text;
    case Tone::red:
      return th::k_error;
    case Tone::green:
      return th::k_ok;
    case Tone::dim:
      break;
  }
  return th::k_text_dim;
}

// An unknown home directory becomes an empty string, which bottom_band passes on to tilde_dir.
std::string home_text() {
  const auto home = platform::home_dir();
  return home ? home->string() : std::string();
}

// The header takes the top 30 points of the column. scroll_area starts its content one point below
// this line, so the two offsets have to change together.
void column_header(ImDrawList* p, const panels::Rect& r, std::string_view caption) {
  p->AddLine(ImVec2(r.left, r.top + 30), ImVec2(r.right, r.top + 30), widgets::col(th::k_line));
  pw::caps(p, pw::k_left_center, caption, th::k_text_faint, {r.left + 12, r.top + 15});
}

// Rows have a fixed height of 44 points, and three places must agree on it: the clipper's item
// height, the Dummy that reserves the row, and the rule drawn at 43. The clipper works out
// positions from its height alone, so a different Dummy would make the list jump while scrolling.
void plan_list(const std::vector<PlanRow>& rows, float width) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (rows.empty()) {
    // Painting to the draw list reserves no space, so the two Dummies do it: 24 + 20 = 44 points,
    // the height of one plan row, given the zero item spacing set by scroll_area.
    ImGui::Dummy(ImVec2(width, 24));
    pw::paint_text(p, 0x001, "Tick something to export", th::k_text_faint, {at.x + width * 0.5f, at.y + 24},
                   11);
    ImGui::Dummy(ImVec2(width, 20));
    return;
  }
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(rows.size()), 44);
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const ImVec2 top = ImGui::GetCursorScreenPos();
      const PlanRow& row = rows[static_cast<std::size_t>(i)];
      pw::text_clipped(p, {top.x + 12, top.y + 5, top.x + width - 12, top.y + 21}, row.file, th::k_text_dim,
                       12);
      pw::text_clipped(p, {top.x + 12, top.y + 23, top.x + width - 12, top.y + 38}, row.summary,
                       th::k_text_faint, 10.5f);
      p->AddLine(ImVec2(top.x, top.y + 43), ImVec2(top.x + width, top.y + 43), widgets::col(dlg::k_row_line));
      ImGui::Dummy(ImVec2(width, 44));
    }
}

// A closing note of the report: 8 points of space, then the text wrapped to the width less 24,
// indented 12, 10.5 pt, dim.
void warning_line(const std::string& text, float width) {
  ImGui::Dummy(ImVec2(width, 8));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The painted text doesn't move the layout cursor; the returned height is what lets the next
  // Dummy reserve exactly the lines the text wrapped to.
  const float h = pw::paint_wrapped_text(ImGui::GetWindowDrawList(), text, th::k_text_dim, {at.x + 12, at.y},
                                         width - 24, 10.5f);
  ImGui::Dummy(ImVec2(width, h));
}

// A skipped stem: 4 points of space, then "Skipped <track>: <why>" indented 12, 10.5 pt, muted.
void skipped_line(const Json& skipped, float width) {
  ImGui::Dummy(ImVec2(width, 4));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  pw::text_clipped(ImGui::GetWindowDrawList(), {at.x + 12, at.y, at.x + width - 12, at.y + 16},
                   fmt::format("Skipped {}: {}", text_or(skipped, "track"), text_or(skipped, "why")),
                   th::k_text_faint, 10.5f);
  ImGui::Dummy(ImVec2(width, 16));
}

// report_entry decides each entry's colours, verdict, advice and height, and this function places
// them. The measurements stand at the right, values ending 46 points from the edge and units 12
// from it. The file name and summary stop 104 points from the edge, so a long one is clipped
// before it reaches the numbers.
void delivery_report(const Json& files, float width, const Json& result) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float X = width;
  std::size_t index = 0;
  // Iterating a Json scalar such as a string visits the value itself once, so anything but an
  // array is swapped for an empty array. The conditional yields a temporary, which the range-for
  // keeps alive for the whole loop.
  for (const Json& f : files.is_array() ? files : Json::array()) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float x = at.x, y = at.y, right = at.x + X;
    const ReportEntry e = report_entry(f);
    pw::paint_text(p, pw::k_right_center, level_text(f, "integrated_lufs"), e.level, {right - 46, y + 15},
                   13);
    pw::caps(p, pw::k_right_center, "LUFS", th::k_text_faint, {right - 12, y + 15});
    pw::paint_text(p, pw::k_right_center, level_text(f, "true_peak_dbtp"), e.peak, {right - 46, y + 33}, 13);
    pw::caps(p, pw::k_right_center, "dBTP", th::k_text_faint, {right - 12, y + 33});
    pw::text_clipped(p, {x + 12, y + 6, right - 104, y + 24}, text_or(f, "file"), th::k_text, 12);
    // The type test guards get<double>(), which throws on a string. A missing duration counts as
    // 0, and a negative one is raised to it: -2.5 becomes 0.0.
    const double duration =
        member(f, "duration").is_number() ? std::max(0.0, f["duration"].get<double>()) : 0.0;
    const double bytes = member(f, "bytes").is_number() ? f["bytes"].get<double>() : 0.0;
    pw::text_clipped(
        p, {x + 12, y + 25, right - 104, y + 41},
        plan_summary(f) + "  \u00b7  " + minutes_text(duration, 1) + "  \u00b7  " + size_text(bytes),
        th::k_text_dim, 10.5f);
    // A verdict takes the place of the detail on the third line, its text moved from 12 to 23
    // points to make room for the dot. Either text stops 120 points from the right edge, 10 short
    // of the button.
    if (e.verdict) {
      const th::Color c = e.verdict->second;
      p->AddCircleFilled(ImVec2(x + 15, y + 53), 2.5f, widgets::col(c));
      pw::text_clipped(p, {x + 23, y + 45, right - 120, y + 61}, e.verdict->first,
                       th::mix(c, th::k_text_dim, 0.35f), 10.5f);
    } else {
      pw::text_clipped(p, {x + 12, y + 45, right - 120, y + 61}, e.detail, th::k_text_faint, 10.5f);
    }
    // This fourth line reaches down to y + 79, so e.height must leave room for it whenever there
    // is advice; the Dummy below reserves e.height and nothing more.
    if (!e.advice.empty())
      pw::text_clipped(p, {x + 23, y + 63, right - 12, y + 79}, e.advice, th::k_text_dim, 10.5f);
    // The index gives each entry's button its own id, "reveal0", "reveal1" and so on; with one
    // shared id the buttons could not be told apart.
    if (dlg::dialog_button(fmt::format("reveal{}", index), {right - 110, y + 43, right - 12, y + 62},
                           "Show in Folder", dlg::Button::normal))
      if (const std::string path = text_or(f, "path"); !path.empty()) (void)platform::reveal(path);
    p->AddLine(ImVec2(x + 12, y + e.height - 1), ImVec2(right - 12, y + e.height - 1),
               widgets::col(dlg::k_row_line));
    ImGui::Dummy(ImVec2(X, e.height));
    ++index;
  }
  // The closing notes: warnings, the sum's note, the skipped stems.
  std::vector<std::string> warnings;
  // Entries that aren't strings are passed over. The sum's note joins the same list, so it is
  // drawn in the same way after the warnings.
  for (const Json& w : member(result, "warnings").is_array() ? result["warnings"] : Json::array())
    if (w.is_string()) warnings.push_back(w.get<std::string>());
  if (const std::string note = text_or(member(result, "sum"), "note"); !note.empty())
    warnings.push_back(note);
  for (const std::string& w : warnings) warning_line(w, X);
  for (const Json& s : member(result, "skipped").is_array() ? result["skipped"] : Json::array())
    skipped_line(s, X);
  ImGui::Dummy(ImVec2(X, 8));
}

// A scroll area under the column's header.
template <class Body>
void scroll_area(const char* id, const panels::Rect& box, Body body) {
  // The child starts just below the header's line and ends one point above the box's bottom edge
  // (31 + height - 32 = height - 1), so the box's outline stays visible around it.
  ImGui::SetCursorScreenPos(ImVec2(box.left + 1, box.top + 31));
  // With zero spacing the fixed heights reserved by the bodies add up exactly; any spacing would
  // come on top of the 44 points the plan's clipper counts with.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  if (ImGui::BeginChild(id, ImVec2(box.width() - 2, box.height() - 32), false))
    body(ImGui::GetContentRegionAvail().x);
  // ImGui requires EndChild even when BeginChild returned false, so it stands outside the if.
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

}  // namespace

namespace dlg {

void section_panel(ImDrawList* p, const panels::Rect& r) {
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), widgets::col(k_section), 4);
  p->AddRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), widgets::col(th::k_line), 4);
}

// The second outline lies one point outside `r`, with its radius raised from 4 to 5 to follow the
// inner corners. Neighbours therefore need at least a point of distance.
void inset_box(ImDrawList* p, const panels::Rect& r) {
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), widgets::col(k_inset), 4);
  p->AddRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), widgets::col(th::k_line), 4);
  p->AddRect(ImVec2(r.left - 1, r.top - 1), ImVec2(r.right + 1, r.bottom + 1),
             widgets::col(th::rgb(0x26, 0x29, 0x2e)), 5);
}

// Draws the state it is given and reports a click without changing anything; the caller has to
// flip its own value. The whole row `r` takes the click, not just the box.
bool check_row(std::string_view id, const panels::Rect& r, std::string_view label, bool checked,
               std::optional<th::Color> colour, std::string_view tag) {
  ImGui::PushID("exp_check");
  const widgets::Response resp = widgets::sense(id, r);
  ImGui::PopID();
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float bx = r.left + 8, by = r.center().y;
  const th::Color fill = checked ? th::rgb(0xc7, 0x93, 0x42) : resp.hovered ? th::k_chip_hover : k_inset;
  // The 13-point box on whole pixels, so its 1-point outline is one pixel wide.
  using ::app::widgets::hairline_at;
  const ImVec2 box_min(hairline_at(bx - 6.5f), hairline_at(by - 6.5f));
  const ImVec2 box_max(box_min.x + 13, box_min.y + 13);
  p->AddRectFilled(box_min, box_max, widgets::col(fill), 2);
  p->AddRect(box_min, box_max, widgets::col(checked ? th::k_accent : th::k_divider), 2);
  if (checked) {
    const ImVec2 pts[] = {ImVec2(bx - 3.2f, by + 0.2f), ImVec2(bx - 0.9f, by + 2.6f),
                          ImVec2(bx + 3.4f, by - 2.6f)};
    p->AddPolyline(pts, 3, widgets::col(th::rgb(0x14, 0x14, 0x14)), 0, 1.6f);
  }
  float lx = r.left + 22;
  if (colour) {
    // An unticked row keeps its swatch, blended with the panel's colour so that it looks inactive.
    const th::Color swatch = checked ? *colour : th::mix(*colour, k_section, 0.6f);
    p->AddRectFilled(ImVec2(lx, by - 5), ImVec2(lx + 3, by + 5), widgets::col(swatch), 1);
    lx += 9;
  }
  // The tag's width is estimated from its byte count, not measured: a three-letter tag reserves
  // 5.6 * 3 + 8 = 24.8 points, and the label is clipped there.
  const float tag_room = tag.empty() ? 0.0f : 5.6f * static_cast<float>(tag.size()) + 8;
  pw::text_clipped(p, {lx, r.top, r.right - tag_room, r.bottom}, label, checked ? th::k_text : th::k_text_dim,
                   11.5f);
  if (!tag.empty()) pw::paint_text(p, pw::k_right_center, tag, th::k_text_faint, {r.right - 2, by}, 10);
  return resp.clicked;
}

// The initial colours are those of a disabled button, and the other two styles replace them. A
// disabled button still senses the mouse, so the return has to rule out its click.
bool dialog_button(std::string_view id, const panels::Rect& r, std::string_view text, Button style) {
  ImGui::PushID("exp_btn");
  const widgets::Response resp = widgets::sense(id, r);
  ImGui::PopID();
  ImDrawList* p = ImGui::GetWindowDrawList();
  th::Color fill = k_section, ink = th::k_text_faint;
  bool outline = false;
  if (style == Button::primary) {
    fill = resp.hovered ? th::rgb(0xe6, 0xb0, 0x5b) : th::k_accent;
    ink = th::rgb(0x14, 0x14, 0x14);
  } else if (style == Button::normal) {
    fill = resp.hovered ? th::k_chip_hover : th::k_chip;
    ink = resp.hovered ? th::rgb(255, 255, 255) : th::k_text;
    outline = true;
  }
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), widgets::col(fill), 3);
  if (outline) p->AddRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), widgets::col(th::k_line), 3);
  // The height picks the text size: the bottom band's button, 30 high, gets 12.5, and "Show in
  // Folder", 19 high, gets 10.5.
  pw::paint_text(p, pw::k_center, text, ink, r.center(), r.height() > 24 ? 12.5f : 10.5f);
  return style != Button::disabled && resp.clicked;
}

}  // namespace dlg

void ignore_reply(const commands::CmdResult&) {}

void right_column(const views::ViewIo& io, ExportDialog& d, const panels::Rect& r, const Json& status,
                  bool busy) {
  const model::Project& project = io.snap.project;
  ImDrawList* p = ImGui::GetWindowDrawList();
  dlg::inset_box(p, r);
  // A status of "done" doesn't bring up the report while d.waiting is set; until it clears, the
  // plan stays in view.
  const bool results = text_or(status, "state") == "done" && !d.waiting;
  if (!results) {
    const std::vector<PlanRow> rows = export_plan(d, project);
    column_header(p, r, busy ? "WRITING" : "WILL WRITE");
    pw::paint_text(p, pw::k_right_center, fmt::format("{} file{}", rows.size(), rows.size() == 1 ? "" : "s"),
                   th::k_text_dim, {r.right - 12, r.top + 15}, 10.5f);
    scroll_area("exp_plan", r, [&](float w) { plan_list(rows, w); });
    return;
  }
  const Json& result = member(status, "result");
  const Json& files = member(result, "files");
  column_header(p, r, "WRITTEN");
  pw::paint_text(p, pw::k_left_center, std::to_string(files.is_array() ? files.size() : 0), th::k_text_dim,
                 {r.left + 74, r.top + 15}, 10.5f);
  // Without a "dir", the folder comes from the written path: "/mixes/a.wav" gives "/mixes". If
  // both are missing, the button isn't drawn.
  std::string folder = text_or(result, "dir");
  if (folder.empty())
    if (const std::string path = text_or(result, "path"); !path.empty())
      folder = std::filesystem::path(path).parent_path().string();
  if (!folder.empty() && dlg::dialog_button("open_dir", {r.right - 104, r.top + 5, r.right - 10, r.top + 25},
                                            "Open folder", dlg::Button::normal))
    (void)platform::open_folder(folder);
  // Ends 6 points left of "Open folder", and appears only for a path that the cloud module
  // accepts. A click closes the dialog and hands the path on, yet the report below is still drawn
  // for this frame.
  if (const std::string path = text_or(result, "path");
      !path.empty() && ::cloud::shareable(path) &&
      dlg::dialog_button("share_link", {r.right - 204, r.top + 5, r.right - 110, r.top + 25}, "Share a link",
                         dlg::Button::normal)) {
    d.open = false;
    io.requests.share_newest_bounce(path);
  }
  scroll_area("exp_results", r, [&](float w) { delivery_report(files, w, result); });
}

void bottom_band(const views::ViewIo& io, ExportDialog& d, const panels::Rect& dialog, const Json& status,
                 bool busy, bool mp3_ok) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float x0 = dialog.left, x1 = dialog.right, top = dialog.bottom - 62;
  p->AddRectFilled(ImVec2(x0, top), ImVec2(x1, dialog.bottom), widgets::col(dlg::k_section), 5,
                   ImDrawFlags_RoundCornersBottom);
  p->AddLine(ImVec2(x0, top), ImVec2(x1, top), widgets::col(th::k_line));
  const panels::Rect button{x1 - 16 - 128, top + 16, x1 - 16, top + 46};
  // Cancel and Export share this rectangle, so the one stored in the dialog holds for both.
  d.action_rect = button;
  const std::vector<PlanRow> plan = export_plan(d, io.snap.project);
  const StatusLine line = status_line(d, status, plan.size(), tilde_dir(d.dir, home_text()));
  // The 70 points between the bar and the button hold the percentage, which starts 12 points after
  // the bar.
  const float lr = button.left - 70;
  pw::text_clipped(p, {x0 + 16, top + 10, lr, top + 30}, line.text, tone_colour(line.tone), 11.5f);
  const panels::Rect bar{x0 + 16, top + 36, lr, top + 42};
  p->AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom), widgets::col(dlg::k_inset), 4);
  p->AddRect(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom), widgets::col(th::k_line), 4);
  // Clamping keeps the fill inside the bar. With a bar from 100 to 500 and a progress of 0.3333,
  // the end at 233.32 is rounded to 233.
  const double progress = std::clamp(line.progress, 0.0, 1.0);
  // The fill ends on a whole point: the picture then changes only when the bar grows visibly,
  // and an unchanged frame is not drawn again.
  if (line.progress > 0)
    p->AddRectFilled(ImVec2(bar.left, bar.top),
                     ImVec2(std::round(bar.left + bar.width() * static_cast<float>(progress)), bar.bottom),
                     widgets::col(text_or(status, "state") == "done" ? th::k_ok : th::k_accent), 3);
  if (busy)
    pw::paint_text(p, pw::k_left_center, fmt::format("{:>3.0f}%", progress * 100), th::k_text,
                   {bar.right + 12, bar.center().y}, 11);
  if (busy) {
    // Being busy isn't enough to cancel: the status must also say "running" and d.waiting must be
    // clear. Until then the button is shown disabled.
    const bool can_cancel = text_or(status, "state") == "running" && !d.waiting;
    if (dlg::dialog_button("cancel", button, "Cancel",
                           can_cancel ? dlg::Button::normal : dlg::Button::disabled)) {
      // The reply is ignored and nothing in the dialog changes here; the band goes on following
      // `status` and `busy`.
      io.sink.send_threaded("export_cancel", Json::object(), &ignore_reply);
    }
    return;
  }
  // An empty plan can't be exported, nor can one that needs MP3 while mp3_ok is false.
  const bool ready = !plan.empty() && (!needs_mp3(d) || mp3_ok);
  if (dlg::dialog_button("go", button, "Export", ready ? dlg::Button::primary : dlg::Button::disabled))
    start_export(io.sink, d, io.snap.project);
}

}  // namespace app::export_ui
