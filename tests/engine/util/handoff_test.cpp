#include "engine/util/handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Counts destructions that happen on the reader thread: the audio side must never free.
std::atomic<std::thread::id> reader_id;
std::atomic<int> freed_by_reader{0}, freed{0};

struct Item {
  explicit Item(int v) : value(v) {}
  int value = 0;
  ~Item() {
    freed.fetch_add(1);
    if (std::this_thread::get_id() == reader_id.load()) freed_by_reader.fetch_add(1);
  }
};

TEST(Handoff, ReaderTakesTheNewestAndNeverFrees) {
  {
    util::Handoff<Item> cell;
    std::atomic<bool> stop{false};
    std::atomic<int> switches{0}, seen{0};
    std::thread reader([&] {
      reader_id = std::this_thread::get_id();
      int last = 0;
      while (!stop.load()) {
        if (cell.take()) {
          switches.fetch_add(1);
          const Item* now = cell.current();
          if (now != nullptr) {
            EXPECT_GE(now->value, last);  // publishes arrive in order, never an older one
            last = now->value;
            seen = last;
          }
        }
        cell.drop_fading();
      }
    });
    for (int i = 1; i <= 2000; ++i) {
      cell.publish(std::make_shared<const Item>(i));
      if (i % 3 == 0) cell.publish(cell.published());  // the same object again changes nothing
      if (i % 7 == 0) cell.collect();
      if (i % 64 == 0) std::this_thread::yield();
    }
    // The last publish reaches the reader.
    while (seen.load() != 2000) std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_GT(switches.load(), 0);
    EXPECT_EQ(cell.published()->value, 2000);
  }
  EXPECT_EQ(freed_by_reader.load(), 0);
  EXPECT_EQ(freed.load(), 2000);  // the cell frees everything it was given, once
}

}  // namespace

namespace {

TEST(Handoff, HoldsEachPublishedObjectOnce) {
  // Load tables count a kit's users by its references: a cell must add exactly one.
  util::Handoff<int> cell;
  auto seven = std::make_shared<const int>(7);
  cell.publish(seven);
  cell.publish(seven);
  EXPECT_EQ(seven.use_count(), 2);
  EXPECT_TRUE(cell.take());
  EXPECT_EQ(*cell.current(), 7);
  EXPECT_EQ(seven.use_count(), 2);
  cell.publish(nullptr);
  EXPECT_TRUE(cell.take());
  cell.drop_fading();
  EXPECT_EQ(seven.use_count(), 2);  // retired, freed on the engine side only
  cell.collect();
  EXPECT_EQ(seven.use_count(), 1);
  EXPECT_EQ(cell.current(), nullptr);
}

}  // namespace
