/*
 * Checks the biquad's designs and its running filter against each other and against the analog
 * theory. The stored coefficients are turned into a decibel response and compared with analog
 * formulas for each kind, over several rates and frequencies. The filter is then run on samples: a
 * sine has to come out with the gain that the same response predicts, and block processing has to
 * match single steps exactly. The other tests cover limits on the inputs, stability near the top
 * of the range, and the two state values s1 and s2, which live on through a redesign until clear()
 * zeroes them.
 */
#include "engine/dsp/biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <ostream>
#include <span>
#include <vector>

namespace {

using dsp::Biquad;
using dsp::BiquadKind;
using cd = std::complex<double>;

constexpr double kPi = std::numbers::pi;

// |H(e^jw)| of the stored section, evaluated in double.
double digital_db(const Biquad& b, double freq, double rate) {
  // A delay of one sample at this frequency, z^-1 on the unit circle. At 0 Hz it is 1, and the
  // gain becomes (b0 + b1 + b2) / (1 + a1 + a2).
  const cd z1 = std::polar(1.0, -2.0 * kPi * freq / rate);
  const cd num = double(b.b0) + double(b.b1) * z1 + double(b.b2) * z1 * z1;
  // The leading 1 means the coefficients are stored already divided by a0. The plus signs fix the
  // convention: in the recursion a1 and a2 are subtracted.
  const cd den = 1.0 + double(b.a1) * z1 + double(b.a2) * z1 * z1;
  return 20.0 * std::log10(std::abs(num / den));
}

// The analog prototypes behind the design, taken through the bilinear transform with the
// centre frequency prewarped: an independent statement of what each kind should do.
double analog_db(BiquadKind kind, double f0, double q, double gain_db, double freq, double rate) {
  // The prewarped ratio makes s exactly j at the centre frequency, so s * s + 1 vanishes there.
  // The low pass then gives 1 / (j / q), whose size is q: a q of 4 reads about +12 dB at 200 Hz.
  // The frequency must stay below half the rate, where the tangent runs off to infinity.
  const cd s(0.0, std::tan(kPi * freq / rate) / std::tan(kPi * f0 / rate));
  // The divisor is 40, not 20, because a is the square root of the linear gain. At the peak's
  // centre the response is (a / q) / (1 / (a * q)) = a * a: for 6 dB, a is about 1.41 and the gain
  // about 2.
  const double a = std::pow(10.0, gain_db / 40.0);
  const double ra = std::sqrt(a);
  cd h;
  switch (kind) {
    case BiquadKind::LowPass:
      h = 1.0 / (s * s + s / q + 1.0);
      break;
    case BiquadKind::HighPass:
      h = s * s / (s * s + s / q + 1.0);
      break;
    case BiquadKind::Peak:
      h = (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0);
      break;
    case BiquadKind::LowShelf:
      // At s = 0 this is a * a, the full gain; for large s it tends to a / a = 1, leaving the
      // highs alone.
      h = a * (s * s + (ra / q) * s + a) / (a * s * s + (ra / q) * s + 1.0);
      break;
    case BiquadKind::HighShelf:
      // The low shelf mirrored: 1 at s = 0 and a * a for large s.
      h = a * (a * s * s + (ra / q) * s + 1.0) / (s * s + (ra / q) * s + a);
      break;
    case BiquadKind::BandPass:
      // At the centre numerator and denominator are both j / q, so the peak is 0 dB for any q.
      h = (s / q) / (s * s + s / q + 1.0);
      break;
  }
  return 20.0 * std::log10(std::abs(h));
}

struct DesignCase {
  BiquadKind kind;
  float f0, q, gain_db;
};

// GoogleTest finds this through the argument's namespace and uses it to print a failing parameter
// readably instead of as raw bytes, so it has to stay in the namespace of DesignCase.
void PrintTo(const DesignCase& c, std::ostream* os) {
  *os << "kind " << int(c.kind) << " f0 " << c.f0 << " q " << c.q << " gain " << c.gain_db;
}

class BiquadResponse : public ::testing::TestWithParam<DesignCase> {};

TEST_P(BiquadResponse, MatchesAnalogPrototype) {
  const DesignCase c = GetParam();
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    Biquad b;
    b.set(c.kind, rate, c.f0, c.q, c.gain_db);
    for (double ratio : {0.125, 0.5, 0.9, 1.0, 1.1, 2.0, 8.0}) {
      const double f = c.f0 * ratio;
      // Leaves out points close to or beyond half the rate. For the 5000 Hz design, eight times
      // the centre is 40000 Hz: skipped at 44100, where the limit is 19845, but checked at 96000,
      // where it is 43200.
      if (f >= 0.45 * rate) continue;
      const double want = analog_db(c.kind, c.f0, c.q, c.gain_db, f, rate);
      // Below -60 dB float coefficients leave only relative accuracy.
      const double tol = want < -60.0 ? 0.5 : 0.02;
      EXPECT_NEAR(digital_db(b, f, rate), want, tol) << "rate " << rate << " f " << f;
    }
  }
}

// Two designs per kind with different q. The kinds that use a gain get one boost and one cut; the
// rest pass 0, which their formulas ignore.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, BiquadResponse,
    ::testing::Values(
        DesignCase{BiquadKind::LowPass, 1000, 0.707f, 0}, DesignCase{BiquadKind::LowPass, 200, 4.0f, 0},
        DesignCase{BiquadKind::HighPass, 1000, 0.707f, 0}, DesignCase{BiquadKind::HighPass, 5000, 2.0f, 0},
        DesignCase{BiquadKind::Peak, 1000, 1.0f, 6}, DesignCase{BiquadKind::Peak, 3000, 4.0f, -12},
        DesignCase{BiquadKind::LowShelf, 300, 0.707f, 9}, DesignCase{BiquadKind::LowShelf, 800, 1.0f, -6},
        DesignCase{BiquadKind::HighShelf, 4000, 0.707f, 6}, DesignCase{BiquadKind::HighShelf, 2000, 0.5f, -9},
        DesignCase{BiquadKind::BandPass, 1000, 2.0f, 0}, DesignCase{BiquadKind::BandPass, 250, 0.5f, 0}));

TEST(Biquad, NewSectionAndFlatPeakPassSignalUnchanged) {
  Biquad fresh;
  Biquad flat;
  flat.set(BiquadKind::Peak, 48000, 1000, 1.0f, 0.0f);
  for (int i = 0; i < 64; ++i) {
    const float x = std::sin(0.37f * float(i)) + (i == 5 ? 1.0f : 0.0f);
    // A new section must be an exact identity, hence the strict comparison. The 0 dB peak still
    // has poles and zeros that cancel, so rounding is allowed for.
    EXPECT_EQ(fresh.step(x), x);
    EXPECT_NEAR(flat.step(x), x, 1e-5f);
  }
}

TEST(Biquad, StepFollowsCoefficientResponse) {
  // A steady sine through the inline step comes out with the designed gain.
  const float rate = 48000;
  const double f = 3000;  // 16 samples a period
  Biquad b;
  b.set(BiquadKind::Peak, rate, 3000, 2.0f, 9.0f);
  double peak = 0;
  for (int i = 0; i < 48000; ++i) {
    const float y = b.step(float(std::sin(2 * kPi * f * i / rate + 0.3)));
    // The first half second is ignored so that the start-up transient does not count as the peak.
    if (i > 24000) peak = std::max(peak, double(std::fabs(y)));
  }
  // The samples need not hit the crest. At its centre the peak filter adds no phase, so with an
  // offset of 0.3 and steps of pi / 8 the nearest sample is at 1.478, about 0.093 from pi / 2.
  // That reads some 0.04 dB low, which the tolerance of 0.05 just covers.
  EXPECT_NEAR(20 * std::log10(peak), digital_db(b, f, rate), 0.05);
  EXPECT_NEAR(20 * std::log10(peak), 9.0, 0.05);
}

// Exact equality is meant: a limited input must give the very same design as the limit itself. The
// state is not compared.
bool same_coefficients(const Biquad& x, const Biquad& y) {
  return x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2;
}

TEST(Biquad, OutOfRangeInputsAreLimited) {
  struct Case {
    float freq, q;
    float want_freq, want_q;
    BiquadKind kind = BiquadKind::LowPass;
    BiquadKind want_kind = BiquadKind::LowPass;
  };
  // Frequencies are held between 10 Hz and 0.49 of the rate, 23520 at 48000, and q is at least
  // 0.05, also when it is negative. Kind values 6 and 7 are designed as a band pass.
  const Case cases[] = {
      {5, 0.7f, 10, 0.7f},
      {30000, 0.7f, 23520, 0.7f},
      {1000, 0.0f, 1000, 0.05f},
      {1000, -3.0f, 1000, 0.05f},
      {1000, 2.0f, 1000, 2.0f, BiquadKind(7), BiquadKind::BandPass},
      {1000, 2.0f, 1000, 2.0f, BiquadKind(6), BiquadKind::BandPass},
  };
  for (const Case& c : cases) {
    Biquad got, want;
    got.set(c.kind, 48000, c.freq, c.q, 3.0f);
    want.set(c.want_kind, 48000, c.want_freq, c.want_q, 3.0f);
    EXPECT_TRUE(same_coefficients(got, want)) << "freq " << c.freq << " q " << c.q;
  }
}

TEST(Biquad, BlockProcessEqualsStepBySample) {
  Biquad a, b;
  a.set(BiquadKind::HighShelf, 44100, 3000, 0.9f, 5.0f);
  // Copied before either has run, so both start with equal coefficients and equal state.
  b = a;
  std::vector<float> buf(333);
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = std::sin(0.05f * float(i));
  std::vector<float> want = buf;
  for (float& x : want) x = a.step(x);
  // Splitting 333 samples into 100 and 233 shows that the state is carried from one block to the
  // next.
  b.process(std::span<float>(buf).first(100));
  b.process(std::span<float>(buf).subspan(100));
  EXPECT_EQ(buf, want);
  EXPECT_EQ(b.s1, a.s1);
  EXPECT_EQ(b.s2, a.s2);
}

TEST(Biquad, RedesignKeepsStateAndClearZeroesIt) {
  Biquad b;
  b.set(BiquadKind::LowPass, 48000, 500, 0.707f, 0);
  for (int i = 0; i < 100; ++i) b.step(1.0f);
  // Saved copies are needed because later steps overwrite the members.
  const float s1 = b.s1, s2 = b.s2;
  ASSERT_NE(s1, 0.0f);
  b.set(BiquadKind::LowPass, 48000, 2000, 0.707f, 0);
  EXPECT_EQ(b.s1, s1);
  EXPECT_EQ(b.s2, s2);
  // The next output continues from the kept state: b0*x + s1.
  EXPECT_FLOAT_EQ(b.step(1.0f), b.b0 + s1);
  b.clear();
  EXPECT_EQ(b.s1, 0.0f);
  EXPECT_EQ(b.s2, 0.0f);
}

TEST(Biquad, StableUpToTheTopOfTheRange) {
  for (float rate : {22050.0f, 44100.0f, 48000.0f, 192000.0f}) {
    for (BiquadKind kind : {BiquadKind::LowPass, BiquadKind::HighPass, BiquadKind::Peak, BiquadKind::LowShelf,
                            BiquadKind::HighShelf, BiquadKind::BandPass}) {
      Biquad b;
      // 0.49 of the rate is the highest frequency the design lets through, where the poles are
      // most at risk.
      b.set(kind, rate, 0.49f * rate, 0.707f, 12.0f);
      // Poles inside the unit circle (the stability triangle of a1, a2).
      EXPECT_LT(std::fabs(b.a2), 1.0f);
      EXPECT_LT(std::fabs(b.a1), 1.0f + b.a2);
      float y = 0;
      // Feeds a single impulse and keeps the last output: after 20000 samples the ringing must
      // have died away.
      for (int i = 0; i < 20000; ++i) y = b.step(i == 0 ? 1.0f : 0.0f);
      EXPECT_LT(std::fabs(y), 1e-6f);
    }
  }
}

}  // namespace
