// Pronunciations of words the recogniser's dictionary lacks: espeak-ng's phoneme names mapped to
// the recogniser's phones, and the dictionary words a project's names hold.
#include "engine/speech/pronounce.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(Pronounce, EspeakPhonemesBecomeTheRecognisersPhones) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"t_'E_m_b_r_I_k_s", "T EH M B R IH K S"},  // stress marks go
      {"t_'aI_d_w_O:_t#_3", "T AY D W AO T ER"},  // a flap is heard as T
      {"b_'V_?_n-", "B AH T AH N"},               // glottal stop, syllabic n
      {"dZ_,i:_t_,i:_;_'A@", "JH IY T IY AA R"},  // a pause between letter names
      {"l_'i:_d v_'0_k_s", "L IY D V AA K S"},    // two words, blank between them
      {"T_'I_N D_'I_s", "TH IH NG DH IH S"},
      {"m_'E_Z_3", "M EH ZH ER"},
      {"k_'o@_r_@_s", "K AO R AH S"},  // one R after an r-coloured vowel
      {"s_'u:_p_3_s_,O:", "S UW P ER S AO"},
      {"h_@_l_'oU", "HH AH L OW"},
      {"t_Q_k", std::nullopt},  // a name with no counterpart
      {"", std::nullopt},
      {"_;_", std::nullopt},
  };
  for (const auto& [from, want] : cases) EXPECT_EQ(speech::cmu_phones(from), want) << from;
}

TEST(Pronounce, ProjectNamesGiveTheirWordsOnceInLowerCase) {
  const std::vector<std::string> names = {"Lead Vox",     "Gtr L", "Kick_01",       "lead",
                                          "Tonecast Rig", "a",     "Supersaw-Lead", std::string(31, 'x')};
  EXPECT_EQ(speech::dictionary_words(names),
            (std::vector<std::string>{"lead", "vox", "gtr", "kick", "tonecast", "rig", "supersaw"}));
  EXPECT_TRUE(speech::dictionary_words({}).empty());
}

TEST(Pronounce, EspeakSaysAWordInTheRecognisersPhones) {
  const std::optional<std::string> tembrix = speech::pronunciation("tembrix");
  if (!tembrix) GTEST_SKIP() << "espeak-ng is not part of this build";
  EXPECT_EQ(*tembrix, "T EH M B R IH K S");
  EXPECT_EQ(speech::pronunciation("tonecast"), "T OW NG K AE S T");  // the US "bath" vowel is AE
  EXPECT_FALSE(speech::pronunciation(""));
  EXPECT_FALSE(speech::pronunciation(std::string(31, 'a')));
}

}  // namespace
