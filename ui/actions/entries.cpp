/*
 * Builds the command palette's list for a query and tells why an action cannot run with the
 * current selection. A query without words gets a fixed list of suggestions. Any other query walks
 * one sequence of offers twice, first to score them and then to build the best, after which an
 * entry for the assistant may be added. The running offer number ties the two walks together, so
 * every section must make the same offers in the same order both times.
 */
#include "ui/actions/entries.h"

#include <algorithm>
#include <array>

#include "engine/model/project.h"
#include "engine/util/unicode.h"
#include "ui/actions/actions.h"
#include "ui/actions/match.h"
#include "ui/actions/menu.h"
#include "ui/actions/selection.h"

namespace app::palette {
namespace {

using Kind = PaletteTarget::Kind;

// One row of a command table. `args` is parsed whenever an entry is built from the row, so it must
// be valid JSON, and an object in the clip tables, where the clip's id is added to it. `done`
// travels with the command in the entry's target.
struct FixedCommand {
  const char* label;
  const char* command;
  const char* args;  // JSON text
  const char* done;
  const char* keywords;
};

// Row order is offer order, which settles ties between equal scores. The keywords add words that
// the label lacks, such as "hiss" for "Reduce Noise".
constexpr std::array<FixedCommand, 8> k_audio = {{
    {"Tune to the Song Key", "audio_tune", "{}", "Tuned", "pitch correct autotune vocal"},
    {"Tighten Timing to the Grid", "audio_quantize", R"({"grid":"1/16"})", "Tightened",
     "quantize audio timing"},
    {"Even Out the Performance", "audio_level", "{}", "Leveled", "ride level phrases volume"},
    {"Normalize Clip", "audio_normalize", "{}", "Normalized", "loudness gain"},
    {"Strip Silence", "audio_strip_silence", "{}", "Silence removed", "cut gaps"},
    {"Reduce Noise", "audio_denoise", "{}", "Noise reduced", "denoise hiss hum"},
    {"Reverse Clip", "audio_reverse", "{}", "Reversed", "backwards"},
    {"Restore Original Audio", "clip_revert", "{}", "Restored", "revert undo tuning"},
}};
// Rows may share a command and differ only in their arguments: the two octave rows both send
// `midi_transpose`, with 12 and -12 semitones.
constexpr std::array<FixedCommand, 5> k_midi = {{
    {"Quantize Notes to 1/16", "midi_quantize", R"({"grid":"1/16"})", "Quantized", "midi notes"},
    {"Quantize Notes to 1/8", "midi_quantize", R"({"grid":"1/8"})", "Quantized", "midi notes"},
    {"Quantize Notes Halfway", "midi_quantize", R"({"grid":"1/16","strength":0.5})", "Quantized 50%",
     "midi notes"},
    {"Transpose Up an Octave", "midi_transpose", R"({"semitones":12})", "Transposed", "midi notes"},
    {"Transpose Down an Octave", "midi_transpose", R"({"semitones":-12})", "Transposed", "midi notes"},
}};
// These act on the whole mix, so no clip id is added to their arguments. The loudness target
// stands in the label, the arguments and the done text, and the three must be changed together.
constexpr std::array<FixedCommand, 3> k_mix = {{
    {"Gain-Stage the Mix", "mix_gain_stage", "{}", "Gain staged", "levels trim headroom"},
    {"Master for Streaming (\u221214 LUFS)", "master_match_loudness", R"({"target_lufs":-14.0})",
     "Mastered to \u221214 LUFS", "loudness limiter spotify"},
    {"Master Loud (\u22129 LUFS)", "master_match_loudness", R"({"target_lufs":-9.0})",
     "Mastered to \u22129 LUFS", "loudness limiter club"},
}};

// Used while the project has no tracks. The next list serves a project with tracks but no selected
// clip, and the last one a selected clip. All hold action ids, and an id that the action table
// does not know is left out.
constexpr std::array<std::string_view, 8> k_suggest_empty = {
    "record_now", "new_instrument", "new_drums", "new_audio", "sounds", "open", "projects", "shortcuts"};
constexpr std::array<std::string_view, 11> k_suggest_tracks = {
    "record_now", "new_drums", "new_instrument", "new_audio", "sounds",   "loop",
    "metronome",  "zoom_fit",  "export",         "save",      "shortcuts"};
constexpr std::array<std::string_view, 10> k_suggest_clip = {
    "split",     "duplicate",      "loop_selection", "zoom_selection", "mute_clip",
    "new_drums", "new_instrument", "sounds",         "export",         "shortcuts"};

// Tests where a clip ends, not where it starts: start -2 with length 3 ends at 1 and counts, while
// start -2 with length 2 ends at 0 and does not. Export and the mix commands both depend on this
// test.
bool has_clip_after_zero(const model::Project& p) {
  for (const model::Track& t : p.tracks)
    for (const model::Clip& c : t.clips)
      if (c.start + c.length > 0) return true;
  return false;
}

// Leaves the score to the caller: `suggestions` sets it by position, and `lazily` sets it from the
// match.
PaletteEntry action_entry(const shortcuts::Action& a, const PaletteInput& in) {
  PaletteEntry e;
  e.label = std::string(a.title);
  e.group = std::string(a.group);
  // Only the first binding is shown, and an action without keys leaves the field as it is.
  if (!a.keys.empty()) e.keys = shortcuts::binding_parts(a.keys.front());
  e.reason = action_unavailable_reason(*in.project, *in.selection, a.id);
  // The target is filled by position: kind, main id, device id, JSON arguments, done text, index
  // into the recent projects. Every entry in this code follows that order.
  e.target = {Kind::action, std::string(a.id), {}, {}, {}, 0};
  e.icon = std::string(a.icon);
  e.keywords = std::string(a.description);
  return e;
}

// Offers entries in their fixed order. The palette runs the offers twice: the first pass
// only scores (`keep` empty) and records (score, offer number); the second builds just the
// offers picked from those scores, so the thousands that rank below 40 never cost an entry.
struct Offerer {
  const std::vector<std::string>& words;
  std::vector<PaletteEntry>& out;
  // Filled in the scoring pass and only read afterwards, to choose which offers to build.
  std::vector<std::pair<int, std::size_t>>& scores;
  // One flag per offer number, or null in the scoring pass.
  const std::vector<char>* keep = nullptr;
  // The number of the next offer. After a full pass it equals the count of offers made, which
  // gives `keep` its size.
  std::size_t next = 0;

  // In the building pass, passes over an offer that was not kept, before its texts are made.
  bool skipped() {
    // When this returns false, `next` stays put because the `lazily` call that follows takes the
    // number. A skipped offer must be counted here, or all later offers would shift against
    // `keep`.
    if (keep == nullptr || (next < keep->size() && (*keep)[next])) return false;
    ++next;
    return true;
  }
  // Scores an offer from views of its texts; `build` makes the entry only when it is kept.
  template <class Build>
  void lazily(std::string_view label, std::string_view group, std::string_view keywords, bool unavailable,
              int base, Build build) {
    // The number is taken before any early return, so offers that do not match use one up too and
    // both passes count alike.
    const std::size_t n = next++;
    if (keep != nullptr && (n >= keep->size() || !(*keep)[n])) return;
    int score = 0;
    // The main thread's cache: the palette is built there, every frame while it is open.
    thread_local LowerCache cache;
    // Runs in both passes: the scoring pass records the score, and the building pass needs it
    // again for the entry. The scorer gets the offer number along with the cache.
    if (!score_entry_cached(cache, n, words, label, group, keywords, unavailable, base, score)) return;
    if (keep == nullptr) {
      scores.emplace_back(score, n);
      return;
    }
    // `build` runs here, before `lazily` returns, so the callers' lambdas may capture local
    // variables and shared text buffers by reference.
    PaletteEntry e = build();
    e.score = score;
    out.push_back(std::move(e));
  }
};

// Menu items that are not actions, labelled by their place ("Open Recent: Clear Menu").
void offer_menu_items(const std::vector<menu::Item>& items, const std::string& menu_name,
                      const std::string& prefix, Offerer& offer) {
  for (const menu::Item& it : items) {
    if (it.kind == menu::Item::Kind::submenu) {
      // Only the "recent" submenu is entered, with its title as prefix; the contents of other
      // submenus are not offered.
      if (it.id == "recent") offer_menu_items(it.children, menu_name, it.text + ": ", offer);
      continue;
    }
    // Single recent projects are left out here because `offer_recent` offers them in a section of
    // their own.
    if (it.kind != menu::Item::Kind::normal || it.id.empty() || it.id.starts_with("recent:")) continue;
    // Actions were already offered from their table, so offering them again from the menu would
    // list them twice.
    if (shortcuts::find_action(it.id) != nullptr) continue;
    // Only the items the window carries out are offered.
    static constexpr std::string_view k_served[] = {"assistant", "clear_recent", "save_copy", "cut",
                                                    "copy",      "paste",        "website",   "privacy"};
    if (std::find(std::begin(k_served), std::end(k_served), it.id) == std::end(k_served)) continue;
    const std::string label = prefix + it.text;
    // The base value given to the scorer differs by section: 12 for actions and menu items, 8 for
    // clip and mix commands, 4 for tracks, 2 for sounds, 0 for devices and recent projects. A
    // disabled item is still offered, with a reason.
    offer.lazily(label, menu_name, "menu", !it.enabled, 12, [&] {
      PaletteEntry e;
      e.label = label;
      e.group = menu_name;
      e.target = {Kind::menu, it.id, {}, {}, {}, 0};
      e.icon = "Command";
      e.keywords = "menu";
      if (!it.enabled) e.reason = "not available now";
      return e;
    });
  }
}

// The drum kit's tracks show the drum icon; every other track shows its kind's.
std::string track_icon(const model::Track& t) {
  if (t.instrument && t.instrument->type == "drums") return "drums";
  return std::string(model::to_string(t.kind));
}

// The empty query's suggestions, chosen by the project's state, in their fixed order.
std::vector<PaletteEntry> suggestions(const PaletteInput& in) {
  const model::Project& p = *in.project;
  const app::Selection& sel = *in.selection;
  std::vector<PaletteEntry> out;
  // The span refers to the constant arrays above, which live as long as the program, so lists of
  // different lengths can share one variable.
  std::span<const std::string_view> ids = k_suggest_empty;
  if (!p.tracks.empty())
    ids = sel.selected_clip ? std::span<const std::string_view>(k_suggest_clip)
                            : std::span<const std::string_view>(k_suggest_tracks);
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (const shortcuts::Action* a = shortcuts::find_action(ids[i])) {
      PaletteEntry e = action_entry(*a, in);
      // Scores fall by one per place, so the list is already in descending order: the first id
      // gets 1000, and "export", ninth in the list for a project with tracks, gets 992.
      e.score = 1000 - static_cast<int>(i);
      out.push_back(std::move(e));
    }
  return out;
}

// Texts reused by every offer of the later sections, so that passing over one costs no allocation.
struct OfferTexts {
  std::string label;
  std::string group;
};

// 1. Actions in table order, then the menu items that are not actions.
void offer_actions(Offerer& offer, const PaletteInput& in,
                   const std::vector<std::optional<std::string>>& reasons) {
  // `reasons` runs parallel to the action table, so index i must mean the same action in both.
  for (std::size_t i = 0; i < shortcuts::actions().size(); ++i) {
    const shortcuts::Action& a = shortcuts::actions()[i];
    offer.lazily(a.title, a.group, a.description, reasons[i].has_value(), 12,
                 [&] { return action_entry(a, in); });
  }
  if (in.menu != nullptr)
    for (const menu::Item& m : in.menu->menus) offer_menu_items(m.children, m.text, "", offer);
}

// 2-3. Clip commands, aimed at the selected clip when it is of their kind.
void offer_clip_commands(Offerer& offer, const PaletteInput& in) {
  const model::Project& p = *in.project;
  const app::Selection& sel = *in.selection;
  // A selected clip id that the project does not hold gives no result and is then treated like no
  // selection.
  const auto found = sel.selected_clip ? app::find_clip(p, *sel.selected_clip) : std::nullopt;
  const model::Clip* selected = found ? found->second : nullptr;
  const std::string clip_group = selected != nullptr ? "on " + selected->name : "Clip";
  // Generic over the table because the two arrays differ in size and so in type.
  const auto clip_commands = [&](const auto& table, model::ClipKind kind, const char* icon,
                                 const char* reason) {
    // With a MIDI clip selected, the audio commands are still offered, but as unavailable and with
    // the reason "select an audio clip".
    const bool aimed = selected != nullptr && selected->kind == kind;
    for (const FixedCommand& c : table)
      offer.lazily(c.label, clip_group, c.keywords, !aimed, 8, [&] {
        PaletteEntry e;
        e.label = c.label;
        e.group = clip_group;
        // The JSON is parsed inside the builder, so rows that are only scored never pay for it.
        // For a matching clip, {"grid":"1/16"} then gains a "clip" member with the clip's id.
        e.target = {Kind::command, c.command, {}, nlohmann::json::parse(c.args), c.done, 0};
        if (aimed)
          e.target.args["clip"] = selected->id;
        else
          e.reason = reason;
        e.icon = icon;
        e.keywords = c.keywords;
        return e;
      });
  };
  clip_commands(k_audio, model::ClipKind::audio, "Waveform", "select an audio clip");
  clip_commands(k_midi, model::ClipKind::midi, "Midi", "select a MIDI clip");
}

// 4. Mix commands.
void offer_mix(Offerer& offer, const model::Project& p) {
  // Found once for the section, as the answer is the same for every row and the search may visit
  // all clips.
  const bool mixable = has_clip_after_zero(p);
  for (const FixedCommand& c : k_mix)
    offer.lazily(c.label, "Mix", c.keywords, !mixable, 8, [&] {
      PaletteEntry e;
      e.label = c.label;
      e.group = "Mix";
      e.target = {Kind::command, c.command, {}, nlohmann::json::parse(c.args), c.done, 0};
      if (!mixable) e.reason = "nothing to mix yet";
      e.icon = "Faders";
      e.keywords = c.keywords;
      return e;
    });
}

// 5-6. Tracks with their devices, then the master chain.
void offer_tracks(Offerer& offer, const model::Project& p, OfferTexts& texts) {
  // The buffer is shared by all devices and overwritten by the next one, so a builder must copy
  // the text into its entry, as the assignment to `e.label` does.
  std::string& label = texts.label;
  const auto device_entry = [&](const model::Plugin& d, const std::string& track_id,
                                const std::string& track_name, const char* keywords) {
    // Must come before the label is made, to save that work in the building pass. Every path out
    // of this lambda uses up exactly one offer number.
    if (offer.skipped()) return;
    label.assign(d.name).append(" on ").append(track_name);
    offer.lazily(label, "Open device", keywords, false, 0, [&] {
      PaletteEntry e;
      e.label = label;
      e.group = "Open device";
      e.target = {Kind::device, track_id, d.id, {}, {}, 0};
      e.icon = "Dial";
      e.keywords = keywords;
      return e;
    });
  };
  // A track is followed by its own instrument and then its chain, so on equal scores the track
  // comes before its devices.
  for (const model::Track& t : p.tracks) {
    offer.lazily(t.name, "Go to track", "track select", false, 4, [&] {
      PaletteEntry e;
      e.label = t.name;
      e.group = "Go to track";
      e.target = {Kind::track, t.id, {}, {}, {}, 0};
      e.icon = track_icon(t);
      e.keywords = "track select";
      return e;
    });
    if (t.instrument) device_entry(*t.instrument, t.id, t.name, "device plugin insert");
    for (const model::Plugin& d : t.chain) device_entry(d, t.id, t.name, "device plugin insert");
  }
  // The master has no track id, so its devices carry `k_master` in that place, the same name by
  // which `find_device` recognizes the master chain.
  for (const model::Plugin& d : p.master.chain)
    device_entry(d, app::k_master, "Master", "device plugin insert master");
}

// 7. Sounds.
void offer_sounds(Offerer& offer, const PaletteInput& in, OfferTexts& texts) {
  std::string& label = texts.label;
  std::string& group = texts.group;
  // A null list means no sounds, and the section then uses up no offer numbers.
  if (in.sounds != nullptr)
    for (const SoundOffer& s : *in.sounds) {
      if (offer.skipped()) continue;
      const char* verb = s.kind == "chain" || s.kind == "effect" || s.kind == "effect_preset" ? "Add"
                         : s.kind == "audio"                                                  ? "Import"
                                                                                              : "New track:";
      label.assign(verb).append(" ").append(s.name);
      group.assign(s.kind);
      std::replace(group.begin(), group.end(), '_', ' ');
      group.append(" \u00b7 ").append(s.category);
      offer.lazily(label, group, s.tags, false, 2, [&] {
        PaletteEntry e;
        e.label = label;
        e.group = group;
        e.target = {Kind::sound, s.id, {}, {}, {}, 0};
        // The icon takes the kind as stored, underscores included; only the group text has them
        // replaced.
        e.icon = s.kind;
        e.keywords = s.tags;
        return e;
      });
    }
}

// 8. Recent projects: the first 12.
void offer_recent(Offerer& offer, const PaletteInput& in, OfferTexts& texts) {
  std::string& label = texts.label;
  for (std::size_t i = 0; i < in.recent.size() && i < 12; ++i) {
    label.assign("Open ").append(in.recent[i]);
    offer.lazily(label, "Recent project", "project song open", false, 0, [&] {
      PaletteEntry e;
      e.label = label;
      e.group = "Recent project";
      // The target holds the position in `in.recent`, not the name, so it has meaning only against
      // a list in the same order.
      e.target = {Kind::recent, {}, {}, {}, {}, i};
      e.icon = "SoundFolder";
      e.keywords = "project song open";
      return e;
    });
  }
}

// Every offer in its fixed order (the numbers are the sections' order).
void offer_all(Offerer& offer, const PaletteInput& in,
               const std::vector<std::optional<std::string>>& reasons) {
  offer_actions(offer, in, reasons);
  offer_clip_commands(offer, in);
  offer_mix(offer, *in.project);
  // One set of buffers serves the three sections that follow, which can have the most offers, so
  // their capacity carries over from one to the next.
  OfferTexts texts;
  offer_tracks(offer, *in.project, texts);
  offer_sounds(offer, in, texts);
  offer_recent(offer, in, texts);
}

// 9. Rank: score every offer, pick the 40 best (ties keep the offer order), build those.
std::vector<PaletteEntry> ranked(const std::vector<std::string>& words, const PaletteInput& in,
                                 const std::vector<std::optional<std::string>>& reasons) {
  std::vector<PaletteEntry> out;
  std::vector<std::pair<int, std::size_t>> scores;
  // Without `keep` this is the scoring pass: it fills `scores` and leaves `out` empty.
  Offerer scoring{words, out, scores};
  offer_all(scoring, in, reasons);
  // The pairs arrive in offer order, and the stable sort compares scores alone, so equal scores
  // stay in that order when the list is cut.
  std::stable_sort(scores.begin(), scores.end(),
                   [](const auto& x, const auto& y) { return x.first > y.first; });
  if (scores.size() > k_max_ranked) scores.resize(k_max_ranked);
  // Sized by the number of offers made, not of matches, because the flags are looked up by offer
  // number.
  std::vector<char> keep(scoring.next, 0);
  for (const auto& [score, n] : scores) keep[n] = 1;
  // A new Offerer starts counting at 0 again, so its numbers line up with the flags.
  Offerer building{words, out, scores, &keep};
  offer_all(building, in, reasons);
  // The building pass yields entries in offer order, so they need sorting again: offer 3 with
  // score 50 and offer 7 with score 90 are built as 3, 7 and returned as 7, 3.
  std::stable_sort(out.begin(), out.end(),
                   [](const PaletteEntry& a, const PaletteEntry& b) { return a.score > b.score; });
  if (out.size() > k_max_ranked) out.resize(k_max_ranked);
  return out;
}

// 10. The assistant takes longer queries: first when little matched, else last.
void add_ask(std::vector<PaletteEntry>& out, std::string_view query) {
  // Trimmed of the same white space that separates the query's words (a no-break space too).
  const std::string trimmed(util::unicode_trim(query));
  // The length is counted in bytes: "ab" adds no entry, and "abc" does.
  if (trimmed.size() >= 3) {
    PaletteEntry ask;
    ask.label = "Ask the assistant: " + trimmed;
    ask.group = "Sends this as a request";
    ask.target = {Kind::ask, trimmed, {}, {}, {}, 0};
    ask.icon = "Assistant";
    // Relies on `out` being sorted, so that its front holds the best score. Two matches with a
    // best score of 100 put the assistant first; with a best score of 120, or with three matches,
    // it goes last. The emptiness test must precede `front()`.
    const bool first = out.size() < 3 && (out.empty() || out.front().score < 120);
    out.insert(first ? out.begin() : out.end(), std::move(ask));
  }
}

}  // namespace

// An empty result means the action is available; otherwise the text tells the user what to do or
// what is lacking.
std::optional<std::string> action_unavailable_reason(const model::Project& p, const app::Selection& s,
                                                     std::string_view id) {
  const bool clip = s.selected_clip.has_value();
  // The master can be the selected track but does not count as one here, so track actions such as
  // delete and arm stay unavailable on it.
  const bool track = s.selected_track.has_value() && *s.selected_track != app::k_master;
  // Accepts either kind of selection, unlike the two groups below, which need a clip or a track in
  // particular.
  if (id == "duplicate")
    return !track && !clip ? std::optional<std::string>("select a clip or a track") : std::nullopt;
  for (std::string_view c :
       {"mute_clip", "crossfade", "nudge_left", "nudge_right", "loop_selection", "zoom_selection"})
    if (id == c) return clip ? std::nullopt : std::optional<std::string>("select a clip");
  for (std::string_view t :
       {"arm_track", "mute_track", "solo_track", "add_effect", "delete_track", "duplicate_track"})
    if (id == t) return track ? std::nullopt : std::optional<std::string>("select a track");
  if (id == "pick_instrument") {
    const model::Track* t = track ? app::find_track(p, *s.selected_track) : nullptr;
    // No track, an id not found and a track of another kind all give the same reason. The null
    // test must come first.
    if (t == nullptr || t->kind != model::TrackKind::instrument) return "select an instrument track";
    return std::nullopt;
  }
  if (id == "export")
    return p.tracks.empty() || !has_clip_after_zero(p) ? std::optional<std::string>("nothing to export yet")
                                                       : std::nullopt;
  if (id == "reference_flip")
    return p.references.empty() ? std::optional<std::string>("no reference loaded") : std::nullopt;
  // Ids not handled above count as available, so a new action that needs a selection or content
  // must get its own case before this line.
  return std::nullopt;
}

// `in.project` and `in.selection` must be set, as they are dereferenced at once; `in.menu` and
// `in.sounds` may be null.
std::vector<PaletteEntry> palette_entries(const PaletteInput& in, std::string_view query) {
  const model::Project& p = *in.project;
  const app::Selection& sel = *in.selection;
  const std::vector<std::string> words = query_words(query);
  // The suggestions return directly, so they are neither scored against a query nor followed by an
  // assistant entry.
  if (words.empty()) return suggestions(in);

  // Each action's availability, asked once for both passes.
  std::vector<std::optional<std::string>> reasons;
  reasons.reserve(shortcuts::actions().size());
  for (const shortcuts::Action& a : shortcuts::actions())
    reasons.push_back(action_unavailable_reason(p, sel, a.id));
  std::vector<PaletteEntry> out = ranked(words, in, reasons);
  // Comes after the ranking has been cut to `k_max_ranked`, so the assistant entry does not push
  // out a match and the list can be one longer than that limit.
  add_ask(out, query);
  return out;
}

}  // namespace app::palette
