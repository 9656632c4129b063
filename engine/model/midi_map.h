#pragma once
// A learned link from a hardware controller to a track control or a device parameter.

#include <cstdint>
#include <optional>
#include <string>

namespace model {

struct MidiMap {
  std::optional<std::string> port;  // none: any input
  std::uint8_t ch = 0;              // 1..16, 0 any channel
  std::uint8_t cc = 0;
  std::string track;                  // track id or "master"
  std::optional<std::string> plugin;  // none: a control of the track itself
  // Without plugin: "volume", "pan", "mute", "solo" or "arm"; with plugin: a parameter name.
  std::string param;
  double min = 0.0;  // sent at controller value 0
  double max = 0.0;  // sent at controller value 127
  bool stepped = false;
  bool log = false;

  bool operator==(const MidiMap&) const = default;
};

}  // namespace model
