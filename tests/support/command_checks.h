#pragma once
// A command run on an engine by a test that knows how it must end: `ok` gives its value and
// fails the test on an error, `err` gives its error text and fails the test on a value. Either
// names the command and its arguments in its failure message.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/engine/engine.h"

namespace test_support {

inline nlohmann::json ok(engine::Engine& engine, std::string_view name,
                         const nlohmann::json& args = nlohmann::json::object()) {
  auto r = engine.command(name, args);
  EXPECT_TRUE(r.ok()) << name << " " << args.dump() << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : nlohmann::json();
}

inline std::string err(engine::Engine& engine, std::string_view name,
                       const nlohmann::json& args = nlohmann::json::object()) {
  auto r = engine.command(name, args);
  EXPECT_FALSE(r.ok()) << name << " " << args.dump() << " answered " << (r.ok() ? r.value().dump() : "");
  return r.ok() ? std::string() : r.error();
}

}  // namespace test_support
