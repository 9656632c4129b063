/*
 * Runs the Vero commands against an engine whose instruments folder is a temporary directory, and
 * checks the JSON answers, the exact error texts, the project text and the undo depth. Most tests
 * share one fixture: they write small instruments into its folder, load one onto a track by
 * command, then describe, play or change it through that track's id. Two tests go further: one
 * exports a mix through a fully set up engine and measures the sound, the other holds a sample
 * file's open() to look at an instrument while it is still loading. The environment variables must
 * be set before an engine starts and stay until it is gone.
 */
#include "engine/modules/sampled/sampled_cmds.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>

#include "engine/engine/io_shared.h"
#include "tests/engine/commands/harness.h"
#include "tests/engine/dsp/sampled/test_instrument.h"
#include "tests/support/command_checks.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using namespace sampled_corpus;

// A fretted instrument without samples, for the description of strings.
void write_fretted(const fs::path& root) {
  // The folder is "four" but the id inside is "four-string", so a test can tell which of the two a
  // command reports. The strings run from low to high, "fingerstyle" has neither name nor
  // keyswitch, and no fret count is given: the tests below check what stands in for each missing
  // value.
  write_text(root / "four" / "instrument.json",
             R"({"id":"four-string","name":"Four String","family":"bass","profile":"fretted",
                 "fretted":{"strings":[{"name":"E","open":28},{"name":"A","open":33},{"name":"D","open":38},{"name":"G","open":43}]},
                 "articulations":[{"id":"finger","name":"Fingered","kind":"sustain","keyswitch":24},
                                  {"id":"fingerstyle","kind":"sustain"},{"id":"rel","kind":"release","mode":"stack"}]})");
}

// The engine's threads read the environment, and changing it while another thread reads it can
// crash: as a base, this sets the folders before the harness's engine starts and clears them
// only after it has stopped.
struct SampledCommandsRoot {
  // The root member is built before this body runs, so its path already exists here. Instruments
  // and settings share the one folder.
  SampledCommandsRoot() {
    setenv("TEMBRIX_INSTRUMENTS_DIR", root.path().c_str(), 1);
    setenv("TEMBRIX_SETTINGS_DIR", root.path().c_str(), 1);
  }
  ~SampledCommandsRoot() {
    unsetenv("TEMBRIX_INSTRUMENTS_DIR");
    unsetenv("TEMBRIX_SETTINGS_DIR");
  }
  test_support::TempDir root{"sampled-cmds"};
};

// Bases are built before members and destroyed after them, which puts the whole life of h inside
// that of the variables. Moving root or the setenv calls into this struct's own constructor body
// would lose that order.
struct SampledCommands : ::testing::Test, SampledCommandsRoot {
  cmdtest::Harness h{commands::sampled::command_list()};
  std::string add_track(const char* kind, const char* name) {
    return h.ok("track_add", {{"kind", kind}, {"name", name}})["id"].get<std::string>();
  }
};

TEST_F(SampledCommands, ListsAndFiltersInstruments) {
  // With nothing installed the answer is still a list, an empty one, and it names the folder that
  // was searched.
  EXPECT_EQ(h.ok("sampled_instruments")["installed"], json::array());
  EXPECT_EQ(h.ok("sampled_instruments")["folder"], root.path().string());
  write_test_instrument(root.path());
  write_fretted(root.path());
  const json all = h.ok("sampled_instruments");
  ASSERT_EQ(all["installed"].size(), 2u);
  const json& four = all["installed"][0];
  EXPECT_EQ(four["id"], "four-string");
  // Without samples there is nothing to narrow the range, so it spans all MIDI notes: 0 is C-1 and
  // 127 is G9.
  EXPECT_EQ(four["range"], json::array({"C-1", "G9"}));
  // The release articulation "rel" is left out, because this list holds what a player can choose.
  EXPECT_EQ(four["articulations"], json::array({"finger", "fingerstyle"}));
  EXPECT_EQ(four["strings"], json::array({"E", "A", "D", "G"}));
  EXPECT_FALSE(four.contains("memory_mb"));
  EXPECT_EQ(all["installed"][1]["samples"], 6);
  // The family is compared without regard to case: "BASS" finds "bass".
  EXPECT_EQ(h.ok("sampled_instruments", {{"family", "BASS"}})["installed"].size(), 1u);
  EXPECT_EQ(h.ok("sampled_instruments", {{"query", "test keys"}})["installed"][0]["id"], "test-keys");
  // "keys" fits one instrument and "bass" the other. A query whose words are spread over two
  // instruments finds neither.
  EXPECT_EQ(h.ok("sampled_instruments", {{"query", "keys bass"}})["installed"].size(), 0u);
  EXPECT_EQ(h.err("sampled_nonsense"), "unknown command sampled_nonsense");
}

TEST_F(SampledCommands, LoadPutsVeroOnATrackAsOneUndoStep) {
  EXPECT_EQ(h.err("sampled_load"), "missing 'instrument'");
  // An empty folder gets its own message with the path, while the same request further down, with
  // instruments present, lists their names and ids.
  EXPECT_EQ(h.err("sampled_load", {{"instrument", "piano"}}),
            "no instrument 'piano': none are installed in " + root.path().string() + " yet");
  write_test_instrument(root.path());
  write_fretted(root.path());
  EXPECT_EQ(h.err("sampled_load", {{"instrument", "piano"}}),
            "no instrument 'piano'. Installed: Four String (four-string), Test Keys (test-keys)");
  const std::string before = h.text();
  // No track is named here, so a load that succeeded would add one. The unchanged project text
  // shows that the articulation is checked before anything is added.
  EXPECT_EQ(h.err("sampled_load", {{"instrument", "test keys"}, {"articulation", "legato"}}),
            "Test Keys has no articulation 'legato'. Articulations: sus, shot");
  EXPECT_EQ(h.text(), before);

  const std::size_t depth = h.undo_depth();
  // Without a track the command makes one, named after the instrument. Adding the track and
  // putting the Vero on it must count as a single undo step, and nothing is reported as replaced.
  const json made = h.ok("sampled_load", {{"instrument", "test keys"}, {"wait", true}});
  EXPECT_EQ(h.undo_depth(), depth + 1);
  EXPECT_FALSE(made.contains("replaced"));
  EXPECT_EQ(made["track"], "Test Keys");
  EXPECT_EQ(made["status"], "loaded");
  EXPECT_TRUE(made["memory_mb"].is_number());
  EXPECT_EQ(made["articulation"], "sus");
  EXPECT_EQ(made["params"]["release_ms"], 60);
  // With note 60 as C4, C0 is 12, so G#0 stands for keyswitch 20.
  EXPECT_EQ(made["articulations"][0]["keyswitch_name"], "G#0");
  EXPECT_EQ(made["articulations"][0]["round_robins"], 2);
  // The error above offers only sus and shot, yet the description has a third entry. It belongs to
  // sus and is not one to choose.
  EXPECT_EQ(made["articulations"][2]["for"], "sus");
  const std::string id = made["track_id"];
  EXPECT_EQ(h.ok("sampled_instruments", {{"query", "test"}})["installed"][0]["memory_mb"], made["memory_mb"]);

  // Replacing another instrument names it; keep_params keeps an existing Vero's parameters.
  const std::string synth = add_track("instrument", "Lead");
  // "lead" reaches the track "Lead", so track names match without regard to case. A new instrument
  // track starts with Basic Synth, which is the device reported as replaced.
  const json replaced =
      h.ok("sampled_load", {{"instrument", "Test Keys"}, {"track", "lead"}, {"articulation", "shot"}});
  EXPECT_EQ(replaced["replaced"], "Basic Synth");
  EXPECT_EQ(replaced["articulation"], "shot");
  (void)h.ok("fx_set", {{"track", synth}, {"plugin", "instrument"}, {"params", {{"blend", 0.5}}}});
  // The blend of 0.5 set just before survives the change of instrument because of keep_params. The
  // same load without it, next, brings blend back to 0.
  EXPECT_EQ(h.ok("sampled_load",
                 {{"instrument", "four"}, {"track", synth}, {"keep_params", true}})["params"]["blend"],
            0.5);
  const json reloaded = h.ok("sampled_load", {{"instrument", "four"}, {"track", synth}});
  EXPECT_EQ(reloaded["params"]["blend"], 0);
  EXPECT_FALSE(reloaded.contains("replaced"));  // the track had Vero already
  // keep_params onto a track without Vero: nothing to keep, the instrument's defaults.
  const std::string pad = add_track("instrument", "Pad");
  const json fresh =
      h.ok("sampled_load", {{"instrument", "Test Keys"}, {"track", pad}, {"keep_params", true}});
  EXPECT_EQ(fresh["replaced"], "Basic Synth");
  EXPECT_EQ(fresh["params"]["release_ms"], 60);
  const std::string audio = add_track("audio", "Vox");
  EXPECT_EQ(h.err("sampled_load", {{"instrument", "four"}, {"track", audio}}),
            "Vero goes on an instrument track (track_add kind=instrument)");
  EXPECT_EQ(h.err("sampled_describe", {{"track", "Vox"}}),
            "track 'Vox' has no Vero (sampled_load puts one there)");
  EXPECT_EQ(h.err("sampled_describe"), "missing 'track'");
}

// Two folders hold instruments of one name: the listing shows memory only beside the one
// loaded at the engine's rate, and a load elsewhere at another rate is not it.
TEST_F(SampledCommands, TheListingShowsTheMemoryOfTheLoadedFolderOnly) {
  namespace load = dsp::sampled::load;
  // The second argument gives each copy its own folder and id, while the name stays the same. The
  // tests therefore have to tell them apart by id.
  const fs::path first = write_test_instrument(root.path(), "keys-a");
  write_test_instrument(root.path(), "keys-b");
  // Loads keys-a directly through the loader at 44100, past the engine, so that a finished load
  // exists which the listing must not count.
  const load::LoadSpec elsewhere{first, 44100};
  (void)load::request(elsewhere);
  ASSERT_TRUE(std::holds_alternative<load::Ready>(load::wait(elsewhere.key(), 20)));
  // The listing's entries by id; both are named "Test Keys".
  auto listed = [&] {
    const json all = h.ok("sampled_instruments");
    std::map<std::string, json> by_id;
    // The entries are copied into the map because the answer they come from ends with the lambda.
    for (const json& e : all["installed"]) by_id[e["id"].get<std::string>()] = e;
    // The size is checked first, since operator[] on a missing id would quietly add a null entry.
    EXPECT_EQ(by_id.size(), 2u);
    EXPECT_EQ(by_id["keys-a"]["name"], by_id["keys-b"]["name"]);
    return by_id;
  };
  // keys-a is in memory by now, but at 44100, so neither entry may show a size.
  for (const auto& [id, e] : listed()) EXPECT_FALSE(e.contains("memory_mb")) << id;

  const json made = h.ok("sampled_load", {{"instrument", "keys-b"}, {"wait", true}});
  ASSERT_EQ(made["status"], "loaded");
  auto after = listed();
  EXPECT_FALSE(after["keys-a"].contains("memory_mb"));
  EXPECT_EQ(after["keys-b"]["memory_mb"], made["memory_mb"]);
}

TEST_F(SampledCommands, DescribesStringsAndChoosesArticulations) {
  write_fretted(root.path());
  const json d = h.ok("sampled_load", {{"instrument", "Four String"}});
  const std::string id = d["track_id"];
  // The description numbers strings from the highest, the reverse of the file: string 1 is G with
  // open note 43, which is G2, and the last is E.
  EXPECT_EQ(d["strings"][0], (json{{"string", 1}, {"name", "G"}, {"open", 43}, {"open_name", "G2"}}));
  EXPECT_EQ(d["strings"][3]["name"], "E");
  // The instrument file gives no fret count, so this is the default.
  EXPECT_EQ(d["frets"], 24);
  EXPECT_EQ(d["articulations"][2]["mode"], "stack");
  EXPECT_FALSE(d["articulations"][0].contains("mode"));
  // An articulation without a name shows its id instead.
  EXPECT_EQ(d["articulations"][1]["name"], "fingerstyle");
  EXPECT_EQ(d["low_name"], "C-1");

  const std::size_t depth = h.undo_depth();
  // "fing" begins both ids and picks neither. "Finger" is the whole of one id apart from case, so
  // it is chosen although "fingerstyle" begins with it too.
  EXPECT_EQ(h.err("sampled_articulation", {{"track", id}, {"articulation", "fing"}}),
            "Four String has no articulation 'fing'. Articulations: finger, fingerstyle");
  EXPECT_EQ(h.ok("sampled_articulation", {{"track", id}, {"articulation", "Finger"}}),
            (json{{"articulation", "finger"}, {"name", "Fingered"}, {"keyswitch", 24}}));
  EXPECT_EQ(h.undo_depth(), depth + 1);
  (void)h.ok("sampled_articulation", {{"track", id}, {"articulation", "finger"}});
  // Choosing the articulation that is already set changes nothing, so the depth stays where the
  // first choice left it.
  EXPECT_EQ(h.undo_depth(), depth + 1);
  // The space is ignored, so "finger style" finds "fingerstyle". It has no keyswitch, and the
  // answer says null.
  EXPECT_EQ(h.ok("sampled_articulation", {{"track", id}, {"articulation", "finger style"}})["keyswitch"],
            nullptr);
  EXPECT_EQ(h.ok("sampled_describe", {{"track", id}})["articulation"], "fingerstyle");
  EXPECT_EQ(h.err("sampled_articulation", {{"track", id}}), "missing 'articulation'");

  // The instrument goes away: the Vero is described as empty and cannot choose.
  fs::rename(root / "four", root.path().parent_path() / (root.path().filename().string() + "-moved"));
  const json empty = h.ok("sampled_describe", {{"track", id}});
  EXPECT_EQ(empty["status"], "empty");
  // The track keeps the id of the instrument it wants, so the description can still name it.
  EXPECT_EQ(empty["wanted"], "four-string");
  EXPECT_EQ(h.err("sampled_articulation", {{"track", id}, {"articulation", "finger"}}),
            "this Vero has no instrument loaded (sampled_load)");
  fs::remove_all(root.path().parent_path() / (root.path().filename().string() + "-moved"));
  const std::string lead = add_track("instrument", "Keys");
  EXPECT_EQ(h.err("sampled_articulation", {{"track", lead}, {"articulation", "x"}}),
            "track 'Keys' has no Vero");
}

TEST_F(SampledCommands, AuditionRendersOneNoteOnThePreview) {
  write_test_instrument(root.path());
  const std::string id = h.ok("sampled_load", {{"instrument", "test-keys"}})["track_id"];
  const std::string before = h.text();
  const std::size_t depth = h.undo_depth();
  EXPECT_EQ(h.err("sampled_audition", {{"track", id}}), "note is required");
  // Out of range values are corrected, not refused: note 59.5 rounds to 60, velocity 300 becomes
  // 127, and 0 seconds is raised to a short but real length.
  const json r = h.ok("sampled_audition", {{"track", id}, {"note", 59.5}, {"velocity", 300}, {"seconds", 0}});
  EXPECT_EQ(r["note"], 60);
  EXPECT_EQ(r["note_name"], "C4");
  EXPECT_EQ(r["velocity"], 127);
  EXPECT_GE(r["seconds"].get<double>(), 0.05);
  EXPECT_LE(r["seconds"].get<double>(), 3.05);
  // Velocity 0 must become 1, since MIDI reads a note-on with velocity 0 as a note-off.
  EXPECT_EQ(h.ok("sampled_audition", {{"track", id}, {"note", -3}, {"velocity", 0}})["velocity"], 1);
  // An audition is heard but leaves no trace in the project and adds no undo step.
  EXPECT_EQ(h.text(), before);
  EXPECT_EQ(h.undo_depth(), depth);
  auto& preview = h.engine->shared().preview;
  EXPECT_EQ(preview.state.load(), 1);
  // Sets the flag by hand in place of a running count-in. It has to be cleared again before the
  // next call, which is meant to get as far as looking up the track.
  preview.count_in.store(true);
  EXPECT_EQ(h.err("sampled_audition", {{"track", id}, {"note", 60}}), "a count-in is running");
  preview.count_in.store(false);
  // rfind with position 0 tests for a prefix, so the rest of the message may change without
  // breaking this.
  EXPECT_EQ(h.err("sampled_audition", {{"track", "nope"}, {"note", 60}}).rfind("no track 'nope'", 0), 0u);
}

TEST_F(SampledCommands, ImportsSfzFilesAndFolders) {
  EXPECT_EQ(h.err("sampled_import_sfz"), "missing 'path'");
  // The library lies beside the root, so it is not itself listed as an instrument, and it needs
  // its own removal at the end.
  const fs::path lib = root.path().parent_path() / (root.path().filename().string() + "-lib");
  // The file's own root key is 57, the A at 220 Hz that the tone plays. The first .sfz takes its
  // key centre from there through pitch_keycenter=sample.
  write_wav(lib / "a.wav", tone(220, 4800), 48000, Smpl{57, std::nullopt});
  write_text(lib / "Piano Soft.sfz", "<region>sample=a.wav pitch_keycenter=sample\n");
  // This one names a sample that does not exist. Its failure has to be reported beside the success
  // of the other file, without stopping the import.
  write_text(lib / "Piano Hard.sfz", "<region>sample=missing.wav\n");
  write_text(lib / "readme.md", "Released under CC0");
  const json r = h.ok("sampled_import_sfz",
                      {{"path", lib.string()}, {"id", "grand"}, {"name", "Grand"}, {"copy", "yes"}});
  ASSERT_EQ(r["imported"].size(), 1u);
  // In a folder import the given id and name are prefixes: "grand" and the file "Piano Soft" make
  // "grand-piano-soft".
  EXPECT_EQ(r["imported"][0]["id"], "grand-piano-soft");
  EXPECT_EQ(r["imported"][0]["name"], "Grand Piano Soft");
  // The licence was not passed in; it is read from the readme's "CC0".
  EXPECT_EQ(r["imported"][0]["license"], "CC0-1.0");
  EXPECT_EQ(r["imported"][0]["family"], "piano");
  EXPECT_EQ(r["imported"][0]["report"]["profile"], "keys");
  EXPECT_EQ(r["imported"][0]["report"]["skipped"], json::object());
  EXPECT_EQ(r["failed"].size(), 1u);
  EXPECT_EQ(r["failed"][0]["sfz"], (lib / "Piano Hard.sfz").string());
  EXPECT_EQ(r["folder"], root.path().string());
  EXPECT_TRUE(fs::exists(root / "grand-piano-soft" / "sfz-import.json"));
  EXPECT_FALSE(fs::exists(root / "grand-piano-soft" / "samples"));  // "copy" given as text is no copy
  // The imported instrument plays at once.
  const json loaded = h.ok("sampled_load", {{"instrument", "grand piano soft"}, {"wait", true}});
  EXPECT_EQ(loaded["status"], "loaded");

  // When the path is a single file, a failure is the command's error instead of an entry in the
  // failed list.
  EXPECT_EQ(h.err("sampled_import_sfz", {{"path", (lib / "Piano Hard.sfz").string()}}),
            (lib / "Piano Hard.sfz").string() +
                " gave no playable instrument: none of its 1 regions could be used ({\"sample file not "
                "found\": 1})");
  fs::create_directories(lib / "empty");
  EXPECT_EQ(h.err("sampled_import_sfz", {{"path", (lib / "empty").string()}}),
            "no .sfz files in " + (lib / "empty").string());
  // The samples were not copied, so the library has to stay until the imported instrument has
  // loaded.
  fs::remove_all(lib);
}

}  // namespace

#include "engine/media/decode.h"
#include "engine/setup/engine_setup.h"

namespace {

// Through the whole program: a Vero loaded without waiting, a MIDI clip, and a mix export,
// which waits for the samples before it renders.
TEST(SampledExport, AMixRendersTheLoadedInstrument) {
  test_support::TempDir root("sampled-export");
  setenv("TEMBRIX_INSTRUMENTS_DIR", root.path().c_str(), 1);
  setenv("TEMBRIX_SETTINGS_DIR", root.path().c_str(), 1);
  write_test_instrument(root.path());
  auto engine = setup::new_engine(48000);
  // Every command goes through a helper that expects success, so a failing step shows up where it
  // happens.
  auto run = [&](std::string_view name, json args) { return test_support::ok(*engine, name, args); };
  const std::string track = run("sampled_load", {{"instrument", "test-keys"}})["track_id"];
  (void)run("midi_clip_create",
            {{"track", track},
             {"start", 0},
             {"length", 4},
             {"notes", {{{"pitch", 48}, {"start", 0}, {"length", 2}, {"velocity", 30}}}}});
  const fs::path wav = root / "mix.wav";
  (void)run("export_mix", {{"path", wav.string()}, {"start", 0}, {"end", 0.5}});
  auto decoded = media::decode(wav);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  const auto& left = decoded->channels[0];
  // Starting at sample 2000 leaves out the start of the note. The level shows that something
  // sounds, and the frequency that it is the instrument's own tone.
  EXPECT_GT(peak(left, 2000, 20000), 0.05f);
  EXPECT_NEAR(frequency(left, 2000, 20000), 200, 2);
  engine.reset();  // its threads read the environment
  unsetenv("TEMBRIX_INSTRUMENTS_DIR");
  unsetenv("TEMBRIX_SETTINGS_DIR");
}

}  // namespace

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <regex>

#include "engine/dsp/sampled/player.h"
#include "engine/dsp/tap/fx_tap.h"

namespace {

// A sample file whose opening is held until the test lets it go. The loader reads samples
// only if open(2) shows them regular files (a FIFO or a device is refused at once, so a pipe
// cannot hold a load), and the check is this program's own call to open(): the open()
// defined below holds the one path named here and hands every other call to the system.
struct HeldOpen {
  // Read by each call to open() on whichever thread makes it, so it is atomic and can be tested
  // without the mutex.
  std::atomic<bool> holding{false};
  char path[4096] = {};
  std::mutex mutex;
  std::condition_variable released;
};
// Global because open() is a plain C function with no other way to reach the test's state. It
// therefore holds one path at a time.
HeldOpen held;

// Holds `path` from now until the object goes (also when a check fails part way, so the
// load thread is never left waiting).
struct Hold {
  explicit Hold(const fs::path& path) {
    // At most 4095 bytes are copied into the zeroed array, so the last byte stays zero and the
    // path is always terminated.
    std::strncpy(held.path, path.c_str(), sizeof held.path - 1);
    // Set after the path is in place: a thread that sees true also sees the complete path.
    held.holding.store(true);
  }
  ~Hold() { release(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  // The flag changes under the mutex, so a waiter cannot check it, miss the notification and then
  // sleep for good. Calling this twice, by the test and by the destructor, does no harm.
  void release() {
    {
      std::lock_guard lock(held.mutex);
      held.holding.store(false);
    }
    held.released.notify_all();
  }
};

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  // The mode argument exists only with these flags. O_TMPFILE is compared as a whole because it
  // contains the bit of O_DIRECTORY, and a simple test of the bits would read an argument that a
  // directory open does not pass.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (held.holding.load() && std::strcmp(path, held.path) == 0) {
    std::unique_lock lock(held.mutex);
    held.released.wait(lock, [] { return !held.holding.load(); });
  }
  // Calling the C library's open() here would come back to this function. The system call reports
  // failure the same way, with -1 and errno, and AT_FDCWD keeps relative paths relative to the
  // working directory.
  return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

namespace {

// While one of its samples cannot be read yet the Vero plays nothing, its panel value says
// "loading", and the description reports the progress; once it can, all three say loaded.
TEST_F(SampledCommands, ALoadingInstrumentPlaysNothingAndSaysSo) {
  const fs::path dir = write_test_instrument(root.path());
  // Has to come before set_state, which starts the load; otherwise the loader could open the file
  // before it is held.
  Hold hold(dir / "samples" / "e.wav");
  dsp::sampled::player::Sampler vero;
  vero.prepare(48000, 512);
  vero.set_state(state_of(dir));
  std::vector<float> l(512), r(512);
  const dsp::MidiEvent on{0, {0x90, 48, 100}, 3};
  dsp::BlockCtx ctx;
  ctx.events = std::span(&on, 1);
  vero.process(l, r, ctx);
  EXPECT_EQ(peak(l, 0, 512), 0.0f);
  // The tap's first value is the state shown on the panel: 0.5 while loading, 1 once loaded.
  EXPECT_EQ(vero.tap()->bin(0), 0.5f);
  const json d = h.ok("sampled_load", {{"instrument", "test-keys"}});
  EXPECT_TRUE(std::regex_match(d["status"].get<std::string>(), std::regex("loading [0-9]+%"))) << d["status"];
  // Waiting for no time at all just asks whether the load is done.
  EXPECT_FALSE(vero.wait_loaded(0));

  hold.release();
  EXPECT_TRUE(vero.wait_loaded(20));
  // Without events the next block does not start the note again. The block is still needed,
  // because the tap is read after process() has run with the samples in place.
  ctx.events = {};
  vero.process(l, r, ctx);
  EXPECT_EQ(vero.tap()->bin(0), 1.0f);
  const json loaded = h.ok("sampled_describe", {{"track", d["track_id"]}});
  EXPECT_EQ(loaded["status"], "loaded");
  // A file that was slow to open is not a problem to report once it has been read.
  EXPECT_FALSE(loaded.contains("problems")) << loaded["problems"];
}

}  // namespace
