// Shared record forms: the Salvage state text and feedback text cleaning.

#include "engine/engine/record_forms.h"

#include <gtest/gtest.h>

#include <limits>

namespace enginetest {
namespace {

// Every own member gets a value other than its default, so one lost in writing or reading shows up
// in the comparison. The fractions 0.5, 1.25 and 92.5 are exact in binary, which lets the tests
// compare them with plain equality.
dsp::salvage::State sample_state() {
  dsp::salvage::State s;
  s.chop.source = "/crate/012.wav";
  s.chop.from = "salvage";
  s.chop.how = "beats";
  dsp::chop::Slice slice;
  slice.s = 0.5;
  slice.e = 1.25;
  s.chop.slices = {slice};
  s.record = "012-gospel";
  s.title = "Gospel";
  s.record_key = "F#";
  s.record_bpm = 92.5;
  s.from_beat = 16;
  return s;
}

TEST(SalvageState, WritesTheChopMembersFirstThenItsOwn) {
  // Compared as text, not as parsed JSON: a changed member order or number form fails here even if
  // the meaning is the same.
  EXPECT_EQ(dsp::salvage::State::encode(sample_state()),
            R"({"source":"/crate/012.wav","from":"salvage","how":"beats","slices":[{"s":0.5,"e":1.25}],)"
            R"("record":"012-gospel","title":"Gospel","record_key":"F#","record_bpm":92.5,"from_beat":16})");
  auto back = dsp::salvage::State::parse(dsp::salvage::State::encode(sample_state()));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), sample_state());

  // JSON has no infinity, so null is written. That text does not read back: the next test lists a
  // null record_bpm as unreadable.
  dsp::salvage::State odd = sample_state();
  odd.record_bpm = std::numeric_limits<double>::infinity();
  EXPECT_NE(dsp::salvage::State::encode(odd).find(R"("record_bpm":null)"), std::string::npos);
}

TEST(SalvageState, ReadingSeparatesOwnMembersFromTheChopState) {
  // Missing own members take their defaults; a differently cased key belongs to the Chop side.
  auto partial = dsp::salvage::State::parse(R"({"Record":"x","how":"bars","record":"r1","source":null})");
  ASSERT_TRUE(partial.ok()) << partial.error();
  EXPECT_EQ(partial.value().record, "r1");
  EXPECT_EQ(partial.value().title, "");
  EXPECT_EQ(partial.value().record_key, "");
  EXPECT_EQ(partial.value().record_bpm, 0.0);
  EXPECT_EQ(partial.value().from_beat, 0u);
  EXPECT_EQ(partial.value().chop.how, "bars");
  EXPECT_FALSE(partial.value().chop.source.has_value());

  // A null message asks only that parsing fails. In the first row, column 34 is the closing quote
  // of the second "record" key.
  const std::pair<const char*, const char*> unreadable[] = {
      {R"({"record":"a","title":"t","record":"b"})", "duplicate field `record` at line 1 column 34"},
      {R"({"from_beat":-1})", nullptr},
      {R"({"title":3})", nullptr},
      {R"({"record_bpm":null})", nullptr},
      // The Chop members fail the whole state too.
      {R"({"record":"a","slices":[{"s":0}]})", nullptr},
      {R"({"record":"a","slices":[{"s":0,"e":"1"}]})", nullptr},
      {R"({"how":"notes","record":"a","how":"grid"})", nullptr},
      {"[1]", nullptr},
      {"{", nullptr},
  };
  for (const auto& [text, message] : unreadable) {
    auto state = dsp::salvage::State::parse(text);
    ASSERT_FALSE(state.ok()) << text;
    if (message != nullptr) {
      EXPECT_EQ(state.error(), message);
    }
  }
}

TEST(FeedbackText, ControlCharactersAreDropped) {
  // Tab and newline stay. The explicit lengths matter: without the 7, the string would end at its
  // NUL. U+0085 goes as a whole character, while U+00A0, just past the control range, stays. The
  // last row holds UTF-8 bytes between 0x80 and 0x9f, which a byte-by-byte filter of that range
  // would destroy.
  const std::pair<std::string, std::string> cases[] = {
      {"line one\r\nline two\r\n", "line one\nline two\n"},
      {"a\tb", "a\tb"},
      {std::string("\x01\x1f\x7f\r", 4), ""},
      {std::string("nul\0end", 7), "nulend"},
      {"c1 \xc2\x85 gone, \xc2\xa0 kept", "c1  gone, \xc2\xa0 kept"},
      {"Grüße ✓", "Grüße ✓"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(engine::clean_text(in), out);
}

}  // namespace
}  // namespace enginetest
