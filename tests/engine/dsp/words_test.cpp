#include "engine/dsp/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Search words: cut at any Unicode white space, each in full Unicode lower case.
TEST(Words, LowercaseWordsFoldEveryLetter) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" \t\u00a0\u3000", {}},
      {"Warm  PAD", {"warm", "pad"}},
      {"\u00c9T\u00c9\u00a0Stra\u00dfe\u2003\u0394\u0395\u039b\u03a4\u0391",
       {"\u00e9t\u00e9", "stra\u00dfe", "\u03b4\u03b5\u03bb\u03c4\u03b1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(dsp::lowercase_words(c.text), c.words) << c.text;
}

}  // namespace
