#pragma once
// The Tonecast panel's Rig tab as values: the rig's cards in signal order (pedals, the amp or
// its NAM capture, the cabinet with its microphone, the rack), what each card says, the
// selection a card shows, where the cards stand in their strip and the texts of the slots'
// knobs. Pure; the panel draws them on the main thread (tonecast_rig.cpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/features/inspector/panels/tonecast_state.h"
#include "engine/dsp/param_spec.h"
#include "panels/geometry.h"

namespace app::inspector::tonecast {

// The most slots a zone (pedals or rack) takes through the rig view's add cards.
inline constexpr std::size_t k_zone_slots = 8;

struct RigCard {
  enum class Kind : std::uint8_t { pedal, add_pedal, amp, cabinet, rack, add_rack };
  Kind kind = Kind::amp;
  std::uint32_t slot = 0;  // the slot's id (pedal and rack cards)
  std::string title, detail;
  bool on = true;  // false: a bypassed slot
};

// The cards of the rig in signal order: each pedal, "+ Pedal" while the pedals have room, the
// amp, the cabinet, each rack unit and "+ Rack" while the rack has room.
std::vector<RigCard> rig_cards(const RigSummary& summary);

// What a card stands for as a selection.
RigSelection card_selection(const RigCard& card) noexcept;
// The selection the view shows: the one asked for while its slot exists, else the amp.
RigSelection shown_selection(RigSelection selection, const ::tonecast::chain::Chain& chain) noexcept;

// Where slot `id` sits: in the rack (true) or among the pedals, at an index; none when gone.
struct SlotPlace {
  bool rack = false;
  std::size_t index = 0, count = 0;
};
std::optional<SlotPlace> slot_place(const ::tonecast::chain::Chain& chain, std::uint32_t id) noexcept;

// The cards' rectangles in a strip: equal widths of 86 to `widest` points, 14 apart, centred
// when they leave room, else moved left by `scroll` (kept within what the cards overflow the
// strip); `scroll` comes back clamped.
struct StripLayout {
  std::vector<::panels::Rect> cards;
  float overflow = 0;  // how far the cards pass the strip's right edge unscrolled
  float scroll = 0;
};
StripLayout strip_layout(std::size_t count, ::panels::Rect strip, float scroll, float widest = 150);

// A slot knob as the drag laws take it: the key, its range, default and unit.
dsp::ParamSpec knob_row(const ::tonecast::chain::Knob& knob) noexcept;
// The value text of a slot knob by its unit ("4.0", "+2.0 dB", "380 ms", "0.80 Hz", "40 %",
// "1.8 s").
std::string slot_value_text(std::string_view unit, double value);
// The cabinet card's title: the model's name, else the rig's own cabinet in words.
std::string cabinet_title(const RigSummary& summary);

}  // namespace app::inspector::tonecast
