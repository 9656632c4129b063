/*
 * Guards nlohmann's parser with a nesting check before it and a callback during it. The callback
 * keeps a stack holding one set of names per open object and notes the first key that repeats.
 * That finding is reported only after the parse has ended, so a syntax error takes precedence over
 * a duplicate, and a duplicate over a zero byte.
 */
#include "sandbox/strict_json.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/util/json_depth.h"

namespace sandbox {

using nlohmann::json;

util::Result<json> parse_strict(std::string_view text) {
  if (util::json_too_deep(text) != std::string_view::npos) return util::fail(util::json_depth_error());
  std::vector<std::set<std::string>> open_objects;
  std::string duplicate;
  const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) open_objects.emplace_back();
    if (event == json::parse_event_t::object_end && !open_objects.empty()) open_objects.pop_back();
    // In {"a":{"a":1},"a":2} the inner "a" goes into its own set, and the last one repeats the
    // outer set's.
    if (event == json::parse_event_t::key && !open_objects.empty() && duplicate.empty() &&
        !open_objects.back().insert(parsed.get<std::string>()).second)
      duplicate = parsed.get<std::string>();
    // Returning false would make the library drop the element.
    return true;
  };
  // The library stops at a zero byte as if the text ended there; anything from it on is
  // trailing text all the same.
  const std::size_t zero = text.find('\0');
  json value;
  try {
    // Without a zero byte `zero` is npos, the largest value, so min picks the full size.
    value = json::parse(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(zero, text.size())),
                        watch);
  } catch (const json::exception& e) {
    // The library's text without its "[json.exception...] " tag.
    std::string message = e.what();
    if (const auto tag = message.find("] ");
        message.starts_with("[json.exception") && tag != std::string::npos)
      message.erase(0, tag + 2);
    return util::fail(message);
  }
  if (!duplicate.empty()) return util::fail(fmt::format("duplicate field `{}`", duplicate));
  if (zero != std::string_view::npos)
    return util::fail(fmt::format("syntax error: trailing characters at byte {}", zero + 1));
  return value;
}

}  // namespace sandbox
