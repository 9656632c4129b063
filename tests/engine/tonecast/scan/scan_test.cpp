// The whole-song scan on songs rendered here: the stereo picture, following a position, the
// stretches where the guitar plays, the cut at a planted tone change, the grouping rules, the
// words, and the scan's failures (too short, cancelled, nothing there).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/tonecast/scan/song.h"
#include "engine/tonecast/scan/stereo.h"
#include "tests/engine/tonecast/scan/song_fixture.h"

namespace {

using namespace tonecast;
constexpr float k_scan_pi = float(std::numbers::pi);

// Runs a scan that is expected to succeed and hands back its result. A caller that passes stages
// also gets the stage names in the order they were reported.
song::ScanResult scan_ok(const scan_fixture::Song& s, bool bass, std::vector<std::string>* stages = nullptr) {
  std::atomic<bool> cancel{false};
  song::ScanInput in{s.left, s.right, s.rate, bass};
  auto r = song::scan(
      in,
      [stages](std::string_view st, float) {
        if (stages) stages->emplace_back(st);
      },
      cancel);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
  // stand in a function that returns one. After a failure the caller gets an empty result, so it
  // must check for content before indexing.
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r.value()) : song::ScanResult{};
}

TEST(StereoField, MonoSongIsOneCentrePosition) {
  scan_fixture::Plan p;
  p.seconds = 8;
  p.guitar_pan = 0;
  auto s = scan_fixture::render(p);
  // Copying the left channel over the right removes every difference between the two, whatever the
  // fixture placed off centre.
  s.right = s.left;
  std::atomic<bool> cancel{false};
  const auto f = stereo::Field::analyse(s.left, s.right, false, cancel, s.rate);
  EXPECT_EQ(f.fft_len, 2048u);
  // Only whole windows of 2048 samples count, one every 1024. For 384000 samples that is 373 + 1 =
  // 374 frames.
  EXPECT_EQ(f.frames, (s.left.size() - 2048) / 1024 + 1);
  const auto pos = stereo::positions(f);
  ASSERT_EQ(pos.size(), 1u);
  // An angle has the gains cos on the left and sin on the right, so equal channels give π/4, the
  // middle of the range from 0 (hard left) to π/2 (hard right).
  EXPECT_NEAR(pos[0].angle, k_scan_pi / 4, 0.01);
  EXPECT_GT(pos[0].share, 0.95f);
}

TEST(StereoField, RenderedMixHoldsTheGuitarAndTheCentre) {
  scan_fixture::Plan p;
  p.seconds = 12;
  p.guitar_from = 0.5;
  p.guitar_to = 12;
  const auto s = scan_fixture::render(p);
  std::atomic<bool> cancel{false};
  const auto f = stereo::Field::analyse(s.left, s.right, false, cancel, s.rate);
  const auto pos = stereo::positions(f);
  const float want = scan_fixture::angle_of(p.guitar_pan);
  bool guitar = false, centre = false;
  for (const auto& q : pos) {
    // One match within 0.05 rad is enough for each flag; further positions in the list do no harm.
    guitar |= std::fabs(q.angle - want) < 0.05f;
    centre |= std::fabs(q.angle - k_scan_pi / 4) < 0.05f;
  }
  EXPECT_TRUE(guitar) << pos.size();
  EXPECT_TRUE(centre);
  // A short input has no frames and reads as the centre.
  const std::vector<float> tiny(1000, 0.1f);
  // 1000 samples are fewer than one window of 2048. The frame count must come out as zero, and
  // positions must still return one entry so that callers have something to read.
  const auto none = stereo::Field::analyse(tiny, tiny, false, cancel, 48000);
  EXPECT_EQ(none.frames, 0u);
  ASSERT_EQ(stereo::positions(none).size(), 1u);
}

TEST(StereoField, WeightsDefaultOnSilenceAndPassTheTarget) {
  const std::vector<stereo::Cov> zero(40, stereo::Cov{});
  const float th = 0.4f;
  const auto w = stereo::weights(zero, 10, 23.4375f, th);
  for (const auto& [l, r] : w.bins) {
    // Silence gives nothing to cancel, so the weights fall back to the target's own direction.
    // Since cos² + sin² = 1, a source at that angle passes with unit gain.
    EXPECT_FLOAT_EQ(l, std::cos(th));
    EXPECT_FLOAT_EQ(r, std::sin(th));
  }
  // The null lies at a right angle to the target and is given on the pan scale, where 0 maps to -1
  // and π/2 to 1. For 0.4 rad that is 2 · 1.9708 / 1.5708 - 1 = 1.509, so a null may lie outside
  // -1 to 1.
  for (const auto& [c, n] : w.nulls) EXPECT_NEAR(n, 2 * (th + k_scan_pi / 2) / (k_scan_pi / 2) - 1, 1e-5);
  // A hard-left source beside a centred one: the beam at 0 cancels the centre.
  std::vector<stereo::Cov> cov(40);
  // The centred source adds 4 to both channel powers and to their product; the left one adds 1 to
  // the left power alone. With the left weight held at 1, the output power 5 + 8r + 4r² is
  // smallest at r = -1, which cancels the centre and leaves the left source's power of 1.
  for (auto& c : cov) c = {1.0 + 4.0, 4.0, 4.0};
  const auto b = stereo::weights(cov, 10, 23.4375f, 0.0f);
  for (const auto& [c, n] : b.nulls) EXPECT_NEAR(n, 0.0f, 0.07f);
  for (const auto& [l, r] : b.bins) EXPECT_NEAR(l * 1.0f + r * 0.0f, 1.0f, 1e-4);  // unit gain at 0
}

TEST(FollowingAPosition, ActivityBridgesGapsAndDropsShortBursts) {
  const float fps = 10;
  const auto run = [&](std::vector<float> own) {
    // No percussion and constant energy, so that own alone decides which frames are active.
    std::vector<float> perc(own.size(), 0.0f), energy(own.size(), 1.0f);
    return song::scan_stage::activity(own, perc, energy, fps);
  };
  std::vector<float> x(200, 0.0f);
  // At 10 frames per second these two runs span 2 to 6 s and 7 to 11 s.
  for (int i = 20; i < 60; ++i) x[i] = 1;
  for (int i = 70; i < 110; ++i) x[i] = 1;   // a 1 s gap between: bridged
  for (int i = 150; i < 160; ++i) x[i] = 1;  // a 1 s burst (1.6 s once smoothed): dropped
  // Frame 65 lies in the bridged gap, frame 155 in the dropped burst and frame 5 in the silence
  // before the first run, which has no activity ahead of it to bridge from.
  const auto a = run(x);
  EXPECT_TRUE(a[65]);
  EXPECT_FALSE(a[155]);
  EXPECT_FALSE(a[5]);  // the gap at the very start stays
}

TEST(WholeSongScan, FindsTheGuitarWhereItPlays) {
  scan_fixture::Plan p;
  p.seconds = 40;
  p.guitar_from = 4;
  p.guitar_to = 30;
  const auto s = scan_fixture::render(p);
  std::vector<std::string> stages;
  const auto r = scan_ok(s, false, &stages);
  ASSERT_FALSE(stages.empty());
  EXPECT_EQ(stages.front(), "reading the stereo picture");
  EXPECT_EQ(stages.back(), "done");
  // Presence has one value per second of the song, so its index is a time in seconds.
  EXPECT_EQ(r.presence.size(), 40u);
  ASSERT_FALSE(r.candidates.empty());
  const float pan = p.guitar_pan;
  // Start values that cannot pass: if no stretch lies near the guitar's pan, first stays at 1e9
  // and the check against 4 s fails.
  double first = 1e9, last = 0;
  for (const auto& st : r.stretches)
    if (std::fabs(st.pan - pan) < 0.1f) {
      first = std::min(first, st.start);
      last = std::max(last, st.end);
    }
  EXPECT_NEAR(first, 4.0, 1.0);
  EXPECT_NEAR(last, 30.0, 1.0);
  EXPECT_NEAR(r.candidates[0].pan, pan, 0.1);
  EXPECT_EQ(r.candidates[0].id, "A");
  EXPECT_NE(r.candidates[0].name.find("Rig A: "), std::string::npos);
  // Where the guitar is silent, nothing is present.
  EXPECT_EQ(r.presence[36], 0.0f);
  // Second 15 lies well inside the guitar's 4 to 30 s, as second 36 above lies well outside it.
  EXPECT_GT(r.presence[15], 0.5f);
}

TEST(WholeSongScan, CutsAtAPlantedToneChange) {
  scan_fixture::Plan p;
  p.seconds = 40;
  p.guitar_from = 3;
  p.guitar_to = 37;
  p.change_at = 20;
  // Captures the plan by reference, so each call renders the song with the value change_at has at
  // that moment. It follows the guitar's known angle directly, which keeps the search for
  // positions out of the result.
  const auto cut_near_change = [&p] {
    const auto s = scan_fixture::render(p);
    std::atomic<bool> cancel{false};
    const auto f = stereo::Field::analyse(s.left, s.right, false, cancel, s.rate);
    auto track = song::follow(f, {scan_fixture::angle_of(p.guitar_pan), 0.5f, 0}, false, cancel);
    EXPECT_TRUE(track);
    // Segment starts are frame numbers; dividing by frames per second turns them into seconds. A
    // hop of 1024 at 48000 Hz would give 46.875.
    const float fps = f.rate / float(f.hop);
    const auto segs = song::segment({*track}, song::band_range(false), false, fps);
    bool cut = false;
    // Starts at 1 because the first segment begins where the material does, which is not a cut. A
    // start between 17.5 and 22.5 s counts as the planted change.
    for (std::size_t i = 1; i < segs.size(); ++i) cut |= std::fabs(double(segs[i].start) / fps - 20.0) < 2.5;
    return cut;
  };
  EXPECT_TRUE(cut_near_change());
  // A change far past the song's end never happens. The same song must then show no cut there,
  // which proves that the first result came from the tone and not from the playing or the segment
  // length.
  p.change_at = 1e9;
  EXPECT_FALSE(cut_near_change());
}

TEST(WholeSongScan, RefinedCutTiesGoToTheLaterFrame) {
  // A track whose tone never moves: every refined frame scores alike.
  const song::BandRange range = song::band_range(false);
  const std::size_t frames = 400;
  song::Track t;
  // The levels are one flat array with range.count values for each frame, so its size must be the
  // product of the two.
  t.band_levels.assign(frames * range.count, 1e-3f);
  t.band_ownership.assign(frames * range.count, 1.0f);
  t.own_harmonic.assign(frames, 1e-3f);
  t.density.assign(frames, {1, 1, 1, 1});
  t.active.assign(frames, 1);
  // Frames 100, 108, … 140 are tried in steps of 8, with the end included. All score the same, so
  // the last one wins.
  EXPECT_EQ(song::scan_stage::refine_change(t, range, 100, 140, 8, 50, false, 7), 140u);
  // With the end at 139 the frame 140 is out of reach, and the last one tried is 100 + 4 · 8 =
  // 132.
  EXPECT_EQ(song::scan_stage::refine_change(t, range, 100, 139, 8, 50, false, 7), 132u);
  // The start lies past the end, so nothing is scored and the fallback given as the last argument
  // comes back.
  EXPECT_EQ(song::scan_stage::refine_change(t, range, 141, 140, 8, 50, false, 7), 7u);  // no frame
  const std::vector<float> scores = song::scan_stage::change_scores({100, 200, 300}, t, range, 50, false);
  ASSERT_EQ(scores.size(), 3u);
  // Each frame asked for gets one score, and with the same tone on both sides of it the distance
  // is zero.
  for (const float d : scores) EXPECT_NEAR(d, 0.0f, 1e-5f);
}

TEST(WholeSongScan, FailsOnShortAndCancelledAndFindsNothingInSilence) {
  std::atomic<bool> cancel{false};
  std::vector<std::string> stages;
  const auto sink = [&stages](std::string_view st, float) { stages.emplace_back(st); };
  const std::vector<float> short_audio(std::size_t(2.9 * 48000), 0.1f);
  const auto r = song::scan({short_audio, short_audio, 48000, false}, sink, cancel);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "too short to scan (under 3 s); use tonecast_capture on the section instead");
  // The length is checked before the first progress report, so a refused song never shows a stage.
  EXPECT_TRUE(stages.empty());

  const std::vector<float> silence(10 * 48000, 0.0f);
  // Silence is a valid input: the scan succeeds with no candidates and explains itself in a note.
  // Callers therefore must not take ok to mean that something was found.
  const auto quiet = song::scan({silence, silence, 48000, true}, sink, cancel);
  ASSERT_TRUE(quiet.ok());
  EXPECT_TRUE(quiet->candidates.empty());
  ASSERT_EQ(quiet->notes.size(), 1u);
  // rfind from position 0 can match only at the very start, so this is a prefix test that leaves
  // the rest of the note free.
  EXPECT_EQ(quiet->notes[0].rfind("No bass found that stands apart", 0), 0u);
  EXPECT_EQ(quiet->presence.size(), 10u);

  scan_fixture::Plan p;
  p.seconds = 12;
  const auto s = scan_fixture::render(p);
  std::atomic<bool> stop{false};
  const auto cancelled = song::scan(
      {s.left, s.right, s.rate, false},
      [&stop](std::string_view st, float) {
        // The flag is raised from inside the progress callback, once the scan is under way. This
        // shows that the scan reads it again between its stages and not only on entry.
        if (st == "following each position") stop = true;
      },
      stop);
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error(), "cancelled");
}

// Builds a stretch whose fields agree with each other: pan and position come from the angle, and
// the end from the start plus the usable time. The curve is flat and the same for all, so
// stretches differ in tone only through density, where 9 reads as clean and 4 as high gain.
song::Stretch stretch_at(float angle, double start, float usable, float density) {
  song::Stretch s;
  s.angle = angle;
  s.pan = song::pan_of(angle);
  s.position = song::pan_word(s.pan);
  s.start = start;
  s.end = start + usable;
  s.usable_seconds = usable;
  s.confidence = 0.6f;
  s.likeness = 0.8f;
  s.purity = 0.6f;
  s.tone.curve.assign(41, -10.0f);
  s.tone.density = {density, density, density, density};
  return s;
}

TEST(Grouping, AnglesToneAndTheEightCandidateLimit) {
  // 0.04 rad apart is still one position, while 0.06 rad apart, as in the second pair below, makes
  // two candidates even though the tone is the same.
  std::vector<song::Stretch> near = {stretch_at(0.5f, 10, 10, 9), stretch_at(0.54f, 0, 10, 9)};
  const auto merged = song::scan_stage::group(near, false);
  ASSERT_EQ(merged.size(), 1u);
  // The members are indices into the list passed in. Index 1 starts at 0 s and index 0 at 10 s,
  // hence the order 1, 0.
  EXPECT_EQ(merged[0].stretches, (std::vector<std::size_t>{1, 0}));  // time order
  std::vector<song::Stretch> apart = {stretch_at(0.5f, 0, 10, 9), stretch_at(0.56f, 10, 10, 9)};
  EXPECT_EQ(song::scan_stage::group(apart, false).size(), 2u);

  // Nine positions 0.1 rad apart, too far to merge, with 10 to 18 s of material. Only the first
  // has as little as 10 s, so it is clear which one the limit of eight must drop.
  std::vector<song::Stretch> nine;
  for (int i = 0; i < 9; ++i)
    nine.push_back(stretch_at(0.1f + 0.1f * float(i), i * 12.0, 10.0f + float(i), 9));
  const auto c = song::scan_stage::group(nine, false);
  ASSERT_EQ(c.size(), 8u);
  EXPECT_EQ(c[0].id, "A");
  EXPECT_EQ(c[7].id, "H");
  // group also removes the dropped cluster's stretches from the caller's list. Indices taken
  // before the call no longer fit it afterwards.
  EXPECT_EQ(nine.size(), 8u);
  EXPECT_FLOAT_EQ(nine[0].usable_seconds, 11.0f);  // the weakest cluster is gone
  EXPECT_EQ(c[0].character, "clean");
  EXPECT_EQ(c[0].advice, "Enough material for a capture.");

  // 3.2 s is shown as 3 s, the missing 8 - 3.2 = 4.8 s as 5 s, and the start at 65 s as 1:05. The
  // angle 0.5 is a pan of about -0.36, which reads as left.
  std::vector<song::Stretch> little = {stretch_at(0.5f, 65, 3.2f, 4)};
  little[0].confidence = 1.0f;
  const auto l = song::scan_stage::group(little, false);
  EXPECT_EQ(
      l[0].advice,
      "Only 3 s of clear material; add another 5 s or so for a better match (about 8 s is where more stops "
      "helping).");
  EXPECT_EQ(l[0].name, "Rig A: high gain, left, 3 s of material from 1:05");
}

TEST(Grouping, FiltersLevelLikenessAndLeakage) {
  std::vector<song::Stretch> s = {stretch_at(0.5f, 0, 10, 9), stretch_at(0.5f, 0, 10, 9),
                                  stretch_at(1.0f, 0, 10, 9), stretch_at(0.2f, 0, 10, 9)};
  // The two stretches at 0.5 differ only in level: -21.9 dB stays and -22.0 dB goes, so the limit
  // itself is already too quiet.
  s[0].level_db = -21.9f;
  s[1].level_db = -22.0f;
  s[2].purity = 0.2f;  // leaks from the purer stretch at 0.5 over the same time
  // Just under the accepted likeness, while the other stretches keep the helper's 0.8. Each
  // dropped stretch thus fails for one reason of its own.
  s[3].likeness = 0.29f;
  song::scan_stage::filter(s);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_FLOAT_EQ(s[0].level_db, -21.9f);
  // A weak stretch is only leakage from a purer one elsewhere in the picture.
  std::vector<song::Stretch> pair = {stretch_at(0.5f, 0, 10, 9), stretch_at(0.54f, 0, 10, 9),
                                     stretch_at(0.56f, 0, 10, 9)};
  pair[1].purity = pair[2].purity = 0.2f;
  // Both weak stretches overlap the pure one in time. The one 0.04 rad away counts as the same
  // position and is spared; the one 0.06 rad away is marked as leakage.
  EXPECT_EQ(song::overlapped_weak(pair), (std::vector<std::uint8_t>{0, 0, 1}));
}

TEST(Grouping, KeptMembersAreRenumbered) {
  const std::vector<std::uint8_t> keep = {0, 1, 1, 0, 1};
  const std::vector<std::size_t> renumber = song::scan_stage::renumber_kept(keep);
  // Each entry is the number of kept items before it. Dropped items get a number too, the one of
  // the next kept item, so only indices of kept items may be looked up here.
  EXPECT_EQ(renumber, (std::vector<std::size_t>{0, 0, 1, 2, 2}));
  // Members keep their order: old index 4 becomes 2 and old index 1 becomes 0.
  EXPECT_EQ(song::scan_stage::remap_members({4, 1}, renumber), (std::vector<std::size_t>{2, 0}));
  std::vector<int> kept = {10, 11, 12, 13, 14};
  song::scan_stage::keep_marked(kept, keep);
  EXPECT_EQ(kept, (std::vector<int>{11, 12, 14}));
  std::vector<int> dropped = {10, 11, 12, 13, 14};
  // The same flags with the opposite sense: here a 1 removes the item.
  song::scan_stage::drop_marked(dropped, keep);
  EXPECT_EQ(dropped, (std::vector<int>{10, 13}));
}

TEST(Grouping, PositionsNeverHeardAreDropped) {
  using Filter = void (*)(std::vector<song::ScanPosition>&);
  // Both functions must follow the same rule, so the same list goes through each of them.
  for (const Filter filter :
       {Filter(song::positive_lists), Filter(song::scan_stage::keep_present_positions)}) {
    // One value above zero is enough to stay, even 0.01. A list of zeros and an empty list both
    // mean never heard, and the order of the rest is kept.
    std::vector<song::ScanPosition> pos = {{-0.5f, "left", 0.2f, {0.0f, 0.0f}},
                                           {0.0f, "centre", 0.5f, {0.0f, 0.3f}},
                                           {0.5f, "right", 0.1f, {}},
                                           {1.0f, "hard right", 0.2f, {0.01f, 0.0f}}};
    filter(pos);
    ASSERT_EQ(pos.size(), 2u);
    EXPECT_EQ(pos[0].name, "centre");
    EXPECT_EQ(pos[1].name, "hard right");
  }
}

TEST(ListKernels, RatiosPeaksStepsAndOffsets) {
  // NaN never equals itself, so an expected NaN needs its own check. The sizes are asserted first
  // because the loop indexes both lists.
  const auto same = [](const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      if (std::isnan(want[i]))
        EXPECT_TRUE(std::isnan(got[i])) << i << ": " << got[i];
      else
        EXPECT_FLOAT_EQ(got[i], want[i]) << i;
  };
  // Frame 0 lies outside the range; a total of exactly 3 % of the reference, or none, is no
  // reading; an empty part floors at -200 dB.
  const std::vector<double> total = {1, 0.03, 0.0301, 2, 0, 4}, part = {0.1, 1, 0.0301, 0, 0, 0.4};
  // The result begins at frame 1. 0.03 is exactly 3 % of 1.0 and gives NaN, 0.0301 over itself
  // gives 0 dB, an empty part -200, a total of zero NaN, and 0.4 over 4 gives -10 dB.
  same(song::ratio_db(total, part, 1.0, 1, 6), {NAN, 0.0f, -200.0f, NAN, -10.0f});

  // Windows of five from each start, NaN passed over, fewer at the end, -200 as the floor.
  const std::vector<float> values = {-250, 3, NAN, 1, 0, 9, -210};
  // Start 2 sees NaN, 1, 0, 9 and -210 and gives 9. Start 6 sees only -210, which is raised to
  // -200, and start 7 lies past the end and sees nothing.
  same(song::next_five_max(std::vector<std::size_t>{0, 2, 5, 6, 7}, values), {3, 9, 9, -200, -200});
  same(song::next_five_max(std::vector<std::size_t>{0}, std::vector<float>{5}), {5});

  // The first step is measured from the second argument, the others from the item before: (10 - 4)
  // / 2 = 3, then 3 / 2, 0 / 2 and 7 / 2.
  EXPECT_EQ(song::scaled_steps(std::vector<std::size_t>{10, 13, 13, 20}, 4, 2),
            (std::vector<double>{3, 1.5, 0, 3.5}));
  // A step may be negative, so the unsigned indices have to be converted before the subtraction:
  // (5 - 9) / 2 = -2.
  EXPECT_EQ(song::scaled_steps(std::vector<std::size_t>{5}, 9, 2), (std::vector<double>{-2}));
  EXPECT_TRUE(song::scaled_steps({}, 4, 2).empty());

  // The result has one entry more than the input, because the start value comes first. Any run's
  // sum is then the difference of two entries.
  EXPECT_EQ(song::running_offsets(2.5, std::vector<float>{1, 0.5f, 4}),
            (std::vector<double>{2.5, 3.5, 4, 8}));
  EXPECT_EQ(song::running_offsets(2.5, {}), (std::vector<double>{2.5}));

  // The mean of 1 2 3 4 over one frame either side, cut at both ends.
  const std::vector<double> sums = song::running_offsets(0, std::vector<float>{1, 2, 3, 4});
  // From the sums 0, 1, 3, 6, 10, the ends average two values, 3 / 2 and (10 - 3) / 2, and the
  // middle frames three, 6 / 3 and (10 - 1) / 3.
  same(song::window_slope(sums, 1, 4, 0, 4), {1.5f, 2, 3, 3.5f});
  same(song::window_slope(sums, 1, 4, 2, 3), {3});
}

TEST(ListKernels, SelectionsKeepTheirOrderAndBounds) {
  using Idx = std::vector<std::size_t>;
  // Ranges include their start and exclude their end: index 0 is flagged but lies before the
  // range.
  EXPECT_EQ(song::flagged_in_range(std::vector<std::uint8_t>{1, 0, 1, 1, 0}, 1, 4), (Idx{2, 3}));
  EXPECT_EQ(song::equal_in_range(std::span<const int>(std::vector<int>{3, 1, 3, 3}), 1, 4, 3), (Idx{2, 3}));
  const std::vector<float> hz = {139.9f, 140, 300, -1, NAN};
  // The result follows the order of the indices given, not that of the frequencies. 140 itself
  // passes, and NaN drops out because it fails the comparison.
  EXPECT_EQ(song::at_least_140(Idx{2, 0, 1, 4}, hz), (Idx{2, 1}));
  EXPECT_EQ(song::positive_at(Idx{3, 2, 0, 4}, hz), (std::vector<float>{300, 139.9f}));
  // Exactly 40 dB below the reference is already out; values above the reference stay.
  EXPECT_EQ(song::within_40_db(std::vector<float>{-40, -39.5f, NAN, 3}, 0), (std::vector<float>{-39.5f, 3}));
  // A silent frame floors at -200 dB.
  EXPECT_EQ(song::frame_levels(std::vector<float>{7, 1, 0}, std::vector<float>{7, 9, 0}, 1, 3),
            (std::vector<float>{10, -200}));

  // 50 Hz is point 6 and belongs to its band; 100 Hz (point 12) starts the next one.
  EXPECT_EQ(song::points_in_band(0, 13, 0, 50, 100), (Idx{6, 7, 8, 9, 10, 11}));
  // The third argument is the grid point that index 0 stands for. With an offset of 6, index 0 is
  // 50 Hz and index 6 is 100 Hz, which belongs to the next band.
  EXPECT_EQ(song::points_in_band(0, 7, 6, 50, 100), (Idx{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(song::octave_bands(0, 2, 50, {6, 13}),
            (std::vector<Idx>{{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}}));
  // Points 0 … 3 lie in 25-40 Hz; point 1 has no valid reading.
  EXPECT_EQ(song::band_powers(0, 4, 0, 25, 40, std::vector<float>{0, NAN, 0, 0, 0},
                              std::vector<float>{10, 20, 0, 30, 40}),
            (std::vector<double>{10, 1, 1000}));

  const std::vector<std::vector<std::pair<std::size_t, float>>> rows = {{{0, 0.5f}, {2, 2}}, {}};
  // Each row lists pairs of index and weight: 4 · 0.5 + 1 · 2 = 4. A row without pairs sums to
  // zero but keeps its place.
  EXPECT_EQ(song::sparse_sums(rows, std::vector<float>{4, 7, 1}), (std::vector<double>{4, 0}));

  using Events = std::vector<std::pair<double, float>>;
  // The events at 2 and 3.5 pass, while the one at 4 is on the excluded end. The times returned
  // are relative to 1.5.
  EXPECT_EQ(song::events_in_window(Events{{1, 0.1f}, {2, 0.2f}, {3.5, 0.3f}, {4, 0.4f}}, 2, 2, 1.5),
            (Events{{0.5, 0.2f}, {2, 0.3f}}));

  // Windows of two frames over five: the unflagged middle window is skipped, the last is cut at
  // the end and, silent, floors at -120 dB; groups 2 (empty) and 4 (missing) read -120 dB.
  const std::vector<std::uint8_t> flags = {1, 1, 0, 0, 1};
  // Two bands per frame. In the first window they sum to 4 + 6 = 10 and 1 + 9 = 10, so a single
  // band gives 10 dB and both together 10 · log10(20), about 13 dB. The 1000s sit in the skipped
  // window and would show up as levels above 30 dB.
  const std::vector<float> energies = {4, 1, 6, 9, 1000, 1000, 1000, 1000, 0, 0};
  const std::vector<Idx> groups = {{0}, {0, 1}, {}, {1}};
  const auto windows = song::window_band_levels(flags, energies, 2, groups, 2, 2, 0, 5);
  const std::array<double, 5> want[] = {{10, 10 * std::log10(20.0), -120, 10, -120},
                                        {-120, -120, -120, -120, -120}};
  ASSERT_EQ(windows.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k)
    for (std::size_t g = 0; g < 5; ++g) EXPECT_NEAR(windows[k][g], want[k][g], 1e-9) << k << " " << g;
}

TEST(ListKernels, CutCandidatesAndOnsetGaps) {
  using Idx = std::vector<std::size_t>;
  // Candidate frames run up to and including the end; none when the start lies past it.
  const struct {
    std::size_t s, e, step;
    Idx want;
  } steps[] = {{10, 20, 5, {10, 15, 20}}, {10, 22, 5, {10, 15, 20}}, {7, 7, 3, {7}}, {8, 7, 1, {}}};
  // From 10 to 22 in steps of 5 the last frame is 20, since 25 would pass the end. Equal start and
  // end still give one frame.
  for (const auto& c : steps)
    EXPECT_EQ(song::scan_stage::step_frames(c.s, c.e, c.step), c.want) << c.s << "-" << c.e;
  // Fewer than two onsets leave no interval to measure.
  const struct {
    Idx onsets;
    std::vector<double> want;
  } gaps[] = {{{}, {}}, {{40}, {}}, {{4, 10, 11}, {3, 0.5}}};
  // At 2 frames per second the onsets 4, 10 and 11 lie 6 / 2 = 3 s and 1 / 2 = 0.5 s apart.
  for (const auto& c : gaps) EXPECT_EQ(song::scan_stage::onset_intervals(c.onsets, 2), c.want);
}

TEST(Words, PanTimesAndTone) {
  const std::pair<float, const char*> pans[] = {
      {-0.81f, "hard left"}, {-0.5f, "left"},     {-0.1001f, "left of centre"},
      {-0.1f, "centre"},     {0.1f, "centre"},    {0.3f, "right of centre"},
      {0.8f, "right"},       {0.9f, "hard right"}};
  // Where a pan falls exactly on a limit, the word nearer the centre wins: ±0.1 is centre, 0.3
  // right of centre and 0.8 right.
  for (const auto& [p, w] : pans) EXPECT_EQ(song::pan_word(p), w) << p;
  // The seconds are cut, not rounded, so 75.9 s does not become 1:16.
  EXPECT_EQ(song::clock_text(75.9), "1:15");
  song::Tone t;
  // With no density reading at all the tone still needs a word. It gets one that claims neither
  // clean nor high gain, with a separate wording for bass.
  t.density = {NAN, NAN, NAN, NAN};
  EXPECT_EQ(song::tone_word(t, false), "crunch");
  EXPECT_EQ(song::tone_word(t, true), "gritty");
}

}  // namespace
