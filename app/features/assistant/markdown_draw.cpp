/*
 * Turns parsed markdown blocks into ImGui draw commands, or only into a height when the painter is
 * null. render_markdown walks the blocks downwards with a running y. Text blocks become styled
 * runs that show_layout wraps word by word, while list rows go through list_item_row first to set
 * their marker and indent. Code blocks and rules are drawn in place without wrapping. Measuring
 * and painting share one path, so any change to positions or gaps must also apply when the painter
 * is null, or the returned height stops matching the drawing.
 */
#include "app/features/assistant/markdown_draw.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/kit/widgets/draw.h"
#include "engine/assistant/markdown.h"
#include "panels/fonts.h"
#include "panels/widgets.h"

namespace app::assistant {

namespace {

namespace md = ::assistant::markdown;
namespace theme = panels::theme;
using panels::Vec2;

constexpr theme::Color k_code_text = theme::k_accent;
constexpr theme::Color k_code_fill = theme::k_button_base;
constexpr theme::Color k_block_fill = theme::rgb(32, 35, 39);
constexpr theme::Color k_rule = theme::k_divider;

// Rounds to the nearest 1/32, so 0.05 becomes 0.0625.
float snap(float v) { return std::round(v * 32) / 32; }

// The weight of bold runs and of headings, on the interface face's "wght" axis.
constexpr int k_bold_weight = 650;
constexpr int k_base_weight = 400;

// The face of one run: monospaced code, else upright or sloped at the run's weight.
ImFont* run_font(const md::Run& run, bool bold_base) {
  // Code wins over the other styles: a run that is both code and bold gets the plain mono face.
  if (run.code) return theme::font(theme::Face::mono);
  const int weight = run.bold || bold_base ? k_bold_weight : k_base_weight;
  return run.italic ? theme::italic_font(weight) : theme::weighted_font(weight);
}

// Lays the runs out word by word from `at`, wrapping at `width`; returns the height.
float show_layout(ImDrawList* p, const std::vector<md::Run>& runs, Vec2 at, float width, theme::Color color,
                  float size, bool bold_base, float line_height) {
  // Both carry on across runs, so a bold word continues the line of the run before it. Starting at
  // one line means that empty text still takes one line's height.
  float x = 0, lines = 1;
  for (const md::Run& run : runs) {
    ImFont* const font = run_font(run, bold_base);
    const float run_size = run.code ? size - 1 : size;
    const auto width_of = [&](std::string_view s) {
      // A null painter makes this a pure measurement, through the same call that later paints the
      // piece, so wrapping and drawing agree on widths.
      return panels::widgets::paint_in(font, nullptr, panels::widgets::k_left_top, s, color, {}, run_size)
          .width();
    };
    std::size_t i = 0;
    while (i < run.text.size()) {
      // One piece: the blanks before a word and the word.
      std::size_t end = i;
      while (end < run.text.size() && run.text[end] == ' ') ++end;
      while (end < run.text.size() && run.text[end] != ' ') ++end;
      // "go  now" splits into "go" and "  now". The end of a run also ends a piece, so a line may
      // break between two runs with no blank between them.
      std::string_view piece(run.text.data() + i, end - i);
      float w = width_of(piece);
      // At x 80 with width 100, a piece 30 wide moves to the next line. The x > 0 test lets a word
      // wider than the whole line stay where it is and run over, instead of leaving an empty line
      // above it.
      if (x > 0 && x + w > width) {
        x = 0;
        ++lines;
        // Blanks that led the wrapped word would indent the new line, so they are cut and the
        // piece measured again. A piece of blanks alone becomes empty.
        const std::size_t blanks = piece.find_first_not_of(' ');
        piece.remove_prefix(blanks == std::string_view::npos ? piece.size() : blanks);
        w = width_of(piece);
      }
      // Centres a text height of 1.2 times the size in the line: size 10 in a line of 14.2 starts
      // 1.1 down. The base size is used for code runs too, so they share the line's top.
      const Vec2 pos{at.x + x, at.y + (lines - 1) * line_height + (line_height - size * 1.2f) * 0.5f};
      if (p != nullptr && !piece.empty()) {
        if (run.code) {
          // The fill should hug the word, so the blanks in front of it are measured and skipped.
          const std::size_t blanks = piece.find_first_not_of(' ');
          const float lead = width_of(piece.substr(0, blanks));
          p->AddRectFilled(ImVec2(pos.x + lead - 1, pos.y), ImVec2(pos.x + w + 1, pos.y + size * 1.25f),
                           theme::packed(k_code_fill), 2);
        }
        panels::widgets::paint_in(font, p, panels::widgets::k_left_top, piece, run.code ? k_code_text : color,
                                  pos, run_size);
      }
      x += w;
      i = end;
    }
  }
  return lines * line_height;
}

// One list row from `at`: the label ("•" or "3.") in its column after the level's indent, then
// the item's text wrapped beside it; returns the height.
float list_item_row(ImDrawList* p, Vec2 at, int level, std::string_view label, std::string_view text,
                    theme::Color color, float size, float line_height, float width) {
  const float indent = snap(static_cast<float>(level) * 14 + 4);
  const float column = label == "\u2022" ? 12 : 18;
  if (p != nullptr)
    panels::widgets::paint_text(p, panels::widgets::k_left_top, label, color,
                                {at.x + indent, at.y + (line_height - size * 1.2f) * 0.5f}, size);
  // The floor of 40 keeps deep levels readable at the cost of passing the width: at width 100, a
  // numbered item on level 4 has 100 - 60 - 18 = 22 left and gets 40.
  const float wrap = std::max(width - indent - column, 40.0f);
  return show_layout(p, md::inline_layout(text), {at.x + indent + column, at.y}, wrap, color, size, false,
                     line_height);
}

}  // namespace

float render_markdown(ImDrawList* p, std::string_view text, Vec2 at, float width, theme::Color color,
                      float size) {
  const float h = size * 1.42f;
  float y = at.y;
  bool first = true;
  for (const md::Block& block : md::parse_blocks(text)) {
    // The gap goes above a block and depends on that block's own kind, so list rows sit close
    // together and the first block starts exactly at the top.
    if (!first) {
      y += block.kind == md::Block::Kind::heading                                             ? 8
           : block.kind == md::Block::Kind::bullet || block.kind == md::Block::Kind::numbered ? 2
                                                                                              : 6;
    }
    first = false;
    switch (block.kind) {
      case md::Block::Kind::paragraph:
        y += show_layout(p, md::inline_layout(block.text), {at.x, y}, width, color, size, false, h);
        break;
      case md::Block::Kind::heading: {
        // With size 12 the levels give 15, 13.5 and then 12 for all deeper ones, which the bold
        // base weight still sets apart from body text.
        const float hs = block.level == 1 ? size + 3 : block.level == 2 ? size + 1.5f : size;
        y += show_layout(p, md::inline_layout(block.text), {at.x, y}, width, color, hs, true, hs * 1.3f);
        break;
      }
      case md::Block::Kind::bullet:
        y += list_item_row(p, {at.x, y}, block.level, "\u2022", block.text, color, size, h, width);
        break;
      case md::Block::Kind::numbered:
        y += list_item_row(p, {at.x, y}, block.level, block.label, block.text, color, size, h, width);
        break;
      case md::Block::Kind::code: {
        const float line = (size - 1) * 1.3f;
        // Two lines at size 12 give 2 * 14.3 + 12 = 40.6, the 12 being 6 of padding above and
        // below.
        const auto count = static_cast<float>(std::count(block.text.begin(), block.text.end(), '\n') + 1);
        const float box = count * line + 12;
        if (p != nullptr) {
          p->AddRectFilled(ImVec2(at.x, y), ImVec2(at.x + width, y + box), theme::packed(k_block_fill), 4);
          // Code lines are not wrapped, so long ones are cut 8 inside each edge. The matching
          // PopClipRect must run before anything else is painted.
          p->PushClipRect(ImVec2(at.x + 8, y), ImVec2(at.x + width - 8, y + box), true);
          float ly = y + 6;
          std::size_t start = 0;
          for (;;) {
            // On the last line this is npos, and substr then takes the rest of the text. A closing
            // newline yields one more empty line, in step with the count above.
            const std::size_t end = block.text.find('\n', start);
            panels::widgets::paint_text(p, panels::widgets::k_left_top,
                                        std::string_view(block.text).substr(start, end - start), color,
                                        {at.x + 8, ly}, size - 1, theme::Face::mono);
            ly += line;
            if (end == std::string::npos) break;
            start = end + 1;
          }
          p->PopClipRect();
        }
        y += box;
        break;
      }
      case md::Block::Kind::rule:
        if (p != nullptr) {
          const float row = ::app::widgets::hairline_at(y + 3);  // one whole pixel row
          p->AddLine(ImVec2(at.x, row), ImVec2(at.x + width, row), theme::packed(k_rule));
        }
        y += 7;
        break;
    }
  }
  return y - at.y;
}

}  // namespace app::assistant
