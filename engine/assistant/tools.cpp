/*
 * Turns the command table into the model's tool list and checks a call's arguments against it.
 * tools_from_specs builds the list, find_tool picks the entry for a name, and argument_error
 * compares the input with that entry's schema before the command runs. The checks are about types
 * only, and whatever the schema leaves undeclared passes.
 */
#include "engine/assistant/tools.h"

#include <array>
#include <utility>

#include "engine/catalog/command_spec.h"
#include "engine/engine/command_table.h"

namespace assistant {

namespace {

// Arguments the engine reads as times or lengths before the command sees them.
constexpr std::array<std::string_view, 8> k_time_args = {
    "start", "end", "time", "from", "loop_start", "loop_end", "first_downbeat", "length"};

// The default covers integers and floats. Null does not get here, because both callers' checks
// accept it first.
const char* kind_of(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::object:
      return "an object";
    default:
      return "a number";
  }
}

// A text passes for a numeric type only under one of the time keys: "start" may be "bar 17", while
// a text for another number is refused. Integer and number share one test, so 2.5 fits either. A
// type name not listed here accepts any value.
bool fits(std::string_view type, std::string_view key, const nlohmann::json& value) {
  if (value.is_null()) return true;  // read as absent, as the model meant
  if (type == "boolean") return value.is_boolean();
  if (type == "integer" || type == "number") {
    if (value.is_string())
      for (std::string_view t : k_time_args)
        if (key == t) return true;
    return value.is_number();
  }
  if (type == "string") return value.is_string();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  return true;
}

}  // namespace

// The pointer refers into the list, so it is valid only while that list lives unchanged.
const nlohmann::json* find_tool(const nlohmann::json& tools, std::string_view name) {
  if (!tools.is_array()) return nullptr;
  for (const nlohmann::json& tool : tools)
    if (tool.is_object() && tool.value("name", "") == name) return &tool;
  return nullptr;
}

std::optional<std::string> argument_error(const nlohmann::json& tool, const nlohmann::json& input) {
  if (!input.is_object() && !input.is_null())
    return "The arguments must be a JSON object, not " + std::string(kind_of(input)) + "; nothing was run.";
  // Null input means a call without arguments, which has nothing to check.
  if (!input.is_object()) return std::nullopt;
  const auto schema = tool.find("input_schema");
  if (schema == tool.end() || !schema->is_object()) return std::nullopt;
  const auto props = schema->find("properties");
  if (props == schema->end() || !props->is_object()) return std::nullopt;
  // Stops at the first mismatch in key order, so the model hears of one argument at a time. A text
  // for an integer named "bars" gives "Argument 'bars' must be an integer, not a string; nothing
  // was run."
  for (auto it = input.begin(); it != input.end(); ++it) {
    const auto prop = props->find(it.key());
    // Arguments the schema does not declare are passed over, not reported.
    if (prop == props->end() || !prop->is_object()) continue;
    const auto type = prop->find("type");
    if (type == prop->end() || !type->is_string()) continue;
    const std::string& want = type->get_ref<const std::string&>();
    if (!fits(want, it.key(), *it))
      return "Argument '" + it.key() + "' must be " +
             (want == "array" || want == "integer" || want == "object" ? "an " : "a ") + want + ", not " +
             kind_of(*it) + "; nothing was run.";
  }
  return std::nullopt;
}

std::shared_ptr<const nlohmann::json> tools_from_specs(const commands::CommandTable& table) {
  nlohmann::json tools = nlohmann::json::array();
  for (const commands::Command& c : table.commands())
    if (c.for_assistant) tools.push_back(commands::command_spec_to_tool(c.spec));
  // The list is const behind a shared pointer, so requests can hold it together without copying
  // it.
  return std::make_shared<const nlohmann::json>(std::move(tools));
}

}  // namespace assistant
