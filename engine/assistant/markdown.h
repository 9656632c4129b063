#pragma once
// The small markdown subset of the assistant's replies, parsed into plain records that the
// panel draws: blocks (paragraphs, headings, bullet and numbered items, code, rules) and the
// styled runs of one line (bold, italic, inline code; a link keeps only its text). Anything
// outside the subset stays plain text; no input makes it fail. Pure.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace assistant::markdown {

struct Block {
  enum class Kind : std::uint8_t { paragraph, heading, bullet, numbered, code, rule };
  Kind kind = Kind::paragraph;
  std::string text;   // the code text for a code block
  std::string label;  // "3." of a numbered item
  int level = 0;      // heading 1 to 4; nesting of a list item (two spaces a level)
  bool operator==(const Block&) const = default;
};

std::vector<Block> parse_blocks(std::string_view text);

struct Run {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool code = false;
  bool operator==(const Run&) const = default;
};

// The runs of one block's text, in order; neighbouring runs differ in style.
std::vector<Run> inline_layout(std::string_view text);

}  // namespace assistant::markdown
