#pragma once
// One entry of the command catalogue served to outside agents; only ever written. Holds the
// argument schema as a JSON value, so this header is for the catalogue's own sources.

#include <nlohmann/json.hpp>
#include <string>

namespace commands {

struct CmdSpec {
  std::string name;
  std::string description{};
  nlohmann::json schema{};
  bool read_only = false;
  // Served in a model tool's form ({"description", "input_schema", "name"}, no read-only flag):
  // Plugin Studio's tools keep the form outside agents were first given them in.
  bool tool_form = false;

  bool operator==(const CmdSpec&) const = default;
};

}  // namespace commands
