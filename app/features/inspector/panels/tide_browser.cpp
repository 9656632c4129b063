// The Tide preset browser: the library sidebar (tabs and categories with their counts), the list
// (search, tag chips, rows with their stars, paging by keys and a scroll bar) and the detail pane
// of the selected preset (its table, macros, Load and Audition, and saving the current sound).
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/tide_frame.h"
#include "app/kit/views/list_pieces.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/tide/baked.h"
#include "engine/dsp/tide/patch_text.h"
#include "engine/dsp/tide/presets.h"
#include "engine/dsp/tide/wavetables.h"
#include "engine/model/plugin.h"
#include "engine/util/unicode.h"
#include "engine/util/unicode_words.h"
#include "panels/widgets.h"
#include "ui/actions/key_codes.h"

namespace app::inspector::tide {

namespace pw = ::panels::widgets;
namespace keys = ::app::shell::key_codes;
using Json = nlohmann::json;

namespace {

// A category's place here is part of its filter number: place 0, "bass", is filter 4 and place 22,
// "synthwave", is filter 26. Adding or removing one also changes the 22 in item_passes and the 27
// rows that browser_sidebar divides its height by. Names start with a lower-case ASCII letter,
// because the sidebar makes the capital by arithmetic on the first character.
constexpr std::array<std::string_view, 23> k_categories = {
    "bass",  "lead",    "supersaw", "pluck", "keys",  "pad",     "strings",  "brass",
    "bell",  "arp",     "fx",       "drums", "vocal", "texture", "huge",     "funk",
    "house", "electro", "dubstep",  "dnb",   "drone", "edm",     "synthwave"};
// Filters 0 to 3 are these tabs. The sidebar labels, the empty-list messages and the first entries
// of the compact drop-down follow the same order, so a new tab has to be added to each of them.
constexpr std::size_t k_tabs = 4;  // all, favourites, recent, yours; categories follow
constexpr Color k_user = theme::rgb(0xe6, 0xdf, 0xc4);
constexpr Color k_faint = theme::rgb(0x2c, 0x45, 0x4c);
// The page of Page Up and Page Down, in rows.
constexpr long k_page = 10;

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Decides membership by tab or category alone; the search words are tested separately by matches.
// Filter 2 passes everything here because filtered_items and filter_count deal with the recent
// list before they get this far.
bool item_passes(const PresetItem& it, std::size_t filter, const std::vector<std::string>& favourites) {
  switch (filter) {
    case 0:
    case 2:
      return true;
    case 1:
      return contains(favourites, it.name);
    case 3:
      return it.user;
    default:
      // Filter 6 gives place 2, "supersaw"; a number past the end is held at the last category.
      // User presets are kept out of the categories and show under filters 0 and 3, or in
      // favourites and recent by name.
      return !it.user && it.category == k_categories[std::min<std::size_t>(filter - k_tabs, 22)];
  }
}

// Every word has to occur somewhere in the item's search text, as a substring and in any order. An
// empty word list matches every item, so an empty search hides nothing.
bool matches(const PresetItem& it, const std::vector<std::string>& words) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return it.search.find(w) != std::string::npos; });
}

std::string trimmed(std::string_view s) { return std::string(util::unicode_trim(s)); }

// A frameless one-line text field over `r` bound to `text`; true when it changed.
bool text_field(const char* id, Rect r, std::string& text, const char* hint, float size, bool focus) {
  ImGui::SetCursorScreenPos(ImVec2(r.left, r.top));
  ImGui::PushItemWidth(std::max(r.width(), 10.0f));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0);
  ImGui::PushStyleColor(ImGuiCol_Text, tcol(pal::text));
  // The padding centres the text vertically: a field 19 high with 12 point text gets 3.5 above it.
  // A field lower than its text gets 0, not a negative padding.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, std::max(0.0f, (r.height() - size) / 2)));
  ImGui::PushFont(nullptr);
  // The field's text in the browser's own size, not the window's.
  const float scale = ImGui::GetCurrentWindow()->FontWindowScale;
  // Dividing by the current font size makes the result come out at `size` whatever scale the
  // window has. With window scale 2 and a 26 point font, 2 * 12 / 26 gives about 0.92, and the 13
  // point base becomes 12. The old scale is put back below, as the scale belongs to the window and
  // would otherwise carry over to later text.
  ImGui::SetWindowFontScale(scale * size / ImGui::GetFontSize());
  // The focus request applies to the next widget submitted, so nothing that submits an item may
  // come between this and the input.
  if (focus) ImGui::SetKeyboardFocusHere();
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s", text.c_str());
  // A hint longer than a narrow field ends in "…" where it is cut, not at the field's edge.
  const std::string fitted = panels::kit::ellipsized(hint, ImGui::GetFontSize(), theme::Face::regular,
                                                     std::max(r.width() - 2, 10.0f));
  const bool changed = ImGui::InputTextWithHint(id, fitted.c_str(), buf, sizeof buf);
  // The caller's string is written only on an edit. The buffer takes 255 bytes and a terminator,
  // which is the longest text the field can hand back.
  if (changed) text = buf;
  ImGui::SetWindowFontScale(scale);
  ImGui::PopFont();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  ImGui::PopItemWidth();
  return changed;
}

// The favourites a "sound_list" reply names; an error reply leaves them as they were.
void favourites_reply(TideView& v, const commands::CmdResult& r) {
  // The checks run from the outside in: a failed result, then a missing "items", then one that is
  // not an array. Each has to pass before the next may look inside.
  if (!r || !r->contains("items") || !(*r)["items"].is_array()) return;
  std::vector<std::string> names;
  // Entries from which preset_name_of_id gets no name are skipped, so one foreign id does not
  // spoil the rest of the reply.
  for (const Json& it : (*r)["items"])
    if (auto name = preset_name_of_id(it)) names.push_back(std::move(*name));
  v.favourites = std::move(names);
  // A key made by refilter contains \x1f separators, so "\x01" can't equal one and the next
  // refilter has to rebuild. This is needed because the new favourites may be as many as the old
  // ones, which would leave the key unchanged.
  v.browser_cache = "\x01";
}

// The browser's listing and tag chips for rows `row_h` high, made again only when what they
// rest on changed.
void refilter(TideView& st, float row_h) {
  // The lists enter the key by their sizes only: 400 items and 3 recent names give 400003. Code
  // that swaps one favourite for another, or reads the items again, therefore has to set the cache
  // to "\x01" itself.
  const std::string key =
      fmt::format("{}\x1f{}\x1f{}\x1f{}", st.browser_search, st.browser_filter, st.favourites.size(),
                  st.recent.size() + 1000 * st.browser_items.size());
  if (key != st.browser_cache) {
    // Taken before the cache is overwritten below. Both conditions are needed: a favourites change
    // also sets "\x01", but by then browser_search has cleared the focus request, so starring a
    // preset does not throw the user's selection away.
    const bool rebuilt = st.browser_cache == "\x01" && st.browser_focus_search;
    st.browser_filtered =
        filtered_items(st.browser_items, st.browser_search, st.browser_filter, st.favourites, st.recent);
    // The tags are counted over the filtered rows, so the listing has to be made first.
    st.browser_tags = tag_counts(st.browser_items, st.browser_filtered, st.browser_search);
    st.browser_cache = key;
    // The selection is a position in browser_filtered, not an index into browser_items. A shorter
    // listing can leave it past the end, where later lookups would read out of range.
    if (st.browser_selection && *st.browser_selection >= st.browser_filtered.size())
      st.browser_selection.reset();
    if (rebuilt) {
      // A fresh opening shows the preset the device plays.
      st.browser_selection.reset();
      for (std::size_t p = 0; p < st.browser_filtered.size(); ++p)
        if (st.browser_items[st.browser_filtered[p]].name == st.preset_name) {
          st.browser_selection = p;
          // Puts the row 120 below the top of the list, so some rows before it stay in view. With
          // 44 high rows, row 10 scrolls to 440 - 120 = 320, while row 2 would give -32 and stays
          // at 0. browser_list limits the other end.
          st.browser_scroll = std::max(static_cast<float>(p) * row_h - 120, 0.0f);
          break;
        }
    }
  }
}

}  // namespace

// The space keeps the tag a separate search word: "warm" and "pad" give "warm pad", which has to
// match both. An empty or blank search gets no added space.
std::string search_with_tag(std::string_view search, std::string_view tag) {
  std::string out(search);
  if (!util::unicode_trim(search).empty()) out += ' ';
  out += tag;
  return out;
}

std::span<const std::string_view> browser_categories() noexcept { return k_categories; }

// Returns indices into `items`, not copies, so a result is valid only for the very list it was
// made from. Most filters keep the order of `items`; filter 2 follows the order of `recent`.
std::vector<std::size_t> filtered_items(const std::vector<PresetItem>& items, std::string_view query,
                                        std::size_t filter, const std::vector<std::string>& favourites,
                                        const std::vector<std::string>& recent) {
  const std::vector<std::string> words = util::unicode_words(query);
  std::vector<std::size_t> out;
  if (filter == 2) {
    for (const std::string& name : recent) {
      // The first item with the name is taken. A recent name that no longer has a preset is passed
      // over, and the check against `out` keeps a name listed twice from making two rows.
      const auto it =
          std::find_if(items.begin(), items.end(), [&](const PresetItem& i) { return i.name == name; });
      if (it == items.end()) continue;
      const std::size_t i = static_cast<std::size_t>(it - items.begin());
      if (matches(*it, words) && std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
    }
    return out;
  }
  for (std::size_t i = 0; i < items.size(); ++i)
    if (item_passes(items[i], filter, favourites) && matches(items[i], words)) out.push_back(i);
  return out;
}

// The search plays no part, so the sidebar's numbers hold still while the user types. Favourites
// and recent report the length of their own name lists; the other filters count items with the
// same test the listing uses.
std::size_t filter_count(const std::vector<PresetItem>& items, std::size_t filter,
                         const std::vector<std::string>& favourites, const std::vector<std::string>& recent) {
  if (filter == 1) return favourites.size();
  if (filter == 2) return recent.size();
  return static_cast<std::size_t>(std::count_if(
      items.begin(), items.end(), [&](const PresetItem& it) { return item_passes(it, filter, favourites); }));
}

// Stops at both ends and does not wrap. With 20 rows, row 15 moved by 10 stays at 19 and row 3
// moved by -10 goes to 0. With nothing selected, any move lands on row 0, and an empty list gives
// no selection.
std::optional<std::size_t> moved_selection(std::optional<std::size_t> selection, long by, std::size_t rows) {
  if (rows == 0) return std::nullopt;
  if (!selection) return 0;
  // Signed arithmetic, because a move up from a low row goes below zero before the clamp; an
  // unsigned value would wrap round to a huge row number.
  const long to = static_cast<long>(*selection) + by;
  return static_cast<std::size_t>(std::clamp(to, 0L, static_cast<long>(rows) - 1));
}

// Scrolls by the least that brings row `p` fully into view, and not at all if it already is. With
// 44 high rows and a list 300 high, row 10 spans 440 to 484, so a scroll of 0 becomes 184 and the
// row sits at the bottom edge.
float scroll_to_row(float scroll, std::size_t p, float h, float height) {
  const float y = static_cast<float>(p) * h;
  if (y < scroll) return y;
  if (y + h > scroll + height) return y + h - height;
  return scroll;
}

// Gives a half-open range that includes rows cut by either edge. With a scroll of 100, 44 high
// rows and a list 300 high, it runs from floor(2.27) = 2 to ceil(9.09) = 10, so rows 2 to 9 are
// drawn. Both ends are held to `rows`, so a scroll past the end gives an empty range.
std::pair<std::size_t, std::size_t> visible_rows(float scroll, float h, float height, std::size_t rows) {
  const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor(scroll / h)));
  const auto last = static_cast<std::size_t>(std::max(0.0f, std::ceil((scroll + height) / h)));
  return {std::min(first, rows), std::min(last, rows)};
}

// Returns the thumb's offset from the top of the track and its length, or nothing when all rows
// fit. For 100 rows of 44 in a height of 440 the thumb is 440 * 440 / 4400 = 44 long, and at the
// middle scroll of 1980 it starts at 198.
std::optional<std::pair<float, float>> scroll_thumb(float scroll, float h, float height, std::size_t rows) {
  const float total = static_cast<float>(rows) * h, most = std::max(total - height, 0.0f);
  if (most <= 0) return std::nullopt;
  // The floor of 24 keeps the thumb visible in a very long list. The offset above is scaled by
  // what the thumb leaves free, so it still reaches the bottom exactly at the last scroll.
  const float thumb = std::max(height * height / total, 24.0f);
  return std::pair{(height - thumb) * std::clamp(scroll, 0.0f, most) / most, thumb};
}

// Called on every frame of the browser but sends once per view, because the flag is set before the
// request goes out.
void TidePanel::request_favourites(Frame& f) {
  TideView& st = f.st;
  if (st.favourites_requested) return;
  st.favourites_requested = true;
  // The reply may come after the view is gone. The weak pointer lets it be dropped then, and does
  // not keep the view alive just for the answer.
  std::weak_ptr<TideView> weak = view_;
  f.ctx.sink.send_threaded("sound_list", {{"favorites", true}, {"kind", "preset"}, {"limit", 2000}},
                           [weak](const commands::CmdResult& r) {
                             if (auto v = weak.lock()) favourites_reply(*v, r);
                           });
}

// The local list changes at once, so the star follows the click without waiting for the command.
// Pass a name that is not itself an element of st.favourites, because the erase would change it
// while it is still needed; both callers here pass their own copy.
void TidePanel::set_favourite(Frame& f, const std::string& name, bool on, std::string where) {
  TideView& st = f.st;
  // Erasing first keeps the list free of duplicates when a preset is switched on twice.
  std::erase(st.favourites, name);
  if (on) st.favourites.push_back(name);
  st.browser_cache = "\x01";
  send_action(f, std::move(where), "sound_favorite", {{"id", "preset:tide:" + name}, {"on", on}});
}

// Callers must stop drawing the browser after this: preset_browser checks st.view after the keys
// and after the list, and browser_list returns straight away.
void TidePanel::close_browser(Frame& f) {
  TideView& st = f.st;
  // If the browser was itself noted as the view before, going back to it would leave it open, so
  // the synth view is used.
  st.view = st.view_before_browser == k_browser ? static_cast<std::uint8_t>(k_synth) : st.view_before_browser;
  // The next opening then reads the presets again, focuses the search and selects the preset being
  // played.
  st.browser_ready = false;
  if (st.audition_playing) {
    f.ctx.sink.send("sound_preview_stop", Json::object());
    st.audition_playing = false;
  }
}

// Sends the waiting audition once its time has come and the previous request has been answered.
// Each new selection replaces the waiting one with a due time 0.14 later: rows selected at 0.00,
// 0.10 and 0.20 lead to one request, for the third, at 0.34 or the first frame after it.
void TidePanel::send_due_audition(Frame& f) {
  TideView& st = f.st;
  if (!st.audition_pending) return;
  if (f.now < st.audition_pending->second || st.audition_in_flight) {
    // Nothing else may ask for a frame while the user waits: look again shortly.
    f.ctx.sink.request_repaint_after(0.06);
    return;
  }
  const std::string name = std::move(st.audition_pending->first);
  st.audition_pending.reset();
  // Playing is set as soon as the request goes out, not on its reply, so that close_browser also
  // sends a stop when the answer is still on its way.
  st.audition_in_flight = st.audition_playing = true;
  std::weak_ptr<TideView> weak = view_;
  f.ctx.sink.send_threaded_reporting("sound_preview", {{"id", "preset:tide:" + name}, {"level_db", -8}},
                                     [weak](views::CommandSink& sink, const commands::CmdResult& r) {
                                       // Cleared for an error reply as well; otherwise one failed
                                       // preview would hold back all later auditions of this view.
                                       if (auto v = weak.lock()) v->audition_in_flight = false;
                                       if (!r) sink.show_status(r.error(), true);
                                     });
}

// Works on the listing refilter has just made, and needs the row and list heights so the selected
// row can be scrolled into view. Any modifier held turns off all of these keys, Enter and Esc
// included. Typing in the search field does not, so the arrows can walk the results while the user
// searches.
void TidePanel::browser_keys(Frame& f, float row_h, float list_h) {
  TideView& st = f.st;
  const ImGuiIO& io = ImGui::GetIO();
  // The save field tells again each frame it is drawn whether a name is being typed.
  const bool typing = std::exchange(st.save_field_active, false);
  if (io.KeyCtrl || io.KeyShift || io.KeyAlt || io.KeySuper || typing) return;
  // Repeat is on here, so a held arrow keeps moving. Enter and Esc below ask without repeat and
  // act once per press.
  auto pressed = [](int key) { return ImGui::IsKeyPressed(key, true) ? 1L : 0L; };
  const long by = pressed(keys::k_down) - pressed(keys::k_up) +
                  k_page * (pressed(keys::k_page_down) - pressed(keys::k_page_up));
  // Down and Up in the same frame add up to 0 but still count as a move, which selects row 0 if
  // nothing was selected.
  const bool moved = by != 0 || pressed(keys::k_down) + pressed(keys::k_up) > 0;
  if (moved && !st.browser_filtered.empty()) {
    st.browser_selection = moved_selection(st.browser_selection, by, st.browser_filtered.size());
    // The selection may be dereferenced here because moved_selection returns nothing only for an
    // empty list, which the condition above rules out.
    st.browser_scroll = scroll_to_row(st.browser_scroll, *st.browser_selection, row_h, list_h);
    if (!st.audition_off)
      st.audition_pending = {
          {st.browser_items[st.browser_filtered[*st.browser_selection]].name, f.now + 0.14}};
  }
  if (ImGui::IsKeyPressed(keys::k_enter, false) && st.browser_selection &&
      *st.browser_selection < st.browser_filtered.size())
    load_preset(f, st.browser_items[st.browser_filtered[*st.browser_selection]].name, "browser");
  if (ImGui::IsKeyPressed(keys::k_escape, false)) close_browser(f);
}

// The order matters: the items are read, then filtered, then the keys act on that listing, then
// the panes are drawn. Sidebar, list and detail then work on the same selection within the frame.
void TidePanel::preset_browser(Frame& f, Rect r, bool compact) {
  TideView& st = f.st;
  const float row_h = compact ? 38 : 44;
  // Runs on opening, and again after save_section clears the flag to bring a newly saved preset
  // into the items.
  if (!st.browser_ready) {
    st.browser_items = preset_items();
    st.browser_ready = st.browser_focus_search = true;
    st.browser_cache = "\x01";
  }
  request_favourites(f);
  refilter(st, row_h);
  // At a width of 1200 the sidebar and detail pane with their gaps take 206 and 340, leaving the
  // list 654. At 1080 the detail pane is dropped and the list gets 874.
  const bool detail = !compact && r.width() > 1080;
  const float left = compact ? r.left : r.left + 196 + 10, right = detail ? r.right - 330 - 10 : r.right;
  // Keys act before anything is drawn; Esc closes the browser for the rest of the frame.
  const float list_top = r.top + ((!compact && !st.browser_tags.empty()) ? 68 : 42);
  // The offsets 68 and 42 repeat where browser_list starts its rows with and without tag chips. If
  // they drift apart, the keys scroll for a list of the wrong height.
  browser_keys(f, row_h, std::max(r.bottom - 8 - list_top, 1.0f));
  if (st.view != k_browser) return;
  if (!compact) browser_sidebar(f, {r.left, r.top, r.left + 196, r.bottom});
  browser_list(f, {left, r.top, right, r.bottom}, compact);
  if (st.view != k_browser) return;  // Done closed it: nothing more of the browser this frame
  if (detail) browser_detail(f, {r.right - 330, r.top, r.right, r.bottom});
  // Comes last so that a request made while drawing is seen in the same frame. The Audition button
  // sets a due time of f.now, which already counts as due here.
  send_due_audition(f);
}

void TidePanel::browser_sidebar(Frame& f, Rect r) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const Rect in = section_box(p, r, "", "LIBRARY", pal::teal);
  // The 27 is 4 tabs plus 23 categories, and 30 is kept for the heading between them. A box 570
  // high gives rows of 20.
  const float h = std::clamp((in.height() - 30) / 27, 17.0f, 24.0f);
  auto library_row = [&](std::size_t filter, float y, const std::string& label) {
    const Rect rr{in.left - 4, y, in.right + 4, y + h - 2};
    const auto c = panels::sense_control("tide_cat", f.ctx.device.id, std::to_string(filter), rr);
    const bool current = st.browser_filter == filter;
    const std::size_t n = filter_count(st.browser_items, filter, st.favourites, st.recent);
    if (current) {
      p->AddRectFilled(ImVec2(rr.left, rr.top), ImVec2(rr.right, rr.bottom), tcol(alpha(pal::teal, 30)), 4);
      p->AddRectFilled(ImVec2(rr.left, rr.top), ImVec2(rr.left + 2, rr.bottom), tcol(pal::teal), 1);
    } else if (c.hovered) {
      p->AddRectFilled(ImVec2(rr.left, rr.top), ImVec2(rr.right, rr.bottom), tcol(pal::fill), 4);
    }
    pw::paint_text(p, pw::k_left_center, label,
                   current ? pal::text
                   : n > 0 ? pal::dim
                           : pal::caption,
                   {in.left + 6, rr.center().y}, 11.5f);
    pw::paint_text(p, pw::k_right_center, std::to_string(n), pal::caption, {in.right - 4, rr.center().y},
                   9.5f);
    if (c.clicked) {
      // Scroll and selection are positions in the old listing and mean nothing in the new one.
      // refilter has already run in this frame, so the new rows appear in the next.
      st.browser_filter = filter;
      st.browser_scroll = 0;
      st.browser_selection.reset();
    }
  };
  static const std::string k_tab_labels[k_tabs] = {"All presets", "Favourites", "Recent", "Yours"};
  for (std::size_t t = 0; t < k_tabs; ++t)
    library_row(t, in.top + static_cast<float>(t) * h, k_tab_labels[t]);
  const float space = in.top + k_tabs * h + 8;
  caps_text(p, pw::k_left_center, "CATEGORIES", pal::caption, in.left, space + 4, 8.8f, 1.6f);
  for (std::size_t i = 0; i < k_categories.size(); ++i) {
    const float y = space + 14 + static_cast<float>(i) * h;
    // With the row height at its minimum of 17, a low box can't hold every category. One 400 high
    // shows 18 of the 23 and leaves out the rest.
    if (y + h - 2 > in.bottom + 4) break;
    std::string label(k_categories[i]);
    // Only the label's copy is changed; the filter compares with the lower-case name.
    label[0] = static_cast<char>(label[0] - 'a' + 'A');
    library_row(k_tabs + i, y, label);
  }
}

// The search field with its magnifier.
void TidePanel::browser_search(Frame& f, const Rect& sf) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  p->AddRectFilled(ImVec2(sf.left, sf.top), ImVec2(sf.right, sf.bottom), tcol(pal::well), 5);
  ::app::widgets::hairline_outline(p, sf, tcol(pal::line_hot), 5);
  const Vec2 mg{sf.left + 13, sf.center().y};
  p->AddCircle(ImVec2(mg.x - 1, mg.y - 1), 4.5f, tcol(pal::caption), 16, 1.2f);
  p->AddLine(ImVec2(mg.x + 2.5f, mg.y + 2.5f), ImVec2(mg.x + 6, mg.y + 6), tcol(pal::caption), 1.2f);
  if (text_field("##tide_search", {sf.left + 26, sf.top + 4, sf.right - 6, sf.bottom - 3}, st.browser_search,
                 "Search name, tag or sound\u2026", 12, st.browser_focus_search)) {
    st.browser_scroll = 0;
    st.browser_selection.reset();
  }
  // Focus is asked for once per opening; left set, it would pull the keyboard back to this field
  // every frame. refilter reads the same flag to recognise a fresh opening, so it has to run
  // before this.
  st.browser_focus_search = false;
}

// The compact form's category drop-down beside the search.
void TidePanel::browser_category(Frame& f, const Rect& sf) {
  TideView& st = f.st;
  // An entry's index is used directly as the filter number, so the four tabs come first and the
  // categories follow in the order of k_categories.
  static const std::vector<std::string> entries = [] {
    std::vector<std::string> e = {"All", "Favourites", "Recent", "Yours"};
    for (std::string_view c : k_categories) e.emplace_back(c);
    return e;
  }();
  const Rect dd{sf.right + 12, sf.top + 2, sf.right + 112, sf.top + 24};
  const std::optional<std::size_t> picked =
      choice_box("tide_ccat" + f.ctx.device.id, dd, entries, st.browser_filter, pal::text);
  if (picked) {
    st.browser_filter = *picked;
    st.browser_scroll = 0;
    st.browser_selection.reset();
    // 38 is the compact row height; browser_list calls this function only in the compact form.
    refilter(st, 38);  // the rows drawn next in this frame are the new tab's
  }
}

void TidePanel::browser_tag_chips(Frame& f, const Rect& sf, float T, float R) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  // One row of chips; a click adds the tag to the search.
  float x = sf.left;
  std::optional<std::string> picked;
  for (std::size_t i = 0; i < st.browser_tags.size(); ++i) {
    const auto& [tag, count] = st.browser_tags[i];
    const std::string n = std::to_string(count);
    // The 26 is 9 before the tag, 9 between tag and count, and 8 after the count.
    const float w = pw::text_width(tag, 10.5f) + pw::text_width(n, 8.5f) + 26;
    // Chips that no longer fit are left out rather than wrapped, because the space above the list
    // is one row high.
    if (x + w > R - 10) break;
    const Rect c{x, T + 40, x + w, T + 60};
    const auto ctl = panels::sense_control("tide_tag", f.ctx.device.id, std::to_string(i), c);
    p->AddRectFilled(ImVec2(c.left, c.top), ImVec2(c.right, c.bottom),
                     tcol(ctl.hovered ? pal::fill_hot : pal::fill), 10);
    pw::paint_text(p, pw::k_left_center, tag, pal::dim, {c.left + 9, c.center().y}, 10.5f);
    pw::paint_text(p, pw::k_right_center, n, pal::caption, {c.right - 8, c.center().y}, 8.5f);
    if (ctl.hovered) ::app::widgets::tooltip("Add this tag to the search");
    // Only noted here. `tag` refers into browser_tags, which refilter replaces, so rebuilding
    // inside the loop would pull the list from under it.
    if (ctl.clicked) picked = tag;
    x += w + 6;
  }
  // After the row: the listing and its chips are made again at once, for the rows drawn next.
  if (picked) {
    st.browser_search = search_with_tag(st.browser_search, *picked);
    st.browser_scroll = 0;
    st.browser_selection.reset();
    refilter(st, 44);
  }
}

// The shown presets' rows from the scroll, their thumb, and what a click, a double-click or a
// star does.
void TidePanel::browser_rows(Frame& f, const Rect& in, const Rect& list, float row_h, bool compact) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const std::size_t rows = st.browser_filtered.size();
  const float H = std::max(list.height(), 1.0f);
  p->PushClipRect(ImVec2(list.left - 2, list.top), ImVec2(list.right, list.bottom), true);
  const auto [first, last] = visible_rows(st.browser_scroll, row_h, H, rows);
  // What the user did is collected while the rows are drawn and carried out after the loop, so the
  // listing and the favourites do not change while `it` still refers to an item.
  std::optional<std::size_t> clicked, loaded;
  std::optional<std::pair<std::string, bool>> starred;
  for (std::size_t k = first; k < last; ++k) {
    const PresetItem& it = st.browser_items[st.browser_filtered[k]];
    // With 44 high rows and a scroll of 100, row 5 starts 220 - 100 = 120 below the top of the
    // list.
    const float y0 = list.top + static_cast<float>(k) * row_h - st.browser_scroll;
    const Rect row{in.left - 2, y0, in.right - 6, y0 + row_h - 3};
    // Clipping hides the parts of a row outside the list but does not limit its click area, so
    // that is cut to the list by hand. A half-scrolled row then can't take clicks meant for the
    // chips above it.
    const Rect hit{row.left, std::max(row.top, list.top), row.right, std::min(row.bottom, list.bottom)};
    // The suffix gives a user preset its own control id when a factory preset has the same name.
    const auto c =
        panels::sense_control("tide_pre", f.ctx.device.id, it.name + (it.user ? "\x1fu" : ""), hit);
    const bool selected = st.browser_selection == k, current = it.name == st.preset_name;
    if (selected) {
      p->AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom), tcol(alpha(pal::teal, 33)),
                       5);
      ::app::widgets::hairline_outline(p, row, tcol(alpha(pal::teal, 140)), 5);
    } else if (c.hovered) {
      p->AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom), tcol(pal::fill_hot), 5);
    } else if (k % 2 == 0) {
      p->AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom), tcol(alpha(pal::fill, 140)),
                       5);
    }
    const float mid = (row.top + row.bottom) / 2;
    const bool fav = contains(st.favourites, it.name);
    const auto star = panels::sense_control("tide_pstar", f.ctx.device.id, it.name + (it.user ? "\x1fu" : ""),
                                            {row.left + 5, mid - 11, row.left + 27, mid + 11});
    paint_star(p, fav, fav ? pal::macro : star.hovered ? pal::dim : k_faint, {row.left + 16, mid}, 6.5f);
    if (star.clicked) starred = {{it.name, !fav}};
    // In the wide form 90 is kept free on the right for the category and the LOADED mark.
    const float text_right = row.right - 10 - (compact ? 0 : 90);
    pw::text_clipped(p, {row.left + 32, y0 + 2, text_right, y0 + (compact ? 19 : 21)}, it.name,
                     current ? theme::rgb(0x77, 0xe4, 0xdc) : pal::text, 12.5f);
    pw::text_clipped(p, {row.left + 32, y0 + (compact ? 18 : 21), text_right, row.bottom},
                     it.user && it.description.empty() ? std::string("your preset") : it.description,
                     it.user ? k_user : pal::dim, 10.5f);
    if (!compact) {
      caps_text(p, pw::k_right_center, panels::kit::upper(it.category),
                it.user ? k_user : alpha(pal::teal, 178), row.right - 10, y0 + 12, 8.8f, 1.6f);
      if (current) caps_text(p, pw::k_right_center, "LOADED", pal::hot, row.right - 10, y0 + 29, 8.8f, 1.6f);
    }
    if (c.double_clicked && !star.hovered) loaded = k;
    // The release that ends a double-click is not another selection.
    if (c.clicked && !star.hovered && !st.browser_double) clicked = k;
  }
  p->PopClipRect();
  if (const auto thumb = scroll_thumb(st.browser_scroll, row_h, H, rows)) {
    p->AddRectFilled(ImVec2(in.right - 2, list.top), ImVec2(in.right + 2, list.bottom), tcol(pal::well), 2);
    p->AddRectFilled(ImVec2(in.right - 2, list.top + thumb->first),
                     ImVec2(in.right + 2, list.top + thumb->first + thumb->second), tcol(pal::line_hot), 2);
  }
  if (clicked) {
    st.browser_selection = clicked;
    if (!st.audition_off)
      st.audition_pending = {{st.browser_items[st.browser_filtered[*clicked]].name, f.now + 0.14}};
  }
  // Cleared only after the loop, so the rows still see the flag in the frame of the release that
  // ends the double-click.
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) st.browser_double = false;
  if (loaded) {
    st.browser_double = true;
    load_preset(f, st.browser_items[st.browser_filtered[*loaded]].name, "browser");
  }
  if (starred) set_favourite(f, starred->first, starred->second, "browser");
}

void TidePanel::browser_list(Frame& f, Rect box, bool compact) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const Rect in = section_box(p, box, "", "", pal::teal);
  const float L = box.left, T = box.top, R = box.right, W = R - L;
  const float row_h = compact ? 38 : 44;
  // Search field with its magnifier.
  const Rect sf{L + 10, T + 6, L + 10 + std::clamp(0.42f * W, 160.0f, 360.0f), T + 32};
  browser_search(f, sf);
  float count_x = sf.right + 12;
  if (compact) {
    browser_category(f, sf);
    // The drop-down ends 112 right of the search field; 12 + 108 puts the count 8 beyond it.
    count_x += 108;
  }
  const std::size_t rows = st.browser_filtered.size();
  caps_text(p, pw::k_left_center, fmt::format("{} SHOWN", rows), pal::caption, count_x, sf.center().y, 8.8f,
            1.6f);
  // The header sheds controls as it narrows: Done goes at 620 and below, the audition switch at
  // 520 and below. Esc still closes the browser.
  if (W > 520) {
    const Rect at{R - 10 - 112, T + 8, R - 10, T + 30};
    // The stored flag is the reverse of the switch: audition_off is false while AUDITION shows as
    // on.
    if (caps_toggle(f.ctx.device.id + "tide_auto", at, "AUDITION", !st.audition_off, pal::hot))
      st.audition_off = !st.audition_off;
    if (ImGui::IsMouseHoveringRect(ImVec2(at.left, at.top), ImVec2(at.right, at.bottom)))
      ::app::widgets::tooltip(
          "Play each preset as you select it (click or the arrow keys). Enter or double-click loads it.");
    if (W > 620 && chip_button("tide_bclose", f.ctx.device.id, {at.left - 80, at.top, at.left - 8, at.bottom},
                               "Done", false, "Back to the instrument (Esc)")) {
      close_browser(f);
      return;
    }
  }
  notice_line(f, "browser", {count_x, sf.bottom + 4});
  float top = T + 42;
  if (!compact && !st.browser_tags.empty()) {
    browser_tag_chips(f, sf, T, R);
    top = T + 68;
  }
  const Rect list{in.left, top, in.right, in.bottom};
  const float H = std::max(list.height(), 1.0f);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  if (mouse.x >= list.left && mouse.x <= list.right && mouse.y >= list.top && mouse.y <= list.bottom)
    st.browser_scroll -= ImGui::GetIO().MouseWheel * row_h;
  const float most = std::max(static_cast<float>(rows) * row_h - H, 0.0f);
  // Comes after the wheel step, and also limits scrolls set earlier by the keys or refilter. A
  // listing that has become shorter is pulled back here instead of showing empty space.
  st.browser_scroll = std::clamp(st.browser_scroll, 0.0f, most);
  if (rows == 0) {
    static constexpr std::string_view k_empty[k_tabs] = {
        "Nothing matches. Try fewer words.", "No favourites yet: click the star on a preset.",
        "Presets you load show up here.", "Save a sound below to make it yours."};
    // Categories have no message of their own and use the first one.
    pw::paint_text(p, pw::k_center, k_empty[st.browser_filter < k_tabs ? st.browser_filter : 0], pal::caption,
                   {list.center().x, list.top + 40}, 11.5f);
    return;
  }
  browser_rows(f, in, list, row_h, compact);
}

// Shows the selected row, or failing that the preset being played, looked up in all items so that
// a filter can't hide it. With neither, only the save section is drawn.
void TidePanel::browser_detail(Frame& f, Rect box) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const Rect in = section_box(p, box, "", "PRESET", pal::teal);
  const float l = in.left, t = in.top, r = in.right, b = in.bottom;
  const PresetItem* item = nullptr;
  if (st.browser_selection && *st.browser_selection < st.browser_filtered.size())
    item = &st.browser_items[st.browser_filtered[*st.browser_selection]];
  else
    for (const PresetItem& it : st.browser_items)
      if (it.name == st.preset_name) {
        item = &it;
        break;
      }
  if (item) {
    const std::string name = item->name;  // the item list may be rebuilt by what follows
    // The name is cut 34 short of the pane's width, which leaves room for the star: its centre is
    // 16 past the text and its click area reaches 11 further.
    const Rect nr = pw::paint_text(p, pw::k_left_center,
                                   panels::kit::ellipsized(name, 18, theme::Face::regular, r - l - 34),
                                   pal::text, {l, t + 14}, 18);
    const bool fav = contains(st.favourites, name);
    const Vec2 sc{nr.right + 16, t + 14};
    const auto star =
        panels::sense_control("tide_dfav", f.ctx.device.id, "", {sc.x - 11, sc.y - 11, sc.x + 11, sc.y + 11});
    paint_star(p, fav, fav ? pal::macro : star.hovered ? pal::dim : pal::caption, sc, 7.5f);
    caps_text(p, pw::k_left_center, panels::kit::upper(item->category), item->user ? k_user : pal::teal, l,
              t + 32, 8.8f, 1.6f);
    const float dh =
        pw::paint_wrapped_text(p, item->description.empty() ? "Your own preset." : item->description,
                               pal::dim, {l, t + 46}, r - l, 12);
    // The picture of the preset's first table, or of the table it baked from a resampled sound.
    const dsp::tide::presets::Preset* factory = nullptr;
    // A user preset is not looked up, even if it shares a factory name, so it gets neither that
    // preset's macros nor its baked tables.
    if (!item->user)
      for (const auto& pr : dsp::tide::presets::all())
        if (pr.name == name) {
          factory = &pr;
          break;
        }
    // Numbers from kBuiltins up stand for the preset's own tables: kBuiltins + 1 is
    // factory->tables[1]. Table 159 is drawn if no such table can be had, for instance for a user
    // preset.
    std::size_t table = item->table < dsp::tide::tables::kBuiltins ? item->table : 159;
    std::string table_name(dsp::tide::tables::table_name(table));
    std::shared_ptr<const dsp::tide::tables::Display> display;
    if (item->table >= dsp::tide::tables::kBuiltins && factory &&
        item->table - dsp::tide::tables::kBuiltins < factory->tables.size())
      if (auto baked =
              dsp::tide::presets::baked_table(factory->tables[item->table - dsp::tide::tables::kBuiltins])) {
        // Picture, name and number are changed together, so the caption and the cache key describe
        // the table that is drawn.
        display = dsp::tide::tables::display_user(*baked);
        table_name = "RESAMPLED";
        table = item->table;
      }
    if (!display) display = dsp::tide::tables::display(table);
    const float top = t + 46 + dh + 10;
    const float ph = std::clamp((b - 74 - t) * 0.34f, 90.0f, 170.0f);
    const Rect pic{l, top, r, top + ph};
    p->AddRectFilled(ImVec2(pic.left, pic.top), ImVec2(pic.right, pic.bottom), tcol(pal::well), 4);
    if (display) {
      // The stack draws itself 1 point inside the rectangle it is given: the box.
      const std::uint64_t content = picture_key(
          "pick", {table, table >= dsp::tide::tables::kBuiltins ? std::hash<std::string>{}(name) : 0,
                   static_cast<std::uint64_t>(std::lround(pic.left)),
                   static_cast<std::uint64_t>(std::lround(pic.top)),
                   static_cast<std::uint64_t>(std::lround(pic.right)),
                   static_cast<std::uint64_t>(std::lround(pic.bottom)),
                   static_cast<std::uint64_t>(std::lround(ImGui::GetIO().FontGlobalScale * 100))});
      // The content key holds the table, the rounded box and the font scale. For a preset's own
      // table the hash of its name is added, because the same number means a different table in
      // another preset and its picture would be mistaken for this one.
      paint_picture(p, cached_table_stack(st.picture_cache,
                                          picture_key("pdetail", {std::hash<std::string>{}(f.ctx.device.id)}),
                                          content, *display, pic, 0, pal::teal, true));
    }
    ::app::widgets::hairline_outline(p, pic, tcol(pal::line), 4);
    caps_text(p, pw::k_left_center,
              fmt::format("OSC 1  \u00b7  {}  \u00b7  {} FRAMES", panels::kit::upper(table_name),
                          std::max<std::uint32_t>(display ? display->frames : 1, 1)),
              pal::caption, l + 8, pic.bottom - 10, 8.8f, 1.6f);
    float y = pic.bottom + 12;
    if (factory) {
      caps_text(p, pw::k_left_center, "MACROS", pal::caption, l, pic.bottom + 16, 8.8f, 1.6f);
      for (std::size_t m = 0; m < 4; ++m) {
        const float mt = pic.bottom + 26 + 17 * static_cast<float>(m);
        pw::paint_text(p, pw::k_left_center, std::to_string(m + 1), k_user, {l, mt + 8}, 10);
        const std::string label = dsp::tide::patch::macro_label(factory->params, m);
        pw::text_clipped(p, {l + 16, mt, r, mt + 16}, label.empty() ? "\u2014" : label, pal::dim, 11);
      }
      // The four macro rows end 26 + 3 * 17 + 16 = 93 below the picture, so the tags start at 100.
      y = pic.bottom + 100;
    }
    // The tags are dropped when they would come within 10 of the buttons, which start at b - 104.
    if (!item->tags.empty() && y + 18 < b - 114) {
      std::string tags = item->tags;
      // Doubles each space to set the tags further apart. The search goes on at + 2, past both
      // spaces; from at + 1 it would find the second one and insert without end.
      for (std::size_t at = tags.find(' '); at != std::string::npos; at = tags.find(' ', at + 2))
        tags.insert(at, " ");
      pw::text_clipped(p, {l, y, r, y + 16}, tags, pal::caption, 10.5f);
    }
    const float bw = (r - l - 8) / 2;
    if (chip_button("tide_dload", f.ctx.device.id, {l, b - 104, l + bw, b - 76}, "Load", true,
                    "Put it on the track (Enter or double-click). One undo step."))
      load_preset(f, name, "browser");
    // Works with the AUDITION switch off too, since the switch governs only what selecting a row
    // does.
    if (chip_button("tide_dplay", f.ctx.device.id, {l + bw + 8, b - 104, r, b - 76}, "\u25b6  Audition",
                    false, "Hear it through the preview output; the track does not change"))
      st.audition_pending = {{name, f.now}};
    if (star.hovered) ::app::widgets::tooltip(fav ? "Remove from favourites" : "Add to favourites");
    if (star.clicked) set_favourite(f, name, !fav, "browser");
  }
  save_section(f, {l, b - 62, r, b});
}

// Drawn whether or not a preset is shown above, because it saves the device's current sound. The
// active check has to follow the text field directly, as it asks about the last item submitted.
void TidePanel::save_section(Frame& f, Rect r) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const float y = r.top;
  const float rule = std::floor(y - 6);  // AddLine adds the half pixel itself
  p->AddLine(ImVec2(r.left, rule), ImVec2(r.right, rule), tcol(pal::line));
  caps_text(p, pw::k_left_center, "SAVE THIS SOUND", pal::caption, r.left, y + 6, 8.8f, 1.6f);
  const Rect field{r.left, y + 18, r.right - 78, y + 44};
  p->AddRectFilled(ImVec2(field.left, field.top), ImVec2(field.right, field.bottom), tcol(pal::well), 5);
  ::app::widgets::hairline_outline(p, field, tcol(pal::line_hot), 5);
  (void)text_field("##tide_save_name", {field.left + 8, field.top + 4, field.right - 8, field.bottom - 4},
                   st.save_name, "Name for your preset", 11.5f, false);
  // While a name is typed, the list's keys (Enter, Esc, the arrows) belong to the field.
  st.save_field_active = ImGui::IsItemActive();
  // A name of blanks alone trims to nothing and counts as empty; the test after the button keeps
  // it from being sent.
  const std::string name = trimmed(st.save_name);
  if (chip_button("tide_save", f.ctx.device.id, {r.right - 70, y + 18, r.right, y + 44}, "Save",
                  !name.empty(), "Save the current sound as a user preset, available in every project") &&
      !name.empty()) {
    send_action(f, "browser", "synth_preset_save", {{"track", f.ctx.track}, {"name", name}});
    st.save_name.clear();
    // The next frame reads the presets again, as on an opening, and filter 3 shows the user's own,
    // where the saved sound belongs.
    st.browser_ready = false;
    st.browser_filter = 3;
    st.browser_scroll = 0;
    st.browser_selection.reset();
  }
}

}  // namespace app::inspector::tide
