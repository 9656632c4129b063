// Every catalogued command whose handler exists takes a call built from its own schema: the
// schema's required arguments, each given a value of the schema's type, are never refused as
// missing or mistyped. A schema that names an argument the handler reads under another name or
// type fails here.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/commands/core_commands.h"
#include "engine/engine/engine.h"
#include "engine/library_engine/engine_host.h"
#include "engine/midi_in/dispatch.h"
#include "engine/modules/sampled/sampled_cmds.h"
#include "engine/setup/engine_setup.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Catalogued commands that no handler answers yet. Remove a name when its handler arrives
// (the test fails while a name listed here has one).
const std::set<std::string> k_no_handler_yet = {};

// A value of the property's schema type: the first allowed value when it lists them.
Json value_of(const Json& property) {
  if (property.contains("enum") && property["enum"].is_array() && !property["enum"].empty())
    return property["enum"][0];
  Json type = property.value("type", Json("string"));
  if (type.is_array()) type = type.empty() ? Json("string") : type[0];
  const std::string t = type.is_string() ? type.get<std::string>() : "string";
  if (t == "number" || t == "integer") return 1;
  if (t == "boolean") return false;
  if (t == "array") return Json::array();
  if (t == "object") return Json::object();
  return "x";
}

Json call_for(const Json& schema) {
  Json args = Json::object();
  if (!schema.contains("required")) return args;
  const Json properties = schema.value("properties", Json::object());
  for (const Json& name : schema["required"]) {
    const std::string key = name.get<std::string>();
    args[key] = value_of(properties.value(key, Json::object()));
  }
  return args;
}

// The texts of a refused argument: "missing '<name>'", "missing number '<name>'" and the like,
// and "'<name>' must be ...".
bool refuses_argument(const std::string& error) {
  return error.starts_with("missing ") || error.find(" must be ") != std::string::npos;
}

// The records checked: the core commands', the library's, MIDI learn's and the sampled
// instruments', in served order.
commands::CommandList checked_records() {
  commands::CommandList out = commands::core_project();
  commands::append(out, commands::library::command_list());
  commands::append(out, commands::core_history_devices());
  commands::append(out, commands::midi_in::command_list());
  commands::append(out, commands::core_editing());
  commands::append(out, commands::sampled::command_list());
  return out;
}

class HandlerSchema : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "settings");
    fs::create_directories(root_ / "library");
    setenv("TEMBRIX_SETTINGS_DIR", (root_ / "settings").c_str(), 1);
    setenv("TEMBRIX_LIBRARY_DIR", (root_ / "library").c_str(), 1);
    setenv("TEMBRIX_TRASH_DIR", (root_ / "trash").c_str(), 1);
    // Relative paths in the calls ("x") land in the test's own folder.
    old_cwd_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override { fs::current_path(old_cwd_); }

  test_support::TempDir tmp_{"tembrix-schema"};
  fs::path root_ = tmp_.path();
  fs::path old_cwd_;
};

TEST_F(HandlerSchema, RequiredArgumentsOfTheSchemaAreAccepted) {
  std::size_t handled = 0;
  for (const commands::Command& record : checked_records()) {
    const commands::CmdSpec& spec = record.spec;
    SCOPED_TRACE(spec.name);
    // A fresh engine per command, so no command sees what an earlier one changed.
    std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
    const Json args = call_for(spec.schema);
    commands::CmdResult result = engine->command(spec.name, args);
    const bool unknown = !result && result.error() == "unknown command '" + spec.name + "'";
    if (unknown) {
      EXPECT_TRUE(k_no_handler_yet.contains(spec.name)) << "no handler for a catalogued command";
      continue;
    }
    ++handled;
    EXPECT_FALSE(k_no_handler_yet.contains(spec.name))
        << "has a handler now: remove it from k_no_handler_yet";
    if (!result) {
      EXPECT_FALSE(refuses_argument(result.error())) << args.dump() << " -> " << result.error();
    }
  }
  EXPECT_GT(handled, 0u);
}

}  // namespace
