// Every command that reads a file it is given refuses a FIFO (or another file that is not a
// regular one) at once: opening a FIFO for reading waits for a writer, and the command thread,
// with every later request behind it, waited for ever.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/setup/engine_setup.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class FifoPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TEMBRIX_SETTINGS_DIR", (root_ / "settings").c_str(), 1);
    setenv("TEMBRIX_LIBRARY_DIR", (root_ / "library").c_str(), 1);
    setenv("TEMBRIX_KITS_DIR", (root_ / "kits").c_str(), 1);
    setenv("TEMBRIX_INSTRUMENTS_DIR", (root_ / "instruments").c_str(), 1);
  }

  fs::path fifo(const fs::path& path) {
    fs::create_directories(path.parent_path());
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    return path;
  }

  test_support::TempDir tmp_{"tembrix-fifo"};
  fs::path root_ = tmp_.path();
};

TEST_F(FifoPaths, EveryReadingCommandRefusesAFifoAtOnce) {
  const std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  const Json track = engine->command("track_add", {{"kind", "audio"}, {"name", "Guitar"}}).value();
  const std::string id = track["id"].get<std::string>();
  const std::string audio = fifo(root_ / "in" / "pipe.wav").string();
  const std::string nam = fifo(root_ / "in" / "pipe.nam").string();
  const std::string sfz = fifo(root_ / "in" / "pipe.sfz").string();
  const std::string video = fifo(root_ / "in" / "pipe.mp4").string();
  fifo(root_ / "library" / "Song" / "project.json");
  struct Case {
    const char* name;
    Json args;
    std::string fifo;  // the FIFO the command opens
    const char* words = "not a regular file";
  };
  const std::vector<Case> cases = {
      {"clip_import", {{"track", id}, {"path", audio}}, audio},
      {"reference_add", {{"path", audio}}, audio},
      {"video_import", {{"path", video}}, video},
      {"tonecast_load", {{"track", id}, {"file", nam}}, nam},
      {"tonecast_capture",
       {{"track", id},
        {"file", audio},
        {"start", 0},
        {"end", 10},
        {"instrument", "guitar"},
        {"learn", "off"}},
       audio},
      {"tonecast_scan", {{"file", audio}, {"instrument", "guitar"}}, audio},
      {"breaker_extract", {{"file", audio}}, audio},
      {"sampled_import_sfz", {{"path", sfz}}, sfz, "is not an SFZ file"},
      {"project_load",
       {{"path", (root_ / "library" / "Song").string()}},
       (root_ / "library" / "Song" / "project.json").string(),
       "is not a project folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = std::async(std::launch::async, [&] { return engine->command(c.name, c.args); });
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << c.name << " is still waiting on the FIFO";
      // A writer that comes and goes lets a waiting reader see the end of the file.
      for (int i = 0; i < 100 && answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
           ++i) {
        const int writer = open(c.fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
      }
    }
    const commands::CmdResult result = answer.get();
    ASSERT_FALSE(result.ok()) << result.value();
    EXPECT_NE(result.error().find(c.words), std::string::npos) << result.error();
  }
}

}  // namespace
