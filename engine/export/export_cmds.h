#pragma once
// The export commands export_mix, export_stems, export_targets, export_status and
// export_cancel, and their catalogue entries.
//
// An export command copies what the render needs under the engine lock, checks its
// arguments, begins the engine's one export job and runs it: on the calling thread (the
// command returns the files), or with "background": true on a detached thread named
// "tembrix-export" (the command returns the job number at once). A caller that needs the
// files but cannot block a command thread for long starts in the background and polls
// export_status, or waits on the job with wait_for_export.

#include <chrono>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/util/result.h"

namespace commands {
struct CmdSpec;
}
namespace engine {
class Engine;
}

namespace export_ {
class Job;
enum class Asked;
}  // namespace export_

namespace commands::export_ {

// Runs export_mix, export_stems or export_targets, the one `asked` says. Any thread but an
// audio callback; never called with the engine lock held. The inline form blocks until the
// export has finished.
util::Result<nlohmann::json> export_command(engine::Engine& engine, ::export_::Asked asked,
                                            const nlohmann::json& args);

// Blocks until the engine's current export has finished or the timeout passed; returns its
// status object (as export_status gives it).
nlohmann::json wait_for_export(engine::Engine& engine, std::chrono::milliseconds timeout);

// The export commands' records, in catalogue order; all read-only: an export never changes
// the project.
commands::CommandList command_list();

}  // namespace commands::export_
