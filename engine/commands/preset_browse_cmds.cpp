// The commands that work a plugin's own preset browser: reading its names, learning where its
// list and buttons are, and finding a sound in it by words and by ear.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/catalog/args.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/plugdrive_cmds.h"
#include "engine/commands/preset_browse.h"
#include "engine/commands/preset_cmds.h"
#include "engine/engine/engine.h"
#include "engine/plugdrive/editor_driver.h"
#include "engine/presets/descriptors.h"
#include "engine/presets/ids.h"
#include "engine/presets/lab.h"
#include "engine/presets/preset_host.h"
#include "engine/presets/search.h"
#include "engine/presets/store.h"
#include "engine/util/rounding.h"

namespace presets::cmds {

// The preset store, sources and search this module answers from.
using namespace ::presets;
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using commands::error;

// Fractional seconds; a negative difference counts as 0, which keeps the unsigned cast in ms_since
// in range.
double since(Clock::time_point start) {
  const auto d = Clock::now() - start;
  return d.count() < 0 ? 0.0 : std::chrono::duration<double>(d).count();
}
// Whole milliseconds with the fraction cut off: 1.2349 s gives 1234.
std::uint64_t ms_since(Clock::time_point start) {
  return static_cast<std::uint64_t>(std::max(0.0, since(start) * 1000.0));
}

// The name with its extras in brackets: "Lead" with extras "Bass" and "Warm" gives "Lead (Bass,
// Warm)"; without extras the name stands alone.
std::string label_of(const browse::Named& n) {
  if (n.extras.empty()) return n.name;
  std::string out = n.name + " (";
  for (std::size_t i = 0; i < n.extras.size(); ++i) out += (i > 0 ? ", " : "") + n.extras[i];
  return out + ")";
}

// The reply for both a fresh read and a stored one. `seconds` is the time of this call, while
// `read_seconds` comes from the record, so a cached reply still tells how long the original read
// took: 12340 ms becomes 123.4, rounds to 123 and is given as 12.3. When `rec` lies in the store's
// index, the caller must hold the store's mutex until this returns.
Json browse_reply(const PluginEntry& entry, const store::Browsed& rec, bool cached, Clock::time_point start) {
  Json names = Json::array();
  // Only the first 400 names are listed, but `count` is the full number: 1000 names give a count
  // of 1000 and 400 labels.
  for (std::size_t i = 0; i < rec.names.size() && i < 400; ++i) names.push_back(label_of(rec.names[i]));
  return Json{
      {"plugin", entry.name},
      {"uid", entry.uid},
      {"count", rec.names.size()},
      {"complete", rec.complete},
      {"cached", cached},
      {"seconds", util::round_to(since(start), 1)},
      {"read_seconds", std::round(static_cast<double>(rec.ms) / 100.0) / 10.0},
      {"names", names},
      {"note",
       "nothing was loaded; preset_find_in_plugin loads the best few for a request, and preset_load with a "
       "name's id from preset_list loads that one"}};
}

// The window opened for driving and given time to draw.
util::Result<::plugdrive::Size> open_window(const ::plugdrive::Driven& driven) {
  // The pause blocks the calling thread after the window opens, because everything that follows
  // reads the window as a picture and would find nothing in one that is not yet drawn.
  auto size = ::plugdrive::open(driven);
  if (!size) return util::fail(size.error());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return *size;
}

}  // namespace

// `track` wins when both arguments are given; `plugin` is then passed on to the track lookup to
// say which plugin is meant. The two results differ in `lab`: it is set here only for a plugin
// opened by itself, and later steps branch on it to decide how to hear a sound and whether there
// is a project change to commit.
util::Result<std::pair<::plugdrive::Driven, PluginEntry>> resolve_plugin(engine::Engine& engine,
                                                                         const Json& args) {
  const std::vector<PluginEntry> plugins = installed(engine);
  const std::optional<std::string> track = opt_text(args, "track");
  const std::optional<std::string> plugin = opt_text(args, "plugin");
  if (!track && !plugin)
    return util::fail("say which plugin: `track` (its plugin) or `plugin` (an installed plugin's name)");
  if (track) {
    auto driven = ::plugdrive::on_track(engine, *track,
                                        plugin ? std::optional<std::string_view>(*plugin) : std::nullopt);
    if (!driven) return util::fail(driven.error());
    // A plugin on a track that is not in the installed list still gets an entry, made from the
    // track's own record; the loop replaces it with the installed one when the uid matches.
    PluginEntry entry{driven->record.type, driven->record.name, "", "", false};
    for (const PluginEntry& p : plugins) {
      if (p.uid == driven->record.type) entry = p;
    }
    return std::pair{std::move(*driven), std::move(entry)};
  }
  auto found = find_installed(plugins, *plugin);
  if (!found) return util::fail("no installed plugin '" + *plugin + "'");
  double rate = 48000;
  {
    // The block ends the hold on the engine's state before the lab is asked for an instance; only
    // the sample rate is carried out of it.
    const auto state = engine.read_state();
    rate = state->sample_rate;
  }
  auto lab = audition_lab(engine, found->uid, rate);
  if (!lab) return util::fail(lab.error());
  ::plugdrive::Driven d;
  d.name = found->name;
  d.lab = *lab;
  return std::pair{std::move(d), std::move(*found)};
}

// Answers from the stored names when it can, and otherwise drives the window, keeps what was
// learned and stores the names under the plugin's uid. Nothing is written to the store unless the
// whole read succeeded.
commands::CmdResult browse_read_cmd(engine::Engine& engine, const Json& args) {
  const auto start = Clock::now();
  const auto store = shared_of(engine).preset_store;
  auto resolved = resolve_plugin(engine, args);
  if (!resolved) return error(resolved.error());
  const auto& [driven, entry] = *resolved;
  // Only a JSON true forces a new read; 1 or "true" does not.
  const bool refresh = args.is_object() && args.value("refresh", Json()) == Json(true);
  if (!refresh) {
    // The lock covers the building of the reply too, since the record is used by reference inside
    // the index. A record counts only for the same plugin version and with at least one name, so
    // an update or an empty earlier read leads to a new one.
    std::lock_guard lock(store->mutex());
    const auto it = store->index.browsed.find(entry.uid);
    if (it != store->index.browsed.end() && it->second.version == entry.version && !it->second.names.empty())
      return browse_reply(entry, it->second, true, start);
  }
  browse::Status& status = status_of(engine);
  // Set only once a window read is certain, so a cached answer shows no status. `busy` comes next
  // and clears it on every return below, errors included.
  status.set(entry.name, "opening", 0, 0);
  const browse::Busy busy(status);
  auto size = open_window(driven);
  if (!size) return error(size.error());
  browse::Recipe recipe = recipe_for(*store, entry);
  // A page count counts only when written as a whole number (3, not 3.0); else up to 100 pages.
  const Json* max_pages = commands::arg_member(args, "max_pages");
  const std::uint64_t pages =
      (max_pages != nullptr ? commands::support::whole(*max_pages) : std::nullopt).value_or(100);
  auto read = browse_read(driven, recipe, pages, size->points_w, size->points_h, status);
  if (!read) return error(read.error());
  // browse_read takes the recipe by reference and may have added to it, so it is kept only now.
  // The call stands before the store's lock is taken, as keep_recipe is called without that lock
  // in the other commands too.
  keep_recipe(*store, entry, recipe);
  // The version stored here is what later calls compare against. The time runs from the start of
  // the command, so it includes finding the plugin and opening its window.
  store::Browsed rec{entry.name,     entry.version, std::move(read->names),
                     read->complete, unix_now(),    ms_since(start)};
  // The reply must be built before the record is moved into the index, or its names would be gone.
  Json reply = browse_reply(entry, rec, false, start);
  std::lock_guard lock(store->mutex());
  store->index.browsed[entry.uid] = std::move(rec);
  store->save();
  return reply;
}

// Learns by doing: opens the list, clicks one row so that a name is loaded, looks for the arrows
// beside that name, then puts the plugin's state back. The recipe is stored last, so an error on
// the way leaves the stored one as it was.
commands::CmdResult recipe_learn_cmd(engine::Engine& engine, const Json& args) {
  const auto start = Clock::now();
  const auto store = shared_of(engine).preset_store;
  auto resolved = resolve_plugin(engine, args);
  if (!resolved) return error(resolved.error());
  const auto& [driven, entry] = *resolved;
  auto size = open_window(driven);
  if (!size) return error(size.error());
  const double w = size->points_w, h = size->points_h;
  browse::Recipe recipe = recipe_for(*store, entry);
  // Taken before the first click, since opening the list and picking a row can change the plugin;
  // this is what gets restored at the end.
  auto kept = driven.get_state();
  if (!kept) return error(kept.error());
  auto opened = browse::open_list(driven, recipe, w, h);
  if (!opened) return error(opened.error());
  // Two layers: a failed result above means the window could not be worked, while an empty
  // optional here means it was worked but no list showed up.
  if (!*opened) return error(browse::no_list_message(driven));
  const ::plugdrive::layout::FoundList& list = **opened;
  browse::learn_list_box(recipe, list);
  if (list.rows.empty()) return error("the list is empty");
  // Any name would do, as the click only gives prev_next a loaded name to look beside; the second
  // row is used when there is one, the first in a list of one.
  const auto& row = list.rows.size() >= 2 ? list.rows[1] : list.rows[0];
  Json arrows;
  // A failed pick or arrow search does not end the command: the reason goes into `arrows`, and the
  // list box learned above is still kept.
  auto picked = pick_in_plugin(driven, recipe, browse::Named{row.text, row.extras, 0}, w, h);
  if (!picked) {
    arrows = Json{{"error", picked.error()}};
  } else if (auto learned = browse::prev_next(driven, recipe, row.text, w, h)) {
    arrows = std::move(*learned);
  } else {
    arrows = Json{{"error", learned.error()}};
  }
  // Reached whether or not the arrows were found. If the state cannot be put back, the command
  // fails and the recipe is not stored.
  if (auto s = driven.set_state(*kept); !s) return error(s.error());
  // Set before the JSON is made, so the reply and the stored recipe carry the same source.
  recipe.source = "locator";
  const Json learned_json = browse::recipe_json(recipe);
  keep_recipe(*store, entry, recipe);
  return Json{{"plugin", entry.name},
              {"recipe", learned_json},
              {"arrows", arrows},
              {"seconds", util::round_to(since(start), 1)}};
}

namespace {

// One name that loaded. `score` is the match by name alone, `state` lets the sound be loaded again
// without clicking, and `heard` stays empty until the sound has been analyzed.
struct Candidate {
  float score = 0;
  browse::Named named;
  std::string id;
  std::vector<std::uint8_t> state;
  std::uint64_t load_ms = 0;
  std::optional<descriptors::Desc> heard;
};

// How many candidates to load: 3 unless a whole number is given; 0 counts as 1, above 5 as 5.
std::size_t max_of(const Json& args) {
  const auto n = commands::arg_whole(args, "max");
  if (!n) return 3;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(*n, 1, 5));
}

// What is typed into a plugin's search field: the request's category word, else all of it.
std::string search_text(const std::vector<std::string>& words) {
  // The first category word wins wherever it stands: for "dark pad", "pad" alone is typed if it is
  // such a word, otherwise "dark pad" is.
  for (const std::string& w : words) {
    if (search::is_category_word(w)) return w;
  }
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The names of the plugin's browser after typing into its own search field.
util::Result<std::vector<browse::Named>> search_in_plugin(const ::plugdrive::Driven& driven,
                                                          const browse::Recipe& recipe,
                                                          const std::vector<std::string>& words, double w,
                                                          double h) {
  // `recipe.search` is used without a test here; the caller must have checked that the recipe
  // knows a search field. The click gives that field the keyboard before anything is typed.
  auto clicked = browse::click_at(driven, false, w, h, recipe.search->x, recipe.search->y);
  if (!clicked) return util::fail(clicked.error());
  const auto driver = driven.driver();
  if (!driver) return util::fail("cannot drive");
  // The order matters: cmd+A selects what the field still holds so that the new text replaces it,
  // and return comes after the text.
  for (const Json& g :
       {Json{{"kind", "key"}, {"key", "a"}, {"mods", {"cmd"}}},
        Json{{"kind", "text"}, {"text", search_text(words)}}, Json{{"kind", "key"}, {"key", "return"}}}) {
    if (auto r = driver->input(g); !r) return util::fail(r.error());
  }
  // Leaves the plugin time to show its results; an earlier picture could still hold the old list.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto boxes = browse::read_window(driven);
  if (!boxes) return util::fail(boxes.error());
  std::vector<browse::Named> names;
  // One picture is read, without scrolling, so only the rows in view are returned. No list gives
  // an empty result rather than an error; find_cmd turns that into its own message.
  if (const auto list = browse::find_list_in(*boxes, recipe)) {
    for (const auto& r : list->rows) names.push_back(browse::Named{r.text, r.extras, 0});
  }
  return names;
}

// Whether the plugin is in trouble after a failed pick: a lab instance's own report, or a
// window of its own beside a track plugin's editor.
std::optional<std::string> trouble_of(const ::plugdrive::Driven& driven) {
  // Without a driver, or when the windows cannot be listed, no trouble is reported and the failed
  // pick counts as an ordinary one, so the next candidate is tried.
  if (driven.lab) return driven.lab->trouble();
  const auto driver = driven.driver();
  if (!driver) return std::nullopt;
  auto windows = driver->windows();
  if (!windows) return std::nullopt;
  return ::plugdrive::stray(*windows);
}

// The candidate's sound heard: a lab instance through its probes, a track's instrument
// through one held note; effects on a track are not heard.
std::optional<descriptors::Desc> hear_one(engine::Engine& engine, const ::plugdrive::Driven& driven,
                                          const PluginEntry& entry, double rate) {
  // An empty result means "not heard" and is never an error: the candidate stays usable, but
  // order_by_ear then leaves the order by name alone.
  if (driven.lab) {
    auto d = lab::hear(*driven.lab, rate);
    return d ? std::optional<descriptors::Desc>(*d) : std::nullopt;
  }
  if (!entry.instrument) return std::nullopt;
  // The 1.4 here and in the count handed to analyze belong together, so change both or neither: at
  // 48000 Hz it is 67200 samples of a 2.0 second render.
  auto audio = commands::plugdrive::render_notes(engine, driven.target,
                                                 {commands::plugdrive::Note{0, 60, 100, 1.4}}, 2.0, rate);
  if (!audio) return std::nullopt;
  return descriptors::analyze(audio->left, audio->right, static_cast<std::size_t>(1.4 * rate),
                              static_cast<float>(rate));
}

}  // namespace

namespace {

// The browser's names and how they were got: the names read before for this version, else
// those the plugin's own search shows, else the list read now (and kept).
struct BrowserNames {
  std::vector<browse::Named> names;
  // Shown to the caller in the reply; inside names_for an empty text also means that no source has
  // been used yet.
  std::string how;
};

// Tries the sources from cheapest to slowest and fills `how` along with the names. `start` is the
// beginning of the whole command and only serves the stored read time.
util::Result<BrowserNames> names_for(const std::shared_ptr<store::Store>& store,
                                     const ::plugdrive::Driven& driven, const PluginEntry& entry,
                                     browse::Recipe& recipe, const std::vector<std::string>& words, double w,
                                     double h, Clock::time_point start, browse::Status& status) {
  std::vector<browse::Named> names;
  std::string how;
  {
    // The names are copied out, because the index may change once the lock is gone and the window
    // work that follows takes long.
    std::lock_guard lock(store->mutex());
    const auto it = store->index.browsed.find(entry.uid);
    if (it != store->index.browsed.end() && it->second.version == entry.version &&
        !it->second.names.empty()) {
      names = it->second.names;
      how = "cached names";
    }
  }
  if (how.empty() && recipe.search) {
    how = "the plugin's own search";
    // These names depend on the words typed, so they are not stored as the plugin's list.
    auto found = search_in_plugin(driven, recipe, words, w, h);
    if (!found) return error(found.error());
    names = std::move(*found);
  } else if (how.empty()) {
    how = "names read now";
    auto read = browse_read(driven, recipe, 100, w, h, status);
    if (!read) return error(read.error());
    // Copied before the next statement moves the same names into the index. The lock is taken only
    // after the read, so other users of the store do not wait for the window work.
    names = read->names;
    std::lock_guard lock(store->mutex());
    store->index.browsed[entry.uid] = store::Browsed{entry.name,     entry.version, std::move(read->names),
                                                     read->complete, unix_now(),    ms_since(start)};
    store->save();
  }
  return BrowserNames{std::move(names), std::move(how)};
}

// The names that match (the exact one when asked), best first, at most `max`.
std::vector<std::pair<float, std::size_t>> ranked_names(const std::vector<browse::Named>& names,
                                                        const std::vector<std::string>& words,
                                                        const std::optional<std::string>& exact,
                                                        std::size_t max) {
  // Pairs of score and position in `names`; the positions hold only while that vector stays
  // unchanged.
  std::vector<std::pair<float, std::size_t>> ranked;
  // Keys ignore case, spaces and signs, so "Warm Pad-1" and "warm pad 1" both become "warmpad1"
  // and match.
  const std::string exact_key = exact ? browse::key_of(*exact) : std::string();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (exact) {
      // With an exact name the words play no part, and each name with that key is taken at the
      // same score, duplicates included.
      if (browse::key_of(names[i].name) == exact_key) ranked.emplace_back(1.0F, i);
      continue;
    }
    const float score = search::name_score(names[i], words);
    if (score > 0) ranked.emplace_back(score, i);
  }
  // Stable, so equal scores keep the browser's order: scores 0.5, 0.9, 0.5 at positions 0, 1, 2
  // come out as 1, 0, 2. Cutting to `max` must follow the sort, or better names further down would
  // be lost.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  if (ranked.size() > max) ranked.resize(max);
  return ranked;
}

// The ranked names loaded one by one, each kept as a stored preset; those that did not load
// with the reason. Stops when the plugin is in trouble.
struct Tried {
  std::vector<Candidate> loaded;
  Json failed = Json::array();
};

// Loads through the plugin's own window and saves each state as it comes. A name that fails is
// noted and passed over; trouble with the plugin or a failed save ends the run with an error, and
// presets saved before that stay in the store.
util::Result<Tried> load_ranked(const std::shared_ptr<store::Store>& store, const ::plugdrive::Driven& driven,
                                const PluginEntry& entry, browse::Recipe& recipe,
                                const std::vector<browse::Named>& names,
                                const std::vector<std::pair<float, std::size_t>>& ranked, double w, double h,
                                browse::Status& status) {
  std::vector<Candidate> loaded;
  Json failed = Json::array();
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const browse::Named& named = names[ranked[i].second];
    // Counts from 1 for the reader, such as "loading 2 of 3: Warm Pad".
    status.set(
        entry.name,
        "loading " + std::to_string(i + 1) + " of " + std::to_string(ranked.size()) + ": " + named.name,
        names.size(), 0);
    const auto at = Clock::now();
    auto state = pick_in_plugin(driven, recipe, named, w, h);
    if (!state) {
      if (auto trouble = trouble_of(driven)) return error(entry.name + " " + *trouble + "; stopped");
      failed.push_back({{"name", named.name}, {"why", state.error()}});
      continue;
    }
    // Built from the plugin and the name's key, so finding the same name again addresses the same
    // stored preset. The extras are not part of it: two rows that differ only there share one id.
    const std::string id = short_id(entry.uid, "#browser:" + browse::key_of(named.name));
    {
      // Held for the save alone, not during the next pick.
      std::lock_guard lock(store->mutex());
      store::Snapshot snap{id,         entry.uid, entry.name,  named.name, entry.instrument,
                           unix_now(), "browser", named.extras};
      if (auto s = store->save_snapshot(snap, *state); !s) return error(s.error());
    }
    // The state is moved only after it was saved. The load time covers the pick and the save.
    loaded.push_back(Candidate{ranked[i].first, named, id, std::move(*state), ms_since(at), std::nullopt});
  }
  return Tried{std::move(loaded), std::move(failed)};
}

// With every candidate heard, the words' sound terms reorder them.
void order_by_ear(std::vector<Candidate>& loaded, const std::vector<std::string>& words) {
  std::vector<search::Term> terms;
  for (const std::string& word : words) {
    for (const search::Term& t : search::terms(word)) terms.push_back(t);
  }
  // Sums are comparable only when every candidate has one; a single unheard candidate, or a search
  // without hearing, leaves the order by name.
  const bool all_heard =
      std::all_of(loaded.begin(), loaded.end(), [](const Candidate& c) { return c.heard.has_value(); });
  if (!terms.empty() && all_heard) {
    // Adds weight times direction times measured value for each term to the name score: a score of
    // 0.8 with weight 0.5, direction -1 and value 0.4 gives 0.8 - 0.2 = 0.6. A descriptor without
    // a value adds 0. The sum is used for sorting only and is not stored.
    auto match = [&](const Candidate& c) {
      float sum = 0.0F;
      for (const search::Term& t : terms)
        sum += t.weight * (t.direction * c.heard->get(t.descriptor).value_or(0.0F));
      return c.score + sum;
    };
    std::stable_sort(loaded.begin(), loaded.end(),
                     [&](const Candidate& a, const Candidate& b) { return match(a) > match(b); });
  }
}

// The candidates' answer rows, and their load time in all.
std::pair<Json, std::uint64_t> candidates_json(const std::vector<Candidate>& loaded,
                                               const PluginEntry& entry) {
  // Rows keep the order given, so the first is the best one. `score` is still the name score, so
  // after ordering by ear the scores need not fall from row to row.
  Json candidates = Json::array();
  std::uint64_t total_ms = 0;
  for (const Candidate& c : loaded) {
    Json one{{"id", c.id}, {"name", c.named.name}, {"score", c.score}, {"load_ms", c.load_ms}};
    if (!c.named.extras.empty()) one["columns"] = c.named.extras;
    if (c.heard) {
      std::string sounds;
      for (const std::string& word : descriptors::words(*c.heard, entry.instrument))
        sounds += (sounds.empty() ? "" : ", ") + word;
      one["sounds"] = sounds;
    }
    candidates.push_back(std::move(one));
    total_ms += c.load_ms;
  }
  return {std::move(candidates), total_ms};
}

}  // namespace

// Gathers names, ranks them, loads the best few, hears them if asked, reorders them and leaves the
// best one loaded. Both the fallback and the undo step rest on the state taken before the first
// click.
commands::CmdResult find_cmd(engine::Engine& engine, const Json& args) {
  const auto start = Clock::now();
  const std::optional<std::string> query = opt_text(args, "query");
  if (!query) return error("missing 'query' (what to look for, e.g. \"dark pad\")");
  const std::vector<std::string> words = search::tokens(search::fold(*query));
  const std::size_t max = max_of(args);
  // Hearing is on unless `check` is the boolean false; a text such as "false" leaves it on. The
  // type is tested first, so get<bool> is not reached for another type.
  const bool check = !(args.is_object() && args.contains("check") && args["check"].is_boolean()) ||
                     args["check"].get<bool>();
  const std::optional<std::string> exact = opt_text(args, "exact");
  const Shared shared = shared_of(engine);
  const auto& store = shared.preset_store;
  browse::Status& status = status_of(engine);
  const browse::Busy busy(status);
  // The query stands in for the plugin's name until the plugin is known; the status is set again
  // then.
  status.set(*query, "finding", 0, 0);
  auto resolved = resolve_plugin(engine, args);
  if (!resolved) return error(resolved.error());
  const auto& [driven, entry] = *resolved;
  status.set(entry.name, "finding", 0, 0);
  auto size = open_window(driven);
  if (!size) return error(size.error());
  const double w = size->points_w, h = size->points_h;
  browse::Recipe recipe = recipe_for(*store, entry);
  // Must come before names_for, which may already click and type in the window.
  auto before = driven.get_state();
  if (!before) return error(before.error());

  auto listed = names_for(store, driven, entry, recipe, words, w, h, start, status);
  if (!listed) return error(listed.error());
  const std::vector<browse::Named>& names = listed->names;
  const std::string& how = listed->how;
  if (names.empty()) return error(browse::no_list_message(driven));

  const std::vector<std::pair<float, std::size_t>> ranked = ranked_names(names, words, exact, max);
  // Names were read but none fits: a normal answer with `found` 0, unlike the error above for no
  // names at all.
  if (ranked.empty())
    return Json{{"found", 0},
                {"searched", names.size()},
                {"how", how},
                {"note", "no name in " + entry.name + "'s browser matches '" + *query +
                             "'; preset_browse_read lists them"}};

  auto tried = load_ranked(store, driven, entry, recipe, names, ranked, w, h, status);
  if (!tried) return error(tried.error());
  std::vector<Candidate>& loaded = tried->loaded;
  const Json& failed = tried->failed;
  // Kept even when no candidate loaded, since the picks may have added to the recipe.
  keep_recipe(*store, entry, recipe);
  if (loaded.empty()) {
    (void)driven.set_state(*before);
    return error("none of the best matches loaded: " + failed.dump());
  }

  if (check) {
    for (Candidate& c : loaded) {
      if (auto s = driven.set_state(c.state); !s) {
        if (driven.lab) return error(s.error());
      }
      // Gives the plugin a moment to take on the new state before it is heard.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      double rate = 48000;
      {
        const auto state = engine.read_state();
        rate = state->sample_rate;
      }
      c.heard = hear_one(engine, driven, entry, rate);
      if (c.heard) {
        // Locked only after the rendering and analysis, which are slow. The result is filed under
        // the preset's id, so it belongs to the stored preset and not just to this search.
        std::lock_guard lock(store->mutex());
        store->index.heard[c.id] = store::Heard{*c.heard, 0};
        store->heard_one();
      }
    }
  }

  order_by_ear(loaded, words);

  // `loaded` is not empty here, and after the ordering its front is the best. Its state has to be
  // set again, because picking and hearing leave another candidate in the plugin unless the best
  // came last.
  const Candidate& best = loaded.front();
  if (auto s = driven.set_state(best.state); !s && driven.lab) return error(s.error());
  bool undo_step = false;
  // Only a track's plugin is part of the project: its change is committed against the state from
  // before the search, and the device is marked as holding this preset. For a lab instance
  // `undo_step` stays false.
  if (!driven.lab) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    auto committed = ::plugdrive::commit(engine, driven.record.id, *before);
    if (!committed) return error(committed.error());
    undo_step = *committed;
    std::lock_guard lock(shared.current_presets->mutex);
    shared.current_presets->by_device[driven.record.id] = best.id;
  }

  // The average below is a whole-number division, 1000 ms over 3 candidates giving 333; the
  // earlier return for an empty `loaded` keeps the divisor above 0.
  const auto [candidates, total_ms] = candidates_json(loaded, entry);
  return Json{
      {"loaded", best.named.name},
      {"id", best.id},
      {"plugin", entry.name},
      {"undo_step", undo_step},
      {"how", how},
      {"searched", names.size()},
      {"candidates", candidates},
      {"failed", failed},
      {"seconds", util::round_to(since(start), 1)},
      {"ms_per_candidate", total_ms / loaded.size()},
      {"note",
       "each candidate is now a stored preset (preset_load with its id switches between them at once)"}};
}

}  // namespace presets::cmds
