#pragma once
// Readers of VST3 (.vstpreset) and VST2 (.fxp, .fxb) preset files, and the state block the
// VST3 host layer takes, so a .vstpreset loads through a plugin's ordinary set-state call.
// The readers take a whole file as bytes and give a result or one short error text; no input
// makes them fail otherwise. Pure; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/util/result.h"

namespace presets::formats {

using Bytes = std::vector<std::uint8_t>;

struct Vst3Preset {
  std::string class_id;
  Bytes component;
  std::optional<Bytes> controller;
  std::optional<std::string> info;
};

util::Result<Vst3Preset> parse_vstpreset(std::span<const std::uint8_t> data);

// The host layer's binary XML state around the component and controller states.
Bytes juce_vst3_state(std::span<const std::uint8_t> component,
                      std::optional<std::span<const std::uint8_t>> controller);
// The host layer's own base64 ("<count>." and its 64-character alphabet, bits from the
// least significant end); not RFC 4648.
std::string juce_base64(std::span<const std::uint8_t> data);

struct FxProgram {
  bool chunk = false;         // an opaque chunk, else a parameter list
  std::vector<float> params;  // parameter values
  Bytes data;                 // chunk bytes
  std::string name;
};

struct FxFile {
  std::vector<FxProgram> programs;
  std::uint32_t vst2_id = 0;
  bool bank = false;
};

util::Result<FxFile> parse_fx(std::span<const std::uint8_t> data);

struct FxRecord {
  FxProgram program;
  std::uint32_t vst2_id = 0;
  std::uint64_t next = 0;  // where the next record of a bank starts
};
util::Result<FxRecord> parse_fx_program(std::span<const std::uint8_t> data, std::uint64_t pos);

// The big-endian value at `pos`, or "file is cut short".
util::Result<std::uint32_t> be_u32(std::span<const std::uint8_t> data, std::uint64_t pos);

}  // namespace presets::formats
