// Ill-formed UTF-8 is mended into text that any JSON writer takes.
#include "engine/util/utf8.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

TEST(Utf8, IllFormedSequencesBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},            // well formed, kept
      {"\xF0\x9F\x8E\xB9", "\xF0\x9F\x8E\xB9"},  // four bytes, kept
      {"a\x80"
       "b",
       "a" + r + "b"},                      // stray continuation
      {"\xC0\xAF", r + r},                  // overlong lead
      {"\xE0\x80\xAF", r + r + r},          // overlong three-byte form
      {"\xF0\x80\x80\xAF", r + r + r + r},  // overlong four-byte form
      {"\xED\xA0\x80", r + r + r},          // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xE2\x82", r + r},                  // cut short
  };
  for (const auto& [in, want] : cases) {
    const std::string got = util::mended_utf8(in);
    EXPECT_EQ(got, want) << nlohmann::json(want).dump();
    EXPECT_NO_THROW((void)nlohmann::json(got).dump());
  }
}

}  // namespace
