#pragma once
// The plan builder: compiles a project snapshot into an immutable render plan. The one
// builder for live playback and offline rendering alike. Engine thread, under the engine
// lock; the tables are already in step with the project.
//
// A compile keeps what it made in a cache of its session, so that the next one, told which
// tracks an edit touched, shares the entries of the others with the plan before instead of
// compiling them again (the same entry objects, with their delay lines, automation and event
// lists).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/graph/plan.h"
#include "engine/graph/tables.h"
#include "engine/model/tempo_track.h"
#include "engine/pdc/layout.h"

namespace model {
struct Project;
}
namespace pdc {
class LineStore;
}

namespace graph {

// How far an edit reached into one track (by its position in the project).
enum class TrackDirt : std::uint8_t {
  clean,   // nothing of it changed
  values,  // only parameter values of devices that kept their nodes (sent to them as messages)
  rebuild  // anything else: its entry is compiled anew
};

// What the last compile of a session made, read by the next one.
struct CompileCache {
  struct Track {
    pdc::LayoutTrack layout;  // the delay layout's input for the track, with the latencies read
    // The nodes of its live devices as laid out (the instrument first), each with whether it
    // runs a hosted plugin (which reports its latency itself).
    std::vector<std::pair<NodePtr, bool>> nodes;
    bool hosted = false;  // whether any of them does
  };
  PlanPtr plan;                    // null: nothing compiled yet
  std::vector<std::string> order;  // the plan's track ids, in plan order
  std::vector<std::uint32_t> at;   // the project positions of those tracks, in plan order
  // Track id: its plan position, by views into `order`; made when a compile that keeps the
  // order first needs it, dropped when the order changes. `positions_over` is the first id it
  // was made over (null: not made), so that a copy of the cache makes its own.
  std::unordered_map<std::string_view, std::uint32_t> positions;
  const std::string* positions_over = nullptr;
  std::size_t project_tracks = 0;  // how many tracks the project held
  std::vector<Track> tracks;       // per plan position
  // Per plan position, what the entry compiled there needs whenever anything of its track
  // changes: k_steered (it plays other tracks' notes), k_device_lanes (it holds the values of
  // lanes its devices follow). Read instead of the entries themselves.
  static constexpr std::uint8_t k_steered = 1;
  static constexpr std::uint8_t k_device_lanes = 2;
  std::vector<std::uint8_t> needs;
  std::vector<pdc::LayoutDevice> master;
  pdc::Layout layout;
  bool honoured = true;
  double rate = 0;
  double bpm = 0;
  std::pair<std::uint32_t, std::uint32_t> time_sig{0, 0};
  model::TempoTrack tempo;
  std::vector<std::pair<std::string, const AudioSource*>> audio;  // the decoded assets compiled against
  // graph::latency_moves() as it stood before the compile read any latency: while it stays,
  // the built-in devices laid out still report what was read.
  std::uint64_t latency_moves = 0;
};

// What changed since the cached compile.
struct Dirt {
  std::vector<TrackDirt> tracks;  // per project track
  bool project = true;            // the project beyond its tracks (master, loop, click, tempo)
  // Whether a track's links (kind, routing, sends, sidechain keys) may have changed; without,
  // the processing order is the one compiled before.
  bool links = true;
};

// Never fails: ids without a table entry contribute nothing. With `dirt`, a track marked clean
// or values keeps its entry of the cached plan as long as its place in the processing order
// and its delay layout stayed, and the cached plan itself is the answer when nothing of it
// changed; the processing order itself is kept while no links changed. Without, everything
// is compiled. The cache then holds this compile.
PlanPtr compile(const model::Project& project, const NodeTable& nodes, const TrackRtTable& track_rts,
                const AudioTable& audio, const TrackRtPtr& master_rt, pdc::LineStore& store, double rate,
                CompileCache& cache, const Dirt* dirt = nullptr);

// The same without a cache of its own: everything compiled.
PlanPtr compile(const model::Project& project, const NodeTable& nodes, const TrackRtTable& track_rts,
                const AudioTable& audio, const TrackRtPtr& master_rt, pdc::LineStore& store, double rate);

}  // namespace graph
