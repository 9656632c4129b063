// The reply markdown subset: blocks and inline runs as tables of cases.

#include "engine/assistant/markdown.h"

#include <gtest/gtest.h>

namespace {

using assistant::markdown::Block;
using assistant::markdown::Run;
using K = Block::Kind;

// `name` labels a failure, since the texts run over several lines.
struct BlockCase {
  const char* name;
  const char* text;
  // Block values are kind, text, marker and level. The level is the number of hashes for a heading
  // and the depth of indent for a list item, otherwise 0; the marker is filled for numbered items
  // only.
  std::vector<Block> blocks;
};

// Lines of a paragraph join with one space, and a list item goes on taking plain lines even after
// an empty one, until a heading, a fence or another item ends it. Near misses stay text: five
// hashes, four dashes, four digits. "12)" is stored as "12.". Code keeps its leading spaces but
// loses the empty line before the closing fence. U+0085 is stripped as white space and does not
// break a line.
TEST(Markdown, Blocks) {
  const std::vector<BlockCase> cases = {
      {"empty", "", {}},
      {"only empty lines", "\n\n  \n", {}},
      {"heading then paragraph",
       "## Mix notes\r\nkick is loud\nbass too",
       {{K::heading, "Mix notes", "", 2}, {K::paragraph, "kick is loud bass too", "", 0}}},
      {"five hashes and no space stay text", "##### five\n#tag", {{K::paragraph, "##### five #tag", "", 0}}},
      {"heading text trimmed", "#   Title  ", {{K::heading, "Title", "", 1}}},
      {"rules",
       "---\n***\n___\n----",
       {{K::rule, "", "", 0}, {K::rule, "", "", 0}, {K::rule, "", "", 0}, {K::paragraph, "----", "", 0}}},
      {"bullets and levels",
       "- a\n  * b\n    \u2022 c",
       {{K::bullet, "a", "", 0}, {K::bullet, "b", "", 1}, {K::bullet, "c", "", 2}}},
      {"numbers", "1. one\n12) two", {{K::numbered, "one", "1.", 0}, {K::numbered, "two", "12.", 0}}},
      {"four digits are no number", "1234. four digits", {{K::paragraph, "1234. four digits", "", 0}}},
      {"a list swallows later lines",
       "- a\n\nmore words\n# H",
       {{K::bullet, "a more words", "", 0}, {K::heading, "H", "", 1}}},
      {"a paragraph before a list stays apart",
       "intro\n- a",
       {{K::paragraph, "intro", "", 0}, {K::bullet, "a", "", 0}}},
      {"fence with a language",
       "```json\n  {\"a\": 1}\n\n```\nafter",
       {{K::code, "  {\"a\": 1}", "", 0}, {K::paragraph, "after", "", 0}}},
      {"unclosed fence shows its code",
       "text\n```\nline 1\nline 2",
       {{K::paragraph, "text", "", 0}, {K::code, "line 1\nline 2", "", 0}}},
      {"a fence ends a list item",
       "- a\n```\nx\n```\n- b",
       {{K::bullet, "a", "", 0}, {K::code, "x", "", 0}, {K::bullet, "b", "", 0}}},
      {"quotes and tables are text", "> quote\n| a | b |", {{K::paragraph, "> quote | a | b |", "", 0}}},
      {"any white space indents", "\u205f- a\n\u0085\u0085b", {{K::bullet, "a b", "", 1}}},
  };
  for (const BlockCase& c : cases) EXPECT_EQ(assistant::markdown::parse_blocks(c.text), c.blocks) << c.name;
}

// The three flags of a run are bold, italic and code, in that order.
struct RunCase {
  const char* text;
  std::vector<Run> runs;
};

TEST(Markdown, InlineRuns) {
  const std::vector<RunCase> cases = {
      {"plain", {{"plain", false, false, false}}},
      {"a **bold** word",
       {{"a ", false, false, false}, {"bold", true, false, false}, {" word", false, false, false}}},
      {"__bold__", {{"bold", true, false, false}}},
      {"an *italic* and _this_",
       {{"an ", false, false, false},
        {"italic", false, true, false},
        {" and ", false, false, false},
        {"this", false, true, false}}},
      {"snake_case_name stays", {{"snake_case_name stays", false, false, false}}},
      {"a lone * star", {{"a lone * star", false, false, false}}},
      {"2 * 3 * 4", {{"2 * 3 * 4", false, false, false}}},
      {"run `eq_set` now",
       {{"run ", false, false, false}, {"eq_set", false, false, true}, {" now", false, false, false}}},
      {"a single ` tick", {{"a single ` tick", false, false, false}}},
      {"see [the guide](https://x/y) here", {{"see the guide here", false, false, false}}},
      {"[x] done", {{"[x] done", false, false, false}}},
      {"caf\u00e9_x_ stays", {{"caf\u00e9_x_ stays", false, false, false}}},
      {"*open_ rest*", {{"open", false, true, false}, {" rest*", false, false, false}}},
      {"*a\u2003* b*", {{"a\u2003* b", false, true, false}}},
      {"\u2192*arrow* and \u00e9*x*",
       {{"\u2192", false, false, false},
        {"arrow", false, true, false},
        {" and \u00e9*x*", false, false, false}}},
      {"*a\u205f* b*", {{"a\u205f* b", false, true, false}}},
  };
  for (const RunCase& c : cases) EXPECT_EQ(assistant::markdown::inline_layout(c.text), c.runs) << c.text;
}

}  // namespace
