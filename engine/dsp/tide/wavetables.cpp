/*
 * Turns a table index and a position x from 0 to 1 into harmonic spectra, and those into
 * band-limited cycles for playback or a thinned-out drawing. Low indices pick an entry of DEFS,
 * the rest a recipe; either way spectrum() ends in normalise(), and table_spectra() spreads the
 * frames over x. build() then runs an inverse transform per frame and level, while build_display()
 * makes one cycle per frame. get() and display() wrap this in process-wide caches with separate
 * locks, and the transforms share their plans through a third. Both allocate and may compute for a
 * while, so they do not belong on the audio thread.
 */
#include "engine/dsp/tide/wavetables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

#include "engine/dsp/constants.h"
#include "engine/dsp/fft.h"
#include "engine/dsp/tide/recipes.h"

namespace dsp::tide::tables {

namespace {

// Far longer than the 1023 harmonics kept, so sharp edges drawn in the time domain alias little: a
// harmonic h above 8192 folds to 16384 - h, and must reach 15361 before it lands in bins 1..1023.
constexpr std::size_t kTimeLen = 16384;

float clamp01(float v) noexcept { return std::clamp(v, 0.0f, 1.0f); }
float frac(float v) noexcept { return v - std::floor(v); }
// Halves go away from zero whatever the rounding mode: 2.5 gives 3 and -2.5 gives -3.
float round_away(float v) noexcept { return std::round(v); }
// Maps 0..1 onto 0..1 with zero slope at both ends, so a path eased with it lingers near its end
// points.
float smooth(float u) noexcept { return u * u * (3.0f - 2.0f * u); }

using SpecGen = void (*)(Spectrum&, float);
using TimeGen = void (*)(std::span<float>, float);

// Spectral generators write bins 1..1023; time generators one cycle of 16384 samples.
struct Def {
  const char* name;
  const char* category;
  const char* description;
  // Number of positions built; frame k of table_spectra() gets x = k / (frames - 1), so the first
  // frame is x = 0 and the last x = 1.
  std::uint32_t frames;
  // An entry sets either spec or time. spectrum() looks at time only and calls spec unchecked when
  // time is null, so an entry with neither would call a null pointer.
  SpecGen spec = nullptr;
  TimeGen time = nullptr;
  // Whether the generator writes one cycle of 16384 samples rather than harmonic bins.
  bool time_domain() const noexcept { return time != nullptr; }
};

// Calls f(t, angle) per sample, with t from 0 up to but not including 1. The end point is left out
// because it is the start of the next cycle.
template <class F>
void each_sample(std::span<float> out, F f) {
  const float n = float(out.size());
  for (std::size_t s = 0; s < out.size(); ++s) {
    const float t = float(s) / n;
    out[s] = f(t, kTwoPi * t);
  }
}

// Adds a pulse that is high from t = 0 to t = w. The phase pi/2 - pi*w*n makes each harmonic a
// cosine centred on t = w/2, which lines the edges up. At w = 0.5 the sine factor is zero for even
// n, leaving a square. It adds to the bins, so it can be mixed over another shape.
void pulse(Spectrum& b, float w, float weight) {
  for (std::size_t n = 1; n < kBins; ++n) {
    const float nf = float(n);
    add_amp_phase(b, n, weight * 2.0f * std::sin(kPi * w * nf) / nf, kPi / 2 - kPi * w * nf);
  }
}

Formants lerp(const Formants& a, const Formants& b, float u) {
  return {a.f1 + u * (b.f1 - a.f1), a.f2 + u * (b.f2 - a.f2), a.f3 + u * (b.f3 - a.f3)};
}

// Walks the five vowels in four equal segments. x = 0.6 gives p = 2.4, so k = 2 and the result
// lies 0.4 of the way from kVowels[2] to kVowels[3]. Capping k at 3 keeps k + 1 inside the array
// at x = 1, where the blend factor becomes 1 and the last vowel comes out exactly.
Formants vowel_path(float x) {
  const float p = 4.0f * clamp01(x);
  const int k = std::min(int(std::floor(p)), 3);
  return lerp(kVowels[k], kVowels[k + 1], p - float(k));
}

// The position in this array is the table's index, so inserting or reordering entries changes
// which table an index selects. It must hold kGenerated entries: the compiler rejects more, but
// fewer would leave trailing ones with null names and generators.
const Def DEFS[kGenerated] = {
    {"Basic Shapes", "analog", "sine, triangle, saw, square at positions 0, 1/3, 2/3, 1", 4,
     [](Spectrum& b, float x) {
       // With 4 frames x is 0, 1/3, 2/3 and 1, which rounds to k = 0, 1, 2 and 3, one shape each.
       // Positions between these snap to the nearest shape.
       const int k = int(round_away(3 * x));
       if (k <= 0) return add_amp(b, 1, 1);
       for (std::size_t n = 1; n < kBins; ++n) {
         const float nf = float(n);
         // Odd harmonics at 1/n² with alternating sign, +1, -1/9, +1/25 and so on. The alternation
         // gives the straight sides of a triangle; equal signs would bend them.
         if (k == 1 && n % 2) add_amp(b, n, ((n - 1) / 2 % 2 ? -1.0f : 1.0f) / (nf * nf));
         if (k == 2) add_amp(b, n, 1 / nf);
         if (k >= 3 && n % 2) add_amp(b, n, 1 / nf);
       }
     }},
    {"Saw", "analog", "classic saw; position rolls the top off toward a soft, dull saw", 16,
     [](Spectrum& b, float x) {
       for (std::size_t n = 1; n < kBins; ++n) add_amp(b, n, 1 / std::pow(float(n), 1 + 1.2f * x));
     }},
    {"Square PWM", "analog", "pulse wave, 50 % width at 0 narrowing to 4 % at 1", 32,
     [](Spectrum& b, float x) { pulse(b, 0.5f - 0.46f * x, 1.0f); }},
    {"Triangle Fold", "analog", "triangle that folds over itself into brighter, hollow shapes", 32, nullptr,
     [](std::span<float> o, float x) {
       // The inner term is a triangle from -1 at t = 0 to 1 at t = 0.5. At x = 0 it never leaves
       // -1..1, so fold4 passes it through; at x = 1 it reaches ±6 and is reflected back several
       // times.
       each_sample(o, [x](float t, float) { return fold4((5 * x + 1) * (1 - 4 * std::abs(t - 0.5f))); });
     }},
    {"Sine to Saw", "analog", "sine at 0 gaining harmonics until it is a full saw", 16,
     [](Spectrum& b, float x) {
       // The 0.02 keeps the division finite at x = 0, where the exponent is -45 * (n - 1) and only
       // the fundamental remains. At x = 1 the exponent is zero and plain 1/n is left.
       for (std::size_t n = 1; n < kBins; ++n)
         add_amp(b, n, std::exp(-0.9f * (1 - x) * (1 - x) * float(n - 1) / (x + 0.02f)) / float(n));
     }},
    {"Saw to Square", "analog", "saw at 0 morphing through a hollow mix to a square", 16,
     [](Spectrum& b, float x) {
       for (std::size_t n = 1; n < kBins; ++n) add_amp(b, n, (n % 2 ? 1.0f : 1 - x) / float(n));
     }},
    {"Double Saw", "analog", "two saws an offset apart: thick at 0, phasing to an octave-up saw at 1", 32,
     [](Spectrum& b, float x) {
       // Sum of two half-strength saws, the second shifted by x/2 of a cycle. At x = 1 the shift
       // is half a cycle: odd harmonics cancel and even ones add up, for example harmonic 2 to its
       // full 1/2.
       for (std::size_t n = 1; n < kBins; ++n) {
         const float nf = float(n);
         b[n] += std::complex<float>(0.5f / nf * std::sin(kPi * x * nf),
                                     0.5f / nf * (-1 - std::cos(kPi * x * nf)));
       }
     }},
    {"Saw Sync Sweep", "sync", "hard-synced saw, slave ratio 1 to 8", 64, nullptr,
     [](std::span<float> o, float x) {
       const float r = 7 * x + 1;
       // The first factor fades the last 1/24 of the cycle to zero, so a slave cycle cut short by
       // a fractional ratio ends at zero instead of at a level that depends on the ratio.
       each_sample(o, [r](float t, float) { return std::min(24 * (1 - t), 1.0f) * (1 - 2 * frac(r * t)); });
     }},
    {"Square Sync Sweep", "sync", "hard-synced square, slave ratio 1 to 8", 64, nullptr,
     [](std::span<float> o, float x) {
       const float r = 7 * x + 1;
       each_sample(o, [r](float t, float) {
         return std::min(24 * (1 - t), 1.0f) * (frac(r * t) < 0.5f ? 1.0f : -1.0f);
       });
     }},
    {"Sine Sync Sweep", "sync", "windowed synced sine: a vocal, resonant sweep with no buzz", 64, nullptr,
     [](std::span<float> o, float x) {
       // The raised-cosine window is zero at both ends of the cycle, so a fractional ratio such as
       // 6.5 causes no jump where the cycle wraps.
       each_sample(
           o, [x](float, float th) { return std::sin((11 * x + 1) * th) * (0.5f - 0.5f * std::cos(th)); });
     }},
    {"Rounded Analog", "analog", "saw with a capacitor-style curved ramp and softened edge, rounder toward 1",
     16, nullptr,
     [](std::span<float> o, float x) {
       // Stays between -0.5 and -6.5, so the divisor 1 - exp(b) below is never zero. That divisor
       // scales the curve to run from 1 at t = 0 to -1 at t = 1 for any x.
       const float b = -(6 * x + 0.5f);
       each_sample(o, [b](float t, float) { return 1 - 2 * (1 - std::exp(b * t)) / (1 - std::exp(b)); });
     }},
    {"Acid Blend", "analog", "saw at 0 to a slightly narrow pulse at 1, for squelchy mono lines", 16,
     [](Spectrum& b, float x) {
       for (std::size_t n = 1; n < kBins; ++n) add_amp(b, n, (1 - x) / float(n));
       pulse(b, 0.42f, x);
     }},
    {"Harmonic Sweep", "evolving", "fundamental plus one loud harmonic that climbs from the 2nd to the 40th",
     64,
     [](Spectrum& b, float x) {
       add_amp(b, 1, 1);
       for (std::size_t n = 2; n <= 63; ++n) add_amp(b, n, 0.9f * lorentz(float(n), 38 * x + 2, 0.7f));
     }},
    {"Resonant Sweep", "spectral", "saw through a resonant low-pass that opens as position rises", 64,
     [](Spectrum& b, float x) {
       // The corner harmonic rises with the square of x, giving finer control at the dark end: 1
       // at x = 0, 21 at x = 0.5 and 81 at x = 1.
       const float c = 80 * x * x + 1;
       for (std::size_t n = 1; n < kBins; ++n) {
         const float nf = float(n), q = nf / c;
         // Two parts share the 1/n saw slope: a low-pass falling with the fourth power above c,
         // and a peak at c. The peak widens with c, and the added 0.6 keeps it from becoming
         // narrower than the harmonic spacing can show at low c.
         add_amp(b, n, (1 / (1 + q * q * q * q) + 1.6f * lorentz(nf, c, 0.06f * c + 0.6f)) / nf);
       }
     }},
    {"Odd Build", "spectral", "odd harmonics added one at a time: sine to clarinet to square", 32,
     [](Spectrum& b, float x) {
       // Each odd harmonic fades in over 0.05 of x, one after the other. Harmonic 3 is at 0 for x
       // = 0 and full at x = 0.05; at x = 1 harmonic 41 is full and 43 still at zero.
       for (std::size_t n = 1; n <= 95; n += 2)
         add_amp(b, n, clamp01((40 * x + 1 - float(n)) / 2 + 1) / float(n));
     }},
    {"Even Build", "spectral", "fundamental with even harmonics added one at a time: warm and tube-like", 32,
     [](Spectrum& b, float x) {
       add_amp(b, 1, 1);
       for (std::size_t n = 2; n <= 94; n += 2)
         add_amp(b, n, 0.8f * clamp01((40 * x - float(n)) / 2 + 1) / float(n));
     }},
    {"Octaves", "spectral", "sine with octaves stacked on top one by one", 16,
     [](Spectrum& b, float x) {
       for (int j = 0; j <= 6; ++j)
         add_amp(b, std::size_t(1) << j, clamp01(6 * x - float(j) + 1) / (1 + 0.5f * float(j)));
     }},
    {"Fifths Stack", "spectral", "octaves and fifths stacked: organ-like power-chord colour", 16,
     [](Spectrum& b, float x) {
       static constexpr std::size_t ns[] = {1, 2, 3, 4, 6, 8, 12, 16, 24};
       for (int j = 0; j <= 8; ++j) add_amp(b, ns[j], clamp01(8 * x - float(j) + 1) / (1 + 0.4f * float(j)));
     }},
    {"Spectral Comb", "evolving",
     "saw with notches that slide through the spectrum, like a phaser frozen in the wave", 64,
     [](Spectrum& b, float x) {
       for (std::size_t n = 1; n < kBins; ++n) {
         // The logarithm spaces the notches by a constant frequency ratio. As x goes from 0 to 1
         // the phase turns by two whole periods, so the first and last frames match.
         const float c = 0.5f + 0.5f * std::cos(4 * kPi * x + 4 * std::log(float(n)));
         add_amp(b, n, c * c / float(n));
       }
     }},
    {"Harmonic Build", "spectral",
     "harmonics 1 to 64 at equal strength, added in order: thin to brassy to buzzing", 64,
     [](Spectrum& b, float x) {
       // One harmonic at a time: at x = 0 only n = 1 passes (n = 2 gives 0), and at x = 1 harmonic
       // 64 is full while 65 is at zero.
       for (std::size_t n = 1; n <= 79; ++n)
         add_amp(b, n, clamp01(63 * x + 2 - float(n)) / std::sqrt(float(n)));
     }},
    {"Bright Tilt", "spectral", "soft triangle-like tone at 0 tilting to an edgy, fizzing spectrum at 1", 32,
     [](Spectrum& b, float x) {
       for (std::size_t n = 1; n < kBins; ++n)
         add_amp_phase(b, n, 1 / std::pow(float(n), 2.2f - 1.7f * x), n % 3 == 0 ? 0.4f : 0.0f);
     }},
    {"Vowels", "vocal", "sung vowels: a, e, i, o, u across the position range", 64,
     [](Spectrum& b, float x) {
       const Formants v = vowel_path(x);
       // The formants are evaluated as if the fundamental were 110 Hz, which puts the first
       // formant of the first vowel, 730, between harmonics 6 and 7. The peaks are fixed to
       // harmonic numbers, so they move with the note played.
       for (std::size_t n = 1; n < kBins; ++n)
         add_amp(b, n, formant_sum(110 * float(n), v, 9, 0.6f, 0.35f) / std::pow(float(n), 0.6f));
     }},
    {"Formant Sweep", "vocal", "one strong formant sweeping up a saw: a wah frozen in the wave", 64,
     [](Spectrum& b, float x) {
       const float c = 44 * x + 2;
       for (std::size_t n = 1; n < kBins; ++n)
         add_amp(b, n, (2.5f * lorentz(float(n), c, 0.08f * c + 1) + 0.25f) / float(n));
     }},
    {"Choir", "vocal", "soft choir: ah at 0 closing to oo at 1", 32,
     [](Spectrum& b, float x) {
       // The end points equal kVowels[0] at x = 0 and kVowels[4] at x = 1.
       const Formants v{730 - 430 * x, 1090 - 220 * x, 2440 - 200 * x};
       for (std::size_t n = 1; n < kBins; ++n)
         add_amp(b, n, formant_sum(180 * float(n), v, 6, 0.6f, 0.35f) / std::pow(float(n), 1.1f));
     }},
    {"Throat", "growl", "two formants crossing each other: growls and yoys for bass", 64,
     [](Spectrum& b, float x) {
       for (std::size_t n = 1; n < kBins; ++n) {
         const float nf = float(n);
         // The first peak falls from harmonic 26 to 8 while the second rises from 3 to 23; they
         // cross near x = 0.6 at about harmonic 15. The 0.3 keeps a quiet saw underneath.
         add_amp(b, n,
                 (1.6f * lorentz(nf, 26 - 18 * x, 1.6f) + 2 * lorentz(nf, 20 * x + 3, 1.2f) + 0.3f) / nf);
       }
     }},
    {"Talk", "vocal", "narrow-band vowels a, o, e, i with hard consonant-like edges between", 64,
     [](Spectrum& b, float x) {
       static const Formants path[4] = {kVowels[0], kVowels[3], kVowels[1], kVowels[2]};
       const float p = 3 * x;
       const int k = std::min(int(std::floor(p)), 2);
       // Easing the blend makes the sound dwell on each vowel and move quickly between them. k is
       // capped at 2 so that k + 1 stays within the four-vowel path at x = 1.
       const Formants v = lerp(path[k], path[k + 1], smooth(p - float(k)));
       for (std::size_t n = 1; n < kBins; ++n)
         add_amp(b, n, formant_sum(82 * float(n), v, 16, 0.6f, 0.35f) / std::sqrt(float(n)));
     }},
    {"Whisper", "vocal", "breathy vowels: formants over noise-like scattered phases", 32,
     [](Spectrum& b, float x) {
       const Formants v = vowel_path(x);
       // The phases are hashed from n alone and not from x, so a harmonic keeps its phase in every
       // frame. Phases that changed per frame would make harmonics cancel when two frames are
       // blended.
       for (std::size_t n = 1; n <= 399; ++n)
         add_amp_phase(b, n, formant_sum(140 * float(n), v, 5, 0.7f, 0.5f) / std::pow(float(n), 0.3f),
                       kTwoPi * unit_hash(std::uint32_t(n) * 0x9E3779B9u));
     }},
    {"FM 1:1", "fm",
     "sine modulated by itself at the same pitch, index 0 to 8: sine to a bright saw-like buzz", 64, nullptr,
     [](std::span<float> o, float x) {
       each_sample(o, [x](float, float th) { return std::sin(th + 8 * x * std::sin(th)); });
     }},
    {"FM 2:1", "fm", "modulator an octave up, index 0 to 8: hollow, square-like to metallic", 64, nullptr,
     [](std::span<float> o, float x) {
       each_sample(o, [x](float, float th) { return std::sin(th + 8 * x * std::sin(2 * th)); });
     }},
    {"FM 3:1", "fm", "modulator at the third harmonic: nasal, reedy, then clangorous", 64, nullptr,
     [](std::span<float> o, float x) {
       each_sample(o, [x](float, float th) { return std::sin(th + 7 * x * std::sin(3 * th)); });
     }},
    {"FM 1:2", "fm", "carrier an octave above the modulator: sub-octave growl under the note", 64, nullptr,
     [](std::span<float> o, float x) {
       each_sample(o, [x](float, float th) { return std::sin(2 * th + 7 * x * std::sin(th)); });
     }},
    {"FM Bell", "fm", "carrier 2, modulator 7: glassy bell partials that spread with position", 64, nullptr,
     [](std::span<float> o, float x) {
       each_sample(o, [x](float, float th) { return std::sin(2 * th + 5 * x * std::sin(7 * th)); });
     }},
    {"FM Feedback", "fm", "operator feeding back into itself: sine to saw to noise-edged", 64, nullptr,
     [](std::span<float> o, float x) {
       float y1 = 0, y2 = 0;
       // The feedback starts from zero, so the cycle is run four times and only the last pass is
       // stored. By then y1 and y2 carry over from a preceding cycle, which makes the end meet the
       // start far better than on the first pass.
       for (int run = 0; run < 4; ++run) {
         for (std::size_t s = 0; s < o.size(); ++s) {
           const float th = kTwoPi * float(s) / float(o.size());
           const float y = std::sin(th + 0.725f * x * (y1 + y2));
           y2 = y1;
           y1 = y;
           if (run == 3) o[s] = y;
         }
       }
     }},
    {"FM Keys", "fm", "electric-piano tine: mellow at 0, barking at 1 (map velocity to position)", 32,
     nullptr,
     [](std::span<float> o, float x) {
       each_sample(o, [x](float, float th) {
         return std::sin(th + 2.2f * x * std::sin(th) + 0.25f * x * std::sin(14 * th)) +
                0.12f * (1 - x) * std::sin(2 * th);
       });
     }},
    {"FM Growl", "growl", "two stacked modulators: thick moving mid-range for aggressive bass", 64, nullptr,
     [](std::span<float> o, float x) {
       each_sample(o, [x](float, float th) {
         return std::sin(th + (4 * x + 1) * std::sin(th + (2.5f * x + 0.5f) * std::sin(3 * th)));
       });
     }},
    {"Drawbar Organ", "organ", "drawbar registrations from a flute stop to full organ", 16,
     [](Spectrum& b, float x) {
       // Fade-in of one drawbar: silent until x = o - 0.125 and full from x = o. For o = 0.3 that
       // is 0.175 to 0.3.
       auto g = [x](float o) { return clamp01(8 * (x - o) + 1); };
       const std::pair<std::size_t, float> bars[] = {{1, 1},
                                                     {2, 0.9f},
                                                     {3, 0.8f * g(0.15f)},
                                                     {4, 0.7f * g(0.3f)},
                                                     {6, 0.6f * g(0.45f)},
                                                     {8, 0.6f * g(0.55f)},
                                                     {10, 0.5f * g(0.7f)},
                                                     {12, 0.5f * g(0.8f)},
                                                     {16, 0.5f * g(0.9f)}};
       for (auto [n, a] : bars) add_amp(b, n, a);
     }},
    {"Pipe Organ", "organ", "principal pipe at 0 adding mixtures and a reedy edge", 16,
     [](Spectrum& b, float x) {
       for (std::size_t n = 1; n <= 39; ++n) {
         const float nf = float(n);
         const float extra = (n % 3 == 0 || n % 4 == 0) ? 0.5f / std::sqrt(nf) : 0.08f / nf;
         // A phase proportional to n only shifts the whole cycle in time; the wave's shape comes
         // from the amplitudes.
         add_amp_phase(b, n, 1 / std::pow(nf, 1.6f) + x * extra, 0.3f * nf);
       }
     }},
    {"Bell Partials", "metallic",
     "struck-bell spectrum: hum, strike and bright partials growing with position", 32,
     [](Spectrum& b, float x) {
       const std::pair<std::size_t, float> p[] = {{1, 1},      {2, 0.6f},  {3, 0.35f},  {5, 0.5f},
                                                  {7, 0.3f},   {11, 0.4f}, {14, 0.22f}, {19, 0.25f},
                                                  {27, 0.15f}, {38, 0.1f}};
       // Partial j is scaled by a power that grows with j, so higher ones fade sooner. At x = 1
       // the base is 1 and the listed levels apply; at x = 0 it is 0.12, which leaves the
       // fundamental untouched (power 0) and cuts the last partial to about 0.0002.
       for (int j = 0; j < 10; ++j)
         add_amp_phase(b, p[j].first, p[j].second * std::pow(0.88f * x + 0.12f, 0.45f * float(j)),
                       1.3f * float(j));
     }},
    {"Glass", "metallic", "thin, high, widely spaced partials: glass harmonica to icy shimmer", 32,
     [](Spectrum& b, float x) {
       static constexpr std::size_t ns[] = {1, 4, 9, 13, 22, 31, 47, 62};
       // The + 2 makes the first two partials sound fully at x = 0; the eighth enters at x = 5/7
       // and is full at 6/7.
       for (int j = 0; j < 8; ++j)
         add_amp_phase(b, ns[j], clamp01(7 * x - float(j) + 2) / (1 + 0.35f * float(j)), 0.7f * float(j));
     }},
    {"Tine", "metallic", "sine body with a high, quiet bell overtone: soft keys and music boxes", 16,
     [](Spectrum& b, float x) {
       add_amp(b, 1, 1);
       add_amp(b, 2, 0.2f * x + 0.12f);
       add_amp(b, 3, 0.1f * x + 0.05f);
       add_amp_phase(b, 15, 0.25f * x + 0.1f, 0.5f);
       add_amp_phase(b, 21, 0.2f * x, 1.0f);
     }},
    {"Mallet", "metallic", "marimba-like bar: fundamental with the 4th and 10th partials", 16,
     [](Spectrum& b, float x) {
       add_amp(b, 1, 1);
       add_amp(b, 4, 0.4f * x + 0.25f);
       add_amp(b, 10, 0.3f * x + 0.08f);
       add_amp(b, 20, 0.15f * x);
     }},
    {"Strings", "spectral", "bowed-string spectrum: saw with body resonances, brighter with position", 16,
     [](Spectrum& b, float x) {
       for (std::size_t n = 1; n < kBins; ++n) {
         const float f = 196 * float(n);
         // Two body resonances at fixed places over a sloped saw, computed as if the fundamental
         // were 196 Hz. The 0.55 floor keeps harmonics away from the resonances audible.
         const float a = (lorentz(f, 480, 220) + 0.55f + 0.8f * (x + 0.4f) * lorentz(f, 2600, 900)) /
                         std::pow(float(n), 1.25f - 0.3f * x);
         add_amp_phase(b, n, a, 0.9f * unit_hash(887559774u + std::uint32_t(n - 1) * 0x9E3779B9u));
       }
     }},
    {"Brass", "spectral", "brass spectrum that opens up with position (map an envelope to position)", 32,
     [](Spectrum& b, float x) {
       const float c = 22 * x + 2;
       for (std::size_t n = 1; n < kBins; ++n) {
         const float q = float(n) / c;
         add_amp(b, n, 1 / ((1 + q * q * q) * float(n)));
       }
     }},
    {"Soft Pad", "evolving", "few low harmonics drifting in strength: a slow, warm pad source", 32,
     [](Spectrum& b, float x) {
       for (std::size_t n = 1; n <= 23; ++n) {
         const float nf = float(n);
         // The strength of each harmonic goes through one full sine period as x runs from 0 to 1,
         // each from its own starting point, so the first and last frames match.
         add_amp_phase(b, n, (0.5f + 0.5f * std::sin(kTwoPi * x + 1.9f * nf)) / std::pow(nf, 1.5f),
                       0.6f * nf);
       }
     }},
    {"Bit Crush", "digital", "sine reduced from smooth to 2-bit steps", 32, nullptr,
     [](std::span<float> o, float x) {
       // q is the number of steps per unit, from 64 at x = 0 down to 2 at x = 1, where the values
       // left are -1, -0.5, 0, 0.5 and 1. m blends the rounding in and reaches 1 at x = 0.125, so
       // x = 0 is a clean sine.
       const float q = std::pow(2.0f, 6 - 5 * x), m = std::min(8 * x, 1.0f);
       each_sample(o, [q, m](float, float th) {
         const float v = std::sin(th);
         return v + m * (round_away(v * q) / q - v);
       });
     }},
    {"Stairs", "digital", "saw sampled-and-held into fewer and fewer steps", 32, nullptr,
     [](std::span<float> o, float x) {
       // Whole step count, 48 down to 3. Dividing by q - 1 below lets the last step reach -1: with
       // q = 3 the levels are 1, 0 and -1. The lower limit keeps that divisor from reaching zero.
       const float q = std::max(round_away(48 - 45 * x), 3.0f);
       each_sample(o, [q](float t, float) { return 1 - 2 * std::min(std::floor(q * t) / (q - 1), 1.0f); });
     }},
    {"Digital Grit", "digital", "bit-logic patterns: harsh, buzzy, chiptune-to-glitch", 64, nullptr,
     [](std::span<float> o, float x) {
       // Whole numbers from 1 to 63, so the bit pattern switches abruptly between values of x
       // rather than morphing. Masking with 255 below keeps the result in one byte, which maps to
       // -1..1.
       const std::uint32_t r = std::uint32_t(std::trunc(62 * x)) + 1;
       each_sample(o, [r](float t, float) {
         const std::uint32_t v = std::uint32_t(std::trunc(256 * t));
         return 0.4f * (1 - 2 * t) + 0.6f * (float((v ^ (r * (v >> 2))) & 255u) / 127.5f - 1);
       });
     }},
    {"Shaper", "digital", "sine through rising polynomial shapers: a harmonic at a time, clean but hard", 32,
     nullptr,
     [](std::span<float> o, float x) {
       // c is a whole harmonic number and u the crossfade to the next: x = 0.5 gives y = 8.5, so
       // harmonics 8 and 9 each get 0.3. Crossfading whole harmonics, rather than using sin(y *
       // th), avoids a jump at the wrap.
       const float y = 15 * x + 1, c = std::floor(y), u = y - c;
       each_sample(o, [c, u](float, float th) {
         return 0.6f * (1 - u) * std::sin(c * th) + 0.6f * u * std::sin((c + 1) * th) + 0.7f * std::sin(th);
       });
     }},
    {"Wavefolder", "digital", "sine pushed through a folder, drive 1x to 12x: west-coast buzz and whine", 64,
     nullptr,
     [](std::span<float> o, float x) {
       each_sample(o, [x](float, float th) { return std::sin((11 * x + 1) * std::sin(th) * kPi / 2); });
     }},
    {"Rectified", "digital", "sine to half-rectified to full-rectified: octave-up, hollow, reedy", 16,
     nullptr,
     [](std::span<float> o, float x) {
       each_sample(o, [x](float, float th) {
         // 0.64 and 1.27 are close to 2/pi and 4/pi, the averages of the two rectified sines, so
         // all three shapes are centred on zero before they are blended. The first half of x goes
         // from v to h, the second from h to r.
         const float v = std::sin(th), h = 2 * std::max(v, 0.0f) - 0.64f, r = 2 * std::abs(v) - 1.27f;
         return x < 0.5f ? v + 2 * x * (h - v) : h + (2 * x - 1) * (r - h);
       });
     }},
    {"Spectral Noise", "noise", "pitched noise: every harmonic at a random phase, dark at 0 to white at 1",
     32,
     [](Spectrum& b, float x) {
       for (std::size_t n = 1; n < kBins; ++n) {
         const std::uint32_t k = std::uint32_t(n - 1);
         add_amp_phase(
             b, n,
             (0.4f + 0.6f * unit_hash(2027808484u + k * 0xDAA66D2Bu)) / std::pow(float(n), 1.4f - 1.4f * x),
             kTwoPi * unit_hash(std::uint32_t(n) * 0x9E3779B9u));
       }
     }},
    {"Metal Clusters", "metallic",
     "dense inharmonic-sounding clusters high in the spectrum: cymbals and hats when played high", 32,
     [](Spectrum& b, float x) {
       for (std::size_t n = 1; n < kBins; ++n) {
         const std::uint32_t k = std::uint32_t(n - 1);
         const float m = std::min(float(n) / (60 * x + 12), 1.0f);
         // Harmonics whose hash exceeds 0.72 are kept and the rest drop to 0.06, which leaves
         // irregular gaps. The hash does not depend on x, so the same harmonics stand out in every
         // frame.
         const float pick = unit_hash(1788458156u + k * 0x5384540Fu) > 0.72f ? 1.0f : 0.06f;
         add_amp_phase(b, n, m * m * pick / std::pow(float(n), 0.35f),
                       kTwoPi * unit_hash(0xD93F681Du + k * 0x9E3779B9u));
       }
     }},
};

using Plan = FftPlan;
using Buffer = FftBuffer;

// Finds or makes the plan for a size and direction. The lock covers only the lookup and creation;
// callers run the returned plan after it is released, so several threads may use one plan at once.
const Plan& shared_plan(std::size_t n, bool inverse) {
  // The few sizes used here; each plan is made once.
  static std::mutex m;
  // Plans are held by pointer so that a returned reference stays valid when the vector grows and
  // moves its elements. Nothing is ever removed.
  static std::vector<std::unique_ptr<std::pair<std::pair<std::size_t, bool>, Plan>>> plans;
  std::lock_guard lock(m);
  for (auto& p : plans)
    if (p->first == std::pair(n, inverse)) return p->second;
  plans.push_back(std::make_unique<std::pair<std::pair<std::size_t, bool>, Plan>>(
      std::piecewise_construct, std::forward_as_tuple(n, inverse), std::forward_as_tuple(n, inverse)));
  return plans.back()->second;
}

// Writes bins 1..harmonics and their mirrored conjugates, half strength each, so that the inverse
// transform comes out real. buf must hold kCycle values; it is cleared first because the transform
// has overwritten it, and bin 0 stays zero.
void fill_cycle_buffer(const Spectrum& s, std::size_t harmonics, std::complex<float>* buf) {
  std::fill(buf, buf + kCycle, std::complex<float>());
  for (std::size_t k = 1; k <= harmonics && k < s.size(); ++k) {
    buf[k] = s[k] * 0.5f;
    buf[kCycle - k] = std::conj(s[k]) * 0.5f;
  }
}

// The built tables and their drawings sit behind a lock each, so a panel asking for a drawing
// never waits while a device builds a table. A table is held weakly (freed once no device
// plays it); a drawing is small and stays for the life of the process.
struct TableCache {
  std::mutex lock;
  std::array<std::weak_ptr<const Table>, kBuiltins> tables;
};

struct DisplayCache {
  std::mutex lock;
  std::array<std::shared_ptr<const Display>, kBuiltins> displays;
};

TableCache& table_cache() {
  static TableCache CACHE;
  return CACHE;
}

DisplayCache& display_cache() {
  static DisplayCache DISPLAYS;
  return DISPLAYS;
}

}  // namespace

// The order and the count matter: vowel_path() walks the array from first to last, and Talk and
// Choir rely on particular entries.
const Formants kVowels[5] = {
    {730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010}, {570, 840, 2410}, {300, 870, 2240}};

// Adds a * sin(n * angle + phase) in the bin convention used here, where a unit sine is (0, -1).
// It accumulates, so shapes can be layered, and a harmonic beyond the spectrum is ignored.
void add_amp_phase(Spectrum& s, std::size_t n, float a, float phase) noexcept {
  if (n < s.size()) s[n] += std::complex<float>(a * std::sin(phase), -a * std::cos(phase));
}

// Reflects v at -1 and 1 until it lies between them, a triangle with period 4. For v = 1.5, y is
// 2.5 and the result 0.5. fmod keeps the sign of its input, hence the correction for negative y: v
// = -3.5 gives -2.5, then 1.5, then 0.5.
float fold4(float v) noexcept {
  float y = std::fmod(v + 1, 4.0f);
  if (y < 0) y += 4;
  return y < 2 ? y - 1 : 3 - y;
}

// Bell curve with value 1 at the centre and 0.5 one width away on either side. width must not be
// zero.
float lorentz(float f, float centre, float width) noexcept {
  const float d = (f - centre) / width;
  return 1 / (1 + d * d);
}

// Each formant's width is its frequency divided by q, so a larger q gives narrower peaks; 730 with
// q = 9 is about 81 wide. w2 and w3 weight the upper two against the first.
float formant_sum(float f, const Formants& v, float q, float w2, float w3) noexcept {
  return lorentz(f, v.f1, v.f1 / q) + w2 * lorentz(f, v.f2, v.f2 / q) + w3 * lorentz(f, v.f3, v.f3 / q);
}

float unit_hash(std::uint32_t k) noexcept {
  k ^= 0x85EBCA6Bu;
  k ^= k >> 15;
  k *= 0x2C1B3C6Du;
  k ^= k >> 12;
  k *= 0x297A2D39u;
  k ^= k >> 15;
  // The top 24 bits fit a float exactly, so the result is never rounded up to 1 and stays in 0..1
  // with 1 excluded.
  return float(k >> 8) / 16777216.0f;
}

// Each level drops half an octave of harmonics, two levels a whole one: 1023, 723, 511, 361, 255
// and so on. The floor of 1 keeps the fundamental at high levels.
std::size_t level_harmonics(std::size_t level) noexcept {
  const float div = std::pow(2.0f, float(level) / 2.0f);
  return std::max<std::size_t>(std::size_t(std::floor(1023.0f / div)), 1);
}

void fft(std::span<std::complex<float>> data, bool inverse) {
  Buffer buf(data.size());
  std::copy(data.begin(), data.end(), buf.data());
  shared_plan(data.size(), inverse).run(buf.data());
  std::copy(buf.data(), buf.data() + data.size(), data.begin());
}

// Overwrites bins from 1 up, unlike the generators that add, and leaves out[0] alone. Scaling by 2
// / size turns the transform's sums into harmonic amplitudes independent of the cycle's length.
void cycle_to_bins(std::span<const float> cycle, std::span<std::complex<float>> out, std::size_t count) {
  Buffer buf(cycle.size());
  for (std::size_t s = 0; s < cycle.size(); ++s) buf.data()[s] = {cycle[s], 0.0f};
  shared_plan(cycle.size(), false).run(buf.data());
  const float scale = 2.0f / float(cycle.size());
  const std::size_t top = std::min({count, kBins, out.size()});
  for (std::size_t n = 1; n < top; ++n) out[n] = buf.data()[n] * scale;
}

// n is the highest harmonic to include, not a length; the result always has kCycle samples.
std::vector<float> cycle_from_spectrum(const Spectrum& spectrum, std::size_t n) {
  Buffer buf(kCycle);
  fill_cycle_buffer(spectrum, n, buf.data());
  shared_plan(kCycle, true).run(buf.data());
  std::vector<float> out(kCycle);
  for (std::size_t s = 0; s < kCycle; ++s) out[s] = buf.data()[s].real();
  return out;
}

// Removes the constant part and sets the level by peak and loudness. The peak is measured on the
// cycle with all harmonics, since the bins alone do not reveal it.
Spectrum normalise(Spectrum s) {
  s.resize(kBins);
  s[0] = {};
  const std::vector<float> cycle = cycle_from_spectrum(s, kBins - 1);
  float peak = 0;
  double sum = 0;
  for (float v : cycle) {
    if (std::isnan(v)) continue;
    peak = std::max(peak, std::abs(v));
    sum += double(v) * v;
  }
  // An empty spectrum, or one whose samples are all NaN (skipped above, so the peak stays 0),
  // becomes a unit sine; this also avoids dividing by a zero peak.
  if (peak < 1e-9f) {
    std::fill(s.begin(), s.end(), std::complex<float>());
    s[1] = {0.0f, -1.0f};
    return s;
  }
  const float rms = float(std::sqrt(sum / double(kCycle)));
  // Scales the peak to 1, then lifts spiky waves toward an RMS of 0.25 by at most 3.5. A sine has
  // rms / peak of 0.71 and stays at peak 1; at 0.1 the lift is 2.5, so the peak becomes 2.5.
  // Samples may therefore exceed 1.
  const float gain = std::clamp(0.25f / std::max(rms / peak, 1e-6f), 1.0f, 3.5f) / peak;
  for (auto& b : s) b *= gain;
  return s;
}

// The four lookups here share one index space, generated tables first and recipes after them. An
// index past the end gives the last table rather than failing.
std::string_view table_name(std::size_t index) noexcept {
  index = std::min(index, kBuiltins - 1);
  return index < kGenerated ? DEFS[index].name : recipes::RECIPES[index - kGenerated].name;
}
std::string_view table_category(std::size_t index) noexcept {
  index = std::min(index, kBuiltins - 1);
  return index < kGenerated ? DEFS[index].category : recipes::RECIPES[index - kGenerated].category;
}
std::string_view table_description(std::size_t index) noexcept {
  index = std::min(index, kBuiltins - 1);
  return index < kGenerated ? DEFS[index].description : recipes::RECIPES[index - kGenerated].description;
}
std::uint32_t table_frames(std::size_t index) noexcept {
  index = std::min(index, kBuiltins - 1);
  return index < kGenerated ? DEFS[index].frames : recipes::RECIPES[index - kGenerated].frames;
}

Spectrum spectrum(std::size_t index, float x) {
  index = std::min(index, kBuiltins - 1);
  Spectrum s(kBins);
  if (index < kGenerated) {
    const Def& def = DEFS[index];
    if (!def.time_domain()) {
      def.spec(s, x);
    } else {
      // The cycle starts as zeros, and only its harmonics are kept; the samples themselves are
      // discarded after the transform.
      std::vector<float> cycle(kTimeLen);
      def.time(cycle, x);
      cycle_to_bins(cycle, s, kBins);
    }
  } else {
    const recipes::Recipe& r = recipes::RECIPES[index - kGenerated];
    (void)recipes::render(r.kind, r.params, s, kBins, x);
  }
  return normalise(std::move(s));
}

std::vector<Spectrum> table_spectra(std::size_t index, std::size_t count) {
  std::vector<Spectrum> out;
  // A single frame sits at x = 0; the division by count - 1 below needs at least two. With count =
  // 5 the positions are 0, 0.25, 0.5, 0.75 and 1.
  if (count < 2) {
    out.push_back(spectrum(index, 0));
    return out;
  }
  for (std::size_t k = 0; k < count; ++k) out.push_back(spectrum(index, float(k) / float(count - 1)));
  return out;
}

// Does not adjust levels, so the spectra should already have been through normalise(). An empty
// span yields one sine frame, and frames past 256 are dropped.
std::shared_ptr<const Table> build(std::span<const Spectrum> spectra) {
  auto table = std::make_shared<Table>();
  const std::size_t frames = std::clamp<std::size_t>(spectra.size(), 1, 256);
  table->frames = std::uint32_t(frames);
  table->samples.assign(kLevels * frames * kBlock, 0.0f);
  Buffer buf(kCycle);
  const Plan& plan = shared_plan(kCycle, true);
  static const Spectrum silent = [] {
    Spectrum s(kBins);
    s[1] = {0.0f, -1.0f};
    return s;
  }();
  for (std::size_t f = 0; f < frames; ++f) {
    const Spectrum& s = f < spectra.size() ? spectra[f] : silent;
    for (std::size_t level = 0; level < kLevels; ++level) {
      fill_cycle_buffer(s, level_harmonics(level), buf.data());
      plan.run(buf.data());
      // Frames of one level lie next to each other, and levels follow one another. With 64 frames,
      // level 2 and frame 5 start at block 2 * 64 + 5 = 133. Readers must use the same order.
      float* out = table->samples.data() + (level * frames + f) * kBlock;
      for (std::size_t i = 0; i < kCycle; ++i) out[i] = buf.data()[i].real();
      // Repeats the first sample after the cycle, so interpolation from the last sample can read
      // its neighbour without wrapping the index. kBlock must leave room for it.
      out[kCycle] = out[0];
    }
  }
  return table;
}

std::shared_ptr<const Display> build_display(std::span<const Spectrum> spectra) {
  auto d = std::make_shared<Display>();
  d->frames = std::uint32_t(spectra.size());
  for (const Spectrum& s : spectra) {
    // A drawing needs little detail, so 100 harmonics and every eighth sample are enough. Points
    // of all frames are appended in order, kCycle / 8 per frame when that divides evenly.
    const auto cycle = cycle_from_spectrum(s, 100);
    for (std::size_t i = 0; i < kCycle; i += 8) d->points.push_back(cycle[i]);
  }
  return d;
}

std::shared_ptr<const Table> get(std::size_t index) {
  TableCache& c = table_cache();
  const std::size_t i = std::min(index, kBuiltins - 1);
  // Held during the whole build, so a second caller asking for the same table waits and gets the
  // same copy. Requests for other tables wait too.
  std::lock_guard lock(c.lock);
  if (auto held = c.tables[i].lock()) return held;
  const auto spectra = table_spectra(i, table_frames(i));
  auto table = build(spectra);
  // The cache keeps only a weak pointer, so the caller must hold the result for as long as it is
  // played; once the last holder lets go, the next call builds it again. The samples are freed on
  // the thread that drops that last pointer.
  c.tables[i] = table;
  return table;
}

std::shared_ptr<const Display> display(std::size_t index) {
  DisplayCache& c = display_cache();
  const std::size_t i = std::min(index, kBuiltins - 1);
  std::lock_guard lock(c.lock);
  if (c.displays[i]) return c.displays[i];
  // At most 48 frames, spread again over the full range of x. For a table of 64 frames the first
  // and last drawings match its ends, but drawing k is not frame k in between.
  const auto spectra = table_spectra(i, std::clamp<std::size_t>(table_frames(i), 1, 48));
  c.displays[i] = build_display(spectra);
  return c.displays[i];
}

}  // namespace dsp::tide::tables
