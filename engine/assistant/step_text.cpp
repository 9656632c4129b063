#include "engine/assistant/step_text.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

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

const std::string* text_of(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* v = member(args, key);
  return v != nullptr && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

std::optional<double> number_of(const nlohmann::json& args, std::string_view key) {
  const nlohmann::json* v = member(args, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::string on_off(bool on) { return on ? "on" : "off"; }

std::string shortest(double x) {
  if (std::isfinite(x) && x == std::floor(x) && std::abs(x) < 1e15)
    return std::to_string(static_cast<long long>(x));
  return nlohmann::json(x).dump();
}

std::string file_name(const nlohmann::json* v) {
  if (v == nullptr || !v->is_string()) return {};
  const std::string& path = v->get_ref<const std::string&>();
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The name of the device of `target`'s chain (instrument first) that `device` names by id,
// type or name; the text itself when nothing matches.
std::string device_label(const model::Project& project, const nlohmann::json& args,
                         std::string_view target_key, std::string_view device_key) {
  const std::string* device = text_of(args, device_key);
  if (device == nullptr) return "plugin";
  const std::string* target = text_of(args, target_key);
  std::vector<const model::Plugin*> chain;
  if (target != nullptr && util::ascii_equal_ci(*target, "master")) {
    for (const model::Plugin& d : project.master.chain) chain.push_back(&d);
  } else if (target != nullptr) {
    for (const model::Track& track : project.tracks)
      if (track.id == *target || util::ascii_equal_ci(track.name, *target)) {
        if (track.instrument) chain.push_back(&*track.instrument);
        for (const model::Plugin& d : track.chain) chain.push_back(&d);
        break;
      }
  }
  for (const model::Plugin* d : chain)
    if (d->id == *device || d->type == *device || util::ascii_equal_ci(d->name, *device)) return d->name;
  return *device;
}

// The first four parameters in key order ("attack 10 ms", "mix on"), then an ellipsis.
std::string params_text(const nlohmann::json& args) {
  const nlohmann::json* params = member(args, "params");
  if (params == nullptr || !params->is_object()) return {};
  std::string out;
  std::size_t n = 0;
  for (auto it = params->begin(); it != params->end(); ++it, ++n) {
    if (n > 0) out += ", ";
    if (n == 4) {
      out += "\u2026";
      break;
    }
    std::string k = it.key();
    if (k.ends_with("_on") || k == "ping_pong") {
      if (k.ends_with("_on")) k.resize(k.size() - 3);
      const bool on = *it == true || (it->is_number() && it->get<double>() > 0.5);
      out += spaced(k) + " " + on_off(on);
      continue;
    }
    std::string unit;
    if (k.ends_with("_db") || (k.size() > 3 && k.ends_with("gain")))
      unit = " dB";
    else if (k.ends_with("_ms"))
      unit = " ms";
    else if (k.find("freq") != std::string::npos || k.ends_with("_hz") || k == "high_cut" || k == "low_cut")
      unit = " Hz";
    std::string name = k;
    if (name.ends_with("_db")) name.resize(name.size() - 3);
    if (name.ends_with("_ms")) name.resize(name.size() - 3);
    out += spaced(name) + " " + value_text(*it, 2) + unit;
  }
  return out;
}

std::string track_set_line(const model::Project& project, const nlohmann::json& args) {
  std::vector<std::string> changes;
  if (auto v = number_of(args, "volume_db")) changes.push_back("volume " + gain_text(*v) + " dB");
  if (auto v = number_of(args, "pan")) changes.push_back("pan " + pan_text(*v));
  for (const char* key : {"mute", "solo", "armed", "monitor"}) {
    const nlohmann::json* v = member(args, key);
    if (v != nullptr && v->is_boolean()) changes.push_back(std::string(key) + " " + on_off(*v == true));
  }
  if (const std::string* name = text_of(args, "name")) changes.push_back("rename to \"" + *name + "\"");
  if (text_of(args, "output") != nullptr)
    changes.push_back("output to " + track_label(project, args["output"]));
  if (const nlohmann::json* sends = member(args, "sends"); sends != nullptr && sends->is_array()) {
    std::string list;
    for (const nlohmann::json& send : *sends) {
      if (!list.empty()) list += ", ";
      list += send_text(project, send);
    }
    changes.push_back("sends " + (list.empty() ? std::string("none") : list));
  }
  if (const nlohmann::json* input = member(args, "input"); input != nullptr && input->is_array()) {
    std::string list;
    for (const nlohmann::json& n : *input)
      if (n.is_number_integer() && n.get<long long>() >= 0)
        list += (list.empty() ? "" : "+") + std::to_string(n.get<long long>() + 1);
    changes.push_back("input " + list);
  }
  if (member(args, "color") != nullptr) changes.push_back("color");
  std::string line = track_label(project, member(args, "track") ? args["track"] : nlohmann::json()) + ": ";
  if (changes.empty()) return line + "no change";
  for (std::size_t i = 0; i < changes.size(); ++i) line += (i > 0 ? ", " : "") + changes[i];
  return line;
}

std::string bar_of(const model::Project& project, const nlohmann::json& args, std::string_view key) {
  auto v = number_of(args, key);
  return v ? "bar " + bar_beat_text(project, *v) : std::string();
}

const nlohmann::json& arg_or_null(const nlohmann::json& args, std::string_view key) {
  static const nlohmann::json none;
  const nlohmann::json* v = member(args, key);
  return v != nullptr ? *v : none;
}

// round(x * 100), halves away from zero: 0.8 reads 80%.
std::string percent_text(double x) { return shortest(std::round(x * 100.0)) + "%"; }

// Every argument in key order as "<key spaced> <value>".
std::string settings_list(const nlohmann::json& args, bool transport) {
  std::string out;
  if (!args.is_object()) return out;
  for (auto it = args.begin(); it != args.end(); ++it) {
    std::string value;
    if (transport && it->is_boolean()) {
      value = on_off(*it == true);
    } else if (transport) {
      value = value_text(*it, 2);
    } else if (it->is_array()) {
      for (const nlohmann::json& item : *it) value += (value.empty() ? "" : "/") + value_text(item, 0);
    } else {
      value = value_text(*it, 1);
    }
    out += (out.empty() ? "" : ", ") + spaced(it.key()) + " " + value;
  }
  return out;
}

std::string clip_set_line(const model::Project& project, const nlohmann::json& args) {
  std::vector<std::string> changes;
  if (auto v = number_of(args, "gain_db")) changes.push_back("gain " + gain_text(*v) + " dB");
  if (auto v = number_of(args, "fade_in"))
    changes.push_back("fade in " + shortest(std::round(*v * 1000.0)) + " ms");
  if (auto v = number_of(args, "fade_out"))
    changes.push_back("fade out " + shortest(std::round(*v * 1000.0)) + " ms");
  if (auto v = number_of(args, "start")) changes.push_back("start bar " + bar_beat_text(project, *v));
  if (auto v = number_of(args, "length")) changes.push_back(fmt::format("length {:.2f} s", *v));
  if (auto v = number_of(args, "offset")) changes.push_back(fmt::format("offset {:.2f} s", *v));
  if (const nlohmann::json* m = member(args, "muted"); m != nullptr && m->is_boolean())
    changes.push_back(*m == true ? "mute" : "unmute");
  if (const std::string* title = text_of(args, "name")) changes.push_back("rename to \"" + *title + "\"");
  std::string line = clip_label(project, member(args, "clip")) + ": ";
  if (changes.empty()) return line + "no change";
  for (std::size_t i = 0; i < changes.size(); ++i) line += (i > 0 ? ", " : "") + changes[i];
  return line;
}

// "<grid>< at strength%>" of the quantize commands.
std::string grid_text(const nlohmann::json& args) {
  const std::string* grid = text_of(args, "grid");
  auto strength = number_of(args, "strength");
  return (grid != nullptr ? *grid : std::string("?")) +
         (strength ? " at " + percent_text(*strength) : std::string());
}

std::string pattern_where(const model::Project& project, const nlohmann::json& args) {
  if (const std::string* id = text_of(args, "clip"))
    for (const model::Track& track : project.tracks)
      for (const model::Clip& clip : track.clips)
        if (clip.id == *id) return track.name + ", bar " + bar_beat_text(project, clip.start);
  const std::string start = bar_of(project, args, "start");
  return track_label(project, arg_or_null(args, "track")) + (start.empty() ? start : ", " + start);
}

std::string pattern_set_line(const model::Project& project, const nlohmann::json& args) {
  std::vector<std::string> lanes;
  if (const nlohmann::json* list = member(args, "lanes"); list != nullptr && list->is_array())
    for (const nlohmann::json& lane : *list)
      for (const char* key : {"sound", "pad", "name"})
        if (const std::string* label = text_of(lane, key)) {
          lanes.push_back(*label);
          break;
        }
  std::string line = "Drum pattern on " + pattern_where(project, args);
  if (lanes.size() >= 6) {
    line += ": " + std::to_string(lanes.size()) + " drums";
  } else if (!lanes.empty()) {
    line += ": ";
    for (std::size_t i = 0; i < lanes.size(); ++i) line += (i > 0 ? ", " : "") + lanes[i];
  }
  // Swing comes as a percentage or as a fraction; straight time in either reads as nothing.
  if (auto swing = number_of(args, "swing");
      swing && std::abs(*swing - 50.0) > 0.5 && std::abs(*swing - 0.5) > 0.005)
    line += ", swing " + value_text(*swing, 0);
  return line;
}

std::optional<std::string> media_line(std::string_view name, const nlohmann::json& args,
                                      const model::Project& project) {
  const auto track = [&](std::string_view key) { return track_label(project, arg_or_null(args, key)); };
  const auto clip = [&] { return clip_label(project, member(args, "clip")); };
  if (name == "project_set") return "Project: " + settings_list(args, false);
  if (name == "transport_set") return "Transport: " + settings_list(args, true);
  if (name == "track_set_instrument") {
    const std::string* type = text_of(args, "type");
    return track("track") + ": instrument " + (type != nullptr ? *type : std::string("?"));
  }
  if (name == "clip_set") return clip_set_line(project, args);
  if (name == "midi_clip_create") {
    const nlohmann::json* notes = member(args, "notes");
    const bool some = notes != nullptr && notes->is_array() && !notes->empty();
    return "New MIDI clip on " + track("track") + " at " + bar_of(project, args, "start") +
           (some ? ", " + std::to_string(notes->size()) + " notes" : std::string());
  }
  if (name == "midi_notes_set") {
    const nlohmann::json* notes = member(args, "notes");
    const std::size_t n = notes != nullptr && notes->is_array() ? notes->size() : 0;
    return "Write " + std::to_string(n) + " notes to " + clip();
  }
  if (name == "midi_quantize") return "Quantize " + clip() + " to " + grid_text(args);
  if (name == "midi_ctl_set") {
    const std::string* controller = text_of(args, "controller");
    return "Draw " + (controller != nullptr ? *controller : std::string("a controller")) + " in a MIDI clip";
  }
  if (name == "audio_normalize") {
    std::string level = "default level";
    if (auto lufs = number_of(args, "target_lufs"))
      level = shortest(*lufs) + " LUFS";
    else if (auto peak = number_of(args, "peak_db"))
      level = shortest(*peak) + " dB peak";
    return "Normalize " + clip() + " to " + level;
  }
  if (name == "audio_denoise") {
    auto amount = number_of(args, "amount");
    return "Denoise " + clip() + (amount ? " at " + percent_text(*amount) : std::string());
  }
  if (name == "audio_strip_silence") {
    auto below = number_of(args, "threshold_db");
    return "Strip silence from " + clip() + (below ? " below " + shortest(*below) + " dB" : std::string());
  }
  if (name == "audio_tune") {
    const std::string* key = text_of(args, "key");
    const std::string* scale = text_of(args, "scale");
    auto strength = number_of(args, "strength");
    return "Tune " + clip() + (key != nullptr ? " to " + *key + " " + (scale != nullptr ? *scale : "") : "") +
           (strength ? ", strength " + percent_text(*strength) : std::string());
  }
  if (name == "audio_quantize") {
    const std::string what = member(args, "clip") != nullptr ? clip() : track("track");
    return "Tighten timing of " + what + " to " + grid_text(args);
  }
  if (name == "fx_copy") {
    const nlohmann::json* move = member(args, "move");
    const nlohmann::json* to = member(args, "to_target");
    const std::string destination =
        to != nullptr && to->is_array() ? std::to_string(to->size()) + " channels" : track("to_target");
    return std::string(move != nullptr && *move == true ? "Move " : "Copy ") +
           device_label(project, args, "from_target", "plugin") + " to " + destination;
  }
  if (name == "fx_open_editor") return "Open " + device_label(project, args, "target", "plugin") + " window";
  if (name == "plugins_list") {
    const std::string* query = text_of(args, "query");
    return "Look up plugins" + (query != nullptr ? " \"" + *query + "\"" : std::string());
  }
  if (name == "master_match_loudness") {
    auto lufs = number_of(args, "target_lufs");
    auto ceiling = number_of(args, "ceiling_db");
    return "Master to " + (lufs ? shortest(*lufs) : std::string()) + " LUFS" +
           (ceiling ? ", ceiling " + shortest(*ceiling) + " dB" : std::string());
  }
  if (name == "pattern_get")
    return "Read the drum pattern on " +
           (member(args, "clip") != nullptr ? target_label(project, member(args, "clip")) : track("track"));
  if (name == "pattern_set") return pattern_set_line(project, args);
  if (name == "midi_learn") {
    const nlohmann::json* on = member(args, "on");
    return on != nullptr && *on == false ? "Stop MIDI learn" : "MIDI learn";
  }
  return std::nullopt;
}

std::optional<std::string> family_line(std::string_view name, const nlohmann::json& args,
                                       const model::Project& project) {
  const auto track = [&](std::string_view key) { return track_label(project, arg_or_null(args, key)); };
  const auto clip = [&] { return clip_label(project, member(args, "clip")); };
  if (name == "track_add") {
    const std::string* kind = text_of(args, "kind");
    const std::string* title = text_of(args, "name");
    return "Add " + (kind != nullptr ? *kind : std::string("audio")) + " track" +
           (title != nullptr ? " \"" + *title + "\"" : std::string());
  }
  if (name == "track_remove") return "Remove track " + track("track");
  if (name == "track_duplicate") return "Duplicate track " + track("track");
  if (name == "track_set") return track_set_line(project, args);
  if (name == "clip_move") {
    const std::string* on = text_of(args, "track");
    return "Move " + clip() + " to " + bar_of(project, args, "start") +
           (on != nullptr ? " on " + track("track") : std::string());
  }
  if (name == "clip_duplicate") {
    const std::string to = bar_of(project, args, "start");
    return "Duplicate " + clip() + (to.empty() ? to : " to " + to);
  }
  if (name == "clip_split") return "Split " + clip() + " at " + bar_of(project, args, "time");
  if (name == "clip_delete") return "Delete " + clip();
  if (name == "clip_revert") return "Revert processing on " + clip();
  if (name == "audio_reverse") return "Reverse " + clip();
  if (name == "clip_import") return "Import " + file_name(member(args, "path")) + " to " + track("track");
  if (name == "midi_transpose") {
    const auto st = static_cast<long long>(std::trunc(number_of(args, "semitones").value_or(0)));
    return "Transpose " + clip() + " " + (st < 0 ? "" : "+") + std::to_string(st) + " st";
  }
  if (name == "fx_add") {
    const std::string* type = text_of(args, "type");
    const std::string params = params_text(args);
    return "Add " + (type != nullptr ? *type : std::string("?")) + " to " + track("target") +
           (params.empty() ? params : ": " + params);
  }
  if (name == "fx_set") {
    std::vector<std::string> changes;
    if (const nlohmann::json* b = member(args, "bypass"); b != nullptr && b->is_boolean())
      changes.push_back(*b == true ? "bypass" : "enable");
    if (std::string params = params_text(args); !params.empty()) changes.push_back(std::move(params));
    std::string line = device_label(project, args, "target", "plugin") + " on " + track("target") + ": ";
    if (changes.empty()) return line + "no change";
    for (std::size_t i = 0; i < changes.size(); ++i) line += (i > 0 ? ", " : "") + changes[i];
    return line;
  }
  if (name == "fx_remove")
    return "Remove " + device_label(project, args, "target", "plugin") + " from " + track("target");
  if (name == "fx_params")
    return "Read " + device_label(project, args, "target", "plugin") + " settings on " + track("target");
  if (name == "fx_move") {
    const auto slot = static_cast<long long>(std::trunc(number_of(args, "index").value_or(0))) + 1;
    return "Move " + device_label(project, args, "target", "plugin") + " to slot " + std::to_string(slot) +
           " on " + track("target");
  }
  if (name == "master_set") {
    auto v = number_of(args, "volume_db");
    return "Master fader " + (v ? gain_text(*v) : std::string()) + " dB";
  }
  if (name == "transport_play") {
    const std::string from = bar_of(project, args, "from");
    return "Play" + (from.empty() ? from : " from " + from);
  }
  if (name == "transport_seek") return "Move playhead to " + bar_of(project, args, "time");
  if (name == "project_new") {
    const std::string* title = text_of(args, "name");
    return "New project" + (title != nullptr ? " \"" + *title + "\"" : std::string());
  }
  if (name == "project_load") {
    const std::string* path = text_of(args, "path");
    return "Load project " + (path != nullptr ? *path : std::string());
  }
  if (name == "mix_gain_stage") {
    auto v = number_of(args, "target_lufs");
    return "Gain-stage all tracks" + (v ? " to " + shortest(*v) + " LUFS" : std::string());
  }
  if (name == "export_mix") {
    const std::string file = file_name(member(args, "path"));
    return file.empty() ? std::string("Export mix") : "Export mix to " + file;
  }
  if (name == "export_stems") {
    const nlohmann::json* tracks = member(args, "tracks");
    if (tracks != nullptr && tracks->is_array() && !tracks->empty())
      return "Export " + std::to_string(tracks->size()) + " stem" + (tracks->size() == 1 ? "" : "s");
    const std::string* stems = text_of(args, "stems");
    return stems != nullptr && *stems == "buses" ? "Export bus stems" : "Export track stems";
  }
  if (name == "export_targets") {
    std::string names;
    if (const nlohmann::json* targets = member(args, "targets"); targets != nullptr && targets->is_array())
      for (const nlohmann::json& t : *targets) {
        const nlohmann::json* label = t.is_string() ? &t : nullptr;
        if (label == nullptr && t.is_object())
          label = text_of(t, "name") ? &t["name"] : text_of(t, "preset") ? &t["preset"] : nullptr;
        if (label != nullptr) names += (names.empty() ? "" : ", ") + label->get<std::string>();
      }
    return names.empty() ? "Export delivery masters" : "Export masters: " + names;
  }
  return std::nullopt;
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
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> fixed = {{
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
      {"audio_configure", "Change audio device settings"},
      {"midi_map_add", "Learn a MIDI control"},
      {"midi_map_list", "List learned MIDI controls"},
      {"midi_map_remove", "Forget a learned MIDI control"},
      {"midi_learn_state", "Check MIDI learn"},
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
  if (auto line = family_line(name, args, project)) return std::move(*line);
  if (auto line = media_line(name, args, project)) return std::move(*line);
  return fallback(name, args);
}

std::string send_text(const model::Project& project, const nlohmann::json& send) {
  std::string bus = "?";
  if (send.is_object() && send.contains("bus") && send["bus"].is_string()) {
    const std::string& b = send["bus"].get_ref<const std::string&>();
    bus = b;
    if (util::ascii_equal_ci(b, "master")) {
      bus = "master";
    } else {
      for (const model::Track& track : project.tracks)
        if (track.id == b || util::ascii_equal_ci(track.name, b)) {
          bus = track.name;
          break;
        }
    }
  }
  const double level = send.is_object() && send.contains("level_db") && send["level_db"].is_number()
                           ? send["level_db"].get<double>()
                           : -12.0;
  return bus + " " + gain_text(level) + " dB";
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
