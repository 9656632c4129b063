/*
 * Runs one kit extraction on a background thread and lets other threads follow it. start fills a
 * Job, puts it in the slot and hands the thread a shared reference, so the job outlives its place
 * in the slot. The thread takes the audio through model, split, hit search and kit writing, then
 * publishes the outcome, with the finished flag last. Readers poll through json, where small
 * mutexes guard the stage and outcome and atomics carry the progress and flags.
 */
#include "engine/content/extract/job.h"

#include <cmath>
#include <random>

#include "engine/content/extract/hits.h"
#include "engine/content/extract/model.h"
#include "engine/content/extract/net.h"
#include "engine/content/extract/split.h"
#include "engine/media/resample.h"
#include "engine/net/fetch.h"
#include "engine/util/background.h"

namespace content::extract {

namespace {

uint64_t random_u64() {
  // One generator per thread, seeded on first use, so no lock is needed.
  thread_local std::mt19937_64 gen{std::random_device{}()};
  return gen();
}

// A cancel, or the process ending under the job.
bool stopped(const Job& job) {
  return job.cancel.load(std::memory_order_relaxed) || util::background::stopping();
}

// Any failing stage ends the run with its error text. The cancel flag is checked after the model
// is fetched and after the hit search, and split receives it directly; once writing begins, it is
// no longer consulted here.
util::Result<hits::KitReport> run_stages(Job& job, std::vector<std::vector<float>> audio,
                                         const std::filesystem::path& kits_root, double rate) {
  job.set_stage("getting the drum splitter");
  auto net = model::get([&job](uint64_t done, uint64_t total) {
    // Per mille of the download: 30 of 120 units stores 250. A total of 0 would divide by zero, so
    // progress then stays as it was.
    if (total != 0) job.progress.store(static_cast<uint32_t>(done * 1000 / total), std::memory_order_relaxed);
  });
  if (!net) return util::fail(net.error());
  if (stopped(job)) return util::fail("cancelled");
  job.set_stage("splitting the drums");
  job.progress.store(0, std::memory_order_relaxed);
  if (audio.size() > 2) audio.resize(2);
  // Samples that are not numbers read as silence: everything after compares and sorts them.
  for (auto& channel : audio)
    for (float& v : channel)
      if (!std::isfinite(v)) v = 0.0f;
  // The resampled audio is both the splitter's input and the mix for the hit search, so the stems
  // and the mix share one time line.
  audio = media::resample(std::move(audio), rate, split::k_rate);
  auto stems = split::split(*net, audio, job.progress, job.cancel);
  if (!stems) return util::fail(stems.error());
  job.set_stage("finding the hits");
  job.progress.store(0, std::memory_order_relaxed);
  // The same list goes to the search and the writer, because a hit stores only its class and
  // sample positions, not audio.
  const std::vector<hits::Channels> stem_list(stems->stem.begin(), stems->stem.end());
  const auto found = hits::find_hits(stem_list, audio);
  if (stopped(job)) return util::fail("cancelled");
  job.set_stage("writing the kit");
  return hits::write_kit_as(kits_root, job.name, job.source, stem_list, found, job.plays);
}

}  // namespace

const char* Job::stage() const {
  std::lock_guard lock(stage_mutex_);
  return stage_;
}

// Keeps the pointer, not a copy of the text: pass a string literal or something else that outlives
// the job.
void Job::set_stage(const char* text) {
  std::lock_guard lock(stage_mutex_);
  stage_ = text;
}

// Returns a copy made under the lock, so the caller can use it while the job goes on.
std::optional<util::Result<hits::KitReport>> Job::outcome() const {
  std::lock_guard lock(outcome_mutex_);
  return outcome_;
}

void Job::set_outcome(util::Result<hits::KitReport> result) {
  std::lock_guard lock(outcome_mutex_);
  outcome_ = std::move(result);
}

std::optional<nlohmann::json> Job::loaded() const {
  std::lock_guard lock(loaded_mutex_);
  return loaded_;
}

void Job::set_loaded(nlohmann::json value) {
  std::lock_guard lock(loaded_mutex_);
  loaded_ = std::move(value);
}

// A fraction from 0 to 1 for a per mille value up to 1000: 437 becomes 43.7, rounds to 44 and
// gives 0.44.
double progress_value(uint32_t per_mille) {
  return std::round(static_cast<double>(per_mille) / 10.0) / 100.0;
}

double seconds_value(double seconds) { return seconds <= 0 ? 0.0 : std::round(seconds * 10.0) / 10.0; }

nlohmann::json Job::json() const {
  // Read once and first. The acquire load pairs with the thread's final store, so when it is true
  // the outcome is already visible. A status taken just before that store can show the stage
  // "done" with finished still false.
  const bool done = finished.load(std::memory_order_acquire);
  const auto now = std::chrono::steady_clock::now();
  nlohmann::json out{{"finished", done},
                     {"id", id},
                     {"name", name},
                     {"progress", progress_value(progress.load(std::memory_order_relaxed))},
                     {"seconds", seconds_value(std::chrono::duration<double>(now - started).count())},
                     {"source", source},
                     {"stage", stage()}};
  if (done) {
    if (const auto result = outcome()) {
      if (*result) {
        out["kit"] = hits::result_json(**result);
      } else {
        out["error"] = result->error();
      }
    }
  }
  return out;
}

util::Result<JobRef> start(Slot& s, std::vector<std::vector<float>> audio, const std::string& name,
                           const std::string& source, const std::optional<std::string>& track,
                           hits::Plays plays, const std::filesystem::path& kits_root, double rate) {
  // Held from the check to the end, so two simultaneous starts cannot both find the slot free.
  std::lock_guard lock(s.mutex);
  // A finished job does not block; it is replaced in the slot and lives on for whoever still holds
  // a reference.
  if (s.job && !s.job->finished.load(std::memory_order_acquire))
    return util::fail("Breaker is already making a kit from " + s.job->source +
                      " (breaker_extract_status shows it; breaker_extract_cancel stops it)");
  auto job = std::make_shared<Job>();
  job->id = "extract-" + std::to_string(random_u64());
  job->name = name;
  job->source = source;
  job->track = track;
  job->plays = plays;
  job->started = std::chrono::steady_clock::now();
  s.job = job;
  // The download may run on this thread's job: the TLS library is set up here, not there.
  ::net::prepare_http();
  // The lambda is mutable so that the audio, moved in here, can be moved on into run_stages
  // without a copy.
  const std::optional<std::string> refused = util::background::start_or_error(
      "breaker-extract", [job, audio = std::move(audio), kits_root, rate]() mutable {
        util::Result<hits::KitReport> result = util::fail("cancelled");
        try {
          result = run_stages(*job, std::move(audio), kits_root, rate);
        } catch (const std::bad_alloc&) {
          result = util::fail("not enough memory to make the kit");
        }
        // The outcome must be set before finished: a reader that saw the flag first would report
        // neither a kit nor an error.
        job->set_outcome(std::move(result));
        job->set_stage("done");
        job->finished.store(true, std::memory_order_seq_cst);
      });
  if (refused) {
    // The slot must not keep a job that can never finish: a later start would be refused.
    s.job.reset();
    // An empty refusal carries no reason, so a text is supplied here.
    if (refused->empty()) return util::fail("cannot start the kit extraction: no thread could be started");
    return util::fail(*refused);
  }
  return job;
}

JobRef current(Slot& s) {
  std::lock_guard lock(s.mutex);
  return s.job;
}

}  // namespace content::extract
