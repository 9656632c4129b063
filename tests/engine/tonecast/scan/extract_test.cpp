// Taking a position out of the mix: the beam's unit gain, the overlap-add's exact identity,
// the isolation's paths and what it measures, and picking a candidate's regions.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "engine/tonecast/scan/beam.h"
#include "engine/tonecast/scan/isolate.h"
#include "engine/tonecast/scan/pick.h"
#include "tests/engine/tonecast/scan/song_fixture.h"

namespace {

using namespace tonecast;
constexpr float k_extract_pi = float(std::numbers::pi);

std::vector<float> noise(std::size_t n, std::uint32_t seed, float sd) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0, sd);
  std::vector<float> x(n);
  for (float& v : x) v = g(rng);
  return x;
}

double power(std::span<const float> x, std::size_t from, std::size_t to) {
  double s = 0;
  for (std::size_t i = from; i < to; ++i) s += double(x[i]) * x[i];
  return s / double(to - from);
}

TEST(StereoBeam, OverlapAddIsExactAndTheBeamPassesItsAngle) {
  const auto l = noise(48000, 1, 0.2f), r = noise(48000, 2, 0.2f);
  const auto same = stereo::apply(
      l, r, 2048, [](const std::complex<float>* a, const std::complex<float>*, std::complex<float>* out) {
        std::copy(a, a + 1025, out);
      });
  ASSERT_EQ(same.size(), l.size());
  for (std::size_t i = 0; i < l.size(); i += 997) EXPECT_NEAR(same[i], l[i], 1e-4);
  const std::vector<float> tiny = {0.2f, 0.4f};
  EXPECT_EQ(stereo::apply(tiny, tiny, 2048, stereo::plain_beam(stereo::beam(tiny, tiny, false, 48000, 0))),
            (std::vector<float>{0.2f, 0.4f}));

  // Mono at the centre comes out as √2 · x whatever the nulls chose.
  const auto b = stereo::beam(l, l, false, 48000, k_extract_pi / 4);
  const auto y = stereo::apply(l, l, b.fft_len, stereo::plain_beam(b));
  EXPECT_NEAR(power(y, 4096, 40000) / power(l, 4096, 40000), 2.0, 0.02);
  // A masked beam with floor 1 is the plain beam.
  const auto m = stereo::apply(l, l, b.fft_len, stereo::masked_beam(b, 0.26f, 1.0f));
  for (std::size_t i = 5000; i < 40000; i += 4001) EXPECT_NEAR(m[i], y[i], 1e-4);
}

TEST(Isolation, ShortPathMonoExposedAndDrums) {
  const auto x = noise(8191, 3, 0.1f);
  const auto s = isolate::isolate(x, x, false, isolate::Option::Auto, 48000);
  EXPECT_EQ(s.mode, "none");
  EXPECT_EQ(s.active.size(), 8191u / 512 + 1);
  EXPECT_FLOAT_EQ(s.confidence, 1.0f);

  // A clean steady mono line: exposed, unfiltered, trusted everywhere.
  scan_fixture::Plan p;
  p.seconds = 6;
  p.guitar_from = 0;
  p.guitar_to = 6;
  p.bass = p.drums = false;
  auto g = scan_fixture::render(p).guitar;
  const auto e = isolate::isolate(g, g, false, isolate::Option::Auto, 48000);
  EXPECT_EQ(e.mode, "exposed") << e.confidence;
  EXPECT_GE(e.confidence, 0.9f);
  EXPECT_FLOAT_EQ(e.trust[5], 1.0f);
  EXPECT_EQ(e.active.size(), g.size() / 512 + 1);
  EXPECT_FALSE(e.active[0]);

  // Silence: nothing usable, and the note says so.
  const std::vector<float> quiet(48000, 0.0f);
  const auto q = isolate::isolate(quiet, quiet, true, isolate::Option::Auto, 48000);
  EXPECT_FLOAT_EQ(q.seconds, 0.0f);
  ASSERT_FALSE(q.notes.empty());
  EXPECT_EQ(q.notes.back(), "Only 0.0 s of usable bass; a longer section gives a steadier result.");
}

TEST(Isolation, TheLowestBinCountsInTheLowestBand) {
  // A steady tone on bin 1 (23.4 Hz) under loud noise: not exposed, and the 25 Hz band is
  // trusted from that bin's harmonic share.
  std::vector<float> x = noise(4 * 48000, 4, 1.0f);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] += 0.5f * std::sin(2 * k_extract_pi * 48000.0f / 2048.0f * float(i) / 48000.0f);
  const auto b = isolate::isolate(x, x, true, isolate::Option::Auto, 48000);
  EXPECT_NE(b.mode, "exposed");
  EXPECT_GT(b.trust[0], 0.9f);
}

TEST(Isolation, BeamAndMaskRaiseTheGuitarOverTheRest) {
  scan_fixture::Plan p;
  p.seconds = 12;
  p.guitar_from = 0;
  p.guitar_to = 12;
  const auto song = scan_fixture::render(p);
  scan_fixture::Plan rest_plan = p;
  rest_plan.guitar = false;
  const auto rest = scan_fixture::render(rest_plan);
  // The guitar-to-rest ratio of the plain mid against the extraction: run the same
  // extraction over the guitar alone and over the rest alone (the operations are linear in
  // the input once the beam is fixed, the mask aside), and compare.
  const float angle = scan_fixture::angle_of(p.guitar_pan);
  const auto b = stereo::beam(song.left, song.right, false, song.rate, angle);
  std::vector<float> gl(song.guitar.size()), gr(song.guitar.size());
  for (std::size_t i = 0; i < gl.size(); ++i) {
    gl[i] = std::cos(angle) * song.guitar[i];
    gr[i] = std::sin(angle) * song.guitar[i];
  }
  const auto yg = stereo::apply(gl, gr, b.fft_len, stereo::plain_beam(b));
  const auto yr = stereo::apply(rest.left, rest.right, b.fft_len, stereo::plain_beam(b));
  std::vector<float> mg(gl.size()), mr(gl.size());
  for (std::size_t i = 0; i < mg.size(); ++i) {
    mg[i] = 0.5f * (gl[i] + gr[i]);
    mr[i] = 0.5f * (rest.left[i] + rest.right[i]);
  }
  const std::size_t a = 8192, e = song.guitar.size() - 8192;
  const double before = 10 * std::log10(power(mg, a, e) / power(mr, a, e));
  const double after = 10 * std::log10(power(yg, a, e) / power(yr, a, e));
  EXPECT_GT(after - before, 10.0) << before << " → " << after;

  const auto x = song::extract_with(song.left, song.right, false, {}, song.rate, angle);
  EXPECT_EQ(x.isolated.signal.size(), song.left.size());
  EXPECT_NE(x.isolated.mode.find("left"), std::string::npos) << x.isolated.mode;
  for (const auto& n : x.isolated.notes) EXPECT_NE(n.rfind("Taken from", 0), 0u);
}

song::ScanResult result_with(std::vector<std::pair<double, double>> spans, std::vector<float> conf) {
  song::ScanResult r;
  song::Candidate a, b;
  a.id = "A";
  a.character = "bright riff";
  b.id = "B";
  b.character = "chords";
  for (std::size_t i = 0; i < spans.size(); ++i) {
    song::Stretch s;
    s.start = spans[i].first;
    s.end = spans[i].second;
    s.confidence = conf[i];
    s.angle = 0.3f;
    s.per_second.assign(std::size_t(s.end - s.start), 0.5f);
    r.stretches.push_back(s);
    a.stretches.push_back(i);
  }
  r.candidates = {a, b};
  return r;
}

TEST(CandidatePick, IdsWindowsAndLimits) {
  auto one = result_with({{0, 60}}, {0.8f});
  one.stretches[0].per_second[30] = 1.0f;  // the best 14-second window holds second 30; the later wins ties
  const auto p = song::pick(one, " a ", 14, 40);
  ASSERT_TRUE(p.ok());
  ASSERT_EQ(p->size(), 1u);
  EXPECT_DOUBLE_EQ((*p)[0].start, 30.0);
  EXPECT_DOUBLE_EQ((*p)[0].end, 44.0);
  const auto none = song::pick(one, "Z", 14, 40);
  ASSERT_FALSE(none.ok());
  // The ids alone, whatever the candidates' characters; the id asked for as given.
  EXPECT_EQ(none.error(), "no candidate 'Z' in the last scan (it has: A, B)");
  EXPECT_EQ(song::pick(one, " z ", 14, 40).error(), "no candidate ' z ' in the last scan (it has: A, B)");
  EXPECT_FALSE(song::pick(one, "B", 14, 40).ok());

  // Ten-second stretches: after the first, only those at 0.6 × the best confidence.
  const auto four =
      result_with({{0, 10}, {20, 30}, {40, 50}, {60, 70}, {80, 90}}, {0.9f, 0.5f, 0.6f, 0.8f, 0.0f});
  const auto q = song::pick(four, "A", 14, 40);
  ASSERT_TRUE(q.ok());
  ASSERT_EQ(q->size(), 3u);
  EXPECT_DOUBLE_EQ((*q)[1].start, 60.0);
  EXPECT_DOUBLE_EQ((*q)[2].start, 40.0);
  const auto low = result_with({{0, 10}}, {0.0f});
  EXPECT_FLOAT_EQ(song::pick(low, "A", 14, 40)->front().weight, 0.05f);
}

TEST(CaptureInput, RegionsAreCheckedCutAndIsolatedAt48k) {
  scan_fixture::Plan p;
  p.seconds = 6;
  const auto s = scan_fixture::render(p);
  const auto angle = scan_fixture::angle_of(p.guitar_pan);
  EXPECT_EQ(song::capture_input_with(s.left, s.right, false, {}, std::nullopt, 48000, "r", "s", {}).error(),
            "nothing to capture from");
  const auto bad = song::capture_input_with(s.left, s.right, false, {{1.0, 1.9, angle, 0}}, std::nullopt,
                                            48000, "r", "s", {});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "the region 1.00-1.90 s is outside the audio or shorter than a second");
  const auto ok =
      song::capture_input_with(s.left, s.right, false, {{0.5, 3.0, angle, 0.7f}, {3.0, 5.5, angle, 0.2f}},
                               std::vector<float>(1000, 0.1f), 48000, "Rig", "Song", {});
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->section.size(), std::size_t(2.5 * 48000));
  EXPECT_EQ(ok->second_section, ok->section);
  ASSERT_EQ(ok->parts.size(), 1u);
  EXPECT_FLOAT_EQ(ok->parts[0].weight, 0.2f);
  EXPECT_FLOAT_EQ(ok->first_weight, 0.7f);
  EXPECT_EQ(ok->isolation, isolate::Option::None);
  EXPECT_EQ(ok->di->size(), 1000u);
}

}  // namespace
