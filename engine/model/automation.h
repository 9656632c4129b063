#pragma once
// Automation lanes of a track or the master, and the project's markers. Times are timeline
// seconds; values are in the unit of the driven control.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

enum class Mode : std::uint8_t { read, touch, latch, write };
inline constexpr std::array<std::string_view, 4> k_mode_names = {"read", "touch", "latch", "write"};
constexpr std::string_view to_string(Mode m) { return k_mode_names[static_cast<std::size_t>(m)]; }
constexpr const auto& enum_spellings(Mode) { return k_mode_names; }

// Shape of the segment from a point to the next one.
enum class Curve : std::uint8_t { linear, hold };
inline constexpr std::array<std::string_view, 2> k_curve_names = {"linear", "hold"};
constexpr std::string_view to_string(Curve c) { return k_curve_names[static_cast<std::size_t>(c)]; }
constexpr const auto& enum_spellings(Curve) { return k_curve_names; }

struct Point {
  double t = 0.0;  // seconds
  double v = 0.0;
  Curve curve = Curve::linear;
  double bend = 0.0;  // -1..1, 0 is straight

  bool operator==(const Point&) const = default;
};

struct Lane {
  // "volume", "pan", "mute", "send:<bus id>" or "fx:<device id>:<param>".
  std::string param;
  bool read = true;
  bool shown = false;
  std::optional<std::uint64_t> index;  // a hosted plugin's parameter index
  std::vector<Point> points;

  bool operator==(const Lane&) const = default;
};

struct Automation {
  Mode mode = Mode::read;
  std::vector<Lane> lanes;

  bool operator==(const Automation&) const = default;
};

struct Marker {
  std::string id;
  std::string name;
  double time = 0.0;    // seconds
  double length = 0.0;  // seconds; 0 runs to the next marker
  std::string color;    // "#rrggbb" or ""

  bool operator==(const Marker&) const = default;
};

}  // namespace automation
