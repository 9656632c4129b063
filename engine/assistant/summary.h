#pragma once
// A few measured facts from a finished step's result, shown beside its line in the chat
// (hits found, loudness, whether an export met its targets). Empty for most commands. Pure.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace assistant {

std::string tool_result_summary(std::string_view name, const nlohmann::json& result);

}  // namespace assistant
