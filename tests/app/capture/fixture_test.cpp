// The screenshot fixtures: the step runner and clip builders, the generated audio, and the
// throw-away library with its five projects, files, ages, recent list and screens.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/library/saved_state.h"
#include "engine/library_engine/engine_host.h"
#include "program/capture/fixture_library.h"
#include "program/capture/fixture_steps.h"
#include "tests/headless/demo/demo_test_env.h"

namespace fx = app::capture;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Takes the file as a 44-byte header followed by 16-bit mono samples: 768,044 bytes give (768,044
// - 44) / 2 = 384,000. A missing file makes file_size throw, which fails the calling test.
std::uintmax_t samples_in(const fs::path& wav) { return (fs::file_size(wav) - 44) / 2; }

// Seconds since the last write. A file that can't be read gives -1, which lies outside every range
// the tests accept, so a missing file fails the check instead of passing as new.
double age_of(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return -1;
  return static_cast<double>(std::time(nullptr) - st.st_mtime);
}

// With exceptions switched off, a missing or malformed file yields a discarded value instead of a
// parse error thrown here.
json read_json(const fs::path& file) {
  std::ifstream in(file);
  return json::parse(in, nullptr, false);
}

class FixtureSteps : public demo_test::DemoTest {};

TEST_F(FixtureSteps, GeneratedAudioFiles) {
  fx::write_source_stems(dir_ / "sources");
  for (const char* name : {"drums.wav", "bass.wav", "keys.wav", "guitar.wav"})
    EXPECT_EQ(samples_in(dir_ / "sources" / name), 384000u) << name;
  // At 48,000 samples a second this is 12 s, against 8 s for the four stems above.
  EXPECT_EQ(samples_in(dir_ / "sources" / "vocal.wav"), 576000u);
  // The vocal phrase starts at 0.25 s: its first 12,000 samples are silent, the next are not.
  std::ifstream in(dir_ / "sources" / "vocal.wav", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The samples are read in place after the header. The offset of 44 is even, which suits 16-bit
  // access.
  const auto* s = reinterpret_cast<const std::int16_t*>(bytes.data() + 44);
  int loudest = 0, early = 0;
  for (std::size_t i = 0; i < 576000; ++i) {
    loudest = std::max(loudest, std::abs(int{s[i]}));
    // The bound includes index 12,000, the phrase's own first sample (0.25 x 48,000), so the
    // phrase has to start from zero as well.
    if (i <= 12000) early = std::max(early, std::abs(int{s[i]}));
  }
  EXPECT_EQ(early, 0);
  EXPECT_GT(loudest, 5000);
  // Below the 16-bit limit of 32,767, so a peak that hit full scale would fail.
  EXPECT_LE(loudest, 32000);

  fx::write_tone(dir_ / "t" / "a.wav", 15.9f, 440);
  fx::write_tone(dir_ / "t" / "b.wav", 47.9f, 220);
  // 15.9 x 48,000 = 763,200. The float 15.9f lies slightly under 15.9, so a double product cut
  // down to a whole number would give 763,199; the exact count checks the rounding too.
  EXPECT_EQ(samples_in(dir_ / "t" / "a.wav"), 763200u);
  EXPECT_EQ(samples_in(dir_ / "t" / "b.wav"), 2299200u);
  fx::write_tone("/proc/no/such/place.wav", 1, 440);  // skipped without a word
}

TEST_F(FixtureSteps, ClipsAreBuiltAndFailuresLogged) {
  fx::write_source_stems(dir_ / "sources");
  // The order of these two commands fixes the indexes used below: Drums is track 0 and Vocal is
  // track 1.
  ASSERT_TRUE(engine_->command("track_add", {{"kind", "instrument"}, {"name", "Drums"}}));
  ASSERT_TRUE(engine_->command("track_add", {{"kind", "audio"}, {"name", "Vocal"}}));
  // The last note sits at beat 4, just past its own four-beat bar, so it falls on the first beat
  // of the next one. That tells a cut at the end of the clip from a cut at the end of each bar.
  const fx::PatternNote bar[] = {{0, 36, 0.25}, {3.5, 46, 0.2}, {4, 38, 0.25}};
  // A span is a start and a length in seconds, and each span becomes one clip.
  const fx::Span spans[] = {{0, 20.8}};
  fx::pattern_clips(*engine_, "Drums", spans, bar);
  fx::place_audio(*engine_, "Vocal", dir_ / "sources" / "vocal.wav",
                  std::vector<fx::Span>{{8, 11.5}, {24, 5}});

  model::Project p = engine_->project();
  ASSERT_EQ(p.tracks[0].clips.size(), 1u);
  const auto& notes = p.tracks[0].clips[0].notes;
  // 20.8 s at 92 bpm is 31.89 beats: bars start at 0, 4, … 28. The bar at 28 keeps its note at
  // 3.5 (31.5) but not the one at 4 (32); the bar at 24 keeps its note at 4 (28).
  std::vector<double> late;
  for (const auto& n : notes)
    if (n.start >= 28) late.push_back(n.start);
  // Beat 28 appears twice: once as offset 4 of the bar at 24, once as offset 0 of the bar at 28.
  // The expected list is the same whether notes are kept bar by bar or sorted by start.
  EXPECT_EQ(late, (std::vector<double>{28, 28, 31.5}));
  // Eight bars of three notes, less the one that would start at beat 32: 23.
  EXPECT_EQ(notes.size(), 8u * 3u - 1u);
  ASSERT_EQ(p.tracks[1].clips.size(), 2u);
  EXPECT_DOUBLE_EQ(p.tracks[1].clips[0].start, 8);
  EXPECT_DOUBLE_EQ(p.tracks[1].clips[0].length, 11.5);
  EXPECT_DOUBLE_EQ(p.tracks[1].clips[1].length, 5);

  testing::internal::CaptureStderr();
  // No track has this name, so both spans fail. Two log lines show that the first failure does not
  // stop the second span from being tried.
  fx::place_audio(*engine_, "Nobody", dir_ / "sources" / "vocal.wav", std::vector<fx::Span>{{0, 1}, {2, 1}});
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_TRUE(log.starts_with("tembrix: fixture clip_import: ")) << log;
}

TEST_F(FixtureSteps, AgeingSetsOnlyTheModificationTime) {
  fs::create_directories(dir_ / "p");
  std::ofstream(dir_ / "p" / "project.json") << "{}";
  struct utimbuf old {};
  // An access time far in the past makes any change to it visible, while the modification time
  // starts at now so that the ageing has to move it.
  old.actime = 1000000;
  old.modtime = std::time(nullptr);
  ::utime((dir_ / "p" / "project.json").c_str(), &old);
  fx::age_project(dir_ / "p", 2.5);  // no thumbnail: the project file is still aged
  // 2.5 hours x 3,600 = 9,000 s; the tolerance covers the time the test itself takes.
  EXPECT_NEAR(age_of(dir_ / "p" / "project.json"), 9000, 5);
  struct stat st {};
  ::stat((dir_ / "p" / "project.json").c_str(), &st);
  EXPECT_EQ(st.st_atime, 1000000);
}

class FixtureLibrary : public demo_test::DemoTest {
 protected:
  // The base set-up has to run first, since the commands need its engine. The named project and
  // its track give the tests something to find kept, or replaced by an empty project, after a
  // fixture is built.
  void SetUp() override {
    DemoTest::SetUp();
    ASSERT_TRUE(engine_->command("project_new", {{"name", "Tidewater Motel"}}));
    ASSERT_TRUE(engine_->command("track_add", {{"kind", "audio"}, {"name", "Lead Vox"}}));
  }
  // Asks for the folder on each call instead of storing it; value() throws if there is none.
  fs::path lib() const { return fx::fixture_folder().value() / "Library"; }
};

TEST_F(FixtureLibrary, APlainScreenshotOnlySetsUpTheFolder) {
  const fx::FixtureScreen screen = fx::build_fixture_library(*engine_, std::string("vox"));
  EXPECT_FALSE(screen.library_fixture);
  // The returned folder has its symbolic links resolved, so the expected path is resolved the same
  // way before comparing.
  EXPECT_EQ(screen.folder, fs::canonical(fx::fixture_folder().value()));
  EXPECT_TRUE(fs::is_directory(lib()));
  EXPECT_TRUE(fs::is_empty(lib()));
  auto host = library::host_of(*engine_);
  EXPECT_FALSE(library::project_dirty(*host));
  auto listing = engine_->command("library_get", json::object());
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_NE(listing->dump().find(lib().string()), std::string::npos) << listing->dump();
}

TEST_F(FixtureLibrary, TheHomeShowsFiveAgedProjectsAndARecentList) {
  const fx::FixtureScreen screen = fx::build_fixture_library(*engine_, std::string("home"));
  EXPECT_TRUE(screen.library_fixture && screen.show_home && screen.refresh_library);
  for (const char* name :
       {"Glass Hours", "Night Bus Home", "Paper Boats", "Low Tide (live take 2)", "Untitled sketch 14"})
    EXPECT_TRUE(fs::exists(lib() / name / "project.json")) << name;
  for (const char* name : {"drums.wav", "bass.wav", "keys.wav", "guitar.wav", "vocal.wav"})
    EXPECT_TRUE(fs::exists(screen.folder / "sources" / name)) << name;
  EXPECT_NEAR(age_of(lib() / "Paper Boats" / "project.json"), 97 * 3600, 10);
  EXPECT_NEAR(age_of(lib() / "Untitled sketch 14" / "project.json"), 552 * 3600, 10);
  // Building the other five projects must leave the one from SetUp open again.
  EXPECT_EQ(engine_->project().name, "Tidewater Motel");

  // Paper Boats: the band's tracks with their clips.
  const json paper = read_json(lib() / "Paper Boats" / "project.json");
  std::size_t clips = 0;
  for (const auto& t : paper["tracks"]) clips += t["clips"].size();
  // One term for each of the seven tracks, 116 clips in all. A clip that failed to import would
  // lower the sum.
  EXPECT_EQ(clips, 20u + 19u + 19u + 20u + 21u + 10u + 7u);

  const json settings = read_json(screen.folder / "settings" / "settings.json");
  std::vector<std::string> names;
  for (const auto& r : settings["recent"]) names.push_back(r["name"]);
  // The open project comes first. Kitchen Demo is listed last although it has no folder in the
  // library, as checked below.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Tidewater Motel", "Glass Hours", "Night Bus Home", "Paper Boats",
                                      "Low Tide (live take 2)", "Untitled sketch 14", "Kitchen Demo"}));
  EXPECT_FALSE(fs::exists(lib() / "Kitchen Demo"));
  EXPECT_FALSE(library::project_dirty(*library::host_of(*engine_)));
}

// A fixture sends the same commands with the same ids every time: its project files come out
// the same byte for byte.
TEST_F(FixtureLibrary, TheSameFixtureWritesTheSameProjectFiles) {
  // Both calls share one engine and write to the same paths, so the texts must be read before the
  // next build. State left by the first build would show up as a difference in the second.
  const auto project_files = [&] {
    (void)fx::build_fixture_library(*engine_, std::string("home"));
    std::vector<std::string> texts;
    for (const char* name :
         {"Glass Hours", "Night Bus Home", "Paper Boats", "Low Tide (live take 2)", "Untitled sketch 14"}) {
      std::ifstream in(lib() / name / "project.json", std::ios::binary);
      texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return texts;
  };
  const std::vector<std::string> first = project_files();
  const std::vector<std::string> second = project_files();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    // A file that can't be opened reads as an empty string, and two of those would compare equal.
    EXPECT_FALSE(first[i].empty()) << i;
    // Comparing hashes keeps a failure message to two numbers instead of two whole project files.
    EXPECT_EQ(std::hash<std::string>{}(first[i]), std::hash<std::string>{}(second[i])) << i;
  }
}

TEST_F(FixtureLibrary, ScreensOfTheProjectDialogs) {
  const fx::FixtureScreen trash = fx::build_fixture_library(*engine_, std::string("trash"));
  EXPECT_EQ(trash.dialog, fx::FixtureDialog::move_to_trash);
  EXPECT_EQ(trash.dialog_name, "Paper Boats");
  EXPECT_EQ(trash.highlighted, (lib() / "Paper Boats").string());
  EXPECT_GT(trash.size_bytes, 0u);
  // Trashing now goes into the fixture's own Trash.
  auto moved =
      engine_->command("project_trash", {{"path", (lib() / "Glass Hours").string()}, {"confirm", true}});
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_TRUE(fs::exists(trash.folder / "Trash" / "Glass Hours" / "project.json")) << moved->dump();

  // Builds again in the same test, after Glass Hours has been moved out of the library.
  const fx::FixtureScreen np = fx::build_fixture_library(*engine_, std::string("new-project"));
  ASSERT_TRUE(np.prefill.has_value());
  EXPECT_EQ(np.prefill->name, "Harbour Lights");
  EXPECT_EQ(np.prefill->key, 4u);
  EXPECT_DOUBLE_EQ(np.prefill->bpm, 92);
}

TEST_F(FixtureLibrary, FilesShowUnusedAudioAndFourAutosaves) {
  const fx::FixtureScreen screen = fx::build_fixture_library(*engine_, std::string("files"));
  EXPECT_TRUE(screen.show_files);
  const fs::path p = lib() / "Tidewater Motel";
  EXPECT_EQ(samples_in(p / "audio" / "Chorus Vox tuned_ast_r7w3ke.wav"), 763200u);
  EXPECT_TRUE(fs::exists(p / "bounces" / "Tidewater Motel v2 louder.wav"));
  EXPECT_TRUE(fs::exists(p / "references" / "warm indie reference.wav"));
  std::vector<double> ages;
  for (const auto& e : fs::recursive_directory_iterator(p))
    if (e.path().filename().string().starts_with("autosave-")) ages.push_back(age_of(e.path()));
  // Directory iteration has no fixed order. Once sorted, the front is the newest autosave, 17
  // minutes or 1,020 s old, and the back is the oldest, at 26 minutes or 1,560 s.
  std::sort(ages.begin(), ages.end());
  // Stops the test here on a wrong count, so front() and back() are not called on an empty list.
  ASSERT_EQ(ages.size(), 4u);
  EXPECT_NEAR(ages.front(), 17 * 60, 5);
  EXPECT_NEAR(ages.back(), 26 * 60, 5);
}

TEST_F(FixtureLibrary, RecoveryOffersTheEndedSession) {
  const fx::FixtureScreen screen = fx::build_fixture_library(*engine_, std::string("recovery"));
  EXPECT_TRUE(screen.show_home);
  EXPECT_EQ(screen.dialog, fx::FixtureDialog::restore_autosave);
  ASSERT_TRUE(screen.recovery.has_value());
  EXPECT_NE(screen.recovery->find("Tidewater Motel"), std::string::npos) << *screen.recovery;
  // SetUp left a project with one track open, so zero tracks shows it was replaced: the session on
  // offer is not the open project.
  EXPECT_EQ(engine_->project().tracks.size(), 0u);
}

TEST_F(FixtureLibrary, EmptyLibraryAndTheBeat) {
  const fx::FixtureScreen empty = fx::build_fixture_library(*engine_, std::string("home-empty"));
  EXPECT_TRUE(empty.show_home);
  EXPECT_TRUE(fs::is_empty(lib()));
  EXPECT_TRUE(engine_->project().tracks.empty());

  // Follows the empty library in the same engine, so the beat is made with no project left over
  // from SetUp.
  const fx::FixtureScreen beat = fx::build_fixture_library(*engine_, std::string("beat"));
  ASSERT_TRUE(beat.beat.has_value()) << beat.beat_error.value_or("");
  EXPECT_TRUE(beat.show_home);  // the made beat closes it; a failed one is reported over it
  EXPECT_EQ(engine_->project().name, "First beat");
  EXPECT_TRUE(fs::exists(lib() / "First beat" / "project.json"));
}

TEST(FixtureFolders, StaleFoldersGoAfterHalfAnHour) {
  test_support::TempDir tmp("tembrix-stale");
  const auto make = [&](const char* name, int minutes_old) {
    fs::create_directories(tmp / name);
    struct utimbuf t {};
    // The time is set after the folder is created, because creating it stamps the current time.
    // Adding a file inside later would make it look new again.
    t.actime = t.modtime = std::time(nullptr) - minutes_old * 60;
    ::utime((tmp / name).c_str(), &t);
  };
  // 29 and 31 minutes sit on either side of the half-hour limit. The two folders at 120 minutes
  // are old enough to go but must stay, because their names lack the "tembrix-shots-" prefix.
  make("tembrix-shots-123", 29);
  make("tembrix-shots-456", 31);
  make("tembrix-shots", 120);
  make("other-folder", 120);
  fx::remove_stale_fixture_folders(tmp.path());
  EXPECT_TRUE(fs::exists(tmp / "tembrix-shots-123"));
  EXPECT_FALSE(fs::exists(tmp / "tembrix-shots-456"));
  EXPECT_TRUE(fs::exists(tmp / "tembrix-shots"));
  EXPECT_TRUE(fs::exists(tmp / "other-folder"));
  EXPECT_TRUE(fx::is_library_fixture("home-beat-wait"));
  EXPECT_FALSE(fx::is_library_fixture("vox"));
}

}  // namespace
