// Heard speech made into request text, and the recogniser's word list: tables of cases.

#include "engine/speech/request_words.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/model/project.h"
#include "engine/util/ascii.h"

namespace {

// Each row pairs heard text with the exact text wanted back, so spacing and the case of units
// count. "minus three point five decibels." becomes "-3.5 dB": sign, number words and unit are
// joined up and the final full stop goes. Number words with no unit after them stay words ("plus
// three"), and "loves" is taken for LUFS only in the row where "minus" stands before the number.
TEST(RequestWords, NormalizeRequest) {
  const std::pair<const char*, const char*> cases[] = {
      {"set the vocal to minus three point five decibels.", "set the vocal to -3.5 dB"},
      {"cut 200 hz by three db", "cut 200 Hz by 3 dB"},
      {"cut 200hz", "cut 200 Hz"},
      {"boost fifty percent", "boost 50%"},
      {"target minus fourteen loves", "target -14 LUFS"},
      {"target fourteen loves", "target fourteen loves"},
      {"minus fourteen luffs", "-14 LUFS"},
      {"limit to -1 db true peak", "limit to -1 dBTP"},
      {"plus three", "plus three"},
      {"plus -3 db", "-3 dB"},
      {"one twenty bpm", "one twenty BPM"},
      {"the high pass, please", "the high-pass, please"},
      {"a db", "a dB"},
      {"DB", "dB"},
      {"1,000 ms", "1000 ms"},
      {"5.50 db", "5.50 dB"},
      {"", ""},
      {"...", ""},
      {"two hundred and fifty milliseconds", "250 ms"},
      {"one thousand two hundred hertz", "1200 Hz"},
      {"a hundred bpm", "100 BPM"},
      {"twenty one db", "21 dB"},
      {"twenty twenty db", "twenty twenty dB"},  // no number starts amid declined number words
      {"add a de esser to the lead fox", "add a de-esser to the lead vox"},
      {"\u22125 db", "-5 dB"},
      {"3.5.1 db", "3.5.1 dB"},
      {"cut\u2005200\u2005hz", "cut 200 Hz"},  // any Unicode white space parts the words
  };
  for (const auto& [heard, want] : cases) EXPECT_EQ(speech::normalize_request(heard), want) << heard;
  // A digit number past the range of a double is still a number, as is one below its smallest.
  const std::string huge = "1" + std::string(400, '0'), tiny = "0." + std::string(400, '0') + "1";
  // One number stands apart from its unit and the other touches it. 10^400 is above a double's
  // largest value, about 1.8e308, and 10^-401 is below its smallest, about 4.9e-324, so the digits
  // must come back as they were written and not through a converted value.
  const std::pair<std::string, std::string> long_numbers[] = {
      {huge + " hertz", huge + " Hz"},
      {tiny + "hz", tiny + " Hz"},
  };
  for (const auto& [heard, want] : long_numbers) EXPECT_EQ(speech::normalize_request(heard), want) << heard;
}

// Eight calls leave four words, in the order they were added. Sixty characters are kept and
// sixty-one are dropped whole, not cut short.
TEST(RequestWords, ContextWordRules) {
  std::vector<std::string> words;
  speech::add_context_word(words, std::string(60, 'a'));
  speech::add_context_word(words, std::string(61, 'b'));
  // A blank word trims to nothing and adds no entry.
  speech::add_context_word(words, "   ");
  speech::add_context_word(words, "  Lead Vox ");
  // Differs only in case from the entry before it, so it is dropped and the first spelling, "Lead
  // Vox", stays.
  speech::add_context_word(words, "lead vox");
  // U+2003 and U+00A0 are trimmed like plain blanks, which makes this a duplicate too.
  speech::add_context_word(words, "\u2003Lead Vox\u00a0");
  speech::add_context_word(words, "\u00c9cho");
  speech::add_context_word(words, "\u00e9cho");  // only ASCII letters compare without case
  EXPECT_EQ(words, (std::vector<std::string>{std::string(60, 'a'), "Lead Vox", "\u00c9cho", "\u00e9cho"}));
}

TEST(RequestWords, ContextualWordsOfAProject) {
  model::Project project;
  for (const char* name : {"Vocals", "vocals", "Drums"}) {
    model::Track t;
    t.name = name;
    project.tracks.push_back(t);
  }
  model::Plugin eq;
  eq.name = "Air EQ";
  // Index 2 is "Drums"; the master's chain is filled further down, so the order expected below
  // covers both.
  project.tracks[2].chain.push_back(eq);
  model::Plugin synth;
  synth.name = "Videz";
  project.tracks[2].instrument = synth;
  model::Plugin limiter;
  limiter.name = "Final Limiter";
  project.master.chain.push_back(limiter);
  const auto words = speech::contextual_words(&project);
  // The iterator range below reaches six entries in, so a shorter list has to end the test here.
  ASSERT_GE(words.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 6),
            (std::vector<std::string>{"Vocals", "Drums", "Air EQ", "Videz", "Final Limiter", "LUFS"}));
  // With no project the list is the fixed vocabulary alone, which the first project's list goes on
  // to at "LUFS".
  EXPECT_EQ(speech::contextual_words(nullptr).size(), 130u);

  model::Project big;
  for (int i = 0; i < 300; ++i) {
    model::Track t;
    t.name = "Track " + std::to_string(i);
    // Runs once for tracks 0 to 199 and not at all for the rest, which makes 300 track names and
    // 200 device names.
    for (int k = 0; k < (i < 200 ? 1 : 0); ++k) {
      model::Plugin d;
      d.name = "Device " + std::to_string(i);
      t.chain.push_back(d);
    }
    big.tracks.push_back(t);
  }
  const auto capped = speech::contextual_words(&big);
  // The 500 names meet a cap of 400. All 300 track names come before the first device name, which
  // leaves room for "Device 0" to "Device 99"; taking each track with its own devices would end at
  // "Device 199" instead.
  EXPECT_EQ(capped.size(), 400u);
  EXPECT_EQ(capped.back(), "Device 99");
}

TEST(RequestWords, TheFileCheckExpectsTheVocabularyAndSixSampleTrackNames) {
  const auto vocabulary = speech::contextual_words(nullptr);
  const auto words = speech::talk_file_words();
  ASSERT_GE(words.size(), vocabulary.size());
  EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + static_cast<long>(vocabulary.size())),
            vocabulary);
  for (const char* name : {"Drums", "Lead Vox", "Bass", "Keys", "Gtr L", "Gtr R"}) {
    // The whole list is searched without regard to case, so a name counts wherever it stands, in
    // the vocabulary or after it.
    const bool listed = std::any_of(words.begin(), words.end(), [&](const std::string& w) {
      return util::ascii_lower(w) == util::ascii_lower(name);
    });
    EXPECT_TRUE(listed) << name;
  }
}

}  // namespace
