#pragma once
// A scratch world for one demo test: the temporary folder (where the demo folder goes) and
// the settings folder point into a fresh test folder, and a ready engine; a test may put a
// front before every command of a new engine.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/setup/engine_setup.h"
#include "tests/support/temp_dir.h"

namespace demo_test {

// What a test puts before every command: it answers itself or runs the program's own handler
// through real().
using Front = commands::CmdResult (*)(engine::Engine& engine, std::string_view name,
                                      const nlohmann::json& args);
inline Front g_front = nullptr;

// The program's own handler of `name`.
inline commands::CmdResult real(engine::Engine& engine, std::string_view name, const nlohmann::json& args) {
  static const engine::EngineServices program = setup::services(setup::command_list());
  const commands::Command* c = program.commands->find(name);
  if (c == nullptr) return commands::unknown_command(name);
  return c->handler(engine, c->spec.name, args);
}

inline commands::CmdResult through_front(engine::Engine& engine, std::string_view name,
                                         const nlohmann::json& args) {
  return g_front(engine, name, args);
}

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
    ::setenv("TEMBRIX_SETTINGS_DIR", (dir_ / "settings").c_str(), 1);
    ::setenv("TEMBRIX_LIBRARY_DIR", (dir_ / "library").c_str(), 1);
    engine_ = setup::new_engine(48000);
  }
  // A new engine whose every command passes `front` first.
  void use_front(Front front) {
    g_front = front;
    commands::CommandList list = setup::command_list();
    for (commands::Command& c : list) c.handler = &through_front;
    engine_.reset();
    engine_ = setup::new_engine(48000, setup::services(std::move(list)));
    fronted_ = true;
  }
  // The engine's threads read the environment, and changing it while another thread reads it
  // can crash: the engine is stopped around the change (a front stays in place), and the old
  // value comes back in TearDown once the engine has stopped.
  void set_env(const char* name, const char* value) {
    const bool fronted = fronted_;
    engine_.reset();
    const char* old = std::getenv(name);
    saved_env_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
    if (fronted) {
      use_front(g_front);
    } else {
      engine_ = setup::new_engine(48000);
    }
  }
  void TearDown() override {
    engine_.reset();
    for (auto it = saved_env_.rbegin(); it != saved_env_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  std::optional<std::string> old_tmpdir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
  bool fronted_ = false;
  test_support::TempDir dir_{"tembrix-demo-test"};
  std::shared_ptr<engine::Engine> engine_;
};

}  // namespace demo_test
