/*
 * Resolves what the tuner aims at, from free text and a parameter map down to a key, a scale and a
 * twelve-note mask. Text is first normalised to one spelling and then matched against word tables
 * whose numbers are indices or amounts. `resolve_key` picks between the device's own key and scale
 * and the project's, and `mask_of` turns that choice into target notes. The tables depend on each
 * other by position, so scales, voices and notes have to keep the same order wherever they appear.
 */
#include "engine/dsp/tune/keys.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/theory/key_name.h"
#include "engine/util/unicode.h"

namespace dsp::tune {

namespace {

// Each step table lists semitones above the key, all below 12, and `mask_of` wraps the sums round
// the octave.
constexpr std::uint8_t k_major[] = {0, 2, 4, 5, 7, 9, 11};
constexpr std::uint8_t k_minor[] = {0, 2, 3, 5, 7, 8, 10};
constexpr std::uint8_t k_chromatic[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr std::uint8_t k_dorian[] = {0, 2, 3, 5, 7, 9, 10};
constexpr std::uint8_t k_phrygian[] = {0, 1, 3, 5, 7, 8, 10};
constexpr std::uint8_t k_lydian[] = {0, 2, 4, 6, 7, 9, 11};
constexpr std::uint8_t k_mixolydian[] = {0, 2, 4, 5, 7, 9, 10};
constexpr std::uint8_t k_locrian[] = {0, 1, 3, 5, 6, 8, 10};
constexpr std::uint8_t k_major_pent[] = {0, 2, 4, 7, 9};
constexpr std::uint8_t k_minor_pent[] = {0, 3, 5, 7, 10};
constexpr std::uint8_t k_blues[] = {0, 3, 5, 6, 7, 10};
constexpr std::uint8_t k_harmonic[] = {0, 2, 3, 5, 7, 8, 11};
constexpr std::uint8_t k_melodic[] = {0, 2, 3, 5, 7, 9, 11};

// Ordered by absolute pitch class from C, because `mask_of` uses the position as the mask index.
constexpr std::string_view k_note_keys[12] = {"note_c",  "note_cs", "note_d",  "note_ds",
                                              "note_e",  "note_f",  "note_fs", "note_g",
                                              "note_gs", "note_a",  "note_as", "note_b"};

// Trimmed, lower case, spaces and "-" as "_": the one spelling every word table uses.
std::string tune_word(std::string_view text) {
  std::string word = util::unicode_lower(util::unicode_trim(text));
  // Characters are replaced one for one and "/" is kept, so "Alto / Tenor" becomes "alto_/_tenor".
  // The voice table therefore lists the spellings with and without the slash.
  for (char& c : word) {
    if (c == ' ' || c == '-') c = '_';
  }
  return word;
}

// The value is a double because not every word stands for an index: "reduce" is 0.5.
struct TuneWord {
  std::string_view word;
  double value;
};

// Matches exactly, so the caller must pass a word already normalised by `tune_word`, and table
// entries must be written in that form.
std::optional<double> tune_lookup(std::span<const TuneWord> words, std::string_view word) {
  for (const TuneWord& w : words) {
    if (w.word == word) return w.value;
  }
  return std::nullopt;
}

constexpr TuneWord k_mode_words[] = {{"live", 0}, {"tracking", 0}, {"low_latency", 0},
                                     {"mix", 1},  {"mixing", 1},   {"quality", 1}};
// The values are positions in `VOICE_RANGES`; reordering that array means changing them too.
constexpr TuneWord k_voice_words[] = {
    {"low", 0},  {"bass", 0},    {"baritone", 0},  {"bass_baritone", 0}, {"bass_/_baritone", 0},
    {"mid", 1},  {"alto", 1},    {"tenor", 1},     {"alto_tenor", 1},    {"alto_/_tenor", 1},
    {"high", 2}, {"soprano", 2}, {"instrument", 3}};
// These are the mask's own values, copied by `mask_of` for a custom scale.
constexpr TuneWord k_note_words[] = {{"off", 0}, {"on", 1}, {"bypass", 2}};
constexpr TuneWord k_vibrato_words[] = {{"keep", 1}, {"natural", 1}, {"reduce", 0.5},
                                        {"flat", 0}, {"none", 0},    {"flatten", 0}};
constexpr TuneWord k_switch_words[] = {{"on", 1},  {"yes", 1}, {"true", 1},
                                       {"off", 0}, {"no", 0},  {"false", 0}};
// The values are positions in `SCALES`, with several names sharing one scale. The last must equal
// `k_custom_scale`.
constexpr TuneWord k_scale_words[] = {{"major", 0},
                                      {"ionian", 0},
                                      {"minor", 1},
                                      {"aeolian", 1},
                                      {"natural_minor", 1},
                                      {"chromatic", 2},
                                      {"dorian", 3},
                                      {"phrygian", 4},
                                      {"lydian", 5},
                                      {"mixolydian", 6},
                                      {"locrian", 7},
                                      {"major_pentatonic", 8},
                                      {"pentatonic_major", 8},
                                      {"pentatonic", 8},
                                      {"minor_pentatonic", 9},
                                      {"pentatonic_minor", 9},
                                      {"blues", 10},
                                      {"minor_blues", 10},
                                      {"harmonic_minor", 11},
                                      {"melodic_minor", 12},
                                      {"custom", 13}};

// The Tune's switch rows (unit "bool").
constexpr std::string_view k_switch_rows[] = {"follow_project", "formant_follow", "hard_tune", "midi_target"};

// Without a key the device falls back to 0, which is C. The clamp keeps any stored number within 0
// to 11, as `mask_of` needs.
int own_key(const ParamMap& params) noexcept {
  const auto found = params.find("key");
  return found == params.end() ? 0 : rounded(found->second, 0, 11);
}

int own_scale(const ParamMap& params) noexcept {
  const auto found = params.find("scale");
  return found == params.end() ? 0 : rounded(found->second, 0, k_custom_scale);
}

// Following the project is the default: only a stored value that reads as off disables it.
bool follows_project(const ParamMap& params) noexcept {
  const auto found = params.find("follow_project");
  return found == params.end() || switch_on(found->second);
}

}  // namespace

// Indexed by the voice parameter, 0 to 3.
const std::array<VoiceRange, 4> VOICE_RANGES = {{
    {"low", "Bass / Baritone", 60, 440, 20},
    {"mid", "Alto / Tenor", 90, 720, 16},
    {"high", "Soprano", 140, 1200, 10},
    {"instrument", "Instrument", 60, 1200, 20},
}};

// Custom has no steps because its notes come from the note switches, so `mask_of` must handle it
// before it reads this table.
const std::array<TuneScale, 14> SCALES = {{
    {"major", "Major", k_major},
    {"minor", "Minor", k_minor},
    {"chromatic", "Chromatic", k_chromatic},
    {"dorian", "Dorian", k_dorian},
    {"phrygian", "Phrygian", k_phrygian},
    {"lydian", "Lydian", k_lydian},
    {"mixolydian", "Mixolydian", k_mixolydian},
    {"locrian", "Locrian", k_locrian},
    {"major_pentatonic", "Major pentatonic", k_major_pent},
    {"minor_pentatonic", "Minor pentatonic", k_minor_pent},
    {"blues", "Blues", k_blues},
    {"harmonic_minor", "Harmonic minor", k_harmonic},
    {"melodic_minor", "Melodic minor", k_melodic},
    {"custom", "Custom", {}},
}};

int rounded(double value, int lo, int hi) noexcept {
  // Range checks come before the cast to int, since converting an out-of-range float is undefined.
  // With limits 0 and 11, 2.5 gives 3, -0.5 rounds to -1 and gives 0, and infinity gives 11.
  const float v = std::round(static_cast<float>(value));
  if (!(v >= static_cast<float>(lo))) return lo;  // NaN too
  if (v > static_cast<float>(hi)) return hi;
  return static_cast<int>(v);
}

// Exactly 0.5 counts as off, and so does NaN, because the comparison is then false.
bool switch_on(double value) noexcept { return static_cast<float>(value) > 0.5f; }

std::optional<int> scale_index(std::string_view text) {
  const auto found = tune_lookup(k_scale_words, tune_word(text));
  if (!found) return std::nullopt;
  return static_cast<int>(*found);
}

std::optional<double> enum_value(std::string_view name, std::string_view value) {
  const std::string word = tune_word(value);
  if (name == "mode") return tune_lookup(k_mode_words, word);
  if (name == "voice") return tune_lookup(k_voice_words, word);
  if (name == "key") {
    // The key parser gets the original text, not the normalised word, so its letter case and
    // symbols are intact.
    const auto pc = theory::key_pitch_class(value);
    if (!pc) return std::nullopt;
    return static_cast<double>(*pc);
  }
  if (name == "scale") {
    const auto index = scale_index(value);
    if (!index) return std::nullopt;
    return static_cast<double>(*index);
  }
  // The twelve note rows share one word table, so each also accepts "bypass", which a plain switch
  // row does not.
  for (std::string_view note : k_note_keys) {
    if (name == note) return tune_lookup(k_note_words, word);
  }
  if (name == "vibrato") return tune_lookup(k_vibrato_words, word);
  for (std::string_view row : k_switch_rows) {
    if (name == row) return tune_lookup(k_switch_words, word);
  }
  // A parameter without a word table ends here, with the same empty result as an unknown word.
  return std::nullopt;
}

std::pair<int, int> resolve_key(const ParamMap& params, std::string_view project_key,
                                std::string_view project_scale) {
  const int key = own_key(params);
  const int scale = own_scale(params);
  // The device's own pair is used only when following is explicitly off.
  if (!params.empty() && !follows_project(params)) return {key, scale};
  const auto pk = theory::key_pitch_class(project_key);
  const auto ps = scale_index(project_scale);
  // Key and scale fall back separately and differently: an unreadable project key leaves the
  // device's own key, while an unreadable project scale gives 2, chromatic, and not the device's
  // scale. A project in "Bb" with an unreadable scale resolves to {10, 2}.
  return {pk ? static_cast<int>(*pk) : key, ps ? *ps : 2};
}

NoteMask mask_of(int key, int scale, const ParamMap& params) noexcept {
  NoteMask mask{};
  // A custom scale is absolute: the key plays no part. A missing switch counts as 1, so an empty
  // map makes all twelve notes targets.
  if (scale == k_custom_scale) {
    for (int i = 0; i < 12; ++i) {
      const auto found = params.find(k_note_keys[i]);
      mask[i] = static_cast<std::uint8_t>(found == params.end() ? 1 : rounded(found->second, 0, 2));
    }
    return mask;
  }
  // The clamp bounds the table index, so any scale number above 13 reads as melodic minor and a
  // negative one as major.
  for (std::uint8_t step : SCALES[static_cast<std::size_t>(std::clamp(scale, 0, 12))].steps) {
    // The key must not be negative, or the remainder could be negative and index outside the mask.
    // Key 9 with minor sets 9, 11, 0, 2, 4, 5 and 7.
    mask[static_cast<std::size_t>((key + step) % 12)] = 1;
  }
  return mask;
}

NoteMask resolve_mask(const ParamMap& params, std::string_view project_key, std::string_view project_scale) {
  const auto [key, scale] = resolve_key(params, project_key, project_scale);
  return mask_of(key, scale, params);
}

std::uint32_t latency_of(const ParamMap& params, float sample_rate) noexcept {
  const auto mode = params.find("mode");
  // A missing mode counts as live, so look-ahead has to be asked for by a mode above 0.5.
  if (mode == params.end() || !switch_on(mode->second)) return 0;
  const auto voice = params.find("voice");
  // Without a voice the mid range is assumed.
  const int v = voice == params.end() ? 1 : rounded(voice->second, 0, 3);
  // Milliseconds to samples: the mid voice's 16 ms at 48 kHz is 768 samples, and the high voice's
  // 10 ms is 480.
  const float samples = sample_rate * VOICE_RANGES[static_cast<std::size_t>(v)].lookahead_ms * 0.001f;
  return static_cast<std::uint32_t>(std::max(std::round(samples), 0.0f));
}

ParamMap with_project(const ParamMap& params, std::string_view project_key, std::string_view project_scale) {
  ParamMap out = params;
  const auto pk = theory::key_pitch_class(project_key);
  const auto ps = scale_index(project_scale);
  // Assigning replaces any value the copied map already holds under these names, so an earlier
  // project key cannot linger. The -1 lies outside the pitch classes and cannot be mistaken for C.
  out.insert_or_assign("_pkey", pk ? static_cast<double>(*pk) : -1.0);
  // Chromatic is the same fallback that `resolve_key` uses for an unreadable project scale.
  out.insert_or_assign("_pscale", ps ? static_cast<double>(*ps) : 2.0);
  return out;
}

util::Result<double> row_text(const ParamSpec& row, std::string_view text) {
  // Only words are matched for a row such as mode, so the text "1" is not in its table and ends in
  // the error below, which names the row.
  if (const std::optional<double> v = enum_value(row.name, text)) return *v;
  return util::fail("parameter '" + std::string(row.name) + "' must be a number");
}

}  // namespace dsp::tune
