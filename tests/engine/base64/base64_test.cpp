/*
 * Checks the padded and unpadded Base64 forms against known texts, and that both decoders answer
 * malformed text with an empty optional.
 */
#include "engine/base64/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Base64, PaddedRoundTripsAndRefusesWhatIsNotStrictBase64) {
  // Lengths 0, 1, 2, 3 and 5 cover each remainder of a division by three, and so each amount of
  // padding.
  for (const Bytes& bytes : {Bytes{}, Bytes{0}, Bytes{0xff, 0xfe}, Bytes{1, 2, 3}, Bytes{0, 0, 0, 0, 0xfb}}) {
    const std::string text = base64::encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(base64::decode(text), bytes) << text;
  }
  EXPECT_EQ(base64::encode(Bytes{'f', 'o', 'o', 'b'}), "Zm9vYg==");
  EXPECT_EQ(base64::encode(""), "");
  EXPECT_EQ(base64::encode("f"), "Zg==");
  EXPECT_EQ(base64::encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64::encode(std::string(32, '\xff')).size(), 44u);
  // Covers wrong padding, padding inside a group, white space and a character outside the standard
  // alphabet.
  for (const char* bad : {"Zm9vYg=", "Zm9vY===", "Zm9v\nYg==", " Zm9v", "Zm9-", "Zg=a", "====", "Zm=v"}) {
    EXPECT_FALSE(base64::decode(bad).has_value()) << bad;
  }
}

TEST(Base64, UnpaddedDropsTrailingPaddingAndRefusesStrayBits) {
  EXPECT_EQ(base64::encode_unpadded(Bytes{'f', 'o', 'o', 'b'}), "Zm9vYg");
  EXPECT_EQ(base64::encode_unpadded(Bytes{}), "");
  // "Yg" and "Yh" both carry 12 bits for one byte; the four left over are 0000 in the first and
  // 0001 in the second, so only the first is accepted.
  const std::vector<std::pair<std::string, std::optional<Bytes>>> cases = {
      {"Zm9vYg", Bytes{'f', 'o', 'o', 'b'}},
      {"Zm9vYg==", Bytes{'f', 'o', 'o', 'b'}},
      {"Zm9vYmE", Bytes{'f', 'o', 'o', 'b', 'a'}},
      {"", Bytes{}},
      {"Zm9vY", std::nullopt},    // one character past a whole group
      {"Zm9vYh", std::nullopt},   // bits past the last byte
      {"Zm9vYmF", std::nullopt},  // the same with two bytes left
      {"Zm9v Yg", std::nullopt},
      {"Zm=vYg", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(base64::decode_unpadded(text), want) << text;
}

}  // namespace
