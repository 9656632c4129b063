#include "engine/platform/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

TEST(RandomBytes, FillsEveryByteOfBuffersOfAnySize) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{32}, size_t{1000}, size_t{1} << 20}) {
    std::vector<std::uint8_t> buffer(size, 0);
    ASSERT_TRUE(platform::random_bytes(buffer).ok()) << size;
    if (size < 32) continue;
    // Each byte value is equally likely: a byte left untouched (0) in every 32-byte window, or
    // a long run of one value, is beyond chance.
    for (size_t at = 0; at + 32 <= size; at += 32) {
      ASSERT_TRUE(std::any_of(buffer.begin() + at, buffer.begin() + at + 32, [](auto b) { return b != 0; }));
    }
    std::array<size_t, 256> counts{};
    for (auto b : buffer) ++counts[b];
    EXPECT_LT(*std::max_element(counts.begin(), counts.end()), size / 256 * 2 + 16) << size;
  }
}

TEST(RandomBytes, TwoDrawsDiffer) {
  std::array<std::uint8_t, 32> a{}, b{};
  ASSERT_TRUE(platform::random_bytes(a).ok());
  ASSERT_TRUE(platform::random_bytes(b).ok());
  EXPECT_NE(a, b);
}

}  // namespace
