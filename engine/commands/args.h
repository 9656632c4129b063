#pragma once
// Reading command arguments. An argument of another JSON type than the one asked for counts
// as absent; a missing required one gives "missing '<key>'" (texts) or
// "missing number '<key>'" (numbers). Arguments that are not an object have no keys.

#include <optional>
#include <string>
#include <string_view>

#include "engine/catalog/args.h"  // req_str, req_f64, arg_params, arg_notes
#include "engine/util/cmd_result.h"

namespace commands {

std::optional<std::string> arg_str(const Json& args, std::string_view key);
std::optional<double> arg_f64(const Json& args, std::string_view key);
// Only a JSON boolean counts; the text "true" is absent.
std::optional<bool> arg_bool(const Json& args, std::string_view key);

// A number for a result: one that is not finite is written as null.
Json num(double value);

}  // namespace commands
