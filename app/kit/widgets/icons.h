#pragma once
// The interface's pictograms: vector shapes in icon units (20 across, origin at the centre, y
// down) scaled to the caller's box, drawn in one colour by `paint_icon` (declared in
// widgets.h), the icon of a browser or palette entry, and the microphone glyph of voice
// buttons. Main thread, inside a frame.

#include <cstdint>
#include <string_view>

#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace app::widgets {

enum class Icon : std::uint8_t {
  Play,
  Stop,
  Record,
  ToStart,
  Loop,
  Metronome,
  Undo,
  Redo,
  Pointer,
  Region,
  Split,
  Pencil,
  Bypass,
  ZoomIn,
  Waveform,
  Instrument,
  DrumKit,
  Route,
  Sound,
  Dial,
  Chain,
  Pattern,
  EqCurve,
  Chart,
  Waves,
  Folder,
  Save,
  Export,
  Search,
  StarOutline,
  Star,
  Plus,
  Close,
  ChevronRight,
  Mic,
  Speaker,
  Grid,
  Keyboard,
  Command,
  Help,
  Assistant,
  Faders,
  Tonecast,
  Breaker,
  VidezMark,
  Tide,
  Current,
  CoreMark,
  Midi,
  Sparkle,
  SoundFolder,
  Import,
  Plug,
  Window,
  Expand,
  Fold,
};
inline constexpr int k_icon_count = 56;

// The scale of a box: its centre, points per icon unit (a twentieth of the shorter side, kept
// within 0.75..1.5) and the stroke width (1.5 units within 1.2..2.2 points).
struct IconScale {
  panels::Vec2 center;
  float unit = 1;
  float stroke = 1.5f;
};
IconScale icon_scale(const panels::Rect& box) noexcept;

// The icon of a browser, picker or palette entry from its type id ("inst:tide") and kind word
// ("loop"), and of a kind word alone.
Icon icon_for_item(std::string_view kind_word, std::string_view type_id) noexcept;
Icon icon_of_kind(std::string_view kind_word) noexcept;
// The icon of an entry whose icon is given by name: an `Icon` enumerator's name ("Faders"),
// else a kind word as icon_of_kind reads it.
Icon icon_named(std::string_view name) noexcept;

// The Videz, Current and Vero device marks stretched over `rect`, as drawn. Where its
// picture cannot be painted the Videz mark draws its vector emblem and the others nothing.
void videz_mark_texture(ImDrawList* painter, panels::Rect rect);
void current_mark_texture(ImDrawList* painter, panels::Rect rect);
void core_mark_texture(ImDrawList* painter, panels::Rect rect);

// The microphone of the voice buttons, centred at `center`, `size` points per unit.
void paint_mic_icon(ImDrawList* painter, panels::theme::Color color, panels::Vec2 center, float size);

}  // namespace app::widgets
