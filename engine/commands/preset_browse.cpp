/*
 * Reads a plugin's preset list off its own window and picks presets there, by recognising text,
 * clicking and scrolling. Reading and picking both begin with open_list, which finds the list or
 * clicks likely buttons until it shows. What is learned, such as the list's box, the button that
 * opens it and the scroll amount, goes into the caller's Recipe for later calls. A click or scroll
 * may load another sound, so searching steps keep a copy of the plugin's state to compare with or
 * put back. Positions are fractions of the window until they are multiplied by its size for the
 * driver.
 */
#include "engine/commands/preset_browse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/engine/engine.h"
#include "engine/plugdrive/editor_driver.h"
#include "engine/presets/search.h"
#include "engine/util/unicode.h"

namespace presets::browse {
namespace {

using Json = nlohmann::json;
using ::plugdrive::layout::FoundList;
using Clock = std::chrono::steady_clock;

// The edges count as inside: with x 0.1 and w 0.3, centres from 0.1 to 0.4 pass.
bool inside(const Rect& r, double cx, double cy) {
  return r.x <= cx && cx <= r.x + r.w && r.y <= cy && cy <= r.y + r.h;
}

double centre_x(const ::plugdrive::TextBox& b) { return b.x + b.w / 2; }
double centre_y(const ::plugdrive::TextBox& b) { return b.y + b.h / 2; }

// The kept state back after a click that loaded something while looking for something else.
util::Status put_back(const ::plugdrive::Driven& driven, const std::vector<std::uint8_t>& kept) {
  // Callers return a failure here as their own error, since the plugin would otherwise be left
  // with the wrong sound unnoticed.
  return driven.set_state(kept);
}

// Compared whole with a box's key, so a button reading "presets" matches while a longer label such
// as "preset manager" does not.
constexpr std::array<std::string_view, 8> k_open_words = {"browse",  "preset",  "sounds",  "programs",
                                                          "browser", "presets", "library", "patches"};

}  // namespace

// The words are joined with nothing between them, so "warm pad" and "warmpad" share one key. A
// text without any words gives an empty key, which cleaned() uses to tell symbols from letters.
std::string key_of(std::string_view text) {
  std::string key;
  for (const std::string& w : search::words(text)) key += w;
  return key;
}

// Drops leading symbols, such as icons read as text: "* > Warm Pad" becomes "Warm Pad". An opening
// bracket or a dash ends the stripping, so "(Init)" stays whole. A text of symbols alone comes
// back empty.
std::string cleaned(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (std::isalnum(c) != 0 || c == '(' || c == '-' || c == '[') break;
      ++i;
      continue;
    }
    // A character beyond ASCII: kept when it is a letter or digit (its key is not empty).
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    if (!key_of(text.substr(i, n)).empty()) break;
    // Moves on by the whole character, lead byte and continuation bytes together, so the text is
    // never cut inside a UTF-8 sequence.
    i += n;
  }
  return std::string(util::unicode_trim(text.substr(i)));
}

util::Result<std::vector<::plugdrive::TextBox>> read_window(const ::plugdrive::Driven& driven) {
  const auto driver = driven.driver();
  if (!driver) return util::fail("cannot drive this plugin's window");
  auto shot = driver->capture(true, 2.0);
  if (!shot) return util::fail(shot.error());
  // A blank picture is an error and not an empty set of boxes, because callers would take the
  // latter for a window without a list and start clicking.
  if (shot->blank)
    return util::fail("can't see " + driven.name +
                      ": its window draws in a way that cannot be captured from here");
  if (!shot->texts) return util::fail("text reading is not available on this system");
  return std::move(*shot->texts);
}

// Takes fractions and turns them into window points: 0.25 of a width of 800 is 200. Values outside
// 0 to 1 land on the nearest edge. Callers go by `state_changed` in the result to see whether the
// click loaded something.
util::Result<::plugdrive::Change> click_at(const ::plugdrive::Driven& driven, bool double_click, double width,
                                           double height, float x, float y) {
  x = std::clamp(x, 0.0F, 1.0F);
  y = std::clamp(y, 0.0F, 1.0F);
  const Json args{{"kind", double_click ? "double_click" : "click"}, {"x", width * x}, {"y", height * y}};
  return ::plugdrive::gesture(driven, args, 1500);
}

namespace {

// The time a plugin's window is given to redraw after it was scrolled.
constexpr auto k_scroll_redraw = std::chrono::milliseconds(120);

}  // namespace

// Goes straight to the driver and not through gesture(), so nothing here notices whether scrolling
// changed the sound. browse_read makes that check itself.
util::Status scroll_at(const ::plugdrive::Driven& driven, double width, double height, float x, float y,
                       float dy) {
  x = std::clamp(x, 0.0F, 1.0F);
  y = std::clamp(y, 0.0F, 1.0F);
  const auto driver = driven.driver();
  if (!driver) return util::fail("cannot drive");
  if (auto r = driver->input(Json{{"kind", "scroll"}, {"x", width * x}, {"y", height * y}, {"dy", dy}}); !r)
    return util::fail(r.error());
  // Without the pause the next read_window could still see the rows from before the scroll.
  std::this_thread::sleep_for(k_scroll_redraw);
  return {};
}

// Eight turns of the wheel, each given its time to redraw like any other scroll.
util::Status scroll_to_top(const ::plugdrive::Driven& driven, const Recipe& recipe, double width,
                           double height, float x, float y) {
  // The minus sign reverses the paging direction. With page_lines at -10 each turn is 120 lines
  // up, 960 over all eight.
  for (int i = 0; i < 8; ++i) {
    if (auto s = scroll_at(driven, width, height, x, y, -12.0F * recipe.page_lines); !s) return s;
  }
  return {};
}

std::optional<FoundList> find_list_in(const std::vector<::plugdrive::TextBox>& boxes, const Recipe& recipe) {
  // Without a known box the whole window is searched. With one, only texts centred inside it
  // count, which keeps other columns and labels from being taken for the list.
  if (!recipe.list) return ::plugdrive::layout::find_list(boxes);
  std::vector<::plugdrive::TextBox> kept;
  for (const ::plugdrive::TextBox& b : boxes) {
    if (inside(*recipe.list, centre_x(b), centre_y(b))) kept.push_back(b);
  }
  return ::plugdrive::layout::find_list(kept);
}

// Finding no list is not an error: the result then holds an empty optional, which callers turn
// into no_list_message. Errors are kept for a window that cannot be read, clicked or restored.
util::Result<std::optional<FoundList>> open_list(const ::plugdrive::Driven& driven, Recipe& recipe,
                                                 double width, double height) {
  auto boxes = read_window(driven);
  if (!boxes) return util::fail(boxes.error());
  if (auto list = find_list_in(*boxes, recipe)) return std::optional<FoundList>(std::move(list));
  // Taken only once the list is known to be hidden, since clicks are needed only then.
  auto kept = driven.get_state();
  if (!kept) return util::fail(kept.error());
  std::vector<Pt> candidates;
  // The remembered button goes first, so it is tried before any guess and survives the cut to four
  // candidates.
  if (recipe.open) candidates.push_back(*recipe.open);
  for (const ::plugdrive::TextBox& b : *boxes) {
    const std::string key = key_of(b.text);
    if (std::find(k_open_words.begin(), k_open_words.end(), key) != k_open_words.end())
      candidates.push_back(Pt{static_cast<float>(centre_x(b)), static_cast<float>(centre_y(b))});
  }
  if (candidates.size() > 4) candidates.resize(4);
  for (const Pt& p : candidates) {
    auto change = click_at(driven, false, width, height, p.x, p.y);
    if (!change) return util::fail(change.error());
    // The old sound is put back before the window is read again, whether or not this click brought
    // up the list.
    if (change->state_changed) {
      if (auto s = put_back(driven, *kept); !s) return util::fail(s.error());
    }
    auto again = read_window(driven);
    if (!again) return util::fail(again.error());
    if (auto list = find_list_in(*again, recipe)) {
      // The button that worked is remembered, so the next call tries it first.
      recipe.open = p;
      return std::optional<FoundList>(std::move(list));
    }
  }
  return std::optional<FoundList>();
}

// Learns the next and previous buttons by clicking points beside the loaded preset's name and
// watching whether another name takes its place. A click that changes the state is undone before
// the next trial, so the trials start from the same preset.
util::Result<Json> prev_next(const ::plugdrive::Driven& driven, Recipe& recipe, std::string_view loaded,
                             double width, double height) {
  auto boxes = read_window(driven);
  if (!boxes) return util::fail(boxes.error());
  const ::plugdrive::TextBox* shown = nullptr;
  for (const ::plugdrive::TextBox& b : *boxes) {
    // The list shows the loaded name as well, and the points beside that row would be other parts
    // of the list.
    if (recipe.list && inside(*recipe.list, centre_x(b), centre_y(b))) continue;
    // A likeness of 0.8 is enough, so a letter or two misread from the picture does not hide the
    // name.
    if (::plugdrive::layout::similarity(cleaned(b.text), loaded) >= 0.8F) {
      shown = &b;
      break;
    }
  }
  if (shown == nullptr)
    return util::fail("the loaded preset's name ('" + std::string(loaded) +
                      "') is not shown outside the list");
  const ::plugdrive::TextBox name = *shown;
  recipe.name = Rect{static_cast<float>(name.x), static_cast<float>(name.y), static_cast<float>(name.w),
                     static_cast<float>(name.h)};
  auto kept = driven.get_state();
  if (!kept) return util::fail(kept.error());
  std::vector<::plugdrive::Point> points = ::plugdrive::layout::beside(name, plugdrive::Size{width, height});
  if (points.size() > 10) points.resize(10);
  Json learned = Json::array();
  for (const ::plugdrive::Point& at : points) {
    // The points come in window units, while click_at and the recipe take fractions: 200 in a
    // width of 800 becomes 0.25.
    const float x = static_cast<float>(at.x / width), y = static_cast<float>(at.y / height);
    auto change = click_at(driven, false, width, height, x, y);
    if (!change) return util::fail(change.error());
    // A menu opened by the trial click is closed first, as it could cover the name or take the
    // next click.
    if (change->menus_open > 0) {
      const auto driver = driven.driver();
      if (!driver) return util::fail("cannot drive");
      if (auto r = driver->input(Json{{"kind", "dismiss_popups"}}); !r) return util::fail(r.error());
    }
    if (!change->state_changed) {
      if (recipe.next && recipe.prev) break;
      continue;
    }
    auto now = read_window(driven);
    if (!now) return util::fail(now.error());
    for (const ::plugdrive::TextBox& b : *now) {
      const std::string text = cleaned(b.text);
      // The new name must be centred within one name height of the old one, start within 0.2 of
      // its left edge and read differently. With a height of 0.03 and an old centre at 0.05, a box
      // centred at 0.07 passes and one at 0.09 does not.
      if (std::abs(centre_y(b) - centre_y(name)) < name.h && std::abs(b.x - name.x) < 0.2 &&
          ::plugdrive::layout::similarity(text, loaded) < 0.8F) {
        // The side of the name that was clicked decides the direction, and the first working point
        // on each side is the one kept.
        const bool next = x > centre_x(name);
        std::optional<Pt>& slot = next ? recipe.next : recipe.prev;
        if (!slot) slot = Pt{x, y};
        learned.push_back({{"at", {x, y}}, {"showed", text}, {"side", next ? "next" : "previous"}});
        break;
      }
    }
    // Runs even when no new name was recognised, because the click did change the state.
    if (auto s = put_back(driven, *kept); !s) return util::fail(s.error());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (recipe.next && recipe.prev) break;
  }
  return learned;
}

void Status::set(std::string_view plugin, std::string_view doing, std::uint64_t names, std::uint64_t page) {
  std::lock_guard lock(mutex_);
  // The start time carries over while the same plugin is reported, so the seconds count the whole
  // run and not the current page. Another plugin, or a clear() in between, starts the clock again.
  const Clock::time_point started = now_ && now_->plugin == plugin ? now_->started : Clock::now();
  now_ = BrowseStatus{std::string(plugin), std::string(doing), names, page, started};
}

void Status::clear() {
  std::lock_guard lock(mutex_);
  now_.reset();
}

std::optional<nlohmann::json> Status::json() const {
  std::lock_guard lock(mutex_);
  if (!now_) return std::nullopt;
  const auto age = Clock::now() - now_->started;
  // Whole seconds, rounded down: 2.9 seconds read as 2.
  const auto seconds =
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(age).count());
  return nlohmann::json{{"plugin", now_->plugin},
                        {"doing", now_->doing},
                        {"names", now_->names},
                        {"page", now_->page},
                        {"seconds", seconds}};
}

// Filters rows twice: by exact key against everything seen, then by likeness to names from this
// page and the one before. Pages overlap, and the same row may be read a little differently the
// second time.
std::size_t add_names(std::unordered_set<std::string>& seen,
                      const std::vector<::plugdrive::layout::ListRow>& rows, std::uint64_t page,
                      std::vector<Named>& names) {
  std::size_t added = 0;
  for (const ::plugdrive::layout::ListRow& row : rows) {
    if (row.text.empty()) continue;
    // The key is recorded even when the row is dropped below as a look-alike, so the same
    // misreading is skipped at once next time.
    if (!seen.insert(key_of(row.text)).second) continue;
    bool again = false;
    // Only the last 60 names are compared: with 100 names, the loop runs from index 99 down to 40.
    const std::size_t from = names.size() > 60 ? names.size() - 60 : 0;
    for (std::size_t i = names.size(); i-- > from;) {
      // Written as an addition because page - 1 would wrap around on page 0. On page 5, names from
      // pages 4 and 5 qualify.
      if (names[i].page + 1 >= page && ::plugdrive::layout::similarity(names[i].name, row.text) >= 0.8F) {
        again = true;
        break;
      }
    }
    if (again) continue;
    names.push_back(Named{row.text, row.extras, page});
    ++added;
  }
  return added;
}

void learn_list_box(Recipe& recipe, const FoundList& list) {
  // A box already in the recipe is never overwritten by a guess.
  if (recipe.list) return;
  // Pads the box by 0.6 of a row above and below, so rows at its ends stay inside. With top 0.2,
  // bottom 0.8 and spacing 0.05, y is 0.17 and h is 0.66, which ends at 0.83.
  const double step = list.spacing;
  recipe.list = Rect{static_cast<float>(std::max(0.0, list.left - 0.01)),
                     static_cast<float>(std::max(0.0, list.top - 0.6 * step)),
                     static_cast<float>(std::min(1.0, list.right - list.left + 0.02)),
                     static_cast<float>(std::min(1.0, list.bottom - list.top + 1.2 * step))};
}

std::string no_list_message(const ::plugdrive::Driven& driven) {
  const std::string& p = driven.name;
  return "could not find a preset list in " + p + "'s window. Look at it with plugin_editor_capture" +
         (driven.lab ? " (load it on a track first)" : "") +
         " and set where things are with preset_recipe_set {plugin: \"" + p +
         "\", open: {x, y} (the button that shows its preset browser, if the list is hidden), list: {x, y, "
         "w, h} "
         "(the list of preset names), search: {x, y} (its search field, if any)}, then try again";
}

}  // namespace presets::browse

namespace presets::cmds {

// The preset store, sources and search this module answers from.
using namespace ::presets;
namespace {

using browse::Named;
using browse::Recipe;
using ::plugdrive::layout::FoundList;

// Keeps the order of the rows, since browse_read uses a key's index to measure how far the list
// has moved.
std::vector<std::string> row_keys(const FoundList& list) {
  std::vector<std::string> keys;
  keys.reserve(list.rows.size());
  for (const auto& r : list.rows) keys.push_back(browse::key_of(r.text));
  return keys;
}

// The best box for the name on the current view: at least 0.72 alike, later equals winning.
const ::plugdrive::TextBox* find_name(const std::vector<::plugdrive::TextBox>& boxes, const Recipe& recipe,
                                      std::string_view name) {
  const ::plugdrive::TextBox* best = nullptr;
  float best_sim = 0.0F;
  for (const ::plugdrive::TextBox& b : boxes) {
    const float sim = ::plugdrive::layout::similarity(browse::cleaned(b.text), name);
    if (sim < 0.72F) continue;
    if (best == nullptr || sim >= best_sim) {
      best = &b;
      best_sim = sim;
    }
  }
  // The name may also stand elsewhere, for example where the loaded preset is shown. Clicking
  // there would not choose it, so a best match outside the known list counts as not found.
  if (best != nullptr && recipe.list &&
      !browse::inside(*recipe.list, browse::centre_x(*best), browse::centre_y(*best)))
    return nullptr;
  return best;
}

}  // namespace

// Reads the visible rows, then scrolls and reads up to `max_pages` more views. `complete` is set
// only when the end of the list was recognised, not when the pages ran out.
util::Result<browse::BrowseResult> browse_read(const ::plugdrive::Driven& driven, Recipe& recipe,
                                               std::uint64_t max_pages, double width, double height,
                                               browse::Status& status) {
  // Taken before open_list makes any click, so later comparisons are with the sound the plugin had
  // at the start.
  auto kept = driven.get_state();
  if (!kept) return util::fail(kept.error());
  auto opened = browse::open_list(driven, recipe, width, height);
  if (!opened) return util::fail(opened.error());
  if (!*opened) return util::fail(browse::no_list_message(driven));
  const FoundList first = **opened;
  browse::learn_list_box(recipe, first);
  browse::BrowseResult out;
  std::unordered_set<std::string> seen;
  browse::add_names(seen, first.rows, 0, out.names);
  status.set(driven.name, "reading", out.names.size(), 0);
  std::vector<std::string> previous = row_keys(first);
  // A point just inside the list's left edge and halfway down, so the wheel acts on the list and
  // not on a neighbouring control.
  const float sx = static_cast<float>(first.left + 0.02),
              sy = static_cast<float>((first.top + first.bottom) / 2);
  float dy = recipe.page_lines;
  int stalls = 0;
  for (std::uint64_t page = 1; page <= max_pages; ++page) {
    if (auto s = browse::scroll_at(driven, width, height, sx, sy, dy); !s) return util::fail(s.error());
    auto boxes = browse::read_window(driven);
    if (!boxes) return util::fail(boxes.error());
    const auto list = browse::find_list_in(*boxes, recipe);
    if (page == 1 && list && !list->rows.empty()) {
      const std::string head = browse::key_of(list->rows.front().text);
      const auto at = std::find(previous.begin(), previous.end(), head);
      const auto k = static_cast<double>(at - previous.begin());
      // Index 0 means the list did not move, and no match means the old rows are gone from view.
      // Neither gives a measure, so the scroll amount stays.
      if (at != previous.end() && k > 0) {
        // Aims at three quarters of a view, so neighbouring pages overlap. With 20 rows, 10 lines
        // sent and the new top row formerly at index 5, 15 rows need 10 / 5 * 15 = 30 lines, and
        // `dy` becomes -30.
        const double rows = std::max(0.75 * static_cast<double>(previous.size()), 1.0);
        dy = -static_cast<float>(std::round(std::clamp(std::abs(dy) / k * rows, 1.0, 400.0)));
        recipe.page_lines = dy;
      }
    }
    // Stays true when no list is recognised, so such a view counts towards the end as well.
    bool nothing_new = true;
    if (list) {
      previous = row_keys(*list);
      nothing_new = browse::add_names(seen, list->rows, page, out.names) == 0;
    }
    status.set(driven.name, "reading", out.names.size(), page);
    // The state is fetched on pages 4, 8, 12 and so on, so a change caused by scrolling is noticed
    // at the next of these.
    if (page % 4 == 0) {
      auto now = driven.get_state();
      if (!now) return util::fail(now.error());
      if (*now != *kept) {
        if (auto s = driven.set_state(*kept); !s) return util::fail(s.error());
        return util::fail(
            "scrolling " + driven.name +
            "'s list changes its sound, so it was put back and reading stopped (set its list with "
            "preset_recipe_set)");
      }
    }
    if (nothing_new) {
      // One view without new names is forgiven, since a scroll may not have taken effect yet. The
      // second in a row is taken as the end of the list.
      if (stalls >= 1) {
        out.complete = true;
        break;
      }
      stalls = 1;
    } else {
      stalls = 0;
    }
  }
  // `dy` is the recipe's scroll amount, calibrated or not.
  if (auto s = browse::scroll_to_top(driven, recipe, width, height, sx, sy); !s) return util::fail(s.error());
  return out;
}

// Finds the name in the plugin's list, clicks it and returns the state that follows. Unlike the
// searching steps it leaves the new sound loaded.
util::Result<std::vector<std::uint8_t>> pick_in_plugin(const ::plugdrive::Driven& driven, Recipe& recipe,
                                                       const Named& named, double width, double height) {
  auto opened = browse::open_list(driven, recipe, width, height);
  if (!opened) return util::fail(opened.error());
  if (!*opened) return util::fail(browse::no_list_message(driven));
  const FoundList list = **opened;
  auto boxes = browse::read_window(driven);
  if (!boxes) return util::fail(boxes.error());
  std::optional<::plugdrive::TextBox> hit;
  if (const auto* b = find_name(*boxes, recipe, named.name)) hit = *b;
  if (!hit) {
    const float sx = static_cast<float>(list.left + 0.02),
                sy = static_cast<float>((list.top + list.bottom) / 2);
    if (auto s = browse::scroll_to_top(driven, recipe, width, height, sx, sy); !s)
      return util::fail(s.error());
    // Stops one scroll short of the page where the name was read: page 5 takes four scrolls. Pages
    // 0 and 1 take none, as the search begins at the top.
    for (std::uint64_t i = 1; named.page >= 2 && i < named.page; ++i) {
      if (auto s = browse::scroll_at(driven, width, height, sx, sy, recipe.page_lines); !s)
        return util::fail(s.error());
    }
    for (int round = 0; round < 5 && !hit; ++round) {
      auto now = browse::read_window(driven);
      if (!now) return util::fail(now.error());
      // The box is copied into `hit`, because the pointer refers into `now`, which ends with this
      // round.
      if (const auto* b = find_name(*now, recipe, named.name)) {
        hit = *b;
        break;
      }
      // Half a page at a time, so a row cut off at the edge of one view can show whole in the
      // next.
      if (auto s = browse::scroll_at(driven, width, height, sx, sy, recipe.page_lines / 2); !s)
        return util::fail(s.error());
    }
    if (!hit) return util::fail("'" + named.name + "' is not in " + driven.name + "'s list any more");
  }
  const float x = static_cast<float>(browse::centre_x(*hit)), y = static_cast<float>(browse::centre_y(*hit));
  // Taken after the scrolling, right before the click, so a difference found below comes from the
  // click.
  auto kept = driven.get_state();
  if (!kept) return util::fail(kept.error());
  auto change = browse::click_at(driven, recipe.double_click, width, height, x, y);
  if (!change) return util::fail(change.error());
  // Some lists load only on a double click. It is tried when a single click changed nothing, and
  // remembered in the recipe once it has worked.
  if (!recipe.double_click && !change->state_changed) {
    auto twice = browse::click_at(driven, true, width, height, x, y);
    if (!twice) return util::fail(twice.error());
    if (twice->state_changed) recipe.double_click = true;
  }
  auto now = driven.get_state();
  if (!now) return util::fail(now.error());
  // The bytes themselves are compared, so success means the saved state really differs from the
  // one before the click.
  if (*now == *kept)
    return util::fail("clicking '" + named.name + "' in " + driven.name +
                      "'s list did not change its sound (it may already be loaded, or its list needs another "
                      "gesture)");
  return std::move(*now);
}

browse::Status& status_of(engine::Engine& engine) { return *engine.own<browse::Status>(); }

// Empty until a status is set, and again after clear(). browse_read sets it as it goes but does
// not clear it, so that falls to its caller.
std::optional<nlohmann::json> browse_status(engine::Engine& engine) { return status_of(engine).json(); }

}  // namespace presets::cmds
