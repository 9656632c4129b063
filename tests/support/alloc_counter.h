#pragma once
// Counts heap allocations made by the calling thread, for realtime-safety tests.
// The test binary that links tembrix_test_alloc replaces the global operator new;
// the count is per thread so the test runner's own threads do not disturb it.
//
//   test::AllocScope scope;
//   device.process(...);
//   EXPECT_EQ(scope.count(), 0);

#include <cstddef>

namespace test {

std::size_t thread_allocations() noexcept;

class AllocScope {
 public:
  AllocScope() noexcept : start_(thread_allocations()) {}
  std::size_t count() const noexcept { return thread_allocations() - start_; }

 private:
  std::size_t start_;
};

}  // namespace test
