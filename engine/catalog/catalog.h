#pragma once
// The core command entries in catalogue order: the schemas of the commands whose records the
// core, MIDI-learn and sampled-instrument modules make. Rebuilt at every call (nothing is
// cached); reads no engine or project state, so any thread may call it. The served catalogue
// is the engine's command table.

#include <vector>

#include "engine/catalog/command_spec.h"

namespace commands {

std::vector<CmdSpec> specs();

}  // namespace commands
