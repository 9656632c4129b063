/*
 * Checks the mastering chain from plain scaling, through a single limited render and the search
 * for gain and ceiling, up to files written for one target or several at once. A simple clipping
 * limiter takes the place of the real one and notes in a shared log how it was called, so the
 * tests can judge both the audio and the calls. Synthetic music with a repeatable level feeds the
 * renders, and loudness is measured again on the search's output instead of trusting its report.
 * The fixture near the end supplies the context for the file-writing tests and collects the
 * progress and file names they report.
 */
#include "engine/export/mastering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>

#include "engine/analysis/loudness.h"
#include "tests/engine/export/tools.h"

namespace {

using export_::StereoBuffers;

// Stands in for the built-in limiter: input gain, a hard clip at the ceiling (which lets
// inter-sample overs through, so the ceiling search has work to do) and a fixed look-ahead
// delay that render_limited must take out again.
class ClipLimiter : public export_::Limiter {
 public:
  // Shared by the limiters that one maker creates, possibly on several threads, hence the lock. It
  // has to outlive them, since they keep a bare pointer. The position fields make sense for one
  // render at a time, because parallel renders would interleave their positions.
  struct Log {
    std::mutex lock;
    dsp::ParamMap params;
    int max_block = 0;
    int largest_block = 0;
    std::int64_t next_position = 0;
    bool positions_in_order = true;
  };
  static constexpr int kLatency = 16;

  ClipLimiter(Log* log, bool gain_works) : log_(log), gain_works_(gain_works) {}
  void prepare(double, int max_block) override {
    std::lock_guard g(log_->lock);
    // Restarts the expected position, so that a log can serve several renders in a row. The
    // largest block and the order flag carry over from one render to the next.
    log_->max_block = max_block;
    log_->next_position = 0;
  }
  void set_params(const dsp::ParamMap& p) override {
    // Both gain_db and ceiling_db are looked up with at(), so the renderer has to add them to
    // whatever parameters the caller passed. With gain_works off, the gain stays at 1 whatever is
    // asked, while the ceiling still applies.
    gain_ = gain_works_ ? std::pow(10.0, p.at("gain_db") / 20) : 1.0;
    ceiling_ = std::pow(10.0, p.at("ceiling_db") / 20);
    std::lock_guard g(log_->lock);
    log_->params = p;
  }
  int latency() const override { return kLatency; }
  void process(float* l, float* r, int n, std::int64_t position) override {
    {
      std::lock_guard g(log_->lock);
      log_->largest_block = std::max(log_->largest_block, n);
      log_->positions_in_order &= position == log_->next_position;
      log_->next_position = position + n;
    }
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < 2; ++c) {
        float* x = c == 0 ? l : r;
        const float in = static_cast<float>(std::clamp(x[i] * gain_, -ceiling_, ceiling_));
        // Reads the slot before overwriting it, so a sample comes out exactly kLatency frames
        // after it went in. The first 16 outputs are the zeros the ring started with. Both
        // channels share pos_, which therefore advances once per frame, after the inner loop.
        x[i] = delay_[c][pos_];
        delay_[c][pos_] = in;
      }
      pos_ = (pos_ + 1) % kLatency;
    }
  }

 private:
  Log* log_;
  bool gain_works_;
  double gain_ = 1, ceiling_ = 1;
  float delay_[2][kLatency] = {};
  int pos_ = 0;
};

// Each call of the returned function builds a new limiter with an empty delay line, so no audio
// leaks from one render into the next; only the log is shared.
export_::LimiterMaker maker(ClipLimiter::Log* log, bool gain_works = true) {
  return [log, gain_works] { return std::make_unique<ClipLimiter>(log, gain_works); };
}

// Noise under a swelling chord, near -30 LUFS: enough crest for the clip to matter.
StereoBuffers music(double seconds, double rate = 48000, double level = 0.05) {
  StereoBuffers s;
  const auto n = static_cast<std::size_t>(seconds * rate);
  s.left.resize(n);
  s.right.resize(n);
  unsigned seed = 7;
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps, which gives the same noise on each run. Dropping the low 8 bits
    // leaves 24, which the next line maps to the range from -1 up to just under 1.
    seed = seed * 1664525u + 1013904223u;
    const double noise = (seed >> 8) / double(1 << 24) * 2 - 1;
    const double t = i / rate;
    // One swell lasts 4 seconds and the right channel gets its complement: at 1 second the chord
    // is wholly on the left, at 3 seconds wholly on the right. At the default level a sample
    // cannot exceed 0.05 * (0.3 + 2.2) = 0.125, about -18 dBFS.
    const double swell = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 0.25 * t);
    const double chord = std::sin(2 * std::numbers::pi * 220 * t) +
                         0.7 * std::sin(2 * std::numbers::pi * 277 * t) +
                         0.5 * std::sin(2 * std::numbers::pi * 3300 * t);
    s.left[i] = static_cast<float>(level * (0.3 * noise + swell * chord));
    s.right[i] = static_cast<float>(level * (0.3 * noise + (1 - swell) * chord));
  }
  return s;
}

double lufs(const StereoBuffers& s) { return analysis::loudness(s.left, s.right, 48000.0f).integrated_lufs; }

TEST(Mastering, ScaleStereoCopiesTimesGain) {
  const StereoBuffers mix{{1.0f, -0.5f}, {0.25f, 0.0f}};
  const auto out = export_::scale_stereo(mix, 0.5);
  EXPECT_EQ(out.left, (std::vector<float>{0.5f, -0.25f}));
  EXPECT_EQ(out.right, (std::vector<float>{0.125f, 0.0f}));
  EXPECT_EQ(mix.left[0], 1.0f);
}

TEST(Mastering, RenderLimitedLinesUpWithTheInput) {
  ClipLimiter::Log log;
  // At level 0.01 the peaks stay below 0.025, far under the -0.5 dB ceiling, so the clip never
  // acts and the output must be the input times 0.5. A delay left in by even one frame would break
  // the comparison.
  const StereoBuffers mix = music(1.0, 48000, 0.01);
  const dsp::ParamMap params = {{"release_ms", 80.0}};
  const auto out = export_::render_limited(mix, params, 48000, 0.0, -0.5, 0.5, maker(&log));
  ASSERT_EQ(out.left.size(), mix.left.size());
  for (std::size_t i = 0; i < mix.left.size(); i += 97) {
    ASSERT_FLOAT_EQ(out.left[i], 0.5f * mix.left[i]) << i;
    ASSERT_FLOAT_EQ(out.right[i], 0.5f * mix.right[i]) << i;
  }
  EXPECT_EQ(log.params.at("release_ms"), 80.0);
  EXPECT_EQ(log.params.at("gain_db"), 0.0);
  EXPECT_EQ(log.params.at("ceiling_db"), -0.5);
  EXPECT_EQ(log.max_block, 1024);
  EXPECT_EQ(log.largest_block, 512);
  EXPECT_TRUE(log.positions_in_order);
  // The render feeds 16 extra frames after the 48000 of the mix, to push the last samples out of
  // the delay line.
  EXPECT_EQ(log.next_position, static_cast<std::int64_t>(mix.left.size() + ClipLimiter::kLatency));
}

TEST(Mastering, SearchReachesTheTargetUnderTheCeiling) {
  ClipLimiter::Log log;
  const StereoBuffers mix = music(8.0);
  const double start = lufs(mix);
  ASSERT_LT(start, -20.0);
  for (const double target : {-14.0, -9.0, -24.0}) {
    SCOPED_TRACE(target);
    auto r = export_::search_gain(mix, {}, {}, 48000, target, -1.0, 0.0, maker(&log));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->converged);
    EXPECT_NEAR(lufs(r->render), target, 0.03);
    EXPECT_GT(r->passes, 1u);
    EXPECT_LE(r->passes, 96u);
    // The limiter's own ceiling may have to sit below the requested -1 dB, since a clip at -1 dB
    // can still peak higher between samples.
    EXPECT_LE(r->limiter_ceiling_db, -1.0);
  }
}

TEST(Mastering, SearchFailures) {
  ClipLimiter::Log log;
  const StereoBuffers silent{std::vector<float>(48000, 0.0f), std::vector<float>(48000, 0.0f)};
  auto s = export_::search_gain(silent, {}, {}, 48000, -14, -1, 0, maker(&log));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "the mix is silent in this range");

  // The flag is already set when the search begins, so the error shows that it is looked at during
  // the search and reported as an error, not as an unconverged result.
  std::atomic<bool> cancel{true};
  export_::MasteringJob job;
  job.cancel = &cancel;
  auto c = export_::search_gain(music(2.0), {}, job, 48000, -14, -1, 0, maker(&log));
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error(), "export cancelled");
}

TEST(Mastering, SearchGivesUpWhenTheGainDoesNothing) {
  // The steps grow until the gain sticks at its +60 dB limit; the cycle then ends unconverged.
  ClipLimiter::Log log;
  auto r = export_::search_gain(music(4.0), {}, {}, 48000, -14, -1, 0, maker(&log, false));
  // Running out of gain is not an error: the caller still gets a render, and has to look at
  // converged to learn that the target was missed.
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->converged);
  EXPECT_EQ(r->gain_db, 60.0);
  EXPECT_EQ(r->passes, 5u);
}

class Master : public export_test::Scratch {
 protected:
  // Can be called again within a test to swap the mix. It leaves total, finished and the collected
  // progress and files as they were, so a test that depends on those sets them itself.
  void prepare(StereoBuffers mix, bool gain_works = true) {
    ctx_.folder = dir_;
    ctx_.base_name = "Song";
    ctx_.mix = std::move(mix);
    ctx_.sample_rate = 48000;
    ctx_.make_limiter = maker(&log_, gain_works);
    ctx_.sanitize = [](std::string_view s) {
      std::string out(s);
      std::replace(out.begin(), out.end(), '/', '-');
      return out;
    };
    ctx_.job.cancel = &cancel_;
    ctx_.job.set_progress = [this](float p) {
      std::lock_guard g(lock_);
      // Rounding to three decimals lets a float such as 0.7f compare equal to the double 0.7. The
      // lock is needed because targets running in parallel report from their own threads, and a
      // set makes the order of the reports irrelevant.
      progress_.insert(std::round(static_cast<double>(p) * 1000) / 1000);
    };
    ctx_.job.record_file = [this](const std::string& path) {
      std::lock_guard g(lock_);
      files_.push_back(path);
    };
  }
  static export_::Target target(const char* name, std::optional<double> lufs) {
    export_::Target t;
    t.name = name;
    t.lufs = lufs;
    return t;
  }

  ClipLimiter::Log log_;
  export_::MasteringContext ctx_;
  std::atomic<bool> cancel_{false};
  std::mutex lock_;
  std::set<double> progress_;
  std::vector<std::string> files_;
};

TEST_F(Master, LoudnessTargetIsWrittenReadBackAndReported) {
  prepare(music(8.0));
  ctx_.total = 1;
  auto r = export_::master_to_target(ctx_, target("web/radio", -14.0));
  ASSERT_TRUE(r.ok()) << r.error();
  const auto& j = *r;
  // The slash is replaced in the file name only; the reported target keeps the name as it was
  // given.
  const std::string path = (dir_ / "Song - web-radio.wav").string();
  EXPECT_EQ(j["path"], path);
  EXPECT_EQ(j["target"], "web/radio");
  EXPECT_EQ(j["target_lufs"], -14.0);
  EXPECT_EQ(j["ceiling_db"], -1.0);
  EXPECT_EQ(j["within_tolerance"], true);
  EXPECT_NEAR(j["integrated_lufs"].get<double>(), -14.0, 0.5);
  EXPECT_LE(j["true_peak_dbtp"].get<double>(), -1.0 + 0.005);
  EXPECT_TRUE(j.contains("limiter_gain_db"));
  EXPECT_TRUE(j.contains("limiter_ceiling_db"));
  EXPECT_GE(j["passes"].get<int>(), 1);
  EXPECT_FALSE(j.contains("level"));
  EXPECT_EQ(files_, std::vector<std::string>{path});
  EXPECT_EQ(progress_, std::set<double>{1.0});
  EXPECT_TRUE(std::filesystem::exists(path));
  // No partial file may remain beside the finished one.
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

TEST_F(Master, OwnLevelFollowsTheChainLimiterAndTheFader) {
  struct Case {
    std::optional<export_::ChainLimiter> limiter;
    double fader_db;
    double peak_below;  // the file's true peak lies under this
    double peak_above;
  };
  // The 30 dB of gain would lift the mix well past full scale, so a limiter that runs is easy to
  // tell from one that is skipped: about -1 dB against about -18 dB before the fader.
  export_::ChainLimiter on{{{"gain_db", 30.0}}, false};  // no ceiling: limited at -1 dB
  export_::ChainLimiter bypassed{{{"gain_db", 30.0}}, true};
  const Case cases[] = {
      {on, 0.0, 3.0, -3.0},            // clipped at -1 dB: its inter-sample overs read some +1.6 dBTP
      {bypassed, -6.0, -20.0, -40.0},  // only the fader
      {std::nullopt, 0.0, -10.0, -30.0},
      {on, -60.0, -179.0, -181.0},  // silent
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(k);
    prepare(music(4.0));
    ctx_.chain_limiter = c.limiter;
    ctx_.fader_db = c.fader_db;
    ctx_.total = 1;
    auto r = export_::master_to_target(ctx_, target(("t" + std::to_string(k++)).c_str(), std::nullopt));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)["level"], "the mix's own level");
    EXPECT_EQ((*r)["within_tolerance"], true);
    EXPECT_FALSE(r->contains("target_lufs"));
    EXPECT_FALSE(r->contains("passes"));
    const double peak = (*r)["true_peak_dbtp"].get<double>();
    EXPECT_LT(peak, c.peak_below);
    EXPECT_GT(peak, c.peak_above);
  }
}

TEST_F(Master, UnreachableTargetKeepsItsFileAndSaysWhy) {
  prepare(music(4.0), false);
  ctx_.total = 1;
  auto r = export_::master_to_target(ctx_, target("loud", -9.0));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["within_tolerance"], false);
  EXPECT_EQ((*r)["note"],
            "could not reach the loudness target with a limiter alone — the mix may need level or "
            "compression first");
  // The gain ended at the search's limit, yet the call succeeds and the file stays recorded; the
  // miss shows in within_tolerance and the note.
  EXPECT_EQ((*r)["limiter_gain_db"], 60.0);
  EXPECT_EQ(files_.size(), 1u);
}

TEST_F(Master, AllTargetsInParallelInTargetOrder) {
  prepare(music(6.0));
  const std::vector<export_::Target> targets = {target("streaming", -14.0), target("archive", std::nullopt),
                                                target("quiet", -20.0)};
  // The progress steps depend on this count, so it has to match the number of targets. With three,
  // each finished target adds 0.15, giving 0.7, 0.85 and 1.0.
  ctx_.total = targets.size();
  const auto out = export_::master_all(ctx_, targets);
  ASSERT_EQ(out.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(out[i].ok()) << out[i].error();
    // Results keep the order of the request, whichever target finishes first.
    EXPECT_EQ((*out[i])["target"], targets[i].name);
  }
  EXPECT_EQ(progress_, (std::set<double>{0.7, 0.85, 1.0}));
  EXPECT_EQ(files_.size(), 3u);

  // A silent mix fails the targets that measure, not the one at the mix's own level.
  prepare({std::vector<float>(96000, 0.0f), std::vector<float>(96000, 0.0f)});
  // The counter still stands where the first batch left it, so it is reset before the context is
  // used again.
  ctx_.finished = 0;
  const auto silent = export_::master_all(ctx_, {target("a", -14.0), target("b", std::nullopt)});
  ASSERT_FALSE(silent[0].ok());
  EXPECT_EQ(silent[0].error(), "the mix is silent in this range");
  EXPECT_TRUE(silent[1].ok());
}

}  // namespace
