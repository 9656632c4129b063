#include "engine/speech/pronounce.h"

#include <algorithm>
#include <mutex>
#include <utility>

#if TEMBRIX_ESPEAK
#include <espeak-ng/speak_lib.h>
#endif

namespace speech {

namespace {

// espeak-ng's English phoneme names and the CMU phones they stand for. Flaps and glottal stops
// are heard as T, syllabic consonants as a schwa before them, r-coloured vowels as the vowel
// and R.
constexpr std::pair<std::string_view, std::string_view> k_phones[] = {
    {"p", "P"},      {"b", "B"},     {"t", "T"},       {"d", "D"},       {"k", "K"},     {"g", "G"},
    {"f", "F"},      {"v", "V"},     {"T", "TH"},      {"D", "DH"},      {"s", "S"},     {"z", "Z"},
    {"S", "SH"},     {"Z", "ZH"},    {"h", "HH"},      {"tS", "CH"},     {"dZ", "JH"},   {"m", "M"},
    {"n", "N"},      {"N", "NG"},    {"l", "L"},       {"r", "R"},       {"r-", "R"},    {"w", "W"},
    {"j", "Y"},      {"t#", "T"},    {"?", "T"},       {"x", "K"},       {"n-", "AH N"}, {"m-", "AH M"},
    {"l-", "AH L"},  {"@L", "AH L"}, {"a", "AE"},      {"a#", "AE"},     {"A:", "AA"},   {"A", "AA"},
    {"A@", "AA R"},  {"aI", "AY"},   {"aI@", "AY ER"}, {"aI3", "AY ER"}, {"aU", "AW"},   {"aU@", "AW ER"},
    {"e", "EH"},     {"E", "EH"},    {"e@", "EH R"},   {"eI", "EY"},     {"@", "AH"},    {"@2", "AH"},
    {"@5", "AH"},    {"3", "ER"},    {"3:", "ER"},     {"i", "IY"},      {"i:", "IY"},   {"i@", "IY R"},
    {"i@3", "IY R"}, {"I", "IH"},    {"I#", "IH"},     {"I2", "IH"},     {"0", "AA"},    {"O:", "AO"},
    {"O", "AO"},     {"O@", "AO R"}, {"o@", "AO R"},   {"OI", "OY"},     {"oU", "OW"},   {"oU#", "OW"},
    {"U", "UH"},     {"U@", "UH R"}, {"u:", "UW"},     {"u", "UW"},      {"V", "AH"},    {"j-", "Y"},
    {"@-", "AH"},    {"A~", "AA"},   {"O2", "AO"},     {"l#", "L"},      {"t2", "T"},    {"aa", "AE"},
};

std::optional<std::string_view> cmu_of(std::string_view name) {
  for (const auto& [from, to] : k_phones)
    if (from == name) return to;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> cmu_phones(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find_first_of("_ ", at), text.size());
    std::string_view name = text.substr(at, end - at);
    at = end + 1;
    // Stress and length marks come before a phoneme; pauses and word joins stand alone.
    while (!name.empty() &&
           (name.front() == '\'' || name.front() == ',' || name.front() == '%' || name.front() == '='))
      name.remove_prefix(1);
    if (name.empty() || name == ";" || name == "|" || name == "||" || name == ":") continue;
    std::optional<std::string_view> cmu = cmu_of(name);
    if (!cmu) return std::nullopt;
    // An r-coloured vowel before an r ("chorus": o@ r) is one R, as the dictionary spells it.
    if ((out == "R" || out.ends_with(" R")) && cmu->starts_with("R")) {
      cmu->remove_prefix(1);
      if (!cmu->empty() && cmu->front() == ' ') cmu->remove_prefix(1);
      if (cmu->empty()) continue;
    }
    if (!out.empty()) out += ' ';
    out += *cmu;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

#if TEMBRIX_ESPEAK

std::optional<std::string> pronunciation(std::string_view word) {
  if (word.empty() || word.size() > 30) return std::nullopt;
  static std::mutex lock;
  std::lock_guard guard(lock);
  // The library keeps one state for the process: set up once, English voice, no sound out.
  static const bool ready = [] {
    if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) < 0) return false;
    return espeak_SetVoiceByName("en-us") == EE_OK;
  }();
  if (!ready) return std::nullopt;
  const std::string text(word);
  const void* next = text.c_str();
  std::string phonemes;
  // Names (bit 1 clear), '_' between the phonemes of a word; a blank between clauses.
  constexpr int k_mode = '_' << 8;
  while (next != nullptr) {
    const char* part = espeak_TextToPhonemes(&next, espeakCHARS_UTF8, k_mode);
    if (part == nullptr) break;
    if (!phonemes.empty()) phonemes += ' ';
    phonemes += part;
  }
  return cmu_phones(phonemes);
}

#else

std::optional<std::string> pronunciation(std::string_view) { return std::nullopt; }

#endif

std::vector<std::string> dictionary_words(std::span<const std::string> words) {
  std::vector<std::string> out;
  auto add = [&out](std::string w) {
    if (w.size() < 2 || w.size() > 30) return;
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(std::move(w));
  };
  for (const std::string& phrase : words) {
    std::string run;
    for (const char c : phrase) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        run += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      } else {
        add(std::exchange(run, std::string()));
      }
    }
    add(std::move(run));
  }
  return out;
}

}  // namespace speech
