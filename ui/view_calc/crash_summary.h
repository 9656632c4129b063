#pragma once
// The summary of the previous run's crash shown in the feedback form, built from the crash
// record (`last-crash.json`): none when it names neither a location nor a message.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace app::app {

std::optional<std::string> crash_report_text(const nlohmann::json& record);

}  // namespace app::app
