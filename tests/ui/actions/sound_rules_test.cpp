// The sound library's rules and the plugin scan texts without a window: where a sound goes,
// what "sound_add" is sent with and what its reply says, the browser's filters, rows and empty
// states, and the scan footer's lines.
#include "ui/actions/sound_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "engine/model/project.h"
#include "ui/actions/plugin_list.h"
#include "ui/actions/scan_status.h"
#include "ui/actions/sound_drop.h"

namespace {

using app::sounds_ui::PadAim;
using app::sounds_ui::SoundEntry;
using app::sounds_ui::UseTarget;
using Json = nlohmann::json;
using O = std::optional<std::string>;

// Every entry built here has `previewable` false, the last value in the braces. Tests that care
// about that flag read their entries from a reply instead.
SoundEntry entry(std::string id, std::string name, std::string kind, std::string category = "",
                 std::string tags = "", std::string about = "", bool favorite = false) {
  return {std::move(id),   std::move(name),  std::move(kind), std::move(category),
          std::move(tags), std::move(about), favorite,        false};
}

// One track of each sort that the rules tell apart: audio, a pitched instrument and drums. Later
// tests rely on their ids, names and order, so a new track belongs at the end.
model::Project project() {
  model::Project p = model::Project::new_("P", 48000);  // 120 BPM, 4/4: a bar lasts 2 s
  for (auto [id, name, kind, type] : {std::tuple{"a", "Vox", model::TrackKind::audio, ""},
                                      std::tuple{"i", "Keys", model::TrackKind::instrument, "synth"},
                                      std::tuple{"d", "Beat", model::TrackKind::instrument, "drums"}}) {
    p.tracks.emplace_back();
    p.tracks.back().id = id;
    p.tracks.back().name = name;
    p.tracks.back().kind = kind;
    // Vox has an empty type and keeps its instrument unset, which is how an audio track looks in
    // the model.
    if (*type) {
      // `instrument` is an optional, so it has to be filled before its type can be written.
      // Writing through an empty one is undefined behaviour.
      p.tracks.back().instrument.emplace();
      p.tracks.back().instrument->type = type;
    }
  }
  return p;
}

TEST(UseTarget, EveryKindGoesWhereTheRulesSay) {
  const model::Project p = project();
  // The aimed pad belongs to the Keys track. It is handed over only in rows with `aimed` set, so
  // the sample rows can show the same selection with and without it.
  const std::optional<PadAim> aim = PadAim{"i", 36, "Kick pad"};
  // No track means that a new one is made, while effects without a usable track go to the master.
  // The start depends on the kind: audio, loops and samples begin at the playhead, midi and
  // patterns at the start of its bar, and sounds that have no place in time at 0. The "master bus"
  // tag sends a chain to the master even though Vox is selected.
  struct Case {
    const char* kind;
    const char* tags;
    O selected;
    bool aimed;
    UseTarget want;
  } cases[] = {
      {"preset", "", O("i"), false, {O("i"), 0, "Use on Keys"}},
      {"kit", "", O("a"), false, {std::nullopt, 0, "New track"}},
      {"plugin_preset", "VST3 instrument", O("i"), false, {O("i"), 0, "Use on Keys"}},
      {"plugin_preset", "VST3 effect", O("i"), false, {O("i"), 0, "Add to Keys"}},
      {"loop", "", std::nullopt, false, {std::nullopt, 5.3, "New track"}},
      {"audio", "", O("a"), false, {O("a"), 5.3, "Add to Vox"}},
      {"midi", "", O("i"), false, {O("i"), 4, "Add to Keys"}},  // the bar holding 5.3 s starts at 4 s
      {"midi", "chords drums groove", O("a"), false, {std::nullopt, 4, "New drum track"}},
      {"midi", "chords", std::nullopt, false, {std::nullopt, 4, "New track"}},
      {"sample", "", O("i"), true, {O("i"), 0, "Put on Kick pad"}},
      {"sample", "", O("a"), false, {O("a"), 5.3, "Add to Vox"}},
      {"sample", "", O("i"), false, {std::nullopt, 5.3, "New track"}},
      {"pattern", "", O("d"), false, {O("d"), 4, "Add to Beat"}},
      {"pattern", "", O("i"), false, {std::nullopt, 4, "New drum track"}},
      {"effect", "", O("a"), false, {O("a"), 0, "Add to Vox"}},
      {"chain", "master bus", O("a"), false, {O("master"), 0, "Add to Master"}},
      {"effect_preset", "", std::nullopt, false, {O("master"), 0, "Add to Master"}},
      {"effect", "", O("gone"), false, {O("master"), 0, "Add to Master"}},
  };
  for (const Case& c : cases) {
    const SoundEntry e = entry("x", "X", c.kind, "", c.tags);
    // The playhead stands at 5.3 s, inside a bar, so that a start at the playhead, at the bar (4
    // s) and at 0 can all be told apart.
    const UseTarget got = app::sounds_ui::use_target(p, c.selected, 5.3, c.aimed ? aim : std::nullopt, e);
    EXPECT_EQ(got.track, c.want.track) << c.kind << " " << c.tags;
    // The bar start is worked out from the tempo in floating point, so it is compared with a small
    // tolerance.
    EXPECT_NEAR(got.start, c.want.start, 1e-6) << c.kind << " " << c.tags;
    EXPECT_EQ(got.label, c.want.label) << c.kind << " " << c.tags;
  }
}

TEST(SoundAdd, ArgumentsAndReplyTexts) {
  const SoundEntry e = entry("lib:loop1", "Groove", "loop");
  // Track, pad and part are left out when they are not given. They are not sent as null, so the
  // receiver can tell "not said" by the missing key.
  EXPECT_EQ(app::sounds_ui::sound_add_args(e, std::nullopt, std::nullopt, std::nullopt, 1.5),
            (Json{{"id", "lib:loop1"}, {"start", 1.5}}));
  EXPECT_EQ(
      app::sounds_ui::sound_add_args(e, O("t1"), 36, O("bass"), std::numeric_limits<double>::infinity()),
      (Json{{"id", "lib:loop1"}, {"start", nullptr}, {"track", "t1"}, {"pad", 36}, {"part", "bass"}}));
  EXPECT_EQ(
      app::sounds_ui::sound_add_args(e, std::nullopt, std::nullopt, std::nullopt, std::nan(""))["start"],
      Json(nullptr));
  // Samples may have to be fetched before they can be used, while presets never cause a download.
  EXPECT_TRUE(app::sounds_ui::may_download("sample"));
  EXPECT_FALSE(app::sounds_ui::may_download("preset"));

  using app::sounds_ui::added_text;
  // The pad named in the reply wins over the track name that is passed in last, so "Drums" does
  // not show up in the text.
  EXPECT_EQ(added_text("sample", "Kick 7", Json{{"pad", "Kick"}, {"track", "t"}}, "Drums"),
            "Kick 7 is on the Kick pad. Ctrl+Z takes it back.");
  // A track made for the sound is called "a new track", because its name here is just the sound's
  // own and would read oddly.
  EXPECT_EQ(added_text("loop", "Groove", Json{{"track", "t"}, {"created_track", true}}, "Groove"),
            "Groove is on a new track. Ctrl+Z takes it back.");
  EXPECT_EQ(added_text("chain", "Radio", Json{{"track", "master"}}, "the master"),
            "Radio added to the master. Ctrl+Z takes it back.");
  // A pad in the reply matters only for samples. For a preset it is ignored and the sentence names
  // the track.
  EXPECT_EQ(added_text("preset", "Pad", Json{{"pad", "Kick"}}, "Keys"),
            "Pad added to Keys. Ctrl+Z takes it back.");
}

TEST(SoundList, FactsBesideTheItems) {
  const auto f = app::sounds_ui::list_facts(
      Json{{"folders", {"/a", 3, "/b"}}, {"library", {{"enabled", true}, {"loading", true}, {"count", 12}}}});
  // The number among the folders is skipped and the paths around it are kept in order.
  EXPECT_EQ(f.folders, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_TRUE(f.library_loading);
  EXPECT_EQ(f.library_count, 12u);
  const auto g =
      app::sounds_ui::list_facts(Json{{"library", {{"enabled", false}, {"loading", true}, {"count", -4}}}});
  // Loading counts only while the library is enabled, otherwise the browser would wait for
  // something that has been turned off.
  EXPECT_FALSE(g.library_loading);
  // The count is unsigned, so -4 has to become 0. A plain conversion would turn it into a huge
  // number.
  EXPECT_EQ(g.library_count, 0u);
  EXPECT_TRUE(app::sounds_ui::list_facts(Json::array()).folders.empty());
  // Items with mistyped fields read as empty; without "previewable" nothing can be auditioned.
  const auto items = app::sounds_ui::sound_entries_from_reply(Json{{"items", {{{"id", "x"}, {"name", 5}}}}});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "");
  EXPECT_FALSE(items[0].previewable);
}

// The rows as "# CATEGORY n" and names.
std::vector<std::string> shown(const std::vector<SoundEntry>& entries, int filter, std::string_view search) {
  std::vector<std::string> out;
  // A row is either a header with its own category and count or an index into `entries`, so the
  // list passed here must be the one the rows were made from.
  for (const auto& r : app::sounds_ui::sound_rows(entries, filter, search))
    out.push_back(r.header ? "# " + r.category + " " + std::to_string(r.count) : entries[r.entry].name);
  return out;
}

TEST(SoundRows, FiltersGroupsAndSearch) {
  // Keys and Pads alternate, so entries of one category are not neighbours, and Dark Pad comes
  // after Pad Stack, so the better match is not simply the first. Each kind used by a filter below
  // occurs in few entries, which makes a wrong match visible.
  const std::vector<SoundEntry> lib{
      entry("1", "Rhodes", "preset", "Keys"),
      entry("2", "Pad Stack", "preset", "Pads", "dark pad wide"),
      entry("3", "Wurli", "preset", "Keys"),
      entry("4", "Dark Pad", "preset", "Pads"),
      entry("5", "Kick 1", "sample", "Drums", "", "", true),
      entry("6", "Room", "effect_preset", "Reverb"),
      entry("7", "Vox Chain", "chain", "Vocal"),
      entry("8", "Take 1", "audio", "Project"),
      entry("9", "Oberheim", "plugin_preset", "Brass", "VST3 instrument"),
  };
  // Two runs of "Keys" make two headers, each with the count of all Keys matches.
  EXPECT_EQ(shown(lib, 1, ""), (std::vector<std::string>{"# Keys 2", "Rhodes", "# Pads 2", "Pad Stack",
                                                         "# Keys 2", "Wurli", "# Pads 2", "Dark Pad"}));
  // Filter 9 goes by the favourite flag and not by the kind. Kick 1 is the only entry that has it
  // set.
  EXPECT_EQ(shown(lib, 9, ""), (std::vector<std::string>{"# Drums 1", "Kick 1"}));
  // The chain filter leaves out the effect preset Room, although both are made of effects.
  EXPECT_EQ(shown(lib, 7, ""), (std::vector<std::string>{"# Vocal 1", "Vox Chain"}));
  // Presets that come from plugins have a filter of their own and did not appear under filter 1
  // above.
  EXPECT_EQ(shown(lib, 10, ""), (std::vector<std::string>{"# Brass 1", "Oberheim"}));
  // A name match ranks above one through the tags; searching drops the headers.
  EXPECT_EQ(shown(lib, 0, "dark pad"), (std::vector<std::string>{"Dark Pad", "Pad Stack"}));
  // The kind is searched with its underscore as a blank.
  EXPECT_EQ(shown(lib, 0, "effect preset"), (std::vector<std::string>{"Room"}));
  EXPECT_TRUE(shown(lib, 4, "").empty());
  EXPECT_TRUE(shown(lib, 0, "zzzz").empty());
  // Nine entries and nine headers: no two neighbours share a category, so every entry starts a new
  // run.
  EXPECT_EQ(shown(lib, 0, "   ").size(), 9u + 9u);  // blanks only: the grouped list
}

TEST(SoundRows, EmptyStatesAndKindLabels) {
  using app::sounds_ui::empty_sounds_text;
  // The states are tried in a fixed order: loading first, then a search without results, then the
  // free library, then the filter's own text. The first row proves it, with a search and a filter
  // that would each have a text but are passed over while the list loads.
  struct Case {
    bool loading;
    const char* search;
    int filter;
    unsigned count;
    bool lib_loading;
    const char* title;
  } cases[] = {
      {true, "x", 9, 0, false, "Loading sounds\u2026"},
      {false, "  warm  ", 0, 0, false, "Nothing called \u201cwarm\u201d"},
      {false, "\u00a0warm pad\u3000", 0, 0, false, "Nothing called \u201cwarm pad\u201d"},
      {false, "", 4, 0, true, "Getting the free sound library\u2026"},
      {false, "", 3, 0, false, "The free sound library is not here yet"},
      {false, "", 5, 10, false, "Nothing here"},
      {false, "", 9, 0, false, "No favourites yet"},
      {false, "", 10, 0, false, "No plugin presets found"},
      {false, "", 8, 0, false, "No audio files yet"},
      {false, "", 0, 0, false, "Nothing here"},
  };
  // Row five has the library still loading, row six has an empty library at rest, and row seven
  // has ten sounds in it, so only the first two blame the library. The favourites filter does not
  // mention it even at a count of 0.
  for (const Case& c : cases)
    EXPECT_EQ(empty_sounds_text(c.loading, c.search, c.filter, c.count, c.lib_loading, "lib.example").title,
              c.title);
  EXPECT_EQ(empty_sounds_text(false, "", 3, 0, false, "lib.example").note,
            "It loads from lib.example the first time the computer is online, then works offline.");

  using app::sounds_ui::kind_label;
  // An effect preset puts its category in front of the word "preset", and an entry without a kind
  // has an empty label.
  const std::vector<std::pair<SoundEntry, std::string>> labels{
      {entry("", "", ""), ""},
      {entry("", "", "kit"), "Drum kit"},
      {entry("", "", "sample"), "One-shot"},
      {entry("", "", "pattern"), "Drum pattern"},
      {entry("", "", "effect_preset", "Reverb"), "Reverb preset"},
      {entry("", "", "instrument"), "Instrument"},
      {entry("", "", "chain"), "Effect chain"},
  };
  for (const auto& [e, want] : labels) EXPECT_EQ(kind_label(e), want) << e.kind;
  // An instrument joins its kind and its description. For a project's own audio the description is
  // dropped, and a loop gives the description first and then says where it is fetched from.
  EXPECT_EQ(app::sounds_ui::detail_text(entry("", "", "instrument", "", "", "A synth"), "x"),
            "Instrument. A synth");
  EXPECT_EQ(app::sounds_ui::detail_text(entry("", "", "audio", "", "", "ignored"), "x"), "Audio");
  EXPECT_EQ(app::sounds_ui::detail_text(entry("", "", "loop", "", "", "Funky"), "lib.example"),
            "Funky. Free from lib.example, saved to your Library the first time you use it.");
}

TEST(ScanStatus, FooterLinesAndFinishedTexts) {
  using namespace app::picker;
  // A scan that never ran is told by the word "never", not by the count, since a finished scan can
  // also find nothing.
  const Json none_yet{{"scanned", "never"}, {"count", 0}};
  const Json one{{"scanned", "2 minutes ago"}, {"count", 1}, {"failed", Json::array()}};
  const Json many{
      {"scanned", "today"}, {"count", 14}, {"failed", {{{"file", "/a/B.vst3"}}, {{"file", "c"}}}}};
  // The scan data looks complete here, so the expected line shows that `available` false outranks
  // it.
  const Json off{{"available", false}, {"scanned", "today"}, {"count", 3}};
  // The lines take a pointer because the status may not have been received yet. Null then reads
  // the same as a scan that never ran.
  EXPECT_EQ(scan_status_line(nullptr), "No scan yet");
  EXPECT_EQ(scan_status_line(&none_yet), "No scan yet");
  EXPECT_EQ(scan_status_line(&one), "1 plugin found \u00b7 scanned 2 minutes ago");
  EXPECT_EQ(scan_status_line(&many), "14 plugins found \u00b7 scanned today");
  EXPECT_EQ(scan_status_line(&off), "Plugin hosting is not available in this build");
  EXPECT_FALSE(hosting_available(&off));
  EXPECT_EQ(skipped_count(&one), 0u);
  // The skipped files are counted from the length of the "failed" array, which is empty in `one`.
  EXPECT_EQ(skipped_count(&many), 2u);
  EXPECT_FALSE(scan_ever_ran(&none_yet));

  // One status has a total and the other only a file name. The bar can show a real share for the
  // first and has to make up its movement for the second.
  const Json progress{{"scanning", true},
                      {"progress", {{"done", 3}, {"total", 12}, {"file", "/x/y/Synth.vst3"}}}};
  const Json sweep{{"scanning", true}, {"progress", {{"file", "Only"}}}};
  EXPECT_TRUE(status_scanning(&progress));
  EXPECT_EQ(scan_progress_line(&progress), "Scanning 3 of 12");
  // Only the last part of the path is shown, and a name without a folder would pass unchanged.
  EXPECT_EQ(scan_file_line(&progress), "Synth.vst3");
  // 3 of 12 gives 0.25, and the time given as 9 has no influence once the total is known.
  EXPECT_FLOAT_EQ(scan_fraction(&progress, 9), 0.25f);
  EXPECT_EQ(scan_progress_line(&sweep), "Scanning\u2026");
  // Without a total the clock drives the bar: 1 s is half of the 2 s sweep. At 2 s a new sweep
  // begins at 0, which the lower limit raises to 0.02 so that the bar does not vanish.
  EXPECT_FLOAT_EQ(scan_fraction(&sweep, 1.0), 0.5f);   // sweeps once every 2 s
  EXPECT_FLOAT_EQ(scan_fraction(&sweep, 2.0), 0.02f);  // never below 2 %
  // The browser's bar stands still: a twentieth without a total.
  EXPECT_FLOAT_EQ(scan_share(&progress), 0.25f);
  EXPECT_FLOAT_EQ(scan_share(&sweep), 0.05f);
  EXPECT_FLOAT_EQ(scan_share(nullptr), 0.05f);
  // A total that is not above 0 counts as none.
  const Json below{{"scanning", true}, {"progress", {{"done", 3}, {"total", -4}}}};
  // A negative total must not reach the division, where 3 of -4 would give a negative share. The
  // line and the bar both treat it like the sweep.
  EXPECT_EQ(scan_progress_line(&below), "Scanning\u2026");
  EXPECT_FLOAT_EQ(scan_share(&below), 0.05f);

  // In this reply "failed" is a number, unlike the array of files in the status above. The part
  // about skipped plugins appears only when it is above 0.
  EXPECT_EQ(scan_finished_text(Json{{"found", 7}, {"failed", 0}}), "Scan finished: 7 plugins");
  EXPECT_EQ(scan_finished_text(Json{{"found", 7}, {"failed", 2}}),
            "Scan finished: 7 plugins, 2 skipped (see the Plugins tab)");
  // Missing counts read as 0, so an empty reply still gives a whole sentence.
  EXPECT_EQ(scan_finished_text(Json::object()), "Scan finished: 0 plugins");
  EXPECT_DOUBLE_EQ(poll_interval(true), 0.4);
  EXPECT_DOUBLE_EQ(poll_interval(false), 4.0);
}

}  // namespace

namespace {

TEST(PluginBrowserList, KindsFilterSearchTextsAndLabels) {
  using app::browser::PluginFilter;
  // The indices expected below are positions in this list. It mixes built-in devices, hosted
  // plugins and a preset, which is not a device and must stay out under every filter.
  const std::vector<SoundEntry> lib{
      entry("inst:tide", "Tide", "instrument", "Instruments", "built-in"),
      entry("fx:eq", "EQ", "effect", "Effects", "built-in"),
      entry("ext:u1", "Big Verb", "effect", "", "reverb VST3", "Acme"),
      entry("ext:u2", "Lead", "instrument", "", "synth AU", ""),
      entry("preset:x", "Pad", "preset", "Pads"),
  };
  using V = std::vector<std::size_t>;
  // The result keeps the order of the library and holds indices, not copies, so it is valid only
  // as long as that list is unchanged.
  EXPECT_EQ(app::browser::plugin_list(lib, PluginFilter::all, ""), (V{0, 1, 2, 3}));
  EXPECT_EQ(app::browser::plugin_list(lib, PluginFilter::effects, ""), (V{1, 2}));
  EXPECT_EQ(app::browser::plugin_list(lib, PluginFilter::instruments, ""), (V{0, 3}));
  EXPECT_EQ(app::browser::plugin_list(lib, PluginFilter::all, "acme"), (V{2}));  // through the vendor
  EXPECT_TRUE(app::browser::listed_device(lib, "ext:u1"));
  // The id exists in the library, but its entry is a preset, so being known is not enough to be
  // listed.
  EXPECT_FALSE(app::browser::listed_device(lib, "preset:x"));
  EXPECT_EQ(app::browser::row_vendor_format(lib[2]), (std::pair<std::string, std::string>{"Acme", "VST3"}));
  EXPECT_EQ(app::browser::row_vendor_format(lib[3]), (std::pair<std::string, std::string>{"Other", "AU"}));
  // This entry and "ext:u2" both lack a vendor text. The hosted one falls back to "Other", while
  // the built-in one is credited to the program itself.
  EXPECT_EQ(app::browser::row_vendor_format(lib[0]),
            (std::pair<std::string, std::string>{"Tembrix", "Built-in"}));

  const Json one{{"scanned", "today"}, {"count", 1}}, two{{"scanned", "today"}, {"count", 2}};
  EXPECT_EQ(app::browser::status_long(&one, false), "1 plugin found (last scanned today)");
  EXPECT_EQ(app::browser::status_long(&two, false), "2 plugins found (last scanned today)");
  // The narrow form drops the noun and the scan time, so it needs no singular.
  EXPECT_EQ(app::browser::status_long(&two, true), "2 found");
  EXPECT_EQ(app::browser::status_long(nullptr, false), "No scan yet");
  EXPECT_EQ(app::browser::status_short(&two), "2 found \u00b7 today");
  const Json off{{"available", false}};
  // This status has neither a scan time nor a count, so availability has to be checked before
  // those are read.
  EXPECT_EQ(app::browser::status_long(&off, false), "Plugin hosting is not available in this build");
  EXPECT_TRUE(app::browser::is_narrow(759));
  // The limit belongs to the wide layout: 759 is narrow and 760 is not.
  EXPECT_FALSE(app::browser::is_narrow(760));
  EXPECT_GT(app::browser::column_fractions(true)[4], 1.0f);  // "WHAT IT DOES" hidden when narrow
  EXPECT_LE(app::browser::column_fractions(false)[4], 1.0f);

  const model::Project p = project();
  // An instrument cannot go on the audio track Vox, so the button offers a new track. An effect
  // can, and with nothing selected it falls to the master.
  EXPECT_EQ(app::browser::use_label(p, O("a"), lib[0]), "New instrument track");
  EXPECT_EQ(app::browser::use_label(p, O("i"), lib[0]), "Use on Keys");
  EXPECT_EQ(app::browser::use_label(p, O("a"), lib[1]), "Add to Vox");
  EXPECT_EQ(app::browser::use_label(p, std::nullopt, lib[1]), "Add to Master");
}

}  // namespace

namespace {

TEST(SoundDrop, RowsTakeTheirKindsAndTheCardSaysWhere) {
  model::Project p = project();  // rows: Vox (audio), Keys (instrument), Beat (instrument)
  // Beat gets a type other than "drums", and the pad labels below still apply to it, so the drop
  // rule accepts more than one type of instrument with pads. The direct access relies on project()
  // having given this track an instrument.
  p.tracks[2].instrument->type = "breaker";
  app::sounds_ui::LanesView v;
  // The lanes span 0 to 1000 across and 100 to 700 down, with the first row starting at 130. With
  // no scroll, 100 pixels per second and snapping off, a position turns into a time by plain
  // arithmetic.
  v.lanes = {0, 100, 1000, 700};
  v.rows_top = 130;
  v.row_height = 50;
  v.view_start = 0;
  v.px_per_sec = 100;
  v.snap = false;
  // The rows cover 130 to 180, 180 to 230 and 230 to 280. Adding 25 aims at the middle of each,
  // and 300 lies under the last one.
  const float row_y[] = {130 + 25, 180 + 25, 230 + 25}, below = 300;
  // The clips start 304 pixels from the left, after the track headers, so 300 pixels more are 3 s.
  const float x_at_3s = 304 + 300;
  // No track covers two cases that only the label separates: a loop or midi file makes a new
  // track, while an effect dropped on empty space is turned down with a hint. For samples, the tag
  // "one" before the drum's name makes the label name that pad. Without it the text speaks only of
  // the matching pad.
  struct Case {
    SoundEntry e;
    float y;
    O track;
    const char* label;
  } cases[] = {
      {entry("l", "Groove", "loop"), row_y[0], O("a"), "On Vox at 2.3.1"},  // 3 s at 120 BPM: bar 2, beat 3
      {entry("l", "Groove", "loop"), row_y[1], std::nullopt,
       "New track"},  // a loop never lands on an instrument
      {entry("k", "Kit", "kit"), row_y[1], O("i"), "Replace the sound on Keys"},
      {entry("s", "Kick", "sample", "", "drums kick"), row_y[2], O("d"), "On the matching pad of Beat"},
      {entry("s", "Kick", "sample", "", "drums one kick"), row_y[2], O("d"), "On the kick pad of Beat"},
      {entry("s", "Kick", "sample", "", "drums one\tkick"), row_y[2], O("d"),
       "On the kick pad of Beat"},  // a tab separates words as a blank does
      {entry("f", "Air", "effect"), row_y[0], O("a"), "Add to Vox"},
      {entry("f", "Air", "effect"), below, std::nullopt, "Drop effects on a track"},
      {entry("m", "Chords", "midi"), below, std::nullopt, "New track"},
  };
  for (const Case& c : cases) {
    const auto d = app::sounds_ui::lane_drop(p, v, c.e, x_at_3s, c.y);
    EXPECT_EQ(d.track, c.track) << c.e.kind << " " << c.y;
    EXPECT_EQ(d.label, c.label) << c.e.kind << " " << c.y;
    // The time comes from the horizontal position alone, so it is 3 s in every case, even below
    // the last row.
    EXPECT_NEAR(d.time, 3.0, 1e-9);
  }
  // Open take or automation lanes push the rows below them down: the pointer finds the row
  // where the arrangement drew it.
  v.row_tops = {0, 170, 220, 270};  // 120 points of lanes under Vox
  // The tops count from 130, so Keys now starts at 130 + 170 = 300. The old middle of Keys, 205,
  // falls in the open lanes and finds no track, while 205 + 120 = 325 finds Keys again. Vox keeps
  // its place.
  for (const auto& [y, track] : {std::pair{row_y[1], O()}, {row_y[1] + 120, O("i")}, {row_y[0], O("a")}})
    EXPECT_EQ(app::sounds_ui::lane_drop(p, v, entry("f", "Air", "effect"), x_at_3s, y).track, track) << y;
  // There are four tops for three tracks. The last one closes the last row, so row_top(3) is where
  // the list ends, at 400.
  EXPECT_EQ(v.row_top(3), 130 + 270);
  // Without explicit tops the rows go back to even steps of `row_height`, which the remaining
  // checks rely on.
  v.row_tops.clear();
  // Left of the clip lanes the time is 0, never negative; snapping keeps it on the grid.
  EXPECT_EQ(app::sounds_ui::lane_drop(p, v, entry("l", "G", "loop"), 10, row_y[0]).time, 0.0);
  v.snap = true;
  v.grid = app::tempo_ui::Grid{app::tempo_ui::Grid::Kind::bar};
  // The pointer is at 330 / 100 = 3.3 s. Bars start at 2 s and 4 s, and the nearer one wins, so
  // this snaps forward and not back to the bar that holds the pointer.
  EXPECT_NEAR(app::sounds_ui::lane_drop(p, v, entry("l", "G", "loop"), 304 + 330, row_y[0]).time, 4.0, 1e-9);
  // For a plugin's preset the kind does not say what it makes. The tags decide, so the same kind
  // counts as an effect or not.
  EXPECT_TRUE(app::sounds_ui::is_effect_like(entry("x", "x", "plugin_preset", "", "VST3 effect")));
  EXPECT_FALSE(app::sounds_ui::is_effect_like(entry("x", "x", "plugin_preset", "", "VST3 instrument")));
}

}  // namespace
