#pragma once
// The headless demo: a small project with a bus, an audio track, an instrument track, a
// marker and a tempo change, made the open project of the engine, saved into a folder
// through the library and read back.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/util/result.h"

namespace engine {
class Engine;
}

namespace app::demo {

// Caller's thread; takes the engine's locks. On success a one-line summary of what was
// written; errors are the library's texts or "<file> does not read back as the project that
// was saved".
util::Result<std::string> build_demo_project(const std::shared_ptr<engine::Engine>& engine,
                                             const std::filesystem::path& folder);

}  // namespace app::demo
