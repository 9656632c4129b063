// The action table, the shortcut matcher, the palette's scorer and its entries: pure functions
// over the constant table, the menu model and a project document.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/model/project.h"
#include "ui/actions/actions.h"
#include "ui/actions/entries.h"
#include "ui/actions/match.h"
#include "ui/actions/menu.h"
#include "ui/actions/overlay_layout.h"
#include "ui/actions/selection.h"

namespace {

using app::palette::match_score;
using app::palette::PaletteEntry;
using app::palette::query_words;
using app::shortcuts::KeyPress;

// GLFW key codes used below.
constexpr int k_space = 32, k_slash = 47, k_up = 265, k_backspace = 259, k_delete = 261, k_minus = 45,
              k_equal = 61, k_home = 268, k_enter = 257;

TEST(MatchScore, ScoresTheExamplesExactly) {
  struct Case {
    const char* query;
    const char* text;
    bool matched;
    int score;
  };
  const Case cases[] = {
      {"loop", "Loop On / Off", true, 189},           // 190 at the start, minus 13 / 8
      {"oop", "Loop On / Off", true, 98},             // 100 - 1 inside a word, minus 1
      {"loop", "Move Loop Back One Bar", true, 153},  // 160 - 5, minus 2
      {"mc", "Mute Clip", true, 53},                  // letters: B 2, G 4
      {"lp", "Loop the Selection", true, 40},         // letters: B 1, G 2
      {"ms", "mute clip edit silence", false, 0},     // gap 14 exceeds 6 x 2
      {"x", "Zoom In", false, 0},                     // one letter must be a substring
      {"dup tr", "Duplicate Track", true, 339},
      {"new drum", "New Drum Track", true, 345},
      {"LOOP", "loop", true, 190},         // the query's case does not matter
      {"", "Sixteen bytes ok", true, -2},  // no words: length alone
  };
  for (const Case& c : cases) {
    const auto m = match_score(query_words(c.query), c.text);
    EXPECT_EQ(m.matched, c.matched) << c.query << " / " << c.text;
    EXPECT_EQ(m.score, c.score) << c.query << " / " << c.text;
  }
}

TEST(MatchScore, AnyUnicodeQueryIsSafeAndNonAsciiLettersSeparateWords) {
  // Full Unicode lower-casing of the text; accented letters count as separators.
  EXPECT_EQ(match_score(query_words("über"), "ÜBER Bass"), (app::palette::Match{true, 189}));
  // Words part at any Unicode white space, the no-break and ideographic spaces too.
  EXPECT_EQ(query_words(" Kick\u00a0drum\u3000\tLoop "), (std::vector<std::string>{"kick", "drum", "loop"}));
  EXPECT_EQ(match_score(query_words("bass"), "Über Bass"), (app::palette::Match{true, 153}));
  EXPECT_EQ(match_score(query_words("bass"), "ÜBass"), (app::palette::Match{true, 158}));
  const char* odd[] = {"\xff\xfe", "😀😀😀", "\xe2\x80", "ǅ", "\t \n", "a\0b", "İ"};
  for (const char* q : odd) {
    const auto m = match_score(query_words(q), "Loop On / Off");
    (void)m;  // any result, no crash
  }
  EXPECT_TRUE(query_words(" \t\n ").empty());
  EXPECT_EQ(query_words("  Dup   TR "), (std::vector<std::string>{"dup", "tr"}));
}

TEST(ScoreEntry, LabelHitsOutrankOtherTextAndUnavailableLoses25) {
  int s = 0;
  ASSERT_TRUE(app::palette::score_entry(query_words("loop"), "Loop On / Off", "Transport", "", false, 12, s));
  EXPECT_EQ(s, 241);
  int dimmed = 0;
  ASSERT_TRUE(
      app::palette::score_entry(query_words("loop"), "Loop On / Off", "Transport", "", true, 12, dimmed));
  EXPECT_EQ(dimmed, s - 25);
  int by_group = 0;  // matched through the group, no +40
  ASSERT_TRUE(
      app::palette::score_entry(query_words("transport"), "Loop", "Transport", "", false, 12, by_group));
  EXPECT_EQ(by_group, 12 + 160 - 5 - 14 / 8);
  EXPECT_FALSE(app::palette::score_entry(query_words("zzz"), "Loop", "Transport", "", false, 12, s));
  int base = 0;
  ASSERT_TRUE(app::palette::score_entry({}, "Loop", "", "", true, 997, base));
  EXPECT_EQ(base, 997);
}

TEST(ActionTable, IdsAreUniqueAndBindingsShowTheirCaps) {
  std::set<std::string_view> ids;
  for (const auto& a : app::shortcuts::actions()) EXPECT_TRUE(ids.insert(a.id).second) << a.id;
  EXPECT_EQ(ids.size(), 91u);
  EXPECT_EQ(app::shortcuts::find_action("privacy"), nullptr);  // a menu entry, not an action
  EXPECT_EQ(app::shortcuts::shortcut_text("shortcuts"), "?");
  EXPECT_EQ(app::shortcuts::shortcut_text("ask"), "/");
  EXPECT_EQ(app::shortcuts::shortcut_text("zoom_in"), "Ctrl++");
  EXPECT_EQ(app::shortcuts::binding_parts(app::shortcuts::find_action("zoom_out")->keys[0]),
            (std::vector<std::string>{"Ctrl", "\u2212"}));
  EXPECT_EQ(app::shortcuts::shortcut_text("new_drums"), "Ctrl+Alt+T");
  const auto& del = app::shortcuts::find_action("delete")->keys;
  ASSERT_EQ(del.size(), 2u);
  EXPECT_EQ(app::shortcuts::binding_text(del[0]), "Delete");
  EXPECT_EQ(app::shortcuts::binding_text(del[1]), "Delete");
  EXPECT_EQ(app::shortcuts::find_action("no_such_action"), nullptr);
}

std::vector<std::string_view> press(std::vector<KeyPress> presses, bool text_focus = false,
                                    bool over_sounds = false) {
  return app::shortcuts::match_shortcuts(presses, app::shortcuts::shortcut_list(), text_focus, over_sounds);
}
using Ids = std::vector<std::string_view>;

TEST(ShortcutMatcher, HeavierChordsWinAndExtraShiftFallsThrough) {
  const auto list = app::shortcuts::shortcut_list();
  for (std::size_t i = 1; i < list.size(); ++i)
    EXPECT_GE(list[i - 1].binding.weight(), list[i].binding.weight());
  EXPECT_EQ(press({{'Z', true, true}}), Ids{"redo"});
  EXPECT_EQ(press({{'Z', true}}), Ids{"undo"});
  EXPECT_EQ(press({{k_space, false, true}}), Ids{"play"});          // Shift-Space plays
  EXPECT_EQ(press({{k_space, true}}), Ids{});                       // Ctrl-Space does nothing
  EXPECT_EQ(press({{k_space, false, false, false, true}}), Ids{});  // nor Super-Space
  EXPECT_EQ(press({{'T', true, false, true}}), Ids{"new_drums"});
  EXPECT_EQ(press({{'0', true}}), Ids{"lower_fold"});
  EXPECT_EQ(press({{k_equal, true}}), Ids{"zoom_in"});
  EXPECT_EQ(press({{k_minus, true}}), Ids{"zoom_out"});
  EXPECT_EQ(press({{k_delete}}), Ids{"delete"});
  EXPECT_EQ(press({{k_backspace}}, false), Ids{"delete"});
  EXPECT_EQ(press({{k_backspace, true}}), Ids{"delete_track"});
  // Auto-repeats are presses: one id per frame, both presses consumed.
  std::vector<KeyPress> repeats = {{'C'}, {'C'}};
  EXPECT_EQ(app::shortcuts::match_shortcuts(repeats, list, false, false), Ids{"metronome"});
  EXPECT_TRUE(repeats.empty());
  // Each binding that took a press runs its action: both keys of one action, twice.
  EXPECT_EQ(press({{k_home}, {k_enter}}), (Ids{"to_start", "to_start"}));
  EXPECT_EQ(press({{k_delete}, {k_backspace}}), (Ids{"delete", "delete"}));
  // The overlay key is not the matcher's (the frame loop takes "?" first); / asks.
  EXPECT_EQ(press({{k_slash}}), Ids{"ask"});
  EXPECT_EQ(press({{k_slash, false, true}}), Ids{"ask"});
  // This desktop shows no menu bar, so the project keys are the matcher's too.
  EXPECT_EQ(press({{'S', true}}), Ids{"save"});
  EXPECT_EQ(press({{'S', true, true}}), Ids{"save_as"});
  EXPECT_EQ(press({{'E', true, true}}), Ids{"export"});  // split keeps Ctrl-E alone
  EXPECT_EQ(press({{'E', true}}), Ids{"split"});
}

TEST(ShortcutMatcher, TextFieldsAndTheSoundBrowserKeepTheirKeys) {
  EXPECT_EQ(press({{'K', true}}, true), Ids{"palette"});
  EXPECT_EQ(press({{'T', true}}, true), Ids{"new_audio"});
  for (int k : {int{'Z'}, int{'A'}, int{'C'}, int{'V'}, int{'X'}, k_up})
    EXPECT_EQ(press({{k, true}}, true), Ids{}) << k;
  EXPECT_EQ(press({{k_space}}, true), Ids{});
  EXPECT_EQ(press({{k_up}}, false, true), Ids{});
  EXPECT_EQ(press({{k_up}}, false, false), Ids{"track_up"});
}

// A project with an audio track holding one clip, a MIDI track with one clip, an instrument
// and an insert, and a master device.
model::Project two_tracks() {
  model::Project p = model::Project::new_("Song", 48000);
  model::Track vox;
  vox.id = "t1";
  vox.name = "Vocals";
  vox.kind = model::TrackKind::audio;
  model::Clip take;
  take.id = "c1";
  take.name = "Take 1";
  take.kind = model::ClipKind::audio;
  take.start = 0;
  take.length = 4;
  vox.clips.push_back(take);
  model::Track keys;
  keys.id = "t2";
  keys.name = "Keys";
  keys.kind = model::TrackKind::instrument;
  model::Clip riff;
  riff.id = "c2";
  riff.name = "Riff";
  riff.kind = model::ClipKind::midi;
  riff.length = 2;
  keys.clips.push_back(riff);
  keys.instrument = model::Plugin{};
  keys.instrument->id = "d1";
  keys.instrument->name = "Poly";
  keys.chain.emplace_back();
  keys.chain.back().id = "d2";
  keys.chain.back().name = "Echo";
  p.tracks = {vox, keys};
  p.master.chain.emplace_back();
  p.master.chain.back().id = "d3";
  p.master.chain.back().name = "Limiter";
  return p;
}

app::palette::PaletteInput input(const model::Project* p, const app::app::Selection* s,
                                 const app::menu::MenuBar* menu = nullptr,
                                 const std::vector<app::palette::SoundOffer>* sounds = nullptr) {
  app::palette::PaletteInput in;
  in.project = p;
  in.selection = s;
  in.menu = menu;
  in.sounds = sounds;
  return in;
}

std::vector<std::string> labels(const std::vector<PaletteEntry>& entries) {
  std::vector<std::string> out;
  for (const PaletteEntry& e : entries) out.push_back(e.label);
  return out;
}

TEST(PaletteEntries, EmptyQueriesShowTheSuggestionsOfTheProjectState) {
  model::Project empty = model::Project::new_("Empty", 48000);
  app::app::Selection sel;
  app::palette::PaletteInput in = input(&empty, &sel);
  std::vector<std::string> ids;
  for (const PaletteEntry& e : app::palette::palette_entries(in, "  \t")) ids.push_back(e.target.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"record_now", "new_instrument", "new_drums", "new_audio", "sounds",
                                           "open", "projects", "shortcuts"}));
  model::Project p = two_tracks();
  in.project = &p;
  auto tracks = app::palette::palette_entries(in, "");
  ASSERT_EQ(tracks.size(), 11u);
  EXPECT_EQ(tracks[0].score, 1000);
  EXPECT_EQ(tracks[10].score, 990);
  sel.selected_clip = "c1";
  sel.selected_track = "t1";
  auto clip = app::palette::palette_entries(in, "");
  ASSERT_EQ(clip.size(), 10u);
  EXPECT_EQ(clip[0].target.id, "split");
  EXPECT_FALSE(clip[4].reason.has_value());  // mute_clip: a clip is selected
}

TEST(PaletteEntries, QueriesFindActionsInTheirRankedOrder) {
  model::Project p = two_tracks();
  app::app::Selection sel;  // a clip is selected, so the clip actions are available
  sel.selected_track = "t1";
  sel.selected_clip = "c1";
  app::palette::PaletteInput in = input(&p, &sel);
  struct Case {
    const char* query;
    std::vector<std::string> first;  // the leading labels, in order
  };
  const Case cases[] = {
      {"loop", {"Loop On / Off", "Loop the Selection"}},
      {"dup tr", {"Duplicate Track"}},
      {"new drum", {"New Drum Track"}},
      {"mc", {"Mute Clip"}},
      {"keys", {"Keys"}},
      {"echo", {"Echo on Keys"}},
      {"limiter", {"Limiter on Master"}},
  };
  for (const Case& c : cases) {
    const auto got = labels(app::palette::palette_entries(in, c.query));
    ASSERT_GE(got.size(), c.first.size()) << c.query;
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + c.first.size()), c.first) << c.query;
  }
  // Unavailable entries stay, dimmed and 25 lower: without a clip, "mc" ranks Mute Clip
  // (105 - 25) below Move Loop Back One Bar (83).
  app::app::Selection none;
  in.selection = &none;
  const auto mute = app::palette::palette_entries(in, "mute clip");
  ASSERT_FALSE(mute.empty());
  EXPECT_EQ(mute[0].reason, "select a clip");
  const auto mc = labels(app::palette::palette_entries(in, "mc"));
  ASSERT_GE(mc.size(), 2u);
  EXPECT_EQ(mc[0], "Move Loop Back One Bar");
  EXPECT_EQ(mc[1], "Mute Clip");
}

TEST(PaletteEntries, ClipCommandsAimAtTheSelectedClipOfTheirKind) {
  model::Project p = two_tracks();
  app::app::Selection sel;
  sel.selected_track = "t2";
  sel.selected_clip = "c2";  // a MIDI clip
  app::palette::PaletteInput in = input(&p, &sel);
  for (const PaletteEntry& e : app::palette::palette_entries(in, "octave")) {
    if (e.target.kind != app::palette::PaletteTarget::Kind::command) continue;
    EXPECT_EQ(e.group, "on Riff");
    EXPECT_EQ(e.target.args.value("clip", ""), "c2");
    EXPECT_FALSE(e.reason);
  }
  const auto tune = app::palette::palette_entries(in, "tune song key");
  ASSERT_FALSE(tune.empty());
  EXPECT_EQ(tune[0].label, "Tune to the Song Key");
  EXPECT_EQ(tune[0].reason, "select an audio clip");
  EXPECT_FALSE(tune[0].target.args.contains("clip"));
  // Clips that all end at 0 s leave nothing to mix.
  for (auto& t : p.tracks)
    for (auto& c : t.clips) c.length = 0;
  const auto mix = app::palette::palette_entries(in, "gain stage");
  ASSERT_FALSE(mix.empty());
  EXPECT_EQ(mix[0].label, "Gain-Stage the Mix");
  EXPECT_EQ(mix[0].reason, "nothing to mix yet");
}

TEST(PaletteEntries, TrackEntriesShowTheDrumIconOnlyForTheDrumKit) {
  model::Project p = two_tracks();
  app::app::Selection sel;
  app::palette::PaletteInput in = input(&p, &sel);
  struct Case {
    const char* instrument;  // the Keys track's instrument type
    const char* icon;
  };
  const Case cases[] = {{"drums", "drums"}, {"breaker", "instrument"}, {"synth", "instrument"}};
  for (const Case& c : cases) {
    p.tracks[1].instrument->type = c.instrument;
    std::vector<std::string> icons;
    for (const PaletteEntry& e : app::palette::palette_entries(in, "keys"))
      if (e.target.kind == app::palette::PaletteTarget::Kind::track) icons.push_back(e.icon);
    EXPECT_EQ(icons, std::vector<std::string>{c.icon}) << c.instrument;
  }
  for (const PaletteEntry& e : app::palette::palette_entries(in, "vocals"))
    if (e.target.kind == app::palette::PaletteTarget::Kind::track) EXPECT_EQ(e.icon, "audio");
}

TEST(PaletteEntries, SoundsRecentProjectsAndTheAssistant) {
  model::Project p = two_tracks();
  app::app::Selection sel;
  std::vector<app::palette::SoundOffer> sounds = {{"s1", "Tape Wobble", "effect_preset", "Lo-fi", "warm"},
                                                  {"s2", "Grand", "instrument", "Piano", "keys"}};
  app::palette::PaletteInput in = input(&p, &sel, nullptr, &sounds);
  for (int i = 0; i < 14; ++i) in.recent.push_back("Demo " + std::to_string(i));
  const auto wobble = app::palette::palette_entries(in, "wobble");
  ASSERT_GE(wobble.size(), 1u);
  EXPECT_EQ(wobble[0].label, "Add Tape Wobble");
  EXPECT_EQ(wobble[0].group, "effect preset \u00b7 Lo-fi");
  // Only the first 12 recent projects are searchable.
  std::size_t recent = 0;
  for (const PaletteEntry& e : app::palette::palette_entries(in, "demo"))
    recent += e.target.kind == app::palette::PaletteTarget::Kind::recent;
  EXPECT_EQ(recent, 12u);
  // "ab" asks nothing, also with a no-break space after it; "xyzzy" matches nothing, so the
  // assistant goes first, its text trimmed of any white space; strong hits put it last.
  for (const char* q : {"ab", "ab\u00a0", "\u3000ab "})
    for (const PaletteEntry& e : app::palette::palette_entries(in, q))
      EXPECT_NE(e.target.kind, app::palette::PaletteTarget::Kind::ask) << q;
  for (const char* q : {"  xyzzy ", "\u3000xyzzy\u00a0"}) {
    const auto none = app::palette::palette_entries(in, q);
    ASSERT_EQ(none.size(), 1u) << q;
    EXPECT_EQ(none[0].label, "Ask the assistant: xyzzy") << q;
  }
  const auto loop = app::palette::palette_entries(in, "loop");
  EXPECT_EQ(loop.back().target.kind, app::palette::PaletteTarget::Kind::ask);
  // At most 40 ranked entries plus the assistant, for a query everything matches.
  const auto lots = app::palette::palette_entries(in, "e");
  EXPECT_EQ(lots.size(), 40u);
  // Any Unicode text is a query: no crash, and only the assistant answers nonsense.
  for (const char* q : {"\xff\xfe\xfd", "😀 🎹", "ǅ İ ß", "\xe2\x80"}) {
    const auto r = app::palette::palette_entries(in, q);
    for (const PaletteEntry& e : r) EXPECT_FALSE(e.label.empty());
  }
}

TEST(PaletteEntries, EveryMenuItemThatActsAndTopBarActionHasAnEntry) {
  model::Project p = two_tracks();
  app::app::Selection sel;
  app::menu::MenuBar bar = app::menu::build_menu_bar();
  app::menu::open_recent_submenu(bar, {"Old Song"});
  app::palette::PaletteInput in = input(&p, &sel, &bar);
  // Every item of the menu model is reached by searching its own text.
  std::vector<const app::menu::Item*> items;
  std::vector<const app::menu::Item*> stack;
  for (const auto& m : bar.menus) stack.push_back(&m);
  while (!stack.empty()) {
    const app::menu::Item* it = stack.back();
    stack.pop_back();
    for (const auto& c : it->children) stack.push_back(&c);
    if (it->kind == app::menu::Item::Kind::normal && !it->id.empty()) items.push_back(it);
  }
  ASSERT_GT(items.size(), 60u);
  for (const app::menu::Item* it : items) {
    std::string text = it->text;
    if (const auto four = text.find("    "); four != std::string::npos) text.resize(four);
    bool found = false;
    for (const PaletteEntry& e : app::palette::palette_entries(in, text)) {
      const bool recent =
          it->id.starts_with("recent:") && e.target.kind == app::palette::PaletteTarget::Kind::recent;
      found = found || e.target.id == it->id || recent;
    }
    if (it->id.starts_with("recent:")) continue;  // the palette lists recent projects from the library
    EXPECT_TRUE(found) << it->id << " \"" << text << "\"";
  }
  // The top bar's buttons: projects, files, undo, redo, the transport, export, audio, assistant.
  for (const char* id : {"projects", "files", "undo", "redo", "to_start", "play", "record", "loop",
                         "metronome", "export", "audio", "assistant_toggle"}) {
    const auto* a = app::shortcuts::find_action(id);
    ASSERT_NE(a, nullptr) << id;
    bool found = false;
    for (const PaletteEntry& e : app::palette::palette_entries(in, a->title))
      found = found || e.target.id == id;
    EXPECT_TRUE(found) << id;
  }
}

TEST(PaletteEntries, UnavailableReasons) {
  model::Project p = two_tracks();
  app::app::Selection none;
  using app::palette::action_unavailable_reason;
  EXPECT_EQ(action_unavailable_reason(p, none, "duplicate"), "select a clip or a track");
  EXPECT_EQ(action_unavailable_reason(p, none, "crossfade"), "select a clip");
  EXPECT_EQ(action_unavailable_reason(p, none, "solo_track"), "select a track");
  EXPECT_EQ(action_unavailable_reason(p, none, "reference_flip"), "no reference loaded");
  EXPECT_FALSE(action_unavailable_reason(p, none, "export"));
  EXPECT_FALSE(action_unavailable_reason(p, none, "play"));
  app::app::Selection audio;
  audio.selected_track = "t1";
  EXPECT_EQ(action_unavailable_reason(p, audio, "pick_instrument"), "select an instrument track");
  audio.selected_track = "t2";
  EXPECT_FALSE(action_unavailable_reason(p, audio, "pick_instrument"));
  model::Project empty = model::Project::new_("Empty", 48000);
  EXPECT_EQ(action_unavailable_reason(empty, none, "export"), "nothing to export yet");
}

}  // namespace

namespace {

TEST(ShortcutsOverlay, HoldPeeksTapKeepsAndASecondPressCloses) {
  app::shortcuts::OverlayState s;
  // Held for 1 s: shown while held, gone on release.
  app::shortcuts::overlay_key_step(s, true, true, false, 10.0);
  EXPECT_TRUE(s.open);
  EXPECT_TRUE(app::shortcuts::overlay_key_step(s, false, true, false, 10.5));
  app::shortcuts::overlay_key_step(s, false, false, false, 11.0);
  EXPECT_FALSE(s.open);
  // Tapped: released after 0.2 s, it stays; a second press closes it.
  app::shortcuts::overlay_key_step(s, true, true, false, 20.0);
  app::shortcuts::overlay_key_step(s, false, false, false, 20.2);
  EXPECT_TRUE(s.open);
  app::shortcuts::overlay_key_step(s, true, true, false, 25.0);
  EXPECT_FALSE(s.open);
  // Esc closes.
  app::shortcuts::overlay_key_step(s, true, true, false, 30.0);
  app::shortcuts::overlay_key_step(s, false, false, true, 30.1);
  EXPECT_FALSE(s.open);
}

TEST(ShortcutsOverlay, GroupsAndColumns) {
  const auto groups = app::shortcuts::overlay_groups();
  std::vector<std::string_view> names;
  for (const auto& g : groups) names.push_back(g.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"Transport", "Edit", "Tracks", "View", "Video", "Mix",
                                                  "Assistant", "Help", "Project"}));
  for (const auto& g : groups)
    for (std::string_view id : g.ids) EXPECT_NE(id, "new_click");  // rows without keys are left out
  std::vector<float> heights;
  for (const auto& g : groups) heights.push_back(g.height());
  EXPECT_EQ(groups[6].height(), 24.0f * 2 + 34);  // Assistant: "ask" and the talk key
  // A 1200-wide window starts with 3 columns and may grow to 4 (270 wide), never 5 (216).
  EXPECT_EQ(app::shortcuts::overlay_columns(heights, 1200, 5000).columns.size(), 3u);
  EXPECT_EQ(app::shortcuts::overlay_columns(heights, 1200, 300).columns.size(), 4u);
  EXPECT_EQ(app::shortcuts::overlay_columns(heights, 1600, 5000).columns.size(), 4u);
  const auto split = app::shortcuts::split_columns({100, 100, 100, 100}, 2);
  EXPECT_EQ(split.columns, (std::vector<std::vector<std::size_t>>{{0, 1}, {2, 3}}));
  EXPECT_EQ(split.tallest, 200.0f);
}

}  // namespace
