/*
 * Turns the sound list into the popup's rows, and a chosen entry into a command with its status
 * text. Rows carry indices into the entry list they were built from, so they hold only for that
 * list in that order. clamp_highlight counts among the entry rows it is given, so it has to run on
 * the rows picker_rows built for the current query. choose only describes an action: sending the
 * command is left to the caller.
 */
#include "ui/actions/picker_model.h"

#include <algorithm>

#include "engine/model/project.h"
#include "engine/util/unicode.h"
#include "ui/actions/actions.h"
#include "ui/actions/match.h"

namespace app::picker {
namespace {

constexpr std::size_t k_max_results = 80;
constexpr std::size_t k_max_recent_rows = 5;
constexpr float k_popup_width = 372.0f;
constexpr float k_popup_max_height = 516.0f;

std::string upper(std::string_view s) { return util::unicode_upper(s); }

bool is_preset(std::string_view kind) { return kind == "preset" || kind == "effect_preset"; }

// Drops the four characters of "ext:". Call it only once is_plugin holds, because substr throws
// for an id shorter than that. The view points into the entry's id, so choose copies it into a
// string before storing it in the arguments.
std::string_view plugin_uid(const SoundEntry& e) { return std::string_view(e.id).substr(4); }

}  // namespace

bool is_plugin(const SoundEntry& entry) { return entry.id.starts_with("ext:"); }

bool kind_fits(bool instrument_mode, const PickerTarget& target, std::string_view kind) {
  if (instrument_mode) return kind == "kit" || kind == "preset" || kind == "instrument";
  return kind == "effect" || kind == "effect_preset" || (kind == "chain" && !target.replace);
}

std::pair<std::string, std::string> vendor_and_format(const SoundEntry& entry) {
  std::string vendor = entry.about.empty() ? std::string("Other") : entry.about;
  // Tags such as "reverb stereo VST3" give "VST3". Without a blank, the whole tags text is the
  // format.
  const std::size_t space = entry.tags.rfind(' ');
  std::string format = space == std::string::npos ? entry.tags : entry.tags.substr(space + 1);
  return {std::move(vendor), std::move(format)};
}

bool name_less_ci(const std::vector<SoundEntry>& entries, std::size_t a, std::size_t b) {
  return util::unicode_lower(entries[a].name) < util::unicode_lower(entries[b].name);
}

namespace {
// One selectable row per item; a plugin's detail is its format word.
void push_entry_rows(const std::vector<SoundEntry>& entries, const std::vector<std::size_t>& items,
                     std::vector<PickerRow>& rows) {
  for (const std::size_t i : items)
    rows.push_back(
        {PickerRow::Kind::Entry, is_plugin(entries[i]) ? vendor_and_format(entries[i]).second : "", i});
}
}  // namespace

void push_section(const std::vector<SoundEntry>& entries, std::string_view title,
                  const std::vector<std::size_t>& items, std::vector<PickerRow>& rows) {
  // Dropping the header along with its rows lets picker_rows push each section without first
  // checking whether it has items.
  if (items.empty()) return;
  rows.push_back({PickerRow::Kind::Header, std::string(title), 0});
  push_entry_rows(entries, items, rows);
}

std::vector<PickerRow> picker_rows(const PickerTarget& target, const std::vector<SoundEntry>& entries,
                                   const std::vector<std::string>& recent) {
  const bool instrument = !target.effect;
  const auto fits = [&](const SoundEntry& e) { return kind_fits(instrument, target, e.kind); };
  std::vector<PickerRow> rows;
  const std::vector<std::string> words = palette::query_words(target.query);

  if (!words.empty()) {
    // A name match outranks any match on the joined texts with the same base score.
    std::vector<std::pair<int, std::size_t>> hits;
    // Declared outside the loop so that its buffer is reused from entry to entry.
    std::string all;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const SoundEntry& e = entries[i];
      if (!fits(e)) continue;
      // A hit on the name skips the joined texts, so an entry is listed once at most. With the
      // bonus, a name match scoring 20 ranks as 80: above a joined match of 70, but still below
      // one of 85.
      if (const palette::Match m = palette::match_score(words, e.name); m.matched) {
        hits.emplace_back(m.score + 60, i);
        continue;
      }
      all.assign(e.name)
          .append(" ")
          .append(e.category)
          .append(" ")
          .append(e.tags)
          .append(" ")
          .append(e.about);
      if (const palette::Match m = palette::match_score(words, all); m.matched) hits.emplace_back(m.score, i);
    }
    // The stable sort keeps sound-list order among equal scores. The cut to k_max_results has to
    // follow it, or strong matches late in the list would be lost.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });
    if (hits.size() > k_max_results) hits.resize(k_max_results);
    for (const auto& [score, i] : hits) {
      const SoundEntry& e = entries[i];
      std::string detail = e.category;
      if (is_plugin(e)) {
        auto [vendor, format] = vendor_and_format(e);
        detail = vendor + " \u00b7 " + format;
      }
      rows.push_back({PickerRow::Kind::Entry, std::move(detail), i});
    }
    return rows;
  }

  bool any_plugin = false;
  // Only plugins that fit the mode count: with hosted effects but no hosted instruments, the
  // instrument picker still shows the card.
  for (const SoundEntry& e : entries) any_plugin = any_plugin || (is_plugin(e) && fits(e));
  if (!any_plugin) {
    rows.push_back({PickerRow::Kind::Header, instrument ? "VST3 / AU INSTRUMENTS" : "VST3 / AU EFFECTS", 0});
    rows.push_back({PickerRow::Kind::NoPluginsCard, "", 0});
  }

  std::vector<std::size_t> items;
  // Ids without a fitting entry are passed over without using up one of the five places, so older
  // ids can move up.
  for (const std::string& id : recent) {
    if (items.size() >= k_max_recent_rows) break;
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const SoundEntry& e) { return e.id == id && fits(e); });
    if (it != entries.end()) items.push_back(static_cast<std::size_t>(it - entries.begin()));
  }
  push_section(entries, "RECENT", items, rows);

  // Refills the shared items and returns a copy. Most sections pass the copy straight on, while
  // the vendor loop ignores it and sorts items in place. An entry may satisfy several predicates:
  // a favourite built-in effect appears under FAVOURITES and again under BUILT-IN DEVICES.
  const auto collect = [&](auto pred) {
    items.clear();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (fits(entries[i]) && pred(entries[i])) items.push_back(i);
    return items;
  };
  push_section(entries, "FAVOURITES", collect([](const SoundEntry& e) { return e.favorite; }), rows);
  push_section(entries, instrument ? "BUILT-IN INSTRUMENTS" : "BUILT-IN DEVICES",
               collect([](const SoundEntry& e) {
                 return !is_plugin(e) && (e.kind == "kit" || e.kind == "instrument" || e.kind == "effect");
               }),
               rows);
  if (!instrument)
    push_section(entries, "CHAINS", collect([](const SoundEntry& e) { return e.kind == "chain"; }), rows);

  // Categories keep the order of their first fitting preset, so none of these sections is empty.
  // "Bass" is titled "BASS" for instruments and "BASS PRESETS" for effects.
  std::vector<std::string> categories;
  for (const SoundEntry& e : entries)
    if (fits(e) && is_preset(e.kind) &&
        std::find(categories.begin(), categories.end(), e.category) == categories.end())
      categories.push_back(e.category);
  for (const std::string& c : categories)
    push_section(entries, instrument ? upper(c) : upper(c) + " PRESETS",
                 collect([&](const SoundEntry& e) { return is_preset(e.kind) && e.category == c; }), rows);

  std::vector<std::string> vendors;
  for (const SoundEntry& e : entries)
    if (is_plugin(e) && fits(e)) vendors.push_back(vendor_and_format(e).first);
  std::stable_sort(vendors.begin(), vendors.end(), [](const std::string& a, const std::string& b) {
    return util::unicode_lower(a) < util::unicode_lower(b);
  });
  vendors.erase(std::unique(vendors.begin(), vendors.end()), vendors.end());
  for (const std::string& v : vendors) {
    collect([&](const SoundEntry& e) { return is_plugin(e) && vendor_and_format(e).first == v; });
    std::stable_sort(items.begin(), items.end(),
                     [&](std::size_t a, std::size_t b) { return name_less_ci(entries, a, b); });
    push_section(entries, upper(v), items, rows);
  }
  return rows;
}

// The highlight counts entry rows, not all rows. For Header, Entry, Entry, Header, Entry the
// selectable rows are 1, 2 and 4: highlight 2 returns row 4, and a highlight of 9 left from a
// longer list is written back as 2.
std::optional<std::size_t> clamp_highlight(PickerTarget& target, const std::vector<PickerRow>& rows) {
  std::vector<std::size_t> selectable;
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (rows[r].kind == PickerRow::Kind::Entry) selectable.push_back(r);
  // The empty case is tested first because size() - 1 would wrap round to a huge value.
  target.highlight = selectable.empty() ? 0 : std::min(target.highlight, selectable.size() - 1);
  if (selectable.empty()) return std::nullopt;
  return selectable[target.highlight];
}

float footer_height(bool scanning_or_confirm) { return scanning_or_confirm ? 74.0f : 34.0f; }

// On a 1280 × 800 screen with the anchor (1000, 700, 1100, 720), the height is 516 and the top
// would be 724, which runs off the bottom. The popup flips above to 700 - 4 - 516 = 180, and its
// left edge is pulled in to 1280 - 372 - 8 = 900.
std::array<float, 4> popup_rect(const std::array<float, 4>& screen, const std::array<float, 4>& anchor) {
  const float height = std::min(screen[3] - screen[1] - 40.0f, k_popup_max_height);
  float top = anchor[3] + 4.0f;
  if (top + height > screen[3] - 8.0f) top = std::max(anchor[1] - 4.0f - height, screen[1] + 8.0f);
  // std::clamp needs its lower bound not to exceed the upper one, hence the inner max. On a screen
  // too narrow for the popup the left margin wins and the right side runs over.
  const float left =
      std::clamp(anchor[0], screen[0] + 8.0f, std::max(screen[2] - k_popup_width - 8.0f, screen[0] + 8.0f));
  return {left, top, left + k_popup_width, top + height};
}

std::string_view picker_title(const PickerTarget& t) {
  if (!t.effect) return "Choose an instrument";
  return t.replace ? "Replace with" : "Add an effect";
}

std::string_view search_placeholder(const PickerTarget& t) {
  return t.effect ? "Search effects, presets and plugins" : "Search instruments, sounds and plugins";
}

std::string target_name(const model::Project& project, std::string_view target) {
  if (target == "master") return "Master";
  for (const model::Track& t : project.tracks)
    if (t.id == target) return t.name;
  return {};
}

std::string empty_list_text(bool list_loaded, std::string_view query) {
  if (!list_loaded) return "Loading\u2026";
  // Trimmed of the same white space that separates the search words.
  return "Nothing called \u201c" + std::string(util::unicode_trim(query)) + "\u201d";
}

Choice choose(const PickerTarget& t, const SoundEntry& e) {
  Choice c;
  const bool plugin = is_plugin(e);
  // Fixture ids begin with "ext:" too, so this test has to come before the plugin branches. The
  // early return leaves the command, the arguments and usage_kind empty.
  if (e.id.starts_with("ext:fixture-")) {
    c.kind = Choice::Kind::fixture;
    c.status = e.name + " is a capture fixture, not an installed plugin.";
    return c;
  }
  // True exactly when the branches below end in use_sound: a built-in entry that is not replacing
  // an effect. An instrument picker ignores replace, both here and below.
  c.skip_next_sound_usage = !plugin && (!t.effect || !t.replace);
  c.usage_kind = plugin ? "hosted" : "builtin";
  // Tested before the split into built-in and plugin, since a replacement uses the same command
  // for both. Only "with" differs: a plugin "ext:abc" is sent as "abc", a built-in entry by its
  // full id.
  if (t.effect && t.replace) {
    c.kind = Choice::Kind::replace;
    c.command = "fx_replace";
    c.args = {
        {"target", t.target}, {"plugin", *t.replace}, {"with", plugin ? std::string(plugin_uid(e)) : e.id}};
  } else if (!plugin) {
    c.kind = Choice::Kind::use_sound;
  } else if (t.effect) {
    c.kind = Choice::Kind::add_plugin;
    c.command = "fx_add";
    c.args = {{"target", t.target}, {"type", std::string(plugin_uid(e))}};
  } else {
    c.kind = Choice::Kind::set_instrument;
    c.command = "track_set_instrument";
    c.args = {{"track", t.target}, {"type", std::string(plugin_uid(e))}};
    c.status = "Loading " + e.name + "\u2026";
  }
  return c;
}

std::string instrument_set_text(std::string_view name) {
  return std::string(name) + " is on the track. " + shortcuts::shortcut_text("undo") +
         " brings the old instrument back.";
}

std::string replaced_text(const nlohmann::json& result, std::string_view name) {
  std::string old = "The effect";
  // A reply that is no object, or has no string under "replaced", keeps the general wording, so
  // the sentence still reads well.
  if (result.is_object())
    if (const auto it = result.find("replaced"); it != result.end() && it->is_string())
      old = it->get<std::string>();
  return old + " replaced with " + std::string(name) + ". " + shortcuts::shortcut_text("undo") +
         " swaps it back.";
}

OpenForTrack open_for_selected_track(const model::Project& project, const std::optional<std::string>& track,
                                     bool effect) {
  // The row counts all tracks of the project, whatever their kind. Effects are accepted on each
  // kind of track, instruments only on instrument tracks. An id that matches no track falls
  // through to the same text as no selection.
  if (track)
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
      const model::Track& t = project.tracks[i];
      if (t.id != *track) continue;
      if (effect || t.kind == model::TrackKind::instrument) return {i, {}};
      return {std::nullopt, t.name + " is not an instrument track. New Instrument Track makes one."};
    }
  return {std::nullopt, "Select a track first."};
}

std::array<float, 4> track_row_anchor(const std::array<float, 4>& a, std::size_t row, float row_height,
                                      float scroll_y) {
  // The anchor starts at the row's middle: for an area with its top at 100, row 2 of height 60 and
  // no scroll, y is 100 + 30 + 2.5 * 60 = 280. Rows scrolled out of view are pinned to the area's
  // edges, and the max keeps the clamp bounds in order when the area is very flat.
  const float y = std::clamp(a[1] + 30.0f + (static_cast<float>(row) + 0.5f) * row_height - scroll_y,
                             a[1] + 40.0f, std::max(a[3], a[1] + 41.0f));
  const float x = a[0] + 120.0f;
  return {x, y, x + 120.0f, y + 18.0f};
}

}  // namespace app::picker
