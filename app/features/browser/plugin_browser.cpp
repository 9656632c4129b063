/*
 * Draws the plugin list and its scan controls anew each frame from the request interface's sound
 * list and scan status. plugin_browser gathers both into one BrowserFrame, which the helper
 * functions read, while choices that outlast the frame live in PluginBrowserState. The header is
 * laid out from both ends: the search and chips give the left limit, the scan controls the right,
 * and the use button and status share what remains. Below come at most one band, the column
 * captions and the scrolling rows. Scans, drags and uses are passed on as requests.
 */
#include "app/features/browser/plugin_browser.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/features/picker/scan.h"
#include "app/features/sounds/sound_library.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/search_box.h"
#include "app/kit/widgets/widgets.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/match.h"
#include "ui/actions/picker_model.h"
#include "ui/actions/plugin_list.h"
#include "ui/actions/selection.h"
#include "ui/view_calc/fx_blurb.h"

namespace app::browser {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;
using sounds_ui::SoundEntry;

// Both the clipper and the row rectangles use this height, so the two must stay equal for
// scrolling to line up.
constexpr float k_row = 24;
constexpr theme::Color k_band = theme::rgb(0x20, 0x23, 0x27), k_header = theme::rgb(0x19, 0x1b, 0x1e),
                       k_bg = theme::rgb(0x12, 0x13, 0x15), k_selected = theme::rgb(0x33, 0x2c, 0x1f),
                       k_hover = theme::rgb(0x23, 0x26, 0x2a), k_odd = theme::rgb(0x15, 0x16, 0x18),
                       k_pill = theme::rgb(0x2c, 0x30, 0x35), k_hosted = theme::rgb(0x4f, 0xb3, 0xc8),
                       k_crashed = theme::rgb(0xe0, 0x6a, 0x5e), k_warn = theme::rgb(0xd9, 0xb8, 0x3c);
constexpr int k_icon_plug = static_cast<int>(widgets::Icon::Plug);

using ::app::widgets::col;

// "/a/b.vst3" gives "b.vst3", and a text without a slash comes back whole.
std::string last_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives an empty string when `o` is not an object, the key is missing or its value is not a
// string, so callers can paint the result without checks.
std::string text_of(const nlohmann::json& o, const char* key) {
  const auto it = o.is_object() ? o.find(key) : o.end();
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Lets use_target choose the track and start from the snapshot's project, selected track and
// transport position, then hands the entry on as a request.
void use(const views::ViewIo& io, const SoundEntry& e) {
  // The browser lists effects and instruments only, which no drum pad takes.
  const sounds_ui::UseTarget t = sounds_ui::use_target(io.snap.project, io.snap.selection.selected_track,
                                                       io.snap.transport.position, std::nullopt, e);
  io.requests.use_sound(e, t.track, t.start);
}

}  // namespace

namespace {

// What every part of one frame of the browser reads: the listed entries, the scan's status
// and the panel's edges.
struct BrowserFrame {
  // Several members are references, two of them to locals of plugin_browser, so a BrowserFrame
  // must not be kept beyond that call.
  const views::ViewIo& io;
  PluginBrowserState& st;
  ImDrawList* p;
  float x0, y0, x1, y1, w;
  bool narrow;
  // May be null, as plugin_rows allows for; check before reading it directly.
  const picker::PluginScanStatus* status;
  bool scanning, can_scan;
  const std::vector<SoundEntry>& entries;
  // Indexes into `entries` in display order, not entries themselves.
  const std::vector<std::size_t>& list;
};

// Search and kind chips; in a tight header the search gives up width (down to 90) so the
// chips stay clear of the scan button, and a chip that still does not fit is left out.
// Returns where the header's free middle starts.
float search_and_kinds(const BrowserFrame& f, float m) {
  PluginBrowserState& st = f.st;
  const float x0 = f.x0, x1 = f.x1;
  static constexpr const char* k_chips[] = {"All", "Effects", "Instruments"};
  // Each chip counts its text, 18 of padding and a gap of 4, the same sums the drawing loop uses.
  float chips_w = 0;
  for (const char* c : k_chips) chips_w += pw::text_width(c, 11) + 18 + 4;
  // The 150 is the scan button's 140 and a gap of 10. With chips_w at 200, a panel 600 wide leaves
  // 234, cut to 220 (150 when narrow), and one 450 wide leaves 84, raised to 90.
  const float sw = std::clamp(x1 - 150 - (x0 + 16) - chips_w, 90.0f, f.narrow ? 150.0f : 220.0f);
  widgets::search_box("plugins_search", {x0 + 8, m - 12, x0 + 8 + sw, m + 12}, st.plugin_query,
                      sw < 120 ? "Search" : "Search plugins");
  float x = x0 + 8 + sw + 8;
  for (int i = 0; i < 3; ++i) {
    const float cw = pw::text_width(k_chips[i], 11) + 18;
    // Stops at the first chip that does not fit, so those after it are left out too, even a
    // shorter one.
    if (x + cw > x1 - 150) break;
    // The chips share the id "pk", so the index has to tell them apart.
    ImGui::PushID(i);
    // The chip's index is stored as the filter and later cast to PluginFilter, so the order of
    // k_chips must match that enum.
    if (widgets::chip("pk", {x, m - 10, x + cw, m + 10}, k_chips[i], st.plugin_filter == i).clicked)
      st.plugin_filter = static_cast<std::uint8_t>(i);
    ImGui::PopID();
    x += cw + 4;
  }
  // Takes back the gap after the last chip and leaves 10 before the next control.
  return x - 4 + 10;
}

// Scan button and skipped chip. Returns where the header's free middle ends.
float scan_and_skipped(const BrowserFrame& f, float m, float left) {
  PluginBrowserState& st = f.st;
  const float x1 = f.x1;
  // The button stands out as primary only while no scan has run and no plugin is known; either one
  // makes it secondary.
  const bool never = !picker::scan_ever_ran(f.status);
  const bool none_known = plugin_count(f.status) == 0;
  const widgets::Response sb =
      widgets::btn("scan", {x1 - 140, m - 12, x1 - 8, m + 12},
                   f.scanning ? "Scanning\u2026" : "Scan for plugins", widgets::k_no_icon,
                   none_known && never ? widgets::ButtonStyle::primary : widgets::ButtonStyle::secondary,
                   // A demo run stands for a plugin fixture: the question opens, no scan starts.
                   !f.scanning && (f.can_scan || f.io.requests.demo_run()));
  widgets::hover_text(sb,
                      "Scan for plugins\nLooks for VST3 and AU plugins on this computer and remembers them. "
                      "Plugins that check a licence may open their own windows while they are scanned.");
  // A click only opens the question. The scan itself is requested by "Scan now" in
  // scan_prompt_band.
  if (sb.clicked) st.scan_prompt_open = true;
  float right = x1 - 140 - 10;
  const std::size_t skipped = picker::skipped_count(f.status);
  const std::string skipped_label = std::to_string(skipped) + " skipped";
  const float skipped_w = pw::text_width(skipped_label, 11.5f) + 20;
  // In a narrow panel the chip waits for room rather than covering the kind chips.
  if (skipped > 0 && !f.scanning && x1 - 150 - skipped_w >= left) {
    const std::string& label = skipped_label;
    const float cw = skipped_w;
    const widgets::Response c =
        widgets::chip("failed", {x1 - 150 - cw, m - 11, x1 - 150, m + 11}, label, st.skipped_open, k_warn);
    widgets::hover_text(c,
                        "Skipped plugins\nFiles that crashed or did not answer when they were scanned. They "
                        "are left alone until you try them again.");
    if (c.clicked) st.skipped_open = !st.skipped_open;
    right = x1 - 150 - cw - 10;
  }
  return right;
}

// Use button for the selected entry, then the scan's status in the room left.
void use_and_status(const BrowserFrame& f, float m, float left, float right) {
  const views::ViewIo& io = f.io;
  const PluginBrowserState& st = f.st;
  const std::string long_text = status_long(f.status, f.narrow), short_text = status_short(f.status);
  // `sel` is dereferenced below without a null check, which relies on listed_device accepting only
  // ids that the loop can find in f.entries.
  if (st.plugin_selected && listed_device(f.entries, *st.plugin_selected)) {
    const SoundEntry* sel = nullptr;
    for (const SoundEntry& e : f.entries)
      if (e.id == *st.plugin_selected) sel = &e;
    const std::string label = use_label(io.snap.project, io.snap.selection.selected_track, *sel);
    // The button gives way to the long status text: with left 400, right 640 and a status 120
    // wide, it gets at most 640 - 120 - 16 - 400 = 104. At 70 or less it is left out and the
    // status has the room to itself.
    const float bw = std::min(pw::text_width(label, 11.5f) + 20,
                              std::max(right - pw::text_width(long_text, 11) - 16 - left, 0.0f));
    if (bw > 70) {
      if (widgets::btn("use", {left, m - 12, left + bw, m + 12}, label, widgets::k_no_icon,
                       widgets::ButtonStyle::primary)
              .clicked) {
        const SoundEntry e = *sel;
        use(io, e);
      }
      left += bw + 8;
    }
  }
  // Tries the long text first, then the short one, and paints nothing if neither fits.
  for (const std::string* t : {&long_text, &short_text})
    if (right - pw::text_width(*t, 11) > left + 4) {
      pw::paint_text(f.p, pw::k_right_center, *t, theme::k_text_dim, {right, m}, 11);
      break;
    }
}

// The scan's progress: its line, the file it is on and the bar.
void scan_progress_band(const BrowserFrame& f, float y) {
  ImDrawList* p = f.p;
  const float x0 = f.x0, x1 = f.x1;
  p->AddRectFilled(ImVec2(x0, y), ImVec2(x1, y + 40), col(k_band));
  ::panels::widgets::paint_text(p, pw::k_left_center, picker::scan_progress_line(f.status), theme::k_text,
                                {x0 + 12, y + 13}, 12, 510);
  pw::text_clipped(
      p, {x0 + 150, y + 4, x1 - 12, y + 22},
      picker::scan_file_line(f.status) +
          "   \u00b7   a plugin that checks a licence may open its own window; nothing is added to "
          "the project",
      theme::k_text_dim, 11);
  p->AddRectFilled(ImVec2(x0 + 12, y + 29), ImVec2(x1 - 12, y + 33), col(theme::k_line), 2);
  const float fr = picker::scan_share(f.status);
  // The track is f.w - 24 wide, so a share of 0.5 in a panel 624 wide fills 300.
  p->AddRectFilled(ImVec2(x0 + 12, y + 29), ImVec2(x0 + 12 + (f.w - 24) * fr, y + 33), col(theme::k_accent),
                   2);
  // ImGui content changes only when a frame is drawn, so the band asks for another one to keep the
  // progress moving without input.
  f.io.sink.request_repaint();
}

// The question before a scan: what it does, "Scan now" and "Cancel".
void scan_prompt_band(const BrowserFrame& f, float y) {
  ImDrawList* p = f.p;
  const float x0 = f.x0, x1 = f.x1;
  p->AddRectFilled(ImVec2(x0, y), ImVec2(x1, y + 40), col(k_band));
  // The text ends at x1 - 190, clear of the Cancel button, which starts at x1 - 172.
  pw::text_clipped(
      p, {x0 + 12, y, x1 - 190, y + 40},
      "Scanning opens every VST3 and AU on this computer once, in a separate process. Plugins that "
      "check a licence may show their own windows. Nothing changes in your project.",
      theme::k_text, 11);
  if (widgets::btn("scan_go", {x1 - 96, y + 8, x1 - 12, y + 32}, "Scan now", widgets::k_no_icon,
                   widgets::ButtonStyle::primary)
          .clicked) {
    // Closes the question first, so it does not come back once the scan is over. The nullopt names
    // no single file, unlike the retry in skipped_band.
    f.st.scan_prompt_open = false;
    f.io.requests.start_plugin_scan(std::nullopt);
  }
  if (widgets::btn("scan_no", {x1 - 172, y + 8, x1 - 102, y + 32}, "Cancel", widgets::k_no_icon,
                   widgets::ButtonStyle::ghost)
          .clicked)
    f.st.scan_prompt_open = false;
}

// The skipped files (the first four): each with why, and "Try again". Returns the band's height.
float skipped_band(const BrowserFrame& f, float y, std::size_t skipped) {
  ImDrawList* p = f.p;
  const float x0 = f.x0, x1 = f.x1;
  // Looking up a missing key in a const json object is undefined, so the status must be non-null
  // and hold "failed" with at least `skipped` entries. plugin_browser calls this only with a count
  // above zero taken from the same status.
  const nlohmann::json& failed = (*f.status)["failed"];
  const std::size_t k = std::min<std::size_t>(skipped, 4);
  p->AddRectFilled(ImVec2(x0, y), ImVec2(x1, y + 8 + 24 * static_cast<float>(k)), col(k_band));
  // The file name gets 28% of the row, within 120 to 260: a row 600 wide gives it 168, and the
  // reason takes the rest up to the button.
  const float fa = x0 + 12, fb = x1 - 12, c = std::clamp(0.28f * (fb - fa), 120.0f, 260.0f);
  for (std::size_t i = 0; i < k; ++i) {
    const float mid = y + 4 + 24 * static_cast<float>(i) + 12;
    const std::string file = last_part(text_of(failed[i], "file")), st_text = text_of(failed[i], "status");
    p->AddCircleFilled(ImVec2(fa + 4, mid), 3, col(st_text == "crashed" ? k_crashed : k_warn));
    pw::text_clipped(p, {fa + 14, mid - 10, fa + 14 + c, mid + 10}, file, theme::k_text, 12);
    pw::text_clipped(p, {fa + 24 + c, mid - 10, fb - 84, mid + 10},
                     st_text + ": " + text_of(failed[i], "detail"), theme::k_text_dim, 11);
    // All retry buttons share one id, so the row number keeps their clicks apart.
    ImGui::PushID(static_cast<int>(i));
    const widgets::Response r = widgets::btn("retry", {fb - 74, mid - 10, fb, mid + 10}, "Try again",
                                             widgets::k_no_icon, widgets::ButtonStyle::secondary, f.can_scan);
    ImGui::PopID();
    widgets::hover_text(
        r,
        "Scan this file again\nOnly this file is opened. If it shows a licence window, finish "
        "or close it and the scan moves on.");
    if (r.clicked && f.can_scan) f.io.requests.start_plugin_scan(file);
  }
  // Four files give 8 + 96 + 1 = 105. The extra 1 sets the column header off from the band, as the
  // 41 does for the bands that are 40 tall.
  return 8 + 24 * static_cast<float>(k) + 1;
}

// One entry's row: its icon, name, vendor, format pill, kind and what it does; a click selects
// it, a double click asks to use it, a drag carries it.
void entry_row(const BrowserFrame& f, ImDrawList* lp, const SoundEntry& e, std::size_t i, Rect r,
               const std::array<float, 5>& fr, const std::array<float, 5>& cx,
               std::optional<SoundEntry>& double_clicked) {
  PluginBrowserState& st = f.st;
  const float mid = r.top + k_row / 2;
  // A column ends 10 before the next one, or 8 before the panel's edge when the next is missing or
  // hidden. A fraction above 1 marks a hidden column.
  const auto col_end = [&](std::size_t k) { return k + 1 < 5 && fr[k + 1] <= 1 ? cx[k + 1] - 10 : f.x1 - 8; };
  // Keyed by the entry's id and not its row number, so a row keeps its ImGui state when filtering
  // moves it.
  ImGui::PushID(e.id.c_str());
  const widgets::Response rs = widgets::sense("row", r);
  ImGui::PopID();
  if (rs.clicked) st.plugin_selected = e.id;
  // Copied out instead of used here, so that the request is made after the whole list has been
  // drawn.
  if (rs.double_clicked) double_clicked = e;
  // The tests run in order: a drag is requested only once the pointer has really moved, and the
  // entry is selected only if the request is accepted.
  if (rs.dragging && (rs.drag_delta.x != 0 || rs.drag_delta.y != 0) && f.io.requests.start_sound_drag(e))
    st.plugin_selected = e.id;
  // Input was handled above, so a row scrolled out of sight skips the painting alone.
  if (!ImGui::IsRectVisible(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom))) return;
  const bool sel = st.plugin_selected && *st.plugin_selected == e.id;
  // Selection hides the hover colour, and hover hides the stripe on odd rows.
  if (sel)
    lp->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), col(k_selected));
  else if (rs.hovered)
    lp->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), col(k_hover));
  else if (i % 2 == 1)
    lp->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), col(k_odd));
  const bool hosted = picker::is_plugin(e);
  widgets::paint_icon(lp, hosted ? k_icon_plug : static_cast<int>(widgets::icon_for_item(e.kind, e.id)),
                      {r.left + 12, mid - 8, r.left + 28, mid + 8},
                      sel ? theme::k_accent : theme::k_text_faint);
  const auto [vendor, format] = row_vendor_format(e);
  pw::text_clipped(lp, {cx[0] + 22, r.top, cx[1] - 10, r.bottom}, e.name, theme::k_text, 12.5f);
  pw::text_clipped(lp, {cx[1], r.top, col_end(1), r.bottom}, vendor, theme::k_text_dim, 11);
  // The pill is cut to its column, so a long format name cannot widen it into the next one.
  const float pwid = std::min(pw::text_width(format, 9.5f) + 10, col_end(2) - cx[2]);
  using widgets::hairline_at;
  lp->AddRect(ImVec2(hairline_at(cx[2]), hairline_at(mid - 7.5f)),
              ImVec2(hairline_at(cx[2] + pwid), hairline_at(mid + 7.5f)), col(k_pill), 3, 0, 1);
  pw::paint_text(lp, pw::k_center, format, hosted ? k_hosted : theme::k_text_dim, {cx[2] + pwid / 2, mid},
                 9.5f);
  if (fr[3] <= 1)
    pw::text_clipped(lp, {cx[3], r.top, col_end(3), r.bottom},
                     e.kind == "instrument" ? "Instrument" : "Effect", theme::k_text_dim, 11);
  // The description is drawn for entries that are not plugins: the short text for the id if there
  // is one, else the entry's own.
  if (fr[4] <= 1 && !hosted) {
    const std::optional<std::string_view> blurb = arrange::fx_blurb(e.id);
    pw::text_clipped(lp, {cx[4], r.top, r.right - 8, r.bottom}, blurb ? std::string(*blurb) : e.about,
                     theme::k_text_faint, 11);
  }
}

// The list below `y`: one row per entry, and with no plugins known yet a line on why.
// Returns the entry double-clicked, if any.
std::optional<SoundEntry> plugin_rows(const BrowserFrame& f, float y, const std::array<float, 5>& fr,
                                      const std::array<float, 5>& cx) {
  const picker::PluginScanStatus* status = f.status;
  // A missing status, or a count that is absent or not an integer, is taken as 0 plugins known.
  const long long known =
      status && status->is_object() && status->contains("count") && (*status)["count"].is_number_integer()
          ? (*status)["count"].get<long long>()
          : 0;
  const bool extra = !f.scanning && known == 0 && palette::query_words(f.st.plugin_query).empty();
  // The explaining line sits in the middle of three added rows: after 10 entries the rows 10, 11
  // and 12 are added and the text is painted in row 11.
  const std::size_t row_count = f.list.size() + (extra ? 3 : 0);
  std::optional<SoundEntry> double_clicked;
  // The 23 is the column header's 22 and its line. ImGui treats a child size of zero or less as a
  // request to fill the space, so a list without height must not be opened.
  if (f.y1 - (y + 23) <= 1) return double_clicked;
  ImGui::SetCursorScreenPos(ImVec2(f.x0, y + 23));
  // With any spacing the rows would take more than k_row each and drift from the height the
  // clipper reckons with.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::BeginChild("browser_list", ImVec2(f.w, f.y1 - (y + 23)), false);
  // Taken after BeginChild, so the rows are clipped to the list's own window and not the whole
  // panel.
  ImDrawList* lp = ImGui::GetWindowDrawList();
  // Only the rows in view are laid out; the clipper stands in for the others' height.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(row_count), k_row);
  while (clipper.Step()) {
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      const auto i = static_cast<std::size_t>(row);
      // Must be read before Dummy, which reserves the row's height and moves the cursor to the
      // next row.
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(f.w, k_row));
      const Rect r{at.x, at.y, at.x + f.w, at.y + k_row};
      if (i >= f.list.size()) {
        if (i == f.list.size() + 1)
          pw::paint_text(lp, pw::k_left_center, empty_plugins_text(status), theme::k_text_dim,
                         {r.left + 14, at.y + k_row / 2}, 11);
        continue;
      }
      // The row number also sets the striping, while f.list translates it into the entry's place
      // in f.entries.
      entry_row(f, lp, f.entries[f.list[i]], i, r, fr, cx, double_clicked);
    }
  }
  // Needed whatever BeginChild returned, and it must come before the style is popped.
  ImGui::EndChild();
  ImGui::PopStyleVar();
  return double_clicked;
}

}  // namespace

// Draws one frame of the browser into the area. The order matters: each header helper needs the
// limits found by the ones before it, and the band's height decides where the column header and
// the list begin.
void plugin_browser(const views::ViewIo& io, PluginBrowserState& st, const views::Area& area) {
  const std::vector<SoundEntry>* sound_list = io.requests.sound_list();
  // Asked for again on each frame until the list arrives; meanwhile the browser works with no
  // entries and shows a loading text.
  if (sound_list == nullptr) io.requests.request_sound_list();
  const picker::PluginScanStatus* status = io.requests.poll_plugin_scan();
  const bool scanning = io.requests.plugin_scan_running();
  // Off in a demo run even if plugins can be hosted, which also disables the retry buttons.
  const bool can_scan = picker::hosting_available(status) && !io.requests.demo_run();
  // This copy is what the frame's references point to, so the rows and the selected entry refer to
  // one list for the whole call.
  const std::vector<SoundEntry> entries = sound_list ? *sound_list : std::vector<SoundEntry>{};
  const std::vector<std::size_t> list =
      plugin_list(entries, static_cast<PluginFilter>(st.plugin_filter), st.plugin_query);

  const Rect a = area.rect;
  ImDrawList* p = area.painter;
  const float x0 = a.left, y0 = a.top, x1 = a.right, y1 = a.bottom, w = a.width();
  const BrowserFrame f{io, st, p, x0, y0, x1, y1, w, is_narrow(w), status, scanning, can_scan, entries, list};
  p->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), col(k_bg));
  p->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y0 + 34), col(k_header));
  p->AddLine(ImVec2(x0, y0 + 34), ImVec2(x1, y0 + 34), col(theme::k_line));
  const float m = y0 + 17;
  const float left = search_and_kinds(f, m);
  const float right = scan_and_skipped(f, m, left);
  use_and_status(f, m, left, right);

  // The one band below the header.
  float y = y0 + 35;
  const std::size_t skipped = picker::skipped_count(status);
  // A running scan comes before the open question, and the question before the skipped files, so a
  // band lower in this order stays hidden although its flag is still set.
  if (scanning) {
    scan_progress_band(f, y);
    y += 41;
  } else if (st.scan_prompt_open) {
    scan_prompt_band(f, y);
    y += 41;
  } else if (st.skipped_open && skipped > 0) {
    y += skipped_band(f, y, skipped);
  }

  // Column header.
  const std::array<float, 5> fr = column_fractions(f.narrow);
  std::array<float, 5> cx{};
  // Fractions become positions: with x0 at 0 and a width of 824, a fraction of 0.25 gives 14 + 200
  // = 214. Captions and rows share these, so they stay aligned.
  for (std::size_t i = 0; i < 5; ++i) cx[i] = x0 + 14 + fr[i] * (w - 24);
  p->AddRectFilled(ImVec2(x0, y), ImVec2(x1, y + 22), col(k_band));
  p->AddLine(ImVec2(x0, y + 22), ImVec2(x1, y + 22), col(theme::k_line));
  static constexpr const char* k_caps[] = {"NAME", "VENDOR", "FORMAT", "KIND", "WHAT IT DOES"};
  for (std::size_t i = 0; i < 5; ++i)
    if (fr[i] <= 1) pw::caps(p, pw::k_left_center, k_caps[i], theme::k_text_faint, {cx[i], y + 11});

  const std::optional<SoundEntry> double_clicked = plugin_rows(f, y, fr, cx);
  // Painted on the panel over the list's area. A null sound list means it is still loading, while
  // an empty result from a loaded one means nothing matched.
  if (list.empty())
    pw::paint_text(p, pw::k_center, sound_list ? "No plugins match." : "Loading\u2026", theme::k_text_dim,
                   {(x0 + x1) / 2, y + 23 + 50}, 12);
  // Runs after the list's window is closed and works on the copied entry, not on a reference into
  // the rows.
  if (double_clicked) use(io, *double_clicked);
}

}  // namespace app::browser
