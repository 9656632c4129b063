#pragma once
// What was asked of an audio clip's stretch, pitch and warp; the audio itself is rendered
// again from the untouched source when this changes. Seconds throughout, pitch in semitones.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stretch {

enum class Mode : std::uint8_t { auto_, poly, rhythmic, mono };
inline constexpr std::array<std::string_view, 4> k_mode_names = {"auto", "poly", "rhythmic", "mono"};
constexpr std::string_view to_string(Mode m) { return k_mode_names[static_cast<std::size_t>(m)]; }
constexpr const auto& enum_spellings(Mode) { return k_mode_names; }

struct WarpMarker {
  double src = 0.0;  // seconds from source_offset
  double dst = 0.0;  // seconds from the stretched result's start

  bool operator==(const WarpMarker&) const = default;
};

struct StretchState {
  std::string source_asset;
  double source_offset = 0.0;
  double source_length = 0.0;
  double length = 0.0;  // length / source_length is the stretch ratio
  Mode mode = Mode::auto_;
  Mode resolved = Mode::auto_;
  double pitch = 0.0;
  bool formant = true;
  std::vector<WarpMarker> markers;
  bool follow_tempo = false;
  std::string rendered_asset;

  bool operator==(const StretchState&) const = default;
};

}  // namespace stretch
