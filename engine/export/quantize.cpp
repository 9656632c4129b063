#include "engine/export/quantize.h"

#include <cmath>
#include <cstdint>
#include <random>

namespace export_ {
namespace {

// xoshiro256+: fast, and plenty for dither, whose sequence nothing relies on.
class Uniform {
 public:
  explicit Uniform(std::uint64_t seed) {
    for (auto& word : s_) word = splitmix(seed);
  }
  // In [0, 1).
  double next() {
    const std::uint64_t result = s_[0] + s_[3];
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = (s_[3] << 45) | (s_[3] >> 19);
    return static_cast<double>(result >> 11) * 0x1.0p-53;
  }

 private:
  static std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint64_t s_[4];
};

// Seeded once per thread from the system's random source; each call of quantize draws a
// generator of its own from it.
std::uint64_t call_seed() {
  thread_local std::mt19937_64 per_thread{[] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  }()};
  return per_thread();
}

void quantize_channel(std::vector<float>& x, double s, Uniform* noise) {
  const double inv = 1.0 / s;  // s is a power of two: multiplying by its inverse is exact
  for (float& v : x) {
    double d = 0.0;
    if (noise) {
      const double u1 = noise->next();
      d = u1 - noise->next();
    }
    double q = round_sample(static_cast<double>(v) * s + d);  // halves away from zero
    if (!(q >= -s)) q = -s;                                   // also catches NaN
    if (q > s - 1) q = s - 1;
    v = static_cast<float>(q * inv);
  }
}

}  // namespace

void quantize(std::vector<float>& left, std::vector<float>& right, int bits, bool dither) {
  const double s = std::ldexp(1.0, bits - 1);
  Uniform noise(call_seed());
  Uniform* d = dither && bits == 16 ? &noise : nullptr;
  quantize_channel(left, s, d);
  quantize_channel(right, s, d);
}

}  // namespace export_
