// The library's commands through a real engine made by the command library.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/library/autosave.h"
#include "engine/library/host.h"
#include "engine/library/project_io.h"
#include "engine/library/session.h"
#include "engine/library/settings_store.h"
#include "engine/library_engine/engine_host.h"
#include "engine/setup/engine_setup.h"
#include "tests/library/fake_host.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

TEST(EngineLink, SaveEditUndoAndReload) {
  library_test::Scratch scratch;
  auto engine = setup::new_engine(48000);
  // The host is held as a shared pointer for the whole test, because every library call below
  // takes it by reference.
  std::shared_ptr<library::Host> host = library::host_of(*engine);
  ASSERT_TRUE(host);
  library::use_default_settings(*host);
  ASSERT_EQ(library::session_begin(*host), std::nullopt);

  {
    // The project is written straight into the state, with no command involved, and must still
    // count as unsaved below. The inner scope gives up the locked state before the first command
    // runs.
    auto state = engine->lock_state();
    state->project = library_test::project_with_tracks("Linked", 2);
  }
  auto status = engine->command("project_status", json::object());
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ((*status)["tracks"], 2);
  EXPECT_EQ((*status)["unsaved_changes"], true);

  std::vector<std::pair<std::uint64_t, std::optional<std::string>>> heard;
  // Set only after the project was put in place, so the single entry expected after the save can
  // come from nothing but the save.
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
  // The bpm edit has just left unsaved changes, so even without force the autosave reports a file,
  // placed in the backups folder inside the project's own folder.
  auto autosave = engine->command("project_autosave", json{{"force", false}});
  ASSERT_TRUE(autosave) << autosave.error();
  EXPECT_EQ(fs::path((*autosave)["file"].get<std::string>()).parent_path(), folder / "backups");

  // Saving elsewhere repoints the undo history too.
  fs::path moved = scratch.root() / "Moved";
  ASSERT_TRUE(engine->command("project_save", json{{"path", moved.string()}}));
  // The undone step dates from when the project lived in "Linked". Undo must bring back the old
  // bpm but not the old folder, or the next save would go to the wrong place.
  ASSERT_TRUE(engine->command("undo", json::object()));
  EXPECT_EQ(engine->project().path, moved.string());

  // "Linked" was last saved before the bpm edit; the autosave went to its backups and the later
  // save to "Moved". The file read here therefore still holds bpm 120, not 100.
  auto read = library::read_project_file(folder);
  ASSERT_TRUE(read) << read.error();
  library::install_project(*host, std::move(*read));
  // Only the last call is checked, since the save to "Moved" and the undo may have added entries
  // of their own.
  EXPECT_GT(heard.back().first, saved_generation);
  EXPECT_EQ(heard.back().second, folder.string());
  EXPECT_EQ(engine->project().name, "Linked");
  EXPECT_EQ(engine->project().bpm, 120);
  EXPECT_EQ(engine->undo_depth(), 0u);
  EXPECT_FALSE(engine->shared().playing.load());
  library::session_end(*host);
}

// The name is a real command with one letter added, so a match on the beginning of a name would
// wrongly run the save.
TEST(EngineLink, UnknownNamesPassOn) {
  auto engine = setup::new_engine(48000);
  auto result = engine->command("project_savex", json::object());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "unknown command 'project_savex'");
}

TEST(EngineLink, ANewEngineGetsAHostOfItsOwn) {
  library_test::Scratch scratch;
  // A weak pointer remembers the old host without keeping it alive past the inner scope.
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
  // If the old host is gone, lock() gives null and the non-null host differs from it; if something
  // still holds it, the two pointers must differ.
  EXPECT_NE(host, weak.lock());
}

}  // namespace
