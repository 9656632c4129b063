/*
 * Draws the open device picker and carries out what the user picks in it. Each frame picker_popup
 * takes the target out of its slot, builds rows from the sound list, and lets the list and the
 * footer record requests in an Outcome; it acts on these after the window has ended. The target
 * goes back into the slot only if the picker stays open. Keys arrive through picker_key as changes
 * to the target that the next frame reads. A chosen entry goes to choose_entry, which sends the
 * command and leaves selecting the new device to the reply.
 */
#include "app/features/picker/picker_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/features/views/shared_views.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/usage.h"
#include "app/kit/layout/layout_rules.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/search_box.h"
#include "app/kit/widgets/widgets.h"
#include "engine/util/cmd_result.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/picker_model.h"
#include "ui/actions/scan_status.h"
#include "ui/actions/sound_entry.h"

namespace app::picker {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;
using sounds_ui::SoundEntry;
using widgets::ButtonStyle;

constexpr float k_header_row = 24, k_card_row = 96, k_entry_row = 27;
constexpr theme::Color k_fill = theme::rgb(0x24, 0x27, 0x2c), k_outline = theme::rgb(0x3a, 0x3f, 0x46),
                       k_hover = theme::rgb(0x23, 0x26, 0x2a), k_highlight = theme::rgb(0x33, 0x2c, 0x1f),
                       k_card = theme::rgb(0x20, 0x23, 0x27), k_card_line = theme::rgb(0x2c, 0x30, 0x35),
                       k_name = theme::rgb(0xcc, 0xd0, 0xd6);
constexpr int k_icon_plug = 52, k_icon_star = 30, k_icon_star_outline = 29;

using ::app::widgets::col;

// All plugins share one icon; any other sound gets its icon from its kind and id.
int icon_for(const SoundEntry& e) {
  if (is_plugin(e)) return k_icon_plug;
  return static_cast<int>(widgets::icon_for_item(e.kind, e.id));
}

// What the popup asks for this frame.
struct Outcome {
  std::optional<std::pair<std::string, bool>> star;  // id, new value
  // A copy of the entry, set by a click on a row or, after the window has ended, by Enter.
  std::optional<SoundEntry> chosen;
  bool scan = false;
  bool show_skipped = false;
  bool close = false;
};

// The plugin scan as the popup shows it this frame.
struct ScanView {
  const PluginScanStatus* status = nullptr;  // none before the first answer
  bool running = false;
};

// Draws one of three footers, in this order of priority: the progress of a running scan, the
// question before a scan, or the status line with its buttons. The caller computes `fh` from the
// same two conditions, so a new footer state must be added to that height as well.
void draw_footer(const views::ViewIo& io, const ScanView& scan, PickerTarget& t, Outcome& out, ImDrawList* p,
                 float l, float top, float w, float h, float fh) {
  const PluginScanStatus* st = scan.status;
  const float f = top + h - fh, r = l + w, b = top + h;
  if (scan.running) {
    ::panels::widgets::paint_text(p, pw::k_left_center, scan_progress_line(st), theme::k_text,
                                  {l + 14, f + 17}, 11, 510);
    pw::text_clipped(p, {l + 14, f + 27, r - 14, f + 45}, scan_file_line(st), theme::k_text_dim, 10.5f);
    p->AddRectFilled(ImVec2(l + 14, b - 18), ImVec2(r - 14, b - 14), col(theme::k_line), 2);
    // The bar keeps 14 points free on each side. With `w` at 428 and a fraction of 0.5 the filled
    // part is 200 points wide.
    const float fill = (w - 28) * scan_fraction(st, io.snap.frame_time);
    p->AddRectFilled(ImVec2(l + 14, b - 18), ImVec2(l + 14 + fill, b - 14), col(theme::k_accent), 2);
    // Asks for another frame so the progress keeps moving while there is no input.
    io.sink.request_repaint();
    return;
  }
  if (t.confirm_scan) {
    pw::paint_text(p, pw::k_left_top,
                   "Scanning opens every VST3 and AU on this computer once. Plugins that check a licence may "
                   "show their own windows.",
                   theme::k_text_dim, {l + 14, f + 8}, 10.5f, theme::Face::regular, w - 28);
    if (widgets::btn("scan_go", {r - 14 - 84, b - 30, r - 14, b - 8}, "Scan now", widgets::k_no_icon,
                     ButtonStyle::primary)
            .clicked) {
      // The request is only recorded here; picker_popup starts the scan once the window has ended.
      // Clearing the flag takes the question away in the next frame.
      out.scan = true;
      t.confirm_scan = false;
    }
    if (widgets::btn("scan_no", {r - 14 - 84 - 6 - 60, b - 30, r - 14 - 84 - 6, b - 8}, "Cancel",
                     widgets::k_no_icon, ButtonStyle::ghost)
            .clicked)
      t.confirm_scan = false;
    return;
  }
  const std::string line = scan_status_line(st);
  // The painted rectangle is kept because the "skipped" button is placed 8 points after the end of
  // the text, whose length varies.
  const Rect lr = pw::paint_text(p, pw::k_left_center, line, theme::k_text_dim, {l + 14, f + 17}, 11);
  if (const std::size_t skipped = skipped_count(st); skipped > 0) {
    const widgets::Response s =
        widgets::btn("skipped", {lr.right + 8, f + 7, lr.right + 8 + 74, f + 27},
                     std::to_string(skipped) + " skipped", widgets::k_no_icon, ButtonStyle::ghost);
    widgets::hover_text(
        s,
        "Skipped plugins\nFiles that crashed or did not answer during the scan. The Plugins tab "
        "lists them with the reason and a way to try each again.");
    if (s.clicked) out.show_skipped = true;
  }
  const bool available = hosting_available(st);
  const widgets::Response s = widgets::btn("scan", {r - 14 - 62, f + 6, r - 14, f + 28}, "Scan\u2026",
                                           widgets::k_no_icon, ButtonStyle::secondary, available);
  widgets::hover_text(
      s,
      "Scan for plugins\nLook for new or changed VST3 and AU plugins. Plugins that check a licence "
      "may open their own windows.");
  // Does not scan yet, but switches the footer to the question. The change shows in the next
  // frame, when the footer height is computed again.
  if (s.clicked && available) t.confirm_scan = true;
}

// Lays out every row, visible or not, so the child window knows its full scroll height. `high` is
// an index into `rows`, not into `entries`. `rows` must have been built from this same `entries`,
// since each entry row refers to it by index.
void picker_list_rows(const ScanView& scan, PickerTarget& t, const std::vector<PickerRow>& rows,
                      const std::vector<SoundEntry>& entries, std::optional<std::size_t> high, Outcome& out,
                      float w) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  ImGui::Dummy(ImVec2(w, 4));
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PickerRow& row = rows[i];
    const float rh = row.kind == PickerRow::Kind::Header          ? k_header_row
                     : row.kind == PickerRow::Kind::NoPluginsCard ? k_card_row
                                                                  : k_entry_row;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Reserves the row's height before its kind is looked at, so each `continue` below leaves the
    // next row at the right place.
    ImGui::Dummy(ImVec2(w, rh));
    const Rect rr{at.x, at.y, at.x + w, at.y + rh};
    if (row.kind == PickerRow::Kind::Header) {
      if (ImGui::IsRectVisible(ImVec2(rr.left, rr.top), ImVec2(rr.right, rr.bottom)))
        pw::caps(p, pw::k_left_center, row.text, theme::k_text_faint, {rr.left + 14, rr.bottom - 8});
      continue;
    }
    if (row.kind == PickerRow::Kind::NoPluginsCard) {
      const Rect c{rr.left + 12, rr.top + 4, rr.right - 12, rr.bottom - 4};
      p->AddRectFilled(ImVec2(c.left, c.top), ImVec2(c.right, c.bottom), col(k_card), 5);
      widgets::hairline_outline(p, c, col(k_card_line), 5);
      ::panels::widgets::paint_text(
          p, pw::k_left_center,
          scan_ever_ran(scan.status) ? "No plugins of this kind were found" : "No plugins scanned yet",
          theme::k_text, {c.left + 12, c.top + 16}, 12, 510);
      // The card's second sentence (licence windows while scanning) would need a third line here
      // and run under the button; the confirmation before a scan says it instead.
      pw::paint_text(p, pw::k_left_top, "Tembrix looks for VST3 and AU plugins only when you ask.",
                     theme::k_text_dim, {c.left + 12, c.top + 27}, 10.5f);
      // While a scan runs the button is disabled and a click on it is ignored as well, so the card
      // cannot ask for a second scan.
      const bool running = scan.running;
      if (widgets::btn("cta_scan", {c.left + 12, c.bottom - 30, c.left + 12 + 126, c.bottom - 8},
                       running ? "Scanning\u2026" : "Scan for plugins", widgets::k_no_icon,
                       ButtonStyle::primary, !running)
              .clicked &&
          !running)
        out.scan = true;
      continue;
    }
    const SoundEntry& e = entries[row.entry];
    // Every row uses the name "row", so the index is pushed to give each its own ImGui id.
    ImGui::PushID(static_cast<int>(i));
    const widgets::Response r = widgets::sense("row", rr);
    ImGui::PopID();
    const bool is_high = high && *high == i;
    if (is_high && t.scroll_to_highlight) {
      // Turns the row's screen position into a position in the scrolled content. Example: window
      // top 100, scroll 50 and row top 400 give y 350. In a view 300 high the row with its margin
      // ends at 350 + 27 + 30 = 407, past 350, so the scroll becomes 107 and the row sits 30
      // points above the bottom edge.
      const float y = rr.top - ImGui::GetWindowPos().y + ImGui::GetScrollY();
      const float view = ImGui::GetWindowHeight();
      if (y - 30 < ImGui::GetScrollY())
        ImGui::SetScrollY(std::max(0.0f, y - 30));
      else if (y + rh + 30 > ImGui::GetScrollY() + view)
        ImGui::SetScrollY(y + rh + 30 - view);
    }
    // The star appears on favourites and on the highlighted or hovered row. A hidden star cannot
    // be hit, because `on_star` needs it shown.
    const bool star_shown = e.favorite || is_high || r.hovered;
    const Rect star{rr.right - 10 - 18, (rr.top + rr.bottom) / 2 - 9, rr.right - 10,
                    (rr.top + rr.bottom) / 2 + 9};
    const bool on_star = star_shown && star.contains({mouse.x, mouse.y});
    // The whole row is one click area, so the mouse position decides: on the star the favourite is
    // toggled, elsewhere the entry is chosen.
    if (r.clicked) {
      if (on_star)
        out.star = {e.id, !e.favorite};
      else
        out.chosen = e;
    }
    // Rows out of view skip just the painting. The test comes after the scrolling above, because
    // the highlighted row may be the one out of view.
    if (!ImGui::IsRectVisible(ImVec2(rr.left, rr.top), ImVec2(rr.right, rr.bottom))) continue;
    const float mid = (rr.top + rr.bottom) / 2;
    if (is_high || r.hovered)
      p->AddRectFilled(ImVec2(rr.left + 6, rr.top + 0.5f), ImVec2(rr.right - 6, rr.bottom - 0.5f),
                       col(is_high ? k_highlight : k_hover), 3);
    widgets::paint_icon(p, icon_for(e), {rr.left + 14, mid - 8, rr.left + 30, mid + 8},
                        is_high ? theme::k_accent : theme::k_text_dim);
    // `end` is the right limit of what is still free and moves left as parts are placed. With the
    // row's right edge at 300 it starts at 290, the star moves it to 268 and a plain tag 60 points
    // wide to 200, which is where the name is clipped.
    float end = rr.right - 10;
    if (star_shown) {
      widgets::paint_icon(p, e.favorite ? k_icon_star : k_icon_star_outline,
                          {star.left + 2, star.top + 2, star.right - 2, star.bottom - 2},
                          e.favorite ? theme::k_accent
                          : on_star  ? theme::k_text
                                     : theme::k_text_faint);
      end = star.left - 4;
    }
    if (!row.text.empty()) {
      // Texts of five bytes or more are drawn plain, at most 130 points wide; shorter ones get an
      // outlined badge that fits the text with 5 points on each side.
      if (row.text.size() >= 5) {
        const float tw = std::min(pw::text_width(row.text, 10.5f), 130.0f);
        pw::text_clipped(p, {end - tw, rr.top, end, rr.bottom}, row.text, theme::k_text_faint, 10.5f);
        end -= tw + 8;
      } else {
        const float bw = pw::text_width(row.text, 9.5f) + 10;
        using widgets::hairline_at;
        p->AddRect(ImVec2(hairline_at(end - bw), hairline_at(mid - 7.5f)),
                   ImVec2(hairline_at(end), hairline_at(mid + 7.5f)), col(k_card_line), 3, 0, 1);
        pw::paint_text(p, pw::k_center, row.text, theme::k_text_dim, {end - bw / 2, mid}, 9.5f);
        end -= bw + 8;
      }
    }
    pw::text_clipped(p, {rr.left + 38, rr.top, end, rr.bottom}, e.name,
                     is_high || r.hovered ? theme::k_text : k_name, 12.5f);
  }
  ImGui::Dummy(ImVec2(w, 6));
}

}  // namespace

// Changes only the target, as the rows are not known here. With no picker open every key is
// ignored.
void picker_key(std::optional<PickerTarget>& t, PickerKey key) {
  if (!t) return;
  switch (key) {
    case PickerKey::up:
      if (t->highlight > 0) --t->highlight;
      t->scroll_to_highlight = true;
      break;
    case PickerKey::down:
      ++t->highlight;  // the popup clamps it
      t->scroll_to_highlight = true;
      break;
    case PickerKey::enter:
      // Remembered until picker_popup has its rows and knows which entry is highlighted.
      t->enter_pressed = true;
      break;
    case PickerKey::close:
      t.reset();
      break;
  }
}

// Runs one frame of the picker. The steps depend on each other: rows before highlight, footer
// height before layout, the search field before the list, and all requests after the window has
// ended.
void picker_popup(const views::ViewIo& io, std::optional<PickerTarget>& slot,
                  const panels::Rect& screen_rect) {
  if (!slot) return;
  // The target is moved out and the slot cleared, so closing is the default: a return that does
  // not put the target back ends the picker.
  PickerTarget t = std::move(*slot);
  slot.reset();
  // The braces fix the order of evaluation: the scan's status is polled first, then whether it is
  // running.
  const ScanView scan{io.requests.poll_plugin_scan(), io.requests.plugin_scan_running()};
  // Null means the list has not arrived yet, which is kept apart from an empty list to choose the
  // text shown below.
  const std::vector<SoundEntry>* listed = io.requests.sound_list();
  const bool loaded = listed != nullptr;
  // Copied so that the indexes in `rows` stay valid for the whole frame, whatever the requests do
  // to their own list.
  const std::vector<SoundEntry> entries = loaded ? *listed : std::vector<SoundEntry>{};
  const std::vector<std::string>& recent = io.requests.recent_picks();
  std::vector<PickerRow> rows = picker_rows(t, entries, recent);
  std::optional<std::size_t> high = clamp_highlight(t, rows);

  const std::array<float, 4> screen{screen_rect.left, screen_rect.top, screen_rect.right, screen_rect.bottom};
  const float fh = footer_height(scan.running || t.confirm_scan);
  const std::array<float, 4> pr = popup_rect(screen, t.anchor);
  const float l = pr[0], top = pr[1], w = pr[2] - pr[0], h = pr[3] - pr[1], r = pr[2];

  Outcome out;
  ImGui::SetNextWindowPos(ImVec2(l, top));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::SetNextWindowFocus();
  // The three style variables and two colours pushed here are popped after End and the counts must
  // match. Zero item spacing matters to the list, whose rows must follow each other without gaps.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  ImGui::Begin("picker_area", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoScrollWithMouse);
  ImDrawList* p = ImGui::GetWindowDrawList();
  // Lifts the window's clip rectangle while the card is drawn, so anything it paints beyond the
  // window's edge is not cut off.
  p->PushClipRectFullScreen();
  ::app::widgets::popup_card(p, l, top, r, h, k_fill, k_outline);
  p->PopClipRect();

  // Title and what it goes on.
  const std::string_view title = picker_title(t);
  // Measured in the face and size it is painted in, so the subtitle keeps its gap after it.
  const float tw = ::panels::widgets::paint_text(p, pw::k_left_center, title, theme::k_text,
                                                 {l + 14, top + 19}, 12.5f, 600)
                       .width();
  pw::text_clipped(p, {l + 20 + tw, top + 9, r - 12, top + 29},
                   "on " + target_name(io.snap.project, t.target), theme::k_text_dim, 11);

  // Search field: it keeps the keyboard focus while the picker is open.
  const bool take_focus = t.focus_search || !ImGui::IsAnyItemActive();
  // A fresh picker must not take over the text a field of the last one was still editing.
  if (t.focus_search) ImGui::ClearActiveID();
  // Cleared after both uses above; left set, it would clear the active field again in every frame.
  t.focus_search = false;
  if (widgets::search_box("picker_search", {l + 12, top + 36, r - 12, top + 64}, t.query,
                          search_placeholder(t), take_focus)
          .changed) {
    // A new query moves the highlight to the top and rebuilds the rows at once. Otherwise this
    // frame's list and an Enter in it would still use the rows of the old query.
    t.highlight = 0;
    t.scroll_to_highlight = true;
    rows = picker_rows(t, entries, recent);
    high = clamp_highlight(t, rows);
  }
  // The popup follows its anchor to fractional positions; its rules stay on whole pixel rows.
  const float rule = widgets::hairline_at(top + 72), foot = widgets::hairline_at(top + h - fh);
  p->AddLine(ImVec2(l, rule), ImVec2(r, rule), col(theme::k_line));
  p->AddLine(ImVec2(l, foot), ImVec2(r, foot), col(theme::k_line));

  // The list.
  const float list_h = std::max(1.0f, h - fh - 72);
  if (rows.empty()) {
    const float cx = l + w / 2;
    pw::paint_text(p, pw::k_center, empty_list_text(loaded, t.query), theme::k_text_dim, {cx, top + 72 + 60},
                   12);
    // The advice to scan again is held back until the list has loaded, as an empty list says
    // nothing before that.
    if (loaded)
      pw::paint_text(p, pw::k_center, "If it is a plugin you installed lately, scan again below.",
                     theme::k_text_faint, {cx, top + 72 + 80}, 11);
  } else {
    // The list is inset by 1 point on each side so that it does not cover the card's outline.
    ImGui::SetCursorScreenPos(ImVec2(l + 1, top + 72));
    ImGui::BeginChild("picker_list", ImVec2(w - 2, list_h), false);
    picker_list_rows(scan, t, rows, entries, high, out, w - 2);
    ImGui::EndChild();
  }
  draw_footer(io, scan, t, out, p, l, top, w, h, fh);
  // Any left click outside the popup closes it. The last argument turns off clipping to the
  // current window, so the whole popup rectangle is tested.
  out.close = ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
              !ImGui::IsMouseHoveringRect(ImVec2(l, top), ImVec2(r, top + h), false);
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);

  // Enter is resolved after the list is drawn, so a click on a row in the same frame wins. `high`
  // must name an entry row here, since its `entry` index is used without a check of the row's
  // kind.
  if (!out.chosen && t.enter_pressed && high) out.chosen = entries[rows[*high].entry];
  // Both flags last one frame. They are cleared before the target can return to the slot, or one
  // press of Enter would act again in the next frame.
  t.enter_pressed = false;
  t.scroll_to_highlight = false;

  // Comes before the returns below, so a favourite is saved while the picker stays open.
  if (out.star) io.requests.set_sound_favorite(out.star->first, out.star->second);
  // Closing goes before choosing: the slot stays empty and any entry chosen in this frame is
  // dropped. For the skipped files the lower panel is also unfolded on its plugins tab.
  if (out.show_skipped || out.close) {
    if (out.show_skipped) {
      layout::PanelState& panels = io.requests.panel_layout();
      panels.lower_collapsed = false;
      panels.lower_tab = layout::LowerTab::plugins;
    }
    if (out.scan) io.requests.start_plugin_scan(std::nullopt);
    return;
  }
  if (!out.chosen) {
    // Nothing was chosen, so the target goes back with its query, highlight and question state and
    // the picker is there again next frame.
    slot = std::move(t);
    if (out.scan) io.requests.start_plugin_scan(std::nullopt);
    return;
  }
  choose_entry(io, t, *out.chosen);
}

namespace {

using views::AppRequests;
using views::CommandSink;

// The replies of the commands a choice sends; each selects the new device on the captured target.
AppRequests::RequestingReply on_replace_reply(std::string target, std::string name) {
  // The names are held by value because the reply runs later, when the picker's target may be
  // gone.
  return [target = std::move(target), name = std::move(name)](CommandSink& sink, AppRequests& requests,
                                                              const commands::CmdResult& r) {
    if (!r) return sink.show_status(r.error(), true);
    // The id is checked before use. A reply without a string id selects nothing but still reports
    // the replacement.
    if (const auto it = r->find("id"); it != r->end() && it->is_string())
      requests.select_device(target, it->get<std::string>());
    sink.show_status(replaced_text(*r, name), false);
  };
}

// On success this selects the new device without a status line; an error is shown and leaves the
// selection alone.
AppRequests::RequestingReply select_reply_id(std::string target) {
  return
      [target = std::move(target)](CommandSink& sink, AppRequests& requests, const commands::CmdResult& r) {
        if (!r) return sink.show_status(r.error(), true);
        if (const auto it = r->find("id"); it != r->end() && it->is_string())
          requests.select_device(target, it->get<std::string>());
      };
}

AppRequests::RequestingReply on_set_instrument_reply(std::string target, std::string name) {
  return [target = std::move(target), name = std::move(name)](CommandSink& sink, AppRequests& requests,
                                                              const commands::CmdResult& r) {
    if (!r) return sink.show_status(r.error(), true);
    if (const auto it = r->find("id"); it != r->end() && it->is_string()) {
      requests.select_device(target, it->get<std::string>());
      // Opens the new instrument's editor, which needs the id from the reply and so cannot be sent
      // along with the first command.
      sink.send("fx_open_editor", {{"target", target}, {"plugin", it->get<std::string>()}});
    }
    sink.show_status(instrument_set_text(name), false);
  };
}

}  // namespace

// `choose` decides what the pick means for this target and this function carries it out. The pick
// is noted as recent first, so even one that ends in a mere status line counts.
void choose_entry(const views::ViewIo& io, const PickerTarget& t, const SoundEntry& e) {
  io.requests.note_recent_pick(e.id);
  const Choice c = choose(t, e);
  // Returns before the usage counting and sends no command; the status line is the whole effect.
  if (c.kind == Choice::Kind::fixture) return io.sink.show_status(c.status, false);
  app::skip_next_sound_use(io.shared.first_run, c.skip_next_sound_usage);
  app::track_picker_use(c.usage_kind == "hosted");
  const std::string target = t.target, name = e.name;
  switch (c.kind) {
    case Choice::Kind::replace:
      io.requests.send_requesting(c.command, c.args, on_replace_reply(target, name), true);
      break;
    case Choice::Kind::use_sound:
      io.requests.use_sound(e, t.target, 0);
      break;
    case Choice::Kind::add_plugin:
      io.requests.send_requesting(c.command, c.args, select_reply_id(target), true);
      break;
    case Choice::Kind::set_instrument:
      // Shown at once, before the command is sent; the reply later puts its own text or an error
      // in the status.
      io.sink.show_status(c.status, false);
      io.requests.send_requesting(c.command, c.args, on_set_instrument_reply(target, name), true);
      break;
    // Already handled by the early return above; listed so that the switch names this kind too.
    case Choice::Kind::fixture:
      break;
  }
}

}  // namespace app::picker
