#pragma once
// A scratch world for one demo test: the temporary folder (where the demo folder goes) and
// the settings folder point into a fresh test folder, and a ready engine.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "engine/engine/engine.h"
#include "engine/setup/engine_setup.h"
#include "tests/support/temp_dir.h"

namespace demo_test {

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
    ::setenv("TEMBRIX_SETTINGS_DIR", (dir_ / "settings").c_str(), 1);
    ::setenv("TEMBRIX_LIBRARY_DIR", (dir_ / "library").c_str(), 1);
    engine_ = setup::new_engine(48000);
  }
  void TearDown() override {
    engine_.reset();
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  std::optional<std::string> old_tmpdir_;
  test_support::TempDir dir_{"tembrix-demo-test"};
  std::shared_ptr<engine::Engine> engine_;
};

}  // namespace demo_test
