// The capture pipeline on material rendered through a reference rig: its stages and progress,
// the report, learning on a true pair, the refusals with their texts, several regions, and
// the one-job-at-a-time rule with cancelling.

#include "engine/tonecast/capture/job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "engine/dsp/tonecast/render.h"
#include "engine/tonecast/capture/bench.h"
#include "tests/support/temp_dir.h"

namespace {

namespace job = tonecast::job;
using tonecast::neural::learn::Learn;

// The prior loads once per process: every capture here sees the generated small prior, so
// none ships, none is needed to ship, and the tests do not depend on which capture loads it.
// Set before the suite's first capture starts a thread; only this suite pays for writing it.
// The cases check a capture's path (stages, reports, learning modes, refusals), so their rigs
// are fitted on the coarse grid; the one that checks the match's score fits in full.
class TonecastJob : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TEMBRIX_TONECAST_COARSE_FIT", "1", 1); }
  void TearDown() override { unsetenv("TEMBRIX_TONECAST_COARSE_FIT"); }
  static void SetUpTestSuite() {
    dir_ = new test_support::TempDir("tonecast-job-prior");
    const std::string cmd =
        std::string(TEMBRIX_PYTHON) + " " + TEMBRIX_PRIOR_SCRIPT + " " + dir_->path().string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    setenv("TEMBRIX_TONECAST_PRIOR", (dir_->path() / "small.tcpr").c_str(), 1);
  }
  // Every job of the suite has finished by then.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static test_support::TempDir* dir_;
};
test_support::TempDir* TonecastJob::dir_ = nullptr;

struct Pair {
  std::vector<float> di, target;
};

Pair pair_of(double seconds, int model = 1) {
  Pair p;
  p.di = tonecast::bench::performance(1, 8, 48000, seconds);
  p.target = tonecast::bench::TrueRig::process_raw(model, p.di, 48000);
  return p;
}

job::Request request_of(const Pair& p, Learn learn) {
  job::Request r;
  r.left = r.right = p.target;
  r.di = p.di;
  r.name = "Take";
  r.source = "take";
  r.isolate = tonecast::isolate::Option::None;
  r.learn = learn;
  return r;
}

struct Seen {
  std::mutex m;
  std::vector<std::pair<std::string, float>> stages;
  int quick = 0;
  std::vector<double> scores;
  job::Callbacks callbacks() {
    job::Callbacks cb;
    cb.progress = [this](const std::string& s, float p) {
      std::lock_guard l(m);
      if (stages.empty() || stages.back().first != s) stages.emplace_back(s, p);
      stages.back().second = p;
    };
    cb.quick_ready = [this](const job::Outcome&) { ++quick; };
    cb.score = [this](double s) { scores.push_back(s); };
    return cb;
  }
};

TEST_F(TonecastJob, FitsAPairWithoutLearning) {
  unsetenv("TEMBRIX_TONECAST_COARSE_FIT");  // its score is the full fit's
  const Pair p = pair_of(2.5);
  Seen seen;
  std::atomic<bool> cancel{false};
  auto o = job::capture_full(request_of(p, Learn::off), {}, seen.callbacks(), cancel);
  ASSERT_TRUE(o.ok()) << o.error();
  const std::vector<std::string> order = {"reading the section", "isolating the instrument",
                                          "measuring the tone", "fitting the rig", "done"};
  ASSERT_EQ(seen.stages.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(seen.stages[i].first, order[i]);
  EXPECT_FLOAT_EQ(seen.stages.back().second, 1.0f);
  EXPECT_EQ(seen.quick, 0);
  EXPECT_TRUE(seen.scores.empty());
  const tonecast::Report& r = *o->rig.report;
  EXPECT_EQ(r.engine, "parametric");
  EXPECT_EQ(r.learn, "off");
  EXPECT_EQ(r.fitted_with, "di");
  EXPECT_EQ(r.source, "take");
  EXPECT_EQ(r.isolation, "none");
  EXPECT_GT(r.used_seconds, 1.5);
  EXPECT_GE(r.score, 45);
  EXPECT_EQ(r.score_parametric, r.score);
  EXPECT_EQ(o->eq_rig.name, "Take (EQ only)");
  EXPECT_FALSE(o->alternatives.empty());
  EXPECT_EQ(o->target.size(), p.target.size());
}

TEST_F(TonecastJob, LearnsOnATruePair) {
  const Pair p = pair_of(2.5);
  job::Request req = request_of(p, Learn::quick);
  auto opt = tonecast::neural::learn::Options::with_steps(12);
  opt.check_every = 6;
  opt.seg_len = 4096;
  opt.batch = 4;
  req.options = opt;
  Seen seen;
  std::atomic<bool> cancel{false};
  auto o = job::capture_full(std::move(req), {}, seen.callbacks(), cancel);
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_EQ(seen.quick, 1);
  EXPECT_FALSE(seen.scores.empty());
  ASSERT_GE(seen.stages.size(), 2u);
  EXPECT_EQ(seen.stages[3].first, "quick match");
  EXPECT_EQ(seen.stages[4].first, "learning the amp");
  const tonecast::Report& r = *o->rig.report;
  EXPECT_EQ(r.learn_steps, 12u);
  EXPECT_EQ(r.learn_mode, "true pair");
  EXPECT_EQ(r.learn, "quick");
  if (r.engine == "learned") {
    ASSERT_TRUE(o->rig.learned);
    EXPECT_EQ(r.score, r.score_learned);
    // The device plays what was learned.
    const auto heard = tonecast::rig::render(o->rig, tonecast::rig::default_knobs(), p.di, 48000);
    ASSERT_EQ(heard.size(), p.di.size());
    for (const float v : heard) ASSERT_TRUE(std::isfinite(v));
  } else {
    EXPECT_NE(std::find_if(
                  r.limits.begin(), r.limits.end(),
                  [](const std::string& s) { return s.starts_with("Learning the amp did not get closer"); }),
              r.limits.end());
  }
}

// A DI of another performance does not line up: it is fitted against but not trained on; the
// prior reads the amp instead, unless learning from unpaired material is asked for.
TEST_F(TonecastJob, AMismatchedDiIsNotTrainedOn) {
  const Pair p = pair_of(2);
  job::Request req = request_of(p, Learn::quick);
  req.di = tonecast::bench::performance(2, 30, 48000, 2);
  Seen seen;
  std::atomic<bool> cancel{false};
  auto o = job::capture_full(std::move(req), {}, seen.callbacks(), cancel);
  ASSERT_TRUE(o.ok()) << o.error();
  const tonecast::Report& r = *o->rig.report;
  EXPECT_EQ(r.fitted_with, "di");
  EXPECT_EQ(r.learn, "quick");
  EXPECT_EQ(r.learn_steps, 0u);
  EXPECT_EQ(r.learn_mode, "prior");
  EXPECT_EQ(seen.stages[3].first, "fitting the rig");
  EXPECT_EQ(seen.stages[4].first, "learning the amp");
  EXPECT_FLOAT_EQ(seen.stages[4].second, 0.9f);

  // Asked to learn from unpaired material, it learns from the target's statistics.
  job::Request unpaired = request_of(p, Learn::quick);
  unpaired.di = tonecast::bench::performance(2, 30, 48000, 2);
  auto opt = tonecast::neural::learn::Options::with_steps(2);
  opt.seg_len = 4096;
  opt.batch = 2;
  opt.learn_unpaired = true;
  unpaired.options = opt;
  Seen learnt;
  auto u = job::capture_full(std::move(unpaired), {}, learnt.callbacks(), cancel);
  ASSERT_TRUE(u.ok()) << u.error();
  EXPECT_EQ(u->rig.report->learn_mode, "statistics");
  EXPECT_EQ(u->rig.report->learn_steps, 2u);
  EXPECT_EQ(learnt.quick, 1);
  EXPECT_EQ(learnt.stages[3].first, "quick match");
}

TEST_F(TonecastJob, Refusals) {
  const Pair p = pair_of(2);
  std::atomic<bool> cancel{false};
  const auto err = [&](job::Request r) {
    auto o = job::capture_full(std::move(r), {}, {}, cancel);
    return o.ok() ? std::string("ok") : o.error();
  };
  job::Request shorter = request_of(p, Learn::off);
  shorter.left.resize(47999);
  shorter.right.resize(47999);
  EXPECT_EQ(err(shorter),
            "the section is shorter than a second; pick two seconds or more where the instrument plays");
  job::Request model = request_of(p, Learn::off);
  model.isolate = tonecast::isolate::Option::Model;
  EXPECT_TRUE(err(model).starts_with("isolate: model is not possible: No separation model ships"));
  job::Request silent = request_of(p, Learn::off);
  std::fill(silent.left.begin(), silent.left.end(), 0.0f);
  silent.right = silent.left;
  EXPECT_EQ(
      err(silent),
      "no guitar to capture in that section (it is silent or too short once the other parts are taken out)");
  job::Request quiet_di = request_of(p, Learn::off);
  quiet_di.di->assign(quiet_di.di->size(), 0.0f);
  EXPECT_EQ(err(quiet_di), "the DI clip is silent or shorter than a second");
  cancel = true;
  EXPECT_EQ(err(request_of(p, Learn::off)), "cancelled");
}

TEST_F(TonecastJob, SeveralRegions) {
  const Pair a = pair_of(4), b = pair_of(3, 1);
  tonecast::isolate::Isolated first;
  first.signal = a.target;
  first.active.assign(a.target.size() / 512 + 1, 1);
  first.mode = "none";
  first.trust.fill(1.0f);
  first.confidence = 0.8f;
  tonecast::multi::Regions regions;
  tonecast::multi::RegionInput second;
  second.left = second.right = b.target;
  second.weight = 0.2f;
  regions.entries.push_back(second);
  tonecast::multi::RegionInput tiny;
  tiny.left = tiny.right = std::vector<float>(20000, 0.1f);  // under half a second: dropped
  regions.entries.push_back(tiny);
  auto m = tonecast::multi::merge(first, regions, false, tonecast::isolate::Option::None, 48000);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->spans.size(), 2u);
  EXPECT_EQ(m->isolated.mode, "2 regions (none)");
  EXPECT_EQ(m->isolated.signal.size() % 512, 0u);
  EXPECT_EQ(m->isolated.active.size(), m->isolated.signal.size() / 512);
  // The weaker region keeps one group of 93 blocks in four.
  const std::size_t from = m->spans[1].first / 512;
  std::size_t kept = 0;
  for (std::size_t i = from; i < m->isolated.active.size(); ++i) kept += m->isolated.active[i];
  EXPECT_LE(kept, 93u);
  EXPECT_NEAR(m->isolated.confidence, (0.8 * 0.8 * 371 + 0.2 * 1.0 * kept) / (0.8 * 371 + 0.2 * kept), 0.05);
  // The excitation over the spans replays each long enough region.
  const auto ex = tonecast::multi::excitation(m->isolated.signal, m->spans, false, std::nullopt);
  EXPECT_EQ(ex.label, "built-in");
  tonecast::multi::Regions none;
  none.entries.push_back(tiny);
  tonecast::isolate::Isolated empty;
  empty.signal.assign(1000, 0.0f);
  auto failed = tonecast::multi::merge(empty, none, false, tonecast::isolate::Option::None, 48000);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "none of the regions holds any guitar to capture");
}

// Half a second with one usable block is the least a region may bring.
TEST_F(TonecastJob, KeepUsableRegions) {
  const auto iso = [](std::size_t samples, std::uint8_t last_block, const char* how) {
    tonecast::isolate::Isolated i;
    i.signal.assign(samples, 0.1f);
    i.active.assign((samples + 511) / 512, 0);
    if (!i.active.empty()) i.active.back() = last_block;
    i.mode = how;
    return i;
  };
  std::vector<tonecast::multi::Weighted> in = {{iso(24000, 1, "a"), 0.5f},
                                               {iso(23999, 1, "short"), 0.9f},
                                               {iso(48000, 0, "masked"), 0.9f},
                                               {iso(48000, 2, "bit 1 only"), 0.9f},
                                               {iso(30000, 3, "b"), 0.1f}};
  const auto kept = tonecast::multi::keep_usable(in);
  EXPECT_EQ(tonecast::multi::descriptions(kept), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].second, 0.1f);
  EXPECT_EQ(tonecast::multi::descriptions(in).size(), 5u);
}

// Regions that each bring their DI stay a true pair once merged, so the amp is learned.
TEST_F(TonecastJob, RegionsWithTheirDisAreLearnedFrom) {
  // Eight seconds or more in all: with less the merge notes that more would help, and a noted
  // input is not a clean pair.
  const Pair a = pair_of(4.5), b = pair_of(4, 1);
  job::Request req = request_of(a, Learn::quick);
  auto opt = tonecast::neural::learn::Options::with_steps(2);
  opt.seg_len = 4096;
  opt.batch = 2;
  req.options = opt;
  tonecast::multi::Regions regions;
  tonecast::multi::RegionInput second;
  second.left = second.right = b.target;
  second.di = b.di;
  second.weight = 1;
  regions.entries.push_back(second);
  Seen seen;
  std::atomic<bool> cancel{false};
  auto o = job::capture_full(std::move(req), std::move(regions), seen.callbacks(), cancel);
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_EQ(o->rig.report->isolation, "2 regions (none)");
  EXPECT_EQ(o->rig.report->learn_mode, "true pair");
  EXPECT_EQ(seen.quick, 1);
  EXPECT_EQ(seen.stages[3].first, "quick match");
}

TEST_F(TonecastJob, OneAtATimeAndCancel) {
  const Pair p = pair_of(2);
  job::Slot slot;
  auto first = job::start_multi(slot, "t1", request_of(p, Learn::off), {});
  ASSERT_TRUE(first.ok()) << first.error();
  auto second = job::start_multi(slot, "t1", request_of(p, Learn::off), {});
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(),
            "a capture is already running (tonecast_status shows it; tonecast_cancel stops it)");
  EXPECT_EQ(job::current(slot), *first);
  (*first)->cancel = true;
  while (!(*first)->finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(15));
  {
    std::lock_guard l((*first)->result_mutex);
    ASSERT_TRUE(std::holds_alternative<std::string>((*first)->result));
    EXPECT_EQ(std::get<std::string>((*first)->result), "cancelled");
  }
  EXPECT_FALSE((*first)->quick_ready());
  auto third = job::start_multi(slot, "t1", request_of(p, Learn::off), {});
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(job::current(slot), *third);
  EXPECT_TRUE((*third)->id.starts_with("rig_"));
  EXPECT_EQ((*third)->id.size(), 10u);
  (*third)->cancel = true;
  while (!(*third)->finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

// Without a DI the prior reads the amp from the section.
TEST_F(TonecastJob, ReadsThePriorWithoutADi) {
  const Pair p = pair_of(2.5);
  job::Request req = request_of(p, Learn::quick);
  req.di.reset();
  Seen seen;
  std::atomic<bool> cancel{false};
  auto o = job::capture_full(std::move(req), {}, seen.callbacks(), cancel);
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_EQ(seen.quick, 1);
  ASSERT_TRUE(o->prior);
  EXPECT_EQ(o->prior->mode, "decoded");
  const tonecast::Report& r = *o->rig.report;
  EXPECT_EQ(r.learn_mode, "prior");
  EXPECT_EQ(r.fitted_with, "built-in");
  if (o->prior->finite) {
    EXPECT_EQ(r.engine, "learned");
    EXPECT_FALSE(r.scored);
    EXPECT_EQ(r.score, 0);
    EXPECT_TRUE(r.closeness.starts_with("Not scored: without the DI of the take"));
    ASSERT_TRUE(o->rig.learned);
    EXPECT_TRUE(o->rig.learned->solo);
  }
  for (const std::string& note : r.limits) EXPECT_FALSE(note.starts_with("The amp was not learned")) << note;
}

TEST_F(TonecastJob, NoteFilters) {
  std::vector<std::string> l = {"Low match: x", "Close to a clean tone: y", "The amp was not learned: z",
                                "other"};
  auto a = l;
  job::drop_low_match_note(a, 44);
  EXPECT_EQ(a.size(), 4u);
  job::drop_low_match_note(a, 45);
  EXPECT_EQ(a.size(), 3u);
  auto b = l;
  job::drop_match_notes(b);
  EXPECT_EQ(b, (std::vector<std::string>{"The amp was not learned: z", "other"}));
  job::drop_not_learned_note(b);
  EXPECT_EQ(b, std::vector<std::string>{"other"});
  std::vector<float> di = {1, 2, 3};
  EXPECT_EQ(job::shift_di(di, 1, 4), (std::vector<float>{0, 1, 2, 3}));
  EXPECT_EQ(job::shift_di(di, -1, 3), (std::vector<float>{2, 3, 0}));
  EXPECT_FALSE(job::register_of(di, tonecast::Instrument::bass));
}

TEST_F(TonecastJob, FitProgressStagesAndValues) {
  struct Case {
    bool learning;
    float scale, f;
    const char* stage;
    float value;
  };
  const Case cases[] = {{false, 1.0f, 0.0f, "fitting the rig", 0.2f},
                        {false, 1.0f, 1.0f, "fitting the rig", 0.98f},
                        {true, 0.2f, 0.0f, "quick match", 0.04f},
                        {true, 0.2f, 1.0f, "quick match", 0.196f}};
  for (const Case& c : cases) {
    std::string stage;
    float value = -1;
    job::Callbacks cb;
    cb.progress = [&](const std::string& s, float p) {
      stage = s;
      value = p;
    };
    job::fit_progress(cb, c.learning, c.scale)(c.f);
    EXPECT_EQ(stage, c.stage);
    EXPECT_NEAR(value, c.value, 1e-6f) << c.stage << " at " << c.f;
  }
  job::fit_progress(job::Callbacks{}, true, 1.0f)(0.5f);  // no progress callback: nothing to call
}

// An isolation of `samples` samples at a constant level, every block usable.
tonecast::isolate::Isolated level_iso(std::size_t samples, float amplitude, const char* how) {
  tonecast::isolate::Isolated i;
  i.signal.assign(samples, amplitude);
  i.active.assign((samples + 511) / 512, 1);
  i.mode = how;
  i.trust.fill(1.0f);
  i.confidence = 0.9f;
  return i;
}

// Each further region is brought to the reference level, by at most 24 dB either way.
TEST(TonecastMerge, RegionsMeetTheReferenceLevel) {
  struct Case {
    float quieter_db, raised_db;
  };
  for (const Case c : {Case{12, 12}, Case{30, 24}, Case{-30, -24}}) {
    tonecast::multi::Regions regions;
    regions.first = level_iso(96000, 0.1f, "first");
    tonecast::multi::RegionInput second;
    second.isolated = level_iso(96000, 0.1f * std::pow(10.0f, -c.quieter_db / 20), "second");
    regions.entries.push_back(second);
    const auto m = tonecast::multi::merge({}, regions, false, tonecast::isolate::Option::None, 48000);
    ASSERT_TRUE(m.ok()) << m.error();
    ASSERT_EQ(m->spans.size(), 2u);
    const float mid = m->isolated.signal[m->spans[1].first + 48000];
    EXPECT_NEAR(20 * std::log10(mid / 0.1f), c.raised_db - c.quieter_db, 0.01) << c.quieter_db;
  }
}

// Weights order highest first as floats do in their total order: a +0 weight before a -0 one.
TEST(TonecastMerge, SignedZeroWeightsInOrder) {
  tonecast::multi::Regions regions;
  regions.first = level_iso(96000, 0.1f, "minus");
  regions.first->confidence = -0.0f;  // weight 0: the confidence serves
  tonecast::multi::RegionInput second;
  second.isolated = level_iso(96000, 0.1f, "plus");
  second.isolated->confidence = 0.0f;
  regions.entries.push_back(second);
  const auto m = tonecast::multi::merge({}, regions, false, tonecast::isolate::Option::None, 48000);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->isolated.mode, "2 regions (plus)");
}

// The walk stops once less than a second of the 40 is left (the block padding counts).
TEST(TonecastMerge, FortySecondsInAll) {
  struct Case {
    std::size_t first_samples, spans, second_take;
  };
  for (const Case c : {Case{1896000, 1, 0}, Case{1867200, 2, 1920000 - 1867264}}) {
    tonecast::multi::Regions regions;
    regions.first = level_iso(c.first_samples, 0.1f, "long");
    tonecast::multi::RegionInput second;
    second.isolated = level_iso(480000, 0.1f, "more");
    regions.entries.push_back(second);
    const auto m = tonecast::multi::merge({}, regions, false, tonecast::isolate::Option::None, 48000);
    ASSERT_TRUE(m.ok()) << m.error();
    ASSERT_EQ(m->spans.size(), c.spans) << c.first_samples;
    EXPECT_LE(m->isolated.signal.size(), 1920000u);
    if (c.spans == 1) {
      EXPECT_EQ(m->isolated.mode, "long");
    } else {
      EXPECT_EQ(m->spans[1].second - m->spans[1].first, c.second_take);
    }
  }
}

// Under 8 usable seconds the merged input says how much more to bring.
TEST(TonecastMerge, ShortMaterialNote) {
  struct Case {
    std::size_t blocks;  // the last two of a region never count
    bool bass;
    const char* note;  // empty: no note
  };
  const Case cases[] = {
      {686, false,
       "7 s of usable guitar across the regions; add another 1 s or so for a better match (about 8 s is "
       "where more stops helping)."},
      {302, true,
       "3 s of usable bass across the regions; add another 5 s or so for a better match (about 8 s is where "
       "more stops helping)."},
      {752, false, ""},
  };
  for (const Case& c : cases) {
    tonecast::multi::Regions regions;
    regions.first = level_iso(c.blocks * 512, 0.1f, "one");
    const auto m = tonecast::multi::merge({}, regions, c.bass, tonecast::isolate::Option::None, 48000);
    ASSERT_TRUE(m.ok()) << m.error();
    const std::vector<std::string>& notes = m->isolated.notes;
    if (*c.note == 0) {
      EXPECT_TRUE(notes.empty()) << c.blocks;
    } else {
      EXPECT_EQ(notes, std::vector<std::string>{c.note}) << c.blocks;
    }
  }
}

// A capture's quick match replaces the one before it: pollers see only the latest.
TEST(TonecastJobSlot, OnlyTheLatestInterimResultIsKept) {
  job::Job j;
  EXPECT_FALSE(j.quick_ready());
  job::Outcome first, second;
  first.rig.name = "first";
  second.rig.name = "second";
  job::publish_interim(j, first);
  job::publish_interim(j, second);
  ASSERT_TRUE(j.quick_ready());
  std::lock_guard l(j.quick_mutex);
  EXPECT_EQ(j.quick->rig.name, "second");
}

}  // namespace
