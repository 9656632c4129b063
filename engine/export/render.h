#pragma once
// One export's work: the render of a private copy of the session and the files it writes.
// The export context is what the export command copied out of the engine under its lock;
// from there on nothing of the live engine is touched. Every render pass builds an offline
// session of its own (fresh devices and plan); hosted plugins get instances of their own,
// loaded once per run.
//
// Runs on the export thread, or on the thread of a command that waits.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/engine/session.h"
#include "engine/export/mastering.h"
#include "engine/export/request.h"
#include "engine/graph/tables.h"
#include "engine/model/project.h"
#include "engine/util/result.h"

namespace export_ {

class Job;

using PluginTable = engine::PluginTable;

// Copied under the engine lock; the audio and plugin instances are shared, not copied.
using ExportContext = engine::SessionSeed;

// The private session every render pass of one run uses.
class ExportSession {
 public:
  graph::AudioTable audio;
  PluginTable plugins;                              // the export's own instances that started cleanly
  std::shared_ptr<tonecast::rig::Targets> targets;  // the live session's (Tonecast's A/B sections)
  double sample_rate = 48000.0;
  bool realtime = false;

  void warn(std::string text);
  std::vector<std::string> take_warnings();

 private:
  std::mutex warnings_mutex_;
  std::vector<std::string> warnings_;
};

// What one render pass renders after its start frame.
struct RenderSpan {
  bool auto_tail = false;
  float threshold = 0.0f;  // linear level the automatic tail must stay below
  std::uint64_t range_frames = 0;
  std::uint64_t extra_frames = 0;  // the tail that may follow the range
};

// Renders the project copy from start_frame; the job's progress goes from `from` to `to`.
// Fails only with "export cancelled".
util::Result<StereoBuffers> render_pass(ExportSession& session, const model::Project& project,
                                        std::uint64_t start_frame, const RenderSpan& span, Job& job,
                                        float from, float to);

// No master devices, master fader at 0 dB, no master automation: the raw sum of the tracks.
void strip_master(model::Project& project);

// The registry's built-in limiter for the mastering; it makes null when this build has none.
std::unique_ptr<Limiter> make_builtin_limiter();

// The result object of the export, or its error text.
util::Result<nlohmann::json> run(Job& job, const ExportContext& context, const Request& request);

// What the stem branch gets from the front part of the run.
struct RunFront {
  ExportSession& session;
  const model::Project& base;  // cut at the range end when there is a tail
  std::uint64_t start_frame = 0;
  RenderSpan span;  // range and tail frames as worked out from the request
};

}  // namespace export_
