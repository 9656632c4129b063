#pragma once
// The sound library's ready-made settings compiled into the program: presets of the Basic
// Synth ("synth"), presets of the built-in effects (one device with chosen values) and named
// effect chains (several devices in order). Constant tables; any thread may read them.

#include <span>
#include <string_view>
#include <utility>

namespace sounds {

// A parameter name and its value, as the device's parameter table names it.
using ParamValue = std::pair<std::string_view, double>;

struct SynthPreset {
  std::string_view name;
  std::string_view group;
  std::string_view tags;  // search words separated by single spaces
  std::string_view about;
  double wave, attack_ms, decay_ms, sustain, release_ms, cutoff, resonance, gain_db;
};

struct FxPreset {
  std::string_view type;  // a built-in device type (every one an effect but "chop")
  std::string_view name;  // unique within its type
  std::string_view tags;
  std::string_view about;
  std::span<const ParamValue> values;
};

struct ChainStep {
  std::string_view type;
  std::string_view preset;  // empty: the device keeps its own display name
  std::span<const ParamValue> values;
};

struct Chain {
  std::string_view name;
  std::string_view tags;
  std::string_view about;
  std::span<const ChainStep> steps;
};

// In table order. Catalogue ids: "preset:synth:<name>", "fxpreset:<type>:<name>" and
// "chain:<name>".
std::span<const SynthPreset> synth_presets() noexcept;
std::span<const FxPreset> fx_presets() noexcept;
std::span<const Chain> chains() noexcept;

// The synth row with exactly this name, or null.
const SynthPreset* synth_preset(std::string_view name) noexcept;
// The effect preset with exactly this type and name, or null.
const FxPreset* fx_preset(std::string_view type, std::string_view name) noexcept;

}  // namespace sounds
