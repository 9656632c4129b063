/*
 * Exercises the instrument manifest, the folder library and the saved state that names an
 * instrument, largely through text in and text out. Manifest cases feed JSON to read() or parse(),
 * run normalise() where the cleaned-up form matters, then look at fields, problems() or the text
 * written back. Library cases build small folder trees under a temporary root that an environment
 * variable points to, and check what listing, searching and resolving return. State cases check
 * that unusable text gives an empty State and that encoding round-trips. Exact wording, order and
 * positions are compared, so rewording a message breaks these tests.
 */
#include "engine/dsp/sampled/format.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <limits>
#include <map>

#include "engine/dsp/sampled/library.h"
#include "engine/dsp/sampled/state.h"
#include "tests/engine/dsp/sampled/corpus.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using dsp::sampled::format::Manifest;
using sampled_corpus::write_text;

std::string read_text(const fs::path& p) {
  // Binary mode keeps line endings as they are on disk, so the comparison sees the exact bytes
  // written. A file that cannot be opened gives an empty string.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A manifest with one articulation whose zone holds the given layers.
std::string with_layers(const std::string& layers, const std::string& kind = "sustain") {
  // The zone's root is fixed at 60 and the articulation's id at "a", which is why the expected
  // problems below begin with "a zone 60".
  return R"({"articulations":[{"id":"a","kind":")" + kind + R"(","zones":[{"root":60,"layers":[)" + layers +
         "]}]}]}";
}
// One velocity layer with a single sample. The file x.wav need not exist for parsing or for
// problems() without a folder; only problems(folder) looks for it.
std::string layer(int lo, int hi) {
  return "{\"vel\":[" + std::to_string(lo) + "," + std::to_string(hi) +
         "],\"rr\":[{\"files\":{\"main\":\"x.wav\"}}]}";
}

TEST(SampledFormat, EmptyManifestReadsWithDefaultsAndWritesTheRequiredKeys) {
  test_support::TempDir dir("sampled-format");
  const fs::path folder = dir / "My Bass";
  write_text(folder / "instrument.json", "{}");
  auto m = Manifest::read(folder);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->format, 1u);
  EXPECT_EQ(m->id, "My Bass");
  EXPECT_EQ(m->name, "My Bass");
  EXPECT_EQ(m->profile, "generic");
  EXPECT_EQ(m->outputs, std::vector<std::string>{"main"});
  EXPECT_EQ(m->range[0], 0);
  EXPECT_EQ(m->range[1], 127);
  EXPECT_FALSE(m->fretted);
  // The id is the folder's own name; a path ending in ".." names no folder.
  fs::create_directories(folder / "sub");
  // The same folder as before, reached through "sub/..", so the read succeeds; only the id
  // differs, because it comes from the path's last name and not from the folder the path resolves
  // to.
  EXPECT_EQ(Manifest::read(folder / "sub" / "..")->id, "");
  // A closing "." or empty component is dropped before the name is taken, so "My Bass/./" still
  // yields "My Bass".
  EXPECT_EQ(Manifest::read(folder / "." / "")->id, "My Bass");
  ASSERT_TRUE(m->write(folder).ok());
  // No temporary file may be left beside the manifest after a successful write.
  EXPECT_FALSE(fs::exists(folder / "instrument.json.tmp"));
  // Pins the whole text: key order, two-space indents, no newline at the end. Empty strings and
  // lists are written, while unset values such as art and fretted do not appear.
  EXPECT_EQ(
      read_text(folder / "instrument.json"),
      "{\n  \"format\": 1,\n  \"id\": \"My Bass\",\n  \"name\": \"My Bass\",\n  \"profile\": \"generic\",\n"
      "  \"family\": \"\",\n  \"tags\": [],\n  \"about\": \"\",\n  \"license\": \"\",\n  \"credit\": \"\",\n"
      "  \"source\": \"\",\n  \"outputs\": [\n    \"main\"\n  ],\n  \"range\": [\n    0,\n    127\n  ],\n"
      "  \"articulations\": []\n}");
}

TEST(SampledFormat, ReadErrorsNameTheFieldAndTheFile) {
  test_support::TempDir dir("sampled-format");
  struct Case {
    std::string text;
    std::string reason;
  };
  // Positions count from 1 and a repeat is reported at the closing quote of the second key. In
  // {"id":"a","id":"b"} the first pair fills columns 2 to 9, the comma is column 10, and the
  // second "id" spans 11 to 14, hence column 14.
  const Case cases[] = {
      {R"({"articulations":[{"id":"a","kind":"sustain","zones":[{"layers":[]}]}]})", "missing field `root`"},
      {R"({"articulations":[{"id":"a","kind":"sustain","zones":[{"root":60}]}]})", "missing field `layers`"},
      {R"({"articulations":[{"kind":"sustain"}]})", "missing field `id`"},
      {R"({"articulations":[{"id":"a"}]})", "missing field `kind`"},
      {with_layers(R"({"rr":[]})"), "missing field `vel`"},
      {with_layers(R"({"vel":[1,127]})"), "missing field `rr`"},
      {with_layers(R"({"vel":[1,127],"rr":[{}]})"), "missing field `files`"},
      {with_layers(R"({"vel":[1,300],"rr":[]})"), "300"},
      {with_layers(R"({"vel":[1],"rr":[]})"), "invalid length 1"},
      {R"({"articulations":[{"id":"a","kind":"sustain","zones":[{"root":60.5,"layers":[]}]}]})", "60.5"},
      {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
      {R"({"articulations":[{"id":"a","id":"b"}]})", "duplicate field `id` at line 1 column 32"},
      // A map may repeat a key (the last value counts); the record's repeat is placed after it.
      {R"({"made":{"a":"1","a":"2"},"id":"x","id":"y"})", "duplicate field `id` at line 1 column 39"},
      {R"({"articulations":[{"id":"a","kind":"sustain","zones":["x"]}]})", "expected struct Zone"},
      {R"({"fretted":[[["E",40,1]]]})", "invalid length: more than 2 elements, expected StringDef"},
      {R"({} x)", "trailing characters at line 1 column 4"},
      // Null stands for absent only where a value is optional.
      {R"({"name":null})", "invalid type: null, expected a string"},
      {R"({"level_db":null})", "invalid type: null, expected f32"},
      {R"({"articulations":[{"id":"a","kind":"sustain","mode":null}]})", "invalid type: null"},
      {R"({"articulations":[{"id":"a","kind":"sustain","zones":null}]})", "invalid type: null"},
      {R"({"fretted":{"strings":[],"frets":null}})", "invalid type: null"},
      {R"({"art":{"hero":null}})", "invalid type: null"},
      {with_layers(R"({"vel":[1,127],"rr":[{"files":{},"gain_db":null}]})"), "invalid type: null"},
      // A skipped value beside a record does not hide the record's own repeat.
      {R"({"note":{"a":1,"a":2},"art":{"hero":"h","hero":"i"}})", "duplicate field `hero`"},
  };
  for (const Case& c : cases) {
    write_text(dir / "i" / "instrument.json", c.text);
    auto m = Manifest::read(dir / "i");
    ASSERT_FALSE(m.ok()) << c.text;
    // The full path must come first in the message, so a user with many instruments can tell which
    // file failed.
    EXPECT_NE(m.error().find((dir / "i" / "instrument.json").string() + " is not a valid instrument: "),
              std::string::npos);
    // A substring match: each case pins only the telling part of the reason, and the rest of the
    // wording may change.
    EXPECT_NE(m.error().find(c.reason), std::string::npos) << m.error();
  }
  // The reason ends with where the record that failed ends in the text.
  write_text(dir / "i" / "instrument.json",
             "{\"articulations\": [\n  {\"id\": \"a\",\n   \"kind\": \"sustain\",\n   \"zones\": "
             "[{\"layers\": []}]}]}");
  // Column 27 of the fourth line is the brace that closes the zone: a missing field can only be
  // known once its record ends.
  EXPECT_NE(Manifest::read(dir / "i").error().find("missing field `root` at line 4 column 27"),
            std::string::npos)
      << Manifest::read(dir / "i").error();
  auto missing = Manifest::read(dir / "none");
  ASSERT_FALSE(missing.ok());
  // rfind with position 0 tests for a prefix. The system's own explanation follows it and is left
  // unpinned.
  EXPECT_EQ(missing.error().rfind("cannot read " + (dir / "none" / "instrument.json").string() + ": ", 0),
            0u);
}

TEST(SampledFormat, ReadsArraysNullsAndMapsAndNormalises) {
  auto m = Manifest::parse(
      R"({"art":null,"fretted":{"strings":[["E",28]]},"play":{"blend":0.1,"blend":0.25},
         "note":{"x":[{"y":1,"y":2}],"x":{"z":{"k":1,"k":2}}},
         "articulations":[{"id":"b","kind":"noise","zones":[],"files":{"k":1,"k":2}},["a","","sustain","switch",null,null,null,null,
           [{"root":62,"layers":[]},{"root":60,"layers":[{"vel":[65,127],"rr":[{"files":{"main":"b"}}]},
             {"vel":[1,64],"rr":[{"files":{"main":"a"}}]},{"vel":[1,2],"rr":[]}]}]]],"extra":1})");
  ASSERT_TRUE(m.ok()) << m.error();
  // Normalising matters here: afterwards the zone at root 62, which has no layers, and the layer
  // 1..2, which has no samples, are gone, and the two remaining layers stand in velocity order
  // although the text gives 65..127 first.
  m->normalise();
  EXPECT_FALSE(m->art);
  ASSERT_TRUE(m->fretted);
  // The text names strings but no frets, so this is the default.
  EXPECT_EQ(m->fretted->frets, 24);
  EXPECT_EQ(m->play.at("blend"), 0.25);
  // Keys that name no field are skipped with whatever they hold, repeats included.
  ASSERT_EQ(m->articulations.size(), 2u);
  EXPECT_EQ(m->articulations[0].mode, "switch");
  ASSERT_EQ(m->articulations[1].zones.size(), 1u);
  const auto& layers = m->articulations[1].zones[0].layers;
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0].vel[0], 1);
  EXPECT_EQ(layers[1].vel[0], 65);
  // Layers 1..64 and 65..127 meet without a gap, and the noise articulation draws no complaint for
  // having no zones.
  EXPECT_TRUE(m->problems().empty());
}

// Records given as arrays keep the rules of their fields by place: a map among the values
// keeps its last entry, while a record among them still may not repeat a key.
TEST(SampledFormat, ArrayFormRecordsKeepTheRulesOfTheirFields) {
  struct Case {
    std::string text;
    std::optional<std::string> last;  // the sample file read; none when the read fails
  };
  // The record form changes from case to case: arrays all the way down, an array only for the
  // layer, an array for the whole manifest, and last a record inside an array that repeats the key
  // "string" and must fail.
  const Case cases[] = {
      {R"({"articulations":[["a","","sustain","switch",null,null,null,null,[[60,null,null,null,null,)"
       R"([[[1,127],[[{"main":"x","main":"y"}]]]]]]]]})",
       "y"},
      {R"({"articulations":[{"id":"a","kind":"sustain","zones":[{"root":60,"layers":[[[1,127],)"
       R"([{"files":{"main":"x","main":"z"}}]]]}]}]})",
       "z"},
      {R"([1,"i","n","generic","",[],"","","","",["main"],[0,127],0,null,[],{"blend":1,"blend":2},)"
       R"({"tool":"a","tool":"b"}])",
       ""},
      {R"({"articulations":[["a","","sustain","switch",null,null,null,null,[[60,null,)"
       R"({"string":0,"string":1},null,null,[]]]]]})",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto m = Manifest::parse(c.text);
    ASSERT_EQ(m.ok(), c.last.has_value()) << (m.ok() ? "" : m.error());
    if (!m) continue;
    // An empty string marks the whole-manifest case. It carries no articulations, so its repeated
    // map keys are checked through play and made instead.
    if (c.last->empty()) {
      EXPECT_EQ(m->play.at("blend"), 2);
      EXPECT_EQ(m->made.at("tool"), "b");
    } else {
      EXPECT_EQ(m->articulations.at(0).zones.at(0).layers.at(0).rr.at(0).files.at("main"), *c.last);
    }
  }
}

TEST(SampledFormat, ProblemsInTheirOrderAndWords) {
  struct Case {
    std::string text;
    std::vector<std::string> problems;
  };
  // Layers 1..64 and 66..127 leave velocity 65 uncovered; a release articulation may stop at 50
  // without complaint. A position is checked as open note plus fret: 28 + 5 = 33, which disagrees
  // with root 30. With no strings at all, only the missing strings are reported, not the position
  // that refers to them.
  const Case cases[] = {
      {with_layers(layer(1, 64) + "," + layer(66, 127)),
       {"a zone 60: velocity layers must cover 1..127 without gaps"}},
      {with_layers(layer(1, 64) + "," + layer(65, 100)), {"a zone 60: velocity layers stop at 100"}},
      {with_layers(layer(1, 50), "release"), {}},
      {with_layers(layer(1, 127), "strum"), {"a: unknown kind \"strum\""}},
      {R"({"profile":"fretted","articulations":[{"id":"a","kind":"sustain","for":"z","zones":[{"root":60,"keys":[61,70],
          "position":{"string":2,"fret":1},"layers":[)" +
           layer(1, 127) + "]}]}]}",
       {"fretted profile without strings", "a: `for` names missing articulation z",
        "a zone 60: keys 61..70 do not contain the root"}},
      {R"({"profile":"Harp","fretted":{"strings":[{"name":"E","open":28}]},"articulations":[{"id":"a","kind":"sustain",
          "zones":[{"root":30,"position":{"string":0,"fret":5},"layers":[)" +
           layer(1, 127) + R"(]},{"root":31,
          "position":{"string":3,"fret":0},"layers":[)" +
           layer(1, 127) + "]}]}]}",
       {"unknown profile \"Harp\" (plays as generic)", "a zone 30: string 0 fret 5 is note 33",
        "a zone 31: string 3 does not exist"}},
  };
  for (const Case& c : cases) {
    auto m = Manifest::parse(c.text);
    ASSERT_TRUE(m.ok()) << m.error();
    m->normalise();
    // The whole list is compared, so order counts: instrument-wide problems first, then the
    // articulation's own, then those of its zones.
    EXPECT_EQ(m->problems(), c.problems) << c.text;
  }
  test_support::TempDir dir("sampled-format");
  auto m = Manifest::parse(with_layers(layer(1, 127)));
  EXPECT_EQ(m->problems(dir.path()), std::vector<std::string>{"missing sample x.wav"});
  // An empty file is enough, since this check asks whether the sample exists and not whether it
  // holds audio.
  write_text(dir / "x.wav", "");
  EXPECT_TRUE(m->problems(dir.path()).empty());
}

TEST(SampledFormat, WritesOptionalValuesOnlyWhenSetAndKeepsTheOldFileOnFailure) {
  test_support::TempDir dir("sampled-format");
  Manifest m;
  m.id = "x";
  m.level_db = -0.5f;
  m.art = dsp::sampled::format::Art{};
  m.art->thumb = "art/t.jpg";
  dsp::sampled::format::Articulation a;
  a.id = "a";
  a.kind = "sustain";
  dsp::sampled::format::Zone z;
  z.root = 40;
  dsp::sampled::format::Sample s;
  s.files["main"] = "s.wav";
  s.gain_db = -6;
  s.tune_cents = 0.1f;
  z.layers.push_back({{1, 127}, {s}});
  a.zones.push_back(z);
  m.articulations.push_back(a);
  const std::string text = m.to_json();
  EXPECT_NE(text.find("\"level_db\": -0.5"), std::string::npos);
  EXPECT_NE(text.find("\"gain_db\": -6.0"), std::string::npos);
  // The value is a float, and widening 0.1f to double would print a long tail of digits. The
  // newline in the search text proves that the number stops at 0.1 and that no key follows it in
  // the sample.
  EXPECT_NE(text.find("\"tune_cents\": 0.1\n"), std::string::npos);
  EXPECT_NE(text.find("\"art\": {\n    \"thumb\": \"art/t.jpg\"\n  }"), std::string::npos);
  EXPECT_EQ(text.find("keyswitch"), std::string::npos);
  auto back = Manifest::parse(text);
  ASSERT_TRUE(back.ok());
  // Comparing text with text covers every written field at once, without needing equality on
  // Manifest.
  EXPECT_EQ(back->to_json(), text);
  // An Art that holds nothing is left out.
  Manifest bare;
  bare.art = dsp::sampled::format::Art{};
  const std::string bare_text = bare.to_json();
  EXPECT_EQ(bare_text.find("\"art\""), std::string::npos) << bare_text;
  // Values that are not finite have no JSON number: they are left out, so the file reads back.
  Manifest odd = m;
  const float inf = std::numeric_limits<float>::infinity();
  // An infinite level is omitted on writing and therefore reads back as the default 0. In play
  // only the entry that is not a number goes; "legato" stays.
  odd.level_db = inf;
  odd.play = {{"tone", std::numeric_limits<double>::quiet_NaN()}, {"legato", 1}};
  auto& odd_sample = odd.articulations[0].zones[0].layers[0].rr[0];
  odd_sample.gain_db = std::numeric_limits<float>::quiet_NaN();
  odd_sample.tune_cents = -inf;
  odd_sample.peak_db = inf;
  auto odd_back = Manifest::parse(odd.to_json());
  ASSERT_TRUE(odd_back.ok()) << odd_back.error();
  EXPECT_EQ(odd_back->level_db, 0);
  EXPECT_EQ(odd_back->play, (std::map<std::string, double>{{"legato", 1}}));
  const auto& back_sample = odd_back->articulations[0].zones[0].layers[0].rr[0];
  EXPECT_EQ(back_sample.gain_db, 0);
  EXPECT_EQ(back_sample.tune_cents, 0);
  // Unlike the gain and tuning, which fall back to 0, the peak is optional and comes back unset.
  EXPECT_FALSE(back_sample.peak_db.has_value());

  // Neither folder level exists yet, so write() has to create both.
  const fs::path folder = dir / "new" / "deeper";
  ASSERT_TRUE(m.write(folder).ok());
  // Root ignores permission bits, so the refused write can only be provoked as an ordinary user.
  if (geteuid() != 0) {
    // The folder takes no new entries, while the existing manifest keeps its own permissions. A
    // write that fails here therefore depends on creating a file in the folder, and the old
    // manifest survives untouched.
    chmod(folder.c_str(), 0555);
    m.id = "changed";
    EXPECT_FALSE(m.write(folder).ok());
    // Write permission has to return, or the folder's contents could not be removed afterwards.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(Manifest::read(folder)->id, "x");
  }
}

struct Library : ::testing::Test {
  // Members are initialised before the constructor body runs, so root already exists here although
  // it is declared further down. The variable is process-wide, hence the unset in the destructor.
  Library() { setenv("TEMBRIX_INSTRUMENTS_DIR", root.path().c_str(), 1); }
  ~Library() override { unsetenv("TEMBRIX_INSTRUMENTS_DIR"); }
  test_support::TempDir root{"sampled-library"};
  void instrument(const fs::path& rel, const std::string& id, const std::string& name,
                  const std::string& extra = "") {
    // Values are pasted in unescaped, so id and name must not contain quotes or backslashes. The
    // extra text must start with a comma, as it follows the name directly.
    write_text(root / rel / "instrument.json",
               "{\"id\":\"" + id + "\",\"name\":\"" + name + "\"" + extra + "}");
  }
};

TEST_F(Library, ListsTopAndGroupFoldersSortedByLowerCaseName) {
  instrument("a", "bass-1", "bass");
  instrument("b", "acoustic", "Acoustic");
  instrument("c", "bass-2", "Bass");
  instrument("Basses/Fixture", "fixture-bass", "Fixture Bass",
             R"(,"fretted":{"strings":[{"name":"E","open":28}]},"articulations":[{"id":"f","kind":"sustain"},
                {"id":"s","kind":"sustain","mode":"stack"},{"id":"r","kind":"release"}])");
  // Three levels down is too deep to be listed; instruments are found directly under the root or
  // inside one group folder.
  instrument("x/y/z", "deep", "Deep");
  write_text(root / "broken" / "instrument.json", "{");
  // A folder with its own instrument.json does not count as a group, even when that file cannot be
  // parsed, so "Inner" stays unlisted.
  instrument("broken/inner", "inner", "Inner");
  write_text(root / "file.txt", "x");
  const auto list = dsp::sampled::library::installed(root.path());
  std::vector<std::string> names;
  for (const auto& i : list) names.push_back(i.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Acoustic", "bass", "Bass", "Fixture Bass"}));
  const auto& fixture = list[3];
  // The stacked and the release articulations are left out; only "f" remains of the three.
  EXPECT_EQ(fixture.articulations, std::vector<std::string>{"f"});
  EXPECT_EQ(fixture.strings, std::vector<std::string>{"E"});
  EXPECT_GT(fixture.disk_bytes, 10u);
  EXPECT_EQ(fixture.path, root / "Basses" / "Fixture");
  EXPECT_FALSE(fixture.thumb);

  using dsp::sampled::library::find;
  EXPECT_EQ(find(root.path(), "Fixture Bass")->id, "fixture-bass");
  // Part of a name is enough, in either case, as long as a single instrument matches.
  EXPECT_EQ(find(root.path(), "fixture")->id, "fixture-bass");
  EXPECT_EQ(find(root.path(), "Bass")->id, "bass-1");  // the first exact name in listing order
  EXPECT_FALSE(find(root.path(), "bas"));              // several partial matches
  EXPECT_EQ(find(root.path(), "ACOUSTIC")->id, "acoustic");
  EXPECT_EQ(find(root.path(), (root / "c").string())->id, "bass-2");
  EXPECT_FALSE(find(root.path(), (root / "broken").string()));
  EXPECT_FALSE(find(root.path(), "!!"));

  // The default state is the first instrument by name; a moved folder is found by id.
  using dsp::sampled::state::State;
  // default_state() takes no root, so it depends on the environment variable set by the fixture.
  const State first = State::parse(dsp::sampled::default_state());
  EXPECT_EQ(first.id, "acoustic");
  // The id wins over the folder name: the root does have a folder "b", but it holds "acoustic", so
  // the result is "c".
  EXPECT_EQ(dsp::sampled::resolve_dir(State{"/gone/b", "bass-2", {}}), root / "c");
  // Without an id, the last name of the lost path is what gets looked up; a closing slash does not
  // change it, but ".." names nothing.
  EXPECT_EQ(dsp::sampled::resolve_dir(State{"/gone/Fixture", {}, {}}), root / "Basses" / "Fixture");
  EXPECT_EQ(dsp::sampled::resolve_dir(State{"/gone/Fixture/", {}, {}}), root / "Basses" / "Fixture");
  EXPECT_FALSE(dsp::sampled::resolve_dir(State{"/gone/Fixture/..", {}, {}}));
  EXPECT_FALSE(dsp::sampled::resolve_dir(State{{}, {}, "finger"}));
}

TEST_F(Library, MissingRootListsNothingButPathsStillWork) {
  // Replaces the value set by the fixture with a folder that does not exist; the instrument below
  // still goes under the real root.
  setenv("TEMBRIX_INSTRUMENTS_DIR", (root / "nope").c_str(), 1);
  instrument("elsewhere", "e", "E");
  EXPECT_TRUE(dsp::sampled::library::installed(root / "nope").empty());
  EXPECT_FALSE(dsp::sampled::library::find(root / "nope", "E"));
  EXPECT_EQ(dsp::sampled::library::find(root / "nope", (root / "elsewhere").string())->id, "e");
  EXPECT_FALSE(dsp::sampled::default_state());
}

TEST(SampledState, ParseAndEncode) {
  using dsp::sampled::state::State;
  // Every kind of unusable text ends in the empty State and not in an error: wrong type, too many
  // array values, a repeated key, or text after the end.
  for (const char* bad :
       {"", "null", "[1]", R"({"id":3})", R"(["a","b","c","d"])", R"({"id":"a","id":"b"})", "{} x"})
    EXPECT_EQ(State::parse(bad), State{}) << bad;
  EXPECT_EQ(State::parse(std::nullopt), State{});
  const State s = State::parse(R"({"id":"fixture-bass","other":[1]})");
  // The initialiser order is folder, id, articulation; the unknown key "other" is skipped.
  EXPECT_EQ(s, (State{{}, "fixture-bass", {}}));
  EXPECT_EQ(s.encode(), R"({"id":"fixture-bass"})");
  EXPECT_FALSE(State{}.encode());
  EXPECT_EQ(State::parse(R"(["/a",null,"pick"])"), (State{"/a", {}, "pick"}));
  // The quotes in the first path check that encoding escapes them and parsing undoes it.
  for (const State& x : {State{"/i \"q\"", "id", "art"}, State{{}, "id", "finger"}, State{"/p", {}, {}}})
    EXPECT_EQ(State::parse(x.encode()), x);
  EXPECT_EQ((State{{}, "fixture-bass", "finger"}.encode()),
            R"({"id":"fixture-bass","articulation":"finger"})");
}

TEST(SampledState, ParamsForClampsKnownNamesOnly) {
  Manifest m;
  auto base = dsp::sampled::params_for(m);
  // The set of parameters is fixed: the count is the same again below, after play adds the unknown
  // name "Blend", which differs from "blend" only in case.
  EXPECT_EQ(base.size(), 12u);
  EXPECT_EQ(base.at("release_ms"), 120);
  m.play = {{"blend", 0.25}, {"release_ms", 5000}, {"Blend", 1}};
  auto p = dsp::sampled::params_for(m);
  EXPECT_EQ(p.at("blend"), 0.25);
  // 5000 is cut to the upper limit of 2000, while 0.25 for blend lies in range and passes
  // unchanged.
  EXPECT_EQ(p.at("release_ms"), 2000);
  EXPECT_EQ(p.size(), 12u);
}

}  // namespace
