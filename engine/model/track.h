#pragma once
// A channel of the mix: clips, fader and switches, routing, devices and automation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/automation.h"
#include "engine/model/clip.h"
#include "engine/model/plugin.h"

namespace model {

enum class TrackKind : std::uint8_t { audio, instrument, bus };
inline constexpr std::array<std::string_view, 3> k_track_kind_names = {"audio", "instrument", "bus"};
constexpr std::string_view to_string(TrackKind k) { return k_track_kind_names[static_cast<std::size_t>(k)]; }
constexpr const auto& enum_spellings(TrackKind) { return k_track_kind_names; }

// Colours of new tracks, picked by the track's index modulo 8.
inline constexpr std::array<std::string_view, 8> k_track_palette = {
    "#5b8def", "#e0a04a", "#57b894", "#d46a6a", "#9a7bd8", "#4fb3c8", "#c9c15a", "#d880b0"};

// A post-fader send to a bus track.
struct TrackSend {
  std::string bus;
  double level_db = 0.0;

  bool operator==(const TrackSend&) const = default;
};

struct Track {
  std::string id;
  std::string name;
  TrackKind kind = TrackKind::audio;
  std::string color;
  double volume_db = 0.0;
  double pan = 0.0;  // -1 left .. +1 right
  bool mute = false;
  bool solo = false;
  bool armed = false;
  bool monitor = false;
  std::vector<std::uint64_t> input;  // 0-based hardware input channels
  // "master", a bus track's id, or a monitor-only route ("monitor", "out 3-4", ...).
  std::string output = "master";
  std::vector<TrackSend> sends;
  std::optional<Plugin> instrument;
  std::optional<Plugin> midi_fx;  // ahead of the instrument
  std::vector<Plugin> chain;
  std::vector<Clip> clips;
  automation::Automation automation;
  bool low_latency = true;
  std::optional<std::string> midi_in;  // none: every MIDI input
  std::uint8_t midi_ch = 0;            // 1..16, 0 all channels

  bool operator==(const Track&) const = default;

  // A new track with a fresh id; `index` (the number of tracks before it) picks the colour.
  static Track new_(TrackKind kind, std::string name, std::size_t index);
};

}  // namespace model
