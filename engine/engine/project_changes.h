#pragma once
// What an edit changed in the project, piece by piece, as two undo entries tell it (see
// snapshot.h): the live engine brings only those pieces in step. A value that knows nothing
// (`all`) asks for everything to be looked at.

#include <cstddef>
#include <vector>

namespace engine {

struct TrackChange {
  std::size_t index = 0;  // position in the project's track list
  bool settings = false;  // the track without its chain and clips (fader, routing, instrument, lanes)
  bool chain = false;
  bool clips = false;
};

struct ProjectChanges {
  bool all = true;                  // unknown: every piece may have changed
  bool settings = false;            // the project beyond its tracks and assets (tempo, key, master, MIDI map)
  bool assets = false;              // the asset table
  bool track_list = false;          // tracks added, removed or moved
  std::vector<TrackChange> tracks;  // in project order; only meaningful without `track_list`
  // Whether a changed track's links (kind, routing, sends, sidechain keys) may differ; the
  // edit wrapper, which compares them, clears it when they held.
  bool links = true;

  // Nothing changed at all.
  bool none() const noexcept { return !all && !settings && !assets && !track_list && tracks.empty(); }
  // Whether the tracks kept their places, so that positions name the same tracks before and after.
  bool same_tracks() const noexcept { return !all && !track_list; }
};

// Everything, for a project the engine has not seen change by change.
inline ProjectChanges all_changed() { return ProjectChanges{}; }

}  // namespace engine
