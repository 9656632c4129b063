#include "app/app/audio_watch.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/audio_window.h"
#include "app/app/replies.h"
#include "app/app/usage.h"
#include "app/app/usage_state.h"
#include "app/projects/projects_home.h"
#include "app/shell/shell.h"

namespace app::app {

namespace {

using Json = nlohmann::json;

enum class BannerChoice { none, settings, retry, hide };

// The banner: a floating area as wide as the content less 32 points (at most 720), centred,
// 58 points below the top.
BannerChoice no_sound_banner(const std::string& problem, float content_width) {
  const float width = std::min(content_width - 32.0f, 720.0f);
  ImGui::SetNextWindowPos(ImVec2((content_width - width) * 0.5f, 58));
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0x3a, 0x22, 0x20, 0xf4));
  BannerChoice choice = BannerChoice::none;
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoFocusOnAppearing;
  if (ImGui::Begin("no_sound_banner", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::TextColored(ImVec4(0xe0 / 255.0f, 0x6a / 255.0f, 0x5e / 255.0f, 1), "No sound");
    ImGui::SameLine();
    ImGui::PushTextWrapPos(width - 12);
    ImGui::TextUnformatted(problem.c_str());
    ImGui::PopTextWrapPos();
    if (ImGui::Button("Audio Settings\u2026")) choice = BannerChoice::settings;
    ImGui::SameLine();
    if (ImGui::Button("Try Again")) choice = BannerChoice::retry;
    ImGui::SameLine();
    if (ImGui::Button("Hide until the next change")) choice = BannerChoice::hide;
  }
  ImGui::End();
  ImGui::PopStyleColor();
  return choice;
}

void on_retry_reply(App& app, const commands::CmdResult&) {
  audio_state(app).audio_watch.retry_in_flight = false;
  request_device_lists(app);
}

// Records one "audio_device" event per change of the audio state, the first with the phase
// "startup" and the onboarding step it brings.
void report_audio_state(App& app, const OutputProblem& out) {
  AudioIdentity id = audio_identity(audio_state(app).audio_devices, out);
  bool first = false;
  if (!note_project_key(id.key, &first)) return;
  id.props["phase"] = first ? "startup" : "change";
  record_audio_device(id.props);
  if (!first) return;
  const bool failed = out.state == OutputProblem::State::failed;
  (void)note_onboarding_step(failed ? "audio_problem_shown" : "audio_ok");
  if (failed) (void)note_error_shown("no audio output", app.frame_time);
}

}  // namespace

AudioIdentity audio_identity(const Json& report, const OutputProblem& out) {
  auto text = [](const Json& o, const char* k, const char* fallback) -> std::string {
    auto it = o.find(k);
    if (it == o.end() || it->is_null()) return fallback;
    return it->is_string() ? it->get<std::string>() : it->dump();
  };
  static const Json k_empty = Json::object();
  const Json& cur = report.is_object() && report.contains("current") && report["current"].is_object()
                        ? report["current"]
                        : k_empty;
  AudioIdentity id;
  id.props["driver"] = text(cur, "driver", "alsa");
  id.props["sample_rate"] = text(cur, "sample_rate", "");
  id.props["buffer_size"] = text(cur, "buffer_size", "");
  id.props["input"] = text(cur, "input", "");
  std::string kind = "none";
  if (out.state == OutputProblem::State::failed) {
    const auto outs = report.is_object() ? report.find("outputs") : report.end();
    const bool no_device = !report.is_object() || outs == report.end() || !outs->is_array() || outs->empty();
    kind = no_device ? "no_device" : audio_error_kind(out.text);
  }
  id.props["error"] = kind;
  id.key = id.props["driver"] + "|" + id.props["sample_rate"] + "|" + id.props["buffer_size"] + "|" +
           id.props["input"] + "|" + out.text;
  return id;
}

OutputProblem output_problem(const Json& report) {
  OutputProblem p;
  if (!report.is_object()) return p;
  auto cur = report.find("current");
  if (cur != report.end() && cur->is_object()) {
    auto out = cur->find("output");
    if (out != cur->end() && out->is_string() && !out->get_ref<const std::string&>().empty()) {
      p.state = OutputProblem::State::running;
      return p;
    }
  }
  p.state = OutputProblem::State::failed;
  if (cur != report.end() && cur->is_object() && cur->contains("error") && (*cur)["error"].is_string()) {
    p.text = (*cur)["error"].get<std::string>();
    return p;
  }
  auto outs = report.find("outputs");
  const bool none = outs == report.end() || !outs->is_array() || outs->empty();
  p.text = none ? "No audio output device was found. Connect one, then choose it in Audio Settings."
                : "The audio output is not open. Choose an output in Audio Settings.";
  return p;
}

void set_audio_problem(AudioWatch& w, const std::string& text) {
  if (text == w.problem) return;
  w.problem = text;
  w.problem_seen = false;
  w.retry_in_flight = false;
  w.banner_dismissed = false;
}

bool needs_fit(std::uint32_t frame, bool capture_run, std::optional<float> mw, std::optional<float> mh,
               float w, float h) {
  if (frame != 3 || capture_run || !mw || !mh || !(*mw > 0) || !(*mh > 0) || !(w > 0) || !(h > 0))
    return false;
  return w > *mw + 1 || h > *mh - 40;
}

void audio_watch_step(App& app, const shell::FrameInfo& frame) {
  const bool capture = app.scripted();
  AudioWatch& w = audio_state(app).audio_watch;
  ++w.frames;
  if (needs_fit(w.frames, capture, frame.monitor_width, frame.monitor_height, frame.width, frame.height))
    app.ui->maximize();
  if (capture) {
    // A no-audio screenshot shows the sample device error (the machine's own state is not shown).
    if (const std::optional<std::string> text = audio_problem_override())
      (void)no_sound_banner(*text, frame.width);
    return;
  }

  const OutputProblem out = output_problem(audio_state(app).audio_devices);
  if (out.state == OutputProblem::State::unknown) return;
  set_audio_problem(w, out.state == OutputProblem::State::failed ? out.text : std::string());
  if (audio_state(app).audio_open) (void)note_onboarding_step("audio_settings_opened");
  // One automatic retry per problem, only when no output is open at all: reopening over a
  // running stream (the silent one a machine without sound gets) would start a second one.
  const bool failed = out.state == OutputProblem::State::failed;
  const bool closed = !audio_state(app).audio_devices.contains("current") ||
                      audio_state(app).audio_devices["current"].is_null();
  if (failed && !w.problem_seen && !w.retry_in_flight && closed) {
    w.problem_seen = true;
    w.retry_in_flight = true;
    send_command_threaded(app, "audio_configure", Json::object(), &on_retry_reply);
    return;
  }
  // The usage statistics hear of the state the retry left, not of the one it mends.
  if (!w.retry_in_flight) report_audio_state(app, out);
  if (!failed) return;
  w.problem_seen = true;
  if (w.retry_in_flight || w.banner_dismissed || audio_state(app).audio_open) return;
  if (projects::home_state(app).show_home &&
      !(app.view_states.find<projects::HomeState>() && app.view_states.find<projects::HomeState>()->library &&
        !app.view_states.find<projects::HomeState>()->library->empty()))
    return;
  switch (no_sound_banner(out.text, frame.width)) {
    case BannerChoice::settings:
      audio_state(app).audio_open = true;
      (void)note_onboarding_step("audio_settings_opened");
      request_device_lists(app);
      break;
    case BannerChoice::retry:
      (void)note_onboarding_step("audio_retry");
      send_command_threaded(app, "audio_configure", Json::object(), &on_audio_setup_reply);
      break;
    case BannerChoice::hide:
      (void)note_onboarding_step("dismissed");
      w.banner_dismissed = true;
      break;
    case BannerChoice::none:
      break;
  }
}

}  // namespace app::app
