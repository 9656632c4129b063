/*
 * Turns a track and its project into menu choices or a JSON send list, and draws them as ImGui
 * popups. The builder functions only read the model, while a click goes out as a command or an
 * action, so the menus never edit a track themselves. The insert list is the exception: it writes
 * the app's selection directly. The popups rebuild their choices from the current project whenever
 * they are drawn.
 */
#include "app/mixer/strip_menus.h"

#include <imgui.h>

#include <algorithm>

#include "app/app/app.h"
#include "app/shortcuts/actions.h"
#include "engine/model/project.h"

namespace app::mixer {

std::vector<OutputChoice> output_choices(const model::Project& project, const model::Track& track) {
  std::vector<OutputChoice> out{{"Master", "", "master"}};
  // Leaves the track itself out, so a bus is not offered as its own output.
  for (const model::Track& t : project.tracks)
    if (t.kind == model::TrackKind::bus && t.id != track.id) out.push_back({t.name, "", t.id});
  out.push_back({"Monitor only", "Headphones, not in the mix", "monitor"});
  // The label skips the first four characters, "out ", so "out 3-4" reads "Outputs 3-4". A new
  // route needs the same prefix.
  for (const char* route : {"out 3-4", "out 5-6", "out 7-8"})
    out.push_back({std::string("Outputs ") + (route + 4), "Heard, not in the mix", route});
  return out;
}

std::vector<std::pair<std::string, std::string>> free_buses(const model::Project& project,
                                                            const model::Track& track) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const model::Track& t : project.tracks) {
    if (t.kind != model::TrackKind::bus || t.id == track.id) continue;
    const bool sent = std::any_of(track.sends.begin(), track.sends.end(),
                                  [&](const model::TrackSend& s) { return s.bus == t.id; });
    if (!sent) out.emplace_back(t.id, t.name);
  }
  return out;
}

// Existing sends are copied because the list is sent whole. With one send to A at -6, adding B
// gives A at -6 and then B without a level. It does not look for duplicates: add_send_menu offers
// only what free_buses returns.
nlohmann::json sends_with(const model::Track& track, const std::string& bus) {
  nlohmann::json out = nlohmann::json::array();
  for (const model::TrackSend& s : track.sends) out.push_back({{"bus", s.bus}, {"level_db", s.level_db}});
  out.push_back({{"bus", bus}});
  return out;
}

// Removes by position, not by bus, so `remove` must index this same track's current sends. An
// index past the end leaves the list complete.
nlohmann::json sends_without(const model::Track& track, std::size_t remove) {
  nlohmann::json out = nlohmann::json::array();
  for (std::size_t i = 0; i < track.sends.size(); ++i)
    if (i != remove) out.push_back({{"bus", track.sends[i].bus}, {"level_db", track.sends[i].level_db}});
  return out;
}

void track_menu(app::App& app, const model::Track& track) {
  if (ImGui::MenuItem("Duplicate Track")) app::send_command(app, "track_duplicate", {{"track", track.id}});
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("With every insert, send and setting");
}

void send_menu(app::App& app, const model::Track& track, std::size_t send) {
  if (ImGui::MenuItem("Remove Send"))
    app::send_command(app, "track_set", {{"track", track.id}, {"sends", sends_without(track, send)}});
}

void add_send_menu(app::App& app, const model::Track& track) {
  const auto buses = free_buses(*app.project, track);
  if (buses.empty()) ImGui::TextDisabled("There is no free bus to send to yet");
  for (const auto& [id, name] : buses)
    if (ImGui::MenuItem(name.c_str()))
      app::send_command(app, "track_set", {{"track", track.id}, {"sends", sends_with(track, id)}});
  ImGui::Separator();
  if (ImGui::MenuItem("New Bus")) shortcuts::run_action(app, "new_bus");
}

void output_menu(app::App& app, const model::Track& track) {
  ImGui::Dummy(ImVec2(190, 0));
  for (const OutputChoice& c : output_choices(*app.project, track)) {
    if (ImGui::MenuItem(c.label.c_str(), nullptr, track.output == c.output))
      app::send_command(app, "track_set", {{"track", track.id}, {"output", c.output}});
    if (!c.hover.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", c.hover.c_str());
  }
}

void more_inserts_menu(app::App& app, const std::string& strip, std::size_t first) {
  ImGui::Dummy(ImVec2(200, 0));
  const model::Track* t = app.project->track(strip);
  // An id that matches no track, such as "master", falls back to the master's chain.
  const std::vector<model::Plugin>& chain = t ? t->chain : app.project->master.chain;
  // Starts at `first`, so nothing is listed when the chain is no longer than that. ImGui hides the
  // text after "##" but still hashes it, which keeps two inserts with the same name apart.
  for (std::size_t i = first; i < chain.size(); ++i)
    if (ImGui::MenuItem((chain[i].name + "##" + chain[i].id).c_str()))
      app.selection.device = app::DeviceRef{strip, chain[i].id};
  ImGui::Separator();
  if (ImGui::MenuItem("Add an Effect\u2026")) shortcuts::run_action(app, "add_effect");
}

}  // namespace app::mixer
