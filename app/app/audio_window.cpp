/*
 * Turns the last device report into a fresh view struct on each frame, draws the settings panel
 * from it, and sends what was chosen as a request once the ImGui window is finished. The report is
 * JSON that may lack fields or hold other types, so it is read through helpers that fall back to
 * defaults. The panel writes a choice only into the view's pending arguments or its control panel
 * flag; the window function then passes them on. A null report means that none has been stored
 * yet: the lists are asked for and the panel stops after its header.
 */
#include "app/app/audio_window.h"

#include <imgui.h>

#include <charconv>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/kit/views/list_pieces.h"
#include "app/kit/widgets/buttons.h"
#include "engine/model/project.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::app {

namespace {

using Json = nlohmann::json;
namespace theme = panels::theme;
namespace pw = panels::widgets;

constexpr float k_content_width = 300, k_combo_width = 296;

// Gives the fallback when `o` is no object, the key is missing or its value is no text. An empty
// text that is present counts as a value and is returned as it is.
std::string text_of(const Json& o, const char* key, const char* fallback = "") {
  auto it = o.is_object() ? o.find(key) : o.end();
  return o.is_object() && it != o.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// Accepts only values the JSON library holds as unsigned, so a negative number or a fraction such
// as 48000.0 reads as 0, like a missing key.
std::uint64_t count_of(const Json& o, const char* key) {
  auto it = o.is_object() ? o.find(key) : o.end();
  return o.is_object() && it != o.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

double number_of(const Json& o, const char* key) {
  auto it = o.is_object() ? o.find(key) : o.end();
  return o.is_object() && it != o.end() && it->is_number() ? it->get<double>() : 0.0;
}

// The unsigned elements of an array; none when it is no array.
std::optional<std::vector<std::uint64_t>> counts(const Json& o, const char* key) {
  // None and an empty list differ here: the caller can tell a missing list from one that is there
  // without usable numbers.
  auto it = o.find(key);
  if (it == o.end() || !it->is_array()) return std::nullopt;
  std::vector<std::uint64_t> out;
  for (const Json& v : *it)
    if (v.is_number_unsigned()) out.push_back(v.get<std::uint64_t>());
  return out;
}

// A plain text block at the cursor, wrapped to the content width.
void label(std::string_view text, theme::Color c, float size) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float h =
      pw::paint_wrapped_text(ImGui::GetWindowDrawList(), text, c, {at.x, at.y}, k_content_width, size);
  // Painting on the draw list does not move the layout cursor, so the dummy item reserves the
  // painted height. Without it the next item would overlap the text and the auto-sized window
  // would not grow for it.
  ImGui::Dummy(ImVec2(k_content_width, h));
}

void small(std::string_view text, theme::Color c) { label(text, c, 10.5f); }

void space(float points) { ImGui::Dummy(ImVec2(1, points)); }

std::string one_decimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace

std::vector<std::string> collect_names(const Json& list) {
  std::vector<std::string> names;
  if (!list.is_array()) return names;
  for (const Json& v : list)
    if (v.is_object() && v.contains("name") && v["name"].is_string())
      names.push_back(v["name"].get<std::string>());
  return names;
}

AudioPanelView audio_panel_view(const Json& report) {
  AudioPanelView v;
  if (!report.is_object()) return v;
  v.current = report.value("current", Json());
  // Keeps `current` an object even when the report has null or another type there, so the reads
  // below and in the panel find missing keys instead of a wrong type.
  if (!v.current.is_object()) v.current = Json::object();
  v.current_driver = text_of(v.current, "driver");
  v.current_output = text_of(v.current, "output");
  // The default is the same word as the first entry of the panel's INPUT list, so a report without
  // an input shows that entry as the current one.
  v.current_input = text_of(v.current, "input", "none");
  v.sample_rate = count_of(v.current, "sample_rate");
  v.buffer_size = count_of(v.current, "buffer_size");
  const auto names = [&](const char* key) {
    std::vector<std::string> out;
    if (auto it = report.find(key); it != report.end() && it->is_array())
      for (const Json& o : *it)
        if (o.is_object() && o.contains("name") && o["name"].is_string())
          out.push_back(o["name"].get<std::string>());
    return out;
  };
  v.outputs = names("outputs");
  v.inputs = names("inputs");
  if (auto d = report.find("drivers"); d != report.end() && d->is_array())
    for (const Json& o : *d)
      if (std::optional<DriverEntry> entry = audio_settings::driver_entry(o))
        v.drivers.push_back(std::move(*entry));
  // Rates and sizes belong to one device: they come from the first listed output whose name equals
  // the current output. Without a match both stay none and the defaults below apply.
  std::optional<std::vector<std::uint64_t>> rates, sizes;
  if (auto outs = report.find("outputs"); outs != report.end() && outs->is_array())
    for (const Json& o : *outs)
      if (o.is_object() && o.contains("name") && o["name"].is_string() && o["name"] == v.current_output) {
        rates = counts(o, "sample_rates");
        sizes = counts(o, "buffer_sizes");
        break;
      }
  // The default rates stand in only for a missing list, and an empty one stays empty. For the
  // buffer sizes an empty list gets the defaults too.
  v.sample_rates = rates.value_or(std::vector<std::uint64_t>{44100, 48000});
  v.buffer_sizes =
      sizes && !sizes->empty() ? *sizes : std::vector<std::uint64_t>{32, 64, 128, 256, 512, 1024, 2048, 4096};
  return v;
}

// Choosing the driver already in use gives none, so no set-up request follows from it, unless
// another driver with a different id bears the same name.
std::optional<Json> driver_choice(const AudioPanelView& view, const std::string& name) {
  for (const DriverEntry& d : view.drivers)
    if (d.name == name && d.id != view.current_driver) return Json{{"driver", d.id}};
  return std::nullopt;
}

// Reads back what `rate_labels` and `size_labels` write: "48000 Hz" with the unit "Hz" loses the
// suffix " Hz" and gives 48000. The suffix must match exactly, including its space.
std::uint64_t entry_number(const std::string& entry, std::string_view unit, std::uint64_t fallback) {
  const std::string suffix = " " + std::string(unit);
  if (!entry.ends_with(suffix)) return fallback;
  std::string_view digits(entry.data(), entry.size() - suffix.size());
  // `from_chars` accepts no plus sign, so a single leading one is dropped first.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The whole text must be consumed: "48 000" stops at the space and gives the fallback, as do an
  // empty text and a number too large for 64 bits.
  return ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() ? n : fallback;
}

// The round trip is rounded from the exact sum, not from the two rounded parts, so the line may
// seem not to add up: 2.04 and 3.04 show as 2.0 and 3.0 with a round trip of 5.1.
std::string latency_line(const Json& current) {
  const double i = number_of(current, "input_latency_ms"), o = number_of(current, "output_latency_ms");
  return "in " + one_decimal(i) + " ms   out " + one_decimal(o) + " ms   round trip " + one_decimal(i + o) +
         " ms";
}

AudioState& audio_state(App& app) { return app.view_states.of<AudioState>(); }
const AudioState& audio_state(const App& app) { return app.view_states.read<AudioState>(); }

void audio_settings_window(const views::ViewIo& io, AudioState& audio, float window_width) {
  if (!audio.audio_open) return;
  // Runs again on each frame for as long as no report is stored.
  if (audio.audio_devices.is_null()) io.requests.request_device_lists();
  const bool assistant = io.requests.window_open(views::AppRequests::Window::assistant);
  const float right = window_width - (assistant ? 392.0f : 12.0f);
  // The pivot (1, 0) makes the position the window's top-right corner, so the auto-sized window
  // grows to the left and down. With a width of 1200 the corner is at x 1188, or at 808 beside the
  // assistant.
  ImGui::SetNextWindowPos(ImVec2(right, 56), ImGuiCond_Always, ImVec2(1, 0));
  AudioPanelView view = audio_panel_view(audio.audio_devices);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 10));
  if (ImGui::Begin("audio_settings", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize))
    audio_settings::audio_settings_panel(io, audio, view);
  // ImGui requires `End` whatever `Begin` returned, so it stays outside the condition, and the pop
  // must match the push above.
  ImGui::End();
  ImGui::PopStyleVar();
  if (view.open_control_panel) io.requests.audio_setup("audio_control_panel", Json::object());
  if (view.pending_args) io.requests.audio_setup("audio_configure", std::move(*view.pending_args));
}

void audio_settings_window(App& app, float window_width) {
  // The temporary `AppViewIo` lives until the whole call has returned, so the window may use its
  // io throughout.
  audio_settings_window(AppViewIo(app).io(), audio_state(app), window_width);
}

}  // namespace app::app

namespace app::audio_settings {
namespace {

using Json = nlohmann::json;
namespace theme = panels::theme;
namespace pw = panels::widgets;

// The choice box of one setting, its identity the label; the entry clicked this frame.
std::optional<std::string> labelled_combo(std::string_view name, const std::string& current,
                                          const std::vector<std::string>& entries) {
  pw::caps_label(name);
  std::optional<std::string> chosen;
  ImGui::SetNextItemWidth(app::k_combo_width);
  // ImGui hides what follows "##" but still builds the identity from it. The caption is drawn
  // separately, and two boxes in this window must not share a name.
  const std::string id = "##" + std::string(name);
  if (ImGui::BeginCombo(id.c_str(), current.c_str())) {
    option_list(entries, current, chosen);
    ImGui::EndCombo();
  }
  app::space(3);
  return chosen;
}

// The dialog's two buttons in a row ending at the right: "Refresh" lists the devices
// again, "Done" (the rightmost) closes it.
void device_buttons(const views::ViewIo& io, app::AudioState& audio) {
  if (widgets::filled_button("Refresh", false)) io.requests.request_device_lists();
  ImGui::SameLine(0, 6);
  // Only clears the flag: the rest of the panel is still drawn on this frame, and the window is
  // skipped from the next one.
  if (widgets::filled_button("Done", false)) audio.audio_open = false;
}

}  // namespace

std::optional<app::DriverEntry> driver_entry(const Json& o) {
  if (!o.is_object() || !o.contains("id") || !o["id"].is_string() || !o.contains("name") ||
      !o["name"].is_string())
    return std::nullopt;
  const auto panel = o.find("control_panel");
  return app::DriverEntry{o["id"].get<std::string>(), o["name"].get<std::string>(), app::text_of(o, "note"),
                          panel != o.end() && panel->is_boolean() && panel->get<bool>()};
}

// The panel parses the clicked label back with `entry_number`, so the unit and the single space
// here must stay in step with its calls.
std::vector<std::string> rate_labels(const std::vector<std::uint64_t>& rates) {
  std::vector<std::string> out;
  for (std::uint64_t r : rates) out.push_back(std::to_string(r) + " Hz");
  return out;
}

std::vector<std::string> size_labels(const std::vector<std::uint64_t>& sizes) {
  std::vector<std::string> out;
  for (std::uint64_t s : sizes) out.push_back(std::to_string(s) + " samples");
  return out;
}

void audio_settings_panel(const views::ViewIo& io, app::AudioState& audio, app::AudioPanelView& v) {
  // Header: the title, then Refresh and Done at the right end.
  const ImVec2 top = ImGui::GetCursorScreenPos();
  pw::paint_text(ImGui::GetWindowDrawList(), pw::k_left_center, "Audio and MIDI", theme::k_text,
                 {top.x, top.y + ImGui::GetFrameHeight() * 0.5f}, 13);
  const float done_w = widgets::filled_button_width("Done");
  const float refresh_w = widgets::filled_button_width("Refresh");
  // The buttons are right-aligned by their measured widths; the 6 is the gap that `device_buttons`
  // puts between them. Widths of 50 and 62 start the row 182 points from the left.
  ImGui::SetCursorScreenPos(ImVec2(top.x + app::k_content_width - done_w - refresh_w - 6, top.y));
  device_buttons(io, audio);
  app::space(4);
  // Comes after the header so that Refresh and Done still work while nothing has been read.
  if (audio.audio_devices.is_null()) {
    app::label("Reading devices\u2026", theme::k_text_dim, 12);
    return;
  }
  if (v.drivers.size() >= 2) {
    // Stays null when no listed driver has the current id. The box then shows the bare id, and the
    // note and the control panel button are left out.
    const app::DriverEntry* now = nullptr;
    for (const app::DriverEntry& d : v.drivers)
      if (d.id == v.current_driver && now == nullptr) now = &d;
    std::vector<std::string> names;
    for (const app::DriverEntry& d : v.drivers) names.push_back(d.name);
    if (auto chosen = labelled_combo("DRIVER TYPE", now ? now->name : v.current_driver, names))
      if (auto args = app::driver_choice(v, *chosen)) v.pending_args = *args;
    if (now != nullptr) {
      if (!now->note.empty()) app::small(now->note, theme::k_text_dim);
      if (now->control_panel && widgets::filled_button("Driver control panel\u2026", false))
        v.open_control_panel = true;
      app::space(3);
    }
  }
  // Each box writes the same `pending_args`, replacing an earlier value, so one frame yields at
  // most one set-up request with a single setting in it.
  if (auto chosen = labelled_combo("OUTPUT", v.current_output, v.outputs))
    v.pending_args = Json{{"output", *chosen}};
  std::vector<std::string> inputs{"none"};
  inputs.insert(inputs.end(), v.inputs.begin(), v.inputs.end());
  if (auto chosen = labelled_combo("INPUT", v.current_input, inputs))
    v.pending_args = Json{{"input", *chosen}};
  const std::string input_error = app::text_of(v.current, "input_error");
  if (!input_error.empty()) app::small(input_error, theme::k_error);
  // The current rate is shown even when it is not among the entries, and as "0 Hz" when the report
  // gives none.
  if (auto chosen =
          labelled_combo("SAMPLE RATE", std::to_string(v.sample_rate) + " Hz", rate_labels(v.sample_rates)))
    v.pending_args = Json{{"sample_rate", app::entry_number(*chosen, "Hz", 48000)}};
  if (auto chosen = labelled_combo("BUFFER SIZE", std::to_string(v.buffer_size) + " samples",
                                   size_labels(v.buffer_sizes)))
    v.pending_args = Json{{"buffer_size", app::entry_number(*chosen, "samples", 256)}};
  pw::caps_label("MEASURED LATENCY");
  app::label(app::latency_line(v.current), theme::k_text_dim, 11);
  app::space(5);
  pw::caps_label("MIDI INPUTS");
  if (!audio.midi_inputs.empty()) {
    for (const std::string& name : audio.midi_inputs) app::label(name, theme::k_text_dim, 12);
    app::small(
        "Every armed instrument track plays from all of them. To give each keyboard its own track, "
        "right-click "
        "the track: MIDI input.",
        theme::k_text_faint);
  } else {
    app::label("None connected", theme::k_text_dim, 12);
  }
  app::small(
      "To drive a knob or fader from your controller: right-click it, MIDI Learn, then move the controller.",
      theme::k_text_faint);
  const std::size_t learned = io.snap.project.midi_map.size();
  if (learned > 0) {
    const std::string text =
        std::to_string(learned) + (learned == 1 ? " learned control\u2026" : " learned controls\u2026");
    if (widgets::filled_button(text, false)) io.requests.toggle_midi_learn();
  }
  app::space(6);
  pw::caps_label("CHECK");
  // The status comes from the window's state rather than from the view. The unqualified name is
  // found in `app::app` through the argument's type.
  const app::AudioOutputStatus status = output_status(audio);
  if (status.state == app::AudioOutputStatus::State::problem) {
    app::small(status.text, theme::k_error);
    app::space(2);
    for (const char* hint :
         {"Plug in headphones or speakers, or switch them on, then press Try again.",
          "Close other music apps that may hold the device, then Try again.", "Choose another output above."})
      app::small(std::string("\u2022  ") + hint, theme::k_text_dim);
  }
  // Present only when the report names the input's own rate: 44100 is shown as 44.1 kHz.
  if (auto f = v.current.find("input_converted_from"); f != v.current.end() && f->is_number_unsigned())
    app::small("The input runs at " + app::one_decimal(f->get<double>() / 1000.0) +
                   " kHz and is converted to the session's rate.",
               theme::k_text_dim);
  // The privacy button depends on the lower-case word "privacy" occurring in the input error's
  // text, so rewording that error can make the button disappear.
  audio_test_panel(io, audio.audio_watch, status, input_error.find("privacy") != std::string::npos);
}

}  // namespace app::audio_settings
