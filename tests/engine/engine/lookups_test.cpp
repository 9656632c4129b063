// Engine lookups for command handlers: clips, clip audio, devices by loose names, rendered
// audio stored as assets, and file-name stems.

#include "engine/engine/lookups.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/automation/lanes.h"
#include "engine/automation/param_desc.h"
#include "engine/engine/edit_reach.h"
#include "engine/engine/engine.h"
#include "engine/engine/session.h"
#include "tests/engine/engine/fixture.h"
#include "tests/support/temp_dir.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

model::Plugin named(std::string id, std::string type, std::string name) {
  model::Plugin p = device(std::move(id), std::move(type));
  p.name = std::move(name);
  return p;
}

// Two tracks ("Vox" with an instrument, a MIDI effect and two inserts; "Bass" bare), a
// second "Vox"-free track sharing a clip id, and a master EQ.
model::Project sample_project() {
  model::Project project = model::Project::new_("Test", 48000);
  auto vox = track("trk_vox");
  vox.name = "Vox";
  vox.instrument = named("fx_ins", "synth", "Basic Synth");
  vox.midi_fx = named("fx_mfx", "current", "Current");
  vox.chain = {named("fx_eq", "eq", "Tone"), named("fx_cmp", "compressor", "EQ")};
  vox.clips = {audio_clip("ast_a", 0, 1), audio_clip("ast_b", 1, 1)};
  vox.clips[0].id = "clip_1";
  vox.clips[1].id = "clip_shared";
  auto bass = track("trk_bass");
  bass.name = "Bass";
  bass.clips = {audio_clip("ast_c", 0, 1)};
  bass.clips[0].id = "clip_shared";
  project.tracks = {vox, bass};
  project.master.chain = {named("fx_meq", "eq", "Master EQ")};
  return project;
}

TEST(Lookups, ClipsByIdTakeTheFirstInTrackOrder) {
  model::Project project = sample_project();
  auto shared = engine::clip_by_id(project, "clip_shared");
  ASSERT_TRUE(shared.ok());
  EXPECT_EQ(*shared.value()->asset, "ast_b");
  auto editable = engine::clip_by_id_mut(project, "clip_1");
  ASSERT_TRUE(editable.ok());
  editable.value()->gain_db = -3;
  EXPECT_EQ(project.tracks[0].clips[0].gain_db, -3);
  for (const char* id : {"clip_none", "CLIP_1", ""}) {
    auto missing = engine::clip_by_id(project, id);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "no clip '" + std::string(id) + "'");
  }
}

TEST(Lookups, PluginOnFindsDevicesByLooseNames) {
  const model::Project project = sample_project();
  struct Case {
    const char* target;
    const char* name;
    const char* id;  // null: an error
  };
  const Case cases[] = {
      {"trk_vox", "Instrument", "fx_ins"},  // the instrument slot by name, any case
      {"Vox", "fx_cmp", "fx_cmp"},          // the track by name, the device by id
      {"vox", "EQ", "fx_eq"},               // the type of the first device wins over a later display name
      {"Vox", "basic synth", "fx_ins"},     // display name in any case
      {"Vox", "current", "fx_mfx"},         // the MIDI effect slot
      {"master", "instrument", nullptr},    // the master has no instrument: the normal search fails
      {"master", "eq", "fx_meq"},
      {"Master", "eq", nullptr},  // only the exact text "master" is the master
  };
  for (const Case& c : cases) {
    auto found = engine::plugin_on(project, c.target, c.name);
    if (c.id == nullptr) {
      EXPECT_FALSE(found.ok()) << c.target << " " << c.name;
    } else {
      ASSERT_TRUE(found.ok()) << c.target << " " << c.name << ": " << found.error();
      EXPECT_EQ(found.value().id, c.id) << c.target << " " << c.name;
    }
  }
  // The id wins even when another device's display name equals it.
  model::Project tricky = project;
  tricky.tracks[0].chain[0].name = "fx_cmp";
  EXPECT_EQ(engine::plugin_on(tricky, "Vox", "fx_cmp").value().id, "fx_cmp");
  // Display names compare in Unicode lower case.
  tricky.tracks[0].chain[0].name = "\u00c9cho \u00c4rger";
  EXPECT_EQ(engine::plugin_on(tricky, "Vox", "\u00e9CHO \u00e4rger").value().id, "fx_eq");
}

TEST(Lookups, PluginOnErrorsNameWhatIsThere) {
  const model::Project project = sample_project();
  EXPECT_EQ(engine::plugin_on(project, "Bass", "eq").error(), "no plugin 'eq' on Bass. There: ");
  EXPECT_EQ(engine::plugin_on(project, "master", "instrument").error(),
            "no plugin 'instrument' on master. There: Master EQ (fx_meq)");
  EXPECT_EQ(engine::plugin_on(project, "trk_vox", "reverb").error(),
            "no plugin 'reverb' on trk_vox. There: Basic Synth (fx_ins), Current (fx_mfx), Tone (fx_eq), EQ "
            "(fx_cmp)");
  EXPECT_EQ(engine::plugin_on(project, "Drums", "eq").error(),
            "no track 'Drums'. Tracks: Vox (trk_vox), Bass (trk_bass)");
  model::Project twins = project;
  twins.tracks[1].name = "VOX";
  EXPECT_EQ(engine::plugin_on(twins, "vox", "eq").error(),
            "several tracks are named 'vox' — use the track id");
}

// An edit's lookups through the live session's index answer as the project does, also once
// the project changed since the session was built (the tracks swapped, a device moved to
// another track, a device new, a clip id moved to another track), and never name what is not there; so do the
// reach of a track an edit names while its scope reads the reach through the index, and the automation
// lookups.
TEST(Lookups, IndexedLookupsAnswerAsTheProjectDoes) {
  engine::EngineState state;
  state.project = sample_project();
  engine::build_session(state.project, 48000, engine::SessionMode::live, state, {}, engine::all_changed());
  const auto engine = engine::Engine::create();
  const engine::ReachOf track_reach = [](const model::Project& project, const nlohmann::json& args) {
    return engine::reach_of_track_arg(project, args, "track");
  };
  const engine::ReachOf clip_reach = [](const model::Project& project, const nlohmann::json& args) {
    return engine::reach_of_clip_arg(project, args, "clip");
  };
  const auto expect_as_the_project = [&](const char* when, bool built) {
    SCOPED_TRACE(when);
    for (const char* id : {"fx_ins", "fx_mfx", "fx_eq", "fx_cmp", "fx_meq", "fx_new", "fx_none", "trk_vox"}) {
      // Where the index places a device, it is the project's own record, or null.
      const model::Plugin* indexed = engine::indexed_device(state.project, state.index, id);
      const model::Plugin* scanned = nullptr;
      for (const model::Plugin* rec : state.project.all_plugins()) {
        if (scanned == nullptr && rec->id == id) scanned = rec;
      }
      if (built || scanned == nullptr) {
        EXPECT_EQ(indexed, scanned) << id;
      } else {
        EXPECT_TRUE(indexed == nullptr || indexed == scanned) << id;
      }
    }
    for (const char* target : {"trk_vox", "trk_bass", "Vox", "master", "trk_none"}) {
      for (const char* name : {"eq", "fx_cmp", "fx_new", "instrument", "reverb"}) {
        auto indexed = engine::plugin_on(state, target, name);
        auto scanned = engine::plugin_on(state.project, target, name);
        ASSERT_EQ(indexed.ok(), scanned.ok()) << target << " " << name;
        if (scanned.ok()) {
          EXPECT_EQ(indexed.value().id, scanned.value().id) << target << " " << name;
        } else {
          EXPECT_EQ(indexed.error(), scanned.error());
        }
      }
    }
    // So do the automation library's lookups given the index as their way to a track: a lane
    // key of a device that moved to another track is not found where the index last saw it.
    const engine::IndexedTracks finder(state.index);
    for (const char* target : {"trk_vox", "trk_bass", "master", "trk_none"}) {
      EXPECT_EQ(automation::track_of(state.project, target, &finder),
                automation::track_of(state.project, target))
          << target;
      EXPECT_EQ(automation::of(state.project, target, &finder), automation::of(state.project, target))
          << target;
      EXPECT_EQ(automation::devices_of(state.project, target, &finder),
                automation::devices_of(state.project, target))
          << target;
      for (const char* key : {"volume", "pan", "fx:fx_eq:output_db", "fx:fx_cmp:threshold_db",
                              "fx:fx_new:threshold_db", "fx:fx_meq:output_db"}) {
        const auto indexed = automation::describe(state.project, target, key, &finder);
        const auto scanned = automation::describe(state.project, target, key);
        ASSERT_EQ(indexed.has_value(), scanned.has_value()) << target << " " << key;
        if (scanned) {
          EXPECT_EQ(indexed->device + " " + indexed->name, scanned->device + " " + scanned->name);
        }
      }
    }
    // The handlers' clip look-ups name the first holder in track order, as the scan does.
    for (const char* id : {"clip_1", "clip_shared", "clip_none"}) {
      const auto indexed = engine::clip_place(state, id);
      const auto scanned = engine::clip_place(state.project, id);
      ASSERT_EQ(indexed.ok(), scanned.ok()) << id;
      if (scanned.ok()) {
        EXPECT_EQ(indexed.value(), scanned.value()) << id;
      } else {
        EXPECT_EQ(indexed.error(), scanned.error());
      }
    }
    struct Named {
      const char* key;
      engine::ReachOf reach;
      const char* text;
    };
    const Named named[] = {{"track", track_reach, "trk_vox"},   {"track", track_reach, "trk_bass"},
                           {"track", track_reach, "Vox"},       {"track", track_reach, "bass"},
                           {"track", track_reach, "trk_none"},  {"clip", clip_reach, "clip_1"},
                           {"clip", clip_reach, "clip_shared"}, {"clip", clip_reach, "clip_none"}};
    for (const Named& n : named) {
      const nlohmann::json args = {{n.key, n.text}};
      const engine::ReachScope scope(*engine, "an edit", n.reach, args, &state.index);
      const engine::EditReach indexed = scope.reach(state.project);
      const engine::EditReach scanned = n.reach(state.project, args);
      EXPECT_EQ(indexed.whole, scanned.whole) << n.text;
      EXPECT_EQ(indexed.tracks, scanned.tracks) << n.text;
    }
    // A clip two tracks hold belongs to the first; the index tells only while the tracks stand
    // where it saw them.
    const std::optional<std::size_t> shared =
        engine::indexed_clip_track(state.project, state.index, "clip_shared");
    EXPECT_EQ(shared, built ? std::optional<std::size_t>(0) : std::nullopt);
  };
  expect_as_the_project("as built", true);
  std::swap(state.project.tracks[0], state.project.tracks[1]);
  model::Track& vox = state.project.tracks[1];
  state.project.tracks[0].chain.push_back(vox.chain[0]);
  vox.chain.erase(vox.chain.begin());
  vox.chain.push_back(named("fx_new", "gate", "Gate"));
  // A clip id the index saw on one track now names a clip of another (the first gone).
  state.project.tracks[0].clips.push_back(vox.clips[0]);
  vox.clips.erase(vox.clips.begin());
  expect_as_the_project("changed since", false);
}

TEST(Lookups, ClipAudioCutsTheClipOutOfItsAsset) {
  engine::EngineState state;
  state.project = sample_project();
  auto source = std::make_shared<graph::AudioSource>();
  source->channels = {std::vector<float>(10), std::vector<float>(10)};
  for (int i = 0; i < 10; ++i) source->channels[0][i] = static_cast<float>(i);
  state.audio["ast_a"] = source;
  state.sample_rate = 4;  // frames = seconds × 4

  model::Clip& clip = state.project.tracks[0].clips[0];
  struct Case {
    double offset, length;
    std::uint64_t from, to;
  };
  const Case cases[] = {
      {0.5, 1.0, 2, 6},    // inside
      {2.0, 5.0, 8, 10},   // running past the end stops at it
      {4.0, 1.0, 10, 10},  // starting beyond the end: empty at the asset length
      {-1.0, 0.6, 0, 0},   // negative products count as 0
  };
  for (const Case& c : cases) {
    clip.offset = c.offset;
    clip.length = c.length;
    auto audio = engine::clip_audio(state, "clip_1");
    ASSERT_TRUE(audio.ok()) << audio.error();
    EXPECT_EQ(audio.value().from, c.from) << c.offset;
    EXPECT_EQ(audio.value().to, c.to) << c.offset;
    ASSERT_EQ(audio.value().channels.size(), 2u);
    ASSERT_EQ(audio.value().channels[0].size(), c.to - c.from);
    if (c.to > c.from) {
      EXPECT_EQ(audio.value().channels[0][0], static_cast<float>(c.from));
    }
    EXPECT_EQ(audio.value().source, source);
  }

  model::Clip midi;
  midi.id = "clip_midi";
  midi.kind = model::ClipKind::midi;
  model::Clip bare;
  bare.id = "clip_bare";
  state.project.tracks[1].clips.push_back(midi);
  state.project.tracks[1].clips.push_back(bare);
  const std::pair<const char*, const char*> errors[] = {
      {"clip_midi", "that is a MIDI clip; this needs an audio clip"},
      {"clip_bare", "clip has no audio"},
      {"clip_shared", "audio for this clip is not loaded"},
      {"clip_gone", "no clip 'clip_gone'"},
  };
  for (const auto& [id, message] : errors) EXPECT_EQ(engine::clip_audio(state, id).error(), message);
}

TEST(Lookups, SafeFileStems) {
  const std::pair<const char*, const char*> cases[] = {
      {"Café-Ü1", "Café-Ü1"},
      {"a b.c", "a_b_c"},
      {"Vocal (denoised) 2/3", "Vocal__denoised__2_3"},
      {"", ""},
      {"x_y", "x_y"},
      {"日本語 テスト", "日本語_テスト"},
      {"tab\there", "tab_here"},
      {"\u00bd time", "\u00bd_time"},
      {"\xff"
       "a",
       "_a"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(engine::safe_file_stem(in), out) << in;
}

class StoredAudio : public testing::Test {
 protected:
  test_support::TempDir tmp_{"tembrix-lookups"};
  fs::path dir_ = tmp_.path();
};

TEST_F(StoredAudio, RenderedAudioBecomesAnAssetAndAFloatWav) {
  engine::EngineState state;
  state.sample_rate = 44100;
  const fs::path folder = dir_ / "new" / "audio";
  std::vector<std::vector<float>> channels = {{0.5f, -0.25f, 1.5f}, {0.0f, 0.125f, -1.0f}};
  auto id = engine::store_rendered_audio(state, "Vocal (denoised) 2/3", channels, folder);
  ASSERT_TRUE(id.ok()) << id.error();
  ASSERT_EQ(id.value().size(), 10u);
  EXPECT_EQ(id.value().rfind("ast_", 0), 0u);
  const fs::path file = folder / ("Vocal__denoised__2_3_" + id.value() + ".wav");
  ASSERT_TRUE(fs::exists(file));

  const model::Asset& asset = state.project.assets.at(id.value());
  EXPECT_EQ(asset.name, "Vocal (denoised) 2/3");
  EXPECT_EQ(asset.path, file.string());
  EXPECT_EQ(asset.channels, 2u);
  EXPECT_EQ(asset.sample_rate, 44100);
  EXPECT_EQ(asset.frames, 3u);
  EXPECT_DOUBLE_EQ(asset.duration, 3.0 / 44100);
  ASSERT_EQ(state.audio.count(id.value()), 1u);
  EXPECT_EQ(state.audio.at(id.value())->channels, channels);

  // An independent reader sees a 32-bit float stereo file with the same samples.
  std::string out;
  for (const char* flag : {"-t", "-c", "-r", "-b", "-e"}) {
    const std::string info = std::string("soxi ") + flag + " '" + file.string() + "' 2>&1";
    if (FILE* pipe = popen(info.c_str(), "r")) {
      char buf[256];
      while (fgets(buf, sizeof buf, pipe)) out += buf;
      pclose(pipe);
    }
  }
  EXPECT_EQ(out, "wav\n2\n44100\n32\nFloating Point PCM\n");
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(bytes.size(), 24u);
  std::vector<float> tail(6);
  std::memcpy(tail.data(), bytes.data() + bytes.size() - 24, 24);
  EXPECT_EQ(tail, (std::vector<float>{0.5f, 0.0f, -0.25f, 0.125f, 1.5f, -1.0f}));
}

TEST_F(StoredAudio, AFolderNameThatIsNotUtf8IsStoredMended) {
  engine::EngineState state;
  const fs::path folder = dir_ / "take\xff";
  auto id = engine::store_rendered_audio(state, "x", {{0.0f}}, folder);
  ASSERT_TRUE(id.ok()) << id.error();
  ASSERT_TRUE(fs::exists(folder / ("x_" + id.value() + ".wav")));
  EXPECT_EQ(state.project.assets.at(id.value()).path,
            (dir_ / ("take\xEF\xBF\xBD/x_" + id.value() + ".wav")).string());
}

TEST_F(StoredAudio, AFailedWriteChangesNothing) {
  engine::EngineState state;
  std::ofstream(dir_ / "blocker") << "a file where a folder should be";
  auto id = engine::store_rendered_audio(state, "x", {{0.0f}}, dir_ / "blocker" / "audio");
  ASSERT_FALSE(id.ok());
  EXPECT_FALSE(id.error().empty());
  EXPECT_TRUE(state.project.assets.empty());
  EXPECT_TRUE(state.audio.empty());
}

TEST_F(StoredAudio, AudioFolderOfSavedAndUnsavedProjects) {
  engine::EngineState state;
  state.project.path = (dir_ / "Song").string();
  EXPECT_EQ(engine::project_audio_dir(state), dir_ / "Song" / "audio");
  state.project.path.reset();
  const char* old = getenv("TEMBRIX_LIBRARY_DIR");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TEMBRIX_LIBRARY_DIR", dir_.c_str(), 1);
  EXPECT_EQ(engine::project_audio_dir(state), dir_ / "_unsaved" / "audio");
  if (saved) {
    setenv("TEMBRIX_LIBRARY_DIR", saved->c_str(), 1);
  } else {
    unsetenv("TEMBRIX_LIBRARY_DIR");
  }
}

}  // namespace
}  // namespace enginetest
