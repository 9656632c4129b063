#pragma once
// The engine's one copy of the library settings and the file it came from. Everyone else
// works on copies; every change goes through change_settings, which writes the whole record
// back to the file in use.

#include <filesystem>
#include <functional>
#include <optional>

#include "engine/library/settings.h"
#include "engine/util/result.h"

namespace engine {
struct LibraryState;
}

namespace library {

class Host;

// Reads the file and remembers it as this run's settings file. A missing file gives no record
// (the defaults stand in); a file that is there but cannot be used is kept aside before the
// first write replaces it. Nothing is reported. Any thread; takes the library lock.
void use_settings_file(Host& host, const std::filesystem::path& path);
// settings.json in the program's settings folder.
void use_default_settings(Host& host);
// A copy of the record; the defaults are stored first when none is held. Takes the library lock.
Settings settings(Host& host);
// The folder of the settings file in use, or none. Takes the library lock.
std::optional<std::filesystem::path> settings_folder(Host& host);
std::optional<std::filesystem::path> settings_folder(const engine::LibraryState& state);

// Applies a change to a copy (the defaults when none is held), stores it, and writes the
// whole record to the settings file when one is in use. A write failure is returned; the
// record in memory keeps the change. Takes the library lock for the whole run.
util::Status change_settings(Host& host, const std::function<void(Settings&)>& change);
// The same write for a caller that holds the library lock.
util::Status write_settings_file(engine::LibraryState& state);

}  // namespace library
