#pragma once
// Repeatable ids: while a SeededIds scope lives, the ids made on its thread come from a
// generator seeded with the given number instead of the random one, so a build that sends
// the same commands in the same order makes the same ids (the demo song's project file is the
// same on every run). Ids made on other threads are not affected.

#include <cstdint>

namespace model {

class SeededIds {
 public:
  // The thread that makes the ids; scopes nest, the innermost one wins until it ends.
  explicit SeededIds(std::uint64_t seed);
  ~SeededIds();
  SeededIds(const SeededIds&) = delete;
  SeededIds& operator=(const SeededIds&) = delete;

 private:
  void* previous_;
  void* generator_;
};

}  // namespace model
