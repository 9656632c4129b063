#pragma once
// A whole-program engine for the sound commands with its own settings and library folders
// (TEMBRIX_SETTINGS_DIR, TEMBRIX_LIBRARY_DIR) and the online library switched to a folder or
// server of the test's choosing. Commands go in through Engine::command.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/engine/engine.h"
#include "engine/media/wav_writer.h"
#include "engine/setup/engine_setup.h"
#include "engine/sounds/online.h"
#include "engine/sounds/prefs.h"
#include "tests/support/command_checks.h"
#include "tests/support/temp_dir.h"

namespace soundtest {

using nlohmann::json;

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A stereo WAV of a 220 Hz tone, `seconds` long, at 48 kHz.
inline void write_tone(const std::filesystem::path& path, double seconds, float amp = 0.5f) {
  std::vector<float> ch(static_cast<std::size_t>(seconds * 48000));
  for (std::size_t i = 0; i < ch.size(); ++i)
    ch[i] = amp * static_cast<float>(std::sin(i * 2 * 3.14159265 * 220 / 48000));
  const std::span<const float> chans[] = {ch, ch};
  std::filesystem::create_directories(path.parent_path());
  ASSERT_TRUE(media::write_wav(path, chans, 16, 48000).ok());
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TEMBRIX_SETTINGS_DIR", (dir / "settings").c_str(), 1);
    setenv("TEMBRIX_LIBRARY_DIR", (dir / "library").c_str(), 1);
    setenv("TEMBRIX_SOUNDS_URL", "off", 1);
    setenv("TEMBRIX_PACKS_URL", ("file://" + (dir / "packs").string()).c_str(), 1);  // no network
    sounds::online::reset_for_tests();
    {
      std::lock_guard lock(sounds::prefs().mutex);
      sounds::prefs().prefs = {};
    }
    engine = setup::new_engine(48000);
  }
  void TearDown() override {
    engine.reset();
    sounds::online::reset_for_tests();
    std::lock_guard lock(sounds::prefs().mutex);
    sounds::prefs().prefs = {};
  }

  // The engine's threads read the environment, and changing it while another thread reads it
  // can crash, so the engine is stopped around the change.
  void set_env(const char* name, const char* value) {
    engine.reset();
    setenv(name, value, 1);
    engine = setup::new_engine(48000);
  }

  json ok(std::string_view name, json args = json::object()) { return test_support::ok(*engine, name, args); }
  std::string err(std::string_view name, json args = json::object()) {
    return test_support::err(*engine, name, args);
  }
  model::Project project() { return engine->project(); }
  std::size_t undo_depth() { return engine->lock_state()->undo.size(); }
  const model::Track* track(const model::Project& p, std::string_view id) { return p.track(id); }

  test_support::TempDir dir{"tembrix-sounds"};
  std::shared_ptr<engine::Engine> engine;
};

}  // namespace soundtest
