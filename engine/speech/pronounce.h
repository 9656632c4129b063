#pragma once
// Pronunciations for words the recogniser's dictionary lacks (track names like "Tidewater",
// device names like "Tonecast"): espeak-ng's US English says the word as its own phonemes,
// which are mapped to the recogniser's phone set (the CMU set, without stress). Without
// espeak-ng in the build no word gets one. Any thread; espeak-ng's own state is process-wide,
// so its calls are made one at a time.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace speech {

// The recogniser's phones, separated by blanks ("T EH M B R IH K S"), for espeak-ng phoneme
// names separated by '_' or blanks, stress marks allowed ("t_'E_m_b_r_I_k_s"); none when one of
// them has no counterpart.
std::optional<std::string> cmu_phones(std::string_view espeak_phonemes);

// The phones of `word` (one word, letters only) as espeak-ng's en-us voice says it; none when
// espeak-ng is not available or the word does not map.
std::optional<std::string> pronunciation(std::string_view word);

// The words a dictionary lists that the context words hold: each run of ASCII letters, in lower
// case, 2 to 30 letters long, once each, in the order met.
std::vector<std::string> dictionary_words(std::span<const std::string> words);

}  // namespace speech
