#include "app/app/audio_window.h"

#include <imgui.h>

#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/replies.h"
#include "app/views/list_pieces.h"

namespace app::app {

namespace {

using Json = nlohmann::json;

std::optional<std::uint32_t> count_of(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint32_t>();
}

std::string text_of(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::uint32_t> counts(const Json& o, const char* key) {
  std::vector<std::uint32_t> out;
  auto it = o.find(key);
  if (it == o.end() || !it->is_array()) return out;
  for (const Json& v : *it)
    if (v.is_number_unsigned()) out.push_back(v.get<std::uint32_t>());
  return out;
}

// A combo over `items`; the chosen item when it differs from `current`.
template <class T, class Label>
std::optional<T> combo(const char* label, const T& current, const std::vector<T>& items, Label text) {
  std::optional<T> chosen;
  if (ImGui::BeginCombo(label, text(current).c_str())) {
    for (const T& item : items) {
      ImGui::PushID(text(item).c_str());
      if (ImGui::Selectable(text(item).c_str(), item == current) && item != current) chosen = item;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return chosen;
}

// A device chooser: the names as a plain option list; the chosen name when it differs from
// `current`.
std::optional<std::string> device_combo(const char* label, const std::string& current,
                                        const std::vector<std::string>& names) {
  std::optional<std::string> chosen;
  if (ImGui::BeginCombo(label, current.empty() ? "None" : current.c_str())) {
    views::option_list(names, current, chosen);
    ImGui::EndCombo();
  }
  if (chosen == current) chosen.reset();
  return chosen;
}

}  // namespace

std::vector<std::string> collect_names(const Json& list) {
  std::vector<std::string> names;
  if (!list.is_array()) return names;
  for (const Json& v : list) {
    if (v.is_string())
      names.push_back(v.get<std::string>());
    else if (v.is_object() && v.contains("name") && v["name"].is_string())
      names.push_back(v["name"].get<std::string>());
  }
  return names;
}

AudioChoices audio_choices(const Json& report) {
  AudioChoices c;
  if (!report.is_object()) return c;
  const Json current = report.value("current", Json::object());
  const Json& cur = current.is_object() ? current : report;
  c.driver = text_of(cur, "driver");
  if (c.driver.empty()) c.driver = text_of(report, "driver");
  c.output = text_of(cur, "output");
  c.input = text_of(cur, "input");
  c.sample_rate = count_of(cur, "sample_rate");
  c.buffer_size = count_of(cur, "buffer_size");
  if (auto d = report.find("drivers"); d != report.end() && d->is_array())
    for (const Json& v : *d) {
      if (v.is_string()) c.drivers.push_back(v.get<std::string>());
      if (!v.is_object()) continue;
      const std::string id = text_of(v, "id");
      if (id.empty()) continue;
      c.drivers.push_back(id);
      if (id == c.driver) c.control_panel = v.value("control_panel", false);
    }
  c.outputs = collect_names(report.value("outputs", Json()));
  c.inputs = collect_names(report.value("inputs", Json()));
  // Rates and sizes of the current output device (else of the first listed).
  if (auto outs = report.find("outputs"); outs != report.end() && outs->is_array()) {
    const Json* device = nullptr;
    for (const Json& o : *outs) {
      if (!o.is_object()) continue;
      if (text_of(o, "name") == c.output) {
        device = &o;
        break;
      }
      if (device == nullptr) device = &o;
    }
    if (device != nullptr) {
      c.sample_rates = counts(*device, "sample_rates");
      c.buffer_sizes = counts(*device, "buffer_sizes");
    }
  }
  return c;
}

AudioState& audio_state(App& app) { return app.view_states.of<AudioState>(); }
const AudioState& audio_state(const App& app) { return app.view_states.read<AudioState>(); }

void audio_settings_window(App& app, float window_width) {
  if (!audio_state(app).audio_open) return;
  if (audio_state(app).audio_devices.is_null()) request_device_lists(app);
  const float right = window_width - (app.panels.assistant_open ? 392.0f : 12.0f);
  ImGui::SetNextWindowPos(ImVec2(right, 56), ImGuiCond_Always, ImVec2(1, 0));
  ImGui::SetNextWindowSize(ImVec2(360, 0));
  bool open = true;
  if (ImGui::Begin("audio_settings", &open,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_AlwaysAutoResize)) {
    const AudioChoices c = audio_choices(audio_state(app).audio_devices);
    Json change = Json::object();
    auto same = [](const std::string& s) { return s.empty() ? std::string("None") : s; };
    auto number = [](const std::optional<std::uint32_t>& n) {
      return n ? std::to_string(*n) : std::string("Default");
    };
    if (audio_state(app).audio_devices.is_null()) {
      ImGui::TextUnformatted(audio_state(app).device_lists_requested ? "Asking the audio system\u2026"
                                                                     : "No audio device report.");
    } else {
      if (auto d = device_combo("Driver", c.driver, c.drivers)) change["driver"] = *d;
      if (auto d = device_combo("Output", c.output, c.outputs)) change["output"] = *d;
      std::vector<std::string> inputs{""};
      inputs.insert(inputs.end(), c.inputs.begin(), c.inputs.end());
      if (auto d = combo("Input", c.input, inputs, same)) change["input"] = d->empty() ? "none" : *d;
      std::vector<std::optional<std::uint32_t>> rates(c.sample_rates.begin(), c.sample_rates.end());
      if (auto r = combo("Sample rate", c.sample_rate, rates, number); r && *r) change["sample_rate"] = **r;
      std::vector<std::optional<std::uint32_t>> sizes(c.buffer_sizes.begin(), c.buffer_sizes.end());
      if (auto b = combo("Buffer size", c.buffer_size, sizes, number); b && *b) change["buffer_size"] = **b;
      if (c.control_panel && ImGui::Button("Driver Control Panel\u2026"))
        send_command_threaded(app, "audio_control_panel", Json::object(), &on_audio_setup_reply);
    }
    // The foot: Done closes the dialog; Refresh asks for the device lists again (once while a
    // request is out).
    if (ImGui::SmallButton("Done")) open = false;
    ImGui::SameLine();
    if (ImGui::SmallButton("Refresh")) request_device_lists(app);
    if (!change.empty())
      send_command_threaded(app, "audio_configure", std::move(change), &on_audio_setup_reply);
  }
  ImGui::End();
  if (!open) audio_state(app).audio_open = false;
}

}  // namespace app::app
