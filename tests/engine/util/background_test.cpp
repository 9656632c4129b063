#include "engine/util/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

// The end of the process: a running job is asked to stop and waited for, a finished one is
// collected, and nothing starts afterwards. (The stop is for good, so it is one test.)
TEST(Background, TheEndStopsAndWaitsForEveryJob) {
  std::atomic<int> finished{0};
  ASSERT_TRUE(util::background::start("test-quick", [&] { finished.fetch_add(1); }));
  EXPECT_EQ(util::background::start_or_error("test-plain", [&] { finished.fetch_add(1); }), std::nullopt);
  std::atomic<bool> polling{false};
  ASSERT_TRUE(util::background::start("test-long", [&] {
    polling = true;
    while (!util::background::stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // still busy when asked
    finished.fetch_add(1);
  }));
  while (!polling) std::this_thread::yield();

  util::background::stop_all();
  EXPECT_EQ(finished.load(), 3);  // all had ended before the stop returned
  EXPECT_TRUE(util::background::stopping());
  bool ran = false;
  EXPECT_FALSE(util::background::start("test-late", [&] { ran = true; }));
  // Refused by the process, not by the system: no error text of the system's.
  EXPECT_EQ(util::background::start_or_error("test-late", [&] { ran = true; }), std::string());
  util::background::stop_all();
  EXPECT_FALSE(ran);
}

}  // namespace
