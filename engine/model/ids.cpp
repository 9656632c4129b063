#include "engine/model/ids.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <thread>

#include "engine/model/id_seed.h"
#include "engine/util/xoshiro.h"

namespace model {
namespace {

// xoshiro256**: fast, and its state lives per thread so making ids needs no lock.
class IdRng {
 public:
  explicit IdRng(std::uint64_t seed) {
    for (auto& word : s_) word = util::splitmix64(seed);
  }
  IdRng() {
    std::uint64_t seed = std::random_device{}();
    seed = (seed << 32) ^ std::random_device{}();
    seed ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    seed ^= std::hash<std::thread::id>{}(std::this_thread::get_id()) * 0x9e3779b97f4a7c15ULL;
    for (auto& word : s_) word = util::splitmix64(seed);
  }

  std::uint64_t next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    util::xoshiro256_step(s_);
    return result;
  }

  // Uniform in [0, n) without bias: raw draws in the incomplete last block are rejected.
  std::uint32_t below(std::uint32_t n) {
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    std::uint64_t r;
    do {
      r = next();
    } while (r >= limit);
    return static_cast<std::uint32_t>(r % n);
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t s_[4];
};

// The seeded generator of the innermost SeededIds scope of this thread, or null.
thread_local IdRng* t_seeded = nullptr;

}  // namespace

SeededIds::SeededIds(std::uint64_t seed) : previous_(t_seeded), generator_(new IdRng(seed)) {
  t_seeded = static_cast<IdRng*>(generator_);
}

SeededIds::~SeededIds() {
  t_seeded = static_cast<IdRng*>(previous_);
  delete static_cast<IdRng*>(generator_);
}

std::string random_id(std::size_t count) {
  thread_local IdRng random_rng;
  IdRng& rng = t_seeded != nullptr ? *t_seeded : random_rng;
  std::string out(count, '\0');
  for (auto& c : out) c = k_id_alphabet[rng.below(static_cast<std::uint32_t>(k_id_alphabet.size()))];
  return out;
}

std::string new_id(std::string_view prefix) {
  std::string out;
  out.reserve(prefix.size() + 7);
  out.append(prefix);
  out.push_back('_');
  out.append(random_id(6));
  return out;
}

}  // namespace model
