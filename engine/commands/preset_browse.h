#pragma once
// Working a plugin's own preset browser through its editor window, as a person would: one
// picture of the window read as text, clicks and scrolls, the hidden list opened, the list
// read page by page, one of its names loaded by clicking it, and the plugin's own next and
// previous buttons found. What is learned goes into the plugin's browse recipe; callers
// store it. Everything blocks the calling thread (a command's), never the main thread: the
// window work itself is handed to the main thread by the editor driver.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/commands/plugdrive_driven.h"
#include "engine/plugdrive/drive.h"
#include "engine/presets/preset_ref.h"
#include "engine/presets/recipe.h"
#include "engine/util/cmd_result.h"
#include "engine/util/result.h"

namespace engine {
class Engine;
}

namespace presets::browse {

// A text's letters and digits, lower-cased; names with the same key are the same name.
std::string key_of(std::string_view text);
// The text from its first letter, digit, "(", "-" or "[" on, trimmed: bullets, stars and
// check marks before a name go.
std::string cleaned(std::string_view text);

util::Result<std::vector<::plugdrive::TextBox>> read_window(const ::plugdrive::Driven& driven);
util::Result<::plugdrive::Change> click_at(const ::plugdrive::Driven& driven, bool double_click, double width,
                                           double height, float x, float y);
util::Status scroll_at(const ::plugdrive::Driven& driven, double width, double height, float x, float y,
                       float dy);
util::Status scroll_to_top(const ::plugdrive::Driven& driven, const Recipe& recipe, double width,
                           double height, float x, float y);
std::optional<::plugdrive::layout::FoundList> find_list_in(const std::vector<::plugdrive::TextBox>& boxes,
                                                           const Recipe& recipe);
// The preset list, opened first through a likely button when it is hidden; none when no
// candidate showed one.
util::Result<std::optional<::plugdrive::layout::FoundList>> open_list(const ::plugdrive::Driven& driven,
                                                                      Recipe& recipe, double width,
                                                                      double height);
// The plugin's own next and previous buttons beside the loaded name: the controls learned.
util::Result<nlohmann::json> prev_next(const ::plugdrive::Driven& driven, Recipe& recipe,
                                       std::string_view loaded, double width, double height);

// What in-window browse an engine runs now, for the application's preset browser (each
// engine keeps one: status_of). Any thread.
class Status {
 public:
  void set(std::string_view plugin, std::string_view doing, std::uint64_t names, std::uint64_t page);
  void clear();
  // The status as JSON; none while no in-window browse runs.
  std::optional<nlohmann::json> json() const;

 private:
  struct BrowseStatus {
    std::string plugin;
    std::string doing;
    std::uint64_t names = 0;
    std::uint64_t page = 0;
    std::chrono::steady_clock::time_point started;
  };
  mutable std::mutex mutex_;
  std::optional<BrowseStatus> now_;
};
// Held for a whole browse; the status goes when it does.
class Busy {
 public:
  explicit Busy(Status& status) : status_(status) {}
  ~Busy() { status_.clear(); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  Status& status_;
};

// Appends the rows not met before in this read; how many it appended.
std::size_t add_names(std::unordered_set<std::string>& seen,
                      const std::vector<::plugdrive::layout::ListRow>& rows, std::uint64_t page,
                      std::vector<Named>& names);
// The recipe's list box from a found list's edges and row spacing, when it has none.
void learn_list_box(Recipe& recipe, const ::plugdrive::layout::FoundList& list);
// "could not find a preset list in <plugin>'s window. …"
std::string no_list_message(const ::plugdrive::Driven& driven);

// The names read and whether the end of the list was reached.
struct BrowseResult {
  std::vector<Named> names;
  bool complete = false;
};

}  // namespace presets::browse

namespace presets::cmds {

// The plugin to drive for in-window work: a track's running instance, or an installed plugin
// opened by itself in the preset lab; with its installed entry.
util::Result<std::pair<::plugdrive::Driven, ::presets::PluginEntry>> resolve_plugin(
    engine::Engine& engine, const nlohmann::json& args);

// Reads the plugin's list page by page, telling `status` how far it got.
util::Result<::presets::browse::BrowseResult> browse_read(const ::plugdrive::Driven& driven,
                                                          ::presets::browse::Recipe& recipe,
                                                          std::uint64_t max_pages, double width,
                                                          double height, ::presets::browse::Status& status);
// The plugin's state after the name was loaded by clicking it.
util::Result<std::vector<std::uint8_t>> pick_in_plugin(const ::plugdrive::Driven& driven,
                                                       ::presets::browse::Recipe& recipe,
                                                       const ::presets::browse::Named& named, double width,
                                                       double height);
// The engine's browse status.
::presets::browse::Status& status_of(engine::Engine& engine);
// The engine's browse status as JSON; none while no in-window browse runs.
std::optional<nlohmann::json> browse_status(engine::Engine& engine);

// The preset_browse_read, preset_recipe_learn and preset_find_in_plugin handlers.
commands::CmdResult browse_read_cmd(engine::Engine& engine, const nlohmann::json& args);
commands::CmdResult recipe_learn_cmd(engine::Engine& engine, const nlohmann::json& args);
commands::CmdResult find_cmd(engine::Engine& engine, const nlohmann::json& args);

}  // namespace presets::cmds
