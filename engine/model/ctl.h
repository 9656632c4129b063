#pragma once
// Controller events of MIDI clips and takes, and the list operations of clip trims and
// splits. A list is kept in time order by the controller command; the operations rely on it.

#include <cstdint>
#include <string>
#include <vector>

namespace model {

struct Ctl {
  double at = 0.0;        // beats from the clip's start
  std::uint8_t num = 0;   // 0..127 control change, 128 pitch bend, 129 aftertouch
  std::uint16_t val = 0;  // pitch bend: 14 bits, 8192 at the centre

  bool operator==(const Ctl&) const = default;

  // Display name of a controller number ("Sustain", "CC 21").
  static std::string label(std::uint8_t num);

  // Moves the list `by` beats later in the music: events at or before `by` are chased into
  // one event per controller at beat 0 (dropped when at rest with nothing later).
  static void shift_left(std::vector<Ctl>& list, double by);

  // Cuts the list at `at`: keeps the events before the cut, returns the right-hand part.
  static std::vector<Ctl> split(std::vector<Ctl>& list, double at);
};

}  // namespace model
