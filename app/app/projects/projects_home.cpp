/*
 * Draws the projects home for one frame and returns at most one action for the caller to carry
 * out; nothing here opens, renames or trashes a project itself. The library list held in the
 * home's state is turned into two index lists, one for the cards at the top and one for the
 * scrolling rows below. Both index into that same library vector, so it must stay unchanged while
 * they are in use. Cards, row buttons and the shared entry menu write into one optional action,
 * where a later write replaces an earlier one. Sort, scroll and selection are written straight
 * back into the state and carry over to the next frame.
 */
#include "app/app/projects/projects_home.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/app/projects/welcome.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/projects/project_buttons.h"
#include "app/features/projects/project_pictures.h"
#include "app/features/views/shared_views.h"
#include "app/features/views/view_io.h"
#include "app/kit/views/view.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/library/paths.h"
#include "panels/widgets.h"
#include "ui/projects_model/project_texts.h"

namespace app::projects_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;
using panels::Vec2;

constexpr theme::Color k_home_white = theme::rgb(0xff, 0xff, 0xff);
constexpr theme::Color k_missing = theme::rgb(0xb3, 0x5b, 0x53);
constexpr theme::Color k_not_found = theme::rgb(0xc8, 0x7d, 0x78);
// Besides the layout, this height sets the wheel step and the scroll range. The row code has
// matching fixed offsets (centre at 28, picture from 8 to 48), so a new height means changing
// those too.
constexpr float k_row = 56.0f;

// The entry menu of a row: the same body from the "more" button and a right click. A chosen
// item replaces any action already asked for.
void recent_menu(const LibraryEntry& e, std::optional<firstrun::HomeAction>& action) {
  // The name is painted straight onto the draw list, which does not move the ImGui cursor. The
  // Dummy after it claims the space; without it the separator and items would land on top of the
  // name.
  pw::paint_text(widgets::painter(), pw::k_left_center, e.name, theme::k_text_dim,
                 {ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y + 7}, 10.5f);
  // The menu is at least 160 wide and grows with the name: a name 100 wide gives 160, one 220 wide
  // gives 220.
  ImGui::Dummy(ImVec2(std::max(160.0f, pw::text_width(e.name, 10.5f)), 14));
  ImGui::Separator();
  using K = firstrun::HomeAction::Kind;
  // With the file not found, only finding it again or dropping it from the list makes sense, so
  // the other items are left out.
  if (e.missing) {
    if (ImGui::MenuItem("Locate\u2026")) action = firstrun::HomeAction{K::Locate, e.path, std::nullopt, {}};
    if (ImGui::MenuItem("Remove from List"))
      action = firstrun::HomeAction{K::Forget, e.path, std::nullopt, {}};
    return;
  }
  if (ImGui::MenuItem("Open")) action = firstrun::HomeAction{K::Open, e.path, std::nullopt, {}};
  // Rename, Duplicate and Trash carry a copy of the whole entry in the action, while the other
  // kinds carry just the path.
  if (ImGui::MenuItem("Rename\u2026")) action = firstrun::HomeAction{K::Rename, e.path, std::nullopt, e};
  if (ImGui::MenuItem("Duplicate\u2026"))
    action = firstrun::HomeAction{K::Duplicate, e.path, std::nullopt, e};
  if (ImGui::MenuItem("Show in Folder")) action = firstrun::HomeAction{K::Reveal, e.path, std::nullopt, {}};
  ImGui::Separator();
  const std::string trash = std::string("Move to ") + projects_ui::k_trash + "\u2026";
  // An open project keeps the item visible but disabled, with the reason in its label. The joined
  // label is a temporary that lives until the end of the whole condition, so its c_str() stays
  // valid during the call.
  if (ImGui::MenuItem(e.open ? (trash + " (close it first)").c_str() : trash.c_str(), nullptr, false,
                      !e.open))
    action = firstrun::HomeAction{K::Trash, e.path, std::nullopt, e};
}

// The recent projects as cards with their pictures: a click opens one, a right click shows the
// entry menu.
void recent_cards(const std::vector<LibraryEntry>& lib, const std::vector<std::size_t>& cards, float x0,
                  float w, float y, std::optional<firstrun::HomeAction>& action) {
  ImDrawList* p = widgets::painter();
  pw::caps(p, pw::k_left_center, "RECENT", theme::k_text_faint, {x0, y + 8});
  const float n = static_cast<float>(cards.size());
  // The cards share the width equally after the 16-point gaps are taken out: with w = 1000 and 4
  // cards, (1000 - 48) / 4 = 238 each. The caller skips this function when there are no cards, so
  // n is at least 1.
  const float cw = (w - (n - 1) * 16) / n;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const LibraryEntry& e = lib[cards[i]];
    const float left = x0 + (cw + 16) * static_cast<float>(i), right = left + cw;
    const float top = y + 26, bottom = y + 232;
    // The path scopes the ids, so that "card" and "entry_menu" differ from one card to the next.
    ImGui::PushID(e.path.c_str());
    const widgets::Response card = widgets::sense("card", {left, top, right, bottom});
    p->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom),
                     theme::packed(card.hovered ? theme::k_bar : theme::k_panel), 7);
    widgets::hairline_outline(p, {left, top, right, bottom},
                              theme::packed(card.hovered ? theme::rgb(0x91, 0x70, 0x3e) : theme::k_divider),
                              7);
    projects_ui::project_thumbnail(p, {left + 10, top + 10, right - 10, top + 126}, e.thumbnail.get(), false);
    const float y1 = top + 146;
    float limit = right - 12;
    // The badge is drawn first because its measured left edge, less 8, is where the name must be
    // cut off.
    if (e.open) limit = pw::caps(p, pw::k_right_center, "OPEN", theme::k_accent, {right - 12, y1}).left - 8;
    pw::text_clipped(p, {left + 12, y1 - 9, limit, y1 + 9}, e.name, k_home_white, 14.0f);
    pw::paint_text(p, pw::k_left_center, e.when_label, theme::k_text_dim, {left + 12, y1 + 20}, 11.5f);
    pw::paint_text(p, pw::k_right_center, library::human_size(e.size_bytes), theme::k_text_faint,
                   {right - 12, y1 + 20}, 11.0f);
    pw::paint_text(p, pw::k_left_center, card_detail(e), theme::k_text_dim, {left + 12, y1 + 39}, 11.0f);
    if (card.clicked)
      action = firstrun::HomeAction{firstrun::HomeAction::Kind::Open, e.path, std::nullopt, {}};
    // OpenPopup and begin_popup have to run under the same pushed id, otherwise the menu opened
    // here would not be found below.
    if (card.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("entry_menu");
    if (::app::widgets::begin_popup("entry_menu")) {
      recent_menu(e, action);
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
}

}  // namespace

}  // namespace app::projects_ui

namespace app::firstrun {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;
using panels::Vec2;

}  // namespace

std::optional<HomeAction> projects_home(const views::ViewIo& io, projects_ui::HomeState& s,
                                        const views::Area& area) {
  io.requests.request_projects_list();
  ImDrawList* p = area.painter;
  const float avail = area.rect.width();
  const float w = projects_ui::content_width(avail);
  // Rounded down so that the centred column starts a whole number of points from the area's left
  // edge: 1301 available and 1200 used gives 50, not 50.5.
  const float x0 = area.rect.left + std::floor((avail - w) / 2);
  const float xr = x0 + w;
  const float top = area.rect.top;
  std::optional<HomeAction> action;

  // Until a list has arrived there is nothing to sort or scroll; this is a different state from an
  // arrived but empty list, which leads to the welcome screen.
  if (!s.library) {
    pw::paint_text(p, pw::k_left_center, "Reading the library\u2026", theme::k_text_dim, {x0, top + 60},
                   13.0f);
    return action;
  }
  const std::vector<projects_ui::LibraryEntry>& lib = *s.library;
  // No project at all, missing ones included: the welcome screen instead of the list.
  if (lib.empty()) return welcome_screen(io, s, area, x0, w, top);
  // Built before the sort control is handled, so a newly picked order shows from the next frame.
  const projects_ui::HomeLists lists = home_lists(lib, s.search, s.sort, w);

  pw::paint_text(p, pw::k_left_center, "Projects", projects_ui::k_home_white, {x0, top + 44}, 24.0f);
  pw::paint_text(p, pw::k_left_center, summary_line(lib, s.library_reply, io.shared.library_shown_as),
                 theme::k_text_dim, {x0 + 118, top + 47}, 12.0f);
  // Sort control: one segmented row.
  static const std::array<std::string, 3> k_sorts{"Recent", "Name", "Date created"};
  pw::caps(p, pw::k_right_center, "SORT", theme::k_text_faint, {xr - 238, top + 45});
  // A sort value other than name or date created is shown as "Recent", which keeps the index
  // passed to the control within its labels. The picked index is stored as the sort value itself,
  // so the order of the labels has to match the k_sort constants.
  const int current = s.sort == projects_ui::k_sort_name || s.sort == projects_ui::k_sort_created
                          ? s.sort
                          : projects_ui::k_sort_recent;
  if (const auto picked =
          inspector::panels::segmented("proj_sort", {xr - 228, top + 33, xr, top + 57}, k_sorts,
                                       static_cast<std::uint32_t>(current), theme::k_accent))
    s.sort = static_cast<int>(*picked);

  float y = top + 86;
  if (!lists.cards.empty()) {
    projects_ui::recent_cards(lib, lists.cards, x0, w, y, action);
    y += 240;
  }

  // The wheel scrolls the list under the header; the header stays.
  const float list_top = y + 56;
  const float list_height = projects_ui::k_row * static_cast<float>(lists.shown.size());
  // The list's height less the visible height, plus 20 points of room at the end. With 600
  // visible, 20 rows give 1120 - 600 + 20 = 540; 5 rows give a negative number, so 0 and no
  // scrolling.
  const float max_scroll = std::max(0.0f, list_height - (area.clip.bottom - list_top) + 20.0f);
  // ImGui reports a wheel turn away from the user as positive, hence the subtraction: it moves the
  // list back towards its start, one row per notch.
  if (ImGui::IsMouseHoveringRect(ImVec2(area.rect.left, list_top), ImVec2(area.rect.right, area.clip.bottom)))
    s.scroll -= ImGui::GetIO().MouseWheel * projects_ui::k_row;
  // Clamped on each frame that reaches here, not just after a wheel turn, because a narrower
  // search or a taller window can shrink the range under the stored position.
  s.scroll = std::clamp(s.scroll, 0.0f, max_scroll);

  const std::string caption = projects_ui::list_caption(s.search);
  // The caption's measured right edge places the count beside it, whatever the caption's length.
  const Rect cr = pw::caps(p, pw::k_left_center, caption, theme::k_text_faint, {x0, y + 8});
  pw::paint_text(p, pw::k_left_center, std::to_string(lists.shown.size()), theme::k_text_faint,
                 {cr.right + 8, y + 8}, 10.0f);
  // Left edge of the value columns. Headings and row values both add the offsets in k_columns to
  // it, and names are clipped 18 points before it.
  const float xm = xr - 664;
  static const std::pair<const char*, float> k_columns[] = {{"MODIFIED", 0}, {"LENGTH", 132}, {"TEMPO", 198},
                                                            {"KEY", 274},    {"TRACKS", 356}, {"RATE", 414},
                                                            {"SIZE", 484}};
  pw::caps(p, pw::k_left_center, "NAME", theme::k_text_faint, {x0 + 164, y + 41});
  for (const auto& [name, dx] : k_columns)
    pw::caps(p, pw::k_left_center, name, theme::k_text_faint, {xm + dx, y + 41});
  p->AddLine(ImVec2(x0, widgets::hairline_at(y + 56)), ImVec2(xr, widgets::hairline_at(y + 56)),
             theme::packed(theme::k_divider));
  // The action is returned rather than nothing, since a card above may already have set it.
  if (lists.shown.empty()) {
    pw::paint_text(p, pw::k_left_center, projects_ui::no_match_text(s.search), theme::k_text_dim,
                   {x0, y + 84}, 12.5f);
    return action;
  }

  for (std::size_t i = 0; i < lists.shown.size(); ++i) {
    const projects_ui::LibraryEntry& e = lib[lists.shown[i]];
    const float ry = y + 56 + projects_ui::k_row * static_cast<float>(i) - s.scroll;
    // A row whose top has passed under the header is dropped whole, so it cannot paint over the
    // column heads. Scrolled by 30, the first row starts 30 above list_top and is skipped, while
    // the second starts 26 below it and is drawn.
    if (ry > area.clip.bottom || ry < list_top) continue;
    const float cy = ry + 28;
    ImGui::PushID(e.path.c_str());
    const float rule =
        widgets::hairline_at(ry + projects_ui::k_row);  // the scroll may leave the row between pixels
    p->AddLine(ImVec2(x0, rule), ImVec2(xr, rule), theme::packed(theme::rgb(0x22, 0x24, 0x28)));
    // A missing entry offers its two actions as buttons and leaves the loop early, so it cannot be
    // selected, opened or given the entry menu from this list.
    if (e.missing) {
      p->AddRectFilled(ImVec2(x0, ry + 8), ImVec2(x0 + 148, ry + 48),
                       theme::packed(theme::rgb(0x0d, 0x0e, 0x10)), 4);
      pw::caps(p, pw::k_center, "MISSING", projects_ui::k_missing, {x0 + 74, ry + 28});
      widgets::hairline_outline(p, {x0, ry + 8, x0 + 148, ry + 48}, theme::packed(theme::k_line), 4);
      widgets::hairline_outline(p, {x0 - 1, ry + 7, x0 + 149, ry + 49},
                                theme::packed(theme::rgb(0x26, 0x29, 0x2e)), 5);
      pw::text_clipped(p, {x0 + 164, cy - 17, xm - 18, cy + 1}, e.name, theme::k_text_dim, 13.5f);
      pw::text_clipped(p, {x0 + 164, cy + 3, xr - 230, cy + 17},
                       "Not found at " + projects_ui::tilde_path(e.path, io.shared.library_shown_as),
                       projects_ui::k_not_found, 11.0f);
      using K = HomeAction::Kind;
      // Laid out from the right: this button's returned rectangle tells where the one to its left
      // must end.
      const widgets::Response forget =
          project_button(xr, cy, 26, "forget" + e.path, "Remove from List", projects_ui::k_ghost);
      if (forget.clicked) action = HomeAction{K::Forget, e.path, std::nullopt, {}};
      if (project_button(forget.rect.left - 8, cy, 26, "locate" + e.path, "Locate\u2026",
                         projects_ui::k_secondary)
              .clicked)
        action = HomeAction{K::Locate, e.path, std::nullopt, {}};
      // The continue skips the PopID at the end of the loop, so the id has to be popped here as
      // well.
      ImGui::PopID();
      continue;
    }
    // The Open button is sensed before the row under it, so that it takes its own clicks.
    const bool selected = s.selected == e.path;
    // Tested from the mouse position instead of the row's own response, which is sensed only
    // later. It also stays true while the pointer is on a button inside the row, so the Open
    // button does not vanish when approached. The clip test leaves out the part of a row beyond
    // the visible area.
    const bool over = ImGui::IsMouseHoveringRect(ImVec2(x0, ry), ImVec2(xr, ry + projects_ui::k_row)) &&
                      area.clip.contains({ImGui::GetMousePos().x, ImGui::GetMousePos().y});
    if (selected || over)
      p->AddRectFilled(ImVec2(x0 - 8, ry), ImVec2(xr + 8, ry + projects_ui::k_row),
                       theme::packed(selected ? theme::k_bar : theme::k_panel), 4);
    // The buttons are sensed before the row under them, so that they take their own clicks.
    bool open_clicked = false;
    if (selected || over)
      open_clicked =
          project_button(xr - 36, cy, 26, "open" + e.path, "Open", projects_ui::k_secondary).clicked;
    // Sensed for unselected rows too, as its dots are always drawn; only the plate behind them
    // depends on selection or hover.
    const widgets::Response more = widgets::sense("more", {xr - 30, cy - 13, xr, cy + 13});
    if (selected || over || more.hovered) {
      p->AddRectFilled(
          ImVec2(xr - 30, cy - 13), ImVec2(xr, cy + 13),
          theme::packed(more.hovered ? theme::rgb(0x36, 0x3b, 0x42) : theme::rgb(0x2a, 0x2e, 0x33)), 4);
      widgets::hairline_outline(p, {xr - 30, cy - 13, xr, cy + 13}, theme::packed(theme::k_line), 4);
    }
    for (const float dx : {-4.5f, 0.0f, 4.5f})
      p->AddCircleFilled(
          ImVec2(xr - 15 + dx, cy), 1.3f,
          theme::packed(selected || over ? theme::rgb(0xd9, 0xdc, 0xe1) : theme::k_text_faint));
    // The button and the right click below open the same popup id, so a single begin_popup serves
    // both.
    if (more.clicked) ImGui::OpenPopup("entry_menu");
    const widgets::Response row = widgets::sense("row", {x0, ry, xr, ry + projects_ui::k_row});
    if (selected)
      p->AddRectFilled(ImVec2(x0 - 8, ry + 8), ImVec2(x0 - 6, ry + 48), theme::packed(theme::k_accent), 1);
    projects_ui::project_thumbnail(p, {x0, ry + 8, x0 + 148, ry + 48}, e.thumbnail.get(), false);
    float name_right = xm - 18;
    if (e.open) {
      // As on the cards, the badge comes first and the name gets the room left of it.
      const Rect b = pw::caps(p, pw::k_right_center, "OPEN", theme::k_accent, {name_right, cy - 8});
      name_right = b.left - 8;
    }
    pw::text_clipped(p, {x0 + 164, cy - 17, name_right, cy + 1}, e.name,
                     selected || over ? projects_ui::k_home_white : theme::k_text, 13.5f);
    pw::text_clipped(p, {x0 + 164, cy + 3, xm - 18, cy + 17},
                     projects_ui::tilde_path(e.path, io.shared.library_shown_as), theme::k_text_faint, 10.5f);
    // The order must follow k_columns, because the loop below pairs value and offset by index.
    const std::string cols[] = {e.when_label,
                                projects_ui::format_length(e.length_s),
                                projects_ui::tempo_text(e.bpm),
                                projects_ui::key_text(e.key, e.scale),
                                std::to_string(e.tracks),
                                projects_ui::rate_text(e.sample_rate),
                                library::human_size(e.size_bytes)};
    for (std::size_t c = 0; c < std::size(cols); ++c)
      pw::paint_text(p, pw::k_left_center, cols[c], theme::k_text_dim, {xm + k_columns[c].second, cy}, 12.0f);
    if (open_clicked) action = HomeAction{HomeAction::Kind::Open, e.path, std::nullopt, {}};
    // The path is kept rather than the row number, so the selection stays with its project when
    // sorting or searching moves the rows. The highlight was already decided above and follows on
    // the next frame.
    if (row.clicked) s.selected = e.path;
    if (row.double_clicked) action = HomeAction{HomeAction::Kind::Open, e.path, std::nullopt, {}};
    if (row.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("entry_menu");
    if (::app::widgets::begin_popup("entry_menu")) {
      projects_ui::recent_menu(e, action);
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
  return action;
}

}  // namespace app::firstrun
