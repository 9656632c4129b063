#pragma once
// The keyboard controller's DAW-port protocol: the handshake, the state mirrored to the
// keyboard (its lamps, track slots and screen texts) and the actions read back from it. Pure
// computation on bytes; every control change travels on MIDI channel 16 (status 0xBF).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kontrol {

using Message = std::vector<std::uint8_t>;

// One of the eight track slots of the bank that holds the selected track.
struct TrackSlot {
  std::string name, volume_text, pan_text;
  std::uint8_t selected = 0, mute = 0, solo = 0, armed = 0;  // each 0 or 1
  std::uint8_t kind = 0;                                     // 0 empty, 2 instrument, 3 audio, 5 bus
  std::uint32_t volume_knob = 0;                             // 0..127; larger values are sent as 127
  std::uint32_t pan_knob = 0;
};

struct View {
  std::array<TrackSlot, 8> slots;
  bool playing = false, recording = false, loop = false, metronome = false;
  bool prev_track = false, next_track = false, prev_bank = false, next_bank = false;
};

enum class ActKind : std::uint8_t {
  play,
  restart,
  record,
  count_in,
  stop,
  loop,
  metronome,
  undo,
  redo,
  quantize,
  navigate_tracks,  // value: -1 or +1
  navigate_banks,   // value: -1 or +1
  move_transport,   // value: signed steps
  selected_volume,  // value: signed delta
  selected_pan,
  toggle_selected_mute,
  toggle_selected_solo,
  select_slot,  // slot
  mute_slot,
  solo_slot,
  slot_volume,  // slot, value: signed delta
  slot_pan,
};

struct Act {
  ActKind kind = ActKind::play;
  std::uint8_t slot = 0;
  std::int32_t value = 0;
  bool operator==(const Act&) const = default;
};

// What one incoming message says: an action, the keyboard's answer to the hello, or nothing.
struct Decoded {
  std::optional<Act> act;
  std::optional<std::uint8_t> hello_reply;
};
Decoded decode(const std::uint8_t* bytes, std::size_t n);

// An outgoing message with the key under which the link caches what it sent last.
struct Keyed {
  std::uint32_t key = 0;
  Message bytes;
};
// The whole view as messages, in the keyboard's order.
std::vector<Keyed> encode(const View& view);

// BF cc value (a value above 127 is sent as 127).
Message cc_message(std::uint8_t cc, std::uint32_t value);
// The keyboard's system-exclusive message; `text` at most 48 characters of printable ASCII,
// anything else as "?".
Message sysex(std::uint8_t cmd, std::uint32_t value, std::uint32_t index,
              std::optional<std::string_view> text = std::nullopt);

inline constexpr std::uint8_t k_hello_value = 4;

// Whether a MIDI source is a keyboard's DAW port.
bool is_daw_port(std::string_view source);
// The destination that talks back to the keyboard behind the DAW input port `input`.
std::optional<std::string> out_port_for(std::string_view input, const std::vector<std::string>& destinations);

}  // namespace kontrol
