#include "engine/export/quantize.h"

#include <cmath>
#include <cstdint>
#include <random>

namespace export_ {
namespace {

// Seeded once per thread from the system's random source; each quantisation draws a
// generator of its own from it.
std::uint64_t call_seed() {
  thread_local std::mt19937_64 per_thread{[] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  }()};
  return per_thread();
}

}  // namespace

Quantizer::Quantizer(int bits, bool dither)
    : s_(std::ldexp(1.0, bits - 1)), inv_(1.0 / s_), dither_(dither && bits == 16), noise_(call_seed()) {}

void quantize(std::vector<float>& left, std::vector<float>& right, int bits, bool dither) {
  Quantizer q(bits, dither);
  q.run(left);
  q.run(right);
}

}  // namespace export_
