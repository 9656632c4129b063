/*
 * Feeds argument lists to parse_options and checks the filled Options, the help flag and the text
 * written to the diagnostics stream. One helper runs the parser against a temporary stream and
 * returns the result with that text, so each parsing test can judge both together. Ordinary cases
 * sit in a table whose rows must parse silently; unknown options, help and broken text have tests
 * of their own. The last test fills Options by hand and checks watchdog_seconds against the
 * process environment, which it changes from row to row.
 */
#include "headless/startup/options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "headless/startup/startup.h"

namespace {

using app::main::Options;
using app::main::Parsed;

// Parses and returns what went to the diagnostics stream besides the result.
std::pair<Parsed, std::string> parse(const std::vector<std::string>& args) {
  // tmpfile opens for both writing and reading, so the text the parser wrote can be read back
  // after the rewind; the file is deleted when it is closed.
  std::FILE* out = std::tmpfile();
  Parsed parsed = app::main::parse_options(args, out);
  std::rewind(out);
  std::string text;
  // c is an int because fgetc returns EOF outside the range of byte values; a char could mistake
  // the byte 0xFF for the end.
  for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(out);
  return {parsed, text};
}

struct Case {
  const char* what;
  std::vector<std::string> args;
  void (*check)(const Options&);
};

TEST(Options, FieldsFromArguments) {
  const Case cases[] = {
      {"a value option takes the next word whatever it is",
       {"--track", "--demo"},
       [](const Options& o) {
         // --demo was consumed as the value of --track, so it must not act as a flag as well.
         EXPECT_EQ(o.track, "--demo");
         EXPECT_FALSE(o.demo);
       }},
      {"the last plain word is the project",
       {"one", "two"},
       [](const Options& o) { EXPECT_EQ(o.project, "two"); }},
      {"single-dash words and the empty text are projects",
       {"-v"},
       [](const Options& o) { EXPECT_EQ(o.project, "-v"); }},
      {"empty text", {""}, [](const Options& o) { EXPECT_EQ(o.project, ""); }},
      {"URL scheme in capitals",
       {"TEMBRIX://open?x"},
       [](const Options& o) {
         // The scheme matches in capitals too but the text is kept as typed, and a word taken as a
         // URL is not also the project.
         EXPECT_EQ(o.url, "TEMBRIX://open?x");
         EXPECT_FALSE(o.project);
       }},
      {"scheme name without colon is a folder",
       {"tembrix"},
       [](const Options& o) { EXPECT_EQ(o.project, "tembrix"); }},
      {"size",
       {"--size", "1280x720"},
       [](const Options& o) { EXPECT_EQ(o.size, std::pair(1280.0f, 720.0f)); }},
      {"size with capital X", {"--size", "1280X720"}, [](const Options& o) { EXPECT_FALSE(o.size); }},
      {"size half not a number", {"--size", "1280xabc"}, [](const Options& o) { EXPECT_FALSE(o.size); }},
      {"clip -1", {"--clip", "-1"}, [](const Options& o) { EXPECT_FALSE(o.clip); }},
      {"clip +7", {"--clip", "+7"}, [](const Options& o) { EXPECT_EQ(o.clip, 7u); }},
      {"clip lone +", {"--clip", "+"}, [](const Options& o) { EXPECT_FALSE(o.clip); }},
      {"clip with a space", {"--clip", " 7"}, [](const Options& o) { EXPECT_FALSE(o.clip); }},
      {"bench +25 turns the demo on",
       {"--bench", "+25"},
       [](const Options& o) {
         EXPECT_EQ(o.bench, 25u);
         EXPECT_TRUE(o.demo);
       }},
      {"bench over 32 bits", {"--bench", "4294967296"}, [](const Options& o) { EXPECT_FALSE(o.bench); }},
      {"bench last still turns the demo on",
       {"--bench"},
       [](const Options& o) {
         EXPECT_TRUE(o.demo);
         EXPECT_FALSE(o.bench);
       }},
      {"screenshot last: demo but no capture",
       {"--screenshot"},
       [](const Options& o) {
         EXPECT_TRUE(o.demo);
         EXPECT_FALSE(o.screenshot);
       }},
      {"cmd last adds nothing",
       {"--cmd", "a", "--cmd"},
       [](const Options& o) { EXPECT_EQ(o.cmds, std::vector<std::string>{"a"}); }},
      {"cmds append in order",
       {"--cmd", "a {}", "--cmd", "b"},
       [](const Options& o) {
         // The extra parentheses keep the comma inside the braces from splitting the macro's
         // arguments.
         EXPECT_EQ(o.cmds, (std::vector<std::string>{"a {}", "b"}));
       }},
      {"a later value replaces",
       {"--tab", "mixer", "--tab", "editor"},
       [](const Options& o) { EXPECT_EQ(o.tab, "editor"); }},
      {"a value option standing last clears the earlier value",
       {"--tab", "mixer", "--tab"},
       [](const Options& o) { EXPECT_FALSE(o.tab); }},
      {"floats",
       {"--at", "12.5", "--lower", "0", "--play-for", "1e1"},
       [](const Options& o) {
         EXPECT_EQ(o.at, 12.5);
         EXPECT_EQ(o.lower, 0.0f);
         EXPECT_EQ(o.play_for, 10.0);
       }},
      {"float not a number", {"--at", "12s"}, [](const Options& o) { EXPECT_FALSE(o.at); }},
      {"hexadecimal float", {"--at", "0x10"}, [](const Options& o) { EXPECT_FALSE(o.at); }},
      {"signed floats",
       {"--at", "+2.5", "--play-for", "-1"},
       [](const Options& o) {
         EXPECT_EQ(o.at, 2.5);
         EXPECT_EQ(o.play_for, -1.0);
       }},
      {"two signs",
       {"--at", "+-1", "--play-for", "++1"},
       [](const Options& o) {
         EXPECT_FALSE(o.at);
         EXPECT_FALSE(o.play_for);
       }},
      {"lone plus", {"--size", "+x2"}, [](const Options& o) { EXPECT_FALSE(o.size); }},
      {"flags",
       {"--demo", "--empty", "--play", "--no-inspector", "--assistant-settings", "--no-assistant",
        "--rec-demo"},
       [](const Options& o) {
         EXPECT_TRUE(o.demo && o.empty && o.play && o.no_inspector && o.assistant_settings &&
                     o.no_assistant && o.rec_demo);
       }},
      {"talk files append",
       {"--talk-file", "a.wav", "--talk-file", "b.wav"},
       [](const Options& o) {
         EXPECT_EQ(o.talk_files, (std::vector<std::string>{"a.wav", "b.wav"}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [parsed, said] = parse(c.args);
    EXPECT_FALSE(parsed.help);
    // Holds for the refused values too: "--clip -1" or "--at 12s" leaves its field unset without a
    // word on the stream.
    EXPECT_EQ(said, "");
    c.check(parsed.options);
  }
}

TEST(Options, UnknownOptionsAreReportedAndParsingGoesOn) {
  // --x=1 is reported whole, with no split at the equals sign, and folder after --frob is still a
  // plain word, not the unknown option's value.
  auto [parsed, said] = parse({"--frob", "folder", "--x=1", "--demo"});
  EXPECT_EQ(said, "tembrix: unknown option --frob\ntembrix: unknown option --x=1\n");
  EXPECT_EQ(parsed.options.project, "folder");
  EXPECT_TRUE(parsed.options.demo);
}

TEST(Options, HelpStopsReadingTheRest) {
  auto [parsed, said] = parse({"--frob", "--help", "--nope", "folder"});
  EXPECT_TRUE(parsed.help);
  // Only --frob came before --help; --nope goes unreported and folder does not become the project.
  EXPECT_EQ(said, "tembrix: unknown option --frob\n");
  EXPECT_FALSE(parsed.options.project);
}

TEST(Options, ArgumentsThatAreNotUtf8AreSkipped) {
  // The literal is split after \xff because d and e are hexadecimal digits and would be read as
  // part of the escape.
  auto [parsed, said] =
      parse({"fol\xff"
             "der",
             "--tab", "mixer"});
  EXPECT_EQ(said, "tembrix: skipping an argument that is not UTF-8 text\n");
  EXPECT_FALSE(parsed.options.project);
  EXPECT_EQ(parsed.options.tab, "mixer");
}

TEST(Options, CaptureWatchdogSeconds) {
  Options shot;
  shot.screenshot = "out.png";
  Options ask = shot;
  ask.ask = "make it louder";
  Options bench;
  bench.bench = 40;
  struct Limit {
    const char* ask_secs;  // TEMBRIX_ASK_SECS, unset when null
    const Options& options;
    std::uint64_t seconds;
  };
  // A usable TEMBRIX_ASK_SECS replaces the 300 seconds of an asking run, with 0 and leading zeros
  // allowed: "0000000040" gives 40. Values may pass 32 bits, as 4294967296 does, but
  // 18446744073709551616 is 2^64, one more than the field can hold, and falls back to 300 like the
  // malformed texts after it.
  const Limit limits[] = {
      {nullptr, shot, 75},
      {"40", shot, 75},  // read only when the run asks the assistant
      {nullptr, ask, 300},
      {"+40", ask, 40},
      {"0", ask, 0},
      {"0000000040", ask, 40},
      {"4294967296", ask, 4294967296},
      {"18446744073709551616", ask, 300},  // past 64 bits
      {"forty", ask, 300},
      {"-40", ask, 300},
      {"+", ask, 300},
      {" 40", ask, 300},
      {"", ask, 300},
      {"\xff", ask, 300},
      {"40", bench, 150},
  };
  ::unsetenv("TEMBRIX_SHOT_SECS");
  // The variable is set or removed on every round, so a row does not see the value of the row
  // before.
  for (const Limit& l : limits) {
    if (l.ask_secs)
      ::setenv("TEMBRIX_ASK_SECS", l.ask_secs, 1);
    else
      ::unsetenv("TEMBRIX_ASK_SECS");
    EXPECT_EQ(app::main::watchdog_seconds(l.options), l.seconds) << (l.ask_secs ? l.ask_secs : "unset");
  }
  ::unsetenv("TEMBRIX_ASK_SECS");
}

}  // namespace
