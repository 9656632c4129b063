#pragma once
// The system text of every studio model call: the agent's role, how it works, the rules for
// code, panel and art, and the guide texts (the plugin SDK, the dsp blocks, a complete effect
// and instrument, the effect's panel). $TMB_STUDIO_NO_BLOCKS, whatever its value, leaves the
// blocks guide out.

#include <string>

namespace studio {

std::string system_prompt();

}  // namespace studio
