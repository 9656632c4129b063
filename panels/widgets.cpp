/*
 * Draws text, spaced capitals, wrapped blocks, stat tiles and dropdown rows through the toolkit.
 * The single-line painters measure the text, shift the anchor by the alignment, draw, and return
 * the rectangle taken; the wrapped ones return a height. Given a null painter, these only measure,
 * which the caps sizing functions rely on. Most public painters are thin fronts for paint_in,
 * caps_in or paint_wrapped. Faces are looked up in the theme at each call, and the only lasting
 * state here is the gesture counter.
 */
#include "panels/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "panels/fonts.h"
#include "panels/hairline.h"

namespace panels::widgets {

// next_gesture returns the value before its increment, so counting begins at 1, not 0.
std::atomic<std::uint64_t> GESTURE{1};

namespace {

constexpr float k_caps_spacing = 0.9f;  // at the standard size

// The huge width limit never stops the measurement; lines break only at newlines or at a positive
// wrap width.
ImVec2 measure(ImFont* f, float size, std::string_view text, float wrap = 0) {
  return f->CalcTextSizeA(size, 1e9f, wrap, text.data(), text.data() + text.size());
}

// The low byte of the alignment places the text horizontally, the bits above it vertically: 0
// keeps the anchor as the left or top edge, 1 centres on it, 2 makes it the right or bottom edge.
// A 40 by 10 text with value 0x0101 at (100, 50) starts at (80, 45).
Vec2 origin(Align align, Vec2 at, float w, float h) {
  float x = at.x, y = at.y;
  if ((align & 0xff) == 1) x -= w * 0.5f;
  if ((align & 0xff) == 2) x -= w;
  if ((align >> 8) == 1) y -= h * 0.5f;
  if ((align >> 8) == 2) y -= h;
  return {x, y};
}

}  // namespace

Rect paint_text(ImDrawList* painter, Align align, std::string_view text, theme::Color color, Vec2 at,
                float size, theme::Face face, float wrap) {
  return paint_in(theme::font(face), painter, align, text, color, at, size, wrap);
}

Rect paint_in(ImFont* f, ImDrawList* painter, Align align, std::string_view text, theme::Color color, Vec2 at,
              float size, float wrap) {
  // Negative widths are held to 0, the toolkit's value for no wrapping.
  wrap = std::max(wrap, 0.0f);
  const ImVec2 s = measure(f, size, text, wrap);
  const Vec2 o = origin(align, at, s.x, s.y);
  if (painter != nullptr && !text.empty())
    painter->AddText(f, size, ImVec2(o.x, o.y), theme::packed(color), text.data(), text.data() + text.size(),
                     wrap);
  return {o.x, o.y, o.x + s.x, o.y + s.y};
}

Rect paint_text(ImDrawList* painter, Align align, std::string_view text, theme::Color color, Vec2 at,
                float size, int weight) {
  return paint_in(theme::weighted_font(weight), painter, align, text, color, at, size);
}

float text_width(std::string_view text, float size, theme::Face face) {
  return measure(theme::font(face), size, text).x;
}

// Glyph advances and letter gaps both scale with the size, so one proportional step is enough: a
// text 120 wide in a room of 90 gets three quarters of the standard size. At the minimum size it
// may still be too wide; caps_fit_within answers that.
float caps_size_within(std::string_view text, float room) {
  const float wide = caps(nullptr, k_left_center, text, theme::Color{}, {0, 0}).width();
  return wide > room ? std::max(k_caps_min_size, k_caps_size * room / wide) : k_caps_size;
}

bool caps_fit_within(std::string_view text, float room) {
  return caps(nullptr, k_left_center, text, theme::Color{}, {0, 0}, k_caps_min_size).width() <= room;
}

namespace {

Rect caps_in(ImDrawList* painter, Align align, std::string_view text, theme::Color color, Vec2 at, float size,
             bool to_upper) {
  std::string upper(text);
  // The cast matters because toupper is undefined for negative char values. In the default C
  // locale bytes from 0x80 up stay unchanged, so UTF-8 sequences survive but accented letters are
  // not raised.
  if (to_upper)
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ImFont* f = theme::font(theme::Face::bold);
  // The gap follows the text size: twice the standard size gives 1.8.
  const float spacing = k_caps_spacing * size / k_caps_size;
  // Letters are spaced per character: a UTF-8 sequence (a middle dot, say) stays whole.
  auto length_at = [&upper](std::size_t i) -> std::size_t {
    const auto b = static_cast<unsigned char>(upper[i]);
    // The lead byte tells the length; a stray continuation byte counts as 1, so the walk always
    // moves on.
    const std::size_t n = b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
    // A sequence cut off by the end of the string is shortened to the bytes present, which keeps
    // reads in bounds.
    return std::min(n, upper.size() - i);
  };
  float w = 0;
  for (std::size_t i = 0; i < upper.size(); i += length_at(i)) {
    w += measure(f, size, std::string_view(upper).substr(i, length_at(i))).x;
    // Gaps lie between characters only: three letters get two, so alignment sees no trailing gap.
    if (i + length_at(i) < upper.size()) w += spacing;
  }
  const float h = size;
  const Vec2 o = origin(align, at, w, h);
  if (painter != nullptr) {
    float x = o.x;
    const ImU32 col = theme::packed(color);
    for (std::size_t i = 0; i < upper.size(); i += length_at(i)) {
      const char* ch = upper.data() + i;
      const std::size_t n = length_at(i);
      painter->AddText(f, size, ImVec2(x, o.y), col, ch, ch + n);
      x += measure(f, size, std::string_view(ch, n)).x + spacing;
    }
  }
  return {o.x, o.y, o.x + w, o.y + h};
}

}  // namespace

Rect caps(ImDrawList* painter, Align align, std::string_view text, theme::Color color, Vec2 at, float size) {
  return caps_in(painter, align, text, color, at, size, true);
}

Rect caps_as_given(ImDrawList* painter, Align align, std::string_view text, theme::Color color, Vec2 at,
                   float size) {
  return caps_in(painter, align, text, color, at, size, false);
}

namespace {

// The wrapped block with each line's left edge at `at.x`, or centred on it.
float paint_wrapped(ImDrawList* painter, std::string_view text, theme::Color color, Vec2 at, float width,
                    float size, theme::Face face, bool centred) {
  if (text.empty()) return 0;
  constexpr float k_min_wrap = 10, k_line_spacing = 1.42f;
  ImFont* f = theme::font(face);
  // Narrow, zero and negative widths all wrap at 10 points.
  const float wrap = std::max(width, k_min_wrap);
  // The toolkit's wrap positions are in its font's own size; scale the width to them.
  const float scale = size / f->FontSize;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  float y = at.y;
  int lines = 0;
  while (p < end) {
    const char* line_end = f->CalcWordWrapPositionA(scale, p, end, wrap);
    if (line_end == p) ++line_end;  // one glyph wider than the width still takes a line
    const char* newline =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(line_end - p)));
    // The toolkit's wrap search runs on past newlines, so the line is cut at the first one. A
    // newline right at p gives an empty line that still takes its height.
    if (newline != nullptr) line_end = newline;
    // The toolkit also breaks after a full stop or comma inside a word ("support@tembrix." over
    // "app", "1." over "5 s"); a line ends at its last space instead, when it has one.
    if (line_end < end && *line_end != ' ' && *line_end != '\n' && line_end[-1] != ' ') {
      const char* s = line_end;
      while (s > p && s[-1] != ' ') --s;
      // Reaching p means the line is one unbroken word, and the toolkit's break stands.
      if (s > p) line_end = s;
    }
    // Trailing blanks are left out of the drawing so that a centred line is centred on its visible
    // part; p still continues from line_end.
    const char* shown_end = line_end;
    while (shown_end > p && (shown_end[-1] == ' ' || shown_end[-1] == '\t')) --shown_end;
    if (painter != nullptr && shown_end > p) {
      const float x = centred ? at.x - f->CalcTextSizeA(size, FLT_MAX, 0, p, shown_end).x / 2 : at.x;
      painter->AddText(f, size, ImVec2(x, y), theme::packed(color), p, shown_end);
    }
    ++lines;
    y += size * k_line_spacing;
    p = line_end;
    if (p < end && *p == '\n') {
      // Without this step the next pass would find the same newline at p and the loop would not
      // end.
      ++p;
      if (p == end) ++lines;  // a closing newline leaves an empty last line
    } else {
      while (p < end && *p == ' ') ++p;  // the break's spaces start no line
    }
  }
  // Every line counts with its full spacing, the last included: three lines at size 10 give 42.6.
  return static_cast<float>(lines) * size * k_line_spacing;
}

}  // namespace

float paint_wrapped_text(ImDrawList* painter, std::string_view text, theme::Color color, Vec2 at, float width,
                         float size, theme::Face face) {
  return paint_wrapped(painter, text, color, at, width, size, face, false);
}

float paint_wrapped_centred(ImDrawList* painter, std::string_view text, theme::Color color, Vec2 top_centre,
                            float width, float size) {
  return paint_wrapped(painter, text, color, top_centre, width, size, theme::Face::regular, true);
}

void caps_label(std::string_view text) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const Rect r = caps(ImGui::GetWindowDrawList(), k_left_center, text, theme::k_text_faint, {at.x, at.y + 7});
  // Drawing does not move the layout cursor, so this item reserves the room: 14 points high, twice
  // the 7 at which the label is centred, and at least 1 wide for an empty text.
  ImGui::Dummy(ImVec2(std::max(r.width(), 1.0f), 14));
}

void space(float points) {
  // The zero-height item below adds one ItemSpacing.y after itself, so that much is taken off
  // first. With a spacing of 4, space(10) moves the cursor by 6 here and the item brings the other
  // 4.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points - ImGui::GetStyle().ItemSpacing.y);
  ImGui::Dummy(ImVec2(1, 0));
}

std::string fitted_text(std::string_view text, float size, float width, theme::Face face) {
  ImFont* f = theme::font(face);
  if (f == nullptr || text.empty()) return std::string(text);
  // A text fits by its advance, the measure text_width gives and boxes are sized by: a box as
  // wide as its text holds it whole (the last glyph's ink may run a little past its advance;
  // text_clipped lets it).
  // A box's width comes out of its edges' difference: a hundredth of a point is no shortfall.
  constexpr float k_slack = 0.01f;
  width += k_slack;
  if (measure(f, size, text).x <= width) return std::string(text);
  // GetCharAdvance answers in the font's own size, so each advance is scaled to the drawn size.
  const float scale = size / f->FontSize;
  const float dots = measure(f, size, "\u2026").x;
  float pen = 0;
  const char* cut = text.data();
  const char* const end = text.data() + text.size();
  for (const char* s = text.data(); s < end;) {
    unsigned c = 0;
    const int n = ImTextCharFromUtf8(&c, s, end);
    if (n <= 0) break;
    pen += f->GetCharAdvance(static_cast<ImWchar>(c)) * scale;
    // Room for the ellipsis is kept at every step. With a width of 50, dots of 8 and characters of
    // 12, three stay (36 + 8 = 44), since a fourth would need 56.
    if (pen + dots > width) break;
    s += n;
    cut = s;
  }
  std::string_view kept(text.data(), static_cast<std::size_t>(cut - text.data()));
  while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
  // When no character fits beside it, the ellipsis comes back alone, even if it is wider than the
  // width.
  return std::string(kept) + "\u2026";
}

void text_clipped(ImDrawList* painter, Rect rect, std::string_view text, theme::Color color, float size,
                  theme::Face face) {
  if (painter == nullptr || text.empty() || rect.width() <= 0 || rect.height() <= 0) return;
  ImFont* f = theme::font(face);
  const std::string shown = fitted_text(text, size, rect.width(), face);
  // The text fits by its advance; the ink of its last glyph may reach past it and is not cut.
  float overhang = 0;
  if (f != nullptr && !shown.empty()) {
    // Steps back over continuation bytes to the lead byte, so the last character is decoded whole.
    const char* last = shown.data() + shown.size() - 1;
    while (last > shown.data() && (static_cast<unsigned char>(*last) & 0xc0) == 0x80) --last;
    unsigned c = 0;
    if (ImTextCharFromUtf8(&c, last, shown.data() + shown.size()) > 0)
      if (const ImFontGlyph* g = f->FindGlyph(static_cast<ImWchar>(c)))
        overhang = std::max(0.0f, (g->X1 - g->AdvanceX) * size / f->FontSize);
  }
  // Only the right edge gives way to the overhang; the other three clip at the rectangle.
  const ImVec4 clip(rect.left, rect.top, rect.right + overhang, rect.bottom);
  const float y = rect.top + (rect.height() - size) * 0.5f;
  painter->AddText(f, size, ImVec2(rect.left, y), theme::packed(color), shown.data(),
                   shown.data() + shown.size(), 0.0f, &clip);
}

void stat_tile(ImDrawList* painter, Rect r, std::string_view caption, std::string_view value,
               theme::Color value_color) {
  if (painter == nullptr) return;
  painter->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                         theme::packed(theme::rgb(0x0d, 0x0e, 0x10)), 4);
  hairline_outline(painter, r, theme::packed(theme::k_line), 4);
  caps(painter, k_left_center, caption, theme::k_text_faint, {r.left + 10, r.top + 12});
  // The height sets the starting size, between 10 and 18: a tile 46 high starts at 16. It then
  // drops a point at a time until the value fits between 10-point margins, or stops at 10 whether
  // it fits or not.
  float size = std::min(18.0f, std::max(10.0f, r.height() - 30));
  while (size > 10 && text_width(value, size) > r.width() - 20) size -= 1;
  // Centres the value between 22 points below the top and the bottom edge: in a tile 50 high, at
  // 36.
  paint_text(painter, k_left_center, value, value_color, {r.left + 10, r.top + (r.height() + 22) * 0.5f},
             size);
}

// The addition is atomic, so threads draw distinct numbers; relaxed order means it synchronises no
// other data between them.
std::uint64_t next_gesture() noexcept { return GESTURE.fetch_add(1, std::memory_order_relaxed); }

namespace {

const char* option_label(const char* text, std::string&) { return text; }
const char* option_label(const std::string& text, std::string&) { return text.c_str(); }
// A string_view need not end in a zero, but the toolkit's label must, so it is copied. The pointer
// holds only until the next call reuses `held`.
const char* option_label(std::string_view text, std::string& held) {
  held.assign(text);
  return held.c_str();
}

// Draws just the rows, into the current window. `picked` is written only when a row is chosen, so
// otherwise the caller's value stays.
template <class Text>
void option_rows(std::span<const Text> options, std::size_t current, std::optional<std::size_t>& picked) {
  std::string held;
  for (std::size_t i = 0; i < options.size(); ++i) {
    // The index as ID keeps options with equal labels apart.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(option_label(options[i], held), i == current)) picked = i;
    ImGui::PopID();
  }
}

}  // namespace

void dropdown_options(std::span<const char* const> options, std::size_t current,
                      std::optional<std::size_t>& picked) {
  option_rows(options, current, picked);
}

void dropdown_options(std::span<const std::string> options, std::size_t current,
                      std::optional<std::size_t>& picked) {
  option_rows(options, current, picked);
}

void dropdown_options(std::span<const std::string_view> options, std::size_t current,
                      std::optional<std::size_t>& picked) {
  option_rows(options, current, picked);
}

}  // namespace panels::widgets

namespace panels::tonecast::rigview {

Rect weighted_text(ImDrawList* painter, widgets::Align align, std::string_view text, theme::Color color,
                   Vec2 at, float size, int weight) {
  // The int weight selects the overload that goes through weighted_font; a Face would select the
  // other.
  return widgets::paint_text(painter, align, text, color, at, size, weight);
}

}  // namespace panels::tonecast::rigview
