// Song renders through the control port over the real engine: a render that answers within
// its wait answers as always; a longer one answers with its job and goes on, the port answers
// other requests meanwhile, render_status follows it and render_cancel stops it (the render
// itself stops at its next block).

#include "engine/engine/render_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/analysis/analyze.h"
#include "engine/control_engine/engine_backend.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "tests/control/control_fixture.h"
#include "tests/support/commands_engine.h"

namespace control_test {
namespace {

// A command that renders: "quick_render" at once; "long_render" until its job is cancelled,
// then a bounce, which the cancel stops too.
commands::Command render_record(const char* name) {
  commands::Command c;
  c.spec = commands::CmdSpec{name, "test render", Json{{"type", "object"}}, true};
  c.renders = true;
  c.handler = [](engine::Engine& engine, std::string_view name, const Json&) -> commands::CmdResult {
    if (name == "quick_render") return Json{{"rendered", 1}};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!engine::render_cancelled() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto bounced = engine.bounce(std::nullopt, 0.0, 5.0);
    if (!bounced) return util::fail(bounced.error());
    return Json{{"frames", bounced->left.size()}};
  };
  return c;
}

// A job whose render is over and whose analysis runs: "analysis_job" renders nothing, waits a
// second (the cancel comes meanwhile) and then measures a minute of sound.
commands::Command analysis_record() {
  commands::Command c;
  c.spec = commands::CmdSpec{"analysis_job", "test analysis", Json{{"type", "object"}}, true};
  c.renders = true;
  c.handler = [](engine::Engine&, std::string_view, const Json&) -> commands::CmdResult {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<float> sound(48000 * 60);
    for (std::size_t i = 0; i < sound.size(); ++i)
      sound[i] = 0.5f * static_cast<float>((i * 7919) % 200) / 200.0f;
    return analysis::analyze(sound, sound, 48000.0f);
  };
  return c;
}

// A cancel that comes once the render is over stops the analysis too: the job ends cancelled,
// never done with its report.
TEST(RenderJobs, ACancelStopsTheAnalysisAfterTheRender) {
  SettingsFolder settings;
  commands::CommandList more;
  more.push_back(analysis_record());
  std::shared_ptr<engine::Engine> engine = test_support::commands_engine(48000, std::move(more));
  auto started = control::serve_with(
      std::make_shared<control::EngineBackend>(engine, std::chrono::milliseconds(100)), 0);
  ASSERT_TRUE(started.ok()) << started.error();
  const std::string auth = "Authorization: Bearer " + read_text(control::token_path());
  Http http((*started)->port());
  const auto cmd = [&](const Json& body) {
    const Reply r = http.request("POST", "/cmd", {auth}, body.dump());
    return Json::parse(r.body);
  };
  const Json job = cmd({{"name", "analysis_job"}, {"args", {{"path", "/music/Song.wav"}}}})["result"];
  ASSERT_EQ(job.value("state", ""), "running") << job.dump();
  // The note names the file the job writes.
  EXPECT_EQ(job["note"],
            "still rendering: follow with render_status, stop with render_cancel; /music/Song.wav is written "
            "when the job ends");
  const std::uint64_t number = job["job"];
  EXPECT_EQ(cmd({{"name", "render_cancel"}})["result"], Json({{"cancelling", {number}}}));
  Json status;
  for (int i = 0; i < 1000; ++i) {
    status = cmd({{"name", "render_status"}, {"args", {{"job", number}}}})["result"];
    if (status["state"] != "cancelling") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(status["state"], "cancelled") << status.dump();
  EXPECT_FALSE(status.contains("result"));
}

TEST(RenderJobs, ALongRenderBecomesAJobThatAnswersAndStops) {
  SettingsFolder settings;
  commands::CommandList more;
  more.push_back(render_record("quick_render"));
  more.push_back(render_record("long_render"));
  std::shared_ptr<engine::Engine> engine = test_support::commands_engine(48000, std::move(more));
  auto started = control::serve_with(
      std::make_shared<control::EngineBackend>(engine, std::chrono::milliseconds(200)), 0);
  ASSERT_TRUE(started.ok()) << started.error();
  const std::string auth = "Authorization: Bearer " + read_text(control::token_path());
  Http http((*started)->port());
  const auto cmd = [&](const Json& body) {
    const Reply r = http.request("POST", "/cmd", {auth}, body.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::parse(r.body);
  };

  EXPECT_EQ(cmd({{"name", "quick_render"}}), Json({{"ok", true}, {"result", {{"rendered", 1}}}}));

  const Json job = cmd({{"name", "long_render"}})["result"];
  ASSERT_EQ(job.value("state", ""), "running") << job.dump();
  EXPECT_EQ(job["command"], "long_render");
  const std::uint64_t number = job["job"];

  // Everything else answers while it runs.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(cmd({{"name", "project_get"}})["ok"]);
  EXPECT_EQ(http.request("GET", "/meters", {auth}).status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  Json status = cmd({{"name", "render_status"}, {"args", {{"job", number}}}})["result"];
  EXPECT_EQ(status["state"], "running") << status.dump();
  EXPECT_EQ(cmd({{"name", "render_status"}, {"args", {{"job", 99}}}})["error"], "there is no render job 99");

  EXPECT_EQ(cmd({{"name", "render_cancel"}})["result"], Json({{"cancelling", {number}}}));
  for (int i = 0; i < 500 && status["state"] != "cancelled"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    status = cmd({{"name", "render_status"}, {"args", {{"job", number}}}})["result"];
  }
  EXPECT_EQ(status["state"], "cancelled") << status.dump();
  EXPECT_EQ(status["error"], "render cancelled");
  EXPECT_EQ(cmd({{"name", "render_cancel"}})["result"],
            Json({{"cancelling", Json::array()}, {"note", "no render job is running"}}));
  const Json jobs = cmd({{"name", "render_status"}})["result"]["jobs"];
  ASSERT_EQ(jobs.size(), 2u);  // newest first: the long one, then the quick one
  EXPECT_EQ(jobs[1]["state"], "done");
  EXPECT_EQ(jobs[1]["result"], Json({{"rendered", 1}}));
}

}  // namespace
}  // namespace control_test
