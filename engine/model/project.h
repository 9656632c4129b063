#pragma once
// The project document: one tree of plain records that every edit changes. Records own
// everything below them by value and name each other only by id, so copies are deep and
// independent, and two documents compare equal field by field (a NaN equals nothing).
// The document has no locks; the engine guards its working copy.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/asset.h"
#include "engine/model/automation.h"
#include "engine/model/midi_map.h"
#include "engine/model/plugin.h"
#include "engine/model/reference.h"
#include "engine/model/tempo_track.h"
#include "engine/model/track.h"
#include "engine/model/video.h"

namespace model {

struct Master {
  double volume_db = 0.0;
  std::vector<Plugin> chain;
  automation::Automation automation;

  bool operator==(const Master&) const = default;
};

// Assets by id, in byte order of the ids.
using AssetMap = std::map<std::string, Asset, std::less<>>;

struct Project {
  std::string name;
  std::optional<std::string> path;  // the folder last saved to
  double sample_rate = 48000.0;
  double bpm = 120.0;
  std::pair<std::uint32_t, std::uint32_t> time_sig{4, 4};
  std::string key = "C";
  std::string scale = "major";
  bool loop_enabled = false;
  double loop_start = 0.0;  // seconds
  double loop_end = 8.0;    // seconds
  bool metronome = false;
  double metronome_db = 0.0;
  double metronome_pan = 0.0;
  std::vector<Track> tracks;
  Master master;
  AssetMap assets;
  TempoTrack tempo;
  std::vector<automation::Marker> markers;
  bool automation_follows_clips = true;
  std::vector<reference::Reference> references;
  std::vector<MidiMap> midi_map;
  std::optional<Video> video;

  bool operator==(const Project&) const = default;

  // A new empty project.
  static Project new_(std::string name, double sample_rate);

  // Every device: per track its instrument, MIDI effect and chain, then the master chain.
  // The pointers are valid while the document is not changed.
  std::vector<const Plugin*> all_plugins() const;

  // The first track with this id, or null.
  const Track* track(std::string_view id) const;
  Track* track_mut(std::string_view id);

  // The end of the last clip in seconds; never below 0, a NaN end never wins.
  double end_time() const;

  // (track position, clip position) of the first clip with this id.
  std::optional<std::pair<std::size_t, std::size_t>> find_clip(std::string_view id) const;
};

}  // namespace model
