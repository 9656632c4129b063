#pragma once
// The words of the JSON reader's refusal as this program gives them: the library's message
// without its exception tag and position preamble, then " at line <line> column <column>"
// when the reader knows where it stopped.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/util/text_place.h"

namespace util {

// `text` is what was read, for the line and column of a syntax error's byte. A number beyond
// a double, and any other refusal without a byte, gives the message alone.
inline std::string json_reader_message(const nlohmann::json::exception& e, std::string_view text) {
  const auto* syntax = dynamic_cast<const nlohmann::json::parse_error*>(&e);
  const std::size_t byte = syntax != nullptr ? syntax->byte : 0;
  std::string what = e.what();
  if (const auto tag = what.find("] "); what.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
    what = what.substr(tag + 2);
  if (const auto colon = what.find(": "); what.rfind("parse error", 0) == 0 && colon != std::string::npos)
    what = what.substr(colon + 2);
  if (byte == 0) return what;
  // The reader's byte is one past the offending character: a refusal at a line's start is
  // named at its first column.
  const LineColumn p = line_column(text, byte);
  return what + " at line " + std::to_string(p.line) + " column " +
         std::to_string(std::max<std::size_t>(p.column, 1));
}

}  // namespace util
