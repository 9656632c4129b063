// The preset store's index file and snapshot files, and browse recipes read and written.
#include "engine/presets/store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"

namespace {

namespace store = presets::store;
using nlohmann::json;

// Returns the file's whole text, white space included. A file that cannot be opened gives an empty
// string, so a missing file shows up as a failed comparison in the caller.
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream closes as the function returns, so a store opened on
// the next line reads the complete text.
void write_text(const std::filesystem::path& p, std::string_view text) {
  std::ofstream out(p);
  out << text;
}

TEST(PresetStore, IndexFileReadAndWritten) {
  // The whole text is compared, so this pins the order of the sections and that empty ones are
  // still written.
  EXPECT_EQ(store::index_text({}),
            R"({"plugins":{},"heard":{},"snapshots":[],"roots":[],"recipes":{},"browsed":{}})");
  // Each row pairs a text that must be refused with a part of the error it must give. The first
  // repeats a section name, which fails the file.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"plugins":{},"plugins":{}})", "duplicate field `plugins`"},
      {R"({"plugins":{"u":{"name":"S","version":"1"}}})", "missing field `instrument`"},
      {R"({"roots":[]} x)", ""},
  };
  for (const auto& [text, want] : bad) {
    auto r = store::read_index(text);
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().find(want), std::string::npos) << r.error();
  }
  // Sections left out come back empty, and unknown keys are passed over at the top (`extra`) as
  // well as inside a record (`other`). Whole numbers are accepted where the descriptors are
  // floats.
  auto only_roots = store::read_index(R"({"roots":["/a"],"extra":1,"heard":{"pp:1":{"desc":{"brightness":0.5,
    "centroid_hz":1,"attack_ms":1,"sustain":1,"low_end":1,"width":1,"movement":1,"noisiness":1,"pitched":1,
    "loudness_db":-3,"tail_s":0,"other":2}}}})");
  ASSERT_TRUE(only_roots) << only_roots.error();
  EXPECT_EQ(only_roots->roots, (std::vector<std::string>{"/a"}));
  EXPECT_FLOAT_EQ(only_roots->heard["pp:1"].desc.loudness_db, -3.0F);

  // A sound's tail length may be left out (0); its other descriptors may not.
  const std::string desc = R"("brightness":0.5,"centroid_hz":1,"attack_ms":1,"sustain":1,"low_end":1,)"
                           R"("width":1,"movement":1,"noisiness":1,"loudness_db":-3)";
  // The shared descriptor text has neither `pitched` nor `tail_s`, so each sound adds its own
  // ending: pp:1 gives a tail of 2, pp:2 stops after `pitched`.
  auto no_tail = store::read_index(R"({"heard":{"pp:1":{"desc":{)" + desc +
                                   R"(,"pitched":1,"tail_s":2}},)"
                                   R"("pp:2":{"desc":{)" +
                                   desc + R"(,"pitched":1}}}})");
  ASSERT_TRUE(no_tail) << no_tail.error();
  EXPECT_FLOAT_EQ(no_tail->heard["pp:1"].desc.tail_s, 2.0F);
  EXPECT_FLOAT_EQ(no_tail->heard["pp:2"].desc.tail_s, 0.0F);
  // A tail that was left out on reading is written out as 0.0. The closing brace in the searched
  // text pins `tail_s` as the last descriptor.
  EXPECT_NE(store::index_text(*no_tail).find(R"("pitched":1.0,"loudness_db":-3.0,"tail_s":0.0})"),
            std::string::npos)
      << store::index_text(*no_tail);
  auto no_pitched = store::read_index(R"({"heard":{"pp:1":{"desc":{)" + desc + "}}}}");
  ASSERT_FALSE(no_pitched);
  EXPECT_NE(no_pitched.error().find("missing field `pitched`"), std::string::npos) << no_pitched.error();

  // Snapshots write `source` and `bank` only when set.
  store::Index index;
  // The values stand in the order id, uid, plugin, name, instrument, at, source, bank. The first
  // snapshot sets neither of the last two, the second sets both.
  index.snapshots.push_back({"pp:1", "u", "Synth", "Mine", true, 5, std::nullopt, {}});
  index.snapshots.push_back({"pp:2", "u", "Synth", "Picked", true, 6, "browser", {"Bass", "Sub"}});
  // A measure that is not finite is written as null and reads back as 0: the file stays whole.
  index.heard["pp:1"].desc.width = std::nanf("");
  // An ordinary value beside the NaN, to show that one bad measure does not cost the other sounds
  // theirs.
  index.heard["pp:2"].desc.tail_s = 1.5F;
  index.plugins["u"] = {"Synth", "1", true, {}, {{"vstpreset", {true, "fine"}}}, std::nullopt, 0};
  index.plugins["u"].formats["vstpreset"].audio_db = std::numeric_limits<float>::infinity();
  const std::string text = store::index_text(index);
  // The brace right after `"at":5` is what proves that `source` and `bank` were left out.
  EXPECT_NE(text.find(R"({"id":"pp:1","uid":"u","plugin":"Synth","name":"Mine","instrument":true,"at":5})"),
            std::string::npos);
  EXPECT_NE(text.find(R"("at":6,"source":"browser","bank":["Bass","Sub"]})"), std::string::npos);
  // JSON has no way to write NaN or infinity, so both come out as null. The reader must therefore
  // accept null for these measures, or the store could not read its own file.
  EXPECT_NE(text.find(R"("width":null)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("audio_db":null)"), std::string::npos) << text;
  const auto back = store::read_index(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->snapshots.size(), 2u);
  EXPECT_FLOAT_EQ(back->heard.at("pp:1").desc.width, 0.0F);
  EXPECT_FLOAT_EQ(back->heard.at("pp:2").desc.tail_s, 1.5F);
  EXPECT_FLOAT_EQ(back->plugins.at("u").formats.at("vstpreset").audio_db, 0.0F);
}

// The limits of each field's form: what reads, what fails the whole file.
TEST(PresetStore, FieldFormsAtTheirLimits) {
  // Here the descriptor text is a complete object with its closing brace, so what `heard` appends
  // lands beside `desc`, not in it.
  const std::string desc = R"({"brightness":0.5,"centroid_hz":1,"attack_ms":1,"sustain":1,"low_end":1,)"
                           R"("width":1,"movement":1,"noisiness":1,"pitched":1,"loudness_db":-3})";
  const auto heard = [&](const std::string& ms) {
    return R"({"heard":{"pp:1":{"desc":)" + desc + ms + "}}}";
  };
  // The added fields go inside the `vstpreset` check, after `detail`, and so have to begin with a
  // comma.
  const auto check = [](const std::string& fields) {
    return R"({"plugins":{"u":{"name":"S","version":"1","instrument":true,"formats":{"vstpreset":{"ok":true,)"
           R"("detail":"d")" +
           fields + "}}}}}";
  };
  // This base leaves out `at`, which a snapshot must have; rows that should read supply it
  // themselves.
  const auto snapshot = [](const std::string& fields) {
    return R"({"snapshots":[{"id":"pp:1","uid":"u","plugin":"S","name":"N","instrument":false)" + fields +
           "}]}";
  };
  // `ms` is an unsigned 32-bit number: 4294967295 still reads, one more fails. `params_changed`
  // refuses 1e2 although it equals 100, because an exponent makes it a float in JSON. A plugin
  // record may also be an array of its fields in order: three are enough, two are too few and
  // eight too many.
  const std::pair<std::string, bool> cases[] = {
      {heard(R"(,"ms":4294967295)"), true},
      {heard(R"(,"ms":4294967296)"), false},
      {heard(R"(,"ms":-1)"), false},
      {heard(R"(,"ms":null)"), false},
      {heard(""), true},
      {check(R"(,"params_changed":-1)"), false},
      {check(R"(,"params_changed":1.5)"), false},
      {check(R"(,"params_changed":1e2)"), false},
      {check(R"(,"audio_db":3)"), true},
      {check(""), true},
      {snapshot(""), false},
      {snapshot(R"(,"at":7,"source":null)"), true},
      {snapshot(R"(,"at":7,"bank":null)"), false},
      {R"({"plugins":{"u":["S","1",true]}})", true},
      {R"({"plugins":{"u":["S","1"]}})", false},
      {R"({"plugins":{"u":["S","1",true,[],{},null,0,1]}})", false},
      {R"({"plugins":{"u":{"name":"S","version":"1","instrument":true,"name":"T"}}})", false},
  };
  for (const auto& [text, reads] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(store::read_index(text).ok(), reads);
  }

  // Defaults of a plugin record left short, and `skipped` written back as null.
  const auto rec = store::read_index(R"({"plugins":{"u":{"name":"S","version":"1","instrument":false}}})");
  ASSERT_TRUE(rec) << rec.error();
  const store::PluginRec& r = rec->plugins.at("u");
  EXPECT_EQ(r.at, 0u);
  EXPECT_TRUE(r.programs.empty());
  EXPECT_TRUE(r.formats.empty());
  EXPECT_FALSE(r.skipped);
  // Unlike a snapshot's `source`, an unset `skipped` keeps its key and is written as null.
  EXPECT_NE(store::index_text(*rec).find(R"("formats":{},"skipped":null,"at":0})"), std::string::npos)
      << store::index_text(*rec);

  // A key twice inside a map: the later entry stands. A snapshot's null source is no source.
  const auto twice = store::read_index(R"({"heard":{"pp:1":{"desc":)" + desc + R"(,"ms":1},"pp:1":{"desc":)" +
                                       desc + R"(,"ms":2}}})");
  ASSERT_TRUE(twice) << twice.error();
  // Only keys of a map may repeat, as the sound ids do here. A repeated field of a record, such as
  // `name` in the table above, fails the file.
  EXPECT_EQ(twice->heard.at("pp:1").ms, 2u);
  const auto nulled = store::read_index(snapshot(R"(,"at":7,"source":null,"bank":[])"));
  ASSERT_TRUE(nulled) << nulled.error();
  EXPECT_FALSE(nulled->snapshots.at(0).source);
  // Recipes write a `source` too, so searching the whole text for that word works only because
  // this index holds no recipes.
  const std::string written = store::index_text(*nulled);
  EXPECT_EQ(written.find("source"), std::string::npos) << written;
  EXPECT_EQ(written.find("bank"), std::string::npos) << written;
}

TEST(PresetStore, OpenSaveAndSnapshots) {
  test_support::TempDir dir("preset-store");
  // Must be written before `open`, which reads it. The repeated section makes it a file that does
  // not read.
  write_text(dir / "index.json", R"({"plugins":{},"plugins":{}})");
  store::Store s;
  s.index.roots = {"/kept"};
  s.open(dir.path());
  EXPECT_EQ(s.index.roots, (std::vector<std::string>{"/kept"}));  // a damaged file keeps what was held
  EXPECT_TRUE(std::filesystem::is_directory(dir / "snapshots"));

  const std::vector<std::uint8_t> state = {1, 2, 3};
  store::Snapshot snap{"pp:00000000000a", "u", "Synth", "Mine", false, 1, std::nullopt, {}};
  ASSERT_TRUE(s.save_snapshot(snap, state));
  // Saving an id a second time must not add a second record, hence the count of 1 below.
  ASSERT_TRUE(s.save_snapshot(snap, state));
  EXPECT_EQ(s.index.snapshots.size(), 1U);
  // The file is named after the part of the id behind `pp:`.
  EXPECT_TRUE(std::filesystem::exists(dir / "snapshots" / "00000000000a.state"));
  EXPECT_EQ(*s.load_snapshot(snap.id), state);
  // Nothing here saves the index explicitly, so a second store that reads the same index proves
  // `save_snapshot` wrote it. That also replaced the damaged file, with the kept roots in it.
  store::Store reread;
  reread.open(dir.path());
  EXPECT_EQ(reread.index, s.index);
  EXPECT_EQ(read_text(dir / "index.json"), store::index_text(s.index));
  // Deleting a snapshot must take its heard entry along, so one is put there first.
  s.index.heard[snap.id] = {};
  EXPECT_TRUE(s.delete_snapshot(snap.id));
  EXPECT_FALSE(s.delete_snapshot(snap.id));
  EXPECT_TRUE(s.index.heard.empty());
  // The id is well formed but its file is gone, which gives a different error from the malformed
  // ids below.
  EXPECT_EQ(s.load_snapshot(snap.id).error(), "the snapshot's saved state is missing");

  // An id that would reach outside the snapshots folder touches no file there or above.
  write_text(dir / "outside.state", "kept");
  for (const char* bad : {"pp:../outside", "pp:..", "pp:a/b", "pp:"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(s.delete_snapshot(bad));
    EXPECT_EQ(s.load_snapshot(bad).error(), "no such snapshot");
    // Only the id differs from the snapshot that saved before, so the refusal can come from
    // nothing else.
    store::Snapshot odd = snap;
    odd.id = bad;
    EXPECT_FALSE(s.save_snapshot(odd, state));
  }
  EXPECT_EQ(read_text(dir / "outside.state"), "kept");
  EXPECT_TRUE(s.index.snapshots.empty());

  // Without a directory the state stays in memory.
  store::Store memory;
  ASSERT_TRUE(memory.save_snapshot(snap, state));
  EXPECT_EQ(*memory.load_snapshot(snap.id), state);
  EXPECT_EQ(memory.load_snapshot("pp:other").error(), "no such snapshot");
  // Once the store has a directory, saving the same id again loads the new state, not the
  // copy kept in memory before.
  test_support::TempDir later("preset-store-later");
  memory.open(later.path());
  const std::vector<std::uint8_t> newer = {4, 5};
  ASSERT_TRUE(memory.save_snapshot(snap, newer));
  EXPECT_EQ(*memory.load_snapshot(snap.id), newer);

  // A record of another version gives no verdict, and plugin_rec starts it afresh.
  store::PluginRec& rec = s.plugin_rec("u", "Synth", "1.2", true);
  rec.formats["fxp"] = {true, "loads"};
  EXPECT_EQ(s.check_of("u", "1.2", "fxp"), true);
  EXPECT_FALSE(s.check_of("u", "1.3", "fxp"));
  EXPECT_FALSE(s.check_of("u", "1.2", "nksf"));
  EXPECT_TRUE(s.plugin_rec("u", "Synth", "1.3", true).formats.empty());
}

TEST(BrowseRecipes, ReadAndWritten) {
  auto empty = presets::browse::recipe_from_json(json::object());
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, presets::browse::Recipe{});
  // The default is -6, not 0, so a recipe that leaves the field out differs from one that sets it
  // to zero.
  EXPECT_FLOAT_EQ(empty->page_lines, -6.0F);
  // A null `open` counts as unset, and a rectangle may be given as an array in the order x, y, w,
  // h.
  auto r = presets::browse::recipe_from_json(
      json::parse(R"({"open":null,"page_lines":3,"list":[0.1,0.2,0.3,0.4]})"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->open);
  EXPECT_FLOAT_EQ(r->page_lines, 3.0F);
  EXPECT_EQ(r->list, (presets::browse::Rect{0.1F, 0.2F, 0.3F, 0.4F}));
  for (const char* bad : {R"({"list":{"x":0,"y":0,"w":1}})", R"({"at":-5})", R"({"at":1.5})"})
    EXPECT_FALSE(presets::browse::recipe_from_json(json::parse(bad))) << bad;
  EXPECT_NE(
      presets::browse::recipe_from_json(json::parse(R"({"list":{"x":0,"y":0,"w":1}})")).error().find("`h`"),
      std::string::npos);

  store::Index index;
  presets::browse::Recipe only_list;
  only_list.list = presets::browse::Rect{0, 0, 1, 1};
  index.recipes["u"] = only_list;
  // Empty `plugin` and `version` are written all the same, while the unset `open` leaves no key.
  EXPECT_NE(
      store::index_text(index).find(
          R"("u":{"plugin":"","version":"","list":{"x":0.0,"y":0.0,"w":1.0,"h":1.0},"page_lines":-6.0,"double_click":false,"source":"","at":0})"),
      std::string::npos)
      << store::index_text(index);

  // Whole index files: one record that fails fails the file.
  struct Case {
    const char* text;
    bool reads;
  };
  // A rectangle array needs exactly four numbers: three and five both fail. A browsed record needs
  // its `names`, but an entry there needs only its `name`.
  for (const Case& c : std::vector<Case>{
           {R"({"recipes":{"u":{"list":[0.1,0.2,0.5,0.6]}}})", true},
           {R"({"recipes":{"u":{"list":[0.1,0.2,0.5]}}})", false},
           {R"({"recipes":{"u":{"list":[0.1,0.2,0.5,0.6,0.7]}}})", false},
           {R"({"recipes":{"u":{"open":{"x":0.5}}}})", false},
           {R"({"browsed":{"u":{"plugin":"S","version":"1"}}})", false},
           {R"({"browsed":{"u":{"plugin":"S","version":"1","names":[{"name":"Pad"}]}}})", true},
       }) {
    EXPECT_EQ(static_cast<bool>(store::read_index(c.text)), c.reads) << c.text;
  }
  auto read = store::read_index(
      R"({"recipes":{"u":{"Page_Lines":2,"page-lines":3}},"browsed":{"u":{"plugin":"S","version":"1","names":[{"name":"Pad"}]}}})");
  ASSERT_TRUE(read) << read.error();
  // Field names must match exactly. `Page_Lines` and `page-lines` are passed over as unknown keys,
  // so the default stays.
  EXPECT_FLOAT_EQ(read->recipes.at("u").page_lines, -6.0F);
  const store::Browsed& browsed = read->browsed.at("u");
  EXPECT_EQ(browsed, (store::Browsed{"S", "1", {presets::browse::Named{"Pad", {}, 0}}, false, 0, 0}));
}

}  // namespace
