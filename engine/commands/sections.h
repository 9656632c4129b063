#pragma once
// sections_suggest: section boundaries read from the arrangement bar by bar (where tracks
// start and stop and where the level changes), with guessed names, optionally added as markers.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine

namespace commands::automation_cmd {

struct SectionGuess {
  std::string name;
  double start = 0;       // seconds: the start of its first bar
  double end = 0;         // seconds: the start of the bar after its last, not past the song end
  std::uint64_t bar = 0;  // first bar, from 0
  std::uint64_t bars = 0;
  double energy_db = 0;              // mean of the bar levels, dB
  std::uint64_t tracks_playing = 0;  // tracks that sound in at least half of its bars
};

// Under the engine lock. Reads only audio already loaded. Empty for a song without clips.
std::vector<SectionGuess> sections_suggest(const engine::EngineState& state, std::uint64_t min_bars);
commands::Json section_row(const SectionGuess& section);

commands::CmdResult sections_command(engine::Engine& engine, const commands::Json& args);

}  // namespace commands::automation_cmd
