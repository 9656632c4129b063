#include "app/features/inspector/current/current_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/current/library.h"
#include "engine/current/setup.h"
#include "engine/current/slot_rows.h"
#include "engine/model/current_state.h"
#include "engine/model/plugin.h"
#include "engine/pdc/siphash.h"
#include "engine/util/ascii.h"

namespace app::inspector::current {

namespace lib = ::current::library;

const std::array<ScaleRow, 12> k_scales = {{{"major", "Major"},
                                            {"minor", "Minor"},
                                            {"harmonic minor", "Harmonic minor"},
                                            {"melodic minor", "Melodic minor"},
                                            {"dorian", "Dorian"},
                                            {"phrygian", "Phrygian"},
                                            {"lydian", "Lydian"},
                                            {"mixolydian", "Mixolydian"},
                                            {"major pentatonic", "Major pentatonic"},
                                            {"minor pentatonic", "Minor pentatonic"},
                                            {"blues", "Blues"},
                                            {"locrian", "Locrian"}}};
const std::array<const char*, 12> k_key_names = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                 "F#", "G",  "Ab", "A",  "Bb", "B"};

std::uint64_t device_hash(const model::Plugin& device) {
  std::string text;
  for (const auto& [name, value] : device.params) text += fmt::format("{}={};", name, value);
  text += '\n';
  if (device.state) text += *device.state;
  // SipHash-1-3 with zero keys over the text and a closing 0xFF byte.
  pdc::SipHash13 hash;
  hash.write_text(text);
  return hash.finish();
}

void refresh_view(DeviceView& view, const model::Plugin& device) {
  const std::uint64_t hash = device_hash(device);
  if (hash == view.hash && !view.rows.empty()) return;
  const ::current::State state = ::current::State::parse(device.state);
  const ::current::Setup set_up = ::current::setup(device.params, state);
  DeviceView v;
  v.hash = hash;
  if (set_up.set != nullptr) {
    v.name = set_up.set->name;
    v.slug = lib::slug(v.name);
    v.genre = set_up.set->genre;
    for (const std::string& m : set_up.set->moods) v.moods += (v.moods.empty() ? "" : " · ") + m;
    v.about = set_up.set->about;
  }
  v.scale = std::min<std::size_t>(set_up.key.scale, 11);
  v.key = static_cast<std::uint8_t>(set_up.key.tonic.pc());
  const auto layout = device.params.find("layout");
  v.pads = layout != device.params.end() && layout->second > 0.5;
  const auto base = device.params.find("base_note");
  const double b = base != device.params.end() && std::isfinite(base->second) ? base->second : 48.0;
  v.base_note = static_cast<std::uint8_t>(std::clamp<long>(::current::round_half(b), 0, 255));
  for (voicing::SlotRow& r : voicing::slot_rows(set_up.slots, set_up.key, set_up.cfg, v.pads, v.base_note))
    v.rows.push_back({std::move(r.name), std::move(r.numeral), std::move(r.description), std::move(r.notes),
                      std::move(r.note_names), std::move(r.kind), r.key});
  view = std::move(v);
}

std::optional<std::string> non_blank(std::string_view text) {
  if (util::trim_ascii(text).empty()) return std::nullopt;
  return std::string(text);
}

std::vector<const lib::SetDef*> filter_sets(const std::vector<lib::SetDef>& sets, std::string_view genre,
                                            const std::optional<std::string>& mood,
                                            const std::optional<std::string>& search) {
  std::vector<const lib::SetDef*> out;
  for (const lib::SetDef& s : sets)
    if ((genre == "all" || s.genre == genre) && s.matches(std::nullopt, mood, search)) out.push_back(&s);
  return out;
}

std::vector<const lib::ProgDef*> filter_progressions(const std::vector<lib::ProgDef>& progs,
                                                     const std::optional<std::string>& genre,
                                                     const std::optional<std::string>& search) {
  std::vector<const lib::ProgDef*> out;
  for (const lib::ProgDef& p : progs)
    if (p.matches(genre, std::nullopt, search)) out.push_back(&p);
  return out;
}

std::string value_text_set_or_number(double v) { return v < 0.5 ? "set" : fmt::format("{:.0f}", v); }
std::string value_text_register(double v) {
  return v < 36 ? "set" : note_name(static_cast<int>(std::min(std::trunc(v), 255.0)));
}
std::string value_text_velocity(double v) { return v < 0.5 ? "played" : fmt::format("{:.0f}", v); }
std::string value_text_octaves(double v) { return fmt::format("{:.0f} oct", v); }
std::string value_text_percent(double v) { return fmt::format("{:.0f}%", v * 100); }

std::optional<std::size_t> key_slot(int note, int base_note) {
  const int d = note - base_note;
  if (d < 0 || d >= 24) return std::nullopt;
  static constexpr std::array<int, 12> k_index = {0, 0, 1, 1, 2, 3, 2, 4, 3, 5, 4, 6};
  static constexpr std::array<bool, 12> k_white = {true,  false, true,  false, true,  true,
                                                   false, true,  false, true,  false, true};
  const int o = d % 12;
  const auto i = static_cast<std::size_t>(k_index[static_cast<std::size_t>(o)]);
  if (k_white[static_cast<std::size_t>(o)]) return d < 12 ? i : 7 + i;
  return d < 12 ? 14 + i : 19 + i;
}

std::size_t pad_slot(std::size_t pad) {
  if (pad < 7) return pad;
  if (pad < 12) return pad + 7;
  if (pad < 19) return pad - 5;
  return pad;
}

bool animate_glow(std::array<float, k_slots>& glow, const std::array<bool, k_slots>& sounding) {
  bool moving = false;
  for (std::size_t s = 0; s < k_slots; ++s) {
    glow[s] = sounding[s] ? 1.0f : glow[s] * 0.82f;
    moving = moving || (glow[s] > 0.01f && glow[s] < 0.99f);
  }
  return moving;
}

std::size_t step_set(std::optional<std::size_t> index, std::size_t count, bool next) {
  if (!index || count == 0) return 0;
  return next ? (*index + 1) % count : (*index + count - 1) % count;
}

}  // namespace app::inspector::current
