#include "engine/util/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Every job runs exactly once, whatever the number of jobs against the number of threads.
TEST(ParallelFor, RunsEveryJobOnce) {
  struct Case {
    std::size_t count, threads;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {5, 2}, {3, 16}, {1000, 0}, {7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " jobs on " << c.threads << " threads");
    std::vector<std::atomic<int>> runs(c.count);
    util::parallel_for(
        c.count, [&](std::size_t i) { runs[i].fetch_add(1); }, c.threads);
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(runs[i].load(), 1) << "job " << i;
  }
}

}  // namespace
