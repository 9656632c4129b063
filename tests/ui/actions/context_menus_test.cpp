/*
 * Checks menu builders as plain data: a test fills in a project, track or state value, calls a
 * builder and compares the returned entries by text, kind, flags, hover and action. Nothing is
 * drawn and no command runs; an action is just a kind, a name and a JSON string of arguments. Most
 * argument strings are parsed before comparison, so key order and integer against floating form do
 * not matter, while comparing a whole MenuAction also pins the exact string. Builders return a
 * fresh menu, so state must be edited before the call that is meant to show it. Rows are often
 * addressed by index, which makes their order part of what is checked.
 */
#include "ui/actions/context_menus.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "engine/model/ctl.h"

namespace {

using app::menu::ArrangeTarget;
using app::menu::Menu;
using app::menu::MenuAction;
using app::menu::MenuEntry;
using json = nlohmann::json;

// The texts of the entries in order; a separator reads "---", the swatches "<swatches>".
std::vector<std::string> texts(const Menu& menu) {
  std::vector<std::string> out;
  for (const MenuEntry& e : menu) {
    switch (e.kind) {
      case MenuEntry::Kind::separator:
        out.emplace_back("---");
        break;
      case MenuEntry::Kind::swatches:
        out.emplace_back("<swatches>");
        break;
      // Labels, items, submenus and the rest all come out as their bare text, so two menus with
      // equal lists may still differ in kind, checked or enabled state. Tests that depend on those
      // check the entry itself.
      default:
        out.push_back(e.text);
    }
  }
  return out;
}

// A missing entry is recorded as a failure naming the text, then a null JSON value is returned
// instead of following the null pointer, so the test goes on and the caller's comparison fails as
// well. Arguments that are not valid JSON make the parse throw, which ends that test.
json args_of(const Menu& menu, std::string_view text) {
  const MenuEntry* e = app::menu::find_entry(menu, text);
  EXPECT_NE(e, nullptr) << text;
  return e != nullptr ? json::parse(e->action.args) : json();
}

// One audio track with two clips that touch but do not overlap (0 to 4 and 4 to 8), one instrument
// track with a MIDI clip from 0 to 2, and an empty bus. The tempo map gives bars of 2 s: four
// beats at 120 bpm. Each test gets its own copy, so edits do not leak from one to the next.
class ArrangeMenuTest : public ::testing::Test {
 protected:
  ArrangeMenuTest() {
    model::Track audio = model::Track::new_(model::TrackKind::audio, "Vox", 0);
    model::Clip plain = model::Clip::audio("Take 1", "a1", 0, 4);
    model::Clip processed = model::Clip::audio("Take 2", "a2", 4, 4);
    // These two fields are what separate the clips: being muted turns "Mute" into "Unmute", and
    // having an original asset brings up "Revert processing". The first clip has neither and
    // serves as the counterpart.
    processed.muted = true;
    processed.original_asset = "a0";
    audio.clips = {plain, processed};
    model::Track keys = model::Track::new_(model::TrackKind::instrument, "Keys", 1);
    keys.clips = {model::Clip::midi("Chords", {}, 0, 2)};
    model::Track bus = model::Track::new_(model::TrackKind::bus, "Bus", 2);
    project.tracks = {audio, keys, bus};
  }
  // The accessors refer into the project by position, so writing through them edits what the next
  // menu is built from. Audio must stay at index 0 and the instrument track at index 1.
  model::Track& audio() { return project.tracks[0]; }
  model::Track& keys() { return project.tracks[1]; }
  // Builds from the project and map as they are at the moment of the call. After an edit the menu
  // has to be opened again; one kept from before still shows the old state.
  Menu open(ArrangeTarget target) { return app::menu::arrange_context_menu(project, map, target); }

  model::Project project;
  ::tempo::TempoMap map{120, 4, 4};
};

// Expected both as the whole menu off any track and as the tail of the menu on an empty place in a
// track. The order counts, as whole lists are compared.
const std::vector<std::string> k_add_tracks = {"Add audio track", "Add instrument track", "Add bus"};

TEST_F(ArrangeMenuTest, ClipMenuFollowsTheClip) {
  // The target is a clip id, a track id and a time. The clip id decides the menu here: time 1 lies
  // outside this clip, which runs from 4 to 8, and its menu is still the one returned.
  const Menu processed = open({audio().clips[1].id, audio().id, 1});
  const std::vector<std::string> want = {"Take 2",
                                         "---",
                                         "Split at playhead        Ctrl-E",
                                         "Duplicate        Ctrl-D",
                                         "Unmute",
                                         "Reverse",
                                         "Revert processing",
                                         "Open in editor",
                                         "---",
                                         "Delete"};
  EXPECT_EQ(texts(processed), want);
  EXPECT_EQ(processed[0].kind, MenuEntry::Kind::label);
  // The arguments carry the state to set, not a request to toggle: "Unmute" on a muted clip sends
  // false, and "Mute" on the other clip below sends true.
  EXPECT_EQ(args_of(processed, "Unmute"), (json{{"clip", audio().clips[1].id}, {"muted", false}}));
  const MenuEntry* reverse = app::menu::find_entry(processed, "Reverse");
  EXPECT_EQ(reverse->action.kind, MenuAction::Kind::threaded);
  EXPECT_EQ(reverse->action.name, "audio_reverse");
  EXPECT_EQ(app::menu::find_entry(processed, "Revert processing")->action.name, "clip_revert");
  // Comparing the complete action pins the command kind as well as name and arguments. Deleting is
  // a plain command, whereas "Reverse" above is of the threaded kind.
  const MenuEntry* del = app::menu::find_entry(processed, "Delete");
  EXPECT_EQ(del->action, (MenuAction{MenuAction::Kind::command, "clip_delete",
                                     json{{"clip", audio().clips[1].id}}.dump()}));

  const Menu plain = open({audio().clips[0].id, audio().id, 1});
  EXPECT_NE(app::menu::find_entry(plain, "Mute"), nullptr);
  EXPECT_EQ(args_of(plain, "Mute")["muted"], true);
  EXPECT_NE(app::menu::find_entry(plain, "Reverse"), nullptr);
  EXPECT_EQ(app::menu::find_entry(plain, "Revert processing"), nullptr);
  EXPECT_EQ(app::menu::find_entry(plain, "Add audio track"), nullptr);
}

TEST_F(ArrangeMenuTest, TakesEntriesFollowTheClipsTakeGroup) {
  const std::string clip = audio().clips[0].id;
  const std::string make = "Make takes from the clips stacked here";
  // Alone on its stretch, or stacked only with a clip of the other kind: nothing to gather.
  EXPECT_EQ(app::menu::find_entry(open({clip, audio().id, 1}), make), nullptr);
  // This MIDI clip covers 1 to 3 and so lies over the audio clip at 0 to 4, but being of the other
  // kind it does not count as stacked with it.
  audio().clips.push_back(model::Clip::midi("Notes", {}, 1, 2));
  EXPECT_EQ(app::menu::find_entry(open({clip, audio().id, 1}), make), nullptr);
  // The MIDI clip goes before the audio clip is moved, so the stacking seen next comes from the
  // two audio clips alone.
  audio().clips.pop_back();
  // Take 2 now covers 2 to 6 and overlaps Take 1. The range expected below is 0 to 4, the span of
  // the clip the menu was opened on, not the 0 to 6 that both clips cover together.
  audio().clips[1].start = 2;
  const Menu stacked = open({clip, audio().id, 1});
  const std::vector<std::string> tail = {"Open in editor", "---", make, "---", "Delete"};
  const std::vector<std::string> all = texts(stacked);
  // Just the last five rows are compared, since the rows above them belong to the general clip
  // menu. The gather entry sits in a block of its own between two separators, ahead of "Delete".
  EXPECT_EQ(std::vector<std::string>(all.end() - 5, all.end()), tail);
  EXPECT_EQ(app::menu::find_entry(stacked, make)->action.name, app::menu::k_take_from_clips);
  EXPECT_EQ(args_of(stacked, make), (json{{"track", audio().id}, {"start", 0.0}, {"end", 4.0}}));
  // A take group: lanes, comp and flatten; flattened: the lanes and unflatten.
  audio().clips[0].takes = ::takes::TakeGroup{};
  audio().clips[0].takes->takes.resize(2);
  struct Case {
    bool flattened, lanes_shown;
    std::vector<std::string> entries;
  };
  for (const Case& c : {Case{false, false, {"Show take lanes", "Comp automatically", "Flatten comp"}},
                        Case{false, true, {"Hide take lanes", "Comp automatically", "Flatten comp"}},
                        Case{true, false, {"Show take lanes", "Unflatten (back to takes)"}}}) {
    // Whether the optional holds a value is what marks a group as flattened. The value used is
    // 0.0, so a check of the number instead of its presence would take this group for an
    // unflattened one.
    audio().clips[0].takes->flat_at = c.flattened ? std::optional<double>(0.0) : std::nullopt;
    ArrangeTarget t{clip, audio().id, 1};
    t.take_lanes_shown = c.lanes_shown;
    const Menu m = open(t);
    for (const std::string& e : c.entries) EXPECT_NE(app::menu::find_entry(m, e), nullptr) << e;
    // Take 2 still overlaps this clip from the earlier step, so the gather entry is absent because
    // the clip already holds a take group, not because nothing is stacked.
    EXPECT_EQ(app::menu::find_entry(m, make), nullptr);
    EXPECT_EQ(app::menu::find_entry(m, c.flattened ? "Flatten comp" : "Unflatten (back to takes)"), nullptr);
  }
  // The last case left the group flattened. Without this reset the menu below would offer
  // "Unflatten (back to takes)" and the lookups of "Flatten comp" would find nothing to follow.
  audio().clips[0].takes->flat_at.reset();
  const Menu group = open({clip, audio().id, 1});
  EXPECT_EQ(app::menu::find_entry(group, "Comp automatically")->action.name, app::menu::k_comp_auto);
  EXPECT_EQ(args_of(group, "Comp automatically"), (json{{"target", clip}}));
  EXPECT_EQ(app::menu::find_entry(group, "Flatten comp")->action.kind, MenuAction::Kind::threaded);
  EXPECT_EQ(args_of(group, "Flatten comp"), (json{{"target", clip}}));
  // Showing lanes is addressed to the track, while comping and flattening are addressed to the
  // clip under the key "target".
  EXPECT_EQ(args_of(group, "Show take lanes"), (json{{"track", audio().id}}));
  // A MIDI take group is flattened but not comped automatically.
  keys().clips[0].takes = audio().clips[0].takes;
  const Menu midi = open({keys().clips[0].id, keys().id, 1});
  EXPECT_NE(app::menu::find_entry(midi, "Flatten comp"), nullptr);
  EXPECT_EQ(app::menu::find_entry(midi, "Comp automatically"), nullptr);
}

TEST_F(ArrangeMenuTest, PrintChordsOnlyForMidiClipsOverAnActiveCurrent) {
  const std::string print = "Print Current chords to notes";
  const std::string midi = keys().clips[0].id;
  struct Case {
    // No value stands for a track without a MIDI effect. The four cases are no effect, an active
    // Current, a bypassed one and an active effect of another type; just the second shows the
    // entry.
    std::optional<std::string> type;
    bool bypass;
    bool shown;
  };
  for (const Case& c : {Case{std::nullopt, false, false}, Case{"current", false, true},
                        Case{"current", true, false}, Case{"arp", false, false}}) {
    // Clears the effect left by the case before, so that the case without a type really runs on a
    // track that has none.
    keys().midi_fx.reset();
    if (c.type) {
      model::Plugin p;
      p.type = *c.type;
      p.bypass = c.bypass;
      keys().midi_fx = p;
    }
    const Menu menu = open({midi, keys().id, 0});
    const MenuEntry* e = app::menu::find_entry(menu, print);
    // An assertion, not an expectation: once it holds, the entry is present exactly when the case
    // wants it, and the null check on the next line only skips the cases that expect no entry.
    ASSERT_EQ(e != nullptr, c.shown) << c.type.value_or("none") << " bypass " << c.bypass;
    if (e == nullptr) continue;
    // The arguments name the track and not the clip the menu was opened on.
    EXPECT_EQ(json::parse(e->action.args), (json{{"track", keys().id}}));
    EXPECT_EQ(e->action.name, "current_print");
    EXPECT_FALSE(e->hover.empty());
    EXPECT_EQ(app::menu::find_entry(menu, "Reverse"), nullptr);  // no audio entries on MIDI
  }
  // An audio clip never offers it, even on a track with an active Current.
  model::Plugin p;
  p.type = "current";
  audio().midi_fx = p;
  EXPECT_EQ(app::menu::find_entry(open({audio().clips[0].id, audio().id, 0}), print), nullptr);
}

TEST_F(ArrangeMenuTest, EmptyPlacesOfferTheTrackEntryThenTheAddTrackEntries) {
  // Takes the head by value, so each call appends the three add-track rows to its own copy and the
  // shared list stays unchanged.
  auto with = [](std::vector<std::string> head) {
    for (const std::string& s : k_add_tracks) head.push_back(s);
    return head;
  };
  EXPECT_EQ(texts(open({std::nullopt, audio().id, 3})), with({"Import audio here\u2026", "---"}));
  EXPECT_EQ(texts(open({std::nullopt, keys().id, 3})), with({"New MIDI clip here", "---"}));
  // A bus has no entry of its own to put first, yet the separator stays, so this menu begins with
  // a separator row.
  EXPECT_EQ(texts(open({std::nullopt, project.tracks[2].id, 3})), with({"---"}));
  EXPECT_EQ(texts(open({std::nullopt, std::nullopt, 3})), k_add_tracks);
  // A clip or track removed while the menu was open falls back.
  EXPECT_EQ(texts(open({"gone", audio().id, 3})), with({"Import audio here\u2026", "---"}));
  // With the clip and the track both unknown, the menu is the same as for a click below the
  // tracks. In the case before, the track was still known, so its own entry was kept.
  EXPECT_EQ(texts(open({"gone", "gone too", 3})), k_add_tracks);

  const Menu add = open({std::nullopt, std::nullopt, 0});
  EXPECT_EQ(add[1].action, (MenuAction{MenuAction::Kind::local, "add_track", R"({"kind":"instrument"})"}));
  // The import time is passed on as clicked: 7.5 stays 7.5 although the bar begins at 6. The new
  // MIDI clip entry in the next test does move back to the start of its bar.
  EXPECT_EQ(args_of(open({std::nullopt, audio().id, 7.5}), "Import audio here\u2026"),
            (json{{"track", audio().id}, {"time", 7.5}}));
}

TEST_F(ArrangeMenuTest, NewMidiClipFillsTheBarUnderThePointer) {
  struct Case {
    double time;
    json start;
    json length;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A bar lasts 2 s in this map, so 5.0 falls in the bar from 4.0 to 6.0 and gives start 4.0 and
  // length 2.0. A time before the song and one that is not a number both count as the first bar,
  // so neither ends up in the arguments.
  for (const Case& c :
       {Case{5.0, 4.0, 2.0}, Case{0.0, 0.0, 2.0}, Case{-3.0, 0.0, 2.0}, Case{nan, 0.0, 2.0}}) {
    const Menu menu = open({std::nullopt, keys().id, c.time});
    const MenuEntry* e = app::menu::find_entry(menu, "New MIDI clip here");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->action.name, "midi_clip_create");
    EXPECT_EQ(json::parse(e->action.args),
              (json{{"track", keys().id}, {"start", c.start}, {"length", c.length}}))
        << c.time;
  }
  // In 3/4 at 90 bpm a bar is 2 s: 5 s lies in the third bar.
  map = ::tempo::TempoMap(90, 3, 4);
  EXPECT_EQ(args_of(open({std::nullopt, keys().id, 5.0}), "New MIDI clip here"),
            (json{{"track", keys().id}, {"start", 4.0}, {"length", 2.0}}));
}

TEST(TrackHeaderMenuTest, EntriesByKindAndSelection) {
  const model::Track audio = model::Track::new_(model::TrackKind::audio, "Vox", 0);
  // The arguments are the track clicked, the ids of the selection and whether inserts are shown in
  // the headers. The last one appears as the check mark on row 3, and is passed as false for the
  // second menu below.
  const Menu alone = app::menu::track_header_menu(audio, {audio.id}, true);
  const std::vector<std::string> want = {"Rename",
                                         "<swatches>",
                                         "Duplicate track        Shift-Ctrl-D",
                                         "Show inserts in track headers",
                                         "---",
                                         "Delete track        Ctrl-Delete"};
  EXPECT_EQ(texts(alone), want);
  EXPECT_TRUE(alone[3].checked);
  // Renaming sends along the track's present name.
  EXPECT_EQ(json::parse(alone[0].action.args), (json{{"track", audio.id}, {"name", "Vox"}}));
  EXPECT_EQ(json::parse(alone[5].action.args), (json{{"tracks", {audio.id}}}));
  EXPECT_EQ(alone[1].action.name, "track_set");

  const model::Track keys = model::Track::new_(model::TrackKind::instrument, "Keys", 1);
  // Both tracks are selected, so the delete row counts them and its arguments list both ids in
  // selection order, not just the track clicked. The instrument track also gains a block with its
  // MIDI input and channel, which an audio track does not have.
  const Menu several = app::menu::track_header_menu(keys, {audio.id, keys.id}, false);
  const std::vector<std::string> want_keys = {"Rename",
                                              "<swatches>",
                                              "Duplicate track        Shift-Ctrl-D",
                                              "Show inserts in track headers",
                                              "---",
                                              "MIDI input: all",
                                              "MIDI channel: all",
                                              "---",
                                              "Delete 2 tracks        Ctrl-Delete"};
  EXPECT_EQ(texts(several), want_keys);
  EXPECT_FALSE(several[3].checked);
  EXPECT_EQ(json::parse(several.back().action.args), (json{{"tracks", {audio.id, keys.id}}}));
}

TEST(HardwareInputMenuTest, MonoEntriesThenPairsUpToThirtyTwoChannels) {
  model::Track t = model::Track::new_(model::TrackKind::audio, "Vox", 0);
  // Inputs are stored from 0 and shown from 1, so this is "Input 1 (mono)". A single number means
  // mono and two mean a stereo pair.
  t.input = {0};
  EXPECT_EQ(texts(app::menu::hardware_input_menu(0, t)), std::vector<std::string>{"HARDWARE INPUT"});
  // A negative channel count gives the same result as zero: the heading alone.
  EXPECT_EQ(texts(app::menu::hardware_input_menu(-4, t)), std::vector<std::string>{"HARDWARE INPUT"});
  EXPECT_EQ(texts(app::menu::hardware_input_menu(1, t)),
            (std::vector<std::string>{"HARDWARE INPUT", "Input 1 (mono)"}));
  const Menu three = app::menu::hardware_input_menu(3, t);
  // Pairs start at inputs 1, 3, 5 and so on, and need both channels. With three channels the third
  // has no partner, so a single pair follows the three mono rows.
  EXPECT_EQ(texts(three), (std::vector<std::string>{"HARDWARE INPUT", "Input 1 (mono)", "Input 2 (mono)",
                                                    "Input 3 (mono)", "Inputs 1+2 (stereo)"}));
  EXPECT_TRUE(three[1].checked);
  EXPECT_FALSE(three[4].checked);
  EXPECT_EQ(json::parse(three[4].action.args), (json{{"track", t.id}, {"input", {0, 1}}}));
  EXPECT_EQ(three[4].action.name, "track_set");

  const Menu forty = app::menu::hardware_input_menu(40, t);
  // Forty channels are cut to 32: one heading, 32 mono rows and 16 pairs make 49 entries. The
  // heading takes index 0, so index 32 is "Input 32 (mono)", and the last pair holds the stored
  // inputs 30 and 31.
  ASSERT_EQ(forty.size(), 1u + 32 + 16);
  EXPECT_EQ(forty[32].text, "Input 32 (mono)");
  EXPECT_EQ(forty.back().text, "Inputs 31+32 (stereo)");
  EXPECT_EQ(json::parse(forty.back().action.args)["input"], (json{30, 31}));

  // The pairs offered begin at stored inputs 0, 2 and so on. Inputs 1 and 2 straddle two of them,
  // and no mono row is marked in their place.
  t.input = {1, 2};  // an odd pair matches nothing
  for (const MenuEntry& e : app::menu::hardware_input_menu(4, t)) EXPECT_FALSE(e.checked) << e.text;
  t.input = {2, 3};
  EXPECT_TRUE(app::menu::find_entry(app::menu::hardware_input_menu(4, t), "Inputs 3+4 (stereo)")->checked);
}

}  // namespace

namespace {

// Unlike the helper at the top this replaces nothing but separators, so a swatches entry would
// come out as whatever text it carries.
std::vector<std::string> texts_of(const Menu& menu) {
  std::vector<std::string> out;
  for (const MenuEntry& e : menu) out.push_back(e.kind == MenuEntry::Kind::separator ? "---" : e.text);
  return out;
}

TEST(MarkerMenuTest, MarkerFlagMenuLoopsTheSectionAndDeletes) {
  const ::tempo::TempoMap map(120, 4, 4);
  automation::Marker m{"m1", "Chorus 2", 5.25, 0, ""};
  const Menu menu = app::menu::marker_menu(m, map, 9.0);
  // The position reads bar, beat and quarter of a beat, each counted from 1. At 120 bpm 5.25 s is
  // 10.5 beats: two full bars, two more beats and half a beat, hence 3.3.3.
  EXPECT_EQ(texts_of(menu), (std::vector<std::string>{"Chorus 2  \u00b7  3.3.3", "---", "Rename",
                                                      "Loop this section", "Delete marker"}));
  // The section's end is the time given by the caller, 9.0 here. One command sets both ends and
  // turns the loop on.
  EXPECT_EQ(json::parse(menu[3].action.args),
            (json{{"loop_start", 5.25}, {"loop_end", 9.0}, {"loop_enabled", true}}));
  EXPECT_EQ(menu[3].action.name, "transport_set");
  EXPECT_EQ(json::parse(menu[4].action.args), (json{{"marker", "m1"}}));
  EXPECT_EQ(json::parse(menu[2].action.args), (json{{"marker", "m1"}, {"name", "Chorus 2"}}));
  // The last marker after the material: a loop of length 0.
  m.time = 30;
  // The end is passed through even when it equals the marker's own time; it is neither moved later
  // nor dropped.
  EXPECT_EQ(json::parse(app::menu::marker_menu(m, map, 30).at(3).action.args)["loop_end"], 30.0);
}

TEST(MarkerMenuTest, RulerMenuNumbersNewSectionsAndOffersRemovalOnlyWithMarkers) {
  const ::tempo::TempoMap map(120, 4, 4);
  model::Project project;
  Menu menu = app::menu::ruler_marker_menu(project, map, 2.0);
  EXPECT_EQ(texts_of(menu), (std::vector<std::string>{"Add marker at 2.1.1", "Add\u2026", "---",
                                                      "Find sections from the arrangement"}));
  EXPECT_EQ(json::parse(menu[0].action.args), (json{{"name", "Section 1"}, {"time", 2.0}}));
  // The lanes' position text is the assistant's: in 6/8 the last number counts quarters of an
  // eighth, and an endless time counts as the start.
  const ::tempo::TempoMap six_eight(120, 6, 8);
  // In 6/8 at 120 bpm an eighth lasts 0.25 s and a quarter of it 0.0625 s. So 0.3125 s is one
  // eighth and one quarter of the next, giving 1.2.2, and 1.5 s is six eighths, the start of bar
  // 2. A negative time reads as the start too.
  for (const auto& [t, text] :
       std::vector<std::pair<double, std::string>>{{0.3125, "1.2.2"},
                                                   {1.5, "2.1.1"},
                                                   {-1, "1.1.1"},
                                                   {std::numeric_limits<double>::infinity(), "1.1.1"}})
    EXPECT_EQ(app::menu::ruler_marker_menu(project, six_eight, t).at(0).text, "Add marker at " + text) << t;
  EXPECT_EQ(menu[1].kind, MenuEntry::Kind::submenu);
  ASSERT_EQ(menu[1].children.size(), 10u);
  EXPECT_EQ(json::parse(menu[1].children[1].action.args), (json{{"name", "Verse 1"}, {"time", 2.0}}));
  // The entry asks for the found sections to be applied and to replace, without a separate preview
  // entry in this menu.
  EXPECT_EQ(json::parse(menu[3].action.args), (json{{"apply", true}, {"replace", true}}));

  project.markers = {{"a", "Intro", 0, 0, ""}, {"b", "Verse 1", 4, 0, ""}, {"c", "Drop", 8, 0, ""}};
  menu = app::menu::ruler_marker_menu(project, map, std::numeric_limits<double>::infinity());
  // Three markers exist, so the next section is number 4 although none of them is called
  // "Section". JSON has no infinity, so the endless time arrives as null.
  EXPECT_EQ(json::parse(menu[0].action.args), (json{{"name", "Section 4"}, {"time", nullptr}}));
  // A named section counts its own kind: "Verse 1" is taken, so the same row that offered "Verse
  // 1" in the empty project now offers "Verse 2".
  EXPECT_EQ(json::parse(menu[1].children[1].action.args)["name"], "Verse 2");
  EXPECT_EQ(menu.back().text, "Remove all markers");
  EXPECT_EQ(json::parse(menu.back().action.args), (json{{"all", true}}));
}

TEST(VideoMenuTest, RowsFollowTheVideoState) {
  app::menu::VideoLaneState v;
  Menu menu = app::video_ui::video_lane_menu(v);
  EXPECT_EQ(texts_of(menu), (std::vector<std::string>{"Drop hit point at playhead (H)", "Find picture cuts",
                                                      "Delete all hit points", "---", "Hide viewer",
                                                      "Move video to playhead", "Find video file\u2026",
                                                      "Export with video\u2026", "---", "Remove video"}));
  // Without a video the cut search cannot be chosen; its hover text stays the row's own.
  EXPECT_FALSE(menu[1].enabled);  // no video
  EXPECT_EQ(menu[1].hover, "Drop a hit point on every shot change");
  EXPECT_FALSE(menu[2].enabled);  // no hit points
  EXPECT_EQ(menu[2].hover, "No hit points yet: drop one with H or by double-clicking the lane");
  // Set by position, so the order of the struct's fields matters. The first value turns the viewer
  // row to "Show viewer", "t1" makes the last row include the sound track, 3 enables deleting hit
  // points, and 1.5 is the start sent by the move row.
  v = {true, true, std::string("t1"), 3, true, 1.5};
  menu = app::video_ui::video_lane_menu(v);
  EXPECT_EQ(menu[1].text, "Finding picture cuts\u2026");
  EXPECT_FALSE(menu[1].enabled);
  EXPECT_EQ(menu[1].hover, "Drop a hit point on every shot change");  // kept while it runs
  // The next line builds a new menu to see the effect of this change. The checks after it still
  // read the menu built earlier, while the search was running.
  v.cut_search_running = false;
  EXPECT_EQ(app::video_ui::video_lane_menu(v)[1].hover, "Drop a hit point on every shot change");
  EXPECT_TRUE(menu[2].enabled);
  EXPECT_TRUE(menu[2].hover.empty());
  EXPECT_EQ(menu[4].text, "Show viewer");
  // The row's text changes with the viewer's state, but the action is a toggle without arguments,
  // handled locally and not sent as a command.
  EXPECT_EQ(menu[4].action, (MenuAction{MenuAction::Kind::local, "toggle_video_viewer", "{}"}));
  EXPECT_EQ(json::parse(menu[5].action.args), (json{{"start", 1.5}}));
  EXPECT_EQ(menu.back().text, "Remove video and its sound track");
  EXPECT_EQ(json::parse(menu.back().action.args), (json{{"audio", true}}));
  EXPECT_EQ(app::video_ui::hit_point_menu("h7").at(0).action,
            (MenuAction{MenuAction::Kind::command, "video_hit_remove", R"({"hit":"h7"})"}));
}

TEST(VideoMenuTest, WithoutTheEnginesVideoCommandsOnlyTheViewerSwitchCanBeChosen) {
  app::menu::VideoLaneState v{false, true, std::string("t1"), 3, false, 1.5};
  v.commands_available = false;
  const Menu menu = app::video_ui::video_lane_menu(v);
  for (const MenuEntry& e : menu) {
    // Separators are skipped, as being choosable means nothing for them. For the items, the hover
    // text of a disabled row gives the missing commands as the reason, in place of the row's usual
    // hint.
    if (e.kind != MenuEntry::Kind::item) continue;
    const bool viewer = e.text == "Hide viewer";
    EXPECT_EQ(e.enabled, viewer) << e.text;
    if (!viewer) {
      EXPECT_EQ(e.hover, app::menu::k_no_video_commands) << e.text;
    }
  }
  EXPECT_EQ(menu.back().text, "Remove video and its sound track");  // the rows keep their texts
  const Menu hit = app::video_ui::hit_point_menu("h7", false);
  ASSERT_EQ(hit.size(), 1u);
  EXPECT_FALSE(hit[0].enabled);
}

TEST(KeyPopupTest, SelectsTheProjectsKeyAndScaleWhenKnown) {
  // Collects the checked texts in menu order, which shows at once that the right rows are marked
  // and that no others are.
  auto selected = [](const Menu& menu) {
    std::vector<std::string> out;
    for (const MenuEntry& e : menu)
      if (e.checked) out.push_back(e.text);
    return out;
  };
  const Menu menu = app::menu::key_popup("F#", "dorian");
  // The list is one row ahead of twelve keys, then one row ahead of nine scales, 23 in total.
  // Index 1 is therefore the first key.
  ASSERT_EQ(menu.size(), 1u + 12 + 1 + 9);
  EXPECT_EQ(selected(menu), (std::vector<std::string>{"F#", "dorian"}));
  EXPECT_EQ(json::parse(app::menu::find_entry(menu, "F#")->action.args), (json{{"key", "F#"}}));
  EXPECT_EQ(json::parse(app::menu::find_entry(menu, "minor pentatonic")->action.args),
            (json{{"scale", "minor pentatonic"}}));
  // Choosing a key leaves the popup open, so a scale can be picked in the same visit.
  EXPECT_FALSE(menu[1].close_on_click);
  // Names are matched as spelled: "Gb" does not mark the "F#" row, though it is the same pitch,
  // and a scale that is not listed marks nothing.
  EXPECT_TRUE(selected(app::menu::key_popup("Gb", "blues")).empty());
}

}  // namespace

namespace {

TEST(MidiMenusTest, InputListKeepsAGonePortAndSaysWhenNoneIsConnected) {
  model::Track t = model::Track::new_(model::TrackKind::instrument, "Keys", 0);
  // The track's port is missing from the connected list passed below. It still gets a checked row
  // marked "(not connected)", and that row's arguments hold the plain name without the remark.
  t.midi_in = "KeyLab";
  Menu list = app::menu::midi_input_menu(t, {});
  EXPECT_EQ(texts_of(list),
            (std::vector<std::string>{"All inputs", "KeyLab (not connected)", "No MIDI inputs connected"}));
  EXPECT_FALSE(list[0].checked);
  EXPECT_TRUE(list[1].checked);
  EXPECT_EQ(json::parse(list[1].action.args), (json{{"track", t.id}, {"midi_in", "KeyLab"}}));
  t.midi_in.reset();
  list = app::menu::midi_input_menu(t, {"Pad", "KeyLab"});
  EXPECT_EQ(texts_of(list), (std::vector<std::string>{"All inputs", "Pad", "KeyLab"}));
  EXPECT_TRUE(list[0].checked);
  // A track without a chosen port listens to all inputs; in the command that is written as the
  // word "all", not as null.
  EXPECT_EQ(json::parse(list[0].action.args)["midi_in"], "all");
}

TEST(MidiMenusTest, ChannelsInTheMenuAndThePopupGrid) {
  model::Track t = model::Track::new_(model::TrackKind::instrument, "Keys", 0);
  t.midi_ch = 10;
  const Menu menu = app::menu::midi_channel_menu(t);
  // "All channels" comes first and the sixteen channels follow, so the index of a row equals its
  // channel number.
  ASSERT_EQ(menu.size(), 17u);
  EXPECT_EQ(menu[0].text, "All channels");
  EXPECT_EQ(menu[16].text, "Channel 16");
  EXPECT_TRUE(menu[10].checked);
  EXPECT_FALSE(menu[0].checked);
  EXPECT_EQ(json::parse(menu[10].action.args), (json{{"track", t.id}, {"midi_channel", 10}}));
  const Menu popup = app::menu::midi_popup(t, {"Pad"});
  std::vector<std::string> cells;
  // The popup mixes input rows, captions and the channel grid, so the cells are picked out by
  // kind. Comparing the full text keeps "1" from passing as marked when the channel is 10.
  for (const MenuEntry& e : popup)
    if (e.kind == MenuEntry::Kind::chip) {
      cells.push_back(e.text);
      EXPECT_EQ(e.checked, e.text == "10");
    }
  ASSERT_EQ(cells.size(), 16u);
  EXPECT_EQ(cells.front(), "1");
  EXPECT_EQ(cells.back(), "16");
  EXPECT_EQ(popup[0].text, "MIDI INPUT");
  EXPECT_EQ(app::menu::find_entry(popup, "CHANNEL")->kind, MenuEntry::Kind::caption);
  EXPECT_FALSE(app::menu::find_entry(popup, "All channels")->checked);
}

TEST(MidiMenusTest, ChipLabelDropsTheMakerAndAddsTheChannel) {
  model::Track t = model::Track::new_(model::TrackKind::instrument, "Keys", 0);
  struct Case {
    std::optional<std::string> in;
    std::uint8_t ch;
    std::string want;
  };
  // Channel 0 means all and adds nothing to the label. A known maker's name is dropped from the
  // front, be it one word or two, and what follows is kept, as in "Pro MPK". Surrounding white
  // space goes first, including the vertical tab and form feed, so a name of blanks counts as no
  // port. Without a port the channel stands alone, as "Ch 10".
  for (const Case& c :
       {Case{"Arturia KeyLab Essential 61", 0, "KeyLab Essential 61"},
        Case{"Arturia KeyLab Essential 61", 3, "KeyLab Essential 61 \u00b7 3"},
        Case{"Native Instruments Komplete Kontrol", 0, "Komplete Kontrol"},
        Case{"Akai Pro MPK", 0, "Pro MPK"}, Case{"\v Korg nanoKEY\f", 0, "nanoKEY"}, Case{"  ", 0, "All"},
        Case{"", 10, "Ch 10"}, Case{std::nullopt, 0, "All"}, Case{std::nullopt, 5, "Ch 5"}}) {
    t.midi_in = c.in;
    t.midi_ch = c.ch;
    EXPECT_EQ(app::menu::midi_chip_label(t), c.want) << c.in.value_or("none");
  }
}

TEST(MidiMenusTest, PortRefreshEveryTwoSecondsAndTheReplysNames) {
  // The arguments are the time of the last request and the present time. A last time of 0 is due
  // at once, although just 0.5 s have passed; otherwise the refresh comes when the full two
  // seconds are reached, so 12 is due after 10 and 11.9 is not.
  EXPECT_TRUE(app::menu::midi_ports_due(0, 0.5));
  EXPECT_FALSE(app::menu::midi_ports_due(10, 11.9));
  EXPECT_TRUE(app::menu::midi_ports_due(10, 12));
  // The number among the inputs is skipped without losing the names around it, and the outputs are
  // not read. A reply without inputs, or one that is not JSON, gives an empty list instead of an
  // exception.
  EXPECT_EQ(app::menu::midi_input_names(R"({"inputs": ["A", 3, "B"], "outputs": ["C"]})"),
            (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(app::menu::midi_input_names(R"({"outputs": ["C"]})").empty());
  EXPECT_TRUE(app::menu::midi_input_names("not json").empty());
}

TEST(MidiMenusTest, InstrumentHeaderMenuHoldsTheMidiSubmenus) {
  model::Track t = model::Track::new_(model::TrackKind::instrument, "Keys", 0);
  const Menu menu = app::menu::track_header_menu(t, {t.id}, true, {"Pad"});
  // These two are references into the menu, so the menu has to stay alive and unchanged while they
  // are used; the second version below goes into a variable of its own. Rows 5 and 6 follow the
  // separator at row 4.
  const MenuEntry& input = menu.at(5);
  const MenuEntry& channel = menu.at(6);
  ASSERT_EQ(input.kind, MenuEntry::Kind::submenu);
  ASSERT_EQ(channel.kind, MenuEntry::Kind::submenu);
  EXPECT_EQ(input.text, "MIDI input: all");
  EXPECT_EQ(channel.text, "MIDI channel: all");
  EXPECT_EQ(texts_of(input.children), (std::vector<std::string>{"All inputs", "Pad"}));
  EXPECT_EQ(channel.children.size(), 17u);
  // A chosen port and channel name themselves, the port as the track holds it.
  t.midi_in = "Arturia KeyLab 61";
  t.midi_ch = 10;
  const Menu chosen = app::menu::track_header_menu(t, {t.id}, true, {"Pad"});
  // The chosen port is not among the connected ones, yet the parent row shows just its name, in
  // full and with the maker, unlike the shortened chip label.
  EXPECT_EQ(chosen.at(5).text, "MIDI input: Arturia KeyLab 61");
  EXPECT_EQ(chosen.at(6).text, "MIDI channel: 10");
}

}  // namespace

namespace {

TEST(TempoLaneMenuTest, PointMenuOffersWhatTheEngineAccepts) {
  model::Project project;
  project.bpm = 100;
  ::tempo::TempoMap map(100, 4, 4);
  // No points: the project's tempo at bar 1, nothing to choose.
  Menu menu = app::menu::tempo_lane_menu(project, map, {std::size_t{0}, 0, 120});
  EXPECT_EQ(texts_of(menu), (std::vector<std::string>{"100.0 bpm at bar 1", "---"}));

  // A point is a position in quarter notes, a tempo and whether it glides to the next. In 4/4
  // position 8 is the start of bar 3 and 16 the start of bar 5.
  project.tempo.points = {{0, 100, false}, {8, 140.25, true}, {16, 90, false}};
  // The map is a separate value and does not follow the project, so it has to be rebuilt after the
  // points change, or the bar numbers would come from the old tempo track.
  map = ::tempo::TempoMap({4, 4}, project.tempo, 100);
  menu = app::menu::tempo_lane_menu(project, map, {std::size_t{1}, 0, 120});
  // The tempo is shown with one decimal. 140.25 lies exactly halfway and is exact in binary, so it
  // reads 140.2, the even digit.
  EXPECT_EQ(texts_of(menu),
            (std::vector<std::string>{"140.2 bpm at bar 3", "---", "Hold until the next point",
                                      "Glide to the next point", "Delete point"}));
  EXPECT_FALSE(menu[2].checked);
  EXPECT_TRUE(menu[3].checked);
  EXPECT_EQ(menu[3].action,
            (MenuAction{MenuAction::Kind::threaded, "tempo_point_set", R"({"index":1,"ramp":true})"}));
  EXPECT_EQ(json::parse(menu[4].action.args), (json{{"index", 1}}));
  menu = app::menu::tempo_lane_menu(project, map, {std::size_t{0}, 0, 120});
  EXPECT_EQ(app::menu::find_entry(menu, "Delete point"), nullptr);  // the first point stays
  // The last point has no next one to hold until or glide to, so those two rows disappear and
  // deleting remains.
  menu = app::menu::tempo_lane_menu(project, map, {std::size_t{2}, 0, 120});
  EXPECT_EQ(texts_of(menu), (std::vector<std::string>{"90.0 bpm at bar 5", "---", "Delete point"}));
}

TEST(TempoLaneMenuTest, EmptySpotAddsPointsAndMetersAndResetsTheSong) {
  model::Project project;
  project.bpm = 120;
  ::tempo::TempoMap map(120, 4, 4);
  Menu menu = app::menu::tempo_lane_menu(project, map, {std::nullopt, 8.000049999, 133.5});
  EXPECT_EQ(texts_of(menu),
            (std::vector<std::string>{"Bar 3", "---", "Add tempo point  (133.5 bpm)", "Meter from bar 3"}));
  // The position is rounded before it is sent: 8.000049999 still goes to 8.0 at four decimals, as
  // it lies just under half of the last step. The tempo is the one at the pointer, not the
  // project's 120.
  EXPECT_EQ(json::parse(menu[2].action.args), (json{{"qn", 8.0}, {"bpm", 133.5}}));
  EXPECT_EQ(menu[2].action.kind, MenuAction::Kind::threaded);
  // The meter row starts from the one in force at that bar, 4/4 here; once the change to 3/4
  // exists, the same row carries 3/4.
  EXPECT_EQ(json::parse(menu[3].action.args), (json{{"bar", 3}, {"num", 4}, {"den", 4}}));

  // A 3/4 change at bar 3 (index 2): removable exactly there, not inside the bars it governs.
  project.tempo.sigs = {{{3, 4}, 2}};
  map = ::tempo::TempoMap({4, 4}, project.tempo, 120);
  // A hair before the barline still counts as bar 3, so a small floating-point error neither shows
  // bar 2 nor hides the row that removes the change.
  menu = app::menu::tempo_lane_menu(project, map, {std::nullopt, 8.0 - 1e-10, 120});
  EXPECT_EQ(texts_of(menu), (std::vector<std::string>{"Bar 3", "---", "Add tempo point  (120.0 bpm)",
                                                      "Meter from bar 3", "Remove the signature change here",
                                                      "---", "One tempo for the whole song  (120.0)"}));
  EXPECT_EQ(json::parse(menu[3].action.args), (json{{"bar", 3}, {"num", 3}, {"den", 4}}));
  EXPECT_EQ(json::parse(menu[4].action.args), (json{{"bar", 3}, {"remove", true}}));
  // The empty list clears the signature changes along with setting one tempo. The row is offered
  // here although the project has no tempo points: the signature change alone is enough.
  EXPECT_EQ(json::parse(menu.back().action.args), (json{{"bpm", 120.0}, {"time_sigs", json::array()}}));
  // Bars 1 and 2 take eight quarter notes and bar 3, now in 3/4, takes three, so position 11 is
  // exactly the start of bar 4. Starting on a barline is not enough for removal; the change itself
  // must be there.
  menu = app::menu::tempo_lane_menu(project, map, {std::nullopt, 11.0, 120});  // bar 4, under the change
  EXPECT_EQ(app::menu::find_entry(menu, "Remove the signature change here"), nullptr);
  EXPECT_EQ(menu[0].text, "Bar 4");
}

}  // namespace

namespace {

TEST(InsertMenusTest, CopyToListsEveryOtherChannel) {
  model::Project project;
  project.tracks = {model::Track::new_(model::TrackKind::audio, "Vox", 0),
                    model::Track::new_(model::TrackKind::bus, "Verb", 1)};
  const std::string vox = project.tracks[0].id, verb = project.tracks[1].id;
  // The channel copied from is left out of its own list. The master is not one of the project's
  // tracks but can be either end of the copy, and it comes last when it is a destination.
  const Menu from_master = app::menu::copy_to_menu(project, "master", "fx1");
  EXPECT_EQ(texts_of(from_master), (std::vector<std::string>{"Vox", "Verb"}));
  const Menu from_track = app::menu::copy_to_menu(project, vox, "fx1");
  EXPECT_EQ(texts_of(from_track), (std::vector<std::string>{"Verb", "Master"}));
  // The copy goes out as a dropped copy does, so its reply reports it in the status line.
  EXPECT_EQ(from_track[1].action.kind, MenuAction::Kind::local);
  EXPECT_EQ(from_track[1].action.name, app::menu::k_copy_insert_to);
  EXPECT_EQ(json::parse(from_track[1].action.args),
            (json{{"target", vox}, {"device", "fx1"}, {"to", "master"}}));
}

TEST(AutomationChipsTest, CurrentModeSelectedAndEveryChipQueuesItsMode) {
  const Menu chips = app::menu::mode_chips("touch", "t1");
  EXPECT_EQ(texts_of(chips), (std::vector<std::string>{"Read", "Touch", "Latch", "Write"}));
  for (const MenuEntry& c : chips) EXPECT_EQ(c.checked, c.text == "Touch") << c.text;
  EXPECT_EQ(json::parse(chips[3].action.args), (json{{"target", "t1"}, {"mode", "write"}}));
  EXPECT_EQ(chips[3].colour, 0xdc4a41u);
  for (const MenuEntry& c : chips) EXPECT_TRUE(c.kit_chip && c.width == 48 && c.height == 19 && c.gap == 3);
  EXPECT_EQ(chips[0].hover, "Lanes play back. Moving a control only changes its resting value.");
  EXPECT_EQ(json::parse(app::menu::mode_chips("read", "master")[0].action.args)["target"], "master");
}

TEST(AutomationMenuTest, GroupsParametersMarksAutomatedOnesAndQueuesLaneCommands) {
  // Three lanes hold points but just the volume lane is shown. This separates the two marks tested
  // below: the dot in a row's text means automated, the check mark means shown.
  automation::Automation a;
  a.mode = automation::Mode::latch;
  automation::Lane vol;
  vol.param = "volume";
  vol.shown = true;
  vol.points = {{0.0, 0.5}};
  automation::Lane cut;
  cut.param = "fx:d1:cutoff";
  cut.points = {{1.0, 0.2}};
  automation::Lane res;
  res.param = "fx:d1:res";
  res.points = {{1.0, 0.3}};
  a.lanes = {vol, cut, res};
  app::menu::AutomationMenuInput in;
  in.name = "Bass 2";
  in.target = "t1";
  // The input keeps a pointer to the automation, which therefore has to outlive the calls that
  // build the menu.
  in.automation = &a;
  in.any_shown = true;
  // Each parameter is a key, a name, a group and its present value as text. The groups "Track" and
  // "Sends" become captions with their rows in the menu itself, while each device's group becomes
  // a submenu.
  in.params = {
      {"volume", "Volume", "Track", "-6.0 dB"},         {"pan", "Pan", "Track", "C"},
      {"send:b1", "Send to Verb", "Sends", "-12.0 dB"}, {"fx:d1:cutoff", "Cutoff", "Filter", "800 Hz"},
      {"fx:d1:res", "Resonance", "Filter", "0.30"},     {"fx:d2:mix", "Mix", "Delay", "35 %"}};
  // The caller supplies the target and key as a JSON string, and the builder adds "shown" with the
  // state a click should bring about: false for the visible volume lane, true for pan.
  const auto lane_args = [](std::string_view key) { return json{{"target", "t1"}, {"key", key}}.dump(); };
  const Menu menu = app::menu::automation_menu(in, lane_args);
  EXPECT_EQ(texts_of(menu),
            (std::vector<std::string>{"AUTOMATION  \u00b7  BASS 2", "Read", "Touch", "Latch", "Write",
                                      "Show automated lanes", "Hide all lanes", "---", "TRACK",
                                      "Volume   \u25cf", "Pan", "SENDS", "Send to Verb", "Filter   \u25cf 2",
                                      "Delay", "---", "Automation moves with clips"}));
  EXPECT_TRUE(menu[3].checked);  // latch
  const MenuEntry& volume = menu[9];
  EXPECT_TRUE(volume.checked);
  EXPECT_EQ(volume.hover, "Automated  \u00b7  now -6.0 dB");
  EXPECT_EQ(json::parse(volume.action.args), (json{{"target", "t1"}, {"key", "volume"}, {"shown", false}}));
  const MenuEntry& pan = menu[10];
  EXPECT_FALSE(pan.checked);
  EXPECT_EQ(pan.hover, "No automation yet  \u00b7  now C");
  EXPECT_EQ(json::parse(pan.action.args)["shown"], true);  // no lane yet: one is made and shown
  ASSERT_EQ(menu[13].kind, MenuEntry::Kind::submenu);
  EXPECT_EQ(menu[13].min_width, 190.0f);  // a device's rows: at least 190 wide, scrolling past 360
  EXPECT_EQ(menu[13].scroll_height, 360.0f);
  EXPECT_EQ(texts_of(menu[13].children), (std::vector<std::string>{"Cutoff   \u25cf", "Resonance   \u25cf"}));
  // Hiding every lane queues one command per shown lane.
  const auto hide = app::menu::queued_commands(menu[6].action);
  ASSERT_EQ(hide.size(), 1u);
  EXPECT_EQ(hide[0].first, "automation_lane");
  EXPECT_EQ(json::parse(hide[0].second), (json{{"target", "t1"}, {"key", "volume"}, {"shown", false}}));
  EXPECT_EQ(json::parse(menu.back().action.args), (json{{"follow_clips", true}}));
  // Showing takes a single command although three lanes hold points, whereas hiding sends one
  // command for each lane that is shown.
  EXPECT_EQ(app::menu::queued_commands(menu[5].action).size(), 1u);
  // Without a shown lane there is no "Hide all lanes".
  in.any_shown = false;
  const Menu quiet = app::menu::automation_menu(in, lane_args);
  EXPECT_EQ(app::menu::find_entry(quiet, "Hide all lanes"), nullptr);
  // The caption upper-cases the whole name, letters beyond ASCII too.
  in.name = "Voz se\u00f1al";
  EXPECT_EQ(app::menu::automation_menu(in, lane_args)[0].text, "AUTOMATION  \u00b7  VOZ SE\u00d1AL");
  // A queue action with malformed arguments queues nothing.
  EXPECT_TRUE(app::menu::queued_commands({MenuAction::Kind::local, "queue", "{\"commands\": 3}"}).empty());
}

}  // namespace

namespace {

TEST(SmallPickersTest, GridRatingControllerAndMicrophoneLists) {
  const Menu grid = app::menu::snap_menu(app::tempo_ui::Grid::note(8, true));
  EXPECT_EQ(texts_of(grid),
            (std::vector<std::string>{"Adaptive", "Bar", "1/2", "1/4", "1/8", "1/16", "1/8T", "1/32"}));
  for (const MenuEntry& e : grid) EXPECT_EQ(e.checked, e.text == "1/8T") << e.text;
  // The choice is sent as its row number, not as a grid value, so the order of this list is shared
  // with whatever handles the action.
  EXPECT_EQ(json::parse(grid[6].action.args), (json{{"row", 6}}));

  const Menu rating = app::menu::take_rating_menu(0, "c1", 2);
  EXPECT_EQ(texts_of(rating), (std::vector<std::string>{"Rating", "\u2013", "1", "2", "3", "4", "5"}));
  EXPECT_TRUE(rating[1].checked);
  // Row 0 is the heading and row 1 the dash for no rating, so row 4 is the rating 3. The take
  // given as index 2 is sent as 3, counted from 1.
  EXPECT_EQ(json::parse(rating[4].action.args), (json{{"target", "c1"}, {"take", 3}, {"rating", 3}}));

  const std::vector<std::uint8_t> ccs = app::menu::cc_choices();
  // 116 matches the controllers 0 to 119 without the four checked below: 1, 2, 11 and 64.
  ASSERT_EQ(ccs.size(), 116u);
  EXPECT_EQ((std::vector<std::uint8_t>(ccs.begin(), ccs.begin() + 3)), (std::vector<std::uint8_t>{0, 3, 4}));
  for (std::uint8_t gone : {1, 2, 11, 64}) EXPECT_EQ(std::count(ccs.begin(), ccs.end(), gone), 0);
  // The "Other CC" submenu names them, selects the lane's and scrolls within 260 points.
  const MenuEntry other = app::menu::cc_picker(74);
  EXPECT_EQ(other.text, "Other CC");
  EXPECT_EQ(other.scroll_height, 260.0f);
  ASSERT_EQ(other.children.size(), 116u);
  for (std::size_t i = 0; i < ccs.size(); ++i) {
    EXPECT_EQ(other.children[i].text, model::Ctl::label(ccs[i]));
    EXPECT_EQ(other.children[i].checked, ccs[i] == 74) << int(ccs[i]);
  }
  EXPECT_EQ(other.children[1].text, model::Ctl::label(3));
  // With 1 and 2 left out the list runs 0, 3, 4, 5, 6, 7, so index 5 is controller 7.
  const MenuEntry& cc7 = other.children[5];
  EXPECT_EQ(json::parse(cc7.action.args), (json{{"controller", 7}}));
  EXPECT_EQ(cc7.action.name, app::menu::k_lane_controller);

  // The device has two channels but channel 4 is saved, so the list grows to reach it and the
  // saved choice stays visible. A saved 0, in the next check, means "All".
  const Menu mic = app::menu::mic_channel_menu(2, 4);
  EXPECT_EQ(texts_of(mic), (std::vector<std::string>{"In 1", "In 2", "In 3", "In 4", "All"}));
  EXPECT_TRUE(mic[3].checked);
  EXPECT_TRUE(app::menu::mic_channel_menu(2, 0).back().checked);
  // A saved channel past the longest list stands alone before "All"; the rows stay bounded
  // however large the number read from the settings file.
  for (const std::uint32_t saved : {65u, 4294967295u}) {
    const Menu far = app::menu::mic_channel_menu(2, saved);
    // The numbered rows stop at 64; the saved channel gets one extra row, and "All" comes last, 66
    // in total. The second value is the largest a 32-bit number can hold, where adding 1 would
    // wrap to 0.
    ASSERT_EQ(far.size(), std::size_t{app::menu::k_mic_channels_max} + 2) << saved;
    EXPECT_EQ(far[63].text, "In 64");
    EXPECT_EQ(far[64].text, "In " + std::to_string(saved));
    EXPECT_TRUE(far[64].checked);
    EXPECT_EQ(json::parse(far[64].action.args), (json{{"channel", saved}}));
    EXPECT_EQ(std::count_if(far.begin(), far.end(), [](const MenuEntry& e) { return e.checked; }), 1);
  }
  // Channel 64 is already the last numbered row, so it gets no extra one.
  EXPECT_EQ(app::menu::mic_channel_menu(2, 64).size(), 65u);  // In 1 … In 64, All
}

TEST(SmallPickersTest, HeardFromChipsToggleAndCleanupDurations) {
  std::optional<std::string> answer;
  // Clicking the chosen answer again clears it, and clicking another replaces it, so at most one
  // answer is held at a time.
  answer = app::menu::heard_from_click(answer, "forum");
  EXPECT_EQ(answer, "forum");
  answer = app::menu::heard_from_click(answer, "forum");
  EXPECT_EQ(answer, std::nullopt);
  answer = app::menu::heard_from_click(app::menu::heard_from_click(answer, "forum"), "friend");
  EXPECT_EQ(answer, "friend");
  EXPECT_EQ(std::size(app::menu::k_heard_from), 7u);

  // The form depends on the length before rounding: 59.96 is under a minute and reads "60.0 s".
  // Above a minute, rounding carries into the minutes, so 119.96 reads "2:00.0" and not "1:60.0".
  // Seconds below ten get a leading zero.
  const std::pair<double, std::string> cases[] = {{12.5, "12.5 s"}, {59.96, "60.0 s"}, {61.5, "1:01.5"},
                                                  {65.3, "1:05.3"}, {600, "10:00.0"},  {119.96, "2:00.0"}};
  for (const auto& [d, want] : cases) EXPECT_EQ(app::menu::cleanup_duration(d), want) << d;
}

}  // namespace

namespace {

TEST(TuneListsTest, TheCurrentKeyAndScaleAreSelectedAndChoosingThemSendsNothing) {
  // The key is a pitch number counted from C as 0, so 2 is D. Its row is marked and has no action,
  // while the other rows send the key by name.
  const Menu keys = app::menu::key_list_popup(2);
  ASSERT_EQ(keys.size(), 12u);
  EXPECT_EQ(keys[2].text, "D");
  EXPECT_TRUE(keys[2].checked);
  EXPECT_EQ(keys[2].action.kind, MenuAction::Kind::none);
  EXPECT_EQ(keys[3].action,
            (MenuAction{MenuAction::Kind::local, "tune_change", R"({"field":"key","value":"D#"})"}));
  const Menu scales = app::menu::scale_list_popup("harmonic minor");
  ASSERT_EQ(scales.size(), 11u);
  // The whole name has to match, so a scale that merely shares a word with "harmonic minor" is not
  // marked.
  for (const MenuEntry& e : scales) EXPECT_EQ(e.checked, e.text == "harmonic minor") << e.text;
  EXPECT_EQ(json::parse(scales[0].action.args), (json{{"field", "scale"}, {"value", "major"}}));
  // A scale outside the list selects nothing.
  for (const MenuEntry& e : app::menu::scale_list_popup("gypsy")) EXPECT_FALSE(e.checked);
}

}  // namespace
