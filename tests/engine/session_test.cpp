// The engine side of the session: settings file, unsaved changes, the end of a session and
// the autosave clock.

#include "engine/engine/session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/engine/engine.h"
#include "tests/engine/fixture.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets its own new directory, removed afterwards, so files written by one test are not
// there for the next.
class SessionFiles : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tembrix-session-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(SessionFiles, SettingsFileIsReadWholeOrNotAtAll) {
  auto engine = engine::Engine::create();
  EXPECT_FALSE(engine->settings_folder().has_value());
  struct Case {
    const char* text;  // null: no file
    bool read;
  };
  // A readable object, text that does not parse, valid JSON that is not an object, and no file.
  // Only the first leaves settings in the record; the path and the folder are kept in all four
  // cases.
  const Case cases[] = {
      {R"({"autosave": false, "autosave_minutes": 1.5, "theme": {"dark": true}})", true},
      {"{broken", false},
      {"[1, 2]", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    const fs::path file = dir_ / "conf" / "settings.json";
    fs::remove_all(dir_ / "conf");
    if (c.text != nullptr) {
      fs::create_directories(file.parent_path());
      // The temporary stream closes at the end of this statement, so the text is written out
      // before use_settings_file reads the file.
      std::ofstream(file) << c.text;
    }
    engine->use_settings_file(file);
    EXPECT_EQ(engine->settings_folder(), dir_ / "conf");
    auto [lock, record] = engine->lock_session();
    EXPECT_EQ(record->settings_path, file);
    ASSERT_EQ(record->settings.has_value(), c.read) << (c.text ? c.text : "no file");
    if (c.read) {
      EXPECT_EQ((*record->settings)["theme"]["dark"], true);  // unknown keys travel along
    }
  }
}

TEST_F(SessionFiles, DefaultSettingsLiveInTheSettingsFolder) {
  const char* old = getenv("TEMBRIX_SETTINGS_DIR");
  // Copied because setenv may invalidate the pointer getenv returned. The copy is put back at the
  // end, so later tests in this process find the variable as it was, set or unset.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TEMBRIX_SETTINGS_DIR", dir_.c_str(), 1);
  auto engine = engine::Engine::create();
  engine->use_default_settings();
  EXPECT_EQ(engine->settings_folder(), dir_);
  if (saved) {
    setenv("TEMBRIX_SETTINGS_DIR", saved->c_str(), 1);
  } else {
    unsetenv("TEMBRIX_SETTINGS_DIR");
  }
}

TEST_F(SessionFiles, SessionEndRemovesTheSessionFile) {
  auto engine = engine::Engine::create();
  engine->session_end();  // no settings folder: nothing to remove
  engine->use_settings_file(dir_ / "settings.json");
  std::ofstream(dir_ / "session.json") << "{}";
  engine->lock_session().second->session_active = true;
  engine->session_end();
  EXPECT_FALSE(fs::exists(dir_ / "session.json"));
  EXPECT_FALSE(engine->lock_session().second->session_active);
  engine->session_end();  // already gone: ignored
}

TEST(UnsavedChanges, WithoutABaselineOnlyContentCounts) {
  auto engine = engine::Engine::create();
  EXPECT_FALSE(engine->project_dirty());
  {
    // The inner block drops the state lock before project_dirty is asked. A new name and tempo
    // leave the project clean here, while against a saved baseline the same two kinds of edit
    // count as changes.
    auto state = engine->lock_state();
    state->project.name = "Renamed";
    state->project.bpm = 90;
  }
  EXPECT_FALSE(engine->project_dirty());

  model::Project p = model::Project::new_("Untitled", 48000);
  EXPECT_FALSE(engine->dirty_against(p));
  p.tracks.push_back(track("trk_a"));
  EXPECT_TRUE(engine->dirty_against(p));
  // Each edit is undone before the next, so a true result comes from one kind of content alone: a
  // track, a master device or an asset.
  p.tracks.clear();
  p.master.chain.push_back(device("fx_a", "eq"));
  EXPECT_TRUE(engine->dirty_against(p));
  p.master.chain.clear();
  p.assets["ast_a"] = model::Asset{};
  EXPECT_TRUE(engine->dirty_against(p));
}

TEST(UnsavedChanges, AgainstTheSavedBaseline) {
  auto engine = engine::Engine::create();
  {
    auto state = engine->lock_state();
    state->project.tracks.push_back(track("trk_a"));
  }
  EXPECT_TRUE(engine->project_dirty());
  // The right side of an assignment is evaluated first, so project() has returned before the
  // session lock is taken. The stored copy lets the check below show that assume_saved also clears
  // autosaved.
  engine->lock_session().second->autosaved = engine->project();
  engine->assume_saved();
  EXPECT_FALSE(engine->project_dirty());
  EXPECT_FALSE(engine->lock_session().second->autosaved.has_value());

  struct Case {
    const char* what;
    void (*edit)(model::Project&);
    bool dirty;
  };
  const Case cases[] = {
      {"sample rate", [](model::Project& p) { p.sample_rate = 44100; }, false},
      {"path", [](model::Project& p) { p.path = "/elsewhere"; }, false},
      {"rate and path", [](model::Project& p) { p.sample_rate = 96000, p.path.reset(); }, false},
      {"track name", [](model::Project& p) { p.tracks[0].name = "Lead"; }, true},
      {"tempo", [](model::Project& p) { p.bpm = 121; }, true},
      {"project name", [](model::Project& p) { p.name = "Song"; }, true},
  };
  for (const Case& c : cases) {
    model::Project p = engine->project();
    c.edit(p);
    EXPECT_EQ(engine->dirty_against(p), c.dirty) << c.what;
  }
}

TEST(AutosaveClock, WakeUpsDecideWhenAnAutosaveIsDue) {
  const auto t0 = std::chrono::steady_clock::time_point{} + 1000s;
  // A short interval (below 0.05 minutes counts as 3 s) is met at every second 2-second wake.
  for (double minutes : {0.0, 0.01, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
    engine::AutosaveClock clock(t0);
    std::vector<bool> saves;
    // With a 3 s interval the wake at 2 s is too early and the one at 4 s saves. The count
    // restarts there, so 6 s is only 2 s later and 8 s saves again. NaN compares false with every
    // number, so its case shows that the minimum also holds where a plain less-than test would
    // miss it.
    for (int wake = 1; wake <= 6; ++wake) saves.push_back(clock.due(t0 + wake * 2s, true, minutes, false));
    EXPECT_EQ(saves, (std::vector<bool>{false, true, false, true, false, true})) << minutes;
  }
  {
    // Recording past the interval: the autosave comes at the first wake after it stops.
    engine::AutosaveClock clock(t0);
    EXPECT_FALSE(clock.due(t0 + 58s, true, 1.0, false));
    // The interval is over at 60 s and only the recording flag holds the save back. After the save
    // at 64 s the count restarts, so 66 s is just 2 s in.
    EXPECT_FALSE(clock.due(t0 + 60s, true, 1.0, true));
    EXPECT_FALSE(clock.due(t0 + 62s, true, 1.0, true));
    EXPECT_TRUE(clock.due(t0 + 64s, true, 1.0, false));
    EXPECT_FALSE(clock.due(t0 + 66s, true, 1.0, false));
  }
  {
    // Switching autosave on starts a full interval at the next check.
    engine::AutosaveClock clock(t0);
    EXPECT_FALSE(clock.due(t0 + 600s, false, 1.0, false));
    // Time runs from the last check made while autosave was off, at 600 s: 58 s have passed at 658
    // s and the full 60 s at 660 s. Counted from t0, this check would already be due.
    EXPECT_FALSE(clock.due(t0 + 602s, true, 1.0, false));
    EXPECT_FALSE(clock.due(t0 + 658s, true, 1.0, false));
    EXPECT_TRUE(clock.due(t0 + 660s, true, 1.0, false));
  }
  {
    // A clock reading earlier than the last autosave counts as no time passed.
    engine::AutosaveClock clock(t0);
    EXPECT_FALSE(clock.due(t0 - 10s, true, 0.0, false));
  }
}

TEST(Autosave, TheThreadStartsOnceAndRunsTheInstalledAutosave) {
  auto engine = engine::Engine::create();
  std::atomic<int> runs{0};
  {
    auto [lock, record] = engine->lock_session();
    record->settings = nlohmann::json{{"autosave", true}, {"autosave_minutes", 0}};
    record->autosave_now = [&runs](engine::Engine&) { ++runs; };
  }
  engine::Engine::start_autosave(engine);
  engine::Engine::start_autosave(engine);
  EXPECT_TRUE(engine->lock_session().second->autosave_started);
  // Due at the second wake-up (4 s); one thread means exactly one run by then.
  std::this_thread::sleep_for(5s);
  EXPECT_EQ(runs.load(), 1);
  // The callback refers to runs, which is declared after engine and so is destroyed before it.
  // Clearing the callback first keeps a later wake-up from calling it once runs is gone.
  engine->lock_session().second->autosave_now = nullptr;
}

}  // namespace
}  // namespace enginetest
