/*
 * Draws the marks and caption shared by the two panels and turns crate records, bar counts, times
 * and signed numbers into display text. Nothing is kept between calls: the drawing functions paint
 * straight into the given list, and the text functions return new strings. The dropdown helpers
 * depend on each other's order, since an index into the list from crate_styles, shifted by one, is
 * what records_of_style takes, and its result is what record_labels turns into rows.
 */
#include "app/features/inspector/panels/chop_kit.h"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "app/features/inspector/panels/panel_kit.h"
#include "app/kit/widgets/marks.h"
#include "engine/content/crate.h"
#include "engine/util/unicode.h"

namespace app::inspector::chop {

namespace {

namespace theme = ::panels::theme;
namespace kit = panels::kit;

// The colours are matched to the palette's fields by position, so both tables have to follow the
// order in which the struct declares them.
constexpr Palette k_chop = {
    theme::rgb(0x0b, 0x0d, 0x10), theme::rgb(0x12, 0x15, 0x1a), theme::rgb(0x20, 0x25, 0x2d),
    theme::rgb(0x33, 0x3a, 0x45), theme::rgb(0xec, 0xef, 0xf2), theme::rgb(0x93, 0x9b, 0xa7),
    theme::rgb(0x5a, 0x62, 0x6e), theme::rgb(0xff, 0x7a, 0x3d), theme::rgb(0x7f, 0x8b, 0x99)};
constexpr Palette k_salvage = {
    theme::rgb(0x0a, 0x11, 0x10), theme::rgb(0x10, 0x1a, 0x18), theme::rgb(0x1d, 0x2a, 0x27),
    theme::rgb(0x2c, 0x3d, 0x39), theme::rgb(0xed, 0xe6, 0xd6), theme::rgb(0x9a, 0xa3, 0x9c),
    theme::rgb(0x5c, 0x68, 0x63), theme::rgb(0xd9, 0xa4, 0x41), theme::rgb(0x7d, 0x8f, 0x88)};

}  // namespace

const Palette& chop_palette() noexcept { return k_chop; }
const Palette& salvage_palette() noexcept { return k_salvage; }

Rect caption(ImDrawList* p, Vec2 at, std::uint16_t align, std::string_view text, Color color) {
  return kit::spaced_text(p, align, text, color, at, 8.8f, 1.5f);
}

// The wave spans 1.2 sine periods over 22 points. g is the quarter the point falls in, and each
// quarter is moved 1.2 further right and 0.8 further up. For k = 6, e is 0.25 and g is 1, so x is
// c.x − 11 + 5.5 + 1.2 = c.x − 4.3. The min keeps k = 24, where 4e reaches 4, in the last quarter.
Vec2 chop_mark_points(Vec2 c, int k) noexcept {
  const double e = k / 24.0;
  const double g = std::min(std::floor(4 * e), 3.0);
  return {static_cast<float>(c.x - 11 + 22 * e + 1.2 * g),
          static_cast<float>(c.y + 5 * std::sin(-2 * std::numbers::pi * 1.2 * e) - 0.8 * (g - 1.5))};
}

void chop_mark(ImDrawList* p, Vec2 c, Color color) {
  // Index ranges of the four strokes, both ends included. The gaps appear because 6 and 7, 13 and
  // 14, and 20 and 21 are not joined. The longest range has seven points, which is the size of pts
  // below.
  constexpr int k_pieces[][2] = {{0, 6}, {7, 13}, {14, 20}, {21, 24}};
  const float width = color.a == 0 ? 0.0f : 1.6f;
  for (const auto& piece : k_pieces) {
    ImVec2 pts[7];
    int n = 0;
    for (int k = piece[0]; k <= piece[1]; ++k) {
      const Vec2 v = chop_mark_points(c, k);
      pts[n++] = ImVec2(v.x, v.y);
    }
    p->AddPolyline(pts, n, kit::col(color), ImDrawFlags_None, width);
  }
  for (float dx : {-4.9f, 1.8f, 8.5f})
    p->AddLine(ImVec2(kit::hairline_at(c.x + dx), c.y - 8), ImVec2(kit::hairline_at(c.x + dx), c.y + 8),
               kit::col(color, 114));
}

void record_mark(ImDrawList* p, Vec2 c, Color a, Color b) {
  // The picture's disc is 248 of its 256 half-side: 9 points here.
  const float h = 9.0f * 256 / 248;
  const Rect sq{c.x - h, c.y - h, c.x + h, c.y + h};
  // The label picture is laid over the disc in the second colour. If the disc picture cannot be
  // painted, the mark is built from plain shapes instead.
  if (::app::widgets::paint_mark_picture(p, ::app::widgets::Mark::record_disc, sq, a)) {
    ::app::widgets::paint_mark_picture(p, ::app::widgets::Mark::record_label, sq, b);
    return;
  }
  const ImVec2 o(c.x, c.y);
  p->AddCircleFilled(o, 9, kit::col(a, 229), 28);
  p->AddCircle(o, 7.2f, kit::col(b, 153), 28, 0.7f);
  p->AddCircle(o, 5.6f, kit::col(b, 153), 28, 0.7f);
  p->AddCircleFilled(o, 3, kit::col(b), 16);
  p->AddCircleFilled(o, 1, kit::col(a), 8);
  // The wedge's outer corners lie 10 points from the centre, one beyond the disc's edge, so it
  // cuts right through the rim.
  p->AddTriangleFilled(o, ImVec2(c.x + 9.394f, c.y - 3.429f), ImVec2(c.x + 9.394f, c.y + 3.429f),
                       kit::col(b));
}

std::string capitalize_first(std::string_view text) {
  if (text.empty()) return {};
  std::size_t next = 0;
  const char32_t first = util::next_code_point(text, next);
  // A malformed first byte is kept as it is.
  if (first == util::k_replacement_char && next == 1) return std::string(text);
  // next is now the byte length of the first character, so a multi-byte letter is raised whole and
  // the rest is copied unchanged.
  return util::unicode_upper(text.substr(0, next)) + std::string(text.substr(next));
}

std::vector<StyleEntry> crate_styles(const std::vector<dsp::salvage::Record>& records) {
  std::vector<StyleEntry> out;
  for (const auto& r : records) {
    bool seen = false;
    for (const auto& s : out) seen = seen || s.key == r.style;
    if (!seen) out.push_back({r.style, capitalize_first(r.label.empty() ? r.style : r.label)});
  }
  return out;
}

std::vector<const dsp::salvage::Record*> records_of_style(const std::vector<dsp::salvage::Record>& records,
                                                          const std::vector<StyleEntry>& styles,
                                                          std::size_t entry) {
  // The result points into records, which must outlive it unchanged. An entry past the last style
  // gives an empty list.
  std::vector<const dsp::salvage::Record*> out;
  for (const auto& r : records)
    if (entry == 0 || (entry <= styles.size() && r.style == styles[entry - 1].key)) out.push_back(&r);
  return out;
}

std::string record_number(std::string_view id) { return std::string(id.substr(0, id.find('-'))); }

std::vector<std::string> record_labels(const std::vector<const dsp::salvage::Record*>& records) {
  std::vector<std::string> out;
  out.reserve(records.size());
  for (const auto* r : records)
    out.push_back(fmt::format("{}  {} · {} · {} {}{}", record_number(r->id), r->title, r->era, r->key,
                              r->scale, r->vocals ? " · vocals" : ""));
  return out;
}

std::vector<std::string> bar_labels(std::size_t bars) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i <= bars; ++i) out.push_back("From bar " + std::to_string(i));
  return out;
}

std::string minutes_text(double seconds) {
  // Rounded to the tenth first, so 59.96 s reads 1:00.0 rather than 0:60.0.
  const double t = std::round(std::max(seconds, 0.0) * 10) / 10;
  // 65.34 has become 65.3 by now: one whole minute and 5.3 left over, padded to 05.3.
  const int minutes = static_cast<int>(t / 60);
  return fmt::format("{}:{:04.1f}", minutes, t - 60.0 * minutes);
}

std::string signed_text(double value) {
  // A value held as a float (a cut's tune) reads in the float's own shortest form: 0.3 st, not
  // the digits its widening to double brings along.
  const double a = std::abs(value);
  // The range is tested before the cast, because converting a double too large for a float is
  // undefined. Zero gets a plus sign.
  const bool as_float =
      a <= std::numeric_limits<float>::max() && static_cast<double>(static_cast<float>(a)) == a;
  const std::string body = as_float ? fmt::format("{}", static_cast<float>(a)) : fmt::format("{}", a);
  return (value < 0 ? "-" : "+") + body;
}

}  // namespace app::inspector::chop
