#pragma once
// A fresh engine driven by JSON commands, with the checks every edit command shares: a
// failed or unchanged edit leaves the project text and the history as they were, a changing
// one adds exactly one undo step whose project is the text from before.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/engine/engine.h"
#include "engine/model/project_file.h"
#include "engine/util/cmd_result.h"
#include "tests/support/command_checks.h"
#include "tests/support/commands_engine.h"

namespace edits_test {

using Json = nlohmann::json;

struct Edits : ::testing::Test {
  std::shared_ptr<engine::Engine> engine = test_support::commands_engine(48000);

  commands::CmdResult run(const std::string& name, Json args = Json::object()) {
    return engine->command(name, std::move(args));
  }

  // A command that must succeed; its JSON answer.
  Json ok(const std::string& name, const Json& args = Json::object()) {
    return test_support::ok(*engine, name, args);
  }

  std::string text() { return model::write_project(engine->project()); }
  std::size_t depth() { return engine->lock_state()->undo.size(); }

  // A failing command: its exact text, the project and history untouched.
  void fails(const std::string& name, const Json& args, const std::string& message) {
    const std::string before = text();
    const std::size_t steps = depth();
    auto r = run(name, args);
    ASSERT_FALSE(r.ok()) << name << " " << args.dump() << " answered " << r.value().dump();
    EXPECT_EQ(r.error(), message) << name << " " << args.dump();
    EXPECT_EQ(text(), before) << name << " " << args.dump();
    EXPECT_EQ(depth(), steps) << name << " " << args.dump();
  }

  // A changing command: one more undo step, and undoing it gives back the text before.
  Json changes(const std::string& name, const Json& args) {
    const std::string before = text();
    const std::size_t steps = depth();
    Json out = ok(name, args);
    EXPECT_NE(text(), before) << name << " " << args.dump();
    EXPECT_EQ(depth(), steps + 1) << name << " " << args.dump();
    undo();
    EXPECT_EQ(text(), before) << "undo of " << name << " " << args.dump();
    redo();
    return out;
  }

  // A command that changes nothing: no undo step.
  Json unchanged(const std::string& name, const Json& args) {
    const std::string before = text();
    const std::size_t steps = depth();
    Json out = ok(name, args);
    EXPECT_EQ(text(), before) << name << " " << args.dump();
    EXPECT_EQ(depth(), steps) << name << " " << args.dump();
    return out;
  }

  void undo() { ASSERT_TRUE(engine->command("undo", Json::object()).ok()); }
  void redo() { ASSERT_TRUE(engine->command("redo", Json::object()).ok()); }

  // Ids of tracks and clips made by commands.
  std::string add_track(const std::string& kind, const std::string& name) {
    return ok("track_add", {{"kind", kind}, {"name", name}})["id"].get<std::string>();
  }
};

}  // namespace edits_test
