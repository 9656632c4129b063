// The catalogue, lookups, sound_list, favourites, sound folders and the command schemas.

#include "engine/sounds/catalog.h"

#include <fstream>
#include <sstream>

#include "engine/catalog/command_spec.h"
#include "engine/dsp/breaker/state.h"
#include "engine/sounds/dispatch.h"
#include "engine/sounds/presets.h"
#include "engine/util/unicode.h"
#include "tests/engine/dsp/breaker/kit_fixture.h"
#include "tests/engine/sounds/fixture.h"

namespace soundtest {
namespace {

using Catalog = SoundTest;

// The fixture turns the online library off and empties the favourites and sound folders before the
// engine is made, so the positions and counts below do not depend on what a user has saved.
TEST_F(Catalog, IdsAreStableAndInSourceOrder) {
  const std::vector<sounds::Item> a = sounds::catalog(*engine);
  const std::vector<sounds::Item> b = sounds::catalog(*engine);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].id, b[i].id);
  // Gives the position as a signed number so that -1 can stand for "not listed". The checks that
  // use the result as an index into the list need the id to be present.
  auto index_of = [&](std::string_view id) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].id == id) return static_cast<long>(i);
    }
    return -1L;
  };
  // Sources in order: instruments, kits, Tide and Videz presets, synth presets, patterns, chains,
  // effects.
  EXPECT_EQ(a.front().id, "inst:synth");
  EXPECT_LT(index_of("inst:click"), index_of("kit:Studio"));
  EXPECT_LT(index_of("kit:Dusty"), index_of("preset:tide:Electric Piano"));
  EXPECT_LT(index_of("preset:tide:Electric Piano"), index_of("preset:videz:Rubber Funk"));
  EXPECT_LT(index_of("preset:videz:Rubber Funk"), index_of("preset:synth:Soft Keys"));
  const sounds::Item& funk = a[index_of("preset:videz:Rubber Funk")];
  EXPECT_EQ(funk.category, "Videz Bass");
  EXPECT_EQ(funk.kind, "preset");
  EXPECT_TRUE(funk.tags.starts_with("videz analog ")) << funk.tags;
  EXPECT_TRUE(funk.previewable);
  EXPECT_LT(index_of("preset:synth:Bright Lead"), index_of("pattern:Backbeat"));
  EXPECT_LT(index_of("pattern:Ballad"), index_of("chain:Vocal Chain"));
  EXPECT_LT(index_of("chain:Loud Master"), index_of("fx:eq"));
  // Effect presets are not gathered at the end: each follows its own effect, so the first EQ
  // preset stands directly after the EQ entry.
  EXPECT_EQ(index_of("fxpreset:eq:Vocal Clarity"), index_of("fx:eq") + 1);
  EXPECT_EQ(index_of("fxpreset:chop:Stutter Chops"), -1);
  const sounds::Item& vc = a[index_of("fxpreset:eq:Vocal Clarity")];
  EXPECT_EQ(vc.category, "EQ");
  EXPECT_EQ(vc.kind, "effect_preset");
  EXPECT_FALSE(vc.previewable);
  EXPECT_EQ(a[index_of("pattern:Four on the Floor")].category, "Drum Patterns");
  EXPECT_EQ(a[index_of("preset:synth:Soft Keys")].category, "Keys");
  EXPECT_EQ(a[index_of("kit:Deep")].name, "Deep Kit");
  // The flanger's about ends at the decimal point of its first number.
  const std::string& flanger = a[index_of("fx:flanger")].about;
  EXPECT_EQ(flanger.find('.'), std::string::npos);
  EXPECT_EQ(std::count_if(a.begin(), a.end(), [](const sounds::Item& i) { return i.kind == "chain"; }), 20);
  // The catalogue lists 132 of the 139 effect presets. The other seven are still in fx_presets(),
  // so the two counts are checked apart.
  EXPECT_EQ(
      std::count_if(a.begin(), a.end(), [](const sounds::Item& i) { return i.kind == "effect_preset"; }),
      139 - 7);
  EXPECT_EQ(sounds::fx_presets().size(), 139u);
  // Every chain step that names a preset carries exactly that preset's values.
  for (const sounds::Chain& c : sounds::chains()) {
    for (const sounds::ChainStep& s : c.steps) {
      // A step without a preset name has nothing to be compared with.
      if (s.preset.empty()) continue;
      const sounds::FxPreset* p = sounds::fx_preset(s.type, s.preset);
      ASSERT_NE(p, nullptr) << c.name << ": " << s.preset;
      // This compares addresses, not numbers: the step must refer to the preset's own storage, and
      // an equal copy of the values would fail.
      EXPECT_EQ(p->values.data(), s.values.data()) << s.preset;
    }
  }
}

TEST_F(Catalog, InstalledBreakerKitsAreListedAndPlayOnTracks) {
  // The extra text is a run of JSON members with a leading comma. Its tags and about text come
  // back in the catalogue entry checked below.
  breaker_test::write_test_kit(dir / "kits/test-kit",
                               R"(, "tags": ["dry", "tight"], "about": "A small test kit.")");
  // set_env replaces the engine with a new one, so whatever a test needs in the project has to be
  // made after this call.
  set_env("TEMBRIX_KITS_DIR", (dir / "kits").c_str());
  const std::vector<sounds::Item> all = sounds::catalog(*engine);
  std::size_t at = 0;
  while (at < all.size() && all[at].id != "breaker:test-kit") ++at;
  // The scan stops at all.size() when the kit is not found, so the test must end here before the
  // entry and its neighbours are read.
  ASSERT_LT(at, all.size());
  // After the built-in instruments, before the built-in kits.
  EXPECT_EQ(all[at - 1].id, "inst:click");
  EXPECT_TRUE(all[at + 1].id.starts_with("kit:")) << all[at + 1].id;
  EXPECT_EQ(all[at].name, "Test Kit");
  EXPECT_EQ(all[at].category, "Drum Kits");
  // Three fixed words come first, then the kit's own tags in their given order, parted by blanks.
  EXPECT_EQ(all[at].tags, "breaker sampled acoustic dry tight");
  EXPECT_EQ(all[at].about, "A small test kit.");
  EXPECT_EQ(all[at].kind, "kit");
  EXPECT_TRUE(all[at].previewable);
  // Putting it on a track makes a Breaker playing that kit, named after it.
  const json made = ok("track_create", {{"type", "instrument"}, {"sound", "breaker:test-kit"}});
  EXPECT_EQ(made["instrument"], "Test Kit");
  const model::Project p = project();
  const model::Plugin& dev = *p.track(made["id"].get<std::string>())->instrument;
  EXPECT_EQ(dev.type, "breaker");
  // The device type is the same for whichever kit is loaded; which one it plays is kept in the
  // plugin's state text, so that has to be parsed.
  EXPECT_EQ(dsp::breaker::state::State::parse(dev.state).kit_id, "test-kit");
  engine.reset();  // its threads read the environment
  // SetUp does not set this variable, so it would otherwise go on pointing later tests in this
  // process at a temporary folder of this one.
  unsetenv("TEMBRIX_KITS_DIR");
}

TEST_F(Catalog, InstalledKitWithoutTagsKeepsTheBlankBeforeThem) {
  breaker_test::write_test_kit(dir / "bare-kits/test-kit");
  set_env("TEMBRIX_KITS_DIR", (dir / "bare-kits").c_str());
  const std::vector<sounds::Item> all = sounds::catalog(*engine);
  const auto kit =
      std::find_if(all.begin(), all.end(), [](const sounds::Item& i) { return i.id == "breaker:test-kit"; });
  ASSERT_NE(kit, all.end());
  // The blank that would part the fixed words from the kit's tags is written even when no tags
  // follow, so the text ends in it.
  EXPECT_EQ(kit->tags, "breaker sampled acoustic ");
  engine.reset();
  unsetenv("TEMBRIX_KITS_DIR");
}

TEST_F(Catalog, SoundFolderStoredWithATrailingSlashNamesItsFiles) {
  // A hand-edited sounds.json may keep the "/" that sound_folders would have taken off.
  std::filesystem::create_directories(dir / "Loops" / "Sub");
  write_tone(dir / "Loops" / "top.wav", 0.1);
  write_tone(dir / "Loops" / "Sub" / "deep.wav", 0.1);
  // A path ending in "/" has an empty filename(), so taking the category from that alone would
  // give files at the top no category instead of "Loops".
  const std::filesystem::path root = (dir / "Loops").string() + "/";
  std::vector<sounds::Item> list;
  sounds::scan_folder(root, 0, root, list, 0);
  std::map<std::string, std::string> category;
  // Keying by name makes the check independent of the order in which the directory is read.
  for (const sounds::Item& i : list) category[i.name] = i.category;
  EXPECT_EQ(category, (std::map<std::string, std::string>{{"deep", "Sub"}, {"top", "Loops"}}));
}

TEST_F(Catalog, FindByIdPathNameAndWords) {
  struct Case {
    std::string query;
    std::string id;
  };
  // Each query reaches its entry by a different route. "Deep" is not the whole name, which is
  // "Deep Kit", but it is what follows the colon in the id. "warm slow pad" has a word that the
  // name "Warm Pad" lacks, so the match has to look at more than the name.
  const Case cases[] = {
      {"chain:Vocal Chain", "chain:Vocal Chain"},
      {"  vocal CHAIN ", "chain:Vocal Chain"},  // a name in another case, blanks around
      {"compressor", "fx:compressor"},          // name before any word match
      {"four on the floor", "pattern:Four on the Floor"},
      {"inst:derazir", "inst:videz"},                        // the former name
      {"preset:tide:Moog Bass", "preset:tide:Ladder Bass"},  // a renamed preset
      {"preset:videz:Videz Organ", "preset:videz:Hearth Organ"},
      {"warm slow pad", "preset:tide:Warm Pad"},  // words
      {"Deep", "kit:Deep"},                       // id tail
  };
  for (const Case& c : cases) {
    auto found = sounds::find(*engine, c.query);
    ASSERT_TRUE(found.ok()) << c.query << ": " << found.error();
    EXPECT_EQ(found->id, c.id) << c.query;
  }
  // A file path (any extension) resolves to a file entry with "~/" expanded; a folder does not.
  write_file(dir / "notes.txt", "hello");
  // "~/" is expanded from HOME, so pointing HOME at the temporary folder makes "~/notes.txt" name
  // the file just written.
  set_env("HOME", dir.path().c_str());
  auto file = sounds::find(*engine, "file:~/notes.txt");
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file->id, "file:" + (dir / "notes.txt").string());
  EXPECT_EQ(file->name, "notes");
  // The file holds only the word "hello", so the kind comes from its being a file and not from its
  // contents.
  EXPECT_EQ(file->kind, "audio");
  EXPECT_FALSE(sounds::find(*engine, dir.path().string()).ok());
  for (std::string q : {"", "   ", "zzzz qqqq"}) {
    auto missing = sounds::find(*engine, q);
    ASSERT_FALSE(missing.ok());
    // The message quotes the query as it was given: three blanks stay three blanks between the
    // quotes.
    EXPECT_EQ(missing.error(),
              "no sound '" + q +
                  "' in the library — sound_list shows what there is (try a query like \"pad\", "
                  "\"vocal\", \"kit\")");
  }
}

TEST_F(Catalog, SoundListFilters) {
  const json all = ok("sound_list");
  // Without a limit 200 entries come back, while count covers every match, which is why it can be
  // over 400 here.
  EXPECT_EQ(all["items"].size(), 200u);
  EXPECT_GT(all["count"].get<std::size_t>(), 400u);
  EXPECT_EQ(all["library"]["enabled"], false);
  const json one = ok("sound_list", {{"limit", 0}, {"kind", "chain"}});
  // A limit of 0 is raised to 1, and count still gives all 20 chains.
  EXPECT_EQ(one["items"].size(), 1u);
  EXPECT_EQ(one["count"], 20);
  EXPECT_EQ(one["categories"], json::array({"Chains"}));
  // A fractional limit is cut, not rounded: 3.7 gives three entries.
  EXPECT_EQ(ok("sound_list", {{"limit", 3.7}})["items"].size(), 3u);
  const json words = ok("sound_list", {{"query", "VOCAL    CHAIN"}, {"kind", "chain"}});
  EXPECT_GT(words["count"].get<int>(), 5);
  for (const json& i : words["items"]) EXPECT_EQ(i["kind"], "chain");
  // Any Unicode white space separates words, as in the window's search field.
  for (const char* query : {"vocal\u00a0chain", "VOCAL\u3000 CHAIN", "vocal\u2009chain"})
    EXPECT_EQ(ok("sound_list", {{"query", query}, {"kind", "chain"}})["count"], words["count"]) << query;
  const json none = ok("sound_list", {{"favorites", true}});
  EXPECT_EQ(none["count"], 0);
  EXPECT_TRUE(none["categories"].empty());
  // The kind of a plugin preset counts as two words.
  EXPECT_EQ(ok("sound_list", {{"query", "effect preset clarity"}, {"limit", 1}})["items"][0]["id"],
            "fxpreset:eq:Vocal Clarity");
}

TEST_F(Catalog, QueriesFindExactlyTheEntriesWhoseTextsHoldEveryWord) {
  // sound_list skips entries by the byte pairs of their texts before reading them: its counts
  // must be those of the plain word match over the whole catalogue.
  const std::vector<sounds::Item> all = sounds::catalog(*engine);
  // These include the edges of a test on byte pairs: "a" and "-" are one byte long and hold no
  // pair, "Ö" is a single letter of two bytes in UTF-8, and two blanks give no word at all.
  for (const char* query : {"a", "pad", "warm pad", "kit drums", "Ö", "fx preset", "  ", "zq", "e.", "-"}) {
    std::vector<std::string> words;
    // The words are lowered before they are split, so matches() gets them in lower case.
    std::istringstream in{util::unicode_lower(query)};
    for (std::string w; in >> w;) words.push_back(w);
    const auto expected =
        std::count_if(all.begin(), all.end(), [&](const auto& i) { return i.matches(words); });
    // Only count is compared, and it does not depend on the limit, so one returned entry is
    // enough.
    EXPECT_EQ(ok("sound_list", {{"query", query}, {"limit", 1}})["count"], expected) << query;
  }
}

// The stages build on each other: the favourites and folders set first are what the saved file is
// checked for, and the reloads at the end overwrite that same file.
TEST_F(Catalog, FavouritesAndFoldersPersist) {
  const std::filesystem::path file = dir / "settings" / "sounds.json";
  sounds::load_favorites(file);  // the program's start-up
  EXPECT_EQ(ok("sound_favorite", {{"id", "kit:Deep"}}), json({{"id", "kit:Deep"}, {"favorite", true}}));
  ok("sound_favorite", {{"id", "chain:Vocal Chain"}});
  ok("sound_favorite", {{"id", "kit:Deep"}});  // moves to the end
  EXPECT_EQ(ok("sound_favorite", {{"id", "preset:derazir:X"}})["id"], "preset:videz:X");
  // The former name was stored in its current form, so the current id is the one that takes it off
  // again. Two favourites remain.
  ok("sound_favorite", {{"id", "preset:videz:X"}, {"on", false}});
  // An id that is not text gets the same answer as no id.
  EXPECT_EQ(err("sound_favorite", {{"id", 3}}), "missing 'id'");
  const json favs = ok("sound_list", {{"favorites", true}});
  ASSERT_EQ(favs["count"], 2);
  EXPECT_EQ(favs["items"][0]["favorite"], true);

  std::filesystem::create_directories(dir / "Samples" / "Drums" / "Kicks");
  write_tone(dir / "Samples" / "Kick.WAV", 0.1);
  write_tone(dir / "Samples" / "loop.final.aiff.wav", 0.1);
  write_tone(dir / "Samples" / "Drums" / "Kicks" / "k1.wav", 0.1);
  // A leading dot hides a file, and a folder with one hides everything in it: neither this file
  // nor x.wav below may be listed.
  write_tone(dir / "Samples" / ".hidden.wav", 0.1);
  write_tone(dir / "Samples" / ".cache" / "x.wav", 0.1);
  write_file(dir / "Samples" / "readme.txt", "not audio");
  // Four folders down is the deepest level still scanned; five.wav, one level further, must be
  // left out.
  write_tone(dir / "Samples" / "a" / "b" / "c" / "d" / "four.wav", 0.1);
  write_tone(dir / "Samples" / "a" / "b" / "c" / "d" / "e" / "five.wav", 0.1);
  const std::string samples = (dir / "Samples").string();
  EXPECT_EQ(err("sound_folders", {{"folders", {samples, (dir / "missing").string()}}}),
            "'" + (dir / "missing").string() + "' is not a folder");
  // Called without folders, the command only reports. The valid folder named beside the missing
  // one was not kept, so a refused call changes nothing.
  EXPECT_EQ(ok("sound_folders")["folders"], json::array());
  // The repeated folder is stored once and the number is dropped without an error.
  EXPECT_EQ(ok("sound_folders", {{"folders", {samples, samples, 7}}})["folders"], json::array({samples}));
  const json audio = ok("sound_list", {{"kind", "audio"}});
  std::map<std::string, std::string> seen;
  for (const json& i : audio["items"]) seen[i["name"]] = i["category"];
  // Of the eight files written, four are left out: the two hidden ones, the text file and the one
  // that lies too deep.
  EXPECT_EQ(seen.size(), 4u) << audio.dump();
  EXPECT_EQ(seen["Kick"], "Samples");
  // Only the last extension is taken off, so the ".aiff" inside the name stays.
  EXPECT_EQ(seen["loop.final.aiff"], "Samples");
  // A file in a subfolder takes its path below the sound folder as category; one at the top takes
  // the folder's own name.
  EXPECT_EQ(seen["k1"], "Drums/Kicks");
  EXPECT_EQ(seen["four"], "a/b/c/d");
  // count() is used because seen["five"] would insert the missing name.
  EXPECT_EQ(seen.count("five"), 0u);

  // The file holds exactly both lists, keys in order, two-space indent.
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const json saved = json::parse(text.str());
  EXPECT_EQ(saved["favorites"], json::array({"chain:Vocal Chain", "kit:Deep"}));
  EXPECT_EQ(saved["folders"], json::array({samples}));
  // Parsing drops the layout, so key order and indent are checked on the raw text.
  EXPECT_NE(text.str().find("{\n  \"favorites\": [\n    \"chain:Vocal Chain\""), std::string::npos)
      << text.str();

  // Loading again: other keys ignored, texts only, former names mapped; broken JSON keeps the lists.
  write_file(file, R"({"favorites": ["a", 5, "inst:derazir"], "folders": ["/x"], "other": 1})");
  sounds::load_favorites(file);
  EXPECT_EQ(sounds::favorites_copy(), (std::vector<std::string>{"a", "inst:videz"}));
  write_file(file, "{broken");
  sounds::load_favorites(file);
  EXPECT_EQ(sounds::folders_copy(), std::vector<std::string>{"/x"});
  // Unlike broken text, this is valid JSON, so the load goes through. It holds neither list, and
  // both end up empty.
  write_file(file, "[]");
  sounds::load_favorites(file);
  EXPECT_TRUE(sounds::favorites_copy().empty());
  EXPECT_TRUE(sounds::folders_copy().empty());
}

TEST(SoundFavourites, SavedIdsAreBroughtToTheirCurrentForm) {
  // Ids the legacy table knows take their current form; any other id stays, in place.
  const std::vector<std::string> saved = {"kit:Deep",          "inst:derazir", "preset:derazir:Videz Organ",
                                          "preset:videz:Lead", "inst:derazir", "",
                                          "preset:derazir:X"};
  // "preset:derazir:Videz Organ" changes twice over, in its device part and in its preset name,
  // while "preset:derazir:X" changes only in the first. The repeated "inst:derazir" gives two
  // equal entries: duplicates are not merged here.
  const std::vector<std::string> want = {"kit:Deep",          "inst:videz", "preset:videz:Hearth Organ",
                                         "preset:videz:Lead", "inst:videz", "",
                                         "preset:videz:X"};
  EXPECT_EQ(sounds::migrate_favorite_ids(saved), want);
  EXPECT_TRUE(sounds::migrate_favorite_ids({}).empty());
}

TEST(SoundSpecs, TwelveCommandsWithClosedSchemas) {
  const auto list = commands::specs_of(commands::sounds::command_list());
  const std::vector<std::string> names = {
      "plugins_status", "fx_replace",    "sound_list",   "sound_add",  "sound_preview", "sound_preview_stop",
      "sound_favorite", "sound_folders", "track_create", "record_now", "pattern_set",   "pattern_get"};
  ASSERT_EQ(list.size(), names.size());
  // Read-only does not mean without effect: sound_favorite and sound_folders are marked so
  // although they change the saved preferences.
  const std::set<std::string> read_only = {"plugins_status",     "sound_list",     "sound_preview",
                                           "sound_preview_stop", "sound_favorite", "sound_folders",
                                           "pattern_get"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(list[i].name, names[i]);
    EXPECT_EQ(list[i].read_only, read_only.count(names[i]) > 0) << names[i];
    EXPECT_TRUE(list[i].schema["required"].is_array());
    EXPECT_EQ(list[i].schema["additionalProperties"], false);
  }
  // The fixed indexes below follow the order of names: 0 is plugins_status, 2 sound_list, 3
  // sound_add and 10 pattern_set. Moving a command means changing them too.
  EXPECT_TRUE(list[0].schema["properties"].empty());
  EXPECT_EQ(list[3].schema["properties"]["pad"]["type"], json::array({"integer", "string"}));
  // In JSON Schema a property without a "type" accepts a value of any type.
  EXPECT_FALSE(list[10].schema["properties"]["lanes"]["items"]["properties"]["steps"].contains("type"));
  EXPECT_EQ(list[2].schema["properties"]["kind"]["enum"].size(), 12u);
  EXPECT_EQ(list, commands::specs_of(commands::sounds::command_list()));
  // The program's catalogue serves them.
  const auto all = setup::new_engine(48000)->services().commands->specs();
  EXPECT_EQ(std::count_if(all.begin(), all.end(),
                          [](const commands::CmdSpec& s) { return s.name == "track_create"; }),
            1);
}

TEST_F(Catalog, VidezPresetsAddAndAudition) {
  ok("sound_add", {{"id", "preset:videz:Rubber Funk"}});
  const model::Project p = project();
  ASSERT_EQ(p.tracks.size(), 1u);
  ASSERT_TRUE(p.tracks[0].instrument);
  EXPECT_EQ(p.tracks[0].instrument->type, "videz");
  const json heard = ok("sound_preview", {{"id", "preset:videz:Rubber Funk"}});
  // The two bounds ask for a preview that is neither close to silence nor at full scale, without
  // fixing its exact level.
  EXPECT_GT(heard["peak_db"].get<double>(), -40.0) << heard;
  EXPECT_LT(heard["peak_db"].get<double>(), 0.0) << heard;
}

}  // namespace
}  // namespace soundtest
