#pragma once
// The menus of a mixer strip: the track menu of its header, a send's menu, the bus menu of
// "Add a send", the output menu and the "N more…" insert list. The choices are built as data
// (testable); the menus show them and send `track_set` or `track_duplicate`.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace model {
struct Project;
struct Track;
}  // namespace model
namespace app::app {
struct App;
}

namespace app::mixer {

struct OutputChoice {
  std::string label;
  std::string hover;   // empty: none
  std::string output;  // "master", a bus id, or a route name
};
// "Master", the buses, then the monitor routes.
std::vector<OutputChoice> output_choices(const model::Project& project, const model::Track& track);

// The buses the track does not send to yet, as (bus id, name).
std::vector<std::pair<std::string, std::string>> free_buses(const model::Project& project,
                                                            const model::Track& track);

// The track's send list as `track_set` sends it, with `bus` added or the entry `remove` left out.
nlohmann::json sends_with(const model::Track& track, const std::string& bus);
nlohmann::json sends_without(const model::Track& track, std::size_t remove);

// Popup contents (inside an open popup).
void track_menu(app::App& app, const model::Track& track);
void send_menu(app::App& app, const model::Track& track, std::size_t send);
void add_send_menu(app::App& app, const model::Track& track);
void output_menu(app::App& app, const model::Track& track);
void more_inserts_menu(app::App& app, const std::string& strip, std::size_t first);

}  // namespace app::mixer
