#pragma once
// Drives an engine through Engine::command as an outside agent would: JSON in, JSON or an
// error text out.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/commands/edit.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/model/project_file.h"
#include "tests/support/command_checks.h"
#include "tests/support/commands_engine.h"

namespace cmdtest {

using nlohmann::json;

struct Harness {
  Harness() = default;
  // An engine that also answers the records of `more` (a module above the command library).
  explicit Harness(commands::CommandList more)
      : engine(test_support::commands_engine(48000, std::move(more))) {}

  std::shared_ptr<engine::Engine> engine = test_support::commands_engine(48000);

  // The command's value; fails the test on an error.
  json ok(std::string_view name, json args = json::object()) { return test_support::ok(*engine, name, args); }
  // The command's error text; fails the test on a value.
  std::string err(std::string_view name, json args = json::object()) {
    return test_support::err(*engine, name, args);
  }
  // The catalogue the engine serves: its command table's schemas.
  std::vector<commands::CmdSpec> catalogue() { return engine->services().commands->specs(); }
  std::string text() { return model::write_project(engine->project()); }
  std::size_t undo_depth() { return engine->lock_state()->undo.size(); }
  std::size_t redo_depth() { return engine->lock_state()->redo.size(); }

  // Runs an edit through the wrapper as a handler would.
  commands::CmdResult edit(const std::function<commands::CmdResult(model::Project&)>& fn) {
    return commands::edit(*engine, [&](engine::EngineState& s) { return fn(s.project); });
  }
  // Adds `count` plain audio tracks (ids trk_0.., names T0..), as one undoable edit.
  void add_tracks(std::size_t count) {
    auto r = edit([&](model::Project& p) -> commands::CmdResult {
      for (std::size_t i = 0; i < count; ++i) {
        model::Track t =
            model::Track::new_(model::TrackKind::audio, "T" + std::to_string(i), p.tracks.size());
        t.id = "trk_" + std::to_string(i);
        p.tracks.push_back(std::move(t));
      }
      return json::object();
    });
    ASSERT_TRUE(r.ok());
  }
};

}  // namespace cmdtest
