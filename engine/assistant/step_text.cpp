/*
 * Chooses the wording for one step or a folded run of steps. A record's own function is used only
 * when the call went by the record's own name; other calls get a generic line, or a null run
 * function that step_run_label answers with a count.
 */
#include "engine/assistant/step_text.h"

#include <nlohmann/json.hpp>

#include "engine/engine/command_table.h"
#include "engine/step_text/step_text.h"

namespace assistant::describe {

namespace {

// Arguments come in the JSON object's key order, which is alphabetical, not the order the model
// wrote them in. Arrays and objects shrink to an ellipsis.
std::string fallback(std::string_view name, const nlohmann::json& args) {
  std::string line = step_text::spaced(name);
  if (!args.is_object() || args.empty()) return line;
  line += ": ";
  std::size_t n = 0;
  for (auto it = args.begin(); it != args.end() && n < 3; ++it, ++n) {
    if (n > 0) line += ", ";
    const bool nested = it->is_array() || it->is_object();
    line += it.key() + " " + (nested ? std::string("\u2026") : step_text::value_text(*it, 2));
  }
  return line;
}

}  // namespace

std::string describe_command(const commands::Command* record, std::string_view name,
                             const nlohmann::json& args, const model::Project& project) {
  if (record != nullptr && record->describe != nullptr && record->spec.name == name)
    return record->describe(args, project);
  return fallback(name, args);
}

step_text::RunLine describe_run_of(const commands::Command* record, std::string_view name) {
  return record != nullptr && record->spec.name == name ? record->describe_run : nullptr;
}

// The count includes the first step and must be at least 1, since count - 1 is unsigned. Five
// steps with one failure end in "and 4 more like it, 1 failed".
std::string step_run_label(step_text::RunLine run, const std::string& first, std::size_t count,
                           std::size_t failed) {
  const std::string failed_part = failed > 0 ? ", " + std::to_string(failed) + " failed" : "";
  if (run != nullptr) return run(first, count) + failed_part;
  return first + " \u00b7 and " + std::to_string(count - 1) + " more like it" + failed_part;
}

}  // namespace assistant::describe
