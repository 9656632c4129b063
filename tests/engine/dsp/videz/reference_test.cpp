// Videz's sound held against figures measured from an earlier, slower rendering of the same
// notes: the render path may be made faster, but a patch must keep its level, its brightness
// over time and (for the plain voice) its waveform. Set TEMBRIX_VIDEZ_PRINT_FIGURES=1 to print
// the figures of the current code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/dsp/videz/edits.h"
#include "engine/dsp/videz/presets.h"
#include "tests/engine/dsp/videz/player.h"

namespace {

using namespace videz_test;

constexpr std::size_t kWindow = 4800;  // 100 ms

// Level (dB RMS) and brightness (dB of the first difference's RMS over the RMS) of the mid
// signal per 100 ms window.
struct Figures {
  // Parallel lists: entry i of both describes window i.
  std::vector<double> level, bright;
};

// The length comes from the left channel alone, so the right one must be at least as long.
Figures measure(const std::vector<float>& left, const std::vector<float>& right) {
  Figures f;
  // Only full windows count: 38400 samples give 8, while 38399 would give 7 and drop the rest.
  for (std::size_t w = 0; w + kWindow <= left.size(); w += kWindow) {
    double e = 0, d = 0;
    // Starting from the window's own first sample makes its first difference zero. That keeps
    // windows independent of each other and avoids reading before the start at w = 0.
    float prev = (left[w] + right[w]) * 0.5f;
    for (std::size_t i = w; i < w + kWindow; ++i) {
      const float m = (left[i] + right[i]) * 0.5f;
      e += double(m) * m;
      d += double(m - prev) * (m - prev);
      prev = m;
    }
    const double rms = std::sqrt(e / kWindow), drms = std::sqrt(d / kWindow);
    // The small offset keeps the logarithm finite: a silent window reads -180 dB.
    f.level.push_back(20 * std::log10(rms + 1e-9));
    // Level cancels out of this ratio, leaving only the spectrum: a steady 1000 Hz sine at 48 kHz
    // reads about -17.7 dB at any ordinary loudness, and higher pitches read higher. A silent
    // window gives 0 dB because both offsets are equal.
    f.bright.push_back(20 * std::log10((drms + 1e-9) / (rms + 1e-9)));
  }
  return f;
}

// Only the variable's presence counts, so setting it to 0 also turns printing on.
bool printing() { return std::getenv("TEMBRIX_VIDEZ_PRINT_FIGURES") != nullptr; }

// Two decimals and trailing commas match the tables below, so a printed row can be pasted into
// them.
void print(const std::string& name, const Figures& f) {
  std::printf("%s level:", name.c_str());
  for (double v : f.level) std::printf(" %.2f,", v);
  std::printf("\n%s bright:", name.c_str());
  for (double v : f.bright) std::printf(" %.2f,", v);
  std::printf("\n");
}

// Windows quieter than -80 dB hold only tails: they need only stay quiet.
void expect_close(const std::string& name, const Figures& got, const std::vector<double>& level,
                  const std::vector<double>& bright, double tolerance_db) {
  // Printed before any check, so the figures appear even when the window count is wrong.
  if (printing()) print(name, got);
  // The loop below indexes the measured figures by the expected count, so a mismatch has to end
  // here. The expected brightness list must be as long as the level list, as its size is not
  // checked.
  if (got.level.size() != level.size()) {
    ADD_FAILURE() << name << ": " << got.level.size() << " windows, expected " << level.size();
    return;
  }
  for (std::size_t i = 0; i < level.size(); ++i) {
    // Brightness is not compared here, since it means little so near silence. The last window of
    // "init" is recorded at -95.79 dB: a result of -120 passes, and so does -71, but -69 fails.
    if (level[i] < -80) {
      EXPECT_LT(got.level[i], -70) << name << " window " << i;
      continue;
    }
    EXPECT_NEAR(got.level[i], level[i], tolerance_db) << name << " window " << i;
    EXPECT_NEAR(got.bright[i], bright[i], tolerance_db) << name << " window " << i;
  }
}

// The benchmark's heavy patch: three oscillators with sync, sub, noise, the overdrive loop,
// drive, LFO on the cutoff, envelope on the pulse width, output drive, delay and spring.
const dsp::ParamMap kHeavy = {
    {"osc1_wave", 1},   {"osc2_wave", 4},     {"osc3_wave", 2}, {"mix_osc3", 0.6},  {"mix_sub", 0.5},
    {"mix_noise", 0.1}, {"feedback", 0.4},    {"drive", 0.5},   {"resonance", 0.6}, {"mod2_src", 2},
    {"mod2_dst", 3},    {"mod2_amount", 0.2}, {"mod3_src", 4},  {"mod3_dst", 6},    {"mod3_amount", 0.3},
    {"modwheel", 0.5},  {"out_drive", 0.3},   {"delay_on", 1},  {"spring_on", 1},   {"osc2_sync", 1},
    {"voicing", 1}};

// Plays the same two overlapping notes through each patch, then compares eight windows of level
// and brightness and a short stretch of raw samples. The samples catch what the window figures
// cannot, such as a shift in time: one sample of delay in "init" moves the first value by about
// 0.035, far beyond the 0.002 allowed.
TEST(VidezReference, TheVoiceKeepsItsWaveformLevelAndBrightness) {
  struct Case {
    std::string name;
    dsp::ParamMap params;
    std::vector<double> level, bright;
    // Sample 12000 is 250 ms in, while both keys are still held.
    std::vector<float> wave;  // 16 left samples from sample 12000
  };
  // The keys go up at sample 24000, which is where window 5 starts (24000 / 4800), hence the drop
  // from -12.18 to -21.90 dB in "init". The tail of "heavy" stays near -29 dB, so all its windows
  // get the full comparison.
  const Case cases[] = {
      {"init",
       {},
       {-8.23, -9.20, -10.17, -11.11, -12.18, -21.90, -58.99, -95.79},
       {-24.01, -26.55, -25.55, -24.58, -23.58, -23.30, -23.79, -23.30},
       {0.48165f, 0.44671f, 0.40498f, 0.35791f, 0.30711f, 0.25426f, 0.20097f, 0.14872f, 0.09880f, 0.05230f,
        0.01007f, -0.02727f, -0.05930f, -0.08583f, -0.10682f, -0.12239f}},
      {"heavy",
       kHeavy,
       {-12.20, -11.52, -12.06, -11.54, -11.93, -19.22, -27.06, -29.34},
       {-23.52, -24.40, -24.15, -25.01, -25.62, -24.35, -25.09, -25.52},
       {0.11812f, 0.11226f, 0.10716f, 0.10283f, 0.09930f, 0.09657f, 0.09461f, 0.09334f, 0.09265f, 0.09241f,
        0.09251f, 0.09285f, 0.09340f, 0.09418f, 0.09524f, 0.09665f}},
  };
  for (const Case& c : cases) {
    // A new player for each case keeps the tail of one patch out of the next.
    Player p(c.params);
    const Take t = p.play({on(0, 48), on(32, 55), off(24000, 48), off(24000, 55)}, 38400);
    if (printing()) {
      std::printf("%s wave:", c.name.c_str());
      // The second f is printed as a letter, the suffix of a float literal, to match the wave
      // tables above.
      for (std::size_t i = 0; i < 16; ++i) std::printf(" %.5ff,", t.left[12000 + i]);
      std::printf("\n");
    }
    expect_close(c.name, measure(t.left, t.right), c.level, c.bright, 0.2);
    // Guards the indexing below; a new case without samples still gets its level and brightness
    // checked first.
    if (c.wave.size() != 16) {
      ADD_FAILURE() << "no waveform for " << c.name;
      continue;
    }
    for (std::size_t i = 0; i < 16; ++i)
      EXPECT_NEAR(t.left[12000 + i], c.wave[i], 2e-3f) << c.name << " " << i;
  }
}

// Every seventeenth factory preset through its audition phrase.
TEST(VidezReference, PresetsKeepTheirLevelAndBrightness) {
  namespace pr = dsp::videz::presets;
  // Row k belongs to the preset at index 17 * k, so the nine rows stand for presets 0, 17 and so
  // on up to 136. Inserting, removing or reordering presets can put other sounds against these
  // rows.
  const std::vector<std::vector<double>> level = {
      {-21.19, -21.68, -21.77, -21.17, -23.88, -19.53, -20.01, -19.75, -18.81, -21.42},
      {-19.19, -20.06, -19.89, -19.38, -22.08, -18.16, -18.47, -18.13, -17.56, -20.41},
      {-20.95, -22.19, -21.24, -23.20, -23.21, -21.55, -20.64, -20.56, -21.32, -21.30},
      {-16.56, -17.36, -17.95, -18.87, -33.90, -57.45, -82.52, -19.70, -16.83, -17.79},
      {-34.25, -26.75, -22.57, -20.15, -19.31, -17.84, -16.81, -17.21, -17.19, -17.06},
      {-23.60, -23.17, -23.26, -30.45, -95.46, -20.81, -20.88, -21.64, -28.06, -91.77},
      {-19.04, -18.88, -18.80, -18.78, -18.78, -19.10, -18.89, -18.82, -19.00, -19.00},
      {-34.39, -34.43, -34.14, -35.00, -35.37, -34.17, -35.33, -34.53, -33.83, -32.78},
      {-18.19, -32.10, -20.84, -26.04, -34.41, -21.66, -33.30, -24.51, -30.49, -38.36}};
  // Same rows and windows as the level table.
  const std::vector<std::vector<double>> bright = {
      {-33.63, -37.60, -29.65, -33.60, -36.17, -26.42, -31.09, -27.56, -31.28, -32.75},
      {-31.65, -30.86, -29.24, -30.26, -32.21, -26.28, -28.05, -27.12, -29.23, -29.84},
      {-10.29, -13.58, -12.86, -13.40, -5.76, -8.76, -11.65, -13.25, -6.43, -9.96},
      {-19.30, -21.62, -22.01, -22.84, -25.17, -24.60, -20.46, -18.13, -19.64, -21.37},
      {-24.71, -24.88, -23.37, -22.71, -22.89, -22.30, -21.71, -21.80, -21.90, -21.82},
      {-19.78, -23.04, -22.74, -27.22, -29.79, -20.35, -24.31, -24.70, -28.49, -30.42},
      {-16.69, -20.08, -20.98, -21.21, -15.84, -16.58, -18.36, -18.78, -13.51, -16.82},
      {-22.63, -23.93, -21.05, -19.02, -16.29, -13.01, -10.46, -7.27, -4.06, -1.04},
      {-30.63, -37.40, -30.11, -33.75, -33.60, -23.40, -29.00, -21.79, -25.93, -27.20}};
  const auto& all = pr::all();
  std::size_t k = 0;
  for (std::size_t i = 0; i < all.size(); i += 17, ++k) {
    const pr::Preset& p = all[i];
    auto phrase = dsp::videz::patch::audition_phrase(p.params, p.category, std::nullopt);
    for (auto& n : phrase) n.velocity = 90;
    // One second at 48 kHz gives the ten windows each row holds.
    const auto out = dsp::videz::patch::render(p.params, phrase, 48000, 120, 1.0);
    const Figures f = measure(out.left, out.right);
    // With 154 or more presets the loop would reach a tenth pick, index 153, that has no row. It
    // is then reported, with its figures if printing is on, instead of reading past the tables.
    if (k >= level.size()) {
      if (printing()) print(p.name, f);
      ADD_FAILURE() << "no figures for " << p.name;
      continue;
    }
    // The tolerance is a little wider than the 0.2 dB of the test above. In row 3, window 6 is
    // recorded at -82.52 dB and so only has to stay quiet.
    expect_close(p.name, f, level[k], bright[k], 0.3);
  }
}

}  // namespace
