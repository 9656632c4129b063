#pragma once
// Quantisation of float samples to a PCM bit depth, in place, with optional TPDF dither.
//
// Any thread; the only state is one dither generator per thread.

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace export_ {

// std::round (halves away from zero), the same value bit for bit, inline: the baseline
// instruction set has no rounding instruction, and a library call per sample was a fifth of
// an export's encoding.
// Without a branch on the fraction (which noise makes unpredictable): the largest double
// below one half, added with x's sign, carries exactly the halves and above past the next
// whole number, and truncation toward zero does the rest.
inline double round_sample(double x) noexcept {
  if (!(std::fabs(x) < 4503599627370496.0)) return x;  // 2^52 and beyond are whole; NaN as it is
  const double up = x + std::copysign(0.49999999999999994, x);
  return std::copysign(static_cast<double>(static_cast<std::int64_t>(up)), x);
}

// xoshiro256+: fast, and plenty for dither, whose sequence nothing relies on.
class Uniform {
 public:
  explicit Uniform(std::uint64_t seed) noexcept {
    for (auto& word : s_) word = splitmix(seed);
  }
  // In [0, 1).
  double next() noexcept {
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
  static std::uint64_t splitmix(std::uint64_t& x) noexcept {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint64_t s_[4];
};

// The quantisation of one export, sample by sample: with s = 2^(bits - 1), a sample x becomes
// the PCM level round(x·s + d) clamped to [-s, s - 1] (NaN to -s), and x that level divided by
// s, so that x·s is an exact integer afterwards. d is triangular noise of ±1 LSB (the
// difference of two uniform numbers) when dither is set and bits is 16, else 0; the noise
// goes on from call to call.
class Quantizer {
 public:
  Quantizer(int bits, bool dither);

  double scale() const noexcept { return s_; }
  // Quantises x in place and returns its PCM level.
  double level(float& x) noexcept {
    double d = 0.0;
    if (dither_) {
      const double u1 = noise_.next();
      d = u1 - noise_.next();
    }
    double q = round_sample(static_cast<double>(x) * s_ + d);  // halves away from zero
    if (!(q >= -s_)) q = -s_;                                  // also catches NaN
    if (q > s_ - 1) q = s_ - 1;
    x = static_cast<float>(q * inv_);  // s is a power of two: multiplying by its inverse is exact
    return q;
  }
  void run(std::span<float> x) noexcept {
    for (float& v : x) (void)level(v);
  }

 private:
  double s_, inv_;
  bool dither_;
  Uniform noise_;
};

// Quantises both channels as above.
void quantize(std::vector<float>& left, std::vector<float>& right, int bits, bool dither);

}  // namespace export_
