/*
 * Draws the cloud dialog from a `CloudState` each frame and reports clicks without acting on them.
 * `cloud_panel` lays out the header, then a job or result box, then two columns: `backup_section`
 * on the left and `shared_mixes_section` on the right, which gives way to `versions_view` while a
 * listed project is selected. A click writes an action into the one `ActionSlot`, or is returned
 * by the two dialogs, and the caller carries it out. Rows claim their height with `take` and are
 * then painted by coordinates inside the rectangle it returns, so code that moves the layout
 * cursor by hand has to put it back.
 */
#include "app/features/cloud/cloud_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/features/cloud/dialog_pieces.h"
#include "app/features/cloud/dialog_widgets.h"
#include "app/features/projects/project_pictures.h"
#include "app/kit/app/modal.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/library/dates.h"
#include "engine/util/utf8.h"
#include "panels/widgets.h"
#include "ui/projects_model/thumbnail.h"

namespace app::cloud_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;
using theme::Color;
using theme::rgb;

constexpr Color k_white = rgb(255, 255, 255), k_secondary = rgb(154, 160, 169), k_muted = rgb(110, 117, 127),
                k_light = rgb(217, 220, 225), k_amber = theme::k_accent, k_red = rgb(224, 106, 94),
                k_line = rgb(44, 48, 53), k_dark = rgb(18, 19, 21);

// Where a column keeps its content width in its own window's storage: the column's width less
// 10, which keeps the content clear of the column's scroll bar. Other windows hold none (0).
ImGuiID content_width_key() { return ImHashStr("cloud_content_width"); }

// The width the layout offers from here: within a column, at most the column's content width.
float content_width() {
  const float avail = ImGui::GetContentRegionAvail().x;
  // Reads the storage of the current window, so the limit applies only between a column's
  // `BeginChild` and `EndChild`.
  const float column = ImGui::GetStateStorage()->GetFloat(content_width_key(), 0);
  // A stored 0 means this window is no column and the full width counts. In a column 300 wide the
  // stored 290 wins over an offer of 300. The floor of 1 keeps the width positive in a very narrow
  // window.
  return std::max(column > 0 ? std::min(avail, column) : avail, 1.0f);
}

// The next `h` points of the layout at its full width.
Rect take(float h) {
  // The position has to be read before `Dummy` moves the cursor past the row.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = content_width();
  // Painting to the draw list takes no room in the layout; this item is what makes the row count
  // towards the scroll height.
  ImGui::Dummy(ImVec2(w, h));
  return {at.x, at.y, at.x + w, at.y + h};
}

// Gaps add to the item spacing once.
using pw::space;

// A button sized to its label: the small standard button's width and 6 points more.
float label_width(std::string_view label) { return widgets::btn_width(label, false, false) + 6; }

// A button sized to its label whose right edge is `right`, centred on `cy`, 26 high.
bool button_at(std::string_view id, float right, float cy, std::string_view label, int style, bool enabled,
               float* left = nullptr) {
  const float w = label_width(label);
  // Hands the left edge back so that callers can chain buttons from right to left and end their
  // text before the last one.
  if (left) *left = right - w;
  return widgets::btn(id, {right - w, cy - 13, right, cy + 13}, label, widgets::k_no_icon,
                      widgets::button_style(static_cast<std::uint8_t>(style)), enabled)
      .clicked;
}

void text_at(ImDrawList* p, pw::Align align, std::string_view text, Color color, float x, float cy,
             float size) {
  pw::paint_text(p, align, text, color, {x, cy}, size);
}

void box(ImDrawList* p, const Rect& r, Color fill, Color outline, float rounding) {
  p->AddRectFilled({r.left, r.top}, {r.right, r.bottom}, widgets::col(fill), rounding);
  widgets::hairline_outline(p, r, widgets::col(outline), rounding);
}

// `pts` holds three x, y offsets from `c`, joined as one open line; ticks and the rows' chevrons
// are both drawn this way.
void check_mark(ImDrawList* p, panels::Vec2 c, const float (&pts)[6], Color color, float width) {
  const ImVec2 line[3] = {
      {c.x + pts[0], c.y + pts[1]}, {c.x + pts[2], c.y + pts[3]}, {c.x + pts[4], c.y + pts[5]}};
  p->AddPolyline(line, 3, widgets::col(color), 0, width);
}

// A check box row: clickable strip, 14-point box, label 8 points right of it.
bool check_row(std::string_view id, const Rect& strip, bool ticked, std::string_view label, float size) {
  // Only the click is reported. The tick is painted from `ticked`, so it changes once the caller's
  // action has updated the state.
  const widgets::Response r = widgets::sense(id, strip);
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float cy = strip.center().y;
  const Rect b{strip.left + 1, cy - 7, strip.left + 15, cy + 7};
  if (ticked) {
    box(p, b, k_amber, rgb(159, 116, 48), 3);
    static constexpr float k_mark[6] = {-3.5f, 0.2f, -1, 2.8f, 3.8f, -2.6f};
    check_mark(p, b.center(), k_mark, rgb(23, 20, 14), 1.6f);
  } else {
    box(p, b, rgb(42, 46, 51), rgb(10, 11, 12), 3);
  }
  text_at(p, pw::k_left_center, label, r.hovered ? k_white : k_light, b.right + 8, cy, size);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r.clicked;
}

void caps_label(std::string_view text, Color color = k_muted) {
  const Rect r = take(12);
  pw::caps(ImGui::GetWindowDrawList(), pw::k_left_center, text, color, {r.left, r.center().y});
}

// A child area over `rect`, clipped one point larger, with a vertical scroll area of the same id.
template <class F>
void column(const char* id, const Rect& rect, F&& contents) {
  // Screen coordinates, so a column can be put anywhere, whatever was laid out before it.
  ImGui::SetCursorScreenPos({rect.left, rect.top});
  // The return value is not used: `EndChild` has to follow in either case, and the contents are
  // laid out even when the child is clipped away.
  ImGui::BeginChild(id, ImVec2(rect.width(), rect.height()), false, ImGuiWindowFlags_None);
  // `false` replaces the child's own clip instead of narrowing it; intersected with it, the extra
  // point would be lost and outlines along the edge would be cut.
  ImGui::PushClipRect({rect.left - 1, rect.top - 1}, {rect.right + 1, rect.bottom + 1}, false);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
  // Has to come after `BeginChild`, because the storage is that of the current window;
  // `content_width` reads it for each row the contents take.
  ImGui::GetStateStorage()->SetFloat(content_width_key(), std::max(rect.width() - 10, 1.0f));
  contents();
  // The style and clip pushed inside the child are popped before it ends, in reverse order.
  ImGui::PopStyleVar();
  ImGui::PopClipRect();
  ImGui::EndChild();
}

// Only appends an s, so it fits regular nouns: "1 version", "0 versions", "3 files".
std::string plural(std::uint64_t n, const char* one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

const char* k_dot = "  \u00b7  ";

}  // namespace

std::string duration_text(double seconds) {
  // Rounded before it is split, so 59.6 seconds read "1:00" and not "0:60". Negative lengths count
  // as 0.
  const auto s = static_cast<std::int64_t>(std::llround(std::max(seconds, 0.0)));
  char buf[32];
  // Minutes are padded only behind an hour: 65 seconds give "1:05" and 3725 give "1:02:05".
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
  return buf;
}

std::string opened_text(std::uint64_t opens) {
  if (opens == 0) return "not opened yet";
  if (opens == 1) return "opened once";
  return "opened " + std::to_string(opens) + " times";
}

std::string home_short(const std::filesystem::path& folder) {
  // A path may hold bytes that are not valid UTF-8, and the result is drawn as text.
  const std::string text = util::mended_utf8(folder.string());
  const char* home = std::getenv("HOME");
  // An unset or empty HOME shortens nothing; an empty one would match every path and merely put
  // "~" in front.
  if (home && *home && text.starts_with(home)) return "~" + text.substr(std::string_view(home).size());
  return text;
}

std::string job_detail(JobKind kind, std::uint8_t stage, std::uint64_t done, std::uint64_t total) {
  // The number comes from the job's `Progress`. Stage 2 and any number without a case of its own
  // read as saving.
  switch (stage) {
    case 0:
      // With no total there is no amount to show, so the wording goes by the kind of job instead.
      if (total == 0)
        return kind == JobKind::Share ? "Getting the mix ready\u2026" : "Looking at what changed\u2026";
      return "Reading files: " + transfer_text(done, total);
    case 1:
      return total == 0 ? "Nothing new to upload" : "Uploading " + transfer_text(done, total);
    case 3:
      return "Downloading " + transfer_text(done, total);
    default:
      return "Saving\u2026";
  }
}

ConfirmTexts confirm_texts(const ConfirmRequest& request) {
  // One overload for each kind of request. `std::visit` does not compile when a kind has none, so
  // a new kind of deletion cannot go without its texts.
  struct Texts {
    ConfirmTexts operator()(const confirm::DeleteProject& r) const {
      return {
          "Delete " + r.name + " from your cloud?",
          "All " + plural(r.versions, "version") + " of " + r.name +
              " will be deleted from your cloud and cannot be brought back. The project on this computer is "
              "not touched. Shared mixes keep working until you delete their links.",
          "Delete from cloud"};
    }
    ConfirmTexts operator()(const confirm::DeleteVersion& r) const {
      return {"Delete this version?",
              "The version of " + r.project_name + " from " + day_word_lower(library::when(r.time)) +
                  " will be deleted from your cloud. Other versions stay, and nothing on this computer is "
                  "touched.",
              "Delete version"};
    }
    ConfirmTexts operator()(const confirm::DeleteLink& r) const {
      return {"Delete this link?",
              "The link to " + r.title +
                  " will stop working for everyone who has it. The file on this computer is not touched.",
              "Delete link"};
    }
  };
  return std::visit(Texts{}, request);
}

void note_box(std::string_view text) {
  const float w = content_width();
  // A null draw list only measures. The text, the width and the size must match the painting call
  // below, or the box would not fit its text. The 28 is a margin of 14 on both sides, so text 30
  // high gets a box of 58.
  const float h = pw::paint_wrapped_text(nullptr, text, k_secondary, {0, 0}, w - 28, 12);
  const Rect r = take(h + 28);
  ImDrawList* p = ImGui::GetWindowDrawList();
  box(p, r, k_dark, k_line, 5);
  pw::paint_wrapped_text(p, text, k_secondary, {r.left + 14, r.top + 14}, w - 28, 12);
}

// Gives callers outside this file the left column's id and scroll area while `column` itself stays
// local.
void left_column(const Rect& rect, const std::function<void()>& contents) {
  column("cloud_left", rect, contents);
}

void backup_section(const Rect& col, CloudState& s,
                    const std::optional<std::pair<std::string, std::string>>& project, ActionSlot& slot) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  // One job runs at a time, so the buttons that would start another or delete something are
  // disabled meanwhile.
  const bool running = s.running.has_value();
  ImGui::PushItemWidth(col.width() - 10);
  caps_label("THIS PROJECT");
  space(2);
  if (!project) {
    note_box("Open a saved project to back it up.");
  } else {
    const Rect b = take(106);
    box(p, b, k_dark, k_line, 5);
    float left = 0;
    // The button's width is needed first, because the name and the backup line are both clipped 12
    // points before its left edge.
    const float bw = label_width("Back up now");
    if (widgets::btn("cloud_backup", {b.right - 12 - bw, b.top + 13, b.right - 12, b.top + 39}, "Back up now",
                     widgets::k_no_icon, widgets::ButtonStyle::primary, !running)
            .clicked)
      slot = action::BackUpNow{};
    left = b.right - 12 - bw;
    pw::text_clipped(p, {b.left + 14, b.top + 9, left - 12, b.top + 27}, project->second, k_white, 13.5f);
    // Needs both the project's notes and a backup recorded in them; until the notes have been read
    // the line says "Not backed up yet".
    const bool backed = s.opened_project && s.opened_project->last_backup_at;
    const std::string when =
        backed ? "Last backed up " + day_word_lower(library::when(*s.opened_project->last_backup_at))
               : std::string("Not backed up yet");
    pw::text_clipped(p, {b.left + 14, b.top + 28, left - 12, b.top + 44}, when, k_secondary, 11.5f);
    // The note for the next version: 12-point text in a field from top + 50 to top + 76.
    ImGui::SetCursorScreenPos({b.left + 12, b.top + 50});
    {
      // The smaller text lasts to the end of this block, which is why the field has braces of its
      // own.
      const views::TextSizeScope size(12);
      // Seven points above and below the 12-point text give the field its height of 26.
      ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 7));
      ImGui::PushStyleColor(ImGuiCol_FrameBg, widgets::col(rgb(32, 35, 39)));
      ImGui::SetNextItemWidth(b.width() - 24);
      // At most 200 characters, kept by the field itself so it shows what the note holds.
      static constexpr std::size_t k_note_chars = 200;
      // A character takes up to 4 bytes in UTF-8, so 200 of them need 800 and the terminator one
      // more.
      char buf[4 * k_note_chars + 1];
      // The field edits a copy that is filled from the state every frame; `s.note` changes only in
      // a frame where the text was edited.
      std::snprintf(buf, sizeof buf, "%s", s.note.c_str());
      // The limit reaches the callback as its user data, an untyped non-const pointer, hence the
      // cast.
      if (ImGui::InputTextWithHint("##cloud_note", "A note for this version (optional)", buf, sizeof buf,
                                   ImGuiInputTextFlags_CallbackEdit, &views::keep_to_chars,
                                   const_cast<std::size_t*>(&k_note_chars)))
        s.note = first_chars(buf, k_note_chars);
      ImGui::PopStyleColor();
      ImGui::PopStyleVar();
    }
    const bool ticked = s.opened_project && s.opened_project->auto_backup;
    // The action carries the wanted setting, the opposite of the one shown.
    if (check_row("cloud_auto", {b.left + 12, b.top + 80, b.right - 12, b.top + 100}, ticked,
                  "Back up when I save", 12))
      slot = action::SetAutoBackup{!ticked};
    // The field and the check row were placed by hand, so the cursor is put back where the card's
    // `take` had left it: its bottom plus the column's item spacing of 6.
    ImGui::SetCursorScreenPos({b.left, b.bottom + 6});
  }
  space(12);
  caps_label("IN YOUR CLOUD");
  space(2);
  // No listing yet and an empty listing are different: the first is still loading, the second has
  // nothing backed up.
  if (!s.listing) {
    loading_row();
  } else if (s.listing->projects.empty()) {
    note_box("Nothing backed up yet. Back up a project and it shows up here, with every version you save.");
  } else {
    for (const ProjectRow& row : s.listing->projects) {
      const Rect r = take(58);
      const bool selected = s.selected_project && *s.selected_project == row.id;
      // Sensed before anything is painted, since the fill depends on the hover. The project's id
      // in the widget id keeps projects of the same name apart.
      const widgets::Response hit = widgets::sense("cloud_row_" + row.id, r);
      box(p, r,
          selected      ? rgb(51, 44, 31)
          : hit.hovered ? rgb(35, 38, 42)
                        : k_dark,
          selected ? rgb(136, 107, 61) : k_line, 5);
      projects_ui::project_thumbnail(p, {r.left + 8, r.top + 8, r.left + 104, r.top + 50}, row.thumb.get(),
                                     false);
      pw::text_clipped(p, {r.left + 116, r.top + 11, r.right - 26, r.top + 29}, row.name, k_white, 13);
      const std::string line = library::when(row.updated) + k_dot + size_text(row.bytes) + k_dot +
                               plural(row.snapshots, "version");
      pw::text_clipped(p, {r.left + 116, r.top + 31, r.right - 26, r.top + 47}, line, k_secondary, 11);
      static constexpr float k_chevron[6] = {-2.5f, -4.5f, 2.5f, 0, -2.5f, 4.5f};
      check_mark(p, {r.right - 15, r.center().y}, k_chevron, selected ? k_amber : k_muted, 1.4f);
      if (hit.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      // A click on the selected row sends no id, which closes its versions again.
      if (hit.clicked) slot = action::ShowVersions{selected ? std::nullopt : std::optional(row.id)};
    }
  }
  ImGui::PopItemWidth();
}

namespace {

// Draws bars 2 points wide at steps of 3, each as high as the mean of the peaks that fall on it.
void waveform(ImDrawList* p, const Rect& r, const std::vector<std::uint8_t>& peaks) {
  p->AddRectFilled({r.left, r.top}, {r.right, r.bottom}, widgets::col(rgb(25, 27, 30)), 3);
  const Rect in{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
  const float mid = in.center().y;
  if (peaks.empty()) {
    // On one pixel row wherever the scroll leaves the row.
    const float y = widgets::hairline_at(mid);
    p->AddLine({in.left, y}, {in.right, y}, widgets::col(rgb(74, 79, 87)), 1);
    return;
  }
  const std::size_t n = peaks.size();
  // The 104-point box of a link row is 96 wide inside, which makes 32 bars. At least one is drawn
  // however narrow the box.
  const std::size_t bars = std::max<std::size_t>(static_cast<std::size_t>(in.width() / 3), 1);
  for (std::size_t i = 0; i < bars; ++i) {
    // Whole-number steps cover each peak without gaps: with 600 peaks on 32 bars, bar 0 takes
    // peaks 0 to 17 and bar 1 takes 18 to 36.
    const std::size_t from = std::min(i * n / bars, n);
    // With fewer peaks than bars, neighbours share one: of 10 peaks on 32 bars, bars 0 to 3 all
    // show peak 0. The `from + 1` keeps the range from being empty, which would divide by zero
    // below.
    const std::size_t to = std::min(std::max((i + 1) * n / bars, from + 1), n);
    if (from >= to) continue;
    float sum = 0;
    for (std::size_t k = from; k < to; ++k) sum += peaks[k];
    // A mean of 255 fills the inner height and 51 a fifth of it, 5.2 of 26 points. Silence still
    // leaves a thin bar of 1.5.
    const float h = std::max(in.height() * (sum / float(to - from)) / 255.0f, 1.5f);
    const float x = in.left + 3.0f * float(i);
    p->AddRectFilled({x, mid - h / 2}, {x + 2, mid + h / 2}, widgets::col(rgb(225, 179, 108)));
  }
}

void versions_view(CloudState& s, const ProjectRow& project, ActionSlot& slot) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const bool running = s.running.has_value();
  const Rect head = take(22);
  // The caption's painted rectangle is kept because the project's name starts 8 points after it.
  const Rect caps = pw::caps(p, pw::k_left_center, "VERSIONS OF", k_muted, {head.left, head.center().y});
  float back_left = 0;
  const bool back =
      button_at("cloud_back", head.right, head.center().y, "Show shared mixes", 2, true, &back_left);
  pw::text_clipped(p, {caps.right + 8, head.top, back_left - 8, head.bottom}, project.name, k_light, 12);
  if (ImGui::IsItemHovered() && ImGui::GetMousePos().x >= back_left)
    ::app::widgets::tooltip("Back to your shared mixes");
  if (back) slot = action::ShowVersions{std::nullopt};
  space(2);
  // After a change of selection the state can still hold the previous project's versions;
  // comparing the ids keeps them from showing under this project's name.
  if (!s.versions || s.versions->project_id != project.id) {
    loading_row();
    return;
  }
  // The list's order alone decides which row is called the latest; the times are not compared.
  bool first = true;
  for (const VersionRow& v : s.versions->rows) {
    const Rect r = take(48);
    box(p, r, k_dark, k_line, 5);
    const float cy = r.center().y;
    float del_left = 0, res_left = 0;
    // Placed from right to left: Delete ends 10 points from the card's edge, Restore 4 points
    // before Delete, and the texts stop 10 points before Restore. The version's id keeps the
    // buttons of different rows apart.
    if (button_at("cloud_vdel" + v.id, r.right - 10, cy, "Delete", 2, !running, &del_left))
      slot = action::AskConfirm{confirm::DeleteVersion{project.id, project.name, v.id, v.at}};
    if (button_at("cloud_vres" + v.id, del_left - 4, cy, "Restore", 1, !running, &res_left))
      slot = action::RestoreVersion{project.id, project.name, v.id};
    // Tests the rectangle and not the button's response, so it also holds while a running job
    // disables the button.
    if (ImGui::IsMouseHoveringRect({res_left, cy - 13}, {del_left - 4, cy + 13}))
      ::app::widgets::tooltip(
          "Download this version into a new folder. Nothing on this computer is replaced.");
    const std::string title = library::when(v.at) + (first ? std::string(k_dot) + "latest" : "");
    pw::text_clipped(p, {r.left + 14, r.top + 7, res_left - 10, r.top + 25}, title, k_white, 12.5f);
    std::string line = v.note ? *v.note + k_dot : "";
    line += size_text(v.bytes) + k_dot + plural(v.files, "file");
    pw::text_clipped(p, {r.left + 14, r.top + 26, res_left - 10, r.top + 42}, line, k_secondary, 11);
    first = false;
  }
  space(8);
  const Rect row = take(26);
  const float w = label_width("Delete project from cloud\u2026");
  // Reached only with this project's versions loaded, so the count in the confirmation is that of
  // the rows above. The click only asks; nothing is deleted until the dialog is confirmed.
  if (widgets::btn("cloud_pdel", {row.left, row.top, row.left + w, row.bottom},
                   "Delete project from cloud\u2026", widgets::k_no_icon, widgets::ButtonStyle::danger,
                   !running)
          .clicked)
    slot = action::AskConfirm{confirm::DeleteProject{project.id, project.name, s.versions->rows.size()}};
}

}  // namespace

void shared_mixes_section(const Rect& col, CloudState& s, ActionSlot& slot) {
  (void)col;
  // A selected id counts only while the listing holds it. Before the listing arrives, or once the
  // project has gone from it, the shared mixes are drawn instead.
  if (s.selected_project && s.listing)
    for (const ProjectRow& row : s.listing->projects)
      if (row.id == *s.selected_project) return versions_view(s, row, slot);
  ImDrawList* p = ImGui::GetWindowDrawList();
  const bool running = s.running.has_value();
  const Rect head = take(26);
  pw::caps(p, pw::k_left_center, "SHARED MIXES", k_muted, {head.left, head.center().y});
  if (button_at("cloud_share", head.right, head.center().y, "Share a mix\u2026", 1, !running))
    slot = action::ShareMix{};
  space(2);
  if (!s.listing) return loading_row();
  if (s.listing->links.empty())
    return note_box(
        "No shared mixes yet. Share a bounce and you get a link anyone can play in their browser, with or "
        "without "
        "a download.");
  for (const LinkRow& l : s.listing->links) {
    const Rect r = take(78);
    box(p, r, k_dark, k_line, 5);
    waveform(p, {r.left + 8, r.top + 8, r.left + 112, r.top + 42}, l.peaks);
    pw::text_clipped(p, {r.left + 124, r.top + 8, r.right - 12, r.top + 26}, l.title, k_white, 13);
    // A link without a length, as when its file could not be decoded for sharing, shows its opens
    // alone and not "0:00".
    const std::string line =
        l.seconds > 0 ? duration_text(l.seconds) + k_dot + opened_text(l.opens) : opened_text(l.opens);
    pw::text_clipped(p, {r.left + 124, r.top + 27, r.right - 12, r.top + 43}, line, k_secondary, 11);
    // Puts the buttons from 47 to 73 points below the card's top, clear of the waveform, which
    // ends at 42.
    const float cy = r.bottom - 18;
    float del_left = 0;
    if (button_at("cloud_ldel" + l.id, r.right - 10, cy, "Delete", 2, !running, &del_left))
      slot = action::AskConfirm{confirm::DeleteLink{l.id, l.title}};
    // Copying starts no job, so it stays enabled while one runs.
    if (button_at("cloud_lcopy" + l.id, del_left - 4, cy, "Copy link", 1, true))
      slot = action::CopyLink{l.url};
    const Rect strip{r.left + 8, r.bottom - 28, r.left + 134, r.bottom - 8};
    // Also live during a job: `download_switch` sends its change on a thread of its own and does
    // not look at the running job.
    if (check_row("cloud_ldown" + l.id, strip, l.download, "Allow download", 11.5f))
      slot = action::AllowDownload{l.id, !l.download};
    if (ImGui::IsMouseHoveringRect({strip.left, strip.top}, {strip.right, strip.bottom}))
      ::app::widgets::tooltip("Let people with the link download the original file, not just listen.");
  }
}

void cloud_panel(CloudState& s, ActionSlot& slot, const PanelInputs& in) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  // Header: title, subtitle, Refresh, spinner and the storage meter.
  const Rect head = take(34);
  text_at(p, pw::k_left_center, "Tembrix Cloud", k_white, head.left, head.top + 10, 17);
  text_at(p, pw::k_left_center, "Project backups and shared mixes", k_secondary, head.left, head.top + 28,
          11.5f);
  float refresh_left = 0;
  // Disabled while a listing is on its way, so repeated clicks cannot pile up requests.
  if (button_at("refresh", head.right, head.center().y, "Refresh", 2, !s.listing_in_flight, &refresh_left))
    slot = action::Refresh{};
  if (s.listing_in_flight) {
    // In its own child area over the square from 18 to 6 left of Refresh; the layout goes on
    // where the header left it.
    const ImVec2 resume = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({refresh_left - 18, head.center().y - 6});
    ImGui::BeginChild("cloud_spin", ImVec2(12, 12), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoInputs);
    paint_spinner(ImGui::GetWindowDrawList(), {refresh_left - 12, head.center().y}, ImGui::GetTime(), 12);
    ImGui::EndChild();
    ImGui::SetCursorScreenPos(resume);
  }
  // Without a cap there is nothing to measure against, and the ratio below would divide by zero.
  if (s.listing && s.listing->cap_bytes > 0) {
    // The meter follows the header's width between its limits: a header of 340 gives 166 points,
    // and from 364 on it stays at 190.
    const float w = std::clamp(head.width() - 174, 90.0f, 190.0f);
    // The spinner's square starts 18 points left of Refresh, so 30 keeps the meter clear of it,
    // and the meter does not move when the spinner comes and goes.
    const float right = refresh_left - 30;
    const Rect bar{right - w, head.top + 20, right, head.top + 25};
    p->AddRectFilled({bar.left, bar.top}, {bar.right, bar.bottom}, widgets::col(rgb(42, 46, 51)), 3);
    const double ratio = double(s.listing->used_bytes) / double(s.listing->cap_bytes);
    if (s.listing->used_bytes > 0) {
      // Use beyond the cap stops at the full bar, and very little use still shows 3 points. A
      // quarter used fills 47.5 of 190.
      const float fill = std::max(float(std::min(ratio, 1.0)) * w, 3.0f);
      // Goes by the ratio before it is capped, so the bar is red above nine tenths and stays red
      // beyond the cap.
      p->AddRectFilled({bar.left, bar.top}, {bar.left + fill, bar.bottom},
                       widgets::col(ratio > 0.9 ? k_red : k_amber), 3);
    }
    text_at(p, pw::k_right_center,
            size_text(s.listing->used_bytes) + " of " + size_text(s.listing->cap_bytes), k_secondary,
            bar.right, head.top + 9, 11.5f);
  }
  space(10);
  if (in.needs_sign_in) {
    // With an own key in use, a sign-in caption would mislead, as that key has to be signed out
    // first; the text says so instead.
    if (in.own_key_in_use) {
      const float w = ImGui::GetContentRegionAvail().x;
      const char* text =
          "Tembrix Cloud needs a Tembrix account. The assistant is using your own AWS key right now: sign "
          "out of it "
          "in Assistant settings, then sign in with your email there.";
      const float h = pw::paint_wrapped_text(nullptr, text, k_secondary, {0, 0}, w, 12);
      const Rect r = take(h);
      pw::paint_wrapped_text(p, text, k_secondary, {r.left, r.top}, w, 12);
    } else {
      pw::caps_label("SIGN IN");
      space(2);
    }
    // The job box, the result and the columns all need an account, so both cases end the panel
    // here.
    return;
  }
  // The job box or the result box.
  if (s.running) {
    const Rect b = take(50);
    box(p, b, rgb(32, 35, 39), k_line, 5);
    const Progress& pr = *s.running->progress;
    // Cancelling only raises a flag. The box stays until the job has ended, and the button is
    // disabled meanwhile so that it is not pressed twice.
    const bool stopping = pr.cancel.load();
    float cancel_left = 0;
    if (button_at("cloud_cancel", b.right - 12, b.center().y, stopping ? "Stopping\u2026" : "Cancel", 1,
                  !stopping, &cancel_left))
      slot = action::Cancel{};
    const char* verb = s.running->kind == JobKind::Backup    ? "Backing up "
                       : s.running->kind == JobKind::Restore ? "Restoring "
                                                             : "Sharing ";
    const float limit = cancel_left - 14;
    pw::text_clipped(p, {b.left + 14, b.top + 7, limit, b.top + 23}, verb + s.running->label, k_white, 12.5f);
    // The job thread goes on changing these while the panel draws; one copy of each keeps the text
    // and the bar of this frame in agreement.
    const std::uint64_t done = pr.done, total = pr.total;
    const std::string detail = job_detail(s.running->kind, pr.stage, done, total);
    // Right-aligned by its measured width, up to six tenths of the box's inner width: at most 360
    // points in a box 628 wide.
    const float dw = std::min(pw::text_width(detail, 11), 0.6f * (b.width() - 28));
    pw::text_clipped(p, {limit - dw, b.top + 7, limit, b.top + 23}, detail, k_secondary, 11);
    const Rect track{b.left + 14, b.bottom - 15, limit, b.bottom - 10};
    p->AddRectFilled({track.left, track.top}, {track.right, track.bottom}, widgets::col(k_dark), 3);
    if (total > 0) {
      // At least 4 points, so a job that has just begun shows some progress, and at most the whole
      // track.
      const float fill = std::max(float(std::min(double(done) / double(total), 1.0)) * track.width(), 4.0f);
      p->AddRectFilled({track.left, track.top}, {track.left + fill, track.bottom}, widgets::col(k_amber), 3);
    } else {
      // With no total yet, a block of 60 points runs along the track. The fraction of the time
      // times 0.7 goes from 0 to 1 in about 1.4 seconds and then starts over at the left.
      const double t = ImGui::GetTime() * 0.7;
      const float x = track.left + (track.width() - 60) * float(t - std::floor(t));
      p->AddRectFilled({x, track.top}, {x + 60, track.bottom}, widgets::col(rgb(153, 117, 62)), 3);
    }
    space(6);
  } else if (s.result) {
    const Rect b = take(50);
    box(p, b, rgb(30, 40, 39), rgb(64, 110, 91), 5);
    const panels::Vec2 c{b.left + 24, b.center().y};
    p->AddCircleFilled({c.x, c.y}, 11, widgets::col(rgb(44, 68, 61)));
    static constexpr float k_mark[6] = {-4.5f, 0.3f, -1.3f, 3.5f, 4.8f, -3.2f};
    check_mark(p, c, k_mark, rgb(88, 185, 138), 1.8f);
    const float cy = b.center().y;
    float left = 0;
    // Each button moves `left` to its own left edge, so the next button and the texts are placed
    // against the last one drawn, however many a result has.
    if (button_at("cloud_dismiss", b.right - 12, cy, "OK", 2, true, &left)) slot = action::DismissResult{};
    if (const auto* r = std::get_if<result::Restore>(&*s.result)) {
      if (button_at("cloud_open_restored", left - 6, cy, "Open it", 0, true, &left))
        slot = action::OpenRestored{r->folder, r->name};
      if (button_at("cloud_reveal", left - 6, cy, "Show in Folder", 1, true, &left))
        slot = action::RevealRestored{r->folder};
      pw::text_clipped(p, {b.left + 46, b.top + 8, left - 12, b.top + 24},
                       r->name + " was restored to a new folder", k_white, 12.5f);
      pw::text_clipped(p, {b.left + 46, b.top + 26, left - 12, b.top + 42}, home_short(r->folder),
                       k_secondary, 11);
    } else if (const auto* sh = std::get_if<result::Share>(&*s.result)) {
      if (button_at("cloud_copy_new", left - 6, cy, "Copy link", 0, true, &left))
        slot = action::CopyLink{sh->link};
      pw::text_clipped(p, {b.left + 46, b.top + 8, left - 12, b.top + 24},
                       sh->title + " is shared. The link is on your clipboard.", k_white, 12.5f);
      pw::text_clipped(p, {b.left + 46, b.top + 26, left - 12, b.top + 42}, sh->link, k_secondary, 11);
    } else {
      // Restore and share are ruled out above, so this is a backup. `std::get` throws on any other
      // kind, so a new kind of result needs its own branch before this one.
      pw::text_clipped(p, {b.left + 46, b.top, left - 12, b.bottom},
                       std::get<result::Backup>(*s.result).summary, k_white, 12.5f);
    }
    space(6);
  }
  // The two columns.
  const Rect body = take(in.body_height);
  Rect left_rect = body, right_rect = body;
  // A narrow panel stacks the columns: a body 500 high gives the upper one about 280 and, after a
  // gap of 10, the lower one about 210.
  if (body.width() < 640) {
    left_rect.bottom = body.top + std::floor(0.56f * body.height());
    right_rect.top = left_rect.bottom + 10;
  } else {
    // Rounded down so the edges do not fall between points: a body 700 wide gives two columns of
    // 341 with the line in the middle of the gap of 18.
    left_rect.right = body.left + std::floor((body.width() - 18) / 2);
    right_rect.left = left_rect.right + 18;
    const float x = widgets::hairline_at(left_rect.right + 9);
    p->AddLine({x, body.top}, {x, body.bottom}, widgets::col(k_line), 1);
  }
  left_column(left_rect, [&] { backup_section(left_rect, s, in.project, slot); });
  column("cloud_right", right_rect, [&] { shared_mixes_section(right_rect, s, slot); });
  // The children moved the cursor, so it goes back to the body's lower edge. The item without
  // height makes the layout take that position in, which setting the cursor alone does not do.
  ImGui::SetCursorScreenPos({body.left, body.bottom});
  ImGui::Dummy(ImVec2(body.width(), 0));
}

void signed_in_row(CloudStore& store, const std::optional<std::string>& account_line, ActionSlot& slot) {
  // The whole row is drawn inside `with_state`, so the notice cannot change between measuring and
  // painting it.
  with_state(store, [&](CloudState& s) {
    ImDrawList* p = ImGui::GetWindowDrawList();
    if (s.notice) {
      space(8);
      const float w = ImGui::GetContentRegionAvail().x;
      const Color c = s.notice->calm ? k_secondary : k_red;
      // Measured first with no draw list, so the row is as high as the wrapped notice; both calls
      // need the same width and size.
      const float h = pw::paint_wrapped_text(nullptr, s.notice->text, c, {0, 0}, w, 11.5f);
      const Rect r = take(h);
      pw::paint_wrapped_text(p, s.notice->text, c, {r.left, r.top}, w, 11.5f);
    }
    space(14);
    const Rect row = take(28);
    if (widgets::btn("cloud_done", {row.right - 84, row.top, row.right, row.bottom}, "Done",
                     widgets::k_no_icon, widgets::ButtonStyle::primary, true)
            .clicked)
      slot = action::Close{};
    // Done is 84 points wide and the text keeps 12 clear of it.
    float text_end = row.right - 96;
    if (account_line) {
      // Signing out stays beside the account it ends, quiet so Done remains the row's button.
      const float w = label_width("Sign out");
      // `text_end + 12` is the left edge of Done, and Sign out ends 8 points before it.
      const float left = text_end + 12 - 8 - w;
      if (widgets::btn("cloud_sign_out", {left, row.top + 1, left + w, row.bottom - 1}, "Sign out",
                       widgets::k_no_icon, widgets::ButtonStyle::ghost, true)
              .clicked)
        slot = action::SignOut{};
      // The account line now has to end before Sign out, so a long address is clipped and never
      // runs under the button.
      text_end = left - 12;
      pw::text_clipped(p, {row.left, row.top, text_end, row.bottom}, "Signed in as " + *account_line, k_muted,
                       11.5f);
    }
  });
}

// The answer is returned and not carried out here: `confirm_deletion` goes to the store itself,
// and this code is still inside `with_state`. The result is empty while no confirmation is open or
// nothing was chosen in this frame.
std::optional<CloudAction> confirm_dialog(CloudStore& store) {
  std::optional<CloudAction> out;
  with_state(store, [&](CloudState& s) {
    if (!s.confirm) return;
    const ConfirmTexts t = confirm_texts(*s.confirm);
    bool dismissed = false;
    app::begin_modal("cloud_dialog##confirm", 460, &dismissed, {18, 14, 20, true});
    const DialogChoice c = confirm_dialog_body(420, t.title, t.text, t.confirm);
    app::end_modal();
    // Confirming wins over the rest; the cancel button and dismissing the dialog both count as a
    // no.
    if (c.confirm)
      out = action::ConfirmYes{};
    else if (c.cancel || dismissed)
      out = action::ConfirmNo{};
  });
  return out;
}

// Works like `confirm_dialog`: nothing while no share is being prepared, otherwise the choice made
// in this frame for the caller to carry out.
std::optional<CloudAction> share_dialog(CloudStore& store, bool no_job_running) {
  std::optional<CloudAction> out;
  with_state(store, [&](CloudState& s) {
    if (!s.share_request) return;
    bool dismissed = false;
    app::begin_modal("cloud_dialog##share", 500, &dismissed, {18, 14, 20, true});
    // Gets the very request held in the store, the one `share_job` later takes. The flag is turned
    // round because the body is told that a job is running, not that none is.
    const DialogChoice c =
        share_dialog_body(*s.share_request, "Share a mix", 460, !no_job_running, s.fixture);
    app::end_modal();
    if (c.confirm)
      out = action::CreateLink{};
    else if (c.cancel || dismissed)
      out = action::CancelShare{};
  });
  return out;
}

}  // namespace app::cloud_ui
