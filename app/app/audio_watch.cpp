/*
 * Watches the audio output from the frame loop, retries it after a failure and shows the "No
 * sound" banner. In audio_watch_step, output_status turns the last device report and retry error
 * into a status; a problem then leads to polling, one automatic retry and the banner.
 * send_audio_configure starts a retry on a thread, and on_retry_reply stores its result, ends the
 * in-flight state and asks for a new report for later frames to read. AudioWatch carries the flags
 * between frames, while the retry error lives in the usage state under its lock.
 */
#include "app/app/audio_watch.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/app/app.h"
#include "app/app/audio_window.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/replies.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/usage.h"
#include "app/kit/app/usage_state.h"
#include "app/kit/shell/shell.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/io_driver/io_fail.h"
#include "engine/platform/launch.h"
#include "panels/widgets.h"

namespace app::app {

namespace {

using Json = nlohmann::json;
namespace theme = panels::theme;
namespace pw = panels::widgets;

constexpr float k_banner_height = 92;
constexpr double k_poll_seconds = 3;

constexpr std::string_view k_no_device_text = io_driver::io_fail::k_no_output_device;
const char* const k_not_open_text = "The audio output could not be opened.";

// Returns the report's "current" object, or a null Json when there is none. The reference points
// into the report or to the static k_none, so it must not be used after the report is replaced.
const Json& current_of(const Json& report) {
  static const Json k_none;
  if (!report.is_object()) return k_none;
  auto cur = report.find("current");
  return cur != report.end() && cur->is_object() ? *cur : k_none;
}

std::optional<std::string> retry_error() {
  const auto held = lock_usage_state();
  const UsageRunState& s = usage_state(held);
  // The result is copied while the lock is still held. An active override hides the stored retry
  // error.
  return s.audio_override ? std::nullopt : s.audio_problem;
}

// The names the report lists as outputs: a device plugged in or out is a new problem.
std::string outputs_key(const Json& report) {
  std::string key;
  if (report.is_object() && report.contains("outputs"))
    for (const std::string& n : collect_names(report["outputs"])) key += "|" + n;
  return key;
}

// Records one "audio_device" event per change of the audio state, the first with the phase
// "startup" and the onboarding step it brings.
void report_audio_state(App& app, const AudioOutputStatus& out) {
  AudioIdentity id = audio_identity(audio_state(app).audio_devices, out);
  bool first = false;
  if (!note_project_key(id.key, &first)) return;
  id.props["phase"] = first ? "startup" : "change";
  record_audio_device(id.props);
  if (!first) return;
  const bool failed = out.state == AudioOutputStatus::State::problem;
  (void)note_onboarding_step(failed ? "audio_problem_shown" : "audio_ok");
  if (failed) (void)note_error_shown("no audio output");
}

// A banner button: its label in 11.5-point text plus 20 points wide, 22 tall.
bool banner_button(std::string_view action, float& x, float top, std::string_view label,
                   widgets::ButtonStyle style, bool enabled) {
  const float w = pw::text_width(label, 11.5f) + 20;
  const panels::Rect r{x, top, x + w, top + 22};
  x += w + 8;
  return widgets::btn("nsb" + std::string(action), r, label, widgets::k_no_icon, style, enabled).clicked;
}

}  // namespace

AudioOutputStatus output_status(const AudioState& audio) {
  if (const std::optional<std::string> sample = audio_problem_override()) {
    AudioOutputStatus p;
    p.state = AudioOutputStatus::State::problem;
    p.text = *sample;
    return p;
  }
  return audio_settings::output_problem_text(audio.audio_devices, retry_error());
}

AudioOutputStatus output_status(const App& app) { return output_status(audio_state(app)); }

std::string banner_detail(std::string_view text) {
  // Only a trailing part goes: a device name in parentheses inside the sentence stays.
  const std::size_t cut = text.rfind(" (");
  // "Device busy (code 16)" becomes "Device busy", while "Output (USB) failed" does not end in ")"
  // and stays whole.
  if (cut == std::string_view::npos || !text.ends_with(')')) return std::string(text);
  return std::string(text.substr(0, cut));
}

// Builds the properties of the usage event and the key that tells one audio state from another.
// The key holds the full problem text where the properties hold only its kind, so two texts of one
// kind still count as a change. Driver "alsa" playing at 48000 with buffer 512, no input and no
// text gives "alsa|48000|512||".
AudioIdentity audio_identity(const Json& report, const AudioOutputStatus& out) {
  auto text = [](const Json& o, const char* k, const char* fallback) -> std::string {
    auto it = o.find(k);
    if (it == o.end() || it->is_null()) return fallback;
    return it->is_string() ? it->get<std::string>() : it->dump();
  };
  const Json& cur = current_of(report);
  AudioIdentity id;
  id.props["driver"] = cur.is_object() ? text(cur, "driver", "alsa") : "alsa";
  id.props["sample_rate"] = cur.is_object() ? text(cur, "sample_rate", "") : "";
  id.props["buffer_size"] = cur.is_object() ? text(cur, "buffer_size", "") : "";
  id.props["input"] = cur.is_object() ? text(cur, "input", "") : "";
  std::string kind = "none";
  if (out.state == AudioOutputStatus::State::problem)
    kind = out.no_device ? "no_device" : audio_error_kind(out.text);
  id.props["error"] = kind;
  id.key = id.props["driver"] + "|" + id.props["sample_rate"] + "|" + id.props["buffer_size"] + "|" +
           id.props["input"] + "|" + out.text;
  return id;
}

// An unchanged text keeps problem_seen, so a lasting problem is not retried each frame. A new
// text, or the empty one set when sound works, clears it, so the same problem coming back later
// counts as new.
void set_audio_problem(AudioWatch& w, const std::string& text) {
  if (text == w.problem) return;
  w.problem = text;
  w.problem_seen = false;
}

// Sets the flag and returns its old value: true means a retry is already running and the caller
// must not start another. on_retry_reply resets it.
bool take_audio_retry_flag(AudioWatch& w) { return std::exchange(w.retry_in_flight, true); }

void dismiss_no_sound_banner(AudioWatch& w) { w.banner_dismissed = true; }

// Draws the banner with its top left corner at x, y and returns the button clicked in this frame
// as "retry", "settings", "system" or "hide", or nothing. It changes no audio state itself;
// audio_watch_step acts on the answer.
std::optional<std::string> no_sound_banner(float x, float y, float width, bool no_device,
                                           std::string_view text, bool retrying) {
  // Two lines of detail fit the banner's height; a longer one (a narrow window) makes it taller
  // rather than run under the buttons.
  const std::string detail = banner_detail(text);
  const float detail_h = pw::paint_wrapped_text(nullptr, detail, theme::k_text_dim, {0, 0}, width - 64, 11);
  // The 61 points are 33 above the detail and 28 below it, where the buttons start 24 from the
  // bottom. A detail 40 high gives 101: the text ends at 73 and the buttons start at 77. Up to a
  // detail of 31 the minimum of 92 holds.
  const float height = std::max(k_banner_height, detail_h + 61);
  ImGui::SetNextWindowPos(ImVec2(x, y));
  ImGui::SetNextWindowSize(ImVec2(width, height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
  std::optional<std::string> action;
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                     ImGuiWindowFlags_NoBackground;
  if (ImGui::Begin("no_sound_banner", nullptr, flags)) {
    // Over the window's panels, but under an open popup menu (the KEY picker opens beneath it).
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList* p = ImGui::GetWindowDrawList();
    const ImVec2 o = ImGui::GetWindowPos();
    const ImVec2 a(o.x, o.y), b(o.x + width, o.y + height);
    p->AddRectFilled(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), IM_COL32(0, 0, 0, 89), 6);
    p->AddRectFilled(a, b, IM_COL32(51, 42, 45, 255), 5);
    widgets::hairline_outline(p, {a.x, a.y, b.x, b.y}, IM_COL32(143, 80, 76, 255), 5);
    widgets::paint_icon(p, static_cast<int>(widgets::Icon::Speaker), {o.x + 15, o.y + 13, o.x + 33, o.y + 31},
                        theme::k_error);
    const std::string_view title =
        no_device ? "No sound: no audio output found" : "No sound: Tembrix could not open your audio output";
    pw::paint_text(p, pw::k_left_center, title, theme::k_text, {o.x + 44, o.y + 21}, 12.5f);
    if (!detail.empty())
      pw::paint_wrapped_text(p, detail, theme::k_text_dim, {o.x + 44, o.y + 33}, width - 64, 11);
    float bx = o.x + 44;
    const float top = o.y + height - 24;
    if (banner_button("retry", bx, top, retrying ? "Trying\u2026" : "Try again",
                      widgets::ButtonStyle::primary, !retrying))
      action = "retry";
    if (banner_button("settings", bx, top, "Audio settings\u2026", widgets::ButtonStyle::secondary, true))
      action = "settings";
    if (banner_button("system", bx, top, "Sound settings", widgets::ButtonStyle::ghost, true))
      action = "system";
    const panels::Rect close{o.x + width - 26, o.y + 6, o.x + width - 6, o.y + 26};
    const widgets::Response hide =
        widgets::icon("nsb_close", close, static_cast<int>(widgets::Icon::Close), false, theme::k_accent);
    widgets::hover_text(hide, "Hide until the next change");
    if (hide.clicked) action = "hide";
  }
  // End and the pops run even when Begin returns false, since ImGui needs them balanced: one
  // colour and two style variables were pushed.
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  return action;
}

// Over the home page a list known to be empty holds the banner back, while a list of unknown
// length does not.
bool home_allows_banner(bool home_shown, std::optional<std::size_t> listed) {
  return !home_shown || !listed || *listed > 0;
}

void open_system_sound_settings(bool microphone) {
  if (is_screenshot_run()) return;
  (void)platform::open_sound_settings(microphone);
}

// Tells whether the window is too large for its monitor; true at frame 3 only. On a 1440 x 900
// monitor a height of 870 is too much, since it exceeds 900 - 40 = 860, while 860 itself passes.
// The form !(v > 0) turns away NaN as well as zero and negative sizes.
bool needs_fit(std::uint32_t frame, bool capture_run, std::optional<float> mw, std::optional<float> mh,
               float w, float h) {
  if (frame != 3 || capture_run || !mw || !mh || !(*mw > 0) || !(*mh > 0) || !(w > 0) || !(h > 0))
    return false;
  return w > *mw + 1 || h > *mh - 40;
}

void audio_watch_step(App& app, const shell::FrameInfo& frame) {
  const bool capture = app.scripted();
  AudioState& audio = audio_state(app);
  AudioWatch& w = audio.audio_watch;
  ++w.frames;
  if (needs_fit(w.frames, capture, frame.monitor_width, frame.monitor_height, frame.width, frame.height))
    app.ui->maximize();
  // Compared with the last frame's value before was_open is updated, so one opening is noted once.
  // It stands before the early returns, so an opening counts even without a report.
  if (audio.audio_open && !w.was_open) (void)note_onboarding_step("audio_settings_opened");
  w.was_open = audio.audio_open;

  if (!capture && audio.audio_devices.is_null() && !audio.device_lists_requested && w.frames == 1)
    request_device_lists(app);  // the first report, for the banner of a machine without sound
  const AudioOutputStatus out = output_status(app);
  if (out.state == AudioOutputStatus::State::unknown) return;
  // A scripted run goes on only with a fixture report or an active override, so the machine's own
  // sound state stays out of it.
  if (capture && !w.fixture_report && !audio_override_active()) return;
  const bool failed = out.state == AudioOutputStatus::State::problem;
  if (!capture) {
    // The report is asked for again when the engine's output closed under a report that says it
    // plays (its device vanished), and every 3 s while there is a problem (a device plugged in
    // is taken by the retry of the new problem).
    const bool vanished = !failed && !app.engine->shared().output_open.load(std::memory_order_acquire) &&
                          app.frame_time - w.polled_at >= 1;
    // Both cases share polled_at, so a vanished device asks at most once a second and a lasting
    // problem every 3 s, not each frame.
    if (vanished || (failed && app.frame_time - w.polled_at >= k_poll_seconds)) {
      w.polled_at = app.frame_time;
      request_device_lists(app);
    }
    // The output names are part of the text: a device plugged in turns "X|HDMI" into "X|HDMI|USB",
    // a new problem that may have its own retry.
    set_audio_problem(w, failed ? out.text + outputs_key(audio.audio_devices) : std::string());
    // One retry per problem, and only with no output open: reopening over a running stream
    // (the silent one a machine without sound gets) would start a second one.
    const Json& cur = current_of(audio.audio_devices);
    // The null test must come first, since value() throws on a Json that is not an object.
    const bool closed = cur.is_null() || cur.value("lost", false);
    if (failed && !w.problem_seen && !w.retry_in_flight && closed) {
      // Marked before sending, so the same problem is not retried automatically again if this
      // attempt fails. The return leaves the banner to a later frame.
      w.problem_seen = true;
      audio_settings::send_audio_configure(app);
      return;
    }
    // The usage statistics hear of the state the retry left, not of the one it mends.
    if (!w.retry_in_flight) report_audio_state(app, out);
  }
  // A machine without a sound card runs on the null driver: the banner says nothing is heard.
  if (!failed && !out.silent) return;
  w.problem_seen = true;
  if (w.banner_dismissed || audio.audio_open) return;
  const projects_ui::HomeState* home = app.view_states.find<projects_ui::HomeState>();
  const std::optional<std::size_t> listed =
      home && home->library ? std::optional<std::size_t>(home->library->size()) : std::nullopt;
  if (!home_allows_banner(projects_ui::home_state(app).show_home, listed)) return;
  // At most 720 wide, with 16 points free on each side of a narrow window: a frame of 1280 gives
  // 720 at x 280, one of 600 gives 568 at x 16.
  const float width = std::min(frame.width - 32.0f, 720.0f);
  const std::optional<std::string> action = no_sound_banner(frame.width * 0.5f - width * 0.5f, 58, width,
                                                            out.no_device, out.text, w.retry_in_flight);
  if (!action) return;
  if (*action == "settings") {
    audio.audio_open = true;
    request_device_lists(app);
  } else if (*action == "system") {
    (void)note_onboarding_step("system_sound_settings");
    open_system_sound_settings(false);
  } else if (*action == "hide") {
    (void)note_onboarding_step("dismissed");
    dismiss_no_sound_banner(w);
  } else if (*action == "retry") {
    (void)note_onboarding_step("audio_retry");
    audio_settings::send_audio_configure(app);
  }
}

}  // namespace app::app

namespace app::audio_settings {

// Reads a device report into a status. A non-empty output name counts as playing and makes an old
// retry error irrelevant. Otherwise the text is the retry's error, else the report's own, else a
// fixed one: the no-device text when "outputs" is missing or empty, the not-open text when it
// lists something. A report that is not an object leaves the default status.
app::AudioOutputStatus output_problem_text(const app::Json& report, const std::optional<std::string>& retry) {
  app::AudioOutputStatus p;
  if (!report.is_object()) return p;
  const app::Json& cur = app::current_of(report);
  if (auto out = cur.find("output");
      out != cur.end() && out->is_string() && !out->get_ref<const std::string&>().empty()) {
    p.state = app::AudioOutputStatus::State::playing;
    p.output = out->get<std::string>();
    // A rate past 32 bits is no rate at all; cutting it down would name a wrong one.
    if (auto r = cur.find("sample_rate");
        r != cur.end() && r->is_number_unsigned() && r->get<std::uint64_t>() <= UINT32_MAX)
      p.sample_rate = static_cast<std::uint32_t>(r->get<std::uint64_t>());
    // The null driver plays in time to no device: the program works, but nothing is heard.
    if (auto d = cur.find("driver"); d != cur.end() && d->is_string() && *d == "null") {
      p.silent = true;
      p.no_device = true;
      p.text = app::k_no_device_text;
    }
    return p;
  }
  p.state = app::AudioOutputStatus::State::problem;
  auto outs = report.find("outputs");
  p.no_device = outs == report.end() || !outs->is_array() || outs->empty();
  if (retry && !retry->empty())
    p.text = *retry;
  else if (auto e = cur.find("error"); e != cur.end() && e->is_string())
    p.text = e->get<std::string>();
  else
    p.text = p.no_device ? app::k_no_device_text : app::k_not_open_text;
  return p;
}

void send_audio_configure(app::App& app) {
  app::AudioWatch& w = app::audio_state(app).audio_watch;
  if (app::audio_override_active()) return;  // a screenshot's sample problem: nothing to retry
  // Taken only after the override check: set before that return, the flag would stay on with no
  // reply to reset it, and later retries would be blocked.
  if (app::take_audio_retry_flag(w)) return;
  app::send_command_threaded(app, "audio_configure", app::Json::object(), &on_retry_reply);
}

void on_retry_reply(app::App& app, const commands::CmdResult& result) {
  {
    // The braces release the usage lock before the calls below. A success clears the stored error,
    // which output_problem_text would otherwise keep preferring over the report's own.
    const auto held = app::lock_usage_state();
    app::UsageRunState& s = app::usage_state(held);
    if (!s.audio_override)
      s.audio_problem = result ? std::nullopt : std::optional<std::string>(result.error());
  }
  app::AudioWatch& w = app::audio_state(app).audio_watch;
  w.retry_in_flight = false;
  // A success lets a hidden banner show again for a later problem; a failed retry leaves it
  // hidden.
  if (result) w.banner_dismissed = false;
  app.shared_views.arrange.peaks.clear();
  app::audio_state(app).device_lists_requested = false;
  app::request_device_lists(app);
}

// Draws the buttons for testing or mending the output. Any state other than playing gets the retry
// button, so it also appears while the status is still unknown.
void audio_test_panel(const views::ViewIo& io, const app::AudioWatch& watch,
                      const app::AudioOutputStatus& status, bool microphone_privacy) {
  if (status.state == app::AudioOutputStatus::State::playing) {
    if (widgets::filled_button("Play test sound", false)) {
      (void)app::note_onboarding_step("test_sound");
      io.sink.send("audio_test_tone", app::Json::object());
    }
  } else if (widgets::filled_button(watch.retry_in_flight ? "Trying\u2026" : "Try again", false)) {
    (void)app::note_onboarding_step("audio_retry");
    io.requests.retry_audio_output();
  }
  ImGui::SameLine();
  if (widgets::filled_button("Sound settings\u2026", false)) {
    (void)app::note_onboarding_step("system_sound_settings");
    app::open_system_sound_settings(false);
  }
  if (!microphone_privacy) return;
  ImGui::SameLine();
  if (widgets::filled_button("Microphone privacy\u2026", false)) app::open_system_sound_settings(true);
}

}  // namespace app::audio_settings
