// The library's commands through a real engine made by the command library.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/commands/edit.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/library/autosave.h"
#include "engine/library/host.h"
#include "engine/library/project_io.h"
#include "engine/library/session.h"
#include "engine/library/settings_store.h"
#include "engine/library_engine/engine_host.h"
#include "engine/model/project_file.h"
#include "engine/setup/engine_setup.h"
#include "tests/engine/library/fake_host.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A scratch library and an engine whose library host uses the default settings.
struct Linked {
  library_test::Scratch scratch;
  std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  std::shared_ptr<library::Host> host = library::host_of(*engine);
  Linked() { library::use_default_settings(*host); }
};

TEST(EngineLink, SaveEditUndoAndReload) {
  Linked linked;
  auto& scratch = linked.scratch;
  auto& engine = linked.engine;
  auto& host = linked.host;
  ASSERT_EQ(library::session_begin(*host), std::nullopt);

  {
    auto state = engine->lock_state();
    state->project = library_test::project_with_tracks("Linked", 2);
  }
  auto status = engine->command("project_status", json::object());
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ((*status)["tracks"], 2);
  EXPECT_EQ((*status)["unsaved_changes"], true);

  std::vector<std::pair<std::uint64_t, std::optional<std::string>>> heard;
  engine->set_listener([&heard](std::uint64_t generation, const model::Project& project) {
    heard.emplace_back(generation, project.path);
  });
  fs::path folder = scratch.root() / "Linked";
  auto saved = engine->command("project_save", json{{"path", folder.string()}});
  ASSERT_TRUE(saved) << saved.error();
  // The listener hears of the save with a new generation and the project's new folder.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].second, folder.string());
  const std::uint64_t saved_generation = heard[0].first;
  EXPECT_EQ((*engine->command("project_status", json::object()))["unsaved_changes"], false);

  // An edit through the core commands makes an undo step; the library sees the change.
  auto edited = engine->command("project_set", json{{"bpm", 100}});
  ASSERT_TRUE(edited) << edited.error();
  EXPECT_EQ((*engine->command("project_status", json::object()))["unsaved_changes"], true);
  auto autosave = engine->command("project_autosave", json{{"force", false}});
  ASSERT_TRUE(autosave) << autosave.error();
  EXPECT_EQ(fs::path((*autosave)["file"].get<std::string>()).parent_path(), folder / "backups");

  // Saving elsewhere repoints the undo history too.
  fs::path moved = scratch.root() / "Moved";
  ASSERT_TRUE(engine->command("project_save", json{{"path", moved.string()}}));
  ASSERT_TRUE(engine->command("undo", json::object()));
  EXPECT_EQ(engine->project().path, moved.string());

  auto read = library::read_project_file(folder);
  ASSERT_TRUE(read) << read.error();
  library::install_project(*host, std::move(*read));
  EXPECT_GT(heard.back().first, saved_generation);
  EXPECT_EQ(heard.back().second, folder.string());
  EXPECT_EQ(engine->project().name, "Linked");
  EXPECT_EQ(engine->project().bpm, 120);
  EXPECT_EQ(engine->undo_depth(), 0u);
  EXPECT_FALSE(engine->shared().playing.load());
  library::session_end(*host);
}

// Through the real engine with an undo and a redo history: the file is the open project's
// document byte for byte, and the audio that only an undo step holds is gathered into the
// folder and repointed in that step.
TEST(EngineLink, SaveWritesTheDocumentAndGathersTheHistoryAudio) {
  Linked linked;
  auto& scratch = linked.scratch;
  auto& engine = linked.engine;
  auto& host = linked.host;
  const fs::path unsaved = scratch.library_dir() / "_unsaved" / "audio";
  fs::create_directories(unsaved);
  platform_test::write_file(unsaved / "take.wav", "0123456789");
  {
    auto state = engine->lock_state();
    state->project = library_test::project_with_tracks("History", 3);
    model::Asset take;
    take.id = "a1";
    take.name = "take.wav";
    take.path = (unsaved / "take.wav").string();
    state->project.assets["a1"] = take;
  }
  ASSERT_TRUE(host->edit([](model::Project& p) {
    p.assets.erase("a1");
    return util::Status{};
  }));
  const std::string track = engine->project().tracks[1].id;
  ASSERT_TRUE(engine->command("track_set", json{{"track", track}, {"volume_db", -6}}));
  ASSERT_TRUE(engine->command("project_set", json{{"bpm", 100}}));
  ASSERT_TRUE(engine->command("project_set", json{{"bpm", 90}}));
  ASSERT_TRUE(engine->command("undo", json::object()));

  const fs::path folder = scratch.root() / "History";
  auto saved = engine->command("project_save", json{{"path", folder.string()}});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ((*saved)["audio_copied_bytes"], 10);
  EXPECT_EQ((*saved)["name"], "History");
  EXPECT_EQ(platform_test::read_file(folder / "project.json"), model::write_project(engine->project()));
  EXPECT_EQ((*engine->command("project_status", json::object()))["unsaved_changes"], false);

  ASSERT_TRUE(engine->command("redo", json::object()));
  EXPECT_EQ(engine->project().bpm, 90);
  EXPECT_EQ(engine->project().path, folder.string());
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(engine->command("undo", json::object()));
  const model::Project first = engine->project();
  EXPECT_EQ(first.path, folder.string());
  ASSERT_TRUE(first.assets.contains("a1"));
  EXPECT_EQ(first.assets.at("a1").path, (folder / "audio" / "take.wav").string());
  EXPECT_EQ(platform_test::read_file(folder / "audio" / "take.wav"), "0123456789");
}

// Edits sent while saves run are all kept, each file written is the project as it stood
// between two edits, and the undo history steps back through every state.
TEST(EngineLink, EditsDuringSavesAreKeptAndEachFileIsOneState) {
  Linked linked;
  auto& scratch = linked.scratch;
  auto& engine = linked.engine;
  {
    auto state = engine->lock_state();
    state->project = library_test::project_with_tracks("Busy", 8);
  }
  const fs::path folder = scratch.root() / "Busy";
  ASSERT_TRUE(engine->command("project_save", json{{"path", folder.string()}}));
  std::vector<std::string> tracks;
  for (const model::Track& t : engine->project().tracks) tracks.push_back(t.id);

  // The states the project passes through, and the newest of them whole for the undo steps.
  const auto hash = [](const std::string& text) { return std::hash<std::string>{}(text); };
  std::deque<std::string> recent{model::write_project(engine->project())};
  std::set<std::size_t> known{hash(recent.back())};
  std::vector<std::size_t> files;
  std::atomic<std::size_t> saves{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> save_failed{false};
  std::thread saver([&] {
    while (!stop.load()) {
      if (!engine->command("project_save", json::object())) {
        save_failed = true;
        return;
      }
      files.push_back(hash(platform_test::read_file(folder / "project.json")));
      ++saves;
    }
  });
  bool edit_failed = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (std::size_t i = 0;
       !edit_failed && (i < 100 || saves.load() < 5) && std::chrono::steady_clock::now() < until; ++i) {
    // Each track's value differs from its last one.
    const double db = -1.0 - static_cast<double>((i / tracks.size()) % 40) * 0.5;
    edit_failed =
        !engine->command("track_set", json{{"track", tracks[i % tracks.size()]}, {"volume_db", db}});
    recent.push_back(model::write_project(engine->project()));
    known.insert(hash(recent.back()));
    if (recent.size() > commands::k_undo_limit + 1) recent.pop_front();
  }
  stop = true;
  saver.join();
  ASSERT_FALSE(edit_failed);
  ASSERT_FALSE(save_failed);
  EXPECT_GE(files.size(), 5u);

  for (const std::size_t file : files) EXPECT_TRUE(known.contains(file));
  ASSERT_TRUE(engine->command("project_save", json::object()));
  EXPECT_EQ(platform_test::read_file(folder / "project.json"), recent.back());
  EXPECT_EQ((*engine->command("project_status", json::object()))["unsaved_changes"], false);

  const std::size_t steps = std::min<std::size_t>(engine->undo_depth(), recent.size() - 1);
  EXPECT_GE(steps, 100u);
  for (std::size_t k = 1; k <= steps; ++k) {
    ASSERT_TRUE(engine->command("undo", json::object()));
    ASSERT_EQ(model::write_project(engine->project()), recent[recent.size() - 1 - k]) << k;
  }
}

// A device stored in an older parameter layout comes in as today's; opening the project is
// no change of the user's, so it has no unsaved changes until something is edited.
TEST(EngineLink, LoadingAnOlderDeviceLayoutLeavesNoUnsavedChanges) {
  Linked linked;
  auto& scratch = linked.scratch;
  auto& engine = linked.engine;

  model::Project stored = library_test::project_with_tracks("Older", 1);
  model::Plugin eq;
  eq.id = "eq1";
  eq.type = "eq";
  eq.name = "EQ";
  eq.params = {{"hp_on", 1.0}, {"hp_freq", 80.0}};
  stored.tracks[0].chain.push_back(eq);
  const fs::path folder = scratch.root() / "Older";
  stored.path = folder.string();
  fs::create_directories(folder);
  platform_test::write_file(folder / "project.json", model::write_project(stored));

  auto loaded = engine->command("project_load", json{{"path", folder.string()}});
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(engine->project().tracks.size(), 1u);
  ASSERT_EQ(engine->project().tracks[0].chain.size(), 1u);
  EXPECT_TRUE(engine->project().tracks[0].chain[0].params.contains("b1_on"));
  EXPECT_EQ((*engine->command("project_status", json::object()))["unsaved_changes"], false);

  ASSERT_TRUE(engine->command("project_set", json{{"bpm", 100}}));
  EXPECT_EQ((*engine->command("project_status", json::object()))["unsaved_changes"], true);
}

TEST(EngineLink, UnknownNamesPassOn) {
  auto engine = setup::new_engine(48000);
  auto result = engine->command("project_savex", json::object());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "unknown command 'project_savex'");
}

TEST(EngineLink, ANewEngineGetsAHostOfItsOwn) {
  library_test::Scratch scratch;
  std::weak_ptr<library::Host> weak;
  {
    auto engine = setup::new_engine(48000);
    auto host = library::host_of(*engine);
    weak = host;
    library::start_autosave(host);
  }
  // A new engine may take the old one's address; it gets a host of its own.
  auto next = setup::new_engine(48000);
  auto host = library::host_of(*next);
  ASSERT_TRUE(host);
  EXPECT_NE(host, weak.lock());
}

}  // namespace
