#pragma once
// What the Chop panel and the Salvage panels share: their palettes, the spaced caption, the
// Chop and record marks, first-letter capitals, the crate's styles and the records of one,
// the record and bar labels of the dropdowns, and the time and sign texts. Pure or drawing at
// once; main thread for the drawing.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace dsp::salvage {
struct Record;
}

namespace app::inspector::chop {

using ::panels::Rect;
using ::panels::Vec2;
using ::panels::theme::Color;

// Nine colours: background, raised, hover, line, text, dim text, caption, accent, waveform.
struct Palette {
  Color bg, raised, hover, line, text, dim, caption, accent, wave;
};
const Palette& chop_palette() noexcept;
const Palette& salvage_palette() noexcept;

// The caption style: 8.8 points with 1.5 points between letters, aligned at `at`; its rectangle.
Rect caption(ImDrawList* p, Vec2 at, std::uint16_t align, std::string_view text, Color color);

// Point k (0 … 24) of the Chop mark's wave around `c`.
Vec2 chop_mark_points(Vec2 c, int k) noexcept;
void chop_mark(ImDrawList* p, Vec2 c, Color color);
// A small record: disc `a`, grooves, label and wedge `b`.
void record_mark(ImDrawList* p, Vec2 c, Color a, Color b);

// The text with its first character in capitals ("soul" gives "Soul").
std::string capitalize_first(std::string_view text);

struct StyleEntry {
  std::string key, name;
};
// The crate's styles in order of first appearance, named by the first record's label (else the
// key) with a first capital.
std::vector<StyleEntry> crate_styles(const std::vector<dsp::salvage::Record>& records);
// Entry 0: every record; entry k: those of style k (counted from 1); crate order.
std::vector<const dsp::salvage::Record*> records_of_style(const std::vector<dsp::salvage::Record>& records,
                                                          const std::vector<StyleEntry>& styles,
                                                          std::size_t entry);
// "<number>  <title> · <era> · <key> <scale>[ · vocals]" per record.
std::vector<std::string> record_labels(const std::vector<const dsp::salvage::Record*>& records);
// "From bar 1" … "From bar <m>".
std::vector<std::string> bar_labels(std::size_t bars);
// The record id up to its first "-" (the whole id without one).
std::string record_number(std::string_view id);

// "1:05.3": whole minutes, then the seconds with one decimal, zero-padded to four characters.
std::string minutes_text(double seconds);
// "+2", "-3", "-1.5": the number with its sign, shortest form.
std::string signed_text(double value);

}  // namespace app::inspector::chop
