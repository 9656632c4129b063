/*
 * Provides the input side of the feedback form: an e-mail row and a message field that edit the
 * caller's strings in place and report whether they changed this frame. Both limit their text
 * twice, through an edit callback while typing and through keep_chars on the resulting string. The
 * address check only steers the outline colour here and blocks no input. Reading the last crash is
 * independent of the drawing and yields either report text or nothing.
 */
#include "app/features/feedback/feedback_fields.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/kit/views/dark_field.h"
#include "engine/util/json_depth.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/view_calc/crash_summary.h"

namespace app::feedback_ui {
namespace {

ImVec4 fields_colour(int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }

}  // namespace

bool email_malformed(std::string_view email) {
  // Trimmed as the request trims it; a blank of any script inside still marks it wrong.
  const std::string_view t = util::unicode_trim(email);
  // The address is optional, so an empty or all-blank one is not an error.
  if (t.empty()) return false;
  const auto at = t.find('@');
  // The limit of 254 counts UTF-8 bytes, not characters.
  if (at == std::string_view::npos || at == 0 || t.size() > 254) return true;
  const std::string_view domain = t.substr(at + 1);
  if (domain.find('.') == std::string_view::npos || domain.front() == '.' || t.back() == '.') return true;
  // Walks code points rather than bytes, so that control characters from 0x7f to 0x9f and
  // non-ASCII blanks are recognised in their multi-byte form.
  for (std::size_t pos = 0; pos < t.size();) {
    const char32_t c = util::next_code_point(t, pos);
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || util::is_white_space(c) || c == ',' || c == ';' || c == '<' ||
        c == '>' || c == '"')
      return true;
  }
  // The domain starts after the first @, so a second one anywhere in the address ends up here.
  return domain.find('@') != std::string_view::npos;
}

// Counts code points and cuts on their boundary, so no multi-byte character is split: "aéb" is 4
// bytes, and keeping 2 characters moves pos to 1, then 3, and resizes to 3 bytes. Shorter text is
// left untouched.
void keep_chars(std::string& text, std::size_t chars) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < chars && pos < text.size(); ++n) util::next_code_point(text, pos);
  if (pos < text.size()) text.resize(pos);
}

std::optional<std::string> read_last_crash(const std::filesystem::path& path,
                                           std::filesystem::file_time_type now) {
  std::error_code ec;
  const auto modified = std::filesystem::last_write_time(path, ec);
  // Accepts a file up to 14 days old (1,209,600 seconds) and refuses one dated after `now`. A
  // missing file arrives here through `ec` instead of as an exception.
  if (ec || modified > now || now - modified > std::chrono::seconds(1'209'600)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  const nlohmann::json record = util::read_json(text.str());
  if (record.is_discarded()) return std::nullopt;
  return app::crash_report_text(record);
}

namespace {

// The framed e-mail field itself, red-outlined while the address looks wrong; whether it
// changed this frame.
bool email_field(std::string& email, bool sending) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 6));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, fields_colour(0x12, 0x13, 0x15));
  // Judged before the input runs, so the outline follows an edit one frame later.
  ImGui::PushStyleColor(ImGuiCol_Border, email_malformed(email) ? fields_colour(0x98, 0x53, 0x4e)
                                                                : fields_colour(0x2c, 0x30, 0x35));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, fields_colour(0x6e, 0x75, 0x7f));
  ImGui::BeginDisabled(sending);
  ImGui::SetNextItemWidth(-1);
  const bool changed = ImGui::InputTextWithHint("##fb_email", "Optional, only if you want a reply", &email,
                                                ImGuiInputTextFlags_CallbackEdit, &views::keep_to_chars,
                                                const_cast<std::size_t*>(&k_email_max_chars));
  ImGui::EndDisabled();
  // Both counts must match the three colours and three style variables pushed above, or the style
  // stack leaks into later widgets.
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
  return changed;
}

}  // namespace

bool email_row(std::string& email, bool sending) {
  // Only the horizontal gap between label and field is replaced; the vertical spacing keeps the
  // current style's value.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, ImGui::GetStyle().ItemSpacing.y));
  bool changed = false;
  {
    const views::TextSizeScope size(12.5f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(44, 30));
    // Centres the label in the 30-high row: a font size of 12 puts it 9 below the top.
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x, at.y + (30 - ImGui::GetFontSize()) / 2),
                                        ImGui::GetColorU32(fields_colour(0x9a, 0xa0, 0xa9)), "Email");
    ImGui::SameLine();
    changed = email_field(email, sending);
  }
  ImGui::PopStyleVar();
  if (changed) keep_chars(email, k_email_max_chars);
  return changed;
}

bool message_field(std::string& message, std::string_view hint, bool sending, bool& focus_request) {
  const views::TextSizeScope size(13);
  // The focus call applies to the next widget, so it has to precede the field. Clearing the
  // caller's flag makes it a single request instead of one that grabs focus every frame.
  if (focus_request) {
    ImGui::SetKeyboardFocusHere();
    focus_request = false;
  }
  // Taken before the field moves the cursor, because the text drawn over it later needs the
  // field's top left corner.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float height = ImGui::GetTextLineHeight() * 7 + ImGui::GetStyle().FramePadding.y * 2;
  // The toolkit's multi-line field neither wraps nor draws a hint: while it is not being typed
  // in, its own text is hidden and the text is drawn wrapped (or the hint) in its place.
  const bool editing = ImGui::GetActiveID() == ImGui::GetID("##fb_message");
  if (!editing) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0, 0, 0, 0));
  ImGui::BeginDisabled(sending);
  const bool changed = ImGui::InputTextMultiline("##fb_message", &message, ImVec2(-1, height),
                                                 ImGuiInputTextFlags_CallbackEdit, &views::keep_to_chars,
                                                 const_cast<std::size_t*>(&k_message_max_chars));
  ImGui::EndDisabled();
  if (!editing) ImGui::PopStyleColor();
  if (changed) keep_chars(message, k_message_max_chars);
  if (editing) return changed;
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const ImVec2 end = ImGui::GetItemRectMax();
  ImDrawList* p = ImGui::GetWindowDrawList();
  // The inset of 1 keeps the text off the field's border, and wrapped lines beyond the field's
  // height are cut off.
  p->PushClipRect(ImVec2(at.x + 1, at.y + 1), ImVec2(end.x - 1, end.y - 1), true);
  const bool empty = message.empty();
  // The wrap width leaves the padding free on both sides: a field 300 wide with a padding of 8
  // wraps at 284.
  panels::widgets::paint_wrapped_text(p, empty ? hint : std::string_view(message),
                                      empty ? panels::theme::k_text_faint : panels::theme::k_text,
                                      {at.x + pad.x, at.y + pad.y}, end.x - at.x - 2 * pad.x, 13);
  p->PopClipRect();
  return changed;
}

}  // namespace app::feedback_ui
