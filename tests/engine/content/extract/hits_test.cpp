/*
 * Checks the path from separated drum stems to measured hits against a loop whose stroke times are
 * known. Onset detection runs first on mono mixdowns of the stems, then the rule that decides
 * where a hit ends is tried on synthetic bursts, and last find_hits runs on the stereo stems and
 * the mix. The tests on real drums share one loop, built on first use and never changed. An
 * environment variable makes find_hits also write its result as JSON, so each test that sets it
 * clears it again.
 */
#include "engine/content/extract/hits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "engine/content/extract/onset.h"
#include "engine/content/extract/slice.h"
#include "tests/engine/content/extract/drum_loop.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ex = content::extract;

// Keeps the order of the stems, because the detector's result is indexed by class and the classes
// follow that order.
std::vector<std::vector<float>> monos(const extract_test::Loop& loop) {
  std::vector<std::vector<float>> out;
  for (const auto& s : loop.stems) out.push_back(ex::hits::mono(s));
  return out;
}

const extract_test::Loop& four_bars() {
  // Built once, on the first call. Four bars give 8 kicks, 8 snares and 16 hats, in 4 * 88200 +
  // 44100 = 396900 samples, or 9 s.
  static const extract_test::Loop loop = extract_test::make_loop(4);
  return loop;
}

TEST(DrumOnsets, FindsEveryStrokeOfTheLoopWithin5Ms) {
  const auto& loop = four_bars();
  const auto found = ex::onset::detect(monos(loop), ex::hits::mono(loop.mix));
  // Eight stems go in, but there are six classes of onsets, as in loop.onsets.
  ASSERT_EQ(found.size(), 6u);
  for (int cls : {extract_test::kick, extract_test::snare, extract_test::hat}) {
    const auto& want = loop.onsets[cls];
    // A fatal check, since the loop below reads found[cls][i] for each wanted stroke.
    ASSERT_EQ(found[cls].size(), want.size()) << "class " << cls;
    // 220 samples are just under 5 ms at 44.1 kHz. The positions are cast to a signed type first,
    // because an early onset would wrap around in an unsigned subtraction.
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_LE(std::abs(static_cast<long>(found[cls][i]) - static_cast<long>(want[i])), 220L)
          << "class " << cls << " stroke " << i;
  }
  for (int cls : {2, 4, 5}) EXPECT_TRUE(found[cls].empty()) << cls;
}

TEST(DrumOnsets, ShortOrSilentStemsHaveNone) {
  // Even a full-scale click gives no onset in a stem of only 1919 samples.
  std::vector<std::vector<float>> stems(8, std::vector<float>(1919, 0.0f));
  stems[0][100] = 1.0f;
  EXPECT_TRUE(ex::onset::detect(stems, stems[0])[0].empty());
  std::vector<std::vector<float>> silent(8, std::vector<float>(44100, 0.0f));
  for (const auto& list : ex::onset::detect(silent, silent[0])) EXPECT_TRUE(list.empty());
  EXPECT_EQ(ex::onset::class_bins(0), (std::pair<std::size_t, std::size_t>{1, 5}));
  EXPECT_EQ(ex::onset::class_bins(3), (std::pair<std::size_t, std::size_t>{139, 418}));
  // Near the end the refinement keeps the start of its window with sharpness 1.
  EXPECT_EQ(ex::onset::refine_sharp(std::vector<float>(800, 0.1f), 10, 88),
            (std::pair<uint64_t, float>{768, 1.0f}));
  // An empty signal gives position 0 and sharpness 1, with nothing read.
  EXPECT_EQ(ex::onset::refine_sharp({}, 0, 88), (std::pair<uint64_t, float>{0, 1.0f}));
}

// A noise burst decaying from `at` over `ms` milliseconds, in a signal of n samples.
std::vector<float> burst(std::size_t n, std::size_t at, double ms, float level = 0.5f) {
  std::vector<float> x(n, 0.0f);
  // A fixed seed makes the noise the same on every run, so the limits checked on it cannot
  // flicker.
  uint32_t r = 1;
  for (std::size_t i = at; i < n; ++i) {
    r = r * 1664525u + 1013904223u;
    // The level falls to 1/e every ms * 44.1 samples: 441 samples for 10 ms.
    const double env = std::exp(-static_cast<double>(i - at) / (ms * 44.1));
    // The upper 24 bits divided by 2^23 lie in [0, 2), so the noise lies in [-1, 1) before
    // scaling.
    x[i] = static_cast<float>(level * env * ((r >> 8) / 8388608.0 - 1.0));
  }
  return x;
}

TEST(HitEnds, EndsWhereTheHitFallsQuietOrAtTheLimit) {
  const auto x = burst(44100, 1000, 10);
  const auto [end, died] = ex::slice::plan_end(x, 1000, 44100, 0.0f);
  EXPECT_TRUE(died);
  // Ends lie on a grid of 220 samples counted from the onset, not from the start of the signal.
  EXPECT_EQ((end - 1000) % 220, 0u);
  EXPECT_GT(end, 1000u + 880);
  // 60 dB is a factor of 1000, or 6.9 time constants: about 3050 samples here, so 6000 leaves
  // ample room.
  EXPECT_LT(end, 1000u + 6000);  // 60 dB down after about 70 ms
  // Never quiet within the limit: the limit.
  EXPECT_EQ(ex::slice::plan_end(burst(44100, 0, 2000), 0, 20000, 0.0f),
            (std::pair<uint64_t, bool>{20000, false}));
  // Too close to the end.
  EXPECT_EQ(ex::slice::plan_end(x, 1000, 1200, 0.0f), (std::pair<uint64_t, bool>{1200, false}));
  // The floor is the 15th percentile of the non-silent 10 ms levels; silence has none.
  EXPECT_EQ(ex::slice::floor_at(std::vector<float>(44100, 0.0f), 20000), 0.0f);
  // With a constant signal all the 10 ms levels are alike, so any percentile of them is the
  // signal's own level.
  EXPECT_NEAR(ex::slice::floor_at(std::vector<float>(44100, 0.25f), 20000), 0.25f, 1e-6);
}

TEST(Hits, MeasuresAndScoresTheStrokesOfTheLoop) {
  test_support::TempDir dir("hit-dump");
  // The variable is read when find_hits runs, so it is set just before the call and cleared before
  // the first check can fail.
  setenv("BREAKER_EXTRACT_DUMP", (dir / "hits.json").c_str(), 1);
  const auto& loop = four_bars();
  const auto hits = ex::hits::find_hits(loop.stems, loop.mix);
  unsetenv("BREAKER_EXTRACT_DUMP");
  std::array<std::size_t, 6> per{};
  for (const auto& h : hits) ++per[h.cls];
  EXPECT_EQ(per[0], loop.onsets[0].size());
  EXPECT_EQ(per[1], loop.onsets[1].size());
  EXPECT_EQ(per[3], loop.onsets[3].size());
  std::array<double, 6> top{-1e9, -1e9, -1e9, -1e9, -1e9, -1e9};
  for (const auto& h : hits) top[h.cls] = std::max(top[h.cls], h.peak_db);
  std::size_t previous_class = 0;
  for (const auto& h : hits) {
    EXPECT_GE(h.cls, previous_class);  // class by class
    previous_class = h.cls;
    EXPECT_GE(h.fade_in, 8u);
    EXPECT_GE(h.score, 0.0);
    EXPECT_LE(h.score, 1.0);
    EXPECT_GT(h.share, 0.3);  // true stems: each holds most of the mix in its own spectrum
    // The tail decides the fade-out. A hit that died out gets 441 to 3528 samples (10 to 80 ms);
    // one that was cut short gets about 4 to 12 ms.
    if (h.tail == 1.0) {
      EXPECT_GE(h.fade_out, 441u);
      EXPECT_LE(h.fade_out, 3528u);
    } else {
      EXPECT_GE(h.fade_out, 176u);
      EXPECT_LE(h.fade_out, 529u);
    }
    // The threshold is strict: an iso_db of exactly 25 leaves from_mix false.
    EXPECT_EQ(h.from_mix, h.iso_db > 25);
  }
  // The gated one-shots die out inside their slices: tail 1 and the long fade-out.
  for (const auto& h : hits) {
    EXPECT_EQ(h.tail, 1.0) << h.cls << " at " << h.start;
    EXPECT_GE(h.fade_out, 441u);
  }
  // The dump holds the same hits with the keys in order.
  std::ifstream f(dir / "hits.json");
  const std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text, ex::hits::hits_json(hits));
  // ordered_json keeps the keys as they stand in the file; plain json would sort them and hide a
  // change of order.
  const auto dump = nlohmann::ordered_json::parse(text);
  ASSERT_EQ(dump.size(), hits.size());
  std::vector<std::string> keys;
  for (const auto& [k, v] : dump[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"class", "start", "len", "peak_db", "share", "tail", "decay_s",
                                            "score", "bleed_db", "iso_db", "from_mix"}));
  EXPECT_EQ(ex::hits::hits_json({}), "[]");
}

TEST(Hits, DumpToAMissingFolderStillGivesTheHits) {
  // The dump is a side product: a path that cannot be opened must not cost the caller the hits.
  setenv("BREAKER_EXTRACT_DUMP", "/nonexistent-folder/hits.json", 1);
  const auto& loop = four_bars();
  EXPECT_FALSE(ex::hits::find_hits(loop.stems, loop.mix).empty());
  unsetenv("BREAKER_EXTRACT_DUMP");
}

}  // namespace
