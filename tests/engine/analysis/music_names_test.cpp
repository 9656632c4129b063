// Key, note and scale names as numbers, and names as display bytes.
#include "engine/analysis/music_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Pins down four text helpers: key names to semitones above C, note text to MIDI numbers, scale
// names to semitone steps, and Unicode text to plain ASCII bytes. They treat unusable input
// differently. The key and note parsers return an empty optional, the scale lookup falls back to
// twelve steps, and the text conversion substitutes question marks. Most checks are tables of
// input and expected value, with the input printed on failure.
TEST(MusicNames, KeyIndex) {
  // Letter case and surrounding blanks don't matter, even the wide U+3000 space. The match is
  // otherwise strict: Cb and E# are refused although they would equal B and F, and so is the
  // Unicode sharp sign in place of '#'.
  const std::pair<const char*, std::optional<unsigned>> cases[] = {{"C", 0},
                                                                   {" f# ", 6},
                                                                   {"Gb", 6},
                                                                   {"db", 1},
                                                                   {"DB", 1},
                                                                   {"B", 11},
                                                                   {"a#", 10},
                                                                   {"H", std::nullopt},
                                                                   {"Cb", std::nullopt},
                                                                   {"E#", std::nullopt},
                                                                   {"C##", std::nullopt},
                                                                   {"", std::nullopt},
                                                                   {"Am", std::nullopt},
                                                                   {"C major", std::nullopt},
                                                                   {"C\u266F", std::nullopt},
                                                                   {"\u3000Eb\u3000", 3}};
  for (const auto& [text, want] : cases) EXPECT_EQ(analysis::key_index(text), want) << text;
}

TEST(MusicNames, ParseNote) {
  // Plain numbers pass through, fractions included. A name gives 12 * (octave + 1) plus its
  // semitone above C: Bb2 is 12 * 3 + 10 = 46 and C#-1 is 0 + 1 = 1. The octave is required and
  // must be whole, with no plus sign; one too large for a 32-bit integer yields no value rather
  // than wrapping.
  const std::pair<const char*, std::optional<float>> cases[] = {{"60", 60.0f},
                                                                {"61.5", 61.5f},
                                                                {"A4", 69.0f},
                                                                {"a4", 69.0f},
                                                                {"C4", 60.0f},
                                                                {"C#-1", 1.0f},
                                                                {"C-1", 0.0f},
                                                                {"Bb2", 46.0f},
                                                                {"Ab-1", 8.0f},
                                                                {"c 4", 60.0f},
                                                                {"A", std::nullopt},
                                                                {"A4.5", std::nullopt},
                                                                {"C+4", std::nullopt},
                                                                {"X4", std::nullopt},
                                                                {"", std::nullopt},
                                                                {"C-", std::nullopt},
                                                                {"C99999999999", std::nullopt}};
  for (const auto& [text, want] : cases) EXPECT_EQ(analysis::parse_note(text), want) << text;
  // A parsed value need not be finite, so a caller that needs a real pitch has to check for that
  // itself. NaN can't sit in the table above because it never compares equal to itself.
  EXPECT_TRUE(std::isinf(*analysis::parse_note("inf")));
  EXPECT_TRUE(std::isnan(*analysis::parse_note("NaN")));
}

TEST(MusicNames, ScaleSteps) {
  using Steps = std::vector<std::uint64_t>;
  EXPECT_EQ(analysis::scale_steps("major"), (Steps{0, 2, 4, 5, 7, 9, 11}));
  EXPECT_EQ(analysis::scale_steps("MAJOR"), analysis::scale_steps("Major"));
  EXPECT_EQ(analysis::scale_steps("natural minor"), analysis::scale_steps("aeolian"));
  EXPECT_EQ(analysis::scale_steps("blues").size(), 6u);
  EXPECT_EQ(analysis::scale_steps("minor pentatonic"), (Steps{0, 3, 5, 7, 10}));
  EXPECT_EQ(analysis::scale_steps("dorian").size(), 7u);
  // The name isn't trimmed, so a leading blank makes "major" unknown, unlike in key_index. The
  // fallback is never an empty list.
  for (const char* unknown : {" major", "locrian", "chromatic", ""})
    EXPECT_EQ(analysis::scale_steps(unknown).size(), 12u);
}

TEST(MusicNames, AsciiText) {
  // Output is appended to what the buffer already holds; the before argument lets a case show that
  // earlier bytes survive.
  const auto bytes = [](std::string_view text, std::size_t limit, std::string before = "") {
    std::vector<std::uint8_t> out(before.begin(), before.end());
    analysis::ascii_text(out, text, limit);
    return std::string(out.begin(), out.end());
  };
  EXPECT_EQ(bytes(std::string(60, 'x'), 48), std::string(48, 'x'));
  EXPECT_EQ(bytes("Caf\u00e9", 48), "Caf?");
  // One question mark stands for a whole character, not for each of its UTF-8 bytes. The first
  // accented letter fills byte 48 and the second is dropped.
  EXPECT_EQ(bytes(std::string(47, 'a') + "\u00e9\u00e9", 48), std::string(47, 'a') + "?");
  // Tab and DEL are ASCII but not printable, so they are replaced too.
  EXPECT_EQ(bytes("a\tb\x7f", 48), "a?b?");
  EXPECT_EQ(bytes("", 48, "keep"), "keep");
  EXPECT_EQ(bytes("abc", 0, "keep"), "keep");
  // The limit counts bytes written, not read: the emoji takes four bytes of input but one of
  // output, which leaves room for the z.
  EXPECT_EQ(bytes("\U0001F600z", 2), "?z");
}

}  // namespace
