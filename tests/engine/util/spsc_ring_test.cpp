#include "engine/util/spsc_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// One bulk round on a ring whose offsets were first moved `advance` items along (so that
// the storage's end falls where the case wants it) and which then holds `held` items:
// offer `push` more, then ask for up to `pop`. Items are consecutive numbers, so the
// popped ones must continue the sequence exactly.
struct BulkCase {
  const char* name;
  std::size_t capacity, advance, held, push, pop;
  std::size_t want_pushed, want_popped;
};

TEST(SpscRing, BulkPushAndPop) {
  const BulkCase cases[] = {
      {"empty ring pops nothing", 8, 0, 0, 0, 4, 0, 0},
      {"into an empty ring", 8, 0, 0, 5, 8, 5, 5},
      {"exactly full", 8, 0, 0, 8, 8, 8, 8},
      {"full ring takes nothing", 8, 0, 8, 3, 8, 0, 8},
      {"partial push keeps the first that fit", 8, 0, 6, 5, 8, 2, 8},
      {"partial pop leaves the rest", 8, 0, 0, 6, 4, 6, 4},
      {"push wraps at the end", 8, 6, 0, 5, 8, 5, 5},
      {"pop wraps at the end", 8, 5, 4, 0, 8, 0, 4},
      {"both wrap, ring ends full", 8, 7, 3, 5, 8, 5, 8},
      {"offsets past many rounds", 5, 1003, 2, 4, 5, 3, 5},
      {"one slot", 1, 3, 0, 2, 2, 1, 1},
      {"no slots", 0, 0, 0, 3, 3, 0, 0},
  };
  for (const BulkCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto [tx, rx] = util::make_ring<std::uint32_t>(c.capacity);
    std::uint32_t next = 0;    // the next number to push
    std::uint32_t expect = 0;  // the next number a pop must give
    for (std::size_t i = 0; i < c.advance; ++i) {
      ASSERT_TRUE(tx.push(next++));
      std::uint32_t v = 0;
      ASSERT_TRUE(rx.pop(v));
      ++expect;
    }
    for (std::size_t i = 0; i < c.held; ++i) ASSERT_TRUE(tx.push(next++));

    std::vector<std::uint32_t> offer(c.push);
    std::iota(offer.begin(), offer.end(), next);
    EXPECT_EQ(tx.push(offer), c.want_pushed);
    EXPECT_EQ(rx.size(), std::min(c.capacity, c.held + c.want_pushed));

    std::vector<std::uint32_t> out(c.pop + 1, 0xFFFFFFFFu);
    const std::size_t popped = rx.pop(std::span<std::uint32_t>(out.data(), c.pop));
    ASSERT_EQ(popped, c.want_popped);
    for (std::size_t i = 0; i < popped; ++i) EXPECT_EQ(out[i], expect + i) << "item " << i;
    EXPECT_EQ(out[c.pop], 0xFFFFFFFFu) << "wrote past the span";
    EXPECT_EQ(rx.size(), c.held + c.want_pushed - popped);
    EXPECT_EQ(tx.free_space(), c.capacity - rx.size());
  }
}

TEST(SpscRing, EndsWithoutARingDoNothing) {
  util::RingProducer<float> tx;
  util::RingConsumer<float> rx;
  const std::vector<float> some{1.0f, 2.0f};
  std::vector<float> out(2);
  EXPECT_EQ(tx.push(some), 0u);
  EXPECT_EQ(rx.pop(std::span<float>(out)), 0u);
  EXPECT_FALSE(rx.pop().has_value());
}

// Blocks of uneven sizes against a ring that is not a multiple of them, from two threads:
// every number arrives once and in order.
TEST(SpscRing, BulkTransferBetweenThreadsKeepsOrder) {
  constexpr std::uint32_t k_total = 1'000'000;
  auto [tx, rx] = util::make_ring<std::uint32_t>(1000);
  std::thread producer([tx = tx]() mutable {
    std::vector<std::uint32_t> block(97);
    std::uint32_t next = 0;
    std::size_t size = 1;
    while (next < k_total) {
      const std::size_t n = std::min<std::size_t>(size, k_total - next);
      std::iota(block.begin(), block.begin() + n, next);
      next += static_cast<std::uint32_t>(tx.push(std::span<const std::uint32_t>(block.data(), n)));
      size = size % block.size() + 1;
    }
  });
  std::vector<std::uint32_t> out(61);
  std::uint32_t expect = 0;
  bool in_order = true;
  while (expect < k_total) {
    const std::size_t got = rx.pop(std::span<std::uint32_t>(out.data(), 1 + expect % out.size()));
    for (std::size_t i = 0; i < got; ++i) in_order = in_order && out[i] == expect + i;
    expect += static_cast<std::uint32_t>(got);
  }
  producer.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(rx.size(), 0u);
}

}  // namespace
