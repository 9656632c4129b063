#include "engine/dsp/breaker/library/names.h"

#include <gtest/gtest.h>

namespace {

using dsp::breaker::library::name_from_id;
using dsp::breaker::library::slugify;

TEST(Slugify, KeepsLettersAndDigitsAndOneDashBetween) {
  const std::pair<const char*, const char*> cases[] = {
      {"  Hello, World!!  ", "hello-world"},
      {"--A  b--", "a-b"},
      {"Café 808", "caf-808"},
      {"!!!", ""},
      {"", ""},
      {"\xE2\x80\x83"
       "Boom Room\xE3\x80\x80",
       "boom-room"},  // Unicode blanks at the ends
      {"\xE2\x84\xAA"
       "ick",
       "kick"},  // the Kelvin sign lower-cases to k
      {"Snare_01 (Top)", "snare-01-top"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(slugify(in), want) << in;
}

TEST(NameFromId, CapitalisesEachPiece) {
  const std::pair<const char*, const char*> cases[] = {
      {"boom-room", "Boom Room"},
      {"808_kit", "808 Kit"},
      {"a--b_", "A B"},
      {"sTUDIO-x", "STUDIO X"},
      {"", ""},
      {"\xC3\x9F"
       "e",
       "SSe"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"},
      // Full upper-casing: a first letter may become several.
      {"\xD6\x87n", "\xD4\xB5\xD5\x92n"},  // the Armenian ech-yiwn ligature
      {"\xC7\xB0ump", "J\xCC\x8Cump"},     // j with caron: J and a combining caron
      {"\xEF\xAC\x83x", "FFIx"},           // the ffi ligature
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(name_from_id(in), want) << in;
}

}  // namespace
