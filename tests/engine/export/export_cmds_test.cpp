// The export commands driven as an outside agent drives them: Engine::command with JSON in,
// files on disk checked with tools we did not write.

#include "engine/export/export_cmds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/commands/edit.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/engine/engine.h"
#include "engine/export/job.h"
#include "engine/export/mp3_encoder.h"
#include "engine/host_seam/plugin_host.h"
#include "engine/model/cmd_spec.h"
#include "engine/model/project.h"
#include "engine/nam/capture.h"
#include "engine/setup/engine_setup.h"
#include "tests/engine/export/tools.h"
#include "tests/support/command_checks.h"
#include "tests/support/fake_plugins.h"

namespace {

using nlohmann::json;

// Shared by the source audio and the engine. Frame counts in the tests, such as 60000 for 1.25 s,
// assume this rate.
constexpr double kRate = 48000.0;

// A project of an audio track playing a sine clip, a synth track playing a chord, a muted
// track and an empty bus, 2 s long.
class ExportCommands : public export_test::Scratch {
 protected:
  void SetUp() override {
    Scratch::SetUp();
    auto sine = std::make_shared<graph::AudioSource>();
    sine->sample_rate = kRate;
    // Two channels of 2 * 48000 = 96000 frames each.
    sine->channels.assign(2, std::vector<float>(static_cast<std::size_t>(2 * kRate)));
    for (std::size_t i = 0; i < sine->channels[0].size(); ++i) {
      // The 0.4 amplitude is a peak of 20 * log10(0.4), about -7.96 dB, which the stems test
      // compares with; change both together.
      const float v = 0.4f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / kRate));
      sine->channels[0][i] = v;
      sine->channels[1][i] = v;
    }
    // Stored under the id that the audio clips below refer to.
    engine_->put_audio("ast_sine", sine);
    auto r = commands::edit(*engine_, [](engine::EngineState& s) -> commands::CmdResult {
      model::Project& p = s.project;
      p.name = "Song";
      // The order of the tracks matters: tests reach Guitar as tracks[0] and Keys as tracks[1],
      // and stem files are numbered by position.
      model::Track gtr = model::Track::new_(model::TrackKind::audio, "Guitar", 0);
      gtr.id = "trk_gtr";
      gtr.clips.push_back(model::Clip::audio("riff", "ast_sine", 0.0, 2.0));
      model::Track keys = model::Track::new_(model::TrackKind::instrument, "Keys", 1);
      keys.id = "trk_keys";
      model::Plugin synth;
      synth.id = "fx_synth";
      synth.type = "synth";
      synth.name = "Synth";
      synth.params = dsp::default_params("synth");
      keys.instrument = synth;
      std::vector<model::Note> chord;
      for (std::uint8_t pitch : {60, 64, 67}) chord.push_back({pitch, 100, 0.0, 3.0, {}});
      keys.clips.push_back(model::Clip::midi("chord", chord, 0.0, 2.0));
      model::Track muted = model::Track::new_(model::TrackKind::audio, "Muted", 2);
      muted.id = "trk_muted";
      muted.mute = true;
      // Plays the same asset as Guitar, so the track has real sound to render once a test names it
      // for a stem.
      muted.clips.push_back(model::Clip::audio("riff", "ast_sine", 0.0, 2.0));
      // Nothing is routed here, which is the reason the stems test expects for skipping it.
      model::Track bus = model::Track::new_(model::TrackKind::bus, "Verb", 3);
      bus.id = "trk_bus";
      p.tracks = {gtr, keys, muted, bus};
      return json::object();
    });
    ASSERT_TRUE(r.ok()) << r.error();
  }

  // Both run a command by name on this fixture's engine: ok for calls expected to succeed, giving
  // the answer, err for calls expected to fail, giving the error text.
  json ok(std::string_view name, json args) { return test_support::ok(*engine_, name, args); }
  std::string err(std::string_view name, json args) { return test_support::err(*engine_, name, args); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Starts a slow export (played at real time over 30 s) in the background.
  json start_slow(const std::string& file) {
    // Real-time playback is what keeps the job alive while a test polls, sends a second command or
    // cancels. Rendered at full speed, the range could be finished before the test looked.
    return ok("export_mix",
              {{"path", path(file)}, {"start", 0}, {"end", 30}, {"realtime", true}, {"background", true}});
  }

  // Built with the fixture, before SetUp runs, and new for each test. Job numbers therefore start
  // afresh, which the check for job 2 further down relies on.
  std::shared_ptr<engine::Engine> engine_ = setup::new_engine(kRate);
};

// Linux lists each thread of the process as a directory under /proc/self/task, with its name in
// comm. The kernel keeps at most 15 characters of a thread name; the one compared here has 14, so
// it is not cut. If a thread ends during the scan and its file cannot be read, the name stays
// empty and does not match.
bool export_thread_exists() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "tembrix-export") return true;
  }
  return false;
}

TEST_F(ExportCommands, MixInEachFormatReadsBackInOutsideTools) {
  struct Case {
    std::string file;
    json args;
    std::string tool;
  } cases[] = {
      {"mix.wav", {{"bit_depth", 24}}, "sox"},
      {"mix16.wav", {{"bit_depth", 16}}, "sox"},
      {"mix.flac", {{"bit_depth", 24}}, "flac"},
      {"mix.mp3", {{"mp3_mode", "cbr"}}, "ffprobe"},
  };
  for (Case& c : cases) {
    if (c.tool == "ffprobe" && !export_::mp3_available()) {
      std::cout << "skipping MP3: the MP3 encoder library is not installed\n";
      continue;
    }
    // No format is passed, so the extension of the path chooses it.
    c.args["path"] = path(c.file);
    c.args["tags"] = {{"title", "Song"}};
    const json r = ok("export_mix", c.args);
    ASSERT_TRUE(r.is_object()) << c.file;
    EXPECT_EQ(r["path"], path(c.file));
    EXPECT_EQ(r["master_chain"], true);
    EXPECT_EQ(r["files"].size(), 1u);
    EXPECT_FALSE(r.contains("warnings")) << r.dump();
    // The song ends at 2 s; the automatic tail adds at most the synth's release.
    EXPECT_GE(r["seconds"].get<double>(), 2.0) << c.file;
    EXPECT_LT(r["seconds"].get<double>(), 6.0) << c.file;
    // A floor well above silence: a file with the right length but no sound would fail here.
    EXPECT_GT(r["integrated_lufs"].get<double>(), -30.0) << c.file;
    // The temporary file beside the target must be gone once the export has finished.
    EXPECT_FALSE(std::filesystem::exists(path(c.file) + ".part"));
    // A missing tool skips only the outside check; the checks on the answer above have already run
    // for this format.
    if (!export_test::have(c.tool)) {
      std::cout << "skipping the " << c.tool << " check: " << c.tool << " is not installed\n";
      continue;
    }
    const std::string q = export_test::quoted(path(c.file));
    if (c.tool == "sox") {
      const auto info = export_test::run("sox --i " + q);
      EXPECT_EQ(info.code, 0) << info.text;
      EXPECT_NE(info.text.find("Channels       : 2"), std::string::npos) << info.text;
      EXPECT_NE(info.text.find("Sample Rate    : 48000"), std::string::npos) << info.text;
      // Built from the requested depth, so 16 looks for "16-bit". The run of spaces is part of the
      // tool's printed layout and must match it.
      EXPECT_NE(info.text.find("Precision      : " + std::to_string(c.args["bit_depth"].get<int>()) + "-bit"),
                std::string::npos)
          << info.text;
    } else if (c.tool == "flac") {
      // Decodes the whole file without writing output; a stream that does not decode cleanly gives
      // a non-zero exit code.
      const auto test = export_test::run("flac -t -s " + q);
      EXPECT_EQ(test.code, 0) << test.text;
    } else {
      const auto probe = export_test::run(
          "ffprobe -v error -show_entries stream=codec_name,channels,sample_rate -of "
          "default=nw=1 " +
          q);
      EXPECT_EQ(probe.code, 0) << probe.text;
      EXPECT_NE(probe.text.find("codec_name=mp3"), std::string::npos) << probe.text;
      EXPECT_NE(probe.text.find("channels=2"), std::string::npos) << probe.text;
    }
  }
}

TEST_F(ExportCommands, FixedTailGivesAnExactLength) {
  REQUIRE_TOOL("sox");
  const json r = ok("export_mix", {{"path", path("cut.wav")}, {"start", 0.5}, {"end", 1.5}, {"tail", 0.25}});
  EXPECT_EQ(r["range"], json::parse(R"({"start":0.5,"end":1.5,"tail_seconds":0.25})"));
  // Prints the length per channel, so the expected number is in frames and is not doubled for
  // stereo.
  const auto samples = export_test::run("sox --i -s " + export_test::quoted(path("cut.wav")));
  EXPECT_EQ(std::stoul(samples.text), 60000u);  // 48000 range frames + 12000 tail frames
}

// A sound that stops dead at the end: the automatic tail stops after a second of quiet and
// the file ends 20 ms after the last loud frame; with a range end inside the clip the clip
// is cut there with a short fade, so the tail holds nothing new.
TEST_F(ExportCommands, AutomaticTailEndsShortlyAfterTheSound) {
  auto r = commands::edit(*engine_, [](engine::EngineState& s) -> commands::CmdResult {
    s.project.tracks[1].mute = true;  // only the sine, which stops at 2 s
    return json::object();
  });
  ASSERT_TRUE(r.ok());
  struct Case {
    json args;
    double seconds;
  } cases[] = {
      {{{"tail", "auto"}}, 2.02},
      {{{"start", 0.5}, {"end", 1.0}, {"tail", "auto"}}, 0.52},
  };
  for (Case& c : cases) {
    c.args["path"] = path("tail.wav");
    const json out = ok("export_mix", c.args);
    // The tolerance is 0.0015 * 48000 = 72 frames. It is needed because a sine passes through
    // zero, so the last loud frame can lie slightly before the end of the clip.
    EXPECT_NEAR(out["seconds"].get<double>(), c.seconds, 0.0015) << c.args.dump();
    EXPECT_NEAR(out["range"]["tail_seconds"].get<double>(), 0.02, 0.0015) << c.args.dump();
  }
}

// An amp capture whose output bias leaves a constant at rest: the tail still ends shortly after
// the sound, with no warning, instead of running to the longest tail on an inaudible offset.
TEST_F(ExportCommands, AnAmpCapturesOffsetAtRestDoesNotHoldTheTail) {
  // A linear model over two samples: the output is 0.5 * x[n] + 0.5 * x[n-1] + 0.01. With silence
  // going in, the two products vanish and 0.01 remains, a constant that a plain level check could
  // take for sound.
  const auto capture = tonecast::nam::Capture::parse(
      R"({"architecture":"Linear","config":{"receptive_field":2,"bias":true},"weights":[0.5,0.5,0.01]})",
      "biased.nam");
  ASSERT_TRUE(capture) << capture.error();
  auto r = commands::edit(*engine_, [&](engine::EngineState& s) -> commands::CmdResult {
    // The synth's release would lengthen the tail and blur what is measured, so only the sine
    // through the amp is heard.
    s.project.tracks[1].mute = true;
    model::Plugin amp;
    amp.id = "fx_amp";
    amp.type = "tonecast";
    amp.name = "Tonecast";
    amp.params = dsp::default_params("tonecast");
    // The capture travels inside the device's state, so the project needs no model file on disk.
    amp.state = tonecast::Rig::from_nam(*capture, tonecast::Instrument::guitar, std::nullopt).to_state();
    s.project.tracks[0].chain.push_back(amp);
    return json::object();
  });
  ASSERT_TRUE(r.ok()) << r.error();
  const json out = ok("export_mix", {{"path", path("amp.wav")}, {"tail", "auto"}, {"tail_max", 6}});
  EXPECT_FALSE(out.contains("warnings")) << out.dump();
  // Had the offset counted as sound, the tail would have run up to the 6 s cap; staying under 1 s
  // shows that it ended on its own.
  EXPECT_LT(out["range"]["tail_seconds"].get<double>(), 1.0) << out.dump();
}

TEST_F(ExportCommands, WithoutTheMasterTheFaderPlaysNoPart) {
  auto r = commands::edit(*engine_, [](engine::EngineState& s) -> commands::CmdResult {
    s.project.master.volume_db = -20.0;
    return json::object();
  });
  ASSERT_TRUE(r.ok());
  // Neither file gets a tail, so both measure the same stretch of the song.
  const json with = ok("export_mix", {{"path", path("with.wav")}, {"tail", "none"}});
  const json without = ok("export_mix", {{"path", path("without.wav")}, {"tail", "none"}, {"master", false}});
  EXPECT_EQ(without["master_chain"], false);
  // A fixed gain moves loudness by the same number of decibels, so skipping a fader at -20 must
  // make the file 20 louder, within 0.1.
  EXPECT_NEAR(without["integrated_lufs"].get<double>() - with["integrated_lufs"].get<double>(), 20.0, 0.1);
}

TEST_F(ExportCommands, HostedDevicesWithoutAHostAreLeftOutWithAWarning) {
  auto r = commands::edit(*engine_, [](engine::EngineState& s) -> commands::CmdResult {
    model::Plugin ext;
    ext.id = "fx_ext";
    ext.kind = model::PluginKind::external;
    ext.type = "vst3:Shiny";
    ext.name = "Shiny";
    s.project.master.chain.push_back(ext);
    return json::object();
  });
  ASSERT_TRUE(r.ok());
  // The edit ran outside a command: its sync's no-host warning belongs to no answer.
  engine_->lock_state()->warnings.clear();
  const json out = ok("export_mix", {{"path", path("m.wav")}});
  // Compares the whole list, so an extra warning fails the test as surely as a missing one.
  EXPECT_EQ(out["warnings"], json::array({"'Shiny' was left out: plugin hosting is not available"}));
}

// Hosted devices never fail an export: each one that cannot take part says why, and the
// export goes on without it. A running one gets a new instance of its own with the live one's
// state, started offline.
TEST_F(ExportCommands, HostedDevicesGetInstancesOfTheirOwnOrSayWhyNot) {
  // The fake host is steered by type: loadable types get an instance, failing ones return the
  // given text, and starts_as sets the status in which a new instance comes up.
  auto host = std::make_shared<test::ListHost>();
  host->loadable = {"vst3:Thing", "vst3:Dead"};
  host->failing["vst3:Bad"] = "the plugin file is gone";
  engine::ExtStatus crashed;
  crashed.state = engine::ExtState::crashed;
  crashed.crashes = 1;
  crashed.detail = "crashed";
  engine::ExtStatus held;
  held.state = engine::ExtState::held;
  host->starts_as["vst3:Dead"] = held;
  engine_->set_plugin_host(host);
  struct Row {
    const char* id;
    const char* type;
    std::optional<engine::ExtStatus> live;  // none: no live instance
    // What the session's instance reports. Only fx_late has 64 here, while its new instance
    // reports 0, which triggers the latency warning.
    std::uint32_t live_latency;
  };
  // The order of the rows is the order of the expected warnings and of host->loaded: first the
  // instrument, then the master chain from front to back.
  const Row rows[] = {
      {"fx_crashed_inst", "vst3:Thing", crashed, 0},  // the instrument of the keys track
      {"fx_gone", "vst3:Thing", std::nullopt, 0},
      {"fx_crashed_fx", "vst3:Thing", crashed, 0},
      {"fx_running", "vst3:Thing", engine::ExtStatus{}, 0},
      {"fx_bad", "vst3:Bad", engine::ExtStatus{}, 0},
      {"fx_dead", "vst3:Dead", engine::ExtStatus{}, 0},
      {"fx_late", "vst3:Thing", engine::ExtStatus{}, 64},
  };
  ASSERT_TRUE(commands::edit(*engine_, [&](engine::EngineState& s) -> commands::CmdResult {
                for (const Row& row : rows) {
                  model::Plugin ext;
                  ext.id = row.id;
                  ext.kind = model::PluginKind::external;
                  ext.type = row.type;
                  // Drops the "fx_" prefix, so "fx_gone" appears as 'gone' in the warnings.
                  ext.name = std::string(row.id).substr(3);
                  // Only fx_running is not isolated, so the checks on loaded[0] and loaded[1] can
                  // tell that the setting is passed on per device.
                  ext.isolate = std::string(row.id) != "fx_running";
                  if (std::string(row.id) == "fx_crashed_inst") {
                    s.project.tracks[1].instrument = ext;
                  } else {
                    s.project.master.chain.push_back(ext);
                  }
                }
                return json::object();
              }).ok());
  std::shared_ptr<test::SilentPlugin> running;
  {
    // The guard lives only in this inner block, so the state lock is released before export_mix
    // runs.
    engine::StateGuard state = engine_->lock_state();
    // Replaces any instances left by the edit with fakes in chosen states.
    state->ext.clear();
    for (const Row& row : rows) {
      // With no entry in ext, fx_gone is the device that counts as not loaded in the session.
      if (!row.live) continue;
      auto live = test::silent_plugin(*row.live);
      live->delay = row.live_latency;
      live->state = {1, 2, 3};
      // Kept so that the test can check later that the export did not write to the live instance.
      if (std::string(row.id) == "fx_running") running = live;
      state->ext[row.id] = live;
    }
    state->warnings.clear();  // the edit's sync ran outside a command
  }
  // Forgets loads made while the session was being set up, so that the count below covers the
  // export alone.
  host->loaded.clear();
  const json out = ok("export_mix", {{"path", path("m.wav")}});
  // fx_running is the one device without a line here. A crashed instrument plays as silence and a
  // crashed effect passes its input through, hence the two endings.
  EXPECT_EQ(
      out["warnings"],
      json::array(
          {"'crashed_inst' is crashed: in the session, so it was exported the way it plays now: silent",
           "'gone' is not loaded in the session and was left out of the export",
           "'crashed_fx' is crashed: in the session, so it was exported the way it plays now: bypassed "
           "(dry)",
           "'bad' was left out of the export: the plugin file is gone",
           "'dead' did not start for the export (held) and was left out",
           "'late' reports 0 samples of latency in the export and 64 in the session; its timing may be off "
           "by the difference"}));
  // One new instance per running device that the host could load, with the session's
  // largest block, the device's name and isolation, and the live instance's state.
  ASSERT_EQ(host->loaded.size(), 3u);
  const auto& fresh = host->loaded[0];
  EXPECT_EQ(fresh.max_block, 1024u);
  EXPECT_EQ(fresh.options.name, "running");
  EXPECT_FALSE(fresh.options.isolate);
  EXPECT_TRUE(host->loaded[1].options.isolate);
  EXPECT_EQ(fresh.plugin->states_set, (std::vector<std::vector<std::uint8_t>>{{1, 2, 3}}));
  EXPECT_TRUE(running->states_set.empty());  // the session's instance is only read
}

TEST_F(ExportCommands, StemsPerTrack) {
  REQUIRE_TOOL("sox");
  const json r = ok("export_stems", {{"dir", dir_.string()}, {"prefix", "Song"}, {"tail", 0.5}});
  // The muted track is skipped with a reason, while the empty bus is not mentioned unless it is
  // asked for by name.
  ASSERT_EQ(r["files"].size(), 2u) << r.dump();
  EXPECT_EQ(r["files"][0]["file"], "Song 01 Guitar.wav");
  EXPECT_EQ(r["files"][0]["kind"], "track with its bus and sends");
  EXPECT_EQ(r["files"][1]["file"], "Song 02 Keys.wav");
  EXPECT_EQ(r["files"][1]["track_id"], "trk_keys");
  EXPECT_EQ(r["skipped"],
            json::array({{{"track", "Muted"}, {"why", "muted (name it in `tracks` to export it anyway)"}}}));
  EXPECT_EQ(r["sum"]["sums_to_mix"], true);
  // 2 s of song plus the 0.5 s tail; at 48000 frames a second, that makes the 120000 frames
  // checked below.
  EXPECT_DOUBLE_EQ(r["duration"].get<double>(), 2.5);
  for (const char* f : {"Song 01 Guitar.wav", "Song 02 Keys.wav"}) {
    const auto samples = export_test::run("sox --i -s " + export_test::quoted(dir_ / f));
    // Both stems must have the same length, although the sine and the synth fall silent at
    // different times.
    EXPECT_EQ(std::stoul(samples.text), 120000u) << f;
  }
  // The guitar stem holds the sine alone: its level is the sine's (-8 dBFS peak, 440 Hz).
  EXPECT_NEAR(r["files"][0]["true_peak_dbtp"].get<double>(), 20 * std::log10(0.4), 0.1);

  // Named, a muted track is rendered and heard; the selection does not claim to sum.
  const json named = ok("export_stems", {{"dir", (dir_ / "named").string()}, {"tracks", {"muted", "Verb"}}});
  ASSERT_EQ(named["files"].size(), 1u) << named.dump();
  // The number is the track's position in the project, not in the selection: Muted is third, so it
  // gets 03 although it is the only file.
  EXPECT_EQ(named["files"][0]["file"], "03 Muted.wav");
  EXPECT_GT(named["files"][0]["integrated_lufs"].get<double>(), -30.0);
  EXPECT_EQ(named["skipped"], json::parse(R"([{"track":"Verb","why":"nothing is routed to it"}])"));
  // Null is neither true nor false: with only some of the tracks chosen, no claim about the mix is
  // made.
  EXPECT_EQ(named["sum"], json::parse(R"({"sums_to_mix":null,"note":"a selection of tracks"})"));
}

TEST_F(ExportCommands, BackgroundStatusAndCancelLeaveNoFile) {
  const json start = start_slow("slow.wav");
  EXPECT_EQ(start["state"], "running");
  EXPECT_EQ(start["kind"], "mix");
  EXPECT_EQ(start["note"], "follow with export_status; stop with export_cancel");
  const std::uint64_t job = start["job"].get<std::uint64_t>();
  // Rendering at playback speed, the progress moves by about 0.03 a second.
  json running;
  // Polls for at most 500 * 10 ms = 5 s. Progress starts at zero, so the loop waits for the first
  // movement before the checks below read it.
  for (int i = 0; i < 500; ++i) {
    running = ok("export_status", json::object());
    if (running["progress"].get<double>() > 0.0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(running["state"], "running");
  EXPECT_EQ(running["stage"], "Rendering the mix");
  EXPECT_GT(running["progress"].get<double>(), 0.0);
  EXPECT_TRUE(export_thread_exists());

  // The command only asks the job to stop and answers at once, hence the wait before the final
  // state and the files are checked.
  EXPECT_EQ(ok("export_cancel", json::object()), (json{{"cancelling", true}, {"job", job}}));
  const json ended = commands::export_::wait_for_export(*engine_, std::chrono::seconds(20));
  EXPECT_EQ(ended["state"], "cancelled") << ended.dump();
  EXPECT_FALSE(std::filesystem::exists(path("slow.wav")));
  EXPECT_FALSE(std::filesystem::exists(path("slow.wav") + ".part"));
  // Cancelling with nothing running is answered with false, not with an error.
  EXPECT_EQ(ok("export_cancel", json::object())["cancelling"], false);
}

TEST_F(ExportCommands, InlineExportCancelledFromAnotherThread) {
  // An inline export blocks the thread that calls it, so the cancel has to come from another one.
  // This one waits up to 5 s for the job to show as running, then 50 ms more so that it lands
  // during the work, and goes through the shared export state directly.
  std::thread canceller([&] {
    for (int i = 0; i < 500; ++i) {
      if (export_::export_status(engine_->export_state())["state"] == "running") {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        export_::cancel_export(engine_->export_state());
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been joined,
  // which terminates the program.
  EXPECT_EQ(err("export_mix", {{"path", path("inline.wav")}, {"end", 30}, {"realtime", true}}),
            "export cancelled");
  canceller.join();
  EXPECT_FALSE(std::filesystem::exists(path("inline.wav")));
}

TEST_F(ExportCommands, ArgumentErrorsComeBeforeTheRunningJob) {
  start_slow("slow.wav");
  // Although a job is running, the unknown range is what gets reported; the next call has valid
  // arguments and so reaches the busy check.
  EXPECT_EQ(err("export_mix", {{"range", "loops"}}), "unknown range 'loops' — use song, loop or custom");
  EXPECT_EQ(err("export_stems", json::object()),
            "an export is already running — follow it with export_status or stop it with export_cancel");
  // Cancels and waits, so that no background job is still rendering when the test ends.
  ok("export_cancel", json::object());
  EXPECT_EQ(commands::export_::wait_for_export(*engine_, std::chrono::seconds(20))["state"], "cancelled");
}

TEST_F(ExportCommands, BackgroundCountsOnlyAsTheBooleanTrue) {
  // Text and numbers do not count, even where they look true; a background start would answer with
  // a job state instead of the path.
  for (const json& background : {json("true"), json(1)}) {
    const json r = ok("export_mix", {{"path", path("b.wav")}, {"background", background}});
    EXPECT_EQ(r["path"], path("b.wav")) << background.dump();  // ran inline: the file came back
  }
  const json status = ok("export_status", json::object());
  EXPECT_EQ(status["state"], "done");
  EXPECT_EQ(status["progress"], 1);
  EXPECT_EQ(status["result"]["path"], path("b.wav"));
  // Inline exports take job numbers too: two on a new engine make the last one number 2.
  EXPECT_EQ(status["job"], 2);
}

TEST_F(ExportCommands, WriterErrorsFailTheJob) {
  // The stream is a temporary, closed at the end of this statement, so the file is on disk before
  // the export tries to use its path as a folder.
  std::ofstream(path("blocker")) << "a file where a folder should be";
  const std::string message = err("export_mix", {{"path", path("blocker/x.wav")}});
  // With position 0, rfind returns 0 only if the message starts with this text. What follows it is
  // left unchecked.
  EXPECT_EQ(message.rfind("cannot create " + path("blocker"), 0), 0u) << message;
  // The failure reaches the caller as an error and also stays readable as the state of the last
  // job.
  EXPECT_EQ(ok("export_status", json::object())["state"], "failed");
}

// A range past the timeline's 24 hours is refused in words before anything is rendered, and
// leaves no file.
TEST_F(ExportCommands, ARangePastTheTimelineIsRefused) {
  // The end of 1e9 s is far beyond 86,400 s; the message must print it in full digits, not as an
  // exponent.
  const std::string message = err("export_mix", {{"path", path("far.wav")}, {"start", 0}, {"end", 1e9}});
  EXPECT_EQ(message,
            "the render would reach 1000000000 s into the song, past the end of the timeline: renders stay "
            "within its first 24 hours (86,400 s)");
  EXPECT_FALSE(std::filesystem::exists(path("far.wav")));
}

TEST_F(ExportCommands, Targets) {
  const json args = {{"dir", dir_.string()}, {"targets", {"archive"}}, {"tail", "none"}};
  const json r = ok("export_targets", args);
  EXPECT_EQ(r["session"], "unchanged");
  ASSERT_EQ(r["files"].size(), 1u);
  // The file is named after the project and the target, in the folder given as dir.
  EXPECT_EQ(r["files"][0]["file"], "Song - archive.wav");
}

// The limiter masters each target to its loudness without passing its true-peak ceiling.
TEST_F(ExportCommands, TargetsAreMasteredToTheirLoudnessUnderTheirCeiling) {
  const json r =
      ok("export_targets", {{"dir", dir_.string()}, {"targets", {"streaming", "loud"}}, {"tail", "none"}});
  ASSERT_EQ(r["files"].size(), 2u);
  EXPECT_EQ(r["limiter"], "a default limiter after the master chain, on a copy");
  for (const json& file : r["files"]) {
    SCOPED_TRACE(file.dump());
    // The export's own verdict; the next two lines check the measured numbers independently.
    EXPECT_EQ(file["within_tolerance"], true);
    // Allows 0.005 dB for rounding: with a ceiling of -1, a peak up to -0.995 passes.
    EXPECT_LE(file["true_peak_dbtp"].get<double>(), file["ceiling_db"].get<double>() + 0.005);
    EXPECT_NEAR(file["integrated_lufs"].get<double>(), file["target_lufs"].get<double>(), 0.5);
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Song - loud.wav"));
}

// The limiter that ends the master chain masters the targets, unless automation drives it.
TEST_F(ExportCommands, TargetsTakeTheSessionLimiterUnlessItIsAutomated) {
  // Rebuilds the master chain and clears its lanes on each call, so the two runs differ only in
  // the automation. An ASSERT in here leaves just the lambda, not the test.
  const auto master = [&](bool automated) {
    ASSERT_TRUE(commands::edit(*engine_, [&](engine::EngineState& s) -> commands::CmdResult {
                  model::Plugin limiter;
                  limiter.id = "fx_lim";
                  limiter.type = "limiter";
                  limiter.name = "Limiter";
                  limiter.params = dsp::default_params("limiter");
                  s.project.master.chain = {limiter};
                  s.project.master.automation.lanes.clear();
                  if (automated) {
                    automation::Lane lane;
                    // A lane addresses a device parameter as "fx:", the device id and the
                    // parameter name. The id must equal limiter.id above, or the lane would not
                    // belong to this limiter.
                    lane.param = "fx:fx_lim:ceiling_db";
                    s.project.master.automation.lanes.push_back(lane);
                  }
                  return json::object();
                }).ok());
  };
  const json args = {{"dir", dir_.string()}, {"targets", {"archive"}}, {"tail", "none"}};
  master(false);
  EXPECT_EQ(ok("export_targets", args)["limiter"], "the session's master limiter, set per target on a copy");
  master(true);
  // The limiter is still in the chain, but with its ceiling under automation it is not used for
  // mastering; the default one is added after the chain instead.
  EXPECT_EQ(ok("export_targets", args)["limiter"], "a default limiter after the master chain, on a copy");
}

TEST(ExportSpecs, FiveReadOnlyEntries) {
  const auto specs = commands::specs_of(commands::export_::command_list());
  std::vector<std::string> names;
  for (const auto& s : specs) {
    names.push_back(s.name);
    // These commands write audio files and carry the read-only mark all the same.
    EXPECT_TRUE(s.read_only) << s.name;
    EXPECT_EQ(s.schema["type"], "object");
    EXPECT_EQ(s.schema["additionalProperties"], false);
    // No argument is mandatory in the schema, which is why other tests can call export_stems or
    // export_status with an empty object.
    EXPECT_TRUE(s.schema["required"].empty());
  }
  // Pins the order as well as the names, since the checks below pick entries by index.
  EXPECT_EQ(names, (std::vector<std::string>{"export_mix", "export_stems", "export_targets", "export_status",
                                             "export_cancel"}));
  EXPECT_TRUE(specs[0].schema["properties"].contains("path"));
  EXPECT_FALSE(specs[2].schema["properties"].contains("format"));  // targets carry their own
  EXPECT_TRUE(specs[3].schema["properties"].empty());
}

}  // namespace
