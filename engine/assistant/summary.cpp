/*
 * Passes a result to the record's facts function when the call used the record's own name, and
 * otherwise gives an empty string.
 */
#include "engine/assistant/summary.h"

#include <nlohmann/json.hpp>

#include "engine/engine/command_table.h"

namespace assistant {

std::string tool_result_summary(const commands::Command* record, std::string_view name,
                                const nlohmann::json& result) {
  if (record == nullptr || record->facts == nullptr || record->spec.name != name) return {};
  return record->facts(result);
}

}  // namespace assistant
