// Kit extraction commands: cut the source (a clip or a file), start the background job, show
// its status and load the finished kit on a track, and cancel it. The job itself lives in
// engine/content/extract; these handlers take the engine lock only to read the source
// and to put the kit on its track.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/catalog/args.h"
#include "engine/content/extract/job.h"
#include "engine/content/extract/model.h"
#include "engine/dsp/breaker/library/kits.h"
#include "engine/dsp/breaker/library/names.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/media/decode.h"
#include "engine/model/project.h"
#include "engine/modules/breaker/breaker_cmds.h"
#include "engine/platform/shellexpand.h"
#include "engine/util/rounding.h"

namespace commands::breaker {
namespace ex = content::extract;

namespace {

struct Source {
  std::vector<std::vector<float>> channels;
  double rate = 0;
  std::string name;
};

// Frames a..b of each channel (a below b, both within the first channel).
std::vector<std::vector<float>> cut(const std::vector<std::vector<float>>& channels, std::size_t a,
                                    std::size_t b) {
  std::vector<std::vector<float>> out;
  for (const auto& c : channels) {
    const std::size_t from = std::min(a, c.size());
    const std::size_t to = std::min(b, c.size());
    out.emplace_back(c.begin() + static_cast<std::ptrdiff_t>(from),
                     c.begin() + static_cast<std::ptrdiff_t>(std::max(from, to)));
  }
  return out;
}

// The frame at `seconds` into audio of `frames` frames at `rate`: the whole part, not before
// the start, not past the end.
std::size_t frame_at(double seconds, double rate, std::size_t frames) {
  const double at = std::floor(rate * std::max(seconds, 0.0));
  return at >= static_cast<double>(frames) ? frames : static_cast<std::size_t>(at);
}

std::size_t first_length(const std::vector<std::vector<float>>& channels) {
  return channels.empty() ? 0 : channels[0].size();
}

// The source's audio from sample a to b, read under the engine lock (for a file while the
// whole file is decoded); the clip wins over a file.
util::Result<Source> source_of(engine::Engine& engine, const Json& args) {
  const auto start = arg_f64(args, "start");
  const auto end = arg_f64(args, "end");
  const auto clip_id = arg_str(args, "clip");
  const auto file = arg_str(args, "file");
  if (!clip_id && !file) return util::fail("give the source: clip (an audio clip id) or file (a path)");
  const auto st = engine.read_state();
  Source s;
  if (clip_id) {
    // The clip as the engine plays it, at the engine rate; times are timeline seconds.
    auto audio = engine::clip_audio(*st, *clip_id);
    if (!audio) return util::fail(audio.error());
    const auto clip = engine::clip_by_id(st->project, *clip_id);
    if (!clip) return util::fail(clip.error());
    s.rate = st->sample_rate;
    const double clip_start = (*clip)->start;
    const double clip_end = clip_start + (*clip)->length;
    const std::size_t frames = first_length(audio->channels);
    const std::size_t a = frame_at(start.value_or(clip_start) - clip_start, s.rate, frames);
    const std::size_t b = frame_at(end.value_or(clip_end) - clip_start, s.rate, frames);
    if (a >= b)
      return util::fail(
          fmt::format("that range is outside the clip (it runs {:.2f}-{:.2f} s on the timeline)",
                      util::round_to(clip_start, 2), util::round_to(clip_end, 2)));
    s.channels = cut(audio->channels, a, b);
    s.name = (*clip)->name;
    return s;
  }
  const util::Result<std::string> given = engine::command_path(*file);
  if (!given) return util::fail(given.error());
  const std::string& path = *given;
  auto decoded = media::decode(path);
  if (!decoded) return util::fail(decoded.error());
  s.rate = decoded->sample_rate;
  const std::size_t frames = first_length(decoded->channels);
  const double length = s.rate > 0 ? static_cast<double>(frames) / s.rate : 0.0;
  const std::size_t a = frame_at(start.value_or(0.0), s.rate, frames);
  const std::size_t b = frame_at(end.value_or(length), s.rate, frames);
  if (a >= b)
    return util::fail(
        fmt::format("that range is outside the file (it is {:.2f} s long)", util::round_to(length, 2)));
  s.channels = cut(decoded->channels, a, b);
  const std::filesystem::path name = std::filesystem::path(path).stem();
  s.name = name.empty() ? "recording" : dsp::breaker::library::valid_text(name.string());
  return s;
}

// The engine's kit extraction, and its landing: one load of a finished kit at a time, so that
// two callers that both find no stored answer do not put the kit on two tracks.
struct Extraction {
  ex::Slot slot;
  std::mutex landing;
};

Extraction& extraction(engine::Engine& engine) { return *engine.own<Extraction>(); }

Json status(engine::Engine& engine, const ex::JobRef& job) {
  Json out{{"job", nullptr}, {"model_installed", ex::model::installed()}};
  if (ex::model::expected_digest().empty())
    out["model_note"] = "the drum splitter is used without a checksum: no published digest is set";
  if (!job) return out;
  // A failed load is tried again by the next status call.
  if (job->finished.load(std::memory_order_acquire)) (void)load_extracted(engine, *job);
  out["job"] = job->json();
  if (auto loaded = job->loaded()) out["loaded"] = *loaded;
  return out;
}

}  // namespace

CmdResult load_extracted(engine::Engine& engine, ex::Job& job) {
  std::lock_guard lock(extraction(engine).landing);
  if (auto stored = job.loaded()) return *stored;
  const auto outcome = job.outcome();
  if (!outcome) return util::fail("the kit is not made yet");
  if (!*outcome) return util::fail(outcome->error());
  const ex::hits::KitReport& report = **outcome;
  Json args{{"kit", report.dir}};
  if (job.track) args["track"] = *job.track;
  CmdResult loaded = kit_load(engine, args);
  if (!loaded) return loaded;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - job.started).count();
  Json answer{{"kit", ex::hits::result_json(report)},
              {"loaded", std::move(*loaded)},
              {"seconds", ex::seconds_value(seconds)}};
  job.set_loaded(answer);
  return answer;
}

CmdResult extract(engine::Engine& engine, const Json& args) {
  // Every check of the source and the arguments comes before the job starts, so a refused
  // call leaves no job behind; the splitter model is read only inside the job.
  auto source = source_of(engine, args);
  if (!source) return util::fail(source.error());
  if (static_cast<double>(first_length(source->channels)) / source->rate < 2.0)
    return util::fail("that is under 2 seconds; give a longer stretch with the drums playing");
  const std::string name = arg_str(args, "name").value_or(source->name + " Kit");
  if (dsp::breaker::library::slugify(name).empty()) return util::fail("give the kit a name");
  const auto plays = content::extract::hits::Plays::parse(arg_str(args, "hits").value_or(""));
  if (!plays) return util::fail("hits is auto, one or cycle");
  auto job = ex::start(extraction(engine).slot, std::move(source->channels), name, source->name,
                       arg_str(args, "track"), *plays, dsp::breaker::library::kits_root(), source->rate);
  if (!job) return util::fail(job.error());
  if (arg_bool(args, "wait") == std::optional<bool>(false))
    return Json{{"started", true},
                {"job", (*job)->json()},
                {"note", "breaker_extract_status shows progress and loads the kit when it is done"}};
  while (!(*job)->finished.load(std::memory_order_acquire))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return load_extracted(engine, **job);
}

CmdResult extract_status(engine::Engine& engine, const Json&) {
  return status(engine, ex::current(extraction(engine).slot));
}

CmdResult extract_cancel(engine::Engine& engine, const Json&) {
  const ex::JobRef job = ex::current(extraction(engine).slot);
  if (!job || job->finished.load(std::memory_order_acquire))
    return Json{{"cancelling", false}, {"note", "no kit is being made"}};
  job->cancel.store(true, std::memory_order_relaxed);
  return Json{{"cancelling", job->source}};
}

}  // namespace commands::breaker
