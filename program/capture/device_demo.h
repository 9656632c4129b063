#pragma once
// The device demos' shared pieces: the fixture word that names a device ("fx-<name>" shows it
// docked, "fxwin-<name>" in the larger floating window), running a demo command with a printed
// failure, finding the first device of a type, and the closing step that selects the device.
// Main thread, from the application's start-up.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class Engine;
}
namespace model {
struct Project;
}
namespace app::app {
struct App;
}
namespace app::inspector {
struct InspectorState;
}

namespace app::capture {

// A device demo word: the name after the prefix and whether the panel floats.
struct DemoWord {
  std::string name;
  bool floating = false;
};

// The word as a device demo word, or none when it begins with neither "fx-" nor "fxwin-"
// (exact, case-sensitive).
std::optional<DemoWord> demo_word(std::string_view word);

// The name cut at every ":", empty segments kept ("a::b" gives "a", "", "b").
std::vector<std::string> demo_segments(std::string_view name);

// Whether a word equals `w`; the rest of the first word beginning with `prefix`.
bool has_demo_word(const std::vector<std::string>& words, std::string_view w);
std::optional<std::string> demo_word_after(const std::vector<std::string>& words, std::string_view prefix);
// A word read as an unsigned decimal number: digits only after an optional "+"; none for
// anything else (a lone sign, a minus, other characters) and for a value past 64 bits.
std::optional<std::uint64_t> demo_number(std::string_view word);

// The text under `key` of a command's result object, or "" when there is none.
std::string demo_result_text(const nlohmann::json& result, const char* key);

// Runs one command; a failure prints "tembrix: demo <name>: <error>". The result is dropped.
void run_demo_cmd(engine::Engine& engine, const char* name, nlohmann::json args);

// (track id, device id) of the first device whose type is `type`: per track in order its
// chain, then its instrument; after all tracks the master chain, with "master" as track id.
std::optional<std::pair<std::string, std::string>> find_device_of_type(const model::Project& project,
                                                                       std::string_view type);
std::optional<std::pair<std::string, std::string>> find_device_of_type(engine::Engine& engine,
                                                                       std::string_view type);

// Installs a fresh snapshot of the engine's project in the application.
void install_demo_snapshot(::app::app::App& app);
// The snapshot, then the device selected and shown in the inspector (the track becomes the
// selected track unless it is "master").
void select_demo_device(::app::app::App& app, const std::string& track, const std::string& device);
// The inspector's record, held by the inspector's view object in the application's table.
inspector::InspectorState& demo_inspector(::app::app::App& app);

// select_demo_device, then the inspector's floating flag set to `floating`.
void show_demo_device(::app::app::App& app, const std::string& track, const std::string& device,
                      bool floating);

}  // namespace app::capture
