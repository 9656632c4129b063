#include "engine/dsp/tide/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

using dsp::tide::filter::Filter;
using dsp::tide::filter::FilterParams;

// A noisy stereo test signal, different per filter and call.
std::vector<float> noise(std::uint32_t seed, std::size_t n) {
  std::vector<float> out(n);
  for (float& x : out) {
    seed = seed * 1664525u + 1013904223u;
    x = float(seed >> 9) * 0x1p-22f - 1.0f;
  }
  return out;
}

// Settings that differ per filter and per call, so that every coefficient ramps; one filter
// of each set runs without drive.
FilterParams settings(std::uint32_t type, std::size_t filter, int call) {
  FilterParams p;
  p.type = type != 99 ? type : filter % 2 ? dsp::tide::filter::Ladder : dsp::tide::filter::Lp24;
  p.cutoff = 300.0f * float(filter + 1) + 700.0f * float(call);
  p.res = 0.2f + 0.15f * float(filter) + 0.1f * float(call);
  p.drive = filter == 1 ? 0.0f : 0.25f * float(call + 1);
  p.morph = 0.3f * float(filter);
  p.mix = 1.0f - 0.1f * float(filter);
  return p;
}

// Runs `count` filters of `frames` frames together and each alone, three calls in a row with
// settings from `params(filter, call)`, and expects the same bits from both.
template <class Params>
void expect_together_matches_alone_at(std::uint32_t type, std::size_t count, std::size_t frames,
                                      Params params) {
  std::vector<Filter> together(count), alone(count);
  for (std::size_t f = 0; f < count; ++f) {
    together[f].prepare(48000);
    alone[f].prepare(48000);
  }
  for (int call = 0; call < 3; ++call) {
    std::vector<std::vector<float>> tl, tr;
    for (std::size_t f = 0; f < count; ++f) {
      const auto seed = std::uint32_t(100 * f + 10 * std::size_t(call));
      tl.push_back(noise(seed, frames));
      tr.push_back(noise(seed + 1, frames));
    }
    std::vector<std::vector<float>> al = tl, ar = tr;
    std::vector<Filter::Job> jobs;
    for (std::size_t f = 0; f < count; ++f) {
      const FilterParams p = params(f, call);
      jobs.push_back({&together[f], p, tl[f], tr[f]});
      alone[f].process(p, al[f], ar[f]);
    }
    Filter::process_together(jobs);
    for (std::size_t f = 0; f < count; ++f) {
      for (std::size_t i = 0; i < frames; ++i) {
        ASSERT_EQ(tl[f][i], al[f][i])
            << "type " << type << " filter " << f << " call " << call << " at " << i;
        ASSERT_EQ(tr[f][i], ar[f][i])
            << "type " << type << " filter " << f << " call " << call << " at " << i;
      }
    }
  }
}

// The same on every register width this processor has, the four-lane groups included.
template <class Params>
void expect_together_matches_alone(std::uint32_t type, std::size_t count, std::size_t frames, Params params) {
  const std::size_t widest = Filter::group_lanes();
  for (const std::size_t lanes : {std::size_t(4), std::size_t(8), std::size_t(16)}) {
    Filter::limit_group_lanes(lanes);
    if (Filter::group_lanes() != lanes) continue;  // not on this processor
    SCOPED_TRACE(testing::Message() << lanes << " lanes");
    expect_together_matches_alone_at(type, count, frames, params);
  }
  Filter::limit_group_lanes(widest);
}

// Filters run together (two or four side by side) sound exactly as each run alone, whatever
// the type, the number of filters and the drive of each; a list of mixed types (type 99:
// low-pass and ladder in turn) and the comb fall back to one at a time.
TEST(TideFilter, FiltersRunTogetherMatchEachRunAlone) {
  struct Case {
    std::uint32_t type;
    std::size_t count, frames;
  };
  const Case cases[] = {{dsp::tide::filter::Lp12, 2, 16},
                        {dsp::tide::filter::Lp24, 4, 16},
                        {dsp::tide::filter::Hp24, 5, 13},
                        {dsp::tide::filter::Peak, 3, 64},
                        {dsp::tide::filter::Ladder, 4, 16},
                        {dsp::tide::filter::Ladder, 7, 9},
                        {dsp::tide::filter::Formant, 4, 16},
                        {dsp::tide::filter::Comb, 4, 16},
                        {99, 5, 16}};
  for (const Case& c : cases) {
    expect_together_matches_alone(c.type, c.count, c.frames,
                                  [&](std::size_t f, int call) { return settings(c.type, f, call); });
  }
}

// Larger runs, up to sixteen filters side by side (eight per register on processors with
// AVX-512), also sound exactly as each filter alone, with and without drive; leftovers of a
// run that is no whole group go in smaller groups.
TEST(TideFilter, LargeRunsMatchEachRunAlone) {
  struct Case {
    std::uint32_t type;
    std::size_t count, frames;
    bool drive;
  };
  const Case cases[] = {{dsp::tide::filter::Lp24, 16, 16, true},    {dsp::tide::filter::Ladder, 19, 16, true},
                        {dsp::tide::filter::Ladder, 16, 16, false}, {dsp::tide::filter::Hp12, 8, 13, true},
                        {dsp::tide::filter::Formant, 16, 7, true},  {dsp::tide::filter::Peak, 9, 64, false},
                        {dsp::tide::filter::Notch, 31, 1, true}};
  for (const Case& c : cases) {
    expect_together_matches_alone(c.type, c.count, c.frames, [&](std::size_t f, int call) {
      FilterParams p = settings(c.type, f % 8, call);
      p.cutoff += 37.0f * float(f);
      if (!c.drive) p.drive = 0;
      return p;
    });
  }
}

// Settings that move on the second call and then hold (the third call runs with nothing
// ramping, from the state the ramped call left) still sound as each filter alone.
TEST(TideFilter, HeldSettingsAfterARampMatchEachRunAlone) {
  using namespace dsp::tide::filter;
  for (const std::uint32_t type : {Lp24, Ladder, Formant, Hp24}) {
    expect_together_matches_alone(
        type, 16, 16, [&](std::size_t f, int call) { return settings(type, f % 8, std::min(call, 1)); });
  }
}

// A comb that has run for a long note (here 2^24 samples, about six minutes at 48 kHz) rings
// at the same fractional delay as a fresh one: the same ping comes out of both.
TEST(TideFilter, CombKeepsItsDelayOnALongNote) {
  FilterParams p;
  p.type = dsp::tide::filter::Comb;
  p.cutoff = 110;  // a delay of about 436.4 samples at 48 kHz
  p.res = 0.9f;
  Filter fresh, held;
  fresh.prepare(48000);
  held.prepare(48000);
  std::vector<float> silence_l(1 << 14), silence_r(1 << 14);
  for (int call = 0; call < (1 << 10); ++call) {
    std::fill(silence_l.begin(), silence_l.end(), 0.0f);
    std::fill(silence_r.begin(), silence_r.end(), 0.0f);
    held.process(p, silence_l, silence_r);
  }
  std::vector<float> fl(4096), fr(4096);
  fl[0] = fr[0] = 1;
  std::vector<float> hl = fl, hr = fr;
  fresh.process(p, fl, fr);
  held.process(p, hl, hr);
  for (std::size_t i = 0; i < fl.size(); ++i) {
    ASSERT_NEAR(hl[i], fl[i], 1e-6f) << "at " << i;
    ASSERT_NEAR(hr[i], fr[i], 1e-6f) << "at " << i;
  }
}

}  // namespace
