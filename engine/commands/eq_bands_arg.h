#pragma once
// The arguments of eq_band_add read into one new band of a built-in equaliser.

#include "engine/util/cmd_result.h"

namespace model {
struct Plugin;
}

namespace commands {

// Adds the band that `args` describe ("type", "place", "freq", "gain", "q", "slope",
// "dyn_thresh", "dyn_range") to the equaliser `eq` in its first free slot and answers it as
// stored: {"band", "prefix", "plugin", "type", "place", "freq", "gain", "q", "slope",
// "dyn_thresh", "dyn_range"}. Problems are reported in that order of the keys: type, place,
// freq. Nothing is written before the arguments have all been read.
CmdResult eq_bands_arg(model::Plugin& eq, const Json& args);

}  // namespace commands
