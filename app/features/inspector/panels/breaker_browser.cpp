// The Breaker's kit browser: installed kits and downloadable packs, narrowed by a category and
// search words, the chosen kit's card with its action, pack install progress, and the two tools
// of the left column (making a kit from a recording, saving the current kit as the user's own).
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <string>

#include "app/features/inspector/panels/breaker_view.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/search_box.h"
#include "app/kit/widgets/widgets.h"
#include "engine/util/ascii.h"
#include "engine/util/cmd_result.h"
#include "panels/fonts.h"
#include "panels/widgets.h"

namespace app::inspector::breaker {

namespace {

namespace th = ::panels::theme;
namespace pw = ::panels::widgets;
using Json = nlohmann::json;

// Where a row or category is both chosen and hovered, the chosen colour wins, so pointing at the
// current choice doesn't change its look.
constexpr Color k_br_row_on = th::rgb(0x33, 0x2c, 0x1f), k_br_hover = th::rgb(0x23, 0x26, 0x2a);
constexpr Color k_br_list = th::rgb(0x0d, 0x0e, 0x10), k_br_track = th::rgb(0x17, 0x19, 0x1d);
// Height of one kit row in points. The scroll range, the skipping of hidden rows and the thumb are
// worked out from it, and the offsets inside kit_rows (the tags line ends 40 points down) assume
// it. browser_layout also uses it as the least height of the narrow list.
constexpr float k_row_h = 44;

// The label is what the user sees. The key is compared with an entry's lower-cased "category",
// except for "all" and "user", which filter_kits handles as cases of their own.
struct BrCategory {
  const char* label;
  const char* key;
};
// The position in this table is the value kept in the view's `kit_category`. The count 7 and the
// last index 6 are written out again in filter_kits and kit_browser_top, so a new row means
// changing them too.
constexpr BrCategory k_br_categories[7] = {{"All kits", "all"},
                                           {"Acoustic", "acoustic"},
                                           {"Electronic", "electronic"},
                                           {"Percussion", "percussion"},
                                           {"Lo-fi", "lofi"},
                                           {"Hybrid", "hybrid"},
                                           {"Yours", "user"}};

using ::app::widgets::v2;
void br_fill(ImDrawList* p, Rect r, Color c, float radius = 0) {
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), th::packed(c), radius);
}
void br_outline(ImDrawList* p, Rect r, Color c, float radius) {
  ::app::widgets::hairline_outline(p, r, th::packed(c), radius);
}

// Gives an empty string when the entry is no object, lacks the key or holds something other than a
// string, so callers can read any reply without checking it first.
std::string br_text(const Json& e, const char* key) {
  if (!e.is_object()) return {};
  const auto it = e.find(key);
  return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// Gives 0 for a missing or non-numeric field. A caller that divides by the result must guard
// against that, as the progress bar in kit_rows does.
double br_number(const Json& e, const char* key) {
  if (!e.is_object()) return 0;
  const auto it = e.find(key);
  return it != e.end() && it->is_number() ? it->get<double>() : 0.0;
}
// Joins the string tags and skips other values. The separator goes in only once there is text
// before it, so a skipped tag leaves no double one: "dusty", 3, "tape" becomes "dusty", the
// separator, "tape".
std::string br_tags(const Json& e, std::string_view sep) {
  std::string out;
  if (!e.is_object()) return out;
  const auto it = e.find("tags");
  if (it == e.end() || !it->is_array()) return out;
  for (const Json& t : *it)
    if (t.is_string()) out += (out.empty() ? "" : std::string(sep)) + t.get<std::string>();
  return out;
}
// Finds a named array in the reply, or null when there is no reply, no such key or another type.
// The pointer leads into the reply itself and must not be kept past a reset or replacement of it.
const Json* br_array(const std::optional<Json>& reply, const char* key) {
  if (!reply || !reply->is_object()) return nullptr;
  const auto it = reply->find(key);
  return it != reply->end() && it->is_array() ? &*it : nullptr;
}
// The `installing` entry of a pack, when it installs.
const Json* br_installing(const std::optional<Json>& reply, const std::string& id) {
  // A pack that isn't listed, and a reply without the array, both end in null, which the callers
  // read as "not installing".
  if (const Json* all = br_array(reply, "installing"))
    for (const Json& e : *all)
      if (br_text(e, "id") == id) return &e;
  return nullptr;
}

// Runs when the save command answers, which may be after the view is gone. That is why it holds a
// weak reference: the status line is written either way, the view is touched only if it still
// exists.
void on_kit_saved(views::CommandSink& sink, const std::weak_ptr<BreakerView>& w,
                  const commands::CmdResult& r) {
  // A failure goes to the status line alone; the panel's memory stays as it was.
  if (!r) {
    sink.show_status(r.error(), true);
    return;
  }
  sink.show_status("Saved kit " + br_text(*r, "saved"), false);
  // The list held now was fetched before the save, so it is dropped rather than shown without the
  // new kit.
  if (const auto s = w.lock()) s->kits_reply.reset();
}

}  // namespace

// Pure geometry, so the drawing code and the layout can't disagree. In the wide form `save_row`
// has no effect: `categories` and `save` stay as constructed, because the left column is placed
// from the panel's rectangle by kit_browser_top and kit_making.
BrowserLayout browser_layout(Rect r, bool save_row) noexcept {
  const float x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  BrowserLayout l;
  l.narrow = r.width() < k_browser_narrow;
  if (!l.narrow) {
    l.tabs = {x0 + 158, y0 + 24, x0 + 378, y0 + 46};
    l.search = {x0 + 388, y0 + 24, x1 - 8, y0 + 46};
    // The 80 points under the list hold an 8-point gap, the card's three lines down to 56, and the
    // 14-point error line at the bottom, with 2 points to spare between the last two.
    l.list = {x0 + 158, y0 + 54, x1 - 8, y1 - 80};
    return l;
  }
  // One column: the tabs beside the caption, the categories' drop-down beside the search, the
  // list across the width and the chosen kit's card under it.
  l.tabs = {x0 + 52, y0 + 3, std::min(x0 + 212, x1 - 72), y0 + 22};
  l.categories = {x0 + 8, y0 + 28, x0 + 130, y0 + 50};
  // The search starts 8 points after the categories' drop-down, which ends at x0 + 130.
  l.search = {x0 + 138, y0 + 28, x1 - 8, y0 + 50};
  // Saving the kit takes a row of its own under the card.
  l.list = {x0 + 8, y0 + 56, x1 - 8, std::max(y1 - (save_row ? 84 : 48), y0 + 56 + k_row_h)};
  // Left unset when no save row is asked for; kit_browser tests it before drawing the row.
  if (save_row) l.save = {x0 + 8, y1 - 36, x1 - 8, y1 - 14};
  return l;
}

std::vector<std::string> search_words(std::string_view text) { return util::ascii_words(text); }

// Keeps the entries that match both the category and the whole set of words, in their given order,
// as copies. Words match anywhere in the text, so "fun" finds "Funky", and they must be in lower
// case since the text is lowered. With no words, the category alone decides.
std::vector<Json> filter_kits(const std::vector<Json>& entries, std::size_t category,
                              const std::vector<std::string>& words) {
  // An index past the table is read as the last category instead of reaching outside it.
  const std::string key = k_br_categories[std::min<std::size_t>(category, 6)].key;
  std::vector<Json> out;
  for (const Json& e : entries) {
    const std::string cat = util::ascii_lower(br_text(e, "category"));
    if (key == "user") {
      // The user's own kits are told by a boolean flag, not by their category. An entry without
      // the flag, or with the text "true" in its place, is left out.
      const auto u = e.is_object() ? e.find("user") : e.end();
      if (!e.is_object() || u == e.end() || !u->is_boolean() || !u->get<bool>()) continue;
    } else if (key != "all" && cat != key) {
      continue;
    }
    // The spaces keep the end of one field from joining the start of the next: without them the
    // name "Jazz" in the category "acoustic" would be found by "zac".
    const std::string hay =
        util::ascii_lower(br_text(e, "name") + " " + cat + " " + br_tags(e, " ") + " " + br_text(e, "about"));
    if (std::all_of(words.begin(), words.end(),
                    [&](const std::string& w) { return hay.find(w) != std::string::npos; }))
      out.push_back(e);
  }
  return out;
}

// Builds the size line of a row: 16 pads and 41.6 MB give "16 pads  ·  42 MB". The pad count is
// left out when it is missing, negative or not whole; a missing size reads as 0 MB. A pack shows
// its download size, an installed kit its size on disk.
std::string kit_size_text(const Json& entry, bool download) {
  std::string out;
  if (entry.is_object()) {
    const auto pads = entry.find("pads");
    if (pads != entry.end() && pads->is_number()) {
      const double n = pads->get<double>();
      if (n >= 0 && n == std::floor(n))
        out = n == 1 ? "1 pad  \xc2\xb7  " : fixed_text(n, 0) + " pads  \xc2\xb7  ";
    }
  }
  // Halves go to the even neighbour.
  const double mb = std::nearbyint(br_number(entry, download ? "download_mb" : "disk_mb"));
  return out + fixed_text(mb, 0) + " MB";
}

// The credit decides the wording. With one, it is shown, followed by the licence if that is known;
// without one, the kit is described as the product's own, again with the licence if there is one.
std::string kit_credit_line(const Json& entry) {
  const std::string credit = br_text(entry, "credit"), licence = br_text(entry, "license");
  if (!credit.empty() && !licence.empty()) return credit + "  \xc2\xb7  Licence " + licence;
  if (!credit.empty()) return credit;
  if (!licence.empty()) return "Licence " + licence + "  \xc2\xb7  made for Tembrix";
  return "Made for Tembrix";
}

namespace {

// The browser's frame, its install polling, Close, the tabs, the search and the categories.
void kit_browser_top(Frame& f, Rect r, std::string_view loaded_id, const BrowserLayout& lay) {
  // Called before the list is drawn, so a new search word or category already filters the list in
  // the same frame. A tab change is different: the list follows it one frame later, since
  // kit_browser has read the tab by then.
  BreakerView& v = f.v;
  ImDrawList* p = f.p;
  const float x0 = r.left, y0 = r.top, x1 = r.right;
  const bool download = v.browser_tab;
  // 1. Frame.
  br_fill(p, r, k_card, 3);
  br_outline(p, r, th::rgb(0x1e, 0x21, 0x26), 3);
  spaced_caption(p, pw::k_left_center, {x0 + 10, y0 + 12.5f}, "KITS", k_grey);
  // 2. Install progress: poll while something installs, and keep drawing.
  if (const Json* inst = br_array(v.kits_reply, "installing"); inst != nullptr && !inst->empty()) {
    // Asks at most twice a second. The repaint below is requested on each frame, for without it
    // this timer would not be looked at until the next input and the bars would stand still.
    if (f.now - v.kits_asked_at > 0.5) request_kits(f, false);
    f.ctx.sink.request_repaint();
  }
  // 3. Close.
  const widgets::Response close = widgets::sense("bk_browser_close", {x1 - 64, y0 + 4, x1 - 8, y0 + 22});
  widgets::paint_chip(close, "Close", false, k_amber);
  // With no kit loaded, Close does nothing and the browser stays open until a kit is chosen.
  if (close.clicked && !loaded_id.empty()) v.browser_open = false;
  // 4. Tabs.
  static const std::string k_tabs[2] = {"Installed", "Download"};
  if (const auto pick = panels::segmented("bk_tabs", lay.tabs, k_tabs, download ? 1 : 0, k_amber)) {
    v.browser_tab = *pick == 1;
    // The choice is only an id, and a pack may be listed under both tabs, so it must not carry
    // over to the other list.
    v.selected_kit.reset();
  }
  // The first visit to Download fetches the pack index, as soon as no other kit list is on its
  // way (a request made meanwhile would be dropped, and the index never asked for).
  if (v.browser_tab && !v.online_asked && !v.kits_in_flight) {
    // Set before asking, so the index is fetched once from here and not again on later frames or
    // visits. The test above reads the view's tab, not `download`, so the request can go out in
    // the very frame of the click.
    v.online_asked = true;
    request_kits(f, true);
  }
  // 5. Search.
  widgets::search_box("bk_search", lay.search, v.kit_search, "Search kits, tags\xe2\x80\xa6");
  // 6. Categories: a column, or a drop-down in the narrow form.
  v.kit_category = std::min<std::size_t>(v.kit_category, 6);
  if (lay.narrow) {
    static const std::vector<std::string> k_labels = [] {
      std::vector<std::string> out;
      for (const BrCategory& c : k_br_categories) out.emplace_back(c.label);
      return out;
    }();
    if (const auto pick = panels::kit::dropdown("bk_cat", lay.categories, k_labels, v.kit_category, k_amber))
      v.kit_category = *pick;
  } else {
    // Rows stand 26 points apart and are 24 high, so the seventh runs from y0 + 210 to y0 + 234.
    // kit_making relies on that end when it decides whether its first block fits.
    for (std::size_t i = 0; i < 7; ++i) {
      const float top = y0 + 54 + 26 * static_cast<float>(i);
      const Rect box{x0 + 8, top, x0 + 148, top + 24};
      const widgets::Response rr = widgets::sense("bk_cat" + std::to_string(i), box);
      const bool on = i == v.kit_category;
      if (on || rr.hovered) br_fill(p, box, on ? k_br_row_on : k_br_hover, 3);
      if (on) br_fill(p, {x0 + 8, top, x0 + 10, top + 24}, k_amber);
      pw::paint_text(p, pw::k_left_center, k_br_categories[i].label, on ? k_text : k_dim, {x0 + 18, top + 12},
                     11.5f);
      if (rr.clicked) v.kit_category = i;
    }
  }
}

// The shown kits' rows in the list `L`, scrolled, with the thumb; gives a double-clicked one.
const Json* kit_rows(Frame& f, Rect r, Rect L, const std::vector<Json>& shown, std::string_view loaded_id,
                     bool download) {
  BreakerView& v = f.v;
  ImDrawList* p = f.p;
  const float x1 = r.right;
  const float h = L.height(), n = static_cast<float>(shown.size());
  // How far the list can scroll: ten rows in a list 300 points high give 440 - 300 = 140. When the
  // rows fit it is 0, which also hides the thumb.
  const float most = std::max(n * k_row_h - h, 0.0f);
  const Json* acted = nullptr;
  // 9. Scrolling.
  const ImGuiIO& io = ImGui::GetIO();
  // Besides the position, the window test is needed so that the wheel doesn't move this list while
  // another window or a popup lies over it.
  if (L.contains({io.MousePos.x, io.MousePos.y}) && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
    v.kit_scroll -= io.MouseWheel * 44;
  // Clamped on each frame and not just after the wheel, because a search or a taller panel can
  // shorten the range under a scroll position already stored.
  v.kit_scroll = std::clamp(v.kit_scroll, 0.0f, most);
  // 10. Rows.
  p->PushClipRect(v2(L.left + 1, L.top + 1), v2(L.right - 1, L.bottom - 1), true);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const float T = L.top + k_row_h * static_cast<float>(i) - v.kit_scroll;
    // Rows wholly outside the list are skipped. At a scroll of 100, row 1 ends 12 points above the
    // top and is skipped, while row 2 starts 12 points above it and is still drawn.
    if (T + k_row_h <= L.top || T >= L.bottom) continue;
    const Json& e = shown[i];
    const std::string id = br_text(e, "id");
    const float l = L.left + 1, rr = L.right - 1;
    // The clip rectangle limits only the drawing. The clickable part is cut to the list by hand,
    // or a half-scrolled row would take clicks meant for the search field or the card.
    const Rect row{l, std::max(T, L.top), rr, std::min(T + k_row_h, L.bottom)};
    // Named by kit and tab rather than by row number, so that a press stays with its kit when
    // filtering moves the rows, and one kit has separate ids in the two lists.
    const widgets::Response resp = widgets::sense("bk_row" + id + (download ? "/d" : "/i"), row);
    const bool loaded = !download && id == loaded_id;
    if (v.selected_kit == id || resp.hovered)
      br_fill(p, {l, T, rr, T + k_row_h}, v.selected_kit == id ? k_br_row_on : k_br_hover);
    const float under = ::app::widgets::hairline_at(T + k_row_h - 1);
    p->AddLine(v2(l, under), v2(rr, under), th::packed(k_card));
    br_fill(p, {l + 8, T + 10, l + 11, T + 34}, k_amber, 1);
    // Each painted text returns its rectangle, from which the next one is placed: name, then
    // category, then the LOADED mark.
    const Rect nt = pw::paint_text(p, pw::k_left_center, br_text(e, "name"), k_text, {l + 20, T + 14}, 12.5f);
    const Rect ct = pw::caps(p, pw::k_left_center, panels::kit::upper(br_text(e, "category")), k_amber,
                             {nt.right + 10, T + 14});
    if (loaded) pw::caps(p, pw::k_left_center, "LOADED", k_amber, {ct.right + 10, T + 14});
    const std::string tags = br_tags(e, " \xc2\xb7 "), about = br_text(e, "about");
    pw::text_clipped(p, {l + 20, T + 24, rr - 130, T + 40},
                     tags.empty() ? about : tags + "  \xe2\x80\x94  " + about, k_dim, 10.5f);
    pw::paint_text(p, pw::k_right_center, kit_size_text(e, download), k_grey, {rr - 12, T + 14}, 9.5f);
    if (const Json* inst = br_installing(v.kits_reply, id)) {
      const double frac =
          std::clamp(br_number(*inst, "bytes") / std::max(br_number(*inst, "total"), 1.0), 0.0, 1.0);
      br_fill(p, {rr - 122, T + 26, rr - 12, T + 31}, k_br_track, 2);
      if (frac > 0)
        br_fill(p, {rr - 122, T + 26, rr - 122 + 110 * static_cast<float>(frac), T + 31}, k_amber, 2);
    }
    if (resp.clicked) v.selected_kit = id;
    // Points into `shown`, so the caller must keep that vector alive and unchanged until it has
    // acted on the result.
    if (resp.double_clicked) acted = &e;
  }
  // 11. Empty list.
  if (shown.empty())
    pw::paint_text(p, pw::k_center,
                   v.kits_in_flight ? "Looking\xe2\x80\xa6"
                   : download ? "Nothing to download right now. Packs appear here when the library is online."
                              : "No kits here yet. The Download tab lists packs.",
                   k_grey, L.center(), 11.5f);
  p->PopClipRect();
  // 12. Thumb and outlines.
  if (most > 0) {
    // The thumb takes the same share of the track as the visible part of the rows: 300 of 440
    // points gives about 205. It stays at least 24 points high so that it can be seen in a long
    // list. Its travel is the rest of the track, so full scroll puts it exactly at the bottom.
    const float th_h = std::max(h * h / (n * k_row_h), 24.0f);
    const float top = L.top + (h - th_h) * v.kit_scroll / most;
    br_fill(p, {x1 - 12, top, x1 - 8, top + th_h}, th::rgb(0x21, 0x24, 0x29), 2);
  }
  br_outline(p, L, th::rgb(0x0a, 0x0b, 0x0c), 4);
  br_outline(p, {L.left - 1, L.top - 1, L.right + 1, L.bottom + 1}, th::rgb(0x26, 0x29, 0x2e), 5);
  return acted;
}

// Under the list: the card of the chosen kit (else the loaded one), or the hint; gives the
// card's kit when its button was clicked.
const Json* kit_card(Frame& f, Rect r, Rect L, const BrowserLayout& lay, const std::vector<Json>& shown,
                     std::string_view loaded_id, bool download) {
  BreakerView& v = f.v;
  ImDrawList* p = f.p;
  const float x1 = r.right;
  // 14. The card of the chosen kit, or the hint.
  const float Y = L.bottom + 8, cx = L.left;
  const Json* card = nullptr;
  // Looks in the filtered kits, so a chosen kit that the search hides has no card.
  for (const Json& e : shown)
    if (v.selected_kit && br_text(e, "id") == *v.selected_kit) card = &e;
  // Only the Installed tab falls back on the loaded kit, and only if the filter leaves it in the
  // list.
  if (card == nullptr && !download)
    for (const Json& e : shown)
      if (!loaded_id.empty() && br_text(e, "id") == loaded_id) card = &e;
  if (card == nullptr) {
    pw::text_clipped(p, {cx, Y + 4, x1 - 8, Y + 24},
                     "Double-click a kit to load it. Credits and licences show here.", k_grey, 11);
  } else {
    const std::string id = br_text(*card, "id");
    // The texts stop 14 points short of the button, which starts at x1 - 134.
    pw::text_clipped(p, {cx, Y, x1 - 148, Y + 18}, br_text(*card, "name"), k_text, 12.5f);
    pw::text_clipped(p, {cx, Y + 19, x1 - 148, Y + 37}, br_text(*card, "about"), k_dim, 11);
    if (!lay.narrow)
      pw::text_clipped(p, {cx, Y + 38, x1 - 148, Y + 56}, kit_credit_line(*card), k_grey, 10.5f);
    // While a pack installs its button is disabled under either tab, so it can't be started a
    // second time here, nor loaded before it is complete.
    const bool installing = br_installing(v.kits_reply, id) != nullptr;
    const char* label = download          ? (installing ? "Downloading\xe2\x80\xa6" : "Download")
                        : id == loaded_id ? "Reload kit"
                                          : "Load kit";
    if (widgets::btn("bk_act" + id, {x1 - 134, Y + (lay.narrow ? 6 : 14), x1 - 8, Y + (lay.narrow ? 34 : 42)},
                     label, widgets::k_no_icon, widgets::ButtonStyle::primary, !installing)
            .clicked)
      return card;
  }
  return nullptr;
}

// "SAVE AS A KIT": the caption at `caption`, the name field in `box` and "Save kit" in `button`.
void save_as_kit(Frame& f, Vec2 caption, Rect box, Rect button) {
  BreakerView& v = f.v;
  pw::caps(f.p, pw::k_left_center, "SAVE AS A KIT", k_grey, caption);
  {
    br_fill(f.p, box, k_br_track, 3);
    br_outline(f.p, box, th::rgb(0x26, 0x29, 0x2e), 3);
    // The window's font scale is saved here and put back after the field. Since the current font
    // size already includes that scale, multiplying by 11 over it gives 11 points whatever the
    // scale was.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float scale = window->FontWindowScale;
    ImGui::PushFont(th::font(th::Face::regular));
    ImGui::SetWindowFontScale(scale * 11.0f / ImGui::GetFontSize());
    ImGui::SetCursorScreenPos(v2(box.left + 6, box.top + 2));
    ImGui::PushItemWidth(box.width() - 12);
    // The field's own background is made transparent because the box has been painted above.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, th::packed(k_text));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, th::packed(k_grey));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 3));
    ImGui::InputTextWithHint("##bk_kit_name", "Name", &v.new_kit_name);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
    ImGui::PopItemWidth();
    ImGui::SetWindowFontScale(scale);
    ImGui::PopFont();
  }
  // A trimmed copy is sent, while the field keeps the spaces as typed. "  My kit " starts at 2 and
  // ends at 7, giving the 6 characters "My kit". A name of blanks alone becomes empty and leaves
  // the button disabled.
  std::string name = v.new_kit_name;
  const auto first = name.find_first_not_of(" \t\r\n");
  name = first == std::string::npos ? std::string()
                                    : name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
  if (widgets::btn("bk_save", button, "Save kit", widgets::k_no_icon, widgets::ButtonStyle::secondary,
                   !name.empty())
          .clicked) {
    v.new_kit_name.clear();
    // An error left by an earlier kit action would otherwise stand beside the result of this one.
    if (v.action_error && v.action_error->where == "kit") v.action_error.reset();
    f.ctx.sink.send_reporting(
        "breaker_kit_save", {{"track", f.track}, {"name", name}},
        [w = f.weak](views::CommandSink& sink, const commands::CmdResult& r) { on_kit_saved(sink, w, r); });
  }
}

// The wide panel's left column under the categories: making a kit from a recording, saving one.
void kit_making(Frame& f, Rect r, std::string_view loaded_id) {
  // Everything here is measured from the bottom edge. The recording block is left out when it
  // would reach the categories, which end at y0 + 234: the panel has to be more than 358 points
  // high to show it.
  BreakerView& v = f.v;
  ImDrawList* p = f.p;
  const float x0 = r.left, y0 = r.top, y1 = r.bottom;
  // 15. From a recording.
  if (y1 - 122 > y0 + 236) {
    spaced_caption(p, pw::k_left_center, {x0 + 10, y1 - 117}, "FROM A RECORDING", k_grey);
    // A running job disables the button and changes its label, so a second one can't be started
    // from here.
    const bool running = job_running(v);
    const widgets::Response b = widgets::btn("bk_extract", {x0 + 8, y1 - 110, x0 + 148, y1 - 88},
                                             running ? "Breaking\xe2\x80\xa6" : "Break a song\xe2\x80\xa6",
                                             widgets::k_no_icon, widgets::ButtonStyle::secondary, !running);
    widgets::hover_text(
        b,
        "Pick a song, a break or a drum stem: Breaker takes the drums apart and keeps the cleanest "
        "hits of each piece as a playable kit. Only use recordings you have the rights to sample.");
    if (b.clicked) start_kit_making(f);
  }
  // 16. Save as a kit.
  if (loaded_id.empty()) return;
  save_as_kit(f, {x0 + 10, y1 - 67}, {x0 + 8, y1 - 60, x0 + 148, y1 - 38},
              {x0 + 8, y1 - 32, x0 + 148, y1 - 10});
}

}  // namespace

// Draws from top to bottom and collects at most one kit to act on, which it handles after the
// list, the card and the error line are done.
void kit_browser(Frame& f, Rect r, std::string_view loaded_id) {
  BreakerView& v = f.v;
  ImDrawList* p = f.p;
  const float x1 = r.right, y1 = r.bottom;
  // Read once, before the tabs can change it, so the list, the card and the action of one frame
  // all belong to the same tab.
  const bool download = v.browser_tab;
  const BrowserLayout lay = browser_layout(r, !download && !loaded_id.empty());
  kit_browser_top(f, r, loaded_id, lay);
  // 7-8. The list and its entries.
  const Rect L = lay.list;
  br_fill(p, L, k_br_list, 4);
  std::vector<Json> all;
  if (const Json* a = br_array(v.kits_reply, download ? "downloadable" : "installed"))
    all.assign(a->begin(), a->end());
  // Holds its own copies. The pointers from kit_rows and kit_card lead into this vector, so they
  // stay good even if the reply is replaced during the frame.
  const std::vector<Json> shown = filter_kits(all, v.kit_category, search_words(v.kit_search));
  const auto act_on = [&](const Json& e) {
    if (download) {
      act(f, "kit", "breaker_pack_install", {{"id", br_text(e, "id")}, {"wait", false}});
      // Asks again at once, since the polling in kit_browser_top starts only when a reply lists
      // something as installing.
      request_kits(f, false);
    } else {
      // An installed kit is loaded by its path, whereas a pack is installed by its id.
      act(f, "kit", "breaker_kit_load", {{"track", f.track}, {"kit", br_text(e, "path")}});
      v.browser_open = false;
    }
  };
  const Json* acted = kit_rows(f, r, L, shown, loaded_id, download);
  // Drawn after the rows; a click on the card's button takes precedence over a double-clicked row.
  if (const Json* card = kit_card(f, r, L, lay, shown, loaded_id, download)) acted = card;
  action_error_line(f, "kit", {L.left, y1 - 14, x1 - 8, y1});
  if (acted != nullptr) act_on(*acted);
  if (download) return;
  // The narrow form has no left column: making a kit stays in the panel's header, saving one
  // takes the row under the card.
  if (!lay.narrow) {
    kit_making(f, r, loaded_id);
  } else if (lay.save) {
    const Rect row = *lay.save;
    // With no draw list, the caption is only measured. The field then starts 8 points after the
    // caption's end, as the caption itself stands 2 points in.
    const float field =
        pw::caps(nullptr, pw::k_left_center, "SAVE AS A KIT", k_grey, {}).width() + row.left + 10;
    save_as_kit(f, {row.left + 2, (row.top + row.bottom) / 2}, {field, row.top, row.right - 92, row.bottom},
                {row.right - 84, row.top, row.right, row.bottom});
  }
}

}  // namespace app::inspector::breaker
