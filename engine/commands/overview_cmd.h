#pragma once
// "mix_overview": every track (after its inserts, before its fader) and the master measured at
// once over where each plays: loudness before and at the fader, peak, crest, width, mono
// drop, band shares and flagged problems. Only reads the project; the engine lock is held
// while the track rows are copied and by each render for its own reading steps.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace overview_cmd {

struct TrackRow {
  std::string id;
  std::string name;
  std::string kind;  // "audio", "instrument" or "bus"
  double volume_db = 0.0;
  bool mute = false;
};

// mix_overview's answer.
commands::CmdResult mix_overview(engine::Engine& engine, const commands::Json& args);

// The entry of one rendered signal measured where it plays (at most 90 s of it); none when it
// plays nowhere. `offset` is the render's start in song seconds.
std::optional<commands::Json> entry(std::span<const float> left, std::span<const float> right,
                                    float sample_rate, double offset);
// Whole-second stretches [start, end) where the signal plays, gaps of up to two seconds bridged.
std::vector<std::pair<std::size_t, std::size_t>> active(std::span<const float> left,
                                                        std::span<const float> right, float sample_rate);
std::vector<double> second_levels(std::span<const float> left, std::span<const float> right,
                                  std::size_t per_second, std::size_t seconds);
std::vector<TrackRow> track_rows(engine::Engine& engine);
// The "id" texts of an analysis report's "flags" entries in order, "noisy" left out.
commands::Json flag_ids(const commands::Json& report);

// The module's command records, in catalogue order.
::commands::CommandList command_list();

}  // namespace overview_cmd
