#pragma once
// The capture commands' pieces: reading their arguments, the job's status object, and landing
// a finished or quick result on its track. Any thread but an audio callback.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}
namespace tonecast {
enum class Instrument : std::uint8_t;
}
namespace tonecast::isolate {
enum class Option : std::uint8_t;
}
namespace tonecast::job {
struct Job;
struct Slot;
}  // namespace tonecast::job

namespace commands::tonecast {

// "auto", "model", "none" ("off" is none), compared exactly.
std::optional<::tonecast::isolate::Option> parse_isolate(std::string_view text);
// "<source> guitar" or "<source> bass".
std::string capture_name(::tonecast::Instrument instrument, std::string_view source);
// The mean of the first and the last channel over frames from .. to.
std::vector<float> di_mono(const std::vector<std::vector<float>>& channels, std::size_t from, std::size_t to);
Json status(const ::tonecast::job::Job& job);
// The engine's capture (tonecast_capture and tonecast_capture_song start it, tonecast_status
// shows it).
::tonecast::job::Slot& capture_slot(engine::Engine& engine);
// Puts the finished outcome, else a ready quick match, on the job's track, each at most once;
// nothing when there is nothing (left) to land. Takes the engine lock.
std::optional<CmdResult> land(engine::Engine& engine, ::tonecast::job::Job& job);

CmdResult capture_command(engine::Engine& engine, const Json& args);
CmdResult status_command(engine::Engine& engine, const Json& args);
CmdResult cancel_command(engine::Engine& engine, const Json& args);

}  // namespace commands::tonecast
