// The nesting limit every reader of outside JSON asks first.

#include "engine/util/json_depth.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

std::string nested(int levels, std::string_view inner = "") {
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

TEST(JsonDepth, FindsTheBracketBeyondTheLimit) {
  constexpr auto none = std::string_view::npos;
  struct Case {
    std::string text;
    std::size_t at;
  };
  const Case cases[] = {
      {nested(127), none},
      {nested(128), 127},
      {"{\"a\":" + nested(126) + "}", none},
      {"{\"a\":" + nested(127) + "}", 131},
      // Brackets in strings, escaped quotes and backslashes included, do not count.
      {"[\"" + std::string(200, '[') + "\"]", none},
      {"[\"\\\"" + std::string(200, '{') + "\"]", none},
      {"[\"\\\\\"," + nested(126) + "]", none},
      {"[\"\\\\\"," + nested(127) + "]", 132},
      // Levels that closed give their room back.
      {nested(127) + "," + nested(127), none},
      // Stray closing brackets do not lend room.
      {"]]]" + nested(128), 130},
      {"", none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(util::json_too_deep(c.text), c.at);
  }
  EXPECT_EQ(util::json_depth_error(), "nested deeper than 127 levels");
  EXPECT_TRUE(util::read_json(nested(100'000)).is_discarded());
  EXPECT_EQ(util::read_json(nested(2)), nlohmann::json::parse("[[]]"));
  EXPECT_TRUE(util::read_json("not json").is_discarded());
}

}  // namespace
