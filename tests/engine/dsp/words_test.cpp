#include "engine/dsp/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Search words are cut at any Unicode white space and lower-cased beyond ASCII, so that a query
// typed with capitals finds a name written in lower case in every script.
TEST(LowercaseWords, SplitAtUnicodeSpaceAndLowerEveryScript) {
  const struct {
    std::string text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {" \t\u3000 ", {}},
      {"  Warm PAD ", {"warm", "pad"}},
      {"\u00dcBER\u3000\u00c9cho\u00a0\u0394\u0395\u039b\u03a4\u0391",
       {"\u00fcber", "\u00e9cho", "\u03b4\u03b5\u03bb\u03c4\u03b1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(dsp::lowercase_words(c.text), c.words) << c.text;
}
