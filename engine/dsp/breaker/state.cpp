/*
 * Turns a device's saved JSON text into a State and back, and lays the overrides it holds over pad
 * and mic values. parse and encode mirror each other key by key, so a field added to one needs the
 * other. The setters share one template that clamps a value, compares it with its base and stores
 * or drops it; pad_over and mic_over later write what is stored onto values the caller supplies.
 * field turns a control name or alias into a pad row index, the form set_pad_on takes.
 */
#include "engine/dsp/breaker/state.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/dsp/breaker/kit/manifest_json.h"
#include "engine/util/unicode.h"

namespace dsp::breaker::state {
namespace {

using nlohmann::json;
namespace kj = kit::json;

// encode writes null for an unset kit or kit_id, so null has to read back as no value, the same as
// a missing key.
std::optional<std::string> opt_text(const json& v) {
  if (v.is_null()) return std::nullopt;
  return kj::text_from(v, "a string");
}

std::map<std::string, double> numbers(const json& v) { return kj::settings_from(v); }

double round_half_away(double v) { return std::round(v); }

// The order matters: clamp, round, then compare with the base, so the comparison sees the number
// that would be stored. On a bool row with range 0 to 1 and base 0, a value of 0.4 rounds to 0,
// matches the base and removes the override.
template <class Map, class Key>
void store(Map& maps, const Key& key, const ParamSpec& row, double value, double base) {
  value = std::clamp(value, row.min, row.max);
  if (row.unit == "bool" || row.unit == "enum" || row.unit == "group") value = round_half_away(value);
  // This creates the key's entry even when there turns out to be nothing to store; the last step
  // of the function removes it again.
  auto& m = maps[key];
  if (std::fabs(value - base) < 1e-9)
    m.erase(std::string(row.name));
  else
    m[std::string(row.name)] = value;
  // An entry left empty would make the state differ from State{}, and encode would then write text
  // for a state without overrides. The reference m is invalid after this erase.
  if (m.empty()) maps.erase(key);
}

}  // namespace

// Fills a local State and returns it only after the whole text has been read, so one field of the
// wrong shape gives the empty state and not a half-read one. Unknown keys are skipped, and since
// they are not kept, encode does not write them back.
State State::parse(std::optional<std::string_view> text) {
  if (!text) return {};
  try {
    const json v = kj::parse_strict(*text, kj::Root::state);
    if (v.is_null()) return {};
    if (!v.is_object()) return {};
    State s;
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& k = it.key();
      const json& f = it.value();
      if (k == "kit") {
        s.kit = opt_text(f);
      } else if (k == "kit_id") {
        s.kit_id = opt_text(f);
      } else if (k == "mix") {
        s.mix = opt_text(f);
      } else if (k == "raw") {
        if (!f.is_boolean()) return {};
        s.raw = f.get<bool>();
      } else if (k == "pads") {
        if (!f.is_object()) return {};
        for (auto p = f.begin(); p != f.end(); ++p) {
          const std::string& key = p.key();
          // These tests come before std::stoi so that it sees one to three plain digits and can
          // neither throw nor accept a sign or blank: "-1" and "+5" are refused here, while "999"
          // passes and fails the range test below.
          if (key.empty() || key.size() > 3 ||
              !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return {};
          const int note = std::stoi(key);
          if (note > 255) return {};
          // Leading zeros are allowed, so "07" and "7" both mean note 7. The JSON object iterates
          // in sorted key order, "07" first, and the later assignment replaces the whole map of
          // the earlier one.
          s.pads[static_cast<uint8_t>(note)] = numbers(p.value());
        }
      } else if (k == "mics") {
        if (!f.is_object()) return {};
        for (auto m = f.begin(); m != f.end(); ++m) s.mics[m.key()] = numbers(m.value());
      } else if (k == "samples") {
        if (!f.is_array()) return {};
        for (const json& a : f) s.samples.push_back(kj::assign_from(a));
      }
    }
    return s;
  } catch (const std::exception&) {
    // Exceptions from the JSON library and the kit helpers end here, so callers cannot tell broken
    // text from an empty state.
    return {};
  }
}

std::optional<std::string> State::encode() const {
  if (!raw && *this == State{}) return std::nullopt;
  // The ordered type keeps keys in insertion order and the maps iterate sorted, so equal states
  // give the same text.
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["kit"] = kit ? nlohmann::ordered_json(*kit) : nlohmann::ordered_json(nullptr);
  o["kit_id"] = kit_id ? nlohmann::ordered_json(*kit_id) : nlohmann::ordered_json(nullptr);
  // JSON has no notation for infinity or NaN, so such a value is written as null.
  auto number = [](double v) {
    return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json pj = nlohmann::ordered_json::object();
  for (const auto& [note, m] : pads) {
    nlohmann::ordered_json e = nlohmann::ordered_json::object();
    for (const auto& [k, v] : m) e[k] = number(v);
    // std::to_string takes the uint8_t as an integer, so note 38 becomes the key "38" and not a
    // character.
    pj[std::to_string(note)] = std::move(e);
  }
  o["pads"] = std::move(pj);
  nlohmann::ordered_json mj = nlohmann::ordered_json::object();
  for (const auto& [mic, m] : mics) {
    nlohmann::ordered_json e = nlohmann::ordered_json::object();
    for (const auto& [k, v] : m) e[k] = number(v);
    mj[mic] = std::move(e);
  }
  o["mics"] = std::move(mj);
  nlohmann::ordered_json sj = nlohmann::ordered_json::array();
  for (const kit::Assign& a : samples) sj.push_back(kj::assign_to(a));
  o["samples"] = std::move(sj);
  // mix and raw appear only when set, whereas kit and kit_id are always present, as null if unset.
  if (mix) o["mix"] = *mix;
  if (raw) o["raw"] = true;
  return o.dump();
}

// Works on its own copy of values and replaces just the rows that have an override. A stored name
// without a row in PAD_PARAMS is passed over here but stays in the map, so encode still writes it.
PadValues State::pad_over(uint8_t note, PadValues values) const {
  auto it = pads.find(note);
  if (it == pads.end()) return values;
  for (const auto& [name, v] : it->second)
    if (auto row = row_named(PAD_PARAMS, name)) values[*row] = v;
  return values;
}

// Same scheme as pad_over, but names are looked up in MIC_PARAMS, whose row numbers are separate
// from the pad ones.
MicValues State::mic_over(const std::string& mic, MicValues values) const {
  auto it = mics.find(mic);
  if (it == mics.end()) return values;
  for (const auto& [name, v] : it->second)
    if (auto row = row_named(MIC_PARAMS, name)) values[*row] = v;
  return values;
}

// row must be a valid index into PAD_PARAMS, as field returns it. base is what the pad plays
// without the override, because removing the entry lets the caller's value through in pad_over.
void State::set_pad_on(uint8_t note, std::size_t row, double value, double base) {
  store(pads, note, PAD_PARAMS[row], value, base);
}

void State::set_mic_on(const std::string& mic, std::size_t row, double value, double base) {
  store(mics, mic, MIC_PARAMS[row], value, base);
}

std::optional<std::size_t> field(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
      {"gain", "level_db"},
      {"level", "level_db"},
      {"volume", "level_db"},
      {"gain_db", "level_db"},
      {"volume_db", "level_db"},
      {"st", "tune_st"},
      {"tune", "tune_st"},
      {"pitch", "tune_st"},
      {"semitones", "tune_st"},
      {"fine", "cents"},
      {"start", "start_ms"},
      {"offset", "start_ms"},
      {"start_offset", "start_ms"},
      {"attack", "attack_ms"},
      {"hold", "hold_ms"},
      {"decay", "decay_ms"},
      {"length", "decay_ms"},
      {"release", "release_ms"},
      {"mode", "gated"},
      {"gate", "gated"},
      {"lp", "lowpass_hz"},
      {"lpf", "lowpass_hz"},
      {"cutoff", "lowpass_hz"},
      {"lowpass", "lowpass_hz"},
      {"low_pass", "lowpass_hz"},
      {"hp", "highpass_hz"},
      {"hpf", "highpass_hz"},
      {"low_cut", "highpass_hz"},
      {"highpass", "highpass_hz"},
      {"high_pass", "highpass_hz"},
      {"q", "resonance"},
      {"res", "resonance"},
      {"sat", "drive"},
      {"dirt", "drive"},
      {"saturation", "drive"},
      {"vel", "vel_sens"},
      {"velocity", "vel_sens"},
      {"velocity_sensitivity", "vel_sens"},
      {"choke_group", "choke"},
      {"send", "room"},
      {"reverb", "room"},
      {"room_send", "room"},
      {"bass", "eq_low_db"},
      {"low_shelf", "eq_low_db"},
      {"air", "eq_high_db"},
      {"treble", "eq_high_db"},
      {"high_shelf", "eq_high_db"},
      {"threshold", "comp_threshold_db"},
      {"comp_threshold", "comp_threshold_db"},
      {"comp", "comp_ratio"},
      {"ratio", "comp_ratio"},
      {"comp_attack", "comp_attack_ms"},
      {"comp_release", "comp_release_ms"},
      {"makeup", "comp_makeup_db"},
      {"comp_makeup", "comp_makeup_db"},
      {"punch", "trans_attack_db"},
      {"transient", "trans_attack_db"},
      {"transient_attack", "trans_attack_db"},
      {"ring", "trans_sustain_db"},
      {"transient_sustain", "trans_sustain_db"},
      {"character", "sat_type"},
      {"saturation_type", "sat_type"},
      {"rr", "hit"},
      {"one_hit", "hit"},
      {"round_robin", "hit"},
      {"sample_pick", "hit"},
  };
  // Trimming only: inner blanks stay part of the name (and then match nothing).
  std::string key = util::unicode_lower(util::unicode_trim(name));
  // The search stops at the first match, so an alias must map straight to a row name and not to
  // another alias. " Cutoff " is trimmed and lowered to "cutoff", then becomes "lowpass_hz"; a
  // name that is no alias goes to row_named unchanged.
  for (const auto& [alias, control] : kAliases)
    if (key == alias) {
      key = control;
      break;
    }
  return row_named(PAD_PARAMS, key);
}

}  // namespace dsp::breaker::state
