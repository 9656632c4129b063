#pragma once
// A few measured facts from a finished step's result, shown beside its line in the chat
// (hits found, loudness, whether an export met its targets): the facts its command's record
// gives (`Command::facts`). Empty for most commands. Pure.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace commands {
struct Command;
}

namespace assistant {

// The facts of a call of `name`, which `record` answers (null: a name no record answers): by
// the record's facts when it has them and the call used its own name, else none.
std::string tool_result_summary(const commands::Command* record, std::string_view name,
                                const nlohmann::json& result);

}  // namespace assistant
