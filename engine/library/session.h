#pragma once
// The session file: while the program runs, session.json in the settings folder names the
// process, the open project and its newest autosave. A run that finds the file of a process
// that is gone offers that autosave back when it is newer than the project's saved file.

#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace library {

class Host;

// Reads the previous run's session file, keeps the recovery offer when it applies, marks the
// session active and writes this run's file. Returns the offer. Once per run, at start-up.
std::optional<nlohmann::json> session_begin(Host& host);
// Rewrites the session file from the current state while the session is active; failures are
// ignored. Takes the library lock, then reads the open project, one after the other.
void write_session(Host& host);
// A clean end: removes the session file and ends the session.
void session_end(Host& host);

}  // namespace library
