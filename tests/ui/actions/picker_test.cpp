// The device picker without a window: which entries it lists in which sections, its search,
// the keyboard highlight, where the popup goes and what choosing an entry sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "engine/model/project.h"
#include "ui/actions/picker_model.h"
#include "ui/actions/sound_entry.h"

namespace {

using app::picker::Choice;
using app::picker::PickerRow;
using app::picker::PickerTarget;
using app::sounds_ui::SoundEntry;
using Row = PickerRow::Kind;

// The parameters follow SoundEntry's fields in order, with `about` carrying the vendor for
// plugins. The last field, `previewable`, is fixed to false because the tests that use this helper
// do not look at it.
SoundEntry picker_entry(std::string id, std::string name, std::string kind, std::string category = "",
                        std::string tags = "", std::string about = "", bool favorite = false) {
  // The braces fill SoundEntry by position. Five of the fields are strings in a row after the id,
  // so swapping two of them here or in the struct would still compile and only show up as odd rows
  // in the expectations.
  return {std::move(id),   std::move(name),  std::move(kind), std::move(category),
          std::move(tags), std::move(about), favorite,        false};
}

// What a list shows: headers as "# TITLE", the card as "[card]", entries as "name|detail".
std::vector<std::string> shown(const std::vector<PickerRow>& rows, const std::vector<SoundEntry>& entries) {
  std::vector<std::string> out;
  for (const PickerRow& r : rows) {
    // Only entry rows use `r.entry`, which is an index into the list that was given to
    // picker_rows. Pass that same list, in the same order, or the names will belong to other
    // entries.
    if (r.kind == Row::Header)
      out.push_back("# " + r.text);
    else if (r.kind == Row::NoPluginsCard)
      out.push_back("[card]");
    else
      out.push_back(entries[r.entry].name + "|" + r.text);
  }
  return out;
}

// No id here starts with "ext:", so as far as the picker knows no plugin is installed, and the
// tests add such entries when they need them. Dusty Kit is the single favourite. "Pads" comes
// before "Bass" so that a section order taken from the list can be told from an alphabetical one.
// The "audio" entry fits neither picker.
std::vector<SoundEntry> library() {
  return {
      picker_entry("tide", "Tide", "instrument"),
      picker_entry("kit1", "Dusty Kit", "kit", "", "", "", true),
      picker_entry("p1", "Glass Pad", "preset", "Pads"),
      picker_entry("p2", "Sub Bass", "preset", "Bass"),
      picker_entry("p3", "Warm Pad", "preset", "Pads"),
      picker_entry("comp", "Compressor", "effect"),
      picker_entry("ep1", "Vocal Air", "effect_preset", "Vocal"),
      picker_entry("ch1", "Radio Chain", "chain"),
      picker_entry("loop", "Drum Loop", "audio"),
  };
}

// A broken item must not cost the whole list, and a broken field must not cost the whole item.
// Each case below damages the reply at a different level: a field, an item, the items array and
// the reply itself.
TEST(SoundEntries, ReadFromTheReplyWithMistypedFieldsEmpty) {
  const auto reply = nlohmann::json::parse(R"({"items":[
      {"id":"a","name":"Alpha","kind":"kit","category":"Kits","tags":"t","about":"x","favorite":true,"previewable":true},
      7,
      {"id":"b","name":3,"favorite":"yes"}]})");
  const auto list = app::sounds_ui::sound_entries_from_reply(reply);
  // The bare 7 still takes a slot, so entry positions stay equal to item positions in the reply.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (SoundEntry{"a", "Alpha", "kit", "Kits", "t", "x", true, true}));
  EXPECT_EQ(list[1], (SoundEntry{}));
  // The id survives while the numeric name, the string "yes" for a flag and the absent fields fall
  // back to their empty values. "yes" is not read as true.
  EXPECT_EQ(list[2], (SoundEntry{"b", "", "", "", "", "", false, false}));
  EXPECT_TRUE(app::sounds_ui::sound_entries_from_reply(nlohmann::json::array()).empty());
  EXPECT_TRUE(app::sounds_ui::sound_entries_from_reply(nlohmann::json{{"items", "no"}}).empty());
}

// The first argument of kind_fits picks the instrument side (true) or the effect side (false). It
// decides on its own: `add` has `effect` set, and yet a kit fits it when the first argument is
// true.
TEST(PickerKinds, FitTheirPickerAndChainsNeverReplaceOneDevice) {
  PickerTarget add, replace;
  add.effect = replace.effect = true;
  // A non-empty `replace` is the id of the device to swap out, and it is what separates the two
  // effect targets.
  replace.replace = "fx1";
  for (const char* k : {"kit", "preset", "instrument"}) {
    EXPECT_TRUE(app::picker::kind_fits(true, add, k)) << k;
    EXPECT_FALSE(app::picker::kind_fits(false, add, k)) << k;
  }
  for (const char* k : {"effect", "effect_preset"}) {
    EXPECT_TRUE(app::picker::kind_fits(false, replace, k)) << k;
    EXPECT_FALSE(app::picker::kind_fits(true, add, k)) << k;
  }
  // A chain can be added to a track but cannot take the place of one device, so the same kind
  // gives opposite answers for the two targets.
  EXPECT_TRUE(app::picker::kind_fits(false, add, "chain"));
  EXPECT_FALSE(app::picker::kind_fits(false, replace, "chain"));
  // These kinds, and an entry with no kind at all, belong to neither picker, whichever side is
  // asked.
  for (const char* k : {"audio", "pattern", ""}) {
    EXPECT_FALSE(app::picker::kind_fits(true, add, k)) << k;
    EXPECT_FALSE(app::picker::kind_fits(false, add, k)) << k;
  }
}

TEST(PickerKinds, VendorAndFormatFromAboutAndTags) {
  // The vendor is the `about` text and the format is found among the tags, so "dynamics VST3"
  // gives "VST3" and the descriptive word is left out. An empty vendor becomes "Other", which
  // later serves as a section title.
  EXPECT_EQ(app::picker::vendor_and_format(picker_entry("ext:1", "X", "effect", "", "dynamics VST3", "Acme")),
            std::make_pair(std::string("Acme"), std::string("VST3")));
  EXPECT_EQ(app::picker::vendor_and_format(picker_entry("ext:2", "X", "effect", "", "AU", "")),
            std::make_pair(std::string("Other"), std::string("AU")));
}

TEST(PickerSections, InstrumentPickerWithoutPluginsStartsWithTheCard) {
  const auto entries = library();
  PickerTarget t;
  // Of the four recent ids, "gone" has no entry and "comp" is an effect, so both are dropped
  // without leaving a gap. The other two keep the order of the recent list, not of the library:
  // Warm Pad, then Dusty Kit.
  const auto rows = app::picker::picker_rows(t, entries, {"p3", "gone", "comp", "kit1"});
  // Sections do not exclude each other: Dusty Kit is listed as recent, as a favourite and as a
  // built-in instrument. Code that maps a row back to an entry must therefore go by row, as one
  // entry can have several. Preset categories become upper-case titles in the order they first
  // occur.
  EXPECT_EQ(
      shown(rows, entries),
      (std::vector<std::string>{"# VST3 / AU INSTRUMENTS", "[card]", "# RECENT", "Warm Pad|", "Dusty Kit|",
                                "# FAVOURITES", "Dusty Kit|", "# BUILT-IN INSTRUMENTS", "Tide|", "Dusty Kit|",
                                "# PADS", "Glass Pad|", "Warm Pad|", "# BASS", "Sub Bass|"}));
}

TEST(PickerSections, EffectPickerListsChainsPresetsAndVendorsUnlessReplacing) {
  auto entries = library();
  // The two entries of one vendor are added with the later name first, so the expected order shows
  // that names are sorted inside a vendor's section. The entry without a vendor ends up under
  // "OTHER".
  entries.push_back(picker_entry("ext:zz", "zeta Verb", "effect", "", "reverb VST3", "Beta Audio"));
  entries.push_back(picker_entry("ext:aa", "Alpha Delay", "effect", "", "AU", "Beta Audio"));
  entries.push_back(picker_entry("ext:nn", "Noname EQ", "effect", "", "eq VST3", ""));
  entries.push_back(picker_entry("ext:ii", "Synth One", "instrument", "", "VST3", "Aardvark"));
  PickerTarget t;
  t.effect = true;
  // The recent list is empty and the one favourite is a kit, so neither of those sections gets a
  // header. Synth One is an instrument and leaves no trace here, not even its vendor's title. The
  // text after the bar is the plugin's format, while built-in entries have none.
  EXPECT_EQ(shown(app::picker::picker_rows(t, entries, {}), entries),
            (std::vector<std::string>{"# BUILT-IN DEVICES", "Compressor|", "# CHAINS", "Radio Chain|",
                                      "# VOCAL PRESETS", "Vocal Air|", "# BETA AUDIO", "Alpha Delay|AU",
                                      "zeta Verb|VST3", "# OTHER", "Noname EQ|VST3"}));
  // Setting `replace` on the same target is enough to take the whole chain section away, header
  // included.
  t.replace = "fx1";
  const auto rows = shown(app::picker::picker_rows(t, entries, {}), entries);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "# CHAINS"), 0);
  // An instrument picker sees only the instrument plugin, so its vendor replaces the card.
  PickerTarget inst;
  const auto inst_rows = shown(app::picker::picker_rows(inst, entries, {}), entries);
  // With a hosted instrument present, the card and its header are gone and the list opens with the
  // favourites. Plugin sections come after the built-in ones, so the plugin is the last row.
  EXPECT_EQ(inst_rows.front(), "# FAVOURITES");
  EXPECT_EQ(inst_rows.back(), "Synth One|VST3");
}

TEST(PickerSections, RecentShowsAtMostFive) {
  std::vector<SoundEntry> entries;
  std::vector<std::string> recent;
  for (int i = 0; i < 8; ++i) {
    entries.push_back(picker_entry("k" + std::to_string(i), "Kit " + std::to_string(i), "kit"));
    // The recent ids run from k7 down to k0, the reverse of the entry order, so the result shows
    // which of the two orders the section follows.
    recent.push_back("k" + std::to_string(7 - i));
  }
  PickerTarget t;
  const auto rows = shown(app::picker::picker_rows(t, entries, recent), entries);
  // Rows 0 and 1 are the plugin header and the card. The seven rows from index 2 are the Recent
  // header, five kits and the next header, which proves that k2, k1 and k0 were cut. No kit is a
  // favourite, so that section does not come in between.
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 2, rows.begin() + 9),
            (std::vector<std::string>{"# RECENT", "Kit 7|", "Kit 6|", "Kit 5|", "Kit 4|", "Kit 3|",
                                      "# BUILT-IN INSTRUMENTS"}));
}

TEST(PickerSearch, FindsByNameFirstThenByVendorAndCategory) {
  auto entries = library();
  entries.push_back(picker_entry("ext:v1", "Spacer", "effect", "", "reverb VST3", "Valley Works"));
  entries.push_back(picker_entry("ext:v2", "Valley Room", "effect", "", "reverb AU", "Other Co"));
  PickerTarget t;
  t.effect = true;
  // Search results are a flat list without headers. A plugin's detail is its vendor and format, a
  // built-in entry's is its category, and Radio Chain has no category, so its detail stays empty.
  // Both words of "valley works" have to match, which rules out Valley Room.
  struct Case {
    const char* query;
    std::vector<std::string> rows;
  } const cases[] = {
      // The name match outranks the match on the vendor's name in the joined text.
      {"valley", {"Valley Room|Other Co \u00b7 AU", "Spacer|Valley Works \u00b7 VST3"}},
      {"valley works", {"Spacer|Valley Works \u00b7 VST3"}},
      {"VOCAL", {"Vocal Air|Vocal"}},
      {"radio", {"Radio Chain|"}},
      {"tide", {}},  // an instrument never appears in an effect picker
      {"\u00fc\u00df\u2603", {}},
  };
  // The vectors are compared whole, so a wrong order or one extra row fails as well as a missing
  // one.
  for (const Case& c : cases) {
    t.query = c.query;
    EXPECT_EQ(shown(app::picker::picker_rows(t, entries, {}), entries), c.rows) << c.query;
  }
  // Searching obeys the same fitting rule as the sections: a chain found a moment ago disappears
  // once the target replaces a device.
  t.replace = "fx1";
  t.query = "radio";
  EXPECT_TRUE(app::picker::picker_rows(t, entries, {}).empty());
  // Blanks only: the sections.
  t.query = "   \t ";
  // A header as the first row is proof enough, because search results contain none.
  EXPECT_EQ(app::picker::picker_rows(t, entries, {}).front().kind, Row::Header);
}

TEST(PickerSearch, KeepsTheEightyBestInListOrderOnTies) {
  std::vector<SoundEntry> entries;
  // All hundred names are equal and so score the same, which leaves list order as the only thing
  // that can rank them.
  for (int i = 0; i < 100; ++i) entries.push_back(picker_entry("k" + std::to_string(i), "Kit", "kit"));
  PickerTarget t;
  t.query = "kit";
  const auto rows = app::picker::picker_rows(t, entries, {});
  ASSERT_EQ(rows.size(), 80u);
  // Row i must be entry i, so k0 to k79 stay and k80 to k99 are cut. A sort that does not preserve
  // the order of equal scores could fail here.
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].entry, i);
}

TEST(PickerHighlight, StaysOnSelectableRows) {
  const auto entries = library();
  PickerTarget t;
  const auto rows = app::picker::picker_rows(t, entries, {});  // header, card, header, Tide ...
  // `highlight` counts selectable rows only, while the result is an index into all rows. Highlight
  // 0 gives row 3, because rows 0 to 2 are the plugin header, the card and the Favourites header.
  EXPECT_EQ(app::picker::clamp_highlight(t, rows), std::optional<std::size_t>(3));
  t.highlight = 1000;  // Down pressed past the last row
  EXPECT_EQ(app::picker::clamp_highlight(t, rows), std::optional<std::size_t>(rows.size() - 1));
  // The clamped value is written back into the target. The list has six selectable rows among its
  // twelve, so 1000 becomes 5, and one press of Up then moves at once instead of counting down
  // from 1000.
  EXPECT_EQ(t.highlight, 5u);
  // With no rows there is nothing to highlight, and the stored value goes back to 0 so that the
  // next list starts at its top.
  EXPECT_EQ(app::picker::clamp_highlight(t, {}), std::nullopt);
  EXPECT_EQ(t.highlight, 0u);
}

TEST(PickerPopup, SitsBelowItsAnchorOrAboveNearTheBottom) {
  const std::array<float, 4> screen{0, 0, 1200, 800};
  // The popup is 372 wide and 516 high and keeps a gap of 4 from its anchor: 118 + 4 = 122 for the
  // top and 122 + 516 = 638 for the bottom.
  EXPECT_EQ(app::picker::popup_rect(screen, {100, 100, 200, 118}),
            (std::array<float, 4>{100, 122, 472, 638}));
  // Below the anchor it would end at 622 + 516 = 1138, past the screen, so it goes above: the
  // bottom is 600 - 4 = 596. The right edge is held 8 inside the screen at 1192, which moves the
  // left edge to 820.
  EXPECT_EQ(app::picker::popup_rect(screen, {1100, 600, 1180, 618}),
            (std::array<float, 4>{820, 80, 1192, 596}));
  // Here neither side has room: below would end at 838 and above would start at -220. The top is
  // then held at the margin of 8, as is the left edge.
  EXPECT_EQ(app::picker::popup_rect(screen, {-50, 300, 0, 318}), (std::array<float, 4>{8, 8, 380, 524}));
  // On a screen this small the height shrinks to 360 but the width stays 372. The left margin wins
  // over the right one, so the popup reaches past the screen's width of 300.
  EXPECT_EQ(app::picker::popup_rect({0, 0, 300, 400}, {100, 10, 150, 20}),
            (std::array<float, 4>{8, 24, 380, 384}));
  EXPECT_EQ(app::picker::footer_height(true), 74.0f);
  EXPECT_EQ(app::picker::footer_height(false), 34.0f);
}

TEST(PickerPopup, TitlesAndEmptyTexts) {
  PickerTarget t;
  EXPECT_EQ(app::picker::picker_title(t), "Choose an instrument");
  EXPECT_EQ(app::picker::search_placeholder(t), "Search instruments, sounds and plugins");
  t.effect = true;
  EXPECT_EQ(app::picker::picker_title(t), "Add an effect");
  EXPECT_EQ(app::picker::search_placeholder(t), "Search effects, presets and plugins");
  // `effect` is still set at this point, so the title shows that `replace` is looked at first.
  t.replace = "fx";
  EXPECT_EQ(app::picker::picker_title(t), "Replace with");
  // The first argument says whether the list has arrived. Until it has, the query is ignored,
  // since "nothing called x" would be a claim about a list nobody has seen.
  EXPECT_EQ(app::picker::empty_list_text(false, "x"), "Loading\u2026");
  EXPECT_EQ(app::picker::empty_list_text(true, "  glass  "), "Nothing called \u201cglass\u201d");
  // Trimming covers Unicode blanks too, here a no-break space in front and an ideographic space
  // behind, not only the ASCII ones.
  EXPECT_EQ(app::picker::empty_list_text(true, "\u00a0glass\u3000"), "Nothing called \u201cglass\u201d");

  model::Project p = model::Project::new_("P", 48000);
  p.tracks.emplace_back();
  p.tracks.back().id = "t1";
  p.tracks.back().name = "Keys";
  // "master" is answered without a track of that id in the project. An unknown id gives an empty
  // name, not an error.
  EXPECT_EQ(app::picker::target_name(p, "master"), "Master");
  EXPECT_EQ(app::picker::target_name(p, "t1"), "Keys");
  EXPECT_EQ(app::picker::target_name(p, "t9"), "");
}

TEST(PickerChoice, SendsOneCommandOrGoesThroughTheSoundRule) {
  PickerTarget inst, add, replace;
  inst.target = add.target = replace.target = "t1";
  add.effect = replace.effect = true;
  replace.replace = "fx7";
  const SoundEntry builtin_inst = picker_entry("tide", "Tide", "instrument");
  const SoundEntry builtin_fx = picker_entry("comp", "Compressor", "effect");
  const SoundEntry plug_inst = picker_entry("ext:abc", "Big Synth", "instrument", "", "VST3", "Acme");
  const SoundEntry plug_fx = picker_entry("ext:def", "Big Verb", "effect", "", "AU", "Acme");
  // An id of this form stands for a plugin that is not installed. Choosing it must send nothing,
  // so it yields only a status text.
  const SoundEntry fixture = picker_entry("ext:fixture-1", "Fixture Synth", "instrument");
  // Each row pairs a target and an entry with the whole expected Choice. Built-in entries that are
  // added carry no command and are left to the sound rule. Hosted ones lose their "ext:" prefix on
  // the way out, so "ext:def" is sent as "def", while the built-in "comp" is sent unchanged.
  struct Case {
    const PickerTarget* target;
    const SoundEntry* e;
    Choice::Kind kind;
    const char* command;
    const char* args;
    const char* status;
    bool skip;
    const char* usage;
  } const cases[] = {
      {&inst, &builtin_inst, Choice::Kind::use_sound, "", "null", "", true, "builtin"},
      {&add, &builtin_fx, Choice::Kind::use_sound, "", "null", "", true, "builtin"},
      {&replace, &builtin_fx, Choice::Kind::replace, "fx_replace",
       R"({"target":"t1","plugin":"fx7","with":"comp"})", "", false, "builtin"},
      {&replace, &plug_fx, Choice::Kind::replace, "fx_replace",
       R"({"target":"t1","plugin":"fx7","with":"def"})", "", false, "hosted"},
      {&add, &plug_fx, Choice::Kind::add_plugin, "fx_add", R"({"target":"t1","type":"def"})", "", false,
       "hosted"},
      {&inst, &plug_inst, Choice::Kind::set_instrument, "track_set_instrument",
       R"({"track":"t1","type":"abc"})", "Loading Big Synth\u2026", false, "hosted"},
      {&inst, &fixture, Choice::Kind::fixture, "", "null",
       "Fixture Synth is a capture fixture, not an installed plugin.", false, ""},
  };
  for (const Case& c : cases) {
    const Choice got = app::picker::choose(*c.target, *c.e);
    // The rows share their entries, so the id alone would not tell which one failed. The trace
    // adds the mode of the target.
    SCOPED_TRACE(c.e->id + (c.target->replace ? " replacing" : c.target->effect ? " adding" : " instrument"));
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.command, c.command);
    // Both sides are compared as JSON values, so key order does not matter, and the text "null"
    // stands for a choice without arguments.
    EXPECT_EQ(got.args, nlohmann::json::parse(c.args));
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.skip_next_sound_usage, c.skip);
    EXPECT_EQ(got.usage_kind, c.usage);
  }
}

TEST(PickerChoice, ReplyTexts) {
  EXPECT_EQ(app::picker::instrument_set_text("Big Synth"),
            "Big Synth is on the track. Ctrl+Z brings the old instrument back.");
  EXPECT_EQ(app::picker::replaced_text({{"replaced", "EQ Eight"}}, "Big Verb"),
            "EQ Eight replaced with Big Verb. Ctrl+Z swaps it back.");
  // The old device's name comes from the reply. When it is not a string, or the reply is null, the
  // sentence falls back to "The effect" and still reads whole.
  EXPECT_EQ(app::picker::replaced_text({{"replaced", 3}}, "Big Verb"),
            "The effect replaced with Big Verb. Ctrl+Z swaps it back.");
  EXPECT_EQ(app::picker::replaced_text(nullptr, "X"), "The effect replaced with X. Ctrl+Z swaps it back.");
}

TEST(PickerOpen, ForTheSelectedTrack) {
  model::Project p = model::Project::new_("P", 48000);
  // The tracks are added in this order, so Vox is row 0 and Keys is row 1, the row numbers
  // expected below.
  for (auto [id, name, kind] : {std::tuple{"a", "Vox", model::TrackKind::audio},
                                std::tuple{"i", "Keys", model::TrackKind::instrument}}) {
    p.tracks.emplace_back();
    p.tracks.back().id = id;
    p.tracks.back().name = name;
    p.tracks.back().kind = kind;
  }
  using O = std::optional<std::string>;
  // The last argument is true for the effect picker. An effect can go on the audio track, while
  // the instrument picker needs an instrument track and otherwise returns no row and a status that
  // says why.
  EXPECT_EQ(app::picker::open_for_selected_track(p, O("i"), false).row, std::optional<std::size_t>(1));
  EXPECT_EQ(app::picker::open_for_selected_track(p, O("a"), true).row, std::optional<std::size_t>(0));
  const auto audio = app::picker::open_for_selected_track(p, O("a"), false);
  EXPECT_FALSE(audio.row);
  EXPECT_EQ(audio.status, "Vox is not an instrument track. New Instrument Track makes one.");
  EXPECT_EQ(app::picker::open_for_selected_track(p, std::nullopt, true).status, "Select a track first.");
  // A selection whose track no longer exists is treated like no selection.
  EXPECT_EQ(app::picker::open_for_selected_track(p, O("gone"), true).status, "Select a track first.");

  // Row 2 of 60-point rows in an area from y 100 to 700, scrolled by 20.
  EXPECT_EQ(app::picker::track_row_anchor({10, 100, 900, 700}, 2, 60, 20),
            (std::array<float, 4>{130, 260, 250, 278}));
  // Scrolled this far, the row would end at 100 + 60 - 500 = -340, well above the area. The anchor
  // is held 40 below the area's top instead, at 140, so the popup opens in view. The unscrolled
  // case above gives 100 + 3 * 60 - 20 = 260, the end of row 2.
  EXPECT_EQ(app::picker::track_row_anchor({10, 100, 900, 700}, 0, 60, 500),
            (std::array<float, 4>{130, 140, 250, 158}));
}

}  // namespace
