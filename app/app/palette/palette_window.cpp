/*
 * Builds the palette afresh each frame while it is open: entries from the query, then a highlight
 * clamped to them, then the card, field and rows. Drawing only reports a click or a press outside,
 * and palette_window acts on that once the toolkit window is finished. PaletteState carries the
 * query, highlight and one-shot focus and scroll requests from frame to frame, shared with the key
 * handling.
 */
#include "app/app/palette/palette_window.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "app/app/palette/choose.h"
#include "app/app/palette/palette_state.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/widgets.h"
#include "panels/theme.h"
#include "ui/actions/entries.h"

namespace app::palette {
namespace {

namespace theme = panels::theme;

constexpr float k_row = 38, k_header = 52, k_footer = 33;
constexpr std::size_t k_visible = 10;
constexpr theme::Color k_fill = theme::rgb(0x24, 0x27, 0x2c), k_outline = theme::rgb(0x3a, 0x3f, 0x46),
                       k_hover = theme::rgb(0x23, 0x26, 0x2a), k_highlight = theme::rgb(0x33, 0x2c, 0x1f),
                       k_unavailable = theme::rgb(0x4a, 0x4f, 0x57);

using ::app::widgets::col;

// The extent of one line of `text` at `size` points in the interface face.
ImVec2 text_size(const std::string& text, float size) {
  // No maximum width and a wrap width of 0, so a long label is measured in full and cut only when
  // it is drawn.
  return ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
}

}  // namespace

widgets::Icon entry_icon(const PaletteEntry& entry) {
  if (entry.target.kind == PaletteTarget::Kind::sound)
    return widgets::icon_for_item(entry.icon, entry.target.id);
  return widgets::icon_named(entry.icon);
}

// An empty list keeps one row's height for its message: 0 or 1 rows give 52 + 1 + 33 + 38 = 124, 3
// give 200, and 10 or more give 466. command_palette applies the same clamp to its list, so the
// two must change together.
float palette_height(std::size_t rows) {
  return k_header + 1 + k_footer +
         k_row * static_cast<float>(std::max<std::size_t>(1, std::min(rows, k_visible)));
}

// Each row is an invisible button that takes the click and advances the cursor, with the visuals
// painted over it through the draw list. The result points into `entries`, or is null without a
// click, so the vector must outlive its use.
const PaletteEntry* palette_rows(const std::vector<PaletteEntry>& entries, PaletteState& state, float w) {
  // Rows abut, k_row apart, so a list of up to k_visible rows fits its height whole.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  ImDrawList* lp = ImGui::GetWindowDrawList();
  const PaletteEntry* clicked = nullptr;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PaletteEntry& e = entries[i];
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // All the buttons are called "row"; the index keeps their ids apart, even for entries with
    // equal labels.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::InvisibleButton("row", ImVec2(w, k_row))) clicked = &e;
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    const bool high = i == state.highlight;
    // SetScrollHereY refers to the item just submitted, so this has to follow the row's button.
    // The request is cleared once served; otherwise the list would jump back to the highlight each
    // frame and could not be scrolled by hand.
    if (high && state.scroll_request) {
      ImGui::SetScrollHereY();
      state.scroll_request = false;
    }
    if (high || hovered)
      lp->AddRectFilled(ImVec2(at.x + 6, at.y + 1), ImVec2(at.x + w - 6, at.y + k_row - 1),
                        col(high ? k_highlight : k_hover), 5);
    const float cy = at.y + k_row / 2;
    widgets::paint_icon(lp, static_cast<int>(entry_icon(e)), {at.x + 18, cy - 9, at.x + 36, cy + 9},
                        e.reason ? k_unavailable
                        : high   ? theme::k_accent
                                 : theme::k_text_dim);
    // The label may run up to 16 points from the right edge, or to 11 points before the key caps
    // when the entry has keys.
    const float title_end =
        e.keys.empty() ? at.x + w - 16 : widgets::key_caps(e.keys, at.x + w - 16, cy) - 11;
    const ImVec4 clip(at.x, at.y, title_end, at.y + k_row);
    const ImVec2 ts = text_size(e.label, 13);
    lp->AddText(ImGui::GetFont(), 13, ImVec2(at.x + 46, cy - ts.y / 2),
                col(e.reason ? theme::k_text_faint : theme::k_text), e.label.c_str(), nullptr, 0, &clip);
    const float second = at.x + 46 + ts.x + 12;
    // The group is left out unless more than 40 points remain for it. In a 660 point row without
    // keys the title ends at 644, so a label narrower than 546 points (46 + 546 + 12 = 604) still
    // gets its group.
    if (second < title_end - 40) {
      const std::string sub = e.reason ? e.group + " \u00b7 " + *e.reason : e.group;
      lp->AddText(ImGui::GetFont(), 11, ImVec2(second, cy - text_size(sub, 11).y / 2),
                  col(theme::k_text_faint), sub.c_str(), nullptr, 0, &clip);
    }
  }
  ImGui::PopStyleVar();
  return clicked;
}

PaletteChoice command_palette(panels::Rect area, float t, PaletteState& state,
                              const std::vector<PaletteEntry>& entries) {
  PaletteChoice out;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float l = area.left, top = area.top, r = area.right, w = area.width(), h = area.height();
  ImDrawList* p = ImGui::GetWindowDrawList();
  // The veil over the whole window, the card's shadow, fill and outline.
  p->PushClipRectFullScreen();
  // The full-screen clip is needed because the window's own would confine the veil to the card.
  // Its alpha follows the animation: 53 at t = 0.5 and 106 when fully open.
  p->AddRectFilled(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y),
                   col(theme::rgb(0, 0, 0), static_cast<int>(std::lround(132 * 0.8f * t))));
  ::app::widgets::popup_card(p, l, top, r, h, k_fill, k_outline);
  p->PopClipRect();

  // Header: the search field.
  widgets::paint_icon(p, static_cast<int>(widgets::Icon::Search), {l + 16, top + 16, l + 36, top + 36},
                      theme::k_text_dim);
  ImGui::SetCursorScreenPos(ImVec2(l + 46, top + 16));
  ImGui::SetNextItemWidth(r - 16 - (l + 46));
  // The field takes the keyboard back whenever no item is active, so typing goes to the query.
  // While a row is held down it is the active item, and the focus is left alone so that the click
  // can complete. The call applies to the next widget, so the field must follow it.
  if (state.focus_request || !ImGui::IsAnyItemActive()) {
    ImGui::SetKeyboardFocusHere();
    state.focus_request = false;
  }
  // The field edits at most 511 bytes plus the terminator; snprintf cuts a longer query, and
  // state.query changes only on an edit.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%s", state.query.c_str());
  // The field types at 15 points; its hint is in the muted text colour.
  ImGui::SetWindowFontScale(15.0f / std::max(ImGui::GetFont()->FontSize, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, col(theme::k_text_faint));
  const bool edited = ImGui::InputTextWithHint(
      "##palette_query", "Run an action, add a sound, find a track\u2026 or just say what you want", buf,
      sizeof buf);
  ImGui::PopStyleColor();
  ImGui::SetWindowFontScale(1.0f);
  // The entries drawn below were built for the old query; the new one takes effect next frame,
  // starting from the first row.
  if (edited) {
    state.query = buf;
    state.highlight = 0;
    state.scroll_request = true;
  }
  // The separators on whole pixel rows: the card's top follows the window height and the slide.
  const float header_line = widgets::hairline_at(top + k_header);
  p->AddLine(ImVec2(l, header_line), ImVec2(r, header_line), col(theme::k_line));

  // List.
  const float list_top = top + k_header + 1;
  const float list_h =
      k_row * static_cast<float>(std::max<std::size_t>(1, std::min(entries.size(), k_visible)));
  if (entries.empty()) {
    panels::widgets::paint_text(p, panels::widgets::k_center,
                                "Nothing matches. Keep typing to ask the assistant instead.",
                                theme::k_text_faint, {l + w / 2, list_top + list_h / 2}, 12);
  } else {
    ImGui::SetCursorScreenPos(ImVec2(l, list_top));
    // The rows scroll inside this child, so the header and footer stay put when there are more
    // than 10.
    ImGui::BeginChild("palette_list", ImVec2(w, list_h), false);
    out.chosen = palette_rows(entries, state, w);
    ImGui::EndChild();
  }
  const float list_bottom = list_top + list_h;
  const float list_line = widgets::hairline_at(list_bottom);
  p->AddLine(ImVec2(l, list_line), ImVec2(r, list_line), col(theme::k_line));

  // Footer: key hints and the count, in the 33 points under the list's bottom line.
  const float fy = list_bottom + k_footer / 2;
  float x = l + 16;
  for (const auto& [keys, verb] :
       {std::pair<std::vector<std::string>, const char*>{{"\u2191", "\u2193"}, "move"},
        {{"Return"}, "run"},
        {{"Esc"}, "close"}}) {
    for (const std::string& k : keys) x = widgets::tag_pill({x, fy}, k, false).right + 3;
    x += 2;
    x = panels::widgets::paint_text(p, panels::widgets::k_left_center, verb, theme::k_text_faint, {x, fy}, 11)
            .right +
        14;
  }
  const std::string count = std::to_string(entries.size()) + (entries.size() == 1 ? " result" : " results");
  panels::widgets::paint_text(p, panels::widgets::k_right_center, count, theme::k_text_faint, {r - 16, fy},
                              11);

  // The last argument turns off clipping to the current clip rectangle, so the test is made
  // against the whole card.
  out.close = ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
              !ImGui::IsMouseHoveringRect(ImVec2(l, top), ImVec2(r, top + h), false);
  return out;
}

void palette_window(const views::ViewIo& io, PaletteState& state) {
  // It opens in 0.14 s, sliding 8 points down into place as the veil darkens.
  const float t = widgets::animate_bool("palette_anim", state.open, 0.14f);
  // animate_bool is called before this return so that it is told of the closed state too. Closing
  // is immediate, with no fade.
  if (!state.open) return;
  if (t < 1) io.sink.request_repaint();
  const float rise = 1 - t;
  const std::vector<PaletteEntry> entries = palette_actions(io, state);
  // An empty list is handled apart because size() - 1 would wrap to a huge index.
  if (entries.empty())
    state.highlight = 0;
  else
    state.highlight = std::min(state.highlight, entries.size() - 1);

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float cw = vp->WorkSize.x, ch = vp->WorkSize.y;
  const float w = std::min(cw - 80, 660.0f), h = palette_height(entries.size());
  // The top sits at 16% of the height but at least 70 points down: 144 for a height of 900, 70 for
  // 400. The slide is cubic, so at t = 0.5 only 1 of the 8 points is left.
  const float l = vp->WorkPos.x + (cw - w) / 2,
              top = vp->WorkPos.y + std::max(0.16f * ch, 70.0f) - 8 * rise * rise * rise;

  ImGui::SetNextWindowPos(ImVec2(l, top));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::SetNextWindowFocus();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 9);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  // The toolkit's backgrounds are transparent because command_palette paints the card itself. The
  // three colours and three style variables pushed here must match the pop counts after End.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, col(k_fill));
  ImGui::Begin("palette_area", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoScrollWithMouse);
  const PaletteChoice choice = command_palette({l, top, l + w, top + h}, t, state, entries);
  ImGui::End();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);

  // A chosen row wins over a close request. Acting only now means the request runs with the window
  // ended and the style stacks restored.
  if (choice.chosen != nullptr) {
    const PaletteEntry chosen = *choice.chosen;
    choose_entry(io, state, chosen);
  } else if (choice.close) {
    state.open = false;
  }
}

}  // namespace app::palette
