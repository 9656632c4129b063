/*
 * Holds the constant tables of pedals, rack units, cabinets and ready-made rigs, and the lookups
 * that give stored names and knob values their meaning. A name is normalised, swapped for its key
 * if it is an alias, and then searched for in a table; Slot::get goes that way to find a knob's
 * default and range. Preset::chain copies a table recipe into a Chain that owns its strings. The
 * tables never change, so pointers and spans into them stay valid for the whole run.
 */
#include "engine/dsp/tonecast/chain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/tonecast/rig.h"

namespace tonecast::chain {
namespace {

// Each row gives key, label, unit, minimum, maximum and default. The key is what Slot::v and the
// presets store, and Slot::get enforces the range when a value is read, not when it is stored.
constexpr Knob k_overdrive[] = {
    {"drive", "Drive", "", 0, 10, 4}, {"tone", "Tone", "", 0, 10, 5}, {"level", "Level", "dB", -12, 12, 2}};
constexpr Knob k_fuzz[] = {
    {"fuzz", "Fuzz", "", 0, 10, 7}, {"tone", "Tone", "", 0, 10, 5}, {"level", "Level", "dB", -12, 12, 0}};
constexpr Knob k_squeeze[] = {{"sustain", "Sustain", "", 0, 10, 5},
                              {"attack", "Attack", "ms", 1, 50, 10},
                              {"level", "Level", "dB", -12, 12, 0}};
constexpr Knob k_gate[] = {{"threshold", "Threshold", "dB", -80, -20, -55},
                           {"release", "Release", "ms", 10, 500, 120}};
constexpr Knob k_chorus[] = {{"rate", "Rate", "Hz", 0.1, 5, 0.8},
                             {"depth", "Depth", "%", 0, 100, 40},
                             {"mix", "Mix", "%", 0, 100, 50}};
constexpr Knob k_phaser[] = {{"rate", "Rate", "Hz", 0.05, 5, 0.5},
                             {"depth", "Depth", "%", 0, 100, 60},
                             {"feedback", "Feedback", "%", 0, 90, 30}};
constexpr Knob k_flanger[] = {{"rate", "Rate", "Hz", 0.05, 3, 0.3},
                              {"depth", "Depth", "%", 0, 100, 70},
                              {"feedback", "Feedback", "%", 0, 95, 50}};
constexpr Knob k_tremolo[] = {{"rate", "Rate", "Hz", 1, 12, 5}, {"depth", "Depth", "%", 0, 100, 50}};
constexpr Knob k_echo[] = {{"time", "Time", "ms", 40, 1200, 380},
                           {"feedback", "Feedback", "%", 0, 90, 30},
                           {"mix", "Mix", "%", 0, 100, 20}};
constexpr Knob k_hall[] = {{"size", "Size", "%", 0, 100, 45},
                           {"decay", "Decay", "s", 0.2, 10, 1.8},
                           {"mix", "Mix", "%", 0, 100, 18}};
constexpr Knob k_graphic_eq[] = {
    {"low", "Low", "dB", -12, 12, 0}, {"mid", "Mid", "dB", -12, 12, 0}, {"high", "High", "dB", -12, 12, 0}};

// Each key is the target of aliases and of the presets' slots, so renaming one means changing
// those tables too, and chains already holding the old name would no longer find their kind.
constexpr SlotKind KINDS[] = {
    {"overdrive", "Overdrive", "mid-hump drive: pushes the amp and tightens the lows", k_overdrive, false},
    {"fuzz", "Fuzz", "squared-off, buzzy and huge", k_fuzz, false},
    {"squeeze", "Squeeze", "compressor: even picking, longer sustain", k_squeeze, false},
    {"gate", "Gate", "noise gate: silence between notes", k_gate, false},
    {"chorus", "Chorus", "shimmer and width", k_chorus, false},
    {"phaser", "Phaser", "sweeping notches", k_phaser, false},
    {"flanger", "Flanger", "jet-plane swoosh", k_flanger, false},
    {"tremolo", "Tremolo", "pulsing volume", k_tremolo, false},
    {"echo", "Echo", "delay: warm repeats", k_echo, true},
    {"hall", "Hall", "reverb: room to cathedral", k_hall, true},
    {"graphic_eq", "Graphic EQ", "final shaping: lows, mids, highs", k_graphic_eq, true},
};

// Both fields must be written as norm_key would return them, since they are compared with its
// output as they stand. `key` has to be a row's key, or the lookup ends in null.
struct Alias {
  std::string_view alias;
  std::string_view key;
};

constexpr Alias k_kind_aliases[] = {{"od", "overdrive"},  {"drive", "overdrive"}, {"boost", "overdrive"},
                                    {"eq", "graphic_eq"}, {"comp", "squeeze"},    {"compressor", "squeeze"},
                                    {"trem", "tremolo"},  {"noise_gate", "gate"}, {"delay", "echo"},
                                    {"reverb", "hall"}};

// The order is tied to k_models in cab.cpp, because CabModel::curve uses a row's position as the
// index of its filters.
constexpr CabModel CABS[] = {
    {"1x12_open", "1x12 Open back", "airy, bright, open", false},
    {"2x12_open", "2x12 Open back", "wide and even", false},
    {"4x12_closed", "4x12 Closed back", "tight lows, big thump", false},
    {"4x10_bass", "Bass 4x10", "punchy, clear mids", true},
    {"8x10_bass", "Bass 8x10", "huge, round", true},
};

constexpr Alias k_cab_aliases[] = {
    {"1x12", "1x12_open"},      {"c112", "1x12_open"},   {"2x12", "2x12_open"}, {"c212", "2x12_open"},
    {"4x12", "4x12_closed"},    {"c412", "4x12_closed"}, {"4x10", "4x10_bass"}, {"b410", "4x10_bass"},
    {"bass_4x10", "4x10_bass"}, {"8x10", "8x10_bass"},   {"b810", "8x10_bass"}, {"bass_8x10", "8x10_bass"}};

using KV = std::pair<std::string_view, double>;

// The presets' value lists may name only some knobs; the others fall back to the kind's defaults
// when read. k_blues_hall below sets just the mix, so its size reads as 45 and its decay as 1.8.
constexpr KV k_hall_sparkle[] = {{"size", 55}, {"decay", 2.6}, {"mix", 24}};
// An empty value list means every knob at its default: here sustain 5, attack 10 ms and level 0 dB
// for the squeeze.
constexpr PresetSlot k_sparkle_pre[] = {{"squeeze", {}}, {"chorus", {}}};
constexpr PresetSlot k_sparkle_post[] = {{"hall", k_hall_sparkle}};
// The amp lists do not go into the Chain: Preset::chain leaves them, the voicing and the
// instrument to whoever loads the preset.
constexpr KV k_sparkle_amp[] = {{"treble", 2}, {"presence", 1.5}};

constexpr KV k_blues_od[] = {{"drive", 3}, {"tone", 6}, {"level", 4}};
constexpr KV k_blues_echo[] = {{"time", 120}, {"feedback", 10}, {"mix", 16}};
constexpr KV k_blues_hall[] = {{"mix", 12}};
constexpr PresetSlot k_blues_pre[] = {{"overdrive", k_blues_od}};
constexpr PresetSlot k_blues_post[] = {{"echo", k_blues_echo}, {"hall", k_blues_hall}};
constexpr KV k_blues_amp[] = {{"mid", 1.5}};

constexpr KV k_rock_hall[] = {{"size", 35}, {"decay", 1.2}, {"mix", 10}};
constexpr PresetSlot k_rock_post[] = {{"hall", k_rock_hall}};
constexpr KV k_rock_amp[] = {{"gain", 3}};

constexpr KV k_modern_gate[] = {{"threshold", -52}, {"release", 80}};
constexpr KV k_modern_od[] = {{"drive", 1}, {"tone", 7}, {"level", 6}};
constexpr KV k_modern_echo[] = {{"time", 420}, {"feedback", 18}, {"mix", 7}};
constexpr PresetSlot k_modern_pre[] = {{"gate", k_modern_gate}, {"overdrive", k_modern_od}};
constexpr PresetSlot k_modern_post[] = {{"echo", k_modern_echo}};
constexpr KV k_modern_amp[] = {{"tight", 0.4}, {"mid", -1.5}};

constexpr KV k_ambient_squeeze[] = {{"sustain", 7}};
constexpr KV k_ambient_trem[] = {{"rate", 4}, {"depth", 30}};
constexpr KV k_ambient_echo[] = {{"time", 720}, {"feedback", 55}, {"mix", 34}};
constexpr KV k_ambient_hall[] = {{"size", 90}, {"decay", 7}, {"mix", 42}};
constexpr PresetSlot k_ambient_pre[] = {{"squeeze", k_ambient_squeeze}, {"tremolo", k_ambient_trem}};
constexpr PresetSlot k_ambient_post[] = {{"echo", k_ambient_echo}, {"hall", k_ambient_hall}};
constexpr KV k_ambient_amp[] = {{"treble", 1}};

constexpr KV k_wall_fuzz[] = {{"fuzz", 8}, {"tone", 4}};
constexpr PresetSlot k_wall_pre[] = {{"fuzz", k_wall_fuzz}};
constexpr KV k_wall_amp[] = {{"gain", -4}};

constexpr KV k_grit_squeeze[] = {{"sustain", 6}, {"attack", 20}};
constexpr PresetSlot k_grit_pre[] = {{"squeeze", k_grit_squeeze}};

constexpr KV k_bclean_squeeze[] = {{"sustain", 4}};
constexpr PresetSlot k_bclean_pre[] = {{"squeeze", k_bclean_squeeze}};

constexpr Instrument k_gtr = Instrument::guitar;
constexpr Instrument k_bass = Instrument::bass;

// The rows keep spans into the arrays above, which works because those have static storage. An
// empty pair of braces for the pre or post list adds no slots on that side. The last two numbers
// are the microphone's position and distance, in the ranges mic_curve clamps to.
constexpr Preset k_presets[] = {
    {"Clean sparkle", "compressor and chorus into a clean amp, 2x12, hall", k_gtr, "clean", k_sparkle_amp,
     k_sparkle_pre, k_sparkle_post, "2x12_open", "condenser", 0.35, 6},
    {"Blues crunch", "overdrive into an amp on the edge, 1x12, slapback", k_gtr, "edge", k_blues_amp,
     k_blues_pre, k_blues_post, "1x12_open", "dynamic", 0.3, 3},
    {"Classic rock",
     "a cranked crunch amp into a 4x12",
     k_gtr,
     "crunch",
     k_rock_amp,
     {},
     k_rock_post,
     "4x12_closed",
     "dynamic",
     0.25,
     2},
    {"Modern high gain", "gate and a tight boost into high gain, 4x12", k_gtr, "high_gain", k_modern_amp,
     k_modern_pre, k_modern_post, "4x12_closed", "dynamic", 0.2, 2},
    {"Ambient swells", "compressor and tremolo, long echo, big hall", k_gtr, "clean", k_ambient_amp,
     k_ambient_pre, k_ambient_post, "2x12_open", "ribbon", 0.4, 8},
    {"Fuzz wall",
     "fuzz into a crunch amp, 4x12",
     k_gtr,
     "crunch",
     k_wall_amp,
     k_wall_pre,
     {},
     "4x12_closed",
     "dynamic",
     0.35,
     3},
    {"Bass grit",
     "compressor into a gritty bass amp, 8x10",
     k_bass,
     "grit",
     {},
     k_grit_pre,
     {},
     "8x10_bass",
     "dynamic",
     0.4,
     6},
    {"Bass clean",
     "clean bass amp, 4x10",
     k_bass,
     "clean",
     {},
     k_bclean_pre,
     {},
     "4x10_bass",
     "dynamic",
     0.3,
     4},
};

}  // namespace

std::span<const SlotKind> kinds() noexcept { return KINDS; }
std::span<const CabModel> cabs() noexcept { return CABS; }
std::span<const Preset> presets() noexcept { return k_presets; }

// " Noise-Gate " becomes "noise_gate". Only ASCII letters are lowered, independent of the locale,
// so the bytes of other UTF-8 characters pass through unchanged.
std::string norm_key(std::string_view name) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!name.empty() && space(name.front())) name.remove_prefix(1);
  while (!name.empty() && space(name.back())) name.remove_suffix(1);
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Replaced one for one: two inner spaces give two underscores, and an inner tab stays a tab.
    if (c == ' ' || c == '-') c = '_';
    out.push_back(c);
  }
  return out;
}

namespace {

// The row of a table whose key the normalised name, or the key its alias stands for, is.
template <class Row, std::size_t N, std::size_t M>
const Row* chain_lookup(std::string_view name, const Alias (&aliases)[M], const Row (&rows)[N]) {
  // An owned string, because an alias may replace it below. "Reverb" becomes "reverb", then "hall"
  // through the alias table, and then matches that row.
  std::string key = norm_key(name);
  // The loop runs on after a match with the replaced key, so an alias must not lead to a key that
  // is itself a later alias. Neither table has such a pair.
  for (const Alias& a : aliases)
    if (a.alias == key) key = a.key;
  // The result points at the table's own row and is never to be freed. CabModel::curve depends on
  // getting that address and not a copy.
  for (const Row& row : rows)
    if (row.key == key) return &row;
  return nullptr;
}

}  // namespace

const SlotKind* kind(std::string_view name) { return chain_lookup(name, k_kind_aliases, KINDS); }

const CabModel* cab_model(std::string_view name) { return chain_lookup(name, k_cab_aliases, CABS); }

double Slot::get(std::string_view knob) const {
  // The map compares std::string keys only, so the view has to be copied for the search.
  const auto stored = v.find(std::string(knob));
  // The qualified name is needed: inside Slot, plain `kind` is the string member, which hides the
  // function. The lookup accepts aliases, so a slot stored as "delay" still finds the echo's
  // knobs.
  const SlotKind* k = chain::kind(kind);
  if (k != nullptr) {
    for (const Knob& row : k->knobs) {
      if (row.key != knob) continue;
      // For the echo's time, a stored 2000 comes back as 1200, and nothing stored comes back as
      // 380. The stored value itself is left alone.
      const double value = stored != v.end() ? stored->second : row.default_value;
      // NaN has no place in a range, so it is returned as it is and the caller may receive one.
      if (std::isnan(value)) return value;
      return std::clamp(value, row.min, row.max);
    }
  }
  return stored != v.end() ? stored->second : 0.0;
}

std::uint32_t Chain::next_id() const noexcept {
  std::uint32_t top = 0;
  for (const Slot& s : pre) top = std::max(top, s.id);
  for (const Slot& s : post) top = std::max(top, s.id);
  // Gaps are not filled: ids 1 and 4 give 5. Adding one before this test would wrap to 0 at the
  // largest id.
  if (top < std::numeric_limits<std::uint32_t>::max()) return top + 1;
  // A stored slot holds the largest id there is, and one more would wrap to 0 and repeat
  // for every slot added after it: the smallest id no slot holds keeps the ids unique.
  const auto used = [this](std::uint32_t id) {
    const auto has = [id](const Slot& s) { return s.id == id; };
    return std::any_of(pre.begin(), pre.end(), has) || std::any_of(post.begin(), post.end(), has);
  };
  // Starting at 1 keeps 0, the id of a default-made Slot, from ever being handed out.
  std::uint32_t id = 1;
  while (used(id)) ++id;
  return id;
}

// Compares every member, so a chain with no slots or cabinet still counts as not empty once its
// microphone has been changed or moved.
bool Chain::is_empty() const noexcept { return *this == Chain{}; }

// Knob values and the on flag are left out, so turning a knob or switching a slot off keeps the
// shape, while reordering slots or changing a kind alters it.
std::vector<std::pair<std::uint32_t, std::string>> shape_of(const Chain& chain) {
  std::vector<std::pair<std::uint32_t, std::string>> shape;
  for (const Slot& s : chain.pre) shape.emplace_back(s.id, s.kind);
  for (const Slot& s : chain.post) shape.emplace_back(s.id, s.kind);
  return shape;
}

// Slots are numbered from 1 straight through both lists, so ids stay unique across the chain.
// "Ambient swells" gives squeeze 1, tremolo 2, echo 3 and hall 4.
Chain Preset::chain() const {
  Chain out;
  std::uint32_t id = 1;
  // The counter is captured by reference so that the second call goes on where the first stopped.
  const auto fill = [&id](std::span<const PresetSlot> recipes, std::vector<Slot>& slots) {
    for (const PresetSlot& r : recipes) {
      Slot s;
      s.id = id++;
      s.kind = std::string(r.kind);
      // Only the values the recipe lists are stored; defaults stay out of the map and are looked
      // up by Slot::get.
      for (const auto& [key, value] : r.values) s.v[std::string(key)] = value;
      slots.push_back(std::move(s));
    }
  };
  fill(pre, out.pre);
  fill(post, out.post);
  out.cab = std::string(cab);
  out.mic = std::string(mic);
  out.mic_pos = mic_pos;
  out.mic_dist = mic_dist;
  return out;
}

}  // namespace tonecast::chain
