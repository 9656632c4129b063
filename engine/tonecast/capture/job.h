#pragma once
// The capture job: one section of a recording (plus further regions of a song) becomes a
// rig that sounds like it. The pipeline reads, isolates, measures, fits the quick match and,
// when it can, learns a neural amp or reads one from the prior; it runs on its own thread
// ("tonecast-capture"), one at a time in the process, and publishes its stage, progress,
// score, quick match and result in a shared record that the commands poll. It never touches
// the project.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/dsp/tonecast/learned.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/tonecast/capture/multi.h"
#include "engine/tonecast/scan/learn.h"
#include "engine/util/result.h"

namespace tonecast::job {

struct Request {
  std::vector<float> left, right;  // at `rate`; a mono source gives the same samples twice
  std::string name;                // the rig's name
  std::string source;              // where the section came from
  std::optional<std::vector<float>> di;
  std::optional<neural::learn::Options> options;  // replaces what `learn` gives
  float rate = 48000;
  Instrument instrument = Instrument::guitar;
  isolate::Option isolate = isolate::Option::Auto;
  neural::learn::Learn learn = neural::learn::Learn::quick;
};

struct PriorReading {
  Rig decoded, refit;
  std::vector<float> hint;  // the embedding heard distances are measured against
  std::string mode;         // "decoded" or "refit"
  float parametric_loss = 0;
  float heard_parametric = 0, heard_decoded = 0, heard_refit = 0;
  float squash = 0;
  double seconds = 0;
  bool finite = false;
};

struct Outcome {
  Rig rig;     // what plays; its report is the capture's
  Rig fitted;  // the best fit
  Rig eq_rig;  // the EQ-only reference
  std::optional<PriorReading> prior;
  std::vector<float> target;  // the isolated section, 48000 Hz
  std::vector<Rig> alternatives;
};

using Finished = std::variant<std::monostate, std::string, Outcome>;

struct Job {
  std::string id;  // "rig_" and six id characters
  std::string track;
  std::string rig_name;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  neural::learn::Learn learn = neural::learn::Learn::quick;

  std::atomic<float> progress{0};
  std::atomic<float> score{0};
  std::atomic<bool> cancel{false}, finished{false}, taken{false}, quick_landed{false};

  std::string stage_text() const;
  void set_stage(const std::string& text);
  bool quick_ready() const;

  mutable std::mutex stage_mutex, result_mutex, quick_mutex, landed_mutex;
  std::string stage = "starting";     // stage_mutex
  Finished result;                    // result_mutex
  std::optional<Outcome> quick;       // quick_mutex
  std::optional<std::string> landed;  // landed_mutex: the target asset a landing stored
};

// Where one engine keeps its capture: the most recently started job.
struct Slot {
  std::mutex mutex;
  std::shared_ptr<Job> job;
};

// Starts a capture on its own thread into `slot`; refused while the slot's job is running.
util::Result<std::shared_ptr<Job>> start_multi(Slot& slot, const std::string& track, Request request,
                                               multi::Regions regions);
// The slot's most recently started job, or null.
std::shared_ptr<Job> current(Slot& slot);

struct Callbacks {
  std::function<void(const std::string&, float)> progress;  // may be called from several threads
  std::function<void(const Outcome&)> quick_ready;
  std::function<void(double)> score;
};

// The pipeline itself, on the calling thread.
util::Result<Outcome> capture_full(Request request, multi::Regions regions, const Callbacks& cb,
                                   const std::atomic<bool>& cancel);

// The interim sink: a copy of the quick match into the job's quick slot, under its mutex.
void publish_interim(Job& job, const Outcome& interim);

// The thread's body: runs the pipeline and files its outcome into the job.
void capture_thread(Request request, multi::Regions regions, const std::shared_ptr<Job>& job);

// The pitch register of a guitar section (none for a bass or too few voiced frames).
std::optional<excite::Register> register_of(std::span<const float> audio, Instrument instrument);
std::vector<float> shift_di(std::span<const float> di, std::ptrdiff_t offset, std::size_t length);
excite::Excitation target_excitation(std::span<const float> target, Instrument instrument);

// The fit's progress as the job reports it: the fit's fraction f at (0.78 f + 0.2) times
// `share`, under "quick match" when learning follows the fit, else "fitting the rig".
std::function<void(float)> fit_progress(const Callbacks& cb, bool learning, float share);
// A render function that runs a signal through the learned amp `model` (both inputs the
// signal); `model` must outlive it.
std::function<std::vector<float>(std::span<const float>)> amp_render(const neural::Model& model);

void drop_low_match_note(std::vector<std::string>& limits, double score);
void drop_not_learned_note(std::vector<std::string>& limits);
void drop_match_notes(std::vector<std::string>& limits);

}  // namespace tonecast::job
