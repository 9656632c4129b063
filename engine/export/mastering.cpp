/*
 * Turns one finished mix into a file per delivery target, with every target worked on by its own
 * thread. master_all starts the threads and gathers their outcomes; master_to_target takes one of
 * two routes, a loudness search through the limiter or the mix's own level, then writes and
 * reports. The search measures renders in memory, while the verdict rests on the written file's
 * figures, so a miss there sends it back to search_gain with shifted aims. The threads share the
 * context and read it without a lock; a target that fails returns before it is counted as
 * finished.
 */
#include "engine/export/mastering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/analysis/loudness.h"
#include "engine/analysis/true_peak.h"
#include "engine/dsp/processor.h"
#include "engine/export/audio_file.h"
#include "engine/util/json_number.h"
#include "engine/util/rounding.h"

namespace export_ {
namespace {

// The largest block the limiter is told to expect; it has to stay at or above kProcessBlock, the
// size render_limited really feeds it.
constexpr int kLimiterPrepareBlock = 1024;
constexpr int kProcessBlock = 512;
constexpr int kMaxCycles = 4;
// Together with kMaxCycles this caps one search at 4 × 24 = 96 renders.
constexpr int kTrialsPerCycle = 24;

// Fader dB to a linear factor: -6 gives about 0.501, while -60 or lower counts as closed and gives
// exact zero instead of 0.001.
double fader_gain(double fader_db) { return fader_db <= -60.0 ? 0.0 : std::pow(10.0, fader_db / 20.0); }

// The higher of the two channels' true peaks in dB. Near-silence is pinned to -180, so the
// logarithm is not taken of zero.
double peak_dbtp(const StereoBuffers& s) {
  const float p = std::max(analysis::true_peak(s.left), analysis::true_peak(s.right));
  return p <= 1e-9f ? -180.0 : 20.0 * std::log10(static_cast<double>(p));
}

// Mastering fills the last 45 % of the job's progress: with 2 of 3 targets done it reports 0.55 +
// 0.45 × 2/3 = 0.85. fetch_add hands every thread a different count, and the max on total keeps
// the division defined.
void finish_target(MasteringContext& ctx, nlohmann::json& report, const Target& target) {
  report["target"] = target.name;
  const std::uint32_t done = ctx.finished.fetch_add(1) + 1;
  const double total = static_cast<double>(std::max<std::size_t>(ctx.total, 1));
  if (ctx.job.set_progress)
    ctx.job.set_progress(static_cast<float>(std::min(1.0, 0.55 + 0.45 * done / total)));
}

}  // namespace

StereoBuffers scale_stereo(const StereoBuffers& mix, double gain) {
  StereoBuffers out = mix;
  for (auto* ch : {&out.left, &out.right})
    for (float& v : *ch) v = static_cast<float>(v * gain);
  return out;
}

StereoBuffers render_limited(const StereoBuffers& mix, const dsp::ParamMap& params, double sample_rate,
                             double gain_db, double ceiling_db, double output_gain,
                             const LimiterMaker& make_limiter) {
  std::unique_ptr<Limiter> limiter = make_limiter ? make_limiter() : nullptr;
  if (!limiter) {
    // The limiter is one of the built-in devices: its absence is a fault of the program.
    std::fputs("limiter is built in\n", stderr);
    std::abort();
  }
  // The latency is read after prepare and set_params, because the padding below must match what
  // the limiter reports once configured.
  limiter->prepare(sample_rate, kLimiterPrepareBlock);
  // Working on a copy leaves the caller's map untouched, which matters because the mastering
  // threads read the same one.
  dsp::ParamMap p = params;
  p["gain_db"] = gain_db;
  p["ceiling_db"] = ceiling_db;
  limiter->set_params(p);
  const auto latency = static_cast<std::size_t>(std::max(0, limiter->latency()));

  const std::size_t n = std::min(mix.left.size(), mix.right.size());
  StereoBuffers out;
  out.left.assign(mix.left.begin(), mix.left.begin() + static_cast<std::ptrdiff_t>(n));
  out.right.assign(mix.right.begin(), mix.right.begin() + static_cast<std::ptrdiff_t>(n));
  // The added zeros push the last real frames out of the limiter's delay; cutting the same count
  // from the front afterwards leaves n frames in line with the mix. With n = 48000 and a latency
  // of 240, 48240 frames pass as 94 blocks of 512 and one of 112.
  out.left.resize(n + latency, 0.0f);
  out.right.resize(n + latency, 0.0f);
  for (std::size_t at = 0; at < n + latency; at += kProcessBlock) {
    const int frames = static_cast<int>(std::min<std::size_t>(kProcessBlock, n + latency - at));
    limiter->process(out.left.data() + at, out.right.data() + at, frames, static_cast<std::int64_t>(at));
  }
  out.left.erase(out.left.begin(), out.left.begin() + static_cast<std::ptrdiff_t>(latency));
  out.right.erase(out.right.begin(), out.right.begin() + static_cast<std::ptrdiff_t>(latency));
  // This gain comes after the limiter, so it moves the peaks without changing how hard the limiter
  // works.
  if (std::fabs(output_gain - 1.0) > 1e-7)
    for (auto* ch : {&out.left, &out.right})
      for (float& v : *ch) v = static_cast<float>(v * output_gain);
  return out;
}

util::Result<SearchResult> search_gain(const StereoBuffers& mix, const dsp::ParamMap& params,
                                       const MasteringJob& job, double sample_rate, double target,
                                       double ceiling, double start_gain_db,
                                       const LimiterMaker& make_limiter) {
  SearchResult r;
  r.limiter_ceiling_db = std::min(ceiling, 0.0);
  r.gain_db = start_gain_db;
  // The outer loop settles the true peak, the inner one the loudness. The gain carries over into
  // the next cycle, but the bracket starts afresh, since a lower limiter ceiling changes the
  // loudness that a given gain yields.
  for (int cycle = 1; cycle <= kMaxCycles; ++cycle) {
    struct Side {
      double gain, lufs;
    };
    std::optional<Side> low, high;
    double last_step = 0.0;
    r.converged = false;
    for (int trial = 1;; ++trial) {
      if (job.cancel && job.cancel->load()) return util::fail("export cancelled");
      r.render = render_limited(mix, params, sample_rate, r.gain_db, r.limiter_ceiling_db, 1.0, make_limiter);
      const double l =
          analysis::loudness(r.render.left, r.render.right, static_cast<float>(sample_rate)).integrated_lufs;
      // Without this exit a silent mix would push the gain up step by step to its 60 dB limit.
      if (l < -70.0) return util::fail("the mix is silent in this range");
      ++r.passes;
      // Positive when the render is too quiet, so its sign is also the direction the gain has to
      // move.
      const double e = target - l;
      if (std::fabs(e) < 0.03) {
        r.converged = true;
        break;
      }
      if (e > 0) {
        low = Side{r.gain_db, l};
      } else {
        high = Side{r.gain_db, l};
      }
      double next;
      // Once the target is bracketed, interpolate between the two sides. Keeping f within 0.1 to
      // 0.9 stops a trial from landing on an end already rendered: for a target of -14, with -14.2
      // at 4 dB and -12.2 at 6 dB, f is 0.1 and the next gain 4.2 dB. A nearly flat span is simply
      // halved.
      if (low && high) {
        const double span = high->lufs - low->lufs;
        const double f = std::fabs(span) <= 1e-6 ? 0.5 : std::clamp((target - low->lufs) / span, 0.1, 0.9);
        next = low->gain + f * (high->gain - low->gain);
      } else {
        // Still on one side of the target: start with the error itself as the step, then grow it
        // by 1.7, because a working limiter turns added gain into less added loudness. An error of
        // 6 dB gives a step of 6; if 3 dB are still missing, the next step is 10.2. A larger error
        // overrides the grown step.
        double candidate = last_step * e > 0 ? 1.7 * last_step : e;
        candidate = std::clamp(candidate, -20.0, 20.0);
        const double step = std::fabs(e) > std::fabs(candidate) ? std::clamp(e, -20.0, 20.0) : candidate;
        last_step = step;
        next = std::clamp(r.gain_db + step, -60.0, 60.0);
      }
      // Reached when the gain sits at its ±60 dB limit or the bracket has closed up; the render
      // kept in r still belongs to r.gain_db.
      if (std::fabs(next - r.gain_db) < 0.001) break;  // not converged, gain unchanged
      r.gain_db = next;
      if (trial >= kTrialsPerCycle) break;  // not converged, with a gain that was not rendered
    }
    const double peak = peak_dbtp(r.render);
    if (cycle == kMaxCycles || peak <= ceiling - 0.01) break;
    // Lower the limiter by the overshoot plus 0.06 dB of margin: with a ceiling of -1 and a peak
    // of -0.7, it drops by 0.36 to -1.36.
    r.limiter_ceiling_db -= peak - ceiling + 0.06;
  }
  return r;
}

util::Result<nlohmann::json> master_to_target(MasteringContext& ctx, const Target& target) {
  const std::string name = ctx.sanitize ? ctx.sanitize(target.name) : target.name;
  const std::string path =
      (ctx.folder / (ctx.base_name + " - " + name + "." + std::string(format_name(target.encoding.format))))
          .string();
  // NaN is caught first because std::max would pass it through; -60 is the value fader_gain treats
  // as closed.
  const double fader = std::isnan(ctx.fader_db) ? -60.0 : std::max(ctx.fader_db, -60.0);

  const auto write = [&](StereoBuffers&& audio) {
    return write_audio_file(path, std::move(audio.left), std::move(audio.right), target.encoding, true,
                            ctx.sample_rate);
  };
  const auto record = [&](const WrittenFile& file) {
    if (!ctx.job.record_file) return;
    ctx.job.record_file(path);
    for (const std::string& folder : file.made_folders) ctx.job.record_file(folder);
  };

  nlohmann::json report;
  if (target.lufs) {
    const double lufs = *target.lufs;
    const double ceiling = target.ceiling_db;
    // The mix arrives without the master fader, so its level goes into the starting gain: a
    // limiter gain of 3 dB and a fader at -2 start the search at 1 dB.
    const double start = dsp::param_or(ctx.limiter_params, "gain_db", 0.0) + fader;
    auto search = search_gain(ctx.mix, ctx.limiter_params, ctx.job, ctx.sample_rate, lufs, ceiling, start,
                              ctx.make_limiter);
    if (!search) return util::fail(search.error());
    auto file = write(std::move(search->render));
    if (!file) return util::fail(file.error());
    // Recorded once, as the corrections below rewrite the same path.
    record(*file);

    double loudness_offset = 0.0, ceiling_offset = 0.0;
    for (int correction = 0; correction < 3; ++correction) {
      const bool over = file->true_peak_dbtp > ceiling;
      // A loudness miss asks for another round only after a converged search; when the search
      // stopped short, just a peak over the ceiling does.
      const bool off = search->converged && std::fabs(file->integrated_lufs - lufs) > 0.15;
      if (!over && !off) break;
      // The offsets add up over the rounds and shift the aim, not the target: wanting -14 and
      // measuring -14.2 makes the next search aim at -13.8. A peak of -0.9 against a ceiling of -1
      // likewise lowers the searched ceiling by 0.15.
      if (std::fabs(lufs - file->integrated_lufs) > 0.05) loudness_offset += lufs - file->integrated_lufs;
      if (over) ceiling_offset += file->true_peak_dbtp - ceiling + 0.05;
      const double from = search->gain_db;
      search = search_gain(ctx.mix, ctx.limiter_params, ctx.job, ctx.sample_rate, lufs + loudness_offset,
                           ceiling - ceiling_offset, from, ctx.make_limiter);
      if (!search) return util::fail(search.error());
      file = write(std::move(search->render));
      if (!file) return util::fail(file.error());
    }

    report = file_report(*file, target.encoding, ctx.sample_rate);
    const bool within =
        std::fabs(file->integrated_lufs - lufs) <= 0.5 && file->true_peak_dbtp <= ceiling + 0.005;
    report["target_lufs"] = util::finite_or_null(lufs);
    report["ceiling_db"] = util::finite_or_null(ceiling);
    report["within_tolerance"] = within;
    report["limiter_gain_db"] = util::rounded(search->gain_db, 2);
    report["limiter_ceiling_db"] = util::rounded(search->limiter_ceiling_db, 2);
    report["passes"] = search->passes;
    if (within && !search->converged) {
      report["note"] = "this is as loud as the limiter takes this mix; within tolerance of the target";
    } else if (!within) {
      report["note"] =
          file->true_peak_dbtp > ceiling + 0.005
              ? "the true peak is over the ceiling"
              : "could not reach the loudness target with a limiter alone — the mix may need level or "
                "compression first";
    }
  } else {
    StereoBuffers audio;
    // No loudness target: repeat the chain as it was set, limiter first and fader after it. A
    // bypassed limiter counts as none.
    if (ctx.chain_limiter && !ctx.chain_limiter->bypass) {
      const auto& p = ctx.chain_limiter->params;
      audio = render_limited(ctx.mix, p, ctx.sample_rate, dsp::param_or(p, "gain_db", 0.0),
                             dsp::param_or(p, "ceiling_db", -1.0), fader_gain(fader), ctx.make_limiter);
    } else {
      audio = scale_stereo(ctx.mix, fader_gain(fader));
    }
    auto file = write(std::move(audio));
    if (!file) return util::fail(file.error());
    record(*file);
    report = file_report(*file, target.encoding, ctx.sample_rate);
    report["level"] = "the mix's own level";
    report["within_tolerance"] = true;
  }
  finish_target(ctx, report, target);
  return report;
}

std::vector<util::Result<nlohmann::json>> master_all(MasteringContext& ctx,
                                                     const std::vector<Target>& targets) {
  struct Outcome {
    bool done = false;
    nlohmann::json report;
    std::string error = "the mastering thread stopped unexpectedly";
  };
  // Sized before any thread starts, so the elements stay in place and each thread writes its own
  // without a lock.
  std::vector<Outcome> outcomes(targets.size());
  std::vector<std::thread> threads;
  threads.reserve(targets.size());
  const auto join_all = [&] {
    for (auto& t : threads)
      if (t.joinable()) t.join();
  };
  try {
    for (std::size_t i = 0; i < targets.size(); ++i) {
      threads.emplace_back([&ctx, &targets, &outcomes, i] {
        Outcome& o = outcomes[i];
        try {
          auto r = master_to_target(ctx, targets[i]);
          if (r) {
            o.report = std::move(*r);
            o.done = true;
          } else {
            o.error = r.error();
          }
        } catch (...) {
          // The error text already says so.
        }
      });
    }
  } catch (...) {
    // Destroying a joinable std::thread terminates the process, and the running threads still
    // refer to locals of this function, so they are joined before the exception moves on.
    join_all();
    throw;
  }
  join_all();
  std::vector<util::Result<nlohmann::json>> out;
  out.reserve(targets.size());
  for (auto& o : outcomes) {
    if (o.done) {
      out.emplace_back(std::move(o.report));
    } else {
      out.emplace_back(util::fail(std::move(o.error)));
    }
  }
  return out;
}

}  // namespace export_
