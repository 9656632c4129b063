#pragma once
// What the plugin host tests share: the test plugins built in the tree, a settings folder
// of their own, and an engine with the plugin host installed on the main thread.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <thread>

#include "engine/engine/engine.h"
#include "host/scan/scan_one.h"
#include "plugins/host.h"
#include "tests/engine/engine/fixture.h"
#include "tests/support/command_checks.h"

namespace hosttest {

namespace fs = std::filesystem;

inline fs::path bundle(const std::string& kind) {
  return fs::path(TEMBRIX_TEST_VST3_DIR) / ("tembrix-test-" + kind + ".vst3");
}

// The uid of the first plugin in a VST3 bundle, as a scan helper finds it (so nothing the
// plugin starts while opened stays behind in the test).
inline std::string uid_in(const fs::path& vst3) {
  host::scan::FileRef f;
  f.format = "VST3";
  f.id = vst3.string();
  const host::scan::Outcome o =
      host::scan::scan_out_of_process(TEMBRIX_HELPER_EXE, f, std::chrono::seconds(20));
  EXPECT_EQ(o.kind, host::scan::Outcome::Kind::Found) << vst3 << ": " << o.detail;
  return o.plugins.empty() ? std::string() : o.plugins.front().uid;
}

// The uid of a test plugin.
inline std::string uid_of(const std::string& kind) { return uid_in(bundle(kind)); }

// A fresh settings folder (plugins.json, scan-skip.txt, plugin-crashes.json), the helper
// executable, and an engine whose plugin host is installed.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tembrix-host-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("TEMBRIX_SETTINGS_DIR", dir_.c_str(), 1);
    ::setenv("TEMBRIX_PLUGIN_HELPER", TEMBRIX_HELPER_EXE, 1);
    ::setenv("TEMBRIX_SCAN_HELPER", TEMBRIX_HELPER_EXE, 1);
    ::setenv("TEMBRIX_VST3_PATH", TEMBRIX_TEST_VST3_DIR, 1);
    ::setenv("TEMBRIX_HELPER_SNAPSHOT_MS", "200", 1);
    engine_ = engine::Engine::create();
    auto installed = plugins::install_at(*engine_, dir_ / "plugins.json");
    ASSERT_TRUE(installed.ok()) << installed.error();
  }
  void TearDown() override {
    engine_.reset();
    // A helper process still ending may write its last file while the folder goes: try again.
    std::error_code ec;
    for (int tries = 0; tries < 100; ++tries) {
      fs::remove_all(dir_, ec);
      if (!ec) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(ec) << ec.message();
  }

  std::shared_ptr<engine::PluginHost> plugin_host() { return engine_->lock_state()->plugin_host; }

  // A hosted device record of `uid`.
  static model::Plugin hosted(const std::string& id, const std::string& uid, bool isolate) {
    model::Plugin p = enginetest::device(id, uid);
    p.kind = model::PluginKind::external;
    p.isolate = isolate;
    return p;
  }

  // One audio track per chain, each playing `audio` from 0 s, synced into the engine.
  void build(const std::vector<std::vector<model::Plugin>>& chains, graph::AudioPtr audio) {
    engine_->put_audio("ast_in", audio);
    auto state = engine_->lock_state();
    int n = 0;
    for (const auto& chain : chains) {
      auto t = enginetest::track("trk_" + std::to_string(n));
      t.name = "T" + std::to_string(n++);
      auto clip = enginetest::audio_clip("ast_in", 0.0, 1.0);
      clip.id += t.id;
      t.clips.push_back(clip);
      t.chain = chain;
      state->project.tracks.push_back(t);
    }
    engine::sync_graph(*state, engine_->shared());
  }

  // A command's answer, which must be one; and a command's refusal, which must be one.
  nlohmann::json run(const std::string& name, const nlohmann::json& args) {
    return test_support::ok(*engine_, name, args);
  }
  std::string refused(const std::string& name, const nlohmann::json& args) {
    return test_support::err(*engine_, name, args);
  }

  std::shared_ptr<engine::ExtPlugin> ext(const std::string& id) {
    auto state = engine_->lock_state();
    auto it = state->ext.find(id);
    return it == state->ext.end() ? nullptr : it->second;
  }

  fs::path dir_;
  std::shared_ptr<engine::Engine> engine_;
};

}  // namespace hosttest
