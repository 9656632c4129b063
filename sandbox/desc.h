#pragma once
// The description a plugin module keeps in its linear memory: its name, kind, latency and
// parameters, as UTF-8 JSON.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace sandbox {

// One parameter; its index is its position in Desc::params.
struct ParamDesc {
  std::string name;  // also its key in a saved plugin state
  double min = 0;    // plain values, in the parameter's own unit
  double max = 0;
  double default_value = 0;
  std::string unit;  // "dB", "Hz", ...; "enum" and "bool" show no unit
  std::string help;
};

struct Desc {
  std::uint32_t abi = 0;  // the interface version the plugin was written for (read, not compared)
  std::string name;
  std::string kind;           // "instrument" for an instrument, anything else an effect
  std::uint32_t latency = 0;  // frames
  std::vector<ParamDesc> params;
};

// Reads a description: exactly one JSON object (or array of the fields in order), optionally
// followed by white space. Unknown keys are ignored; a key given twice, a missing required
// key, a wrong type, or an abi or latency that is not a plain integer within 32 bits fail
// with the reader's message (e.g. "missing field `name`"). The parameter count is not checked.
util::Result<Desc> parse_desc(std::string_view text);

}  // namespace sandbox
