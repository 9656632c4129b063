// The Salvage crate (installing, downloading, reading and finding records) and the
// salvage_crate and salvage commands, on a crate generated for the test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "engine/content/crate.h"
#include "engine/engine/record_forms.h"
#include "engine/export/mp3_encoder.h"
#include "engine/modules/chop/chop_cmds.h"
#include "tests/engine/commands/harness.h"
#include "tests/engine/modules/chop/crate_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class Salvage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!export_::mp3_available()) GTEST_SKIP() << "no LAME library to make the crate's records";
    setenv("TEMBRIX_SALVAGE_DIR", (tmp / "Salvage").c_str(), 1);
    setenv("TEMBRIX_CHOPS_DIR", (tmp / "Chops").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TEMBRIX_SALVAGE_DIR");
    unsetenv("TEMBRIX_CHOPS_DIR");
  }
  fs::path crate() const { return tmp / "Salvage"; }
  util::Result<std::uint64_t> install(const std::vector<breaker_test::ZipItem>& items) {
    const fs::path zip = tmp / "upload.zip";
    crate_test::write_file(zip, breaker_test::make_zip(items));
    return dsp::salvage::install_into(zip, crate());
  }
  // ASSERT_EQ returns from this helper alone, so a failed install is recorded but the calling test
  // goes on.
  void install_crate() { ASSERT_EQ(install(crate_test::crate_items()).value(), 3u); }

  test_support::TempDir tmp{"tembrix-salvage"};
};

TEST_F(Salvage, ArchivesInstallOnlyWhatBelongsInTheCrate) {
  std::vector<breaker_test::ZipItem> items = crate_test::crate_items();
  // Each name breaks a rule for crate files: a nested folder, a capital in the folder name,
  // another extension, a path leading out, a backslash, a file outside the known folders.
  for (const char* name : {"records/a/b.mp3", "Records/x.mp3", "records/x.wav", "../records/x.mp3",
                           "records\\x.mp3", "notes.txt"})
    items.push_back({name, "x"});
  // A leading "./" is dropped and the entry is installed. Its content is a single letter, so
  // records are not decoded on the way in, and the count returned stays 3 because it follows the
  // catalogue, not the files.
  items.push_back({"./records/dot.mp3", "x"});
  ASSERT_EQ(install(items).value(), 3u);
  EXPECT_TRUE(fs::exists(crate() / "records" / "dot.mp3"));
  EXPECT_TRUE(fs::exists(crate() / "covers" / "003-funk.jpg"));
  for (const char* gone : {"records/a", "Records", "records/x.wav", "x.mp3", "records\\x.mp3", "notes.txt",
                           "records/003-funk.part"})
    EXPECT_FALSE(fs::exists(crate() / gone)) << gone;
  // The crate is tmp/Salvage, so "../records/x.mp3" taken literally would have landed here.
  EXPECT_FALSE(fs::exists(tmp / "records"));
  EXPECT_EQ(dsp::salvage::crate_records()->size(), 3u);
}

TEST_F(Salvage, ArchiveFaultsKeepTheInstalledCatalogue) {
  install_crate();
  const std::string before = [&] {
    std::ifstream in(crate() / "catalog.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  json broken = crate_test::catalog_json();
  broken[0].erase("era");
  json unsafe = crate_test::catalog_json();
  unsafe[1]["file"] = "../../outside.mp3";
  struct Case {
    std::vector<breaker_test::ZipItem> items;
    std::string error;
  };
  const std::string mp3 = "not really audio";
  // Two cases share the empty error from opposite sides: a valid catalogue with no record file,
  // and a record file with an empty catalogue. The broken ones lack a required field or name a
  // file outside the crate.
  const Case cases[] = {
      {{{"records/a.mp3", mp3}}, "this archive has no catalog.json"},
      {{{"catalog.json", crate_test::catalog_json().dump()}, {"readme.txt", "x"}},
       "the crate archive is empty"},
      {{{"catalog.json", "[]"}, {"records/a.mp3", mp3}}, "the crate archive is empty"},
      {{{"catalog.json", broken.dump()}, {"records/a.mp3", mp3}}, "the crate's catalog is broken: "},
      {{{"catalog.json", unsafe.dump()}, {"records/a.mp3", mp3}}, "the crate's catalog is broken: "},
  };
  for (const Case& c : cases) {
    const auto r = install(c.items);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
  }
  // A record that cannot be written is named by its final path, not by the .part it goes to.
  fs::create_directories(crate() / "records" / "a.part");
  // A directory already holds the .part name, so the file cannot be opened for writing, and the
  // failure does not depend on the permissions of the user running the tests.
  const auto unwritable =
      install({{"catalog.json", crate_test::catalog_json().dump()}, {"records/a.mp3", mp3}});
  ASSERT_FALSE(unwritable.ok());
  EXPECT_TRUE(
      unwritable.error().starts_with("cannot write " + (crate() / "records" / "a.mp3").string() + ": "))
      << unwritable.error();
  const fs::path zip = tmp / "bad.zip";
  crate_test::write_file(zip, "PK not a zip at all");
  EXPECT_FALSE(dsp::salvage::install_into(zip, crate()).ok());
  // Comparing the bytes after the whole series shows that no failed install replaced the
  // catalogue, not even the one that failed while writing a record.
  std::ifstream in(crate() / "catalog.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  EXPECT_EQ(dsp::salvage::crate_records()->size(), 3u);
}

// The catalogue as crates write it: optional label and vocals, records as objects or as arrays
// of their thirteen values, and nothing but white space after the list.
TEST(SalvageCatalog, ReadsRecordsAsObjectsOrArrays) {
  const std::string record =
      R"({"id":"012-gospel","title":"Gospel Train","style":"soul","era":1972,"key":"A",)"
      R"("scale":"minor","bpm":98,"beats":[0,0.5],"downbeats":[0],"seconds":1,"file":"records/012-gospel.mp3"})";
  const std::string as_array =
      R"(["012-gospel","Gospel Train","soul","Blue",1972,true,"A","minor",98,[0,0.5],[0],1,"records/012-gospel.mp3"])";
  struct Case {
    std::string text;
    std::optional<std::string> kind;  // of the one record read; none when the text is refused
    bool vocals = false;
  };
  // The record with one piece of its text replaced, in a list.
  const auto with = [&](std::string_view from, std::string_view to) {
    // The copy keeps the base record unchanged between cases. The text in from has to occur in it:
    // find would otherwise give npos, and replace would throw.
    std::string r = record;
    r.replace(r.find(from), from.size(), to);
    return "[" + r + "]";
  };
  // The kind is the era with the label, or with the style when there is no label, hence "1972
  // Blue" for the array. Unknown keys are skipped, so "artist" passes, while "Title" fails because
  // it leaves title missing. An era has to be a whole number from 0 that fits 32 bits: 4294967296
  // is one past the largest. Downbeats have to be whole numbers too, yet 7 passes although the
  // record has two beats.
  const Case cases[] = {
      {"[" + record + "] \n\t", "1972 soul"},
      {"[" + as_array + "]", "1972 Blue", true},
      {record, std::nullopt},
      {"[" + record + "] x", std::nullopt},
      {R"([{"id":"x","id":"y"}])", std::nullopt},
      {with(R"("era":1972)", R"("artist":"The Train","era":1972)"), "1972 soul"},
      {with(R"("era":1972)", R"("era":1975)"), "1975 soul"},
      {with(R"("era":1972)", R"("era":1975.5)"), std::nullopt},
      {with(R"("era":1972)", R"("era":-1)"), std::nullopt},
      {with(R"("era":1972)", R"("era":4294967296)"), std::nullopt},
      {with(R"("era":1972)", R"("era":"1972")"), std::nullopt},
      {with(R"("era":1972)", R"("era":1972,"vocals":null)"), std::nullopt},
      {with(R"("era":1972)", R"("era":1972,"label":null)"), std::nullopt},
      {with(R"("downbeats":[0],)", ""), std::nullopt},
      {with(R"("downbeats":[0])", R"("downbeats":[0.5])"), std::nullopt},
      {with(R"("downbeats":[0])", R"("downbeats":[1,0,7])"), "1972 soul"},  // naming no beat
      {with(R"("title":)", R"("Title":)"), std::nullopt},
      // A catalogue is never written here, so no null stands for a number that was not finite.
      {with(R"("bpm":98)", R"("bpm":null)"), std::nullopt},
      {with(R"("seconds":1)", R"("seconds":null)"), std::nullopt},
      {with(R"("beats":[0,0.5])", R"("beats":[0,null])"), std::nullopt},
      {with(R"("beats":[0,0.5])", R"("beats":null)"), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto read = dsp::salvage::parse_catalog(c.text);
    SCOPED_TRACE(c.text);
    ASSERT_EQ(read.ok(), c.kind.has_value());
    if (!read) continue;
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(dsp::salvage::Record::kind(read->front()), *c.kind);
    EXPECT_EQ(read->front().vocals, c.vocals);
  }
}

TEST_F(Salvage, DownloadsAreCheckedBySizeAndDigest) {
  const std::string archive = breaker_test::make_zip(crate_test::crate_items());
  const fs::path served = tmp / "server";
  struct Case {
    std::optional<std::uint64_t> bytes;
    std::optional<std::string> sha;
    std::string archive;
    std::string error;  // empty: installs
  };
  // The first two misstate the size by ten bytes: one archive is smaller than described, the other
  // larger, and each has its own error. The halved archive is described by its own size and
  // digest, so both checks pass and the zip reader has to refuse it.
  const Case cases[] = {
      {archive.size() + 10,
       {},
       archive,
       "download size " + std::to_string(archive.size()) + " does not match"},
      {archive.size() - 10, {}, archive, "download size is more than the crate description says"},
      {{}, std::string(64, '0'), archive, "checksum mismatch"},
      {{}, {}, archive.substr(0, archive.size() / 2), "not a zip archive"},  // a truncated download
  };
  for (const Case& c : cases) {
    const std::string address = crate_test::serve(served, c.archive, c.bytes, c.sha);
    const auto r = dsp::salvage::download(address, {});
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with(c.error)) << r.error() << " / " << c.error;
    EXPECT_FALSE(fs::exists(crate() / "catalog.json"));
  }
  std::uint64_t last = 0;
  const auto r = dsp::salvage::download(crate_test::serve(served, archive),
                                        [&](std::uint64_t done, std::uint64_t) { last = done; });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, 3u);
  // The last progress call has to report the full byte count, so a progress display can reach its
  // end.
  EXPECT_EQ(last, archive.size());
  for (const auto& e : fs::directory_iterator(crate()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".crate"));
}

TEST_F(Salvage, RecordsAreFoundByIdNumberAndTitle) {
  install_crate();
  struct Case {
    std::string text;
    std::optional<std::string> id;
  };
  // A whole number matches the digits that start an id, with or without the leading zero, a # or a
  // plus, so 12 finds 012. A minus sign or a trailing letter spoils the number and nothing is
  // found. Empty text gives the first record.
  const Case cases[] = {
      {"12", "012-gospel"},       {" #12 ", "012-gospel"},         {"+12", "012-gospel"},
      {"012", "012-gospel"},      {"GOSPEL", "012-gospel"},        {"night drive", "020-italo"},
      {"020-italo", "020-italo"}, {"-12", std::nullopt},           {"12a", std::nullopt},
      {"", "003-funk"},           {"\u00A012\u2003", "012-gospel"}};  // no-break and em spaces
  for (const Case& c : cases) {
    const auto r = dsp::salvage::find(c.text);
    EXPECT_EQ(r ? std::optional(r->id) : std::nullopt, c.id) << "'" << c.text << "'";
  }
  const auto first = dsp::salvage::crate_records();
  EXPECT_EQ(dsp::salvage::crate_records(), first);  // read once, shared
  EXPECT_EQ(dsp::salvage::Record::kind((*first)[1]), "1968 gospel soul");
  // The shared list is tied to the file's write time. The pause lets the clock move past the time
  // stamp of the install, since a coarse clock could give the same one again. The content does not
  // change, so a new list shows that the time alone causes a reread.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  fs::last_write_time(crate() / "catalog.json", fs::file_time_type::clock::now());
  EXPECT_NE(dsp::salvage::crate_records(), first);
}

// Titles with accented capitals are found and searched whatever the letter case.
TEST_F(Salvage, AccentedTitlesIgnoreLetterCase) {
  json catalog = crate_test::catalog_json();
  catalog[1]["title"] = "Água Fria";
  crate_test::write_file(crate() / "catalog.json", catalog.dump());
  // Letters have to be folded as characters, not bytes: Á takes two bytes in UTF-8, and ASCII
  // folding would leave it different from á.
  for (const char* text : {"ÁGUA FRIA", "água", "ÁGUA"}) {
    const auto r = dsp::salvage::find(text);
    EXPECT_EQ(r ? r->id : "", "012-gospel") << text;
  }
  cmdtest::Harness h(crate_test::chop_and_salvage());
  const json out = h.ok("salvage_crate", {{"query", "ÁGUA"}});
  ASSERT_EQ(out["records"].size(), 1u);
  EXPECT_EQ(out["records"][0]["id"], "012-gospel");
}

TEST_F(Salvage, TheCrateListsAndFilters) {
  cmdtest::Harness h(crate_test::chop_and_salvage());
  EXPECT_TRUE(h.err("salvage_crate").starts_with("Salvage's crate is not on this computer yet"));
  install_crate();
  struct Case {
    json args;
    std::vector<std::string> ids;
  };
  // Values that cannot be used as a filter narrow nothing: "Am" as a key and "modern" as an era
  // give the whole crate. In a query, "70s" finds the record from 1974, and filler words such as
  // "with" and "the" do not exclude records. The near_key order follows the size of the shift to
  // the song: 0 semitones for A minor, 5 for G major, 6 for F# major.
  const Case cases[] = {
      {json::object(), {"003-funk", "012-gospel", "020-italo"}},
      {{{"key", "C major"}}, {"012-gospel"}},  // A minor is C major's relative
      {{{"key", "Am"}}, {"003-funk", "012-gospel", "020-italo"}},
      {{{"era", "70s"}}, {"003-funk"}},
      {{{"era", "'70s"}}, {"003-funk"}},
      {{{"era", "1980s"}}, {"020-italo"}},
      {{{"era", "modern"}}, {"003-funk", "012-gospel", "020-italo"}},
      {{{"era", "\u00A070s\u2003"}}, {"003-funk"}},  // no-break and em spaces around it
      {{{"vocals", true}}, {"012-gospel"}},
      {{{"query", "70s funk with horns"}}, {"003-funk"}},
      {{{"query", "the song"}}, {"003-funk", "012-gospel", "020-italo"}},
      {{{"query", "70s\u00A0funk"}}, {"003-funk"}},                     // two words, not "70s funk" as one
      {{{"near_key", true}}, {"012-gospel", "003-funk", "020-italo"}},  // the song is in C major
      {{{"limit", 0}}, {}},
      {{{"limit", -3}}, {"003-funk", "012-gospel", "020-italo"}},  // not a count: the default 40
  };
  for (const Case& c : cases) {
    const json out = h.ok("salvage_crate", c.args);
    std::vector<std::string> ids;
    for (const json& r : out["records"]) ids.push_back(r["id"]);
    EXPECT_EQ(ids, c.ids) << c.args.dump();
    EXPECT_EQ(out["in_crate"], 3);
  }
  const json all = h.ok("salvage_crate");
  EXPECT_EQ(all["records"][1]["key"], "A minor");
  EXPECT_EQ(all["records"][1]["bpm"], 98.8);
  EXPECT_EQ(all["records"][0]["transpose_to_song"], 5);   // G major to C
  EXPECT_EQ(all["records"][2]["transpose_to_song"], -6);  // F# major: a tritone goes down
  EXPECT_EQ(h.ok("salvage_crate", {{"limit", 0}})["matching"], 3);
}

TEST_F(Salvage, DiggingARecordMakesATrackAndSetsAnEmptySong) {
  install_crate();
  cmdtest::Harness h(crate_test::chop_and_salvage());
  const std::size_t undo = h.undo_depth();
  // The project is still empty, so the record sets the song's tempo and key instead of being
  // fitted to them; with both in A minor the transposition is 0.
  const json first = h.ok("salvage", {{"record", 12}});
  EXPECT_EQ(h.undo_depth(), undo + 1);
  EXPECT_EQ(first["created"], true);
  EXPECT_EQ(first["transpose"], 0);
  EXPECT_EQ(first["song_set_to"], (json{{"bpm", 98.8}, {"key", "A minor"}}));
  EXPECT_EQ(first["cuts"].size(), 16u);
  // The last downbeat is beat 28, the start of bar 8, so a four-bar stretch can start at beat 12
  // at the latest. That is bar 4, and beats 12 to 28 take in three of the four loud bars.
  EXPECT_EQ(first["cut"], "beats from bar 4");  // the loudest four bars that end on a downbeat
  EXPECT_EQ(first["keymap"], "slices");
  const model::Project p = h.engine->project();
  ASSERT_EQ(p.tracks.size(), 1u);
  EXPECT_EQ(p.tracks[0].name, "Gospel Train (Salvage)");
  ASSERT_EQ(p.tracks[0].clips.size(), 1u);
  EXPECT_EQ(p.tracks[0].clips[0].name, "Flip");
  EXPECT_NEAR(p.tracks[0].clips[0].length, 2 * 4 * 60 / 98.8, 1e-9);
  const auto state = dsp::salvage::State::parse(*p.tracks[0].instrument->state);
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(state->record, "012-gospel");
  EXPECT_EQ(state->from_beat, 12u);

  // The song has a key now: G major goes up 5 to A minor's C major.
  const json second = h.ok("salvage", {{"record", "Horn Street"}, {"how", "bars"}, {"riff", false}});
  EXPECT_EQ(second["transpose"], 5);
  EXPECT_FALSE(second.contains("song_set_to"));
  EXPECT_EQ(second["cuts"].size(), 5u);  // bars 4 to 8
  const std::string track = second["track"];
  EXPECT_EQ(h.engine->project().track(track)->instrument->params.at("transpose"), 5);

  // Re-cut on the target: same record, start beat and transposition.
  const json recut = h.ok("salvage", {{"target", track}, {"slices", 4}});
  EXPECT_EQ(recut["created"], false);
  EXPECT_EQ(recut["cuts"].size(), 4u);
  const model::Project now = h.engine->project();
  const model::Plugin& dev = *now.track(track)->instrument;
  EXPECT_EQ(dev.params.at("transpose"), 5);
  EXPECT_EQ(dsp::salvage::State::parse(*dev.state)->record, "003-funk");
  // The argument is trimmed of Unicode spaces, its letter case is folded, and "half-beats" is
  // taken as another name for halves.
  const json halves = h.ok("salvage", {{"target", track}, {"how", "\u00A0Half-Beats\u2003"}});
  EXPECT_TRUE(halves["cut"].get<std::string>().starts_with("halves from bar ")) << halves["cut"];
  const json padded = h.ok("salvage", {{"target", p.tracks[0].id}, {"style", "pad"}});
  EXPECT_EQ(padded["keymap"], "keys");
  EXPECT_EQ(h.engine->project().track(p.tracks[0].id)->instrument->params.at("transpose"), 0);
}

// Out-of-range numbers are read, not refused: the start bar, the number of cuts, the flip's place.
TEST_F(Salvage, DigArgumentsAtTheirLimits) {
  install_crate();
  cmdtest::Harness h(crate_test::chop_and_salvage());
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 p.key = "C";
                 p.scale = "major";
                 p.time_sig = {3, 4};
                 return json::object();
               }).ok());
  struct Case {
    json args;
    std::uint64_t from_beat;
    std::size_t cuts;
    double flip_at;  // seconds; negative: no flip
  };
  // A bar is four beats of the record, so bar 3 starts at beat 8. Bar 0 counts as bar 1, zero
  // slices give one cut, and a flip placed at -5 s starts at 0.
  const Case cases[] = {
      {{{"at_bar", 0}}, 0, 16, 0},
      {{{"at_bar", 1}}, 0, 16, 0},
      {{{"at_bar", 3}}, 8, 16, 0},
      {{{"at_bar", 99}}, 0, 16, 0},  // past the last bar: from the record's start
      {{{"at_bar", 1}, {"slices", 0}}, 0, 1, 0},
      {{{"at_bar", 1}, {"slices", 100}}, 0, 32, 0},  // at most 48, and the record has 32 beats
      {{{"at_bar", 1}, {"at", -5}}, 0, 16, 0},
      {{{"at_bar", 1}, {"at", 2.5}}, 0, 16, 2.5},
      {{{"at_bar", 1}, {"riff", false}}, 0, 16, -1},
  };
  // Each case digs a further track into the same project, so the track is looked up by the id in
  // the reply and not by its position.
  for (const Case& c : cases) {
    json args = c.args;
    args["record"] = 12;
    const json out = h.ok("salvage", args);
    EXPECT_EQ(out["cuts"].size(), c.cuts) << args.dump();
    // This project object has to outlive t, which points into it; looking the track up in a
    // temporary would risk a dangling pointer.
    const model::Project p = h.engine->project();
    const model::Track* t = p.track(out["track"].get<std::string>());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(dsp::salvage::State::parse(*t->instrument->state)->from_beat, c.from_beat) << args.dump();
    if (c.flip_at < 0) {
      EXPECT_TRUE(t->clips.empty()) << args.dump();
      continue;
    }
    ASSERT_EQ(t->clips.size(), 1u) << args.dump();
    EXPECT_EQ(t->clips[0].start, c.flip_at) << args.dump();
    // Two bars of 3/4; the pattern is written in four-beat bars, so its last steps lie past the end.
    EXPECT_NEAR(t->clips[0].length, 2 * 3 * 60 / p.bpm, 1e-9) << args.dump();
    // Two bars of 3/4 end at beat 6, and the last note keeps its place at beat 7.5: the clip is
    // shorter, but the notes are not dropped.
    EXPECT_EQ(t->clips[0].notes.back().start, 7.5) << args.dump();
  }
}

TEST_F(Salvage, AnEmptySongWithATempoMapPlaysAtTheRecordsTempo) {
  install_crate();
  cmdtest::Harness h(crate_test::chop_and_salvage());
  h.ok("tempo_set", {{"points", json::array({{{"bar", 1}, {"bpm", 120}}, {{"bar", 9}, {"bpm", 140}}})}});
  const json dug = h.ok("salvage", {{"record", 12}});
  EXPECT_EQ(dug["song_set_to"]["bpm"], 98.8);
  const model::Project p = h.engine->project();
  // The tempo is held twice, as the project's bpm and as the first point of the map. Both have to
  // take the record's 98.8, or the start of the song would still be marked 120.
  EXPECT_EQ(p.bpm, 98.8);
  ASSERT_FALSE(p.tempo.points.empty());
  EXPECT_EQ(p.tempo.points.front().bpm, 98.8);
}

TEST_F(Salvage, DigErrorsLeaveTheProjectAlone) {
  cmdtest::Harness h(crate_test::chop_and_salvage());
  EXPECT_TRUE(
      h.err("salvage", {{"record", "12"}}).starts_with("Salvage's crate is not on this computer yet"));
  install_crate();
  const std::string before = h.text();
  struct Case {
    json args;
    std::string error;
  };
  // Style names are folded beyond ASCII before the lookup, so "ÉCHO" is quoted as "écho". A query
  // that is not text counts as absent and gives the same message as a call without arguments.
  const Case cases[] = {
      {{{"style", "Loud"}}, "unknown style 'loud': raw, dusty, gate, melody, pad, stutter"},
      {{{"style", "ÉCHO"}}, "unknown style 'écho': raw, dusty, gate, melody, pad, stutter"},
      {{{"how", "onset"}}, "unknown how 'onset': beats, bars, halves, hits, notes"},
      {json::object(), "pick a record: record (id or title) or query (words); salvage_crate lists them"},
      {{{"query", 5}}, "pick a record: record (id or title) or query (words)"},
      {{{"record", "nothing like it"}},
       "no record 'nothing like it' in the crate (salvage_crate lists them)"},
      {{{"query", "xyzzy"}}, "no record in the crate matches 'xyzzy'"},
      {{{"record", "12"}, {"target", "nope"}}, "no track 'nope'"},
  };
  for (const Case& c : cases) EXPECT_TRUE(h.err("salvage", c.args).starts_with(c.error)) << c.args.dump();
  EXPECT_EQ(h.text(), before);
}

}  // namespace
