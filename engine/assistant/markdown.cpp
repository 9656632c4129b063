/*
 * Turns reply text into blocks, and the text of one block into styled runs. parse_blocks feeds a
 * fresh BlockParser line by line: a line stands as a block of its own, joins the list item before
 * it, adds to an open code fence, or waits in a paragraph buffer until something ends the
 * paragraph. inline_layout walks the bytes once and hands text and style changes to a RunBuilder,
 * which joins neighbouring text of equal style. Marks that fit no rule fall through as plain text,
 * so neither function has an error result.
 */
#include "engine/assistant/markdown.h"

#include <optional>
#include <utility>

#include "engine/util/unicode.h"

namespace assistant::markdown {

namespace {

// Bytes of the white-space character (the Unicode White_Space property) at `at`; 0 when
// there is none.
std::size_t space_bytes(std::string_view s, std::size_t at) {
  if (at >= s.size()) return 0;
  std::size_t next = at;
  return util::is_white_space(util::next_code_point(s, next)) ? next - at : 0;
}

std::string_view trim(std::string_view s) {
  std::size_t start = 0;
  while (std::size_t n = space_bytes(s, start)) start += n;
  s.remove_prefix(start);
  while (!s.empty()) {
    bool cut = false;
    // White space takes one to three bytes in UTF-8, so the tail is tried at those widths, and a
    // match has to fill the tried tail exactly.
    for (std::size_t width : {1u, 2u, 3u})
      if (s.size() >= width && space_bytes(s, s.size() - width) == width) {
        s.remove_suffix(width);
        cut = true;
        break;
      }
    if (!cut) break;
  }
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first byte of the code point that ends just before byte `at` (`at` > 0).
std::size_t previous_start(std::string_view s, std::size_t at) {
  // Continuation bytes have the form 10xxxxxx, so stepping back over them ends on the lead byte.
  // With `at` 0 the subtraction would wrap round, which is why the callers test for the start
  // first.
  std::size_t start = at - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80) --start;
  return start;
}

// The code point before byte `at`, or none at the start.
std::optional<char32_t> previous_code_point(std::string_view s, std::size_t at) {
  if (at == 0) return std::nullopt;
  const std::size_t start = previous_start(s, at);
  const auto lead = static_cast<unsigned char>(s[start]);
  // The size of the lead byte tells how many of its low bits belong to the code point; each later
  // byte adds six. For the bytes c3 a9: 0x03, then 0x03 << 6 | 0x29 = 0xe9.
  char32_t cp = lead < 0x80 ? lead : lead < 0xe0 ? lead & 0x1f : lead < 0xf0 ? lead & 0x0f : lead & 0x07;
  for (std::size_t i = start + 1; i < at; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3f);
  return cp;
}

// Letters and digits, so that snake_case and 2*3 keep their marks.
bool word_character(char32_t cp) { return util::is_letter_or_digit(cp); }

class BlockParser {
 public:
  std::vector<Block> parse(std::string_view text) {
    std::size_t at = 0;
    while (at <= text.size()) {
      const std::size_t end = text.find('\n', at);
      std::string_view line =
          text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
      if (line.ends_with('\r')) line.remove_suffix(1);
      take(line);
      if (end == std::string_view::npos) break;
      at = end + 1;
    }
    if (fence_) close_fence();
    end_paragraph();
    return std::move(blocks_);
  }

 private:
  void take(std::string_view line) {
    std::size_t lead = 0;
    while (std::size_t n = space_bytes(line, lead)) lead += n;
    const std::string_view rest = line.substr(lead);
    // Inside a fence nothing else is parsed: the whole line is kept with its indentation, and only
    // the closing test ignores leading white space.
    if (fence_) {
      if (rest.starts_with("```")) return close_fence();
      code_.append(line);
      code_ += '\n';
      return;
    }
    // Half the leading bytes, rounded down: three spaces give level 1, four give level 2.
    const int level = static_cast<int>(lead / 2);
    if (rest.starts_with("```")) {
      end_paragraph();
      fence_ = true;
      return;
    }
    std::size_t hashes = 0;
    while (hashes < rest.size() && rest[hashes] == '#') ++hashes;
    // Five or more marks, or no space after them, leave the line to the tests below, so "#tag"
    // ends up as ordinary text.
    if (hashes >= 1 && hashes <= 4 && hashes < rest.size() && rest[hashes] == ' ')
      return push(
          {Block::Kind::heading, std::string(trim(rest.substr(hashes + 1))), {}, static_cast<int>(hashes)});
    if (rest == "---" || rest == "***" || rest == "___") return push({Block::Kind::rule, {}, {}, 0});
    for (std::string_view marker : {"- ", "* ", "\u2022 "})
      if (rest.starts_with(marker))
        return push({Block::Kind::bullet, std::string(rest.substr(marker.size())), {}, level});
    // Counting stops at four, enough to see that a number is too long: "2024. x" is no item, while
    // "12) Go" gives the label "12." and the text "Go".
    std::size_t digits = 0;
    while (digits < rest.size() && digits < 4 && is_digit(rest[digits])) ++digits;
    if (digits >= 1 && digits <= 3 && rest.size() >= digits + 2 &&
        (rest[digits] == '.' || rest[digits] == ')') && rest[digits + 1] == ' ')
      return push({Block::Kind::numbered, std::string(rest.substr(digits + 2)),
                   std::string(rest.substr(0, digits)) + ".", level});
    if (rest.empty()) return end_paragraph();
    if (paragraph_.empty() && !blocks_.empty() &&
        (blocks_.back().kind == Block::Kind::bullet || blocks_.back().kind == Block::Kind::numbered)) {
      blocks_.back().text += ' ';
      blocks_.back().text.append(rest);
      return;
    }
    paragraph_.emplace_back(rest);
  }

  // The waiting paragraph stands earlier in the text, so it has to go in before the new block.
  void push(Block block) {
    end_paragraph();
    blocks_.push_back(std::move(block));
  }

  void end_paragraph() {
    if (paragraph_.empty()) return;
    Block block;
    for (std::size_t i = 0; i < paragraph_.size(); ++i) block.text += (i > 0 ? " " : "") + paragraph_[i];
    paragraph_.clear();
    blocks_.push_back(std::move(block));
  }

  void close_fence() {
    fence_ = false;
    while (code_.ends_with('\n')) code_.pop_back();
    blocks_.push_back({Block::Kind::code, std::move(code_), {}, 0});
    // A moved-from string has an unspecified value; clearing it gives the next fence an empty
    // buffer.
    code_.clear();
  }

  std::vector<Block> blocks_;
  std::vector<std::string> paragraph_;
  bool fence_ = false;
  std::string code_;
};

class RunBuilder {
 public:
  void add(std::string_view text) { pending_.append(text); }
  void add(char c) { pending_ += c; }
  // The collected text becomes a run in the style so far, then the style may change.
  void flush() {
    if (pending_.empty()) return;
    if (!runs_.empty() && runs_.back().bold == bold && runs_.back().italic == italic && !runs_.back().code)
      runs_.back().text += pending_;
    else
      runs_.push_back({std::move(pending_), bold, italic, false});
    pending_.clear();
  }
  void code(std::string_view text) {
    flush();
    runs_.push_back({std::string(text), bold, italic, true});
  }
  std::vector<Run> take() {
    flush();
    return std::move(runs_);
  }
  bool bold = false;
  bool italic = false;

 private:
  std::string pending_;
  std::vector<Run> runs_;
};

}  // namespace

std::vector<Block> parse_blocks(std::string_view text) { return BlockParser().parse(text); }

std::vector<Run> inline_layout(std::string_view s) {
  RunBuilder out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    // Tested before the single mark, or "**" would be read as two italic marks.
    if ((c == '*' || c == '_') && i + 1 < s.size() && s[i + 1] == c) {
      out.flush();
      out.bold = !out.bold;
      i += 2;
      continue;
    }
    if (c == '*' || c == '_') {
      const std::optional<char32_t> before = previous_code_point(s, i);
      // White space of any width before it, the start of the text included.
      const bool space_before = !before || space_bytes(s, previous_start(s, i)) > 0;
      if (out.italic) {
        if (!space_before) {
          out.flush();
          out.italic = false;
          ++i;
          continue;
        }
      } else {
        const bool space_after = i + 1 >= s.size() || space_bytes(s, i + 1) > 0;
        const bool word_before = before && word_character(*before);
        // Opening needs something other than white space after the mark, no letter or digit before
        // it and the same mark further on, so "2 * 3", "snake_case" and a lone "*note" stay
        // literal.
        if (!space_after && !word_before && s.find(c, i + 1) != std::string_view::npos) {
          out.flush();
          out.italic = true;
          ++i;
          continue;
        }
      }
      out.add(c);
      ++i;
      continue;
    }
    if (c == '`') {
      const std::size_t close = s.find('`', i + 1);
      if (close != std::string_view::npos) {
        out.code(s.substr(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
    }
    if (c == '[') {
      const std::size_t middle = s.find("](", i + 1);
      // Without "](" the npos is passed on; adding 2 to it would wrap round to 1 and start a
      // search from there.
      const std::size_t close = middle == std::string_view::npos ? middle : s.find(')', middle + 2);
      if (close != std::string_view::npos) {
        out.add(s.substr(i + 1, middle - i - 1));
        i = close + 1;
        continue;
      }
    }
    // Bytes can be copied singly, as the ASCII marks never occur inside a multi-byte UTF-8
    // character.
    out.add(c);
    ++i;
  }
  return out.take();
}

}  // namespace assistant::markdown
