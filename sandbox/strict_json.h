#pragma once
// JSON text read strictly, for the records plugins and their folders write: a key given twice
// at any depth is an error (the library alone would keep the last one), as is anything after
// the value but white space, a zero byte included.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/util/result.h"

namespace sandbox {

// The value, or the reader's message ("duplicate field `name`", "syntax error ...").
util::Result<nlohmann::json> parse_strict(std::string_view text);

}  // namespace sandbox
