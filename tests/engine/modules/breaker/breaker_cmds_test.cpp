#include "engine/modules/breaker/breaker_cmds.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/catalog/command_spec.h"
#include "engine/content/packs.h"
#include "tests/engine/commands/harness.h"
#include "tests/engine/dsp/breaker/kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A kits root with one test kit (with two mixes) and an empty pack server, both in a scratch
// folder, so nothing reaches the network.
struct BreakerCommands : ::testing::Test {
  test_support::TempDir dir{"breaker-cmds"};
  BreakerCommands() {
    breaker_test::write_test_kit(dir / "kits/test-kit", R"(, "mixes": [
      {"name": "Punchy", "pads": {"all": {"level_db": -2}}, "bus": {"glue": 0.3}},
      {"name": "Vintage", "pads": {"group:hat": {"lowpass_hz": 6000}}}])");
    fs::create_directories(dir / "server");
    std::ofstream(dir / "server/index.json")
        << R"([{"id": "test-kit", "name": "Test Kit"}, {"id": "lofi-box", "name": "Lofi Box", "category": "Lofi", "tags": ["dusty"]}])";
    setenv("TEMBRIX_KITS_DIR", (dir / "kits").c_str(), 1);
    setenv("TEMBRIX_PACKS_URL", ("file://" + (dir / "server").string()).c_str(), 1);
  }
  ~BreakerCommands() override {
    unsetenv("TEMBRIX_KITS_DIR");
    unsetenv("TEMBRIX_PACKS_URL");
  }
  cmdtest::Harness h{commands::breaker::command_list()};
};

TEST_F(BreakerCommands, ListsInstalledKitsAndPacksOnOffer) {
  const json all = h.ok("breaker_kits", {{"online", true}});
  ASSERT_EQ(all["installed"].size(), 1u);
  EXPECT_EQ(all["installed"][0]["id"], "test-kit");
  EXPECT_EQ(all["installed"][0]["category"], "acoustic");
  EXPECT_TRUE(all["installed"][0]["disk_mb"].is_number());  // a few KiB of FLAC: 0.0 MiB
  ASSERT_EQ(all["downloadable"].size(), 1u);                // the installed pack is not offered
  EXPECT_EQ(all["downloadable"][0]["id"], "lofi-box");
  EXPECT_FALSE(all.contains("note"));
  EXPECT_EQ(h.ok("breaker_kits", {{"query", "  DUSTY "}})["downloadable"].size(), 1u);
  EXPECT_EQ(h.ok("breaker_kits", {{"category", "Acoustic"}})["downloadable"].size(), 0u);
  EXPECT_EQ(h.ok("breaker_kits", {{"query", "test kit"}, {"category", "acoustic"}})["installed"].size(), 1u);
}

TEST_F(BreakerCommands, TheListingShowsTheMemoryOfTheLoadedFolderOnly) {
  breaker_test::write_test_kit(dir / "kits/twin");  // another folder, the same kit name
  auto memory_of = [&](const std::string& folder) {
    const json listing = h.ok("breaker_kits");
    for (const json& e : listing["installed"])
      if (fs::path(e["path"].get<std::string>()).filename() == folder) return e.value("memory_mb", json());
    ADD_FAILURE() << "no entry for " << folder;
    return json();
  };
  EXPECT_EQ(memory_of("test-kit"), nullptr);
  EXPECT_EQ(memory_of("twin"), nullptr);
  const json loaded = h.ok("breaker_kit_load", {{"kit", (dir / "kits/twin").string()}, {"wait", true}});
  ASSERT_EQ(loaded["status"], "loaded");
  EXPECT_EQ(memory_of("twin"), loaded["memory_mb"]);
  EXPECT_EQ(memory_of("test-kit"), nullptr);
}

// The summary's mic lines round halves away from zero, and a level that rounds to zero
// reads +0.0 whatever its sign.
TEST_F(BreakerCommands, SummaryMicLinesRoundHalvesAwayFromZero) {
  const std::string track = h.ok("breaker_kit_load", {{"kit", "test kit"}})["track_id"];
  (void)h.ok("breaker_mic_set", {{"track", track}, {"mic", "room"}, {"level_db", -3.25}, {"pan", 0.125}});
  (void)h.ok("breaker_mic_set", {{"track", track}, {"mic", "close"}, {"level_db", -0.04}, {"pan", -0.375}});
  const std::string summary = h.ok("breaker_describe", {{"track", track}})["summary"];
  EXPECT_NE(summary.find("mic room: -3.3 dB pan +0.13\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("mic close: +0.0 dB pan -0.38\n"), std::string::npos) << summary;
}

TEST_F(BreakerCommands, LoadsDescribesAndShapesAKit) {
  EXPECT_EQ(h.err("breaker_kit_load", {{"kit", "nope"}}), "no kit 'nope'. Installed: Test Kit (test-kit)");
  const std::size_t undo = h.undo_depth();
  const json loaded = h.ok("breaker_kit_load", {{"kit", "test kit"}, {"wait", true}});
  EXPECT_EQ(h.undo_depth(), undo + 1);
  const std::string track = loaded["track_id"];
  EXPECT_EQ(loaded["track"], "Test Kit");
  EXPECT_EQ(loaded["status"], "loaded");
  EXPECT_EQ(loaded["mix"], "Punchy");
  EXPECT_EQ(loaded["kit_settings"]["glue"], 0.3);
  ASSERT_EQ(loaded["pads"].size(), 4u);
  EXPECT_EQ(loaded["pads"][2]["choke"], 1);
  EXPECT_EQ(loaded["pads"][0]["shaped"]["level_db"], -2);

  // One pad in full, by note number or name.
  const json kick = h.ok("breaker_describe", {{"track", "test kit"}, {"pad", 36}});
  EXPECT_EQ(kick["pad"], "Kick");
  EXPECT_EQ(kick["layers"].size(), 2u);
  EXPECT_EQ(kick["controls"].size(), 39u);
  EXPECT_EQ(h.err("breaker_describe", {{"track", track}, {"pad", "cowbell"}}),
            "no pad 'cowbell' in Test Kit. Pads: Kick (36), Snare (38), Closed Hat (42), Open Hat (46)");

  // Shaping: a move by text, an alias, a name for sat_type, and the errors.
  const json shaped =
      h.ok("breaker_pad_set", {{"track", track},
                               {"pads", {"kick", "SD"}},
                               {"set", {{"gain", "-3 dB"}, {"sat_type", "TAPE"}, {"decay", 300}}}});
  EXPECT_EQ(shaped["pads"][0]["shaped"]["level_db"], -5);
  EXPECT_EQ(shaped["pads"][1]["pad"], "Snare");
  EXPECT_EQ(shaped["pads"][1]["shaped"]["sat_type"], 1);
  EXPECT_EQ(h.err("breaker_pad_set", {{"track", track}, {"pad", "kick"}, {"set", {{"wobble", 1}}}})
                .rfind("pads have no control 'wobble'. Controls: level_db, pan, ", 0),
            0u);
  EXPECT_EQ(h.err("breaker_pad_set", {{"track", track}, {"pad", "kick"}, {"set", {{"tune", "dB"}}}}),
            "tune: 'dB' is not a number (use 3, \"+2\" or \"-1.5\")");
  // Only decimal numbers are read; a hexadecimal text is no number here.
  EXPECT_EQ(h.err("breaker_pad_set", {{"track", track}, {"pad", "kick"}, {"set", {{"tune", "0x10"}}}}),
            "tune: '0x10' is not a number (use 3, \"+2\" or \"-1.5\")");
  // A unit in any script is a suffix; a sign or a digit after it is not.
  EXPECT_EQ(h.ok("breaker_pad_set", {{"track", track},
                                     {"pad", "Closed Hat"},
                                     {"set", {{"decay", "321 \u00b5s"}}}})["pads"][0]["shaped"]["decay_ms"],
            321);
  EXPECT_EQ(
      h.err("breaker_pad_set", {{"track", track}, {"pad", "Closed Hat"}, {"set", {{"decay", "3\u00b5s2-"}}}}),
      "decay: '3\u00b5s2-' is not a number (use 3, \"+2\" or \"-1.5\")");
  EXPECT_EQ(h.err("breaker_pad_set", {{"track", track}}), "say which pad (pad) or pads");
  const json mics =
      h.ok("breaker_mic_set", {{"track", track}, {"mic", "ro"}, {"level_db", -6}, {"mute", true}});
  EXPECT_EQ(mics["mics"][1], (json{{"mic", "room"}, {"level_db", -6}, {"pan", 0}, {"mute", true}}));
  EXPECT_EQ(h.err("breaker_mic_set", {{"track", track}, {"mic", "overhead"}}),
            "Test Kit has no mic 'overhead'. Mics: close, room");

  // The summary names what was shaped.
  const std::string summary = h.ok("breaker_describe", {{"track", track}})["summary"];
  EXPECT_NE(summary.find("mic room: -6.0 dB muted"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Kick (36): level_db -5*"), std::string::npos) << summary;
  EXPECT_NE(summary.find("(* = your own edit on top of the mix)"), std::string::npos) << summary;

  // Mixes and raw; bus values as heard.
  const json vintage =
      h.ok("breaker_mix", {{"track", track}, {"mix", " vintage "}, {"bus", {{"glue", 0.5}}}});
  EXPECT_EQ(vintage["mix"], "Vintage");
  EXPECT_EQ(vintage["kit_settings"]["glue"], 0.5);
  EXPECT_EQ(h.ok("breaker_mix", {{"track", track}, {"raw", true}})["mix"], nullptr);
  EXPECT_EQ(h.err("breaker_mix", {{"track", track}, {"mix", "club"}}),
            "Test Kit has no mix 'club'. Mixes: Punchy, Vintage");
  EXPECT_EQ(h.err("breaker_mix", {{"track", track}, {"bus", {{"Glue", 1}}}})
                .rfind("the kit bus has no 'Glue'. Bus: level_db, glue,", 0),
            0u);

  // User samples: a new pad on a free note, then taken off again.
  const auto sample = dir / "clap.flac";
  breaker_test::write_dc(sample, 0.3f, 0.1);
  const json added =
      h.ok("breaker_sample_assign", {{"track", track}, {"pad", 39}, {"file", sample.string()}});
  EXPECT_EQ(added["pad"], "clap");
  EXPECT_EQ(added["layers"][0]["vel"], (json{1, 127}));
  EXPECT_EQ(
      h.err("breaker_sample_assign", {{"track", track}, {"pad", 39}, {"file", (dir / "none.wav").string()}})
          .rfind("cannot use " + (dir / "none.wav").string() + ": ", 0),
      0u);
  EXPECT_EQ(h.ok("breaker_sample_assign", {{"track", track}, {"pad", 39}, {"remove", true}})["pad"], nullptr);
  EXPECT_EQ(h.err("breaker_sample_assign", {{"track", track}, {"pad", 39}, {"remove", true}}),
            "that pad has no user samples");
  // A free note may be written with a plus sign, leading zeros or blanks around it.
  for (const char* text : {"+39", "0039", " 39 "}) {
    EXPECT_EQ(
        h.ok("breaker_sample_assign", {{"track", track}, {"pad", text}, {"file", sample.string()}})["note"],
        39)
        << text;
    (void)h.ok("breaker_sample_assign", {{"track", track}, {"pad", 39}, {"remove", true}});
  }
  // Layers count from 1 (0 counts as 1, fractions are cut); one past the kick's two layers,
  // however large, replaces its layers.
  struct LayerCase {
    json layer;
    json layers;
  };
  const json full = json::array({{{"vel", {1, 127}}, {"round_robins", 1}}});
  for (const LayerCase& c : std::initializer_list<LayerCase>{
           {0, {{{"vel", {1, 64}}, {"round_robins", 3}}, {{"vel", {65, 127}}, {"round_robins", 1}}}},
           {1, {{{"vel", {1, 64}}, {"round_robins", 3}}, {{"vel", {65, 127}}, {"round_robins", 1}}}},
           {2.7, {{{"vel", {1, 64}}, {"round_robins", 2}}, {{"vel", {65, 127}}, {"round_robins", 2}}}},
           {3, full},
           {1e30, full},
           {json(UINT64_MAX), full}}) {
    EXPECT_EQ(h.ok("breaker_sample_assign", {{"track", track},
                                             {"pad", "kick"},
                                             {"mode", "rr"},
                                             {"layer", c.layer},
                                             {"file", sample.string()}})["layers"],
              c.layers)
        << c.layer;
    (void)h.ok("breaker_sample_assign", {{"track", track}, {"pad", 36}, {"remove", true}});
  }
  for (const char* text : {"200", "128", "-1", "99999999999", "3 9"})
    EXPECT_EQ(h.err("breaker_sample_assign", {{"track", track}, {"pad", text}, {"file", sample.string()}}),
              "no pad '" + std::string(text) +
                  "' in Test Kit: give a pad name, or a MIDI note number to add a new pad");

  // Saved as a user kit: samples as FLAC (copied when already 48 kHz FLAC), the edits become
  // the kit's own settings, and the track switches to it.
  (void)h.ok("breaker_sample_assign",
             {{"track", track}, {"pad", 39}, {"file", sample.string()}, {"name", "Clap"}});
  EXPECT_EQ(h.err("breaker_kit_save", {{"track", track}, {"name", " !! "}}), "give the kit a name");
  const json saved =
      h.ok("breaker_kit_save", {{"track", track}, {"name", "  My Kit "}, {"category", "Hybrid"}});
  EXPECT_EQ(saved["id"], "my-kit");
  EXPECT_EQ(saved["saved"], "My Kit");
  EXPECT_EQ(saved["pads"], 5);
  const fs::path mine = dir / "kits/user/my-kit";
  EXPECT_TRUE(fs::exists(mine / "samples/36-kick-v1-a-close.flac"));
  EXPECT_TRUE(fs::exists(mine / "samples/39-clap-v1-a-close.flac"));
  EXPECT_EQ(
      std::system(
          ("flac -t -s " + (mine / "samples/38-snare-v1-a-close.flac").string() + " 2>/dev/null").c_str()),
      0);
  const json mine_kit = json::parse(std::ifstream(mine / "kit.json"));
  EXPECT_EQ(mine_kit["category"], "hybrid");
  EXPECT_EQ(mine_kit["about"], "Made from Test Kit");
  EXPECT_EQ(mine_kit["pads"][0]["settings"]["level_db"], -5);
  EXPECT_EQ(mine_kit["mix"]["room"]["mute"], 1);
  const json now = h.ok("breaker_describe", {{"track", track}});
  EXPECT_EQ(now["kit"]["id"], "my-kit");
  EXPECT_FALSE(fs::exists(dir / "kits/user/.saving-my-kit"));

  // Loading again onto the track keeps the device, and keep_shaping keeps the pad edits.
  const json again =
      h.ok("breaker_kit_load", {{"track", track}, {"kit", "test-kit"}, {"keep_shaping", true}});
  EXPECT_FALSE(again.contains("replaced"));
  EXPECT_EQ(again["pads"][0]["your_edits"]["level_db"], -5);
}

TEST_F(BreakerCommands, AuditionsOnePadWithoutTouchingTheProject) {
  const std::string track = h.ok("breaker_kit_load", {{"kit", "test kit"}, {"wait", true}})["track_id"];
  const json before = h.ok("breaker_describe", {{"track", track}});
  const std::size_t undo = h.undo_depth();
  // The number and the text of a note name one pad; no pad is the first; velocities clamp.
  const json by_number = h.ok("breaker_audition", {{"track", track}, {"pad", 38}, {"velocity", 200}});
  EXPECT_EQ(by_number["auditioning"], "Snare");
  EXPECT_EQ(by_number["note"], 38);
  EXPECT_EQ(by_number["velocity"], 127);
  // A half-second sample ends well before the 3 s limit, about 50 ms after it falls silent.
  EXPECT_GT(by_number["seconds"].get<double>(), 0.49);
  EXPECT_LT(by_number["seconds"].get<double>(), 0.7);
  EXPECT_EQ(h.ok("breaker_audition", {{"track", track}, {"pad", "38"}, {"velocity", 64.9}})["velocity"], 64);
  const json first = h.ok("breaker_audition", {{"track", track}, {"velocity", 0}, {"hit", 12}});
  EXPECT_EQ(first["auditioning"], "Kick");
  EXPECT_EQ(first["velocity"], 1);
  EXPECT_EQ(h.ok("breaker_audition", {{"track", track}, {"pad", "OPEN hat"}})["note"], 46);
  EXPECT_EQ(h.err("breaker_audition", {{"track", track}, {"pad", "cowbell"}}), "no pad 'cowbell'");
  EXPECT_EQ(h.err("breaker_audition", {{"pad", "kick"}}), "missing 'track'");
  EXPECT_EQ(h.undo_depth(), undo);
  EXPECT_EQ(h.ok("breaker_describe", {{"track", track}}), before);
  h.ok("track_add", {{"kind", "instrument"}, {"name", "Keys"}});
  EXPECT_EQ(h.err("breaker_audition", {{"track", "keys"}}), "track 'Keys' has no Breaker");
}

TEST_F(BreakerCommands, CalibrationMeasuresAndWritesTheKitLevel) {
  EXPECT_EQ(h.err("breaker_kit_calibrate"), "missing 'kit'");
  EXPECT_EQ(h.err("breaker_kit_calibrate", {{"kit", "nope"}}), "no kit 'nope'");
  // A kit without mixes, so that the run stays short: measuring only changes nothing.
  const fs::path plain = dir / "kits/plain";
  breaker_test::write_test_kit(plain);
  auto text = [&] {
    std::ifstream in(plain / "kit.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string original = text();
  const json measured = h.ok("breaker_kit_calibrate", {{"kit", plain.string()}, {"write", false}});
  EXPECT_EQ(measured["target_lufs"], -18);
  EXPECT_EQ(measured["ceiling_dbtp"], -1);
  ASSERT_EQ(measured["kits"].size(), 1u);
  const json& m = measured["kits"][0];
  EXPECT_EQ(m["written"], false);
  EXPECT_EQ(m["level_db_before"], m["level_db"]);
  EXPECT_EQ(m["fallback_beat"], false);
  EXPECT_EQ(m["beat"], (json{"Kick (36)", "Snare (38)", "Closed Hat (42)"}));
  ASSERT_EQ(m["before"].size(), 1u);
  EXPECT_EQ(m["before"][0]["state"], "raw");
  EXPECT_TRUE(m["lufs_before"].is_number());
  EXPECT_EQ(text(), original);

  // Writing brings the raw kit to the target (or under the ceiling) and edits only level_db.
  const json written = h.ok("breaker_kit_calibrate", {{"kit", plain.string()}, {"target_lufs", -20}});
  const json& w = written["kits"][0];
  EXPECT_EQ(w["written"], true);
  EXPECT_NE(w["level_db"], w["level_db_before"]);
  EXPECT_LE(w["true_peak_after"].get<double>(), -0.9);
  if (w["raw_capped"] == false) {
    EXPECT_NEAR(w["lufs_after"].get<double>(), -20, 0.3);
  }
  // The new member comes first, indented as the others; the rest stays byte for byte.
  EXPECT_EQ(text(),
            fmt::format("{{\n  \"level_db\": {:.1f},", w["level_db"].get<double>()) + original.substr(1));

  // A kit of silent samples keeps its level: there is nothing to match.
  const fs::path quiet = dir / "kits/quiet";
  breaker_test::write_test_kit(quiet);
  for (const char* f : {"k1a", "k1b", "k2", "room", "sn", "ch", "oh"})
    breaker_test::write_dc(quiet / "samples" / (std::string(f) + ".flac"), 0.0f);
  const json hushed = h.ok("breaker_kit_calibrate", {{"kit", quiet.string()}})["kits"][0];
  EXPECT_EQ(hushed["level_db"], hushed["level_db_before"]) << hushed;
  EXPECT_EQ(hushed["raw_capped"], true);
}

TEST_F(BreakerCommands, EditsOfOneGestureAreOneUndoStep) {
  const std::string track = h.ok("breaker_kit_load", {{"kit", "test kit"}, {"wait", true}})["track_id"];
  const std::size_t undo = h.undo_depth();
  auto kick_level = [&] {
    const json kick = h.ok("breaker_describe", {{"track", track}, {"pad", "kick"}});
    for (const json& c : kick["controls"])
      if (c["name"] == "level_db") return c["value"];
    return json();
  };
  const json before = kick_level();
  // A knob drag: many values under one gesture, then a mic fader and a mix switch of their own.
  for (int v : {-1, -2, -3, -4})
    h.ok("breaker_pad_set",
         {{"track", track}, {"pad", "kick"}, {"set", {{"level_db", v}}}, {"gesture", "drag-1"}});
  EXPECT_EQ(h.undo_depth(), undo + 1);
  for (int v : {-2, -5})
    h.ok("breaker_mic_set",
         {{"track", track}, {"mic", "room"}, {"set", {{"level_db", v}}}, {"gesture", "drag-2"}});
  h.ok("breaker_mix", {{"track", track}, {"mix", "Vintage"}, {"gesture", "drag-2"}});
  EXPECT_EQ(h.undo_depth(), undo + 2);
  h.ok("breaker_pad_set", {{"track", track}, {"pad", "kick"}, {"set", {{"level_db", -6}}}});
  EXPECT_EQ(h.undo_depth(), undo + 3);
  // One undo takes the whole drag back.
  h.ok("undo");
  h.ok("undo");
  EXPECT_EQ(kick_level(), -4);
  h.ok("undo");
  EXPECT_EQ(kick_level(), before);
  EXPECT_EQ(h.undo_depth(), undo);
}

TEST_F(BreakerCommands, ErrorsAndTheCatalogue) {
  h.ok("track_add", {{"kind", "instrument"}, {"name", "Keys"}});
  EXPECT_EQ(h.err("breaker_describe", {{"track", "keys"}}),
            "track 'Keys' has no Breaker (breaker_kit_load puts one there)");
  EXPECT_EQ(h.err("breaker_mix", {{"track", "keys"}}), "track 'Keys' has no Breaker");
  const json replaced =
      h.ok("breaker_kit_load", {{"track", "keys"}, {"kit", (dir / "kits/test-kit").string()}});
  EXPECT_EQ(replaced["replaced"], "Basic Synth");
  EXPECT_EQ(h.err("breaker_Kits"), "unknown command 'breaker_Kits'");
  EXPECT_EQ(h.err("breaker_kit_load"), "missing 'kit'");
  EXPECT_EQ(h.err("breaker_extract"), "give the source: clip (an audio clip id) or file (a path)");
  // No job yet, no model at hand, and no published digest to check a model against.
  EXPECT_EQ(
      h.ok("breaker_extract_status"),
      (json{{"job", nullptr},
            {"model_installed", false},
            {"model_note", "the drum splitter is used without a checksum: no published digest is set"}}));
  EXPECT_EQ(h.err("breaker_pack_install", {{"id", "nope"}}),
            "no pack 'nope' in the index. Packs: test-kit, lofi-box");
  EXPECT_EQ(h.ok("breaker_pack_install", {{"id", "later"}, {"wait", false}})["installing"], "later");
  // The background install ends (here: no such pack) before the kits folder goes away.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const auto st = dsp::breaker::library::status_of("later");
    if ((st && (st->stage == "done" || st->stage == "failed")) || std::chrono::steady_clock::now() > give_up)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  const auto specs = commands::specs_of(commands::breaker::command_list());
  ASSERT_EQ(specs.size(), 14u);
  EXPECT_EQ(specs.front().name, "breaker_kits");
  EXPECT_EQ(specs.back().name, "breaker_audition");
  const json status = commands::spec_json(specs[11]);
  EXPECT_EQ(status["schema"], (json{{"type", "object"},
                                    {"properties", json::object()},
                                    {"required", json::array()},
                                    {"additionalProperties", false}}));
  const json mic = commands::spec_json(specs[4]);
  EXPECT_EQ(mic["schema"]["properties"]["mute"], (json{{"type", "boolean"}, {"description", ""}}));
  // The descriptions name the pack server by its host alone: no password, no port.
  setenv("TEMBRIX_PACKS_URL", "https://user:secret@packs.example:8443/breaker/", 1);
  const auto served = commands::specs_of(commands::breaker::command_list());
  EXPECT_NE(served[0].description.find("list from packs.example (one small download)"), std::string::npos);
  EXPECT_NE(served[7].description.find("(downloadable) from packs.example, check"), std::string::npos);
  for (const auto& spec : served) EXPECT_EQ(spec.description.find("secret"), std::string::npos) << spec.name;
}

// A pad named by number: a non-negative integer is its note; a negative number, any number
// written with a fraction part (36.0 included, as in a pads list), a boolean or null is no pad.
TEST(BreakerPadArg, IntegersNameTheirNote) {
  const struct {
    json pad;
    std::optional<std::string> want;
  } cases[] = {{36, "36"},   {json::parse("36.0"), {}},
               {"36", "36"}, {"Kick", "Kick"},
               {-36, {}},    {36.5, {}},
               {-0.5, {}},   {true, {}},
               {nullptr, {}}};
  for (const auto& c : cases)
    EXPECT_EQ(commands::breaker::pad_arg(json{{"pad", c.pad}}), c.want) << c.pad.dump();
  EXPECT_EQ(commands::breaker::pad_arg(json::object()), std::nullopt);
}

// Switching kits: keep-shaping carries the pad and mic overrides (by note and mic name, not
// checked against the new kit) and the raw switch; samples and the mix never carry over.
TEST(BreakerKitState, KeepShapingCarriesOverridesAndRawOnly) {
  namespace st = dsp::breaker::state;
  st::State old;
  old.kit = "/old/kits/old-kit";
  old.kit_id = "old-kit";
  old.pads[38]["level_db"] = -4;
  old.pads[99]["pan"] = 0.5;  // a note the new kit may not have
  old.mics["room"]["mute"] = 1;
  old.samples.emplace_back().note = 38;
  old.samples.back().file = "snare.wav";
  old.mix = "Vintage";
  old.raw = true;
  dsp::breaker::kit::Manifest manifest;
  manifest.id = "new-kit";
  const fs::path folder = "/kits/new-kit";

  st::State bare;
  bare.kit = folder.string();
  bare.kit_id = "new-kit";
  st::State kept = bare;
  kept.pads = old.pads;
  kept.mics = old.mics;
  kept.raw = true;
  const struct {
    std::optional<std::string> previous;
    bool keep;
    st::State want;
  } cases[] = {
      {old.encode(), true, kept},
      {old.encode(), false, bare},
      {std::string("{not json"), true, bare},
      {std::nullopt, true, bare},
  };
  for (const auto& c : cases) {
    const std::string text = commands::breaker::kit_state(c.previous, folder, manifest, c.keep);
    EXPECT_EQ(st::State::parse(text), c.want) << c.previous.value_or("(none)") << " keep " << c.keep;
  }
}

}  // namespace
