#pragma once
// The core measuring commands: analyze, spectrogram, pitch_notes,
// onsets, asset_peaks and latency_get. None changes the project (no undo step, no sync).
// analyze and spectrogram render without the engine lock; the clip and asset commands hold it
// while they read.

#include <string_view>

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

CmdResult cmd_analyze(engine::Engine& engine, std::string_view name, const Json& args);
CmdResult cmd_spectrogram(engine::Engine& engine, std::string_view name, const Json& args);
CmdResult cmd_pitch_notes(engine::Engine& engine, std::string_view name, const Json& args);
CmdResult cmd_onsets(engine::Engine& engine, std::string_view name, const Json& args);
CmdResult cmd_asset_peaks(engine::Engine& engine, std::string_view name, const Json& args);
CmdResult cmd_latency_get(engine::Engine& engine, std::string_view name, const Json& args);

}  // namespace commands
