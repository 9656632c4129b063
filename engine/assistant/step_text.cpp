#include "engine/assistant/step_text.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <utility>

#include "engine/assistant/rows.h"
#include "engine/model/project.h"
#include "engine/util/ascii.h"

namespace assistant::describe {

namespace {

std::string spaced(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}

const nlohmann::json* member(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

std::string clip_label(const model::Project& project, const nlohmann::json* arg) {
  if (arg == nullptr || !arg->is_string()) return "clip ?";
  const std::string id = arg->get<std::string>();
  for (const model::Track& track : project.tracks)
    for (const model::Clip& clip : track.clips)
      if (clip.id == id) return "\"" + clip.name + "\"";
  return "clip " + id;
}

// The clip label when the text names a clip, else the track label.
std::string target_label(const model::Project& project, const nlohmann::json* arg) {
  if (arg != nullptr && arg->is_string()) {
    const std::string id = arg->get<std::string>();
    for (const model::Track& track : project.tracks)
      for (const model::Clip& clip : track.clips)
        if (clip.id == id) return "\"" + clip.name + "\"";
  }
  return track_label(project, arg != nullptr ? *arg : nlohmann::json());
}

std::string fallback(std::string_view name, const nlohmann::json& args) {
  std::string line = spaced(name);
  if (!args.is_object() || args.empty()) return line;
  line += ": ";
  std::size_t n = 0;
  for (auto it = args.begin(); it != args.end() && n < 3; ++it, ++n) {
    if (n > 0) line += ", ";
    const bool nested = it->is_array() || it->is_object();
    line += it.key() + " " + (nested ? std::string("\u2026") : value_text(*it, 2));
  }
  return line;
}

}  // namespace

std::string value_text(const nlohmann::json& value, int decimals) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) {
    std::string text = fmt::format("{:.{}f}", value.get<double>(), decimals);
    if (text.find('.') != std::string::npos) {
      while (text.back() == '0') text.pop_back();
      if (text.back() == '.') text.pop_back();
    }
    return text;
  }
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string track_label(const model::Project& project, const nlohmann::json& arg) {
  if (!arg.is_string()) return "?";
  const std::string t = arg.get<std::string>();
  if (util::ascii_equal_ci(t, "master")) return "master";
  for (const model::Track& track : project.tracks)
    if (track.id == t || util::ascii_equal_ci(track.name, t)) return track.name;
  return t;
}

std::string describe_command(std::string_view name, const nlohmann::json& args,
                             const model::Project& project) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> fixed = {{
      {"undo", "Undo"},
      {"redo", "Redo"},
      {"transport_stop", "Stop"},
      {"transport_record", "Record"},
      {"project_get", "Read the project"},
      {"project_save", "Save the project"},
      {"export_status", "Check the export"},
      {"export_cancel", "Cancel the export"},
      {"plugins_scan", "Scan plugins"},
      {"midi_devices", "Read MIDI devices"},
      {"audio_devices", "Read audio devices"},
  }};
  for (const auto& [command, line] : fixed)
    if (name == command) return std::string(line);
  if (name == "onsets") return "Listen: find transients in " + clip_label(project, member(args, "clip"));
  if (name == "pitch_notes") return "Listen: read pitch of " + clip_label(project, member(args, "clip"));
  if (name == "spectrogram" || name == "analyze") {
    std::string range;
    const nlohmann::json* start = member(args, "start");
    const nlohmann::json* end = member(args, "end");
    if (start != nullptr || end != nullptr)
      range = " (" + (start != nullptr ? value_text(*start, 1) : "0") + "\u2013" +
              (end != nullptr ? value_text(*end, 1) : "end") + " s)";
    const std::string target = target_label(project, member(args, "target"));
    if (name == "spectrogram") return "Listen: spectrogram of " + target + range;
    const nlohmann::json* post = member(args, "post_fx");
    return "Listen: measure " + target + range + (post != nullptr && *post == false ? ", pre-FX" : "");
  }
  return fallback(name, args);
}

std::string step_run_label(std::string_view tool, const std::string& first, std::size_t count,
                           std::size_t failed) {
  const std::string failed_part = failed > 0 ? ", " + std::to_string(failed) + " failed" : "";
  if (tool == "pattern_set") {
    const std::size_t cut = first.find(", bar");
    return first.substr(0, cut) + " \u00b7 " + std::to_string(count) + " clips" + failed_part;
  }
  return first + " \u00b7 and " + std::to_string(count - 1) + " more like it" + failed_part;
}

}  // namespace assistant::describe
