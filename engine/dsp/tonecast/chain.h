#pragma once
// The signal chain of an amp rig: pedals ahead of the amp, rack units after the cabinet, the
// cabinet model and the microphone in front of it, with the fixed tables of slot kinds,
// cabinet models and the rigs that ship. Pure data and lookups; any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dsp {
class ParamMap;
class Processor;
}  // namespace dsp

namespace tonecast {
enum class Instrument : std::uint8_t;
}

namespace tonecast::chain {

struct Knob {
  std::string_view key;
  std::string_view label;
  std::string_view unit;  // "dB", "ms", "Hz", "%", "s" or empty
  double min = 0;
  double max = 0;
  double default_value = 0;
};

struct SlotKind {
  std::string_view key;
  std::string_view name;
  std::string_view role;
  std::span<const Knob> knobs;
  bool rack = false;  // true: after the cabinet (post); false: a pedal (pre)
};

// Every kind in stored order.
std::span<const SlotKind> kinds() noexcept;

struct Slot {
  std::uint32_t id = 0;
  std::string kind;
  bool on = true;
  std::map<std::string, double> v;  // knob values the user set

  bool operator==(const Slot&) const = default;

  // One knob's value: the stored one or the kind's default, clamped to the knob's range;
  // for a kind or knob not in the table the stored value unclamped, else 0.
  double get(std::string_view knob) const;

  // The unit type name and the parameters the unit is set with; an empty name and no
  // parameters for a kind that plays none (the kind must be a key exactly, no alias).
  // Defined with the running units (units.cpp).
  std::pair<std::string, dsp::ParamMap> engine() const;
  // A new unprepared unit for the slot, or null.
  std::unique_ptr<dsp::Processor> make() const;
};

// The microphone of a chain that names none.
inline std::string mic_default() { return "dynamic"; }

struct Chain {
  std::vector<Slot> pre;
  std::vector<Slot> post;
  std::string mic = mic_default();
  std::optional<std::string> cab;
  double mic_pos = 0.3;
  double mic_dist = 4.0;

  bool operator==(const Chain&) const = default;

  // One more than the largest slot id of both lists; 1 for none.
  std::uint32_t next_id() const noexcept;
  // True exactly when the chain is the default chain.
  bool is_empty() const noexcept;
  // The 60-point cabinet curve the chain plays: a model's with its microphone, else `own`.
  std::vector<float> cab_db(std::span<const float> own) const;
};

// Lower case, surrounding white space gone, spaces and hyphens as underscores.
std::string norm_key(std::string_view name);

// The kind of a name or alias, or null.
const SlotKind* kind(std::string_view name);

struct CabModel {
  std::string_view key;
  std::string_view name;
  std::string_view about;
  bool bass = false;
  // The model's 60-point response in dB.
  std::vector<float> curve() const;
};

std::span<const CabModel> cabs() noexcept;

// The cabinet model of a name or alias, or null ("own" and any unknown name).
const CabModel* cab_model(std::string_view name);

// The microphone's curve in front of a cabinet (60 points, dB, not clamped).
std::vector<float> mic_curve(std::string_view mic, bool bass, double pos, double dist);

// (slot id, kind) of every slot, pre then post: two chains of one shape share their units.
std::vector<std::pair<std::uint32_t, std::string>> shape_of(const Chain& chain);

using KnobValues = std::span<const std::pair<std::string_view, double>>;

struct PresetSlot {
  std::string_view kind;
  KnobValues values;
};

struct Preset {
  std::string_view name;
  std::string_view about;
  Instrument instrument;
  std::string_view voicing;
  KnobValues amp;  // device knobs the loading command sets
  std::span<const PresetSlot> pre;
  std::span<const PresetSlot> post;
  std::string_view cab;
  std::string_view mic;
  double mic_pos = 0.3;
  double mic_dist = 4.0;

  Chain chain() const;
};

std::span<const Preset> presets() noexcept;

}  // namespace tonecast::chain
