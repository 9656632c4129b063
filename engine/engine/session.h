#pragma once
// Render sessions: the devices a plan plays and the plan compiled against them, built in one
// place for live playback and for every offline render (export, bounce, analysis). This is
// the one place where a device record becomes an instance. The live session keeps the node
// of every record that still fits it from plan to plan; an offline session makes every
// device anew and runs hosted plugins as instances of its own, so that nothing it renders
// touches what is playing.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/automation/lanes.h"
#include "engine/dsp/tonecast/target.h"
#include "engine/engine/compile.h"
#include "engine/engine/project_changes.h"
#include "engine/graph/plan.h"
#include "engine/graph/tables.h"
#include "engine/model/project.h"
#include "engine/pdc/line_store.h"

namespace dsp::tap {
class FxTap;
}

namespace engine {

class ExtPlugin;
class PluginHost;

enum class SessionMode { live, export_file, bounce, analysis };

using PluginTable = std::map<std::string, std::shared_ptr<ExtPlugin>, std::less<>>;

// What a live session knows of the project it was last built from, so that the build after an
// edit visits only what the edit changed: where each device is and which lanes drive it, by
// device ids interned as small numbers for the life of the session.
struct SessionIndex {
  struct Track {
    std::string id;
    std::vector<std::uint32_t> devices;  // the instrument, the MIDI effect and the chain
    std::vector<std::uint32_t> driven;   // the devices the track's lanes name
    std::vector<std::string> clips;      // the ids of its clips
  };
  static constexpr std::int32_t k_master = -1;

  bool built = false;
  std::vector<Track> tracks;  // per project position
  std::vector<std::uint32_t> master_devices;
  std::vector<std::uint32_t> master_driven;
  std::unordered_map<std::uint32_t, std::int32_t> where;  // device: its track's position, or k_master
  // Device: the positions, ascending, of the tracks whose lanes name it.
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> drivers;
  std::set<std::uint32_t> retrying;  // devices whose state asked to be given again
  std::set<std::uint32_t> missing;   // devices that could not be made: tried again at every build
  std::string key;                   // the project's key and scale as the pitch devices took them
  std::string scale;
  // Track id: its position at the last full build (edits between keep the places and ids).
  std::unordered_map<std::string, std::uint32_t, graph::IdHash, std::equal_to<>> track_positions;
  // Clip id: the positions, ascending, of the tracks holding a clip with it.
  std::unordered_map<std::string, std::vector<std::uint32_t>, graph::IdHash, std::equal_to<>> clip_holders;

  // The handle of a device id, made at first sight.
  std::uint32_t handle(std::string_view id);
  // The handle of a device id seen before, or none.
  std::optional<std::uint32_t> find(std::string_view id) const;
  const std::string& name(std::uint32_t handle) const { return names_[handle]; }

 private:
  std::unordered_map<std::string, std::uint32_t, graph::IdHash, std::equal_to<>> handles_;
  std::vector<std::string> names_;
};

// The devices of one session and the runtime records its plans are compiled against, each
// by id. The engine's working state is the live session; an offline render starts from an
// empty one that shares only the decoded audio.
struct Session {
  graph::NodeTable nodes;
  std::unordered_map<std::string, std::string, graph::IdHash, std::equal_to<>>
      signatures;  // device signature of each node
  std::map<std::string, std::shared_ptr<dsp::tap::FxTap>, std::less<>> taps;
  // Hosted instances by device id: the running ones live; offline the session's own, loaded
  // before it is built (a device without one is left out).
  PluginTable ext;
  graph::TrackRtTable track_rts;
  graph::TrackRtPtr master_rt = std::make_shared<graph::TrackRt>();
  pdc::LineStore pdc;
  graph::AudioTable audio;                  // decoded assets at the session rate; shared, never changed
  std::shared_ptr<PluginHost> plugin_host;  // live: loads hosted devices
  std::vector<std::string> warnings;
  SessionIndex index;            // live: kept from build to build
  graph::CompileCache compiled;  // what the last plan was compiled from
  // The target sections Tonecast devices play for A/B, by asset: the live session's, which it
  // fills as their audio comes, are shared with the offline sessions made from it.
  std::shared_ptr<tonecast::rig::Targets> targets = std::make_shared<tonecast::rig::Targets>();
};

// Lookups by id for the handlers of an edit through the live session's index, each answer
// checked against the project (which may have changed since the last build): the device
// with this id where the index places it, the position of the track with exactly this id;
// null or none where the index does not tell, and the caller looks through the project.
model::Plugin* indexed_device(model::Project& project, const SessionIndex& index, std::string_view id);
std::optional<std::size_t> indexed_track(const model::Project& project, const SessionIndex& index,
                                         std::string_view id);
// The position of the first track in project order holding a clip with exactly this id.
std::optional<std::size_t> indexed_clip_track(const model::Project& project, const SessionIndex& index,
                                              std::string_view id);

// The index as the automation library's way to a track by id (the library checks each answer
// against the project).
class IndexedTracks final : public automation::TrackFinder {
 public:
  explicit IndexedTracks(const SessionIndex& index) noexcept : index_(&index) {}
  std::optional<std::size_t> position(std::string_view id) const noexcept override;

 private:
  const SessionIndex* index_;
};

// What a device's node was made as: the type; for a hosted plugin that runs in the
// application's own process the type, U+0001 and "in-process". A live node is kept only while
// its record's signature stays the same.
std::string device_signature(const model::Plugin& record);

// Where the live transport stands while the live session is built.
struct LiveTransport {
  double play_seconds = 0.0;  // automated devices made now start at their lane values here
  bool output_open = false;   // a stream hands new parameters to the devices at their blocks
};

// Brings the devices of `session` in step with `project` and compiles a plan against them;
// never fails (a device that cannot be made is left out of the plan and says why in
// `session.warnings`). Live (the engine's own session, under the engine lock): a record
// whose node still fits keeps it and is sent its new parameters as a message; a node is made
// anew when its signature, state text or parameter names changed. Given what changed since
// the last live build, only the devices and plan entries of those pieces are looked at, and
// the plan is the one before when nothing in it changed. Offline: every built-in device is
// made anew and a hosted one runs the session's own instance.
graph::PlanPtr build_session(const model::Project& project, double rate, SessionMode mode, Session& session,
                             const LiveTransport& transport = {}, const ProjectChanges& changes = {});

// The plan of `project` against the session's devices as they stand; makes no device.
graph::PlanPtr compile_session(const model::Project& project, double rate, Session& session);

// What an offline session is made from, copied from the live engine under its lock: the
// project, the shared decoded audio, the running hosted instances (only read, for their
// state and status) and the plugin host.
struct SessionSeed {
  model::Project project;
  graph::AudioTable audio;
  PluginTable live_plugins;
  std::shared_ptr<PluginHost> host;  // none: plugin hosting is not available
  double sample_rate = 48000.0;
  std::shared_ptr<tonecast::rig::Targets> targets;  // the live session's
};

// Fresh instances, for an offline session of `mode`, of the hosted devices of the seed's
// project that run in the live session: each loaded anew with the running instance's
// state, told to render offline unless `realtime`, warmed up and waited for until it reports
// the live instance's latency. A device that cannot take part is left out with a message in
// `warnings` that names the render ("the export", "the bounce", "the analysis"). Blocks for
// the loads; caller holds no engine lock.
PluginTable load_offline_plugins(const SessionSeed& seed, SessionMode mode, bool realtime,
                                 std::vector<std::string>& warnings);

// A message for every instance of `plugins` that failed while the offline render ran (a
// community plugin that trapped or ran out of time is muted from then on), in the words of
// its own status, so that a render that no longer sounds like the session does not pass for
// one that does.
void warn_failed_plugins(const model::Project& project, const PluginTable& plugins, SessionMode mode,
                         std::vector<std::string>& warnings);

}  // namespace engine
