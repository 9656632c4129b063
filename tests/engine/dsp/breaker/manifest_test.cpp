#include "engine/dsp/breaker/kit/manifest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "tests/engine/dsp/breaker/kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace kit = dsp::breaker::kit;
namespace fs = std::filesystem;
using breaker_test::write_text;

TEST(Manifest, FillsInAndCorrectsWhatTheFileLeavesOut) {
  test_support::TempDir dir("breaker-manifest");
  write_text(dir / "boom-room/kit.json", "{}");
  auto empty = kit::Manifest::read(dir / "boom-room");
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(empty->id, "boom-room");
  EXPECT_EQ(empty->name, "boom-room");
  EXPECT_EQ(empty->format, 1u);
  EXPECT_EQ(empty->mics, std::vector<std::string>{"main"});
  EXPECT_TRUE(empty->pads.empty());

  write_text(dir / "k/kit.json", R"({"mics": ["a","b","c","d","e","f","g","h","i"], "unknown": [1, {"x": 2}],
    "pads": [{"note": 130, "layers": []},
             {"note": 36, "name": "First", "layers": [{"vel": [90, 20], "rr": [{"files": {"a": "x.wav"}}]},
                                                       {"vel": [0, 200], "rr": [{"files": {"a": "y.wav"}}]},
                                                       {"vel": [5, 6], "rr": []}]},
             [36, "Second"],
             {"note": 40, "layers": []}]})");
  auto m = kit::Manifest::read(dir / "k");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->mics.size(), 8u);
  ASSERT_EQ(m->pads.size(), 2u);
  EXPECT_EQ(m->pads[0].name, "First");
  ASSERT_EQ(m->pads[0].layers.size(), 2u);
  EXPECT_EQ(m->pads[0].layers[0].vel, (std::array<uint8_t, 2>{1, 127}));
  EXPECT_EQ(m->pads[0].layers[1].vel, (std::array<uint8_t, 2>{20, 90}));
  EXPECT_EQ(m->pads[1].name, "Pad 40");  // kept without layers, named by its note

  // Written and read back: the same manifest; level_db 0, mix and mixes left out.
  const std::string text = m->write();
  EXPECT_EQ(text.find("level_db"), std::string::npos);
  EXPECT_EQ(text.find("\"mixes\""), std::string::npos);
  EXPECT_NE(text.find("\"gain_db\": 0.0"), std::string::npos) << text;
  auto again = kit::Manifest::parse(text);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, *m);

  // A folder name that is not UTF-8 gives an id with the bad bytes replaced.
  write_text(dir / "kit\xff/kit.json", "{}");
  auto odd = kit::Manifest::read(dir / "kit\xff");
  ASSERT_TRUE(odd.ok()) << odd.error();
  EXPECT_EQ(odd->id, "kit\xef\xbf\xbd");

  // A trailing slash or "." still names the folder.
  for (const char* tail : {"k/", "k/.", "k/./", "k/.//."}) {
    auto named = kit::Manifest::read(dir / tail);
    ASSERT_TRUE(named.ok()) << named.error();
    EXPECT_EQ(named->id, "k") << tail;
  }

  write_text(dir / "kit.json", "{}");
  auto up = kit::Manifest::read(dir / "k/..");  // no ordinary folder name
  ASSERT_TRUE(up.ok()) << up.error();
  EXPECT_EQ(up->id, "");
  EXPECT_EQ(up->name, "");
}

TEST(Manifest, ReportsBrokenFiles) {
  test_support::TempDir dir("breaker-manifest");
  const std::pair<const char*, const char*> cases[] = {
      {R"({"pads": [{"name": "x"}]})", "missing field `note` at line 1 column 23"},
      {R"({"pads": [{"note": 36, "layers": [{"rr": []}]}]})", "missing field `vel` at line 1 column 44"},
      {R"({"pads": [{"note": 300}]})", "invalid value: integer `300`, expected u8 at line 1 column 23"},
      {R"({"name": "a", "name": "b"})", "duplicate field `name` at line 1 column 20"},
      {R"({"pads": [{"note": 36, "note": 37}]})", "duplicate field `note` at line 1 column 29"},
      // Records inside records written as arrays of their values refuse a repeated key too.
      {R"([1, "", "", "", [], "", "", "", "", [], 0, [{"note": 36, "note": 37}]])",
       "duplicate field `note` at line 1 column 63"},
      {R"({"pads": [[36, "", "", null, [{"vel": [1, 2], "vel": [3, 4]}]]]})",
       "duplicate field `vel` at line 1 column 51"},
      {R"({"pads": [[]]})", "invalid length 0, expected struct PadDef with 6 elements at line 1 column 12"},
      {R"({"pads": [[36, "", "", null, [], {}, 1]]})",
       "invalid length 7, expected struct PadDef with 6 elements at line 1 column 39"},
      {R"({"mics": "close"})", "invalid type: string \"close\", expected a sequence at line 1 column 17"},
      {R"({"pads": [{"note": 1e999}]})", "number overflow parsing '1e999'"},
      {"{\n  \"pads\": [\n    {\"note\": 36, \"name\": 5}\n  ]\n}",
       "invalid type: integer `5`, expected a string at line 3 column 27"},
      // A top-level value that is no record is placed just past it.
      {"5", "invalid type: integer `5`, expected struct Manifest at line 1 column 1"},
      {" \"kit\"\n", "invalid type: string \"kit\", expected struct Manifest at line 1 column 6"},
  };
  for (const auto& [text, want] : cases) {
    write_text(dir / "kit.json", text);
    auto m = kit::Manifest::read(dir.path());
    ASSERT_FALSE(m.ok()) << text;
    EXPECT_EQ(m.error(), (dir / "kit.json").string() + " is not a valid kit: " + want);
  }
  // A pad's settings are a map: a repeated name keeps its last value, also in a pad written as
  // an array of its values.
  for (const char* text : {R"({"pads": [{"note": 36, "settings": {"pan": 1, "pan": 2}}]})",
                           R"({"pads": [[36, "", "", null, [], {"pan": 1, "pan": 2}]]})"}) {
    write_text(dir / "kit.json", text);
    const auto kept = kit::Manifest::read(dir.path());
    ASSERT_TRUE(kept.ok()) << kept.error();
    ASSERT_EQ(kept->pads.size(), 1u);
    EXPECT_EQ(kept->pads[0].settings.at("pan"), 2.0);
  }
  // Keys a record does not know are skipped whatever they hold, even a list whose objects
  // repeat a key, and even under a name that is a list of records elsewhere in the file.
  for (const char* text :
       {R"({"layers": [{"a": 1, "a": 2}], "samples": [{"a": 1, "a": 2}], "id": "k"})",
        R"({"pads": [{"note": 36, "pads": [{"a": 1, "a": 2}], "rr": [{"a": 1, "a": 2}]}]})",
        R"({"pads": [{"note": 36, "layers": [{"vel": [1, 2], "layers": [{"a": 1, "a": 2}]}]}]})"}) {
    write_text(dir / "kit.json", text);
    const auto kept = kit::Manifest::read(dir.path());
    EXPECT_TRUE(kept.ok()) << text << ": " << kept.error();
  }
  write_text(dir / "kit.json", "{} x");
  EXPECT_NE(kit::Manifest::read(dir.path()).error().find("is not a valid kit: "), std::string::npos);
  // Bytes that are not UTF-8, even inside a string, make the file unreadable as text.
  write_text(dir / "kit.json", "{\"name\": \"Caf\xe9\"}");
  EXPECT_EQ(kit::Manifest::read(dir.path()).error(),
            "cannot read " + (dir / "kit.json").string() + ": stream did not contain valid UTF-8");
  EXPECT_EQ(kit::Manifest::read(dir / "none")
                .error()
                .rfind("cannot read " + (dir / "none/kit.json").string() + ": ", 0),
            0u);
  EXPECT_EQ(kit::parse_assigns(R"([{"note": 36}])").error(), "missing field `file` at line 1 column 13");
  EXPECT_EQ(kit::parse_assigns(R"([{"note": 36, "note": 37}])").error(),
            "duplicate field `note` at line 1 column 20");
  EXPECT_EQ(kit::parse_assigns(R"([[36, "a.wav", "rr", null, null, null, null, 0]])").error(),
            "invalid length 8, expected struct Assign with 7 elements at line 1 column 47");
}

TEST(Manifest, CacheReadsAgainAfterAnEdit) {
  test_support::TempDir dir("breaker-manifest");
  write_text(dir / "kit.json", R"({"name": "One"})");
  auto a = kit::manifest(dir.path());
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(kit::manifest(dir.path()).value().get(), a->get());  // shared while unchanged
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  write_text(dir / "kit.json", R"({"name": "Two"})");
  EXPECT_EQ(kit::manifest(dir.path()).value()->name, "Two");
}

// The cache tells folders apart by their path as given: "lnk/../k" is the k beside lnk's
// target, not the k beside lnk, even when both kit.json files carry the same time.
TEST(Manifest, CacheKeepsFoldersApartThatOnlyLookAlike) {
  test_support::TempDir dir("breaker-manifest");
  write_text(dir / "k/kit.json", R"({"name": "Here"})");
  write_text(dir / "far/k/kit.json", R"({"name": "There"})");
  fs::create_directories(dir / "far/sub");
  fs::create_directory_symlink(dir / "far/sub", dir / "lnk");
  fs::last_write_time(dir / "far/k/kit.json", fs::last_write_time(dir / "k/kit.json"));
  const auto here = kit::manifest(dir / "k");
  ASSERT_TRUE(here.ok()) << here.error();
  EXPECT_EQ(here.value()->name, "Here");
  EXPECT_EQ(kit::manifest(fs::path(dir.path().string() + "//k")).value().get(), here->get());
  const auto there = kit::manifest(dir / "lnk/../k");
  ASSERT_TRUE(there.ok()) << there.error();
  EXPECT_EQ(there.value()->name, "There");
}

kit::Assign assign(uint8_t note, std::string file, std::string mode = "replace") {
  kit::Assign a;
  a.note = note;
  a.file = std::move(file);
  a.mode = std::move(mode);
  return a;
}

kit::Manifest two_mic_kit() {
  kit::Manifest m;
  m.mics = {"close", "room"};
  kit::PadDef kick;
  kick.note = 36;
  kick.name = "Kick";
  kick.layers = {kit::LayerDef{{1, 127}, {kit::RrDef{{{"close", "k.wav"}}, 0}}}};
  m.pads = {kick};
  return m;
}

TEST(Effective, AppliesAssignmentsInOrder) {
  const kit::Manifest base = two_mic_kit();
  EXPECT_EQ(kit::effective(base, {}), base);
  const auto layers_of = [](const kit::Manifest& m, uint8_t note) {
    std::vector<std::array<uint8_t, 2>> out;
    for (const auto& p : m.pads)
      if (p.note == note)
        for (const auto& l : p.layers) out.push_back(l.vel);
    return out;
  };
  // A new pad from a file, with the first mic when the given one is not the kit's.
  kit::Assign a = assign(60, "/s/Kick 01.wav");
  a.mic = "Room";
  const kit::Manifest one = kit::effective(base, {a});
  ASSERT_EQ(one.pads.size(), 2u);
  EXPECT_EQ(one.pads[1].name, "Kick 01");
  EXPECT_EQ(one.pads[1].group, "perc");
  EXPECT_EQ(one.pads[1].layers[0].rr[0].files.at("close"), "/s/Kick 01.wav");
  // Replace names the pad after the file unless a name is given; add_layer cuts the layer it
  // overlaps.
  kit::Assign rep = assign(36, "snare.top.wav");
  EXPECT_EQ(kit::effective(base, {rep}).pads[0].name, "snare.top");
  rep.name = "Top";
  EXPECT_EQ(kit::effective(base, {rep}).pads[0].name, "Top");
  kit::Assign add = assign(36, "soft.wav", "add_layer");
  EXPECT_EQ(layers_of(kit::effective(base, {add}), 36),
            (std::vector<std::array<uint8_t, 2>>{{1, 99}, {100, 127}}));
  add.vel = std::array<uint8_t, 2>{60, 40};
  EXPECT_EQ(layers_of(kit::effective(base, {add}), 36),
            (std::vector<std::array<uint8_t, 2>>{{1, 39}, {40, 60}, {61, 127}}));
  // "rr" appends to the last layer; "layer" with a missing index replaces all layers.
  kit::Assign rr = assign(36, "k2.wav", "rr");
  EXPECT_EQ(kit::effective(base, {rr}).pads[0].layers[0].rr.size(), 2u);
  kit::Assign lay = assign(36, "k3.wav", "layer");
  lay.layer = 5;
  const kit::Manifest laid = kit::effective(kit::effective(base, {add}), {lay});
  EXPECT_EQ(layers_of(laid, 36), (std::vector<std::array<uint8_t, 2>>{{1, 127}}));
  // Two assignments to one new note make one pad; "/" has the stem Sample.
  const kit::Manifest twice = kit::effective(base, {assign(70, "/"), assign(70, "b.wav", "rr")});
  ASSERT_EQ(twice.pads.size(), 2u);
  EXPECT_EQ(twice.pads[1].name, "Sample");
  EXPECT_EQ(twice.pads[1].layers[0].rr.size(), 2u);
  // The stem is the last ordinary name: trailing separators and "." parts are passed over,
  // ".." names nothing, a leading dot alone is no extension.
  for (const auto& [file, stem] :
       std::vector<std::pair<std::string, std::string>>{{".hit", ".hit"},
                                                        {"kicks/Kick 01.wav/", "Kick 01"},
                                                        {"s/snare.wav/.", "snare"},
                                                        {"s/..", "Sample"}})
    EXPECT_EQ(kit::effective(base, {assign(36, file)}).pads[0].name, stem) << file;
  EXPECT_EQ(kit::effective(base, {assign(36, "/s/b\xff.wav")}).pads[0].name, "b\xef\xbf\xbd");
}

}  // namespace
