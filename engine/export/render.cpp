/*
 * Carries out an export request: run() turns its times into frames, loads the plugins, cuts a copy
 * of the project at the range's end and hands it to the mix, the mastering targets or the stems.
 * The mix and the targets both get their audio from render_pass(), which renders block by block,
 * finds where the tail ends and watches for cancellation. Each edits its own copy of the project,
 * so the caller's stays as it was. Warnings gather in the ExportSession along the way and are
 * added to the JSON report at the end of a successful run.
 */
#include "engine/export/render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/automation/lanes.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "engine/engine/offline_render.h"
#include "engine/engine/render_jobs.h"
#include "engine/export/audio_file.h"
#include "engine/export/job.h"
#include "engine/export/stems.h"
#include "engine/graph/offline.h"
#include "engine/graph/render.h"
#include "engine/util/utf8.h"

namespace export_ {

namespace {

using engine::floor_frames;
using engine::frame_at;
using nlohmann::json;

// Clips that start at or after the end go, clips crossing it stop there (audio with a 5 ms
// fade), so that a tail holds only the decay of what played inside the range.
void cut_at(model::Project& project, double end) {
  double latest = 0.0;
  for (const auto& t : project.tracks)
    for (const auto& c : t.clips) latest = std::max(latest, c.start + c.length);
  // Nothing reaches past the end by more than a microsecond, so the clips and their fades stay
  // untouched.
  if (!(end < latest - 1e-6)) return;
  for (auto& t : project.tracks) {
    // Clips that would keep a microsecond or less are removed too, so the lengths set below stay
    // above zero.
    std::erase_if(t.clips, [&](const model::Clip& c) { return !(c.start < end - 1e-6); });
    for (auto& c : t.clips) {
      if (c.start + c.length > end) {
        c.length = end - c.start;
        // With the end at 4 s, an audio clip from 3 s to 5 s keeps 1 s and gets a 5 ms fade in
        // place of its own fade-out. A clip left with 2 ms fades over all of it.
        if (c.kind == model::ClipKind::audio) c.fade_out = std::min(c.length, 0.005);
      }
    }
  }
}

// The built-in limiter as the mastering drives it.
class BuiltinLimiter final : public Limiter {
 public:
  // Takes ownership of a processor that must not be null; make_builtin_limiter() checks that
  // before it builds one.
  explicit BuiltinLimiter(std::unique_ptr<dsp::Processor> proc) : proc_(std::move(proc)) {}
  void prepare(double sample_rate, int max_block) override {
    rate_ = sample_rate;
    proc_->prepare(static_cast<float>(sample_rate), static_cast<std::uint32_t>(max_block));
  }
  void set_params(const dsp::ParamMap& params) override { proc_->set_params(params); }
  int latency() const override { return static_cast<int>(proc_->latency()); }
  // Works in place on both channels. The tempo and time signature are fixed values, not the
  // project's.
  void process(float* left, float* right, int frames, std::int64_t position) override {
    dsp::BlockCtx ctx;
    ctx.bpm = 120;
    ctx.sig_num = 4;
    ctx.sig_den = 4;
    // The context's position is unsigned: a negative one would turn into a huge frame number, so
    // it becomes 0.
    ctx.position = static_cast<std::uint64_t>(std::max<std::int64_t>(position, 0));
    ctx.sample_rate = static_cast<float>(rate_);
    const auto n = static_cast<std::size_t>(frames);
    proc_->process(std::span<float>(left, n), std::span<float>(right, n), ctx);
  }

 private:
  std::unique_ptr<dsp::Processor> proc_;
  double rate_ = 48000.0;
};

util::Result<json> run_mix(ExportSession& session, const model::Project& base, std::uint64_t start_frame,
                           const RenderSpan& span, Job& job, const Request& request, const MixKind& mix) {
  model::Project copy = base;
  if (!mix.master) strip_master(copy);
  job.set_stage("Rendering the mix", 0.0f);
  auto audio = render_pass(session, copy, start_frame, span, job, 0.0f, 0.85f);
  if (!audio) return util::fail(audio.error());
  // Read before the buffers are moved into the writer; the tail's length is worked out from it
  // below.
  const std::uint64_t rendered = audio->left.size();
  job.set_stage("Writing " + util::mended_utf8(std::filesystem::path(mix.path).filename().string()), 0.86f);
  auto written = write_audio_file(mix.path, std::move(audio->left), std::move(audio->right), mix.encoding,
                                  false, session.sample_rate);
  if (!written) return util::fail(written.error());
  job.record_file(mix.path);
  for (const std::string& folder : written->made_folders) job.record_file(folder);
  json report = file_report(*written, mix.encoding, session.sample_rate);
  // The file's report serves twice: its fields form the top level of the answer, and it stands
  // unchanged as the one entry of "files". The copy keeps the fields added here out of that entry.
  json out = report;
  out["seconds"] = report.contains("duration") ? report["duration"] : json(nullptr);
  // The test keeps the unsigned difference from wrapping when fewer frames than the range came
  // back. At 48 kHz, 528000 frames for a range of 480000 make a tail of 1 s.
  const double tail = static_cast<double>(rendered > span.range_frames ? rendered - span.range_frames : 0) /
                      session.sample_rate;
  out["range"] = range_report(request.start, request.end, tail);
  out["master_chain"] = mix.master;
  out["files"] = json::array({report});
  return out;
}

// Renders the mix once, with the closing limiter and the fixed fader taken out where possible, and
// lets master_all() make every target from that one render. What was taken out travels in the
// MasteringContext.
util::Result<json> run_targets(ExportSession& session, const model::Project& base, std::uint64_t start_frame,
                               RenderSpan span, Job& job, const Request& request,
                               const TargetsKind& targets) {
  model::Project copy = base;
  const auto& lanes = copy.master.automation.lanes;
  const bool volume_lane =
      std::any_of(lanes.begin(), lanes.end(), [](const automation::Lane& l) { return l.param == "volume"; });
  std::optional<ChainLimiter> chain_limiter;
  dsp::ParamMap limiter_params;
  if (!copy.master.chain.empty()) {
    const model::Plugin& last = copy.master.chain.back();
    const bool automated = std::any_of(lanes.begin(), lanes.end(), [&](const automation::Lane& l) {
      const auto split = automation::split_fx(l.param);
      return split && split->first == last.id;
    });
    // The last plugin is lifted out only if a fixed set of parameters describes it fully: no
    // sidechain and no lane on its own parameters. A volume lane keeps the fader in the render,
    // and then the limiter stays in the chain as well.
    if (last.kind == model::PluginKind::builtin && dsp::builtin_has(last.type, dsp::k_master_limiter) &&
        !last.sidechain && !automated && !volume_lane) {
      // Parameters and bypass are copied first, because last refers into the chain and pop_back()
      // ends its life.
      chain_limiter = ChainLimiter{last.params, last.bypass};
      limiter_params = last.params;
      copy.master.chain.pop_back();
    }
  }
  // No limiter was lifted out, so the targets start from the built-in one's default parameters;
  // these stay empty if the registry has no such entry.
  if (!chain_limiter) {
    if (const dsp::BuiltinInfo* info = dsp::builtin_info("limiter"))
      limiter_params = dsp::spec_defaults(info->params);
  }
  double fader_db = 0.0;
  // A fixed fader is set to 0 dB here and handed on as fader_db. With a volume lane the render
  // applies the fader itself, and fader_db stays 0 so that it does not count twice.
  if (!volume_lane) {
    fader_db = copy.master.volume_db;
    copy.master.volume_db = 0.0;
  }
  // The tail is measured before mastering, so its threshold drops by about 12 dB: a floor of -60
  // dB (0.001) becomes 0.00025, about -72 dB. span is this function's own copy, so the caller's
  // threshold stays.
  span.threshold *= 0.25f;
  job.set_stage("Rendering the mix", 0.0f);
  auto audio = render_pass(session, copy, start_frame, span, job, 0.0f, 0.55f);
  if (!audio) return util::fail(audio.error());
  const std::uint64_t rendered = audio->left.size();
  const std::size_t n = targets.targets.size();
  job.set_stage("Mastering " + std::to_string(n) + (n == 1 ? " target" : " targets"), 0.55f);

  MasteringContext ctx;
  ctx.folder = targets.folder;
  ctx.base_name = targets.base_name;
  ctx.chain_limiter = chain_limiter;
  ctx.mix = std::move(*audio);
  ctx.sample_rate = session.sample_rate;
  ctx.fader_db = fader_db;
  // The context points at the job's cancel flag and its callbacks hold the job by reference, so
  // the job must outlive the mastering.
  ctx.job.cancel = &job.cancel_flag();
  ctx.job.set_progress = [&job](float p) { job.set_progress(p); };
  ctx.job.record_file = [&job](const std::string& path) { job.record_file(path); };
  ctx.limiter_params = limiter_params;
  ctx.make_limiter = make_builtin_limiter;
  ctx.sanitize = [](std::string_view text) { return sanitize(text); };
  ctx.total = n;
  std::vector<util::Result<json>> outcomes = master_all(ctx, targets.targets);
  json files = json::array();
  bool all_within = true;
  for (auto& outcome : outcomes) {
    // One failed target fails the whole request, and the reports of the others are dropped.
    if (!outcome) return util::fail(outcome.error());
    const json& f = *outcome;
    // A report that lacks the field, or holds anything but true, counts as outside the tolerance.
    // f refers to the outcome, so this comes before the move below.
    if (!(f.is_object() && f.contains("within_tolerance") && f["within_tolerance"] == true))
      all_within = false;
    files.push_back(std::move(*outcome));
  }
  json out;
  // A folder name need not be valid UTF-8, and the JSON library throws on invalid text when it
  // serialises.
  out["dir"] = util::mended_utf8(targets.folder);
  out["files"] = std::move(files);
  const double tail = static_cast<double>(rendered > span.range_frames ? rendered - span.range_frames : 0) /
                      session.sample_rate;
  out["range"] = range_report(request.start, request.end, tail);
  out["all_within_tolerance"] = all_within;
  out["limiter"] = chain_limiter ? "the session's master limiter, set per target on a copy"
                                 : "a default limiter after the master chain, on a copy";
  out["session"] = "unchanged";
  return out;
}

// How far a block's samples spread: its largest less its smallest.
float swing(std::span<const float> x) {
  // For an empty span minmax_element returns the end iterators, which must not be read.
  if (x.empty()) return 0;
  const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
  return *hi - *lo;
}

}  // namespace

// Returns null when the registry cannot create a limiter, so the caller has to check.
std::unique_ptr<Limiter> make_builtin_limiter() {
  std::unique_ptr<dsp::Processor> proc = dsp::create("limiter");
  if (!proc) return nullptr;
  return std::make_unique<BuiltinLimiter>(std::move(proc));
}

void ExportSession::warn(std::string text) {
  std::lock_guard lock(warnings_mutex_);
  warnings_.push_back(std::move(text));
}

// Empties the list as it hands it over; a later call returns just what was added since.
std::vector<std::string> ExportSession::take_warnings() {
  std::lock_guard lock(warnings_mutex_);
  return std::exchange(warnings_, {});
}

// The lanes go along with the chain and the fader, since they would otherwise still automate them.
// The tracks are not touched.
void strip_master(model::Project& project) {
  project.master.chain.clear();
  project.master.volume_db = 0.0;
  project.master.automation.lanes.clear();
}

// Renders the range and its tail, moving the job's progress between from and to. Without auto_tail
// the audio is returned as rendered; with it, the end is cut after the last loud frame, and faded
// if the sound had not died away.
util::Result<StereoBuffers> render_pass(ExportSession& session, const model::Project& project,
                                        std::uint64_t start_frame, const RenderSpan& span, Job& job,
                                        float from, float to) {
  if (job.cancelled()) return util::fail(std::string(kCancelled));
  const double rate = session.sample_rate;

  engine::Session devices;
  devices.audio = session.audio;
  if (session.targets) devices.targets = session.targets;
  devices.ext = session.plugins;
  const graph::PlanPtr plan = engine::build_session(project, rate, engine::SessionMode::export_file, devices);

  const std::uint64_t total = span.range_frames + span.extra_frames;
  std::uint64_t rendered = 0;
  // Starts at the range's end, so a silent tail never shortens the range itself.
  std::uint64_t last_loud = span.range_frames;
  std::uint64_t quiet = 0;
  const auto began = std::chrono::steady_clock::now();
  // Called for each rendered block; returning false stops the render. rendered still holds the
  // block's first frame while the tail is examined, so it may grow only after that loop.
  const auto block_hook = [&](std::span<const float> left, std::span<const float> right) {
    const std::size_t n = left.size();
    if (span.auto_tail) {
      // A block whose samples stay within the threshold of each other holds no sound, only a
      // constant (an offset some sources leave): it counts as quiet however far from zero.
      const std::size_t from =
          rendered >= span.range_frames ? 0 : std::min<std::uint64_t>(span.range_frames - rendered, n);
      // With a threshold of 0.001, a block resting at 0.1 throughout is steady and counts as
      // quiet, though each sample is far above the threshold.
      const bool steady = from < n && swing(left.subspan(from)) < span.threshold &&
                          swing(right.subspan(from)) < span.threshold;
      for (std::size_t i = from; i < n; ++i) {
        if (!steady && std::max(std::fabs(left[i]), std::fabs(right[i])) >= span.threshold) {
          // A count of frames rather than an index: the loud frame itself is kept.
          last_loud = rendered + i + 1;
          quiet = 0;
        } else {
          ++quiet;
        }
      }
    }
    rendered += n;
    // Measured against the range alone and capped at 1, so progress stands still at its upper end
    // while a tail renders.
    const double share = std::min(
        static_cast<double>(rendered) / static_cast<double>(std::max<std::uint64_t>(span.range_frames, 1)),
        1.0);
    job.set_progress(std::clamp(static_cast<float>(from + (to - from) * share), 0.0f, 1.0f));
    // Sleeps until the clock has caught up with the audio rendered so far; a render already behind
    // does not wait.
    if (session.realtime) {
      const auto target = std::chrono::duration<double>(static_cast<double>(rendered) / rate);
      const auto elapsed = std::chrono::steady_clock::now() - began;
      if (target > elapsed) std::this_thread::sleep_for(target - elapsed);
    }
    if (job.cancelled() || engine::render_cancelled()) return false;
    // One unbroken second of quiet after the range ends the render early.
    if (span.auto_tail) return quiet < static_cast<std::uint64_t>(rate);
    return true;
  };
  auto [left, right] = graph::render_offline_ctl(*plan, start_frame, start_frame + total,
                                                 graph::k_select_none, 0, !session.realtime, block_hook);
  // A cancelled render also ends through the hook and leaves partial audio, which must not pass
  // for a finished result.
  if (job.cancelled() || engine::render_cancelled()) return util::fail(std::string(kCancelled));

  if (span.auto_tail) {
    const std::uint64_t len = left.size();
    // Keeps 20 ms after the last loud frame: at 48 kHz, a last_loud of 500000 gives a cut at
    // 500960. The next two lines hold the cut between the range's end and the rendered length.
    std::uint64_t cut = last_loud + floor_frames(0.02, rate);
    cut = std::max(cut, std::min(span.range_frames, len));
    cut = std::min(cut, std::max(span.range_frames, len));
    // The render used up the allowed tail without a full second of quiet.
    const bool still_sounding = span.extra_frames > 0 && quiet < static_cast<std::uint64_t>(rate);
    if (cut < left.size()) {
      left.resize(cut);
      right.resize(cut);
    }
    if (still_sounding) {
      // The fade lasts 250 ms at most and never reaches back into the range: with 100 ms of tail
      // kept, it takes those 100 ms.
      const std::uint64_t f =
          std::min(floor_frames(0.25, rate), cut > span.range_frames ? cut - span.range_frames : 0);
      const std::uint64_t length = std::min<std::uint64_t>(cut, left.size());
      for (std::uint64_t k = 1; k <= f && k <= length; ++k) {
        // For f = 4 the gains are 0.75, 0.5, 0.25 and 0, so the last frame is silent.
        const float g = 1.0f - static_cast<float>(k) / static_cast<float>(f);
        // The k-th frame before the cut, counting the last one before it as k = f.
        const std::uint64_t i = length - f + k - 1;
        left[i] *= g;
        right[i] *= g;
      }
      session.warn("the tail was still audible at the tail_max limit and was faded out there");
    }
  }
  return StereoBuffers{std::move(left), std::move(right)};
}

util::Result<json> run(Job& job, const ExportContext& context, const Request& request) {
  const double rate = context.sample_rate;
  const std::uint64_t start_frame = frame_at(request.start, rate);
  const std::uint64_t end_frame = frame_at(request.end, rate);
  RenderSpan span;
  // An end at or before the start gives an empty range instead of wrapping around. A request
  // without a tail leaves extra_frames at its default.
  span.range_frames = end_frame > start_frame ? end_frame - start_frame : 0;
  if (const auto* fixed = std::get_if<TailSeconds>(&request.tail)) {
    span.extra_frames = floor_frames(fixed->seconds, rate);
  } else if (const auto* automatic = std::get_if<TailAuto>(&request.tail)) {
    span.extra_frames = floor_frames(automatic->max_seconds, rate);
    // Decibels to linear amplitude: a floor of -60 dB gives 0.001.
    span.threshold = static_cast<float>(std::pow(10.0, automatic->floor_db / 20.0));
    span.auto_tail = true;
  }
  // Refused before anything is loaded: a range past the timeline, or one that cannot fit.
  if (auto refused =
          engine::render_span_refusal(start_frame, start_frame + span.range_frames + span.extra_frames, rate))
    return util::fail(std::move(*refused));

  job.set_stage("Loading plugins", 0.0f);
  ExportSession session;
  session.sample_rate = rate;
  session.realtime = request.realtime;
  std::vector<std::string> loading;
  session.plugins =
      engine::load_offline_plugins(context, engine::SessionMode::export_file, session.realtime, loading);
  for (std::string& text : loading) session.warn(std::move(text));
  session.audio = context.audio;
  session.targets = context.targets;

  model::Project base = context.project;
  // Without a tail the render stops at the range's end, so clips reaching past it need no cutting.
  if (!std::holds_alternative<TailNone>(request.tail)) cut_at(base, request.end);

  util::Result<json> result = util::fail("");
  if (const auto* mix = std::get_if<MixKind>(&request.kind)) {
    result = run_mix(session, base, start_frame, span, job, request, *mix);
  } else if (const auto* targets = std::get_if<TargetsKind>(&request.kind)) {
    result = run_targets(session, base, start_frame, span, job, request, *targets);
  } else {
    const RunFront front{session, base, start_frame, span};
    result = run_stems(front, job, std::get<StemsKind>(request.kind), request.start, request.end);
  }
  if (!result) return result;
  // Cancelling after the work is done still makes the run report a cancellation, not a result.
  if (job.cancelled()) return util::fail(std::string(kCancelled));
  std::vector<std::string> failed;
  // Asked after the rendering, so failures during it can be included, and before take_warnings(),
  // so they reach the report.
  engine::warn_failed_plugins(context.project, session.plugins, engine::SessionMode::export_file, failed);
  for (std::string& text : failed) session.warn(std::move(text));
  std::vector<std::string> warnings = session.take_warnings();
  if (!warnings.empty()) (*result)["warnings"] = warnings;
  if (request.realtime) (*result)["realtime"] = true;
  return result;
}

}  // namespace export_
