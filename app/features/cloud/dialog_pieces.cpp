/*
 * Draws the contents of the share and confirmation dialogs and reports which footer button was
 * clicked. Both bodies lay their items out from top to bottom at one width and end with
 * confirm_buttons, whose DialogChoice they hand back. Nothing is sent or deleted here: the share
 * body edits the ShareRequest passed in, and acting on the choice is left to the caller. The
 * caller must pass the same request while the dialog is open, since edits are kept there between
 * frames.
 */
#include "app/features/cloud/dialog_pieces.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>

#include "app/features/cloud/cloud_rows.h"
#include "app/features/cloud/dialog_widgets.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "engine/platform/file_dialog.h"
#include "engine/util/ascii.h"
#include "panels/widgets.h"

namespace app::cloud_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using theme::rgb;

constexpr std::size_t k_title_limit = 120, k_name_limit = 80;

// Only the last extension goes: "/mixes/song.v2.wav" gives "song.v2".
std::string stem_of(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// Text added to the draw list takes no room in ImGui's layout, so a Dummy claims the measured
// height. Measuring and painting must use the same size and wrap width, or the next item would
// overlap the text.
void wrapped(std::string_view text, float size, theme::Color color, float width) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* p = ImGui::GetWindowDrawList();
  const ImVec2 extent =
      ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, width, text.data(), text.data() + text.size());
  p->AddText(nullptr, size, at, theme::packed(color), text.data(), text.data() + text.size(), width);
  ImGui::Dummy(ImVec2(width, extent.y));
}

void space(float h) { ImGui::Dummy(ImVec2(1, h)); }

// A one-line field of at most `limit` characters (the buffer holds them at four bytes each).
void text_field(const char* id, std::string& value, std::size_t limit, const char* hint, float width) {
  char buf[4 * k_title_limit + 1];
  std::snprintf(buf, sizeof buf, "%s", value.c_str());
  // Outlined like the FILE box: the dialog and the field share the window fill.
  const views::TextSizeScope size(12.5f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 6));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(44, 48, 53, 255));
  ImGui::SetNextItemWidth(width);
  // ImGui limits bytes but `limit` counts characters, so first_chars cuts an edit again: the
  // 80-character name gets a 321-byte buffer, which would take 320 ASCII letters. Without an edit
  // `value` stays as it was.
  if (ImGui::InputTextWithHint(id, hint, buf, std::min(4 * limit + 1, sizeof buf)))
    value = first_chars(buf, limit);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
}

// A checkbox with its label at 12 points in the text colour.
void check_box(const char* label, bool& value) {
  const views::TextSizeScope size(12);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(theme::k_text));
  ImGui::Checkbox(label, &value);
  ImGui::PopStyleColor();
}

}  // namespace

void choose_share_file(ShareRequest& r, const std::string& path) {
  // Worked out before r.file is replaced, since it compares the title with the previous file's
  // name. With "mix.wav" chosen and the title "mix", picking "final.flac" gives "final"; a typed
  // "My song" stays.
  const bool default_title = util::trim_ascii(r.title).empty() || (r.file && r.title == stem_of(*r.file));
  if (default_title) r.title = first_chars(stem_of(path), k_title_limit);
  r.file = path;
}

bool can_create_link(const ShareRequest& r, bool job_running, bool skip_file_check) {
  if (job_running || !r.file) return false;
  if (skip_file_check) return true;
  std::error_code ec;
  // With an error code this returns false instead of throwing, so a file removed while the dialog
  // is open just disables the button when the body is next drawn.
  return std::filesystem::is_regular_file(*r.file, ec);
}

DialogChoice confirm_buttons(std::string_view label, widgets::ButtonStyle style, bool enabled) {
  // The footer row every dialog has, taken after its buttons so that it is the last item.
  const panels::Rect rect = dialog_button_row_rect();
  DialogRow row(rect);
  // Places are handed out from the right edge inwards, so the confirm button comes first. A
  // 60-point label in a row ending at x = 400 gives 308 to 400, then Cancel takes 216 to 300.
  const panels::Rect yes = row.place(panels::widgets::text_width(label, 12.5f) + 32);
  DialogChoice c;
  c.confirm = widgets::btn("cloud_dlg_yes", yes, label, widgets::k_no_icon, style, enabled).clicked;
  c.cancel = widgets::btn("cloud_dlg_no", row.place(84), "Cancel", widgets::k_no_icon,
                          widgets::ButtonStyle::secondary)
                 .clicked;
  ImGui::SetCursorScreenPos(ImVec2(rect.left, rect.top));
  ImGui::Dummy(ImVec2(rect.width(), rect.height()));
  return c;
}

DialogChoice share_dialog_body(ShareRequest& r, std::string_view title, float width, bool job_running,
                               bool skip_file_check) {
  // Narrower only on a screen too small for it, with 40 points spare on either side.
  const float w = std::min(width, ImGui::GetMainViewport()->WorkSize.x - 80);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
  wrapped(title, 16, rgb(0xff, 0xff, 0xff), w);
  space(6);
  wrapped("Anyone with the link can play it in their browser. You can delete the link whenever you like.", 12,
          theme::k_text_dim, w);
  space(8);
  pw::caps_label("FILE");
  const ImVec2 box = ImGui::GetCursorScreenPos();
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(box, ImVec2(box.x + w, box.y + 30), theme::packed(theme::k_window), 5);
  widgets::hairline_outline(p, {box.x, box.y, box.x + w, box.y + 30}, theme::packed(theme::k_divider), 5);
  const float bw = pw::text_width("Choose\u2026", 11.5f) + 26;
  // With w = 420 and a 50-point label, bw is 76 and the button spans 338 to 414 from the box's
  // left edge. The file name is clipped at 330.
  const panels::Rect pick{box.x + w - 6 - bw, box.y + 2, box.x + w - 6, box.y + 28};
  const bool picked =
      widgets::btn("cloud_pick", pick, "Choose\u2026", widgets::k_no_icon, widgets::ButtonStyle::ghost)
          .clicked;
  if (r.file)
    pw::text_clipped(p, {box.x + 10, box.y, pick.left - 8, box.y + 30},
                     std::filesystem::path(*r.file).filename().string(), theme::k_text, 12);
  else
    pw::text_clipped(p, {box.x + 10, box.y, pick.left - 8, box.y + 30},
                     "Choose an exported mix (WAV, FLAC or MP3)", theme::k_text_faint, 12);
  ImGui::Dummy(ImVec2(w, 30));
  if (picked) {
    const std::string start = r.file ? std::filesystem::path(*r.file).parent_path().string() : std::string();
    const auto files = platform::choose_files("Choose a mix to share", "Audio",
                                              {"wav", "flac", "mp3", "aif", "aiff", "m4a", "ogg"}, start);
    // Without a chosen file the request stays as it is. A choice is applied before the title field
    // is drawn, so a title taken from the file name shows in the same frame.
    if (files && !files->empty()) choose_share_file(r, files->front());
  }
  space(6);
  pw::caps_label("TITLE");
  text_field("##share_title", r.title, k_title_limit, "What people see at the top of the page", w);
  space(6);
  pw::caps_label("YOUR NAME (OPTIONAL)");
  text_field("##share_name", r.name, k_name_limit, "Shown under the title", w);
  space(8);
  check_box("Let people download the original file", r.allow_download);
  if (job_running) {
    space(4);
    wrapped("Something else is still running. You can share as soon as it finishes.", 11.5f,
            theme::k_text_dim, w);
  }
  const DialogChoice c = confirm_buttons("Create link", widgets::ButtonStyle::primary,
                                         can_create_link(r, job_running, skip_file_check));
  ImGui::PopStyleVar();
  return c;
}

DialogChoice confirm_dialog_body(float width, std::string_view title, std::string_view message,
                                 std::string_view confirm_label) {
  // Narrower only on a screen too small for it, with 40 points spare on either side.
  const float w = std::min(width, ImGui::GetMainViewport()->WorkSize.x - 80);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
  wrapped(title, 16, rgb(0xff, 0xff, 0xff), w);
  space(6);
  wrapped(message, 12.5f, theme::k_text, w);
  // Always enabled: unlike sharing, this dialog takes no account of a running job.
  const DialogChoice c = confirm_buttons(confirm_label, widgets::ButtonStyle::danger, true);
  ImGui::PopStyleVar();
  return c;
}

}  // namespace app::cloud_ui
