/*
 * Draws the assistant panel with ImGui and runs its requests and voice input from the frame loop.
 * talk_frame steps the talk key, the session's timers and the countdown to a voice request. draw
 * takes in results left in the shared chat state, sends a queued request and shows one of three
 * pages: settings, sign-in or conversation. The chat state is shared with running requests and
 * guarded by chat->mutex. Pages are laid out by hand from a running y, and the text routines
 * measure without drawing when given a null painter.
 */
#include "app/assistant/assistant_view.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <variant>

#include "app/app/transport_status.h"
#include "app/assistant/markdown_draw.h"
#include "app/views/dark_field.h"
#include "app/widgets/icons.h"
#include "app/widgets/widgets.h"
#include "engine/analytics/client.h"
#include "engine/analytics/event.h"
#include "engine/assistant/rating.h"
#include "engine/assistant/request.h"
#include "engine/assistant/snapshot.h"
#include "engine/assistant/step_text.h"
#include "engine/assistant/tool_results.h"
#include "engine/assistant/tools.h"
#include "engine/assistant/vela.h"
#include "engine/cloud/modes.h"
#include "engine/cloud/prices.h"
#include "engine/cloud/session.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/platform/launch.h"
#include "engine/speech/request_words.h"
#include "engine/speech/talk_session.h"
#include "engine/speech/talk_settings.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/key_codes.h"
#include "ui/actions/selection.h"

namespace app::assistant_ui {

namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;
using panels::Vec2;

constexpr theme::Color k_text = theme::k_text;
constexpr theme::Color k_muted = theme::k_text_dim;
constexpr theme::Color k_faint = theme::k_text_faint;
constexpr theme::Color k_field = theme::k_button_base;
constexpr theme::Color k_inset = theme::k_window;
constexpr theme::Color k_border = theme::k_divider;
constexpr theme::Color k_accent = theme::k_accent;
constexpr theme::Color k_on_accent = theme::rgb(20, 20, 20);
constexpr theme::Color k_error = theme::k_error;
constexpr theme::Color k_success = theme::rgb(88, 185, 138);

constexpr float k_header = 34;
constexpr float k_margin = 12;

// These two helpers take the panel's own Rect and colour types; outline moves the edges in by half
// a point so that a one-point line falls on whole pixels.
void fill(ImDrawList* p, const Rect& r, theme::Color c, float radius = 0) {
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), theme::packed(c), radius);
}
void outline(ImDrawList* p, const Rect& r, theme::Color c, float radius) {
  p->AddRect(ImVec2(r.left + 0.5f, r.top + 0.5f), ImVec2(r.right - 0.5f, r.bottom - 0.5f), theme::packed(c),
             radius);
}

// A wrapped text block painted at `y`; gives the y below it.
float text_block(ImDrawList* p, std::string_view text, theme::Color c, float x, float y, float width,
                 float size, theme::Face face = theme::Face::regular) {
  return y + pw::paint_wrapped_text(p, text, c, {x, y}, width, size, face);
}

// A pill button; enabled buttons in the accent, disabled ones faint on the field fill.
bool pill_button(ImDrawList* p, std::string_view id, const Rect& r, std::string_view label, bool enabled,
                 bool primary = true) {
  // The area is sensed even when the button is disabled, so hovering still registers; the click is
  // filtered out at the return.
  const widgets::Response resp = widgets::sense(id, r);
  const bool lit = enabled && primary;
  fill(p, r,
       lit ? (resp.hovered ? theme::rgb(240, 180, 90) : k_accent)
           : (resp.hovered && enabled ? k_border : k_field),
       r.height() * 0.5f);
  pw::paint_text(p, pw::k_center, label,
                 lit       ? k_on_accent
                 : enabled ? k_text
                           : k_faint,
                 {(r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f}, 11.5f);
  return enabled && resp.clicked;
}

// A one-line field at `r` over `text`; true when Return ended an edit.
bool line_field(std::string_view id, const Rect& r, std::string& text, std::string_view hint,
                bool secret = false) {
  // The field is placed at an absolute position because the panel does its own layout. The two
  // style variables and two colours pushed here must match the counts popped below.
  ImGui::SetCursorScreenPos(ImVec2(r.left, r.top));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::packed(k_inset));
  ImGui::PushStyleColor(ImGuiCol_Border, theme::packed(k_border));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4);
  ImGui::SetNextItemWidth(r.width());
  views::TextSizeScope size(11.5f);
  // The "##" prefix keeps the label out of the picture while it still gives the field its ImGui
  // identity, so ids must differ between fields shown together.
  const std::string label = "##" + std::string(id);
  const std::string hint_text(hint);
  const bool enter = ImGui::InputTextWithHint(
      label.c_str(), hint_text.c_str(), &text,
      ImGuiInputTextFlags_EnterReturnsTrue | (secret ? ImGuiInputTextFlags_Password : 0));
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  return enter;
}

bool valid_email(const std::string& email) {
  return email.find('@') != std::string::npos && email.find('.') != std::string::npos;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  // The view was narrowed from both ends, so text of nothing but white space comes out as an empty
  // string; callers use that as their test for "nothing typed". The cast to unsigned char above is
  // needed because isspace is undefined for negative values.
  return std::string(s);
}

assistant::Repaint repaint_of(const Services& services) { return services.repaint; }

}  // namespace

// Draws a level history as bars that run from the right edge, newest first, one every 3 points. A
// width of 150 gives 50 bars; where the history is shorter, the remaining bars read as level 0.
void level_bars(ImDrawList* p, const panels::Rect& r, const std::deque<float>& levels, theme::Color colour) {
  if (r.width() < 6) return;
  const int n = static_cast<int>(r.width() / 3);
  const float mid = (r.top + r.bottom) * 0.5f, room = r.height() * 0.5f - 2;
  for (int j = 0; j < n; ++j) {
    const std::size_t count = levels.size();
    const float level =
        static_cast<std::size_t>(j) < count ? levels[count - 1 - static_cast<std::size_t>(j)] : 0;
    const float x = r.right - 1 - 3 * static_cast<float>(j);
    // Half the bar's height, with a floor that leaves a small dot where there is no sound.
    const float half = std::max(level * room, 0.75f);
    // Bars fade with age, from full strength at the right to about 0.4 at the left: with 50 bars,
    // bar 25 gets 1 - 0.6 * 25 / 50 = 0.7. Levels under 0.03 take the faint colour and half of
    // that.
    const float a = 1 - 0.6f * static_cast<float>(j) / static_cast<float>(n);
    const bool quiet = level < 0.03f;
    const theme::Color c = quiet ? theme::k_text_faint : colour;
    const auto alpha = static_cast<std::uint8_t>(std::clamp((quiet ? a * 0.5f : a) * 255.0f, 0.0f, 255.0f));
    p->AddRectFilled(ImVec2(x - 0.9f, mid - half), ImVec2(x + 0.9f, mid + half),
                     theme::packed(theme::rgb(c.r, c.g, c.b, alpha)), 1);
  }
}

namespace {

// A use of the assistant for the usage statistics (nothing is sent unless the user shares them).
void count_use(tembrix_analytics::FeatureKind kind) {
  if (tembrix_analytics::Client* c = tembrix_analytics::global_client())
    c->track(tembrix_analytics::events::FeatureUsed{{kind, {}}, tembrix_analytics::Via::Ui});
}

// The talk record goes with the assistant's keys in every write.
void save_all(AssistantState& view, const Services& services) {
  // The live talk settings are kept in `voice`; they are turned back into JSON just before the
  // write, or a change made in the voice section would be lost. Without a host nothing is written.
  view.settings.settings.talk = speech::talk_settings_json(view.voice);
  if (services.host != nullptr) assistant::save_settings(*services.host, view.settings);
}

}  // namespace

// Saving follows the sign-out at once, so that the stored settings match the connection state left
// in memory.
void AssistantState::sign_out_now(const Services& services) {
  assistant::sign_out(settings, *chat);
  save_all(*this, services);
}

// Runs its body once, on the first drawn frame. Settings come from the given file when a run names
// one, else from the host; with neither, the defaults stay.
void AssistantState::load(const Services& services) {
  if (loaded) return;
  loaded = true;
  if (services.user_settings_file)
    settings = assistant::start_up(assistant::read_stored_settings_file(*services.user_settings_file),
                                   services.keychain_allowed, services.profile);
  else if (services.host != nullptr)
    settings = assistant::load_settings(*services.host, services.keychain_allowed, services.profile);
  if (!settings.profile_names.empty()) form.profile = settings.form_profile;
  // Has to follow the loading above, since the voice settings are a part of the settings just
  // read.
  voice = speech::talk_settings_from_json(settings.settings.talk);
  (void)assistant::start_model_check(settings.connection, settings.settings.config, chat,
                                     repaint_of(services));
}

// Starts one request. It returns without effect when the text is blank, there is no connection or
// engine, or a request is already running. The caller must not hold chat->mutex, which is taken
// here.
void AssistantState::send(const views::Snapshot& snapshot, const Services& services,
                          const std::string& words) {
  const std::string text = trimmed(words);
  // A scripted run sends too: it has a connection only with --assistant-profile.
  if (text.empty() || !settings.connection || !services.engine) return;
  {
    // The busy test and the adding of the user's line share one lock, so a refused request leaves
    // no line in the transcript.
    std::lock_guard lock(chat->mutex);
    if (chat->busy) return;
    assistant::ChatEntry user;
    user.kind = assistant::ChatEntry::Kind::user;
    user.text = text;
    chat->entries.push_back(std::move(user));
  }
  count_use(tembrix_analytics::FeatureKind::AssistantRequest);
  const auto& st = settings.settings;
  const assistant::RequestConfig rc =
      assistant::request_config(st.config, st.custom_model, st.available_models, text);
  // The selection goes into the text snapshot of the project, which is how words such as "this
  // clip" can be tied to something. The snapshot is taken now, so later edits are not in it.
  assistant::describe::Selection sel;
  sel.track = snapshot.selection.track;
  sel.clip = snapshot.selection.clip;
  if (snapshot.selection.device)
    sel.device = {{snapshot.selection.device->track, snapshot.selection.device->device}};
  const std::string snap =
      assistant::describe::project_snapshot(snapshot.project, sel, snapshot.transport.playing,
                                            snapshot.transport.recording, snapshot.transport.position);
  // The mode "mix1" takes its own path: it is labelled "VELA 1" in the transcript and started with
  // start_vela below.
  const bool vela = st.config.mode == "mix1";
  const std::string turn = assistant::begin_request(*chat, snap, text, vela ? "VELA 1" : rc.mode_label);
  // The stop flag is shared with the request and may still be set from the last one; it is cleared
  // before the new request starts, or that would see itself as stopped.
  stop->store(false, std::memory_order_release);
  // Built on the first request and reused for later ones, as a static; the table of commands is
  // read that one time.
  static const std::shared_ptr<const nlohmann::json> tools =
      assistant::tools_from_table(*services.engine->services().commands);
  assistant::Request r;
  r.config = rc.config;
  r.fallbacks = rc.fallbacks;
  r.request_text = text;
  r.credentials = *settings.connection;
  r.engine = services.engine;
  r.state = chat;
  r.stop = stop;
  r.tools = tools;
  r.repaint = services.repaint;
  // Called by the running request to ask for permission. It blocks its caller until an answer is
  // stored, so it must run on a thread other than the one that draws the buttons. The captured
  // shared pointers keep the slot and the flag alive after this function returns.
  r.confirm = [slot = confirm, stop = stop, repaint = services.repaint](const assistant::ConfirmAsk& ask) {
    std::unique_lock lock(slot->mutex);
    slot->ask = ask;
    // An answer left from an earlier question is dropped before waiting, or it would settle this
    // one unseen.
    slot->answer.reset();
    if (repaint) repaint();
    // Stop answers no, so a stopped request never hangs on a question.
    slot->changed.wait(lock,
                       [&] { return slot->answer.has_value() || stop->load(std::memory_order_acquire); });
    // No stored answer means the wait ended through the stop flag, and counts as a refusal. The
    // slot is then emptied so that the panel takes the question down.
    const bool yes = slot->answer.value_or(false);
    slot->ask.reset();
    slot->answer.reset();
    return yes;
  };
  // The request is moved into whichever runner is chosen, so `r` must not be used after this.
  if (vela)
    assistant::start_vela(std::move(r), text);
  else
    assistant::start_conversation(std::move(r));
}

// One frame of the panel. Loading and the results of sign-in and model checks come first, so the
// queued request and the pages below see the current connection.
void AssistantState::draw(const views::Snapshot& snapshot, views::CommandSink& sink, const Services& services,
                          const views::Area& area) {
  load(services);
  // A finished sign-in becomes the connection here, on the main thread.
  if (assistant::finish_account_sign_in(settings, code, *chat)) save_all(*this, services);
  bool checked = false;
  {
    // The new model list is copied under the lock, but the write to the settings store waits until
    // the lock is released, so a running request is not held up by it.
    std::lock_guard lock(chat->mutex);
    if (chat->available_models && chat->available_models != settings.settings.available_models) {
      settings.settings.available_models = chat->available_models;
      checked = true;
    }
  }
  // A model check's answer is kept with the settings.
  if (checked) save_all(*this, services);
  // A request from elsewhere, as the composer would send it.
  if (queued_request) {
    // The queued text is taken out before it is looked at, so it is handled once whatever the
    // outcome.
    const std::string text = trimmed(*queued_request);
    queued_request.reset();
    bool running = false;
    {
      std::lock_guard lock(chat->mutex);
      running = chat->busy;
    }
    if (text.empty() || running) {
      // A running request keeps the panel; the text is dropped as the composer's would be.
    } else if (!connected()) {
      // Without a connection the words are kept in the composer, ready to send after signing in.
      // With Advanced on the settings page opens; otherwise the sign-in screen shows.
      composer = text;
      open_settings = settings.advanced;
      sink.show_status(settings.advanced
                           ? "Connect the assistant first (Assistant \u2192 Settings)."
                           : "Sign in to your Tembrix account first, right in the assistant panel.",
                       true);
    } else {
      // The settings page is closed so that the transcript with the new request is in view.
      open_settings = false;
      send(snapshot, services, text);
    }
  }
  const Rect P = area.rect;
  ImDrawList* p = area.painter;
  fill(p, P, theme::k_panel);
  p->AddLine(ImVec2(P.left, P.top), ImVec2(P.left, P.bottom), theme::packed(theme::k_line));

  // Header: the title, whether it is connected, New and Settings.
  const float hy = P.top + k_header * 0.5f;
  fill(p, {P.left, P.top, P.right, P.top + k_header}, theme::k_bar);
  p->AddLine(ImVec2(P.left, P.top + k_header), ImVec2(P.right, P.top + k_header),
             theme::packed(theme::k_line));
  const Rect title =
      pw::paint_text(p, pw::k_left_center, "Assistant", theme::k_text, {P.left + 14, hy}, 13.5f);
  p->AddCircleFilled(ImVec2(title.right + 12, hy + 0.5f), 3,
                     theme::packed(connected() ? k_success : k_faint));
  pw::paint_text(p, pw::k_left_center, connected() ? "Ready" : "Not signed in", theme::k_text_dim,
                 {title.right + 20, hy + 0.5f}, 11);
  if (widgets::chip("asst_settings", {P.right - 66, hy - 10, P.right - 8, hy + 10}, "Settings", open_settings)
          .clicked)
    open_settings = !open_settings;
  // Taken once here and passed on to the conversation page, so its parts agree on whether a
  // request runs during this frame.
  bool busy = false;
  {
    std::lock_guard lock(chat->mutex);
    busy = chat->busy;
  }
  const widgets::Response fresh =
      widgets::chip("asst_new", {P.right - 110, hy - 10, P.right - 70, hy + 10}, "New", false);
  widgets::hover_text(fresh, "Start a new conversation");
  // The record is cleared only while no request runs, since a running one writes into the same
  // state. Both what is shown (entries) and what is carried to the next request (conversation) go.
  if (fresh.clicked && !busy) {
    std::lock_guard lock(chat->mutex);
    chat->entries.clear();
    chat->conversation = nlohmann::json::array();
    chat->last_turn_changes = 0;
    chat->request_cost_usd = 0;
    chat->steps = 0;
  }

  const Rect body{P.left + 1, P.top + k_header + 1, P.right, P.bottom};
  // Settings win over the other two pages, so they can be reached without a connection; that is
  // where an own key is entered.
  if (open_settings)
    settings_page(p, body, services);
  else if (!connected())
    connect_screen(p, body, services);
  else
    conversation(p, body, snapshot, sink, services, busy);
}

namespace {

std::string plural(std::uint64_t n, std::string_view word) {
  return fmt::format("{} {}{}", n, word, n == 1 ? "" : "s");
}

// A VELA 1 turn shows its number of steps and no cost; other modes show the estimated cost too.
std::string footer_text(const assistant::ChatEntry& e) {
  if (e.mode == "VELA 1") return fmt::format("VELA 1  \u00b7  {}", plural(e.calls, "step"));
  return fmt::format("{}  \u00b7  about {}  \u00b7  {}", e.mode, assistant::money_text(e.cost_usd),
                     plural(e.calls, "step"));
}

// Runs of more than three steps of one tool, none still running, fold into one line.
struct Group {
  std::size_t first = 0;
  std::size_t count = 0;
  std::size_t failed = 0;
};
// Gives one slot per row; each row of a folded run gets a copy of the same Group. Five finished
// steps of one tool in rows 2 to 6 give {2, 5, 0} in those five slots. Rows of other kinds, and
// runs of three or fewer, stay empty and are drawn singly.
std::vector<std::optional<Group>> step_groups(const std::vector<assistant::ChatEntry>& rows) {
  std::vector<std::optional<Group>> out(rows.size());
  for (std::size_t i = 0; i < rows.size();) {
    if (rows[i].kind != assistant::ChatEntry::Kind::step) {
      ++i;
      continue;
    }
    // Scans to the end of the run of steps with the same tool name. A step still running keeps the
    // run unfolded, so its progress stays visible.
    std::size_t j = i;
    bool running = false;
    Group g{i, 0, 0};
    while (j < rows.size() && rows[j].kind == assistant::ChatEntry::Kind::step &&
           rows[j].step.name == rows[i].step.name) {
      running = running || rows[j].step.state == assistant::ToolStep::State::running;
      if (rows[j].step.state == assistant::ToolStep::State::failed) ++g.failed;
      ++j;
    }
    g.count = j - i;
    if (g.count > 3 && !running)
      for (std::size_t k = i; k < j; ++k) out[k] = g;
    // Goes on after the run, so each row is visited by one scan.
    i = j;
  }
  return out;
}

// Rating posts go out on a worker and are forgotten: a failed one is dropped.
void send_rating(const std::optional<::cloud::Stored>& credentials, nlohmann::json post) {
  // The thread owns copies of the credentials and the post, because it is detached and may outlive
  // the panel's state.
  std::thread([credentials, post = std::move(post)] {
    (void)::cloud::rate_post(credentials, post);
  }).detach();
}

}  // namespace

// Keeps the time of the notice as well; talk_timers compares it with the current frame to take the
// notice down.
void AssistantState::notice(std::string text, bool error, double now) {
  voice_message = std::move(text);
  voice_message_error = error;
  voice_message_at = now;
}

// Drops the running session without a result, if there is one, and resets what belongs to it. The
// composer, the pending send and the level history are left alone.
void AssistantState::abandon_talk() {
  if (talk) talk->cancel();
  talk.reset();
  talk_finishing = false;
  finish_at.reset();
  heard.clear();
}

void AssistantState::finish_talk(const std::string& text, double now, bool busy) {
  abandon_talk();
  pending.reset();
  const std::string request = speech::normalize_request(text);
  if (request.empty()) {
    notice("Didn't catch that.", false, now);
    return;
  }
  count_use(tembrix_analytics::FeatureKind::TalkUsed);
  // Spoken words are added to what is already typed: "mute the" and "second verse" become "mute
  // the second verse".
  const std::string before = trimmed(composer);
  composer = before.empty() ? request : composer + " " + request;
  // With a request running, or with automatic sending off, the text waits in the composer with the
  // cursor in it.
  if (busy || !voice.auto_send) {
    focus_composer = true;
    return;
  }
  // The text is kept beside the due time so that voice_frame can tell whether the composer was
  // edited during the countdown.
  pending = PendingSend{composer, now, now + speech::auto_send_delay(voice)};
}

// Ends whatever voice activity there was before and begins a new session. by_key decides how it
// ends later: by letting go of the key, or by a click or a pause.
void AssistantState::start_talk(const Services& services, double now, bool by_key,
                                std::vector<std::string> words) {
  pending.reset();
  voice_message.reset();
  abandon_talk();
  // A microphone source supplied by the services takes the place of the real one.
  std::unique_ptr<speech::Source> source = services.microphone ? services.microphone(voice.mic, voice.channel)
                                                               : speech::microphone(voice.mic, voice.channel);
  talk = speech::TalkSession::start(std::move(source), services.repaint, std::move(words));
  talk_started = now;
  talk_finishing = false;
  talk_by_key = by_key;
  heard.clear();
  // Counted as voice at the start, so the pause is measured from here until something is heard.
  last_voice = now;
  levels.clear();
  level_peak = 0;
  level_blocks = 0;
}

// Handles one frame of the talk key and returns true when a session started. A session that the
// key started is "held" until it ends, and letting go of the key schedules its finish.
bool AssistantState::talk_key_step(const Services& services, double now, bool key_down, bool key_pressed,
                                   bool text_focus, bool function_key, const model::Project* project) {
  const bool held = talk != nullptr && talk_by_key;
  // While a text field has the keyboard, a key that types is left to the field; function keys type
  // nothing and work there too.
  const bool accepted = function_key || held || !text_focus;
  bool started = false;
  // Needs a fresh press, with the key up on the frame before, so holding it down does not start a
  // second session.
  if (accepted && key_pressed && !talk_key_down && !held) {
    // A waiting auto-send gives way; its text leaves the composer unless it was edited.
    if (pending && composer == pending->text) composer.clear();
    pending.reset();
    start_talk(services, now, true, speech::contextual_words(project));
    started = true;
  }
  // Let go: the audio runs a quarter second longer so the last word is not cut.
  if (held && !key_down && !talk_finishing && !finish_at) finish_at = now + 0.25;
  talk_key_down = key_down;
  return started;
}

// Moves the voice session on by one frame: levels, heard words, its end and its time limits. The
// checks run from the most final state to the least, and several return early so that one frame
// takes one step.
void AssistantState::talk_timers(double now, bool busy) {
  if (!talk) {
    // Notices go after 5 s, errors after 20 s, while no request runs.
    if (voice_message && !pending && now - voice_message_at > (voice_message_error ? 20.0 : 5.0))
      voice_message.reset();
    return;
  }
  const speech::TalkState st = talk->state();
  // A changed count means new audio was measured; without the test the same block would be judged
  // again on later frames.
  if (st.level_count != level_blocks) {
    level_blocks = st.level_count;
    // -54 dBFS reads 0 and -6 dBFS reads 1.
    const double db = 20 * std::log10(std::max(static_cast<double>(st.level), 0.000001));
    const float level = static_cast<float>(std::clamp((db + 54) / 48, 0.0, 1.0));
    level_peak = std::max(level_peak, level);
    // 0.42 on this scale is about -34 dBFS; louder sound counts as speech and puts off the end by
    // pause.
    if (!talk_finishing && level > 0.42f) last_voice = now;
  }
  if (!st.partial.empty() && st.partial != heard) {
    heard = st.partial;
    if (!talk_finishing) last_voice = now;
  }
  // The bars advance about every 45 ms whatever the frame rate, with the loudest level since the
  // last step. Halving the peak lets it fall gradually, and 96 entries hold a little over 4
  // seconds.
  if (now - last_push > 0.045) {
    last_push = now;
    levels.push_back(level_peak);
    level_peak *= 0.5f;
    while (levels.size() > 96) levels.pop_front();
  }
  if (st.done) {
    if (st.error && !trimmed(heard).empty())
      finish_talk(heard, now, busy);  // the words heard before the failure still count
    else if (st.error) {
      abandon_talk();
      notice("Voice requests are unavailable: " + *st.error, true, now);
    } else {
      finish_talk(st.final_text.value_or(""), now, busy);
    }
    return;
  }
  // The extra quarter second has passed: the session is told to finish, and from now on the wait
  // is for its final text.
  if (finish_at && now >= *finish_at) {
    finish_at.reset();
    talk->finish();
    talk_finishing = true;
    finishing_since = now;
    return;
  }
  if (talk_finishing) {
    // A final text that never comes: what was heard is the request.
    if (now - finishing_since > 3.0) finish_talk(heard, now, busy);
    return;
  }
  // An end is already scheduled, so the limits below must not move it further out.
  if (finish_at) return;
  const double listening = now - talk_started;
  // The one-minute limit holds for sessions started by key and by click; the pause rules below are
  // for clicks alone, since a held key says by itself when the user is done.
  if (listening > 60) {
    finish_at = now + 0.25;
  } else if (!talk_by_key) {
    // A click-started request ends by itself: after a pause that follows words, or when
    // nothing was heard at all.
    if (!heard.empty() && now - last_voice > 1.6) {
      finish_at = now + 0.25;
    } else if (heard.empty() && listening > 8) {
      abandon_talk();
      notice("Didn't hear anything. Check the talk microphone in Assistant \u2192 Settings.", false, now);
    }
  }
}

// Runs the voice side for one frame, also when the panel is not drawn. The timers come first, as
// they can end a session and set the pending send that is handled below.
void AssistantState::voice_frame(const views::Snapshot& snapshot, const Services& services, bool busy) {
  const double now = snapshot.frame_time;
  talk_timers(now, busy);
  if (talk && ImGui::IsKeyPressed(::app::shell::key_codes::k_escape, false)) {
    abandon_talk();
    notice("Cancelled.", false, now);
  }
  if (pending) {
    // An edited composer, or a request that began meanwhile, calls off the automatic send and
    // leaves the text where it is.
    if (composer != pending->text || busy) {
      pending.reset();
    } else if (ImGui::IsKeyPressed(::app::shell::key_codes::k_escape, false)) {
      pending.reset();
      focus_composer = true;
    } else if (now >= pending->due) {
      pending.reset();
      // The composer is emptied as its text is handed over, as with the Send button.
      send(snapshot, services, std::exchange(composer, std::string()));
    } else if (services.repaint) {
      services.repaint();  // the countdown moves
    }
  }
  // The window sleeps while idle, so a running session has to ask for the next frame itself;
  // without it the bars and the timers would stand still.
  if (talk && services.repaint) services.repaint();
}

// Shows one of four things: a notice, the countdown, the finishing line or the listening box. It
// is called twice per frame, first with measure set to learn the height and later to paint, so
// both ways must return the same height. The bottom edge is fixed and the row grows upwards.
float AssistantState::voice_row(ImDrawList* p, float x, float bottom, float width, double now, bool measure) {
  if (!talk && !pending) {
    if (!voice_message) return 0;
    const float h = 18;
    if (!measure)
      pw::paint_text(p, pw::k_left_top, *voice_message, voice_message_error ? k_error : k_muted,
                     {x, bottom - h}, 11);
    return h + 5;
  }
  const float inner = width - 20;
  if (pending) {
    // The box is 38 points tall and the result is 44, which includes the 6-point gap to what lies
    // above.
    const float h = 16 + 3 + 3 + 16;
    if (measure) return h + 6;
    const Rect frame{x, bottom - h, x + width, bottom};
    fill(p, frame, k_inset, 5);
    outline(p, frame, k_border, 5);
    const float top = frame.top + 8;
    const double remaining = std::max(pending->due - now, 0.0);
    // The part of the wait still left, from 1 down to 0. The 0.05 keeps the division sound when
    // the delay is zero or very short.
    const double fraction =
        std::clamp((pending->due - now) / std::max(pending->due - pending->started, 0.05), 0.0, 1.0);
    widgets::paint_mic_icon(p, k_muted, {x + 16, top + 8}, 1);
    pw::paint_text(p, pw::k_left_center, fmt::format("Sending in {:.1f} s", remaining), k_text,
                   {x + 30, top + 8}, 11.5f);
    pw::paint_text(p, pw::k_right_center, "Esc to keep editing", k_faint, {x + width - 10, top + 8}, 10);
    const Rect bar{x + 10, top + 19, x + 10 + inner, top + 22};
    fill(p, bar, k_field);
    fill(p, {bar.left, bar.top, bar.left + static_cast<float>(fraction) * inner, bar.bottom}, k_accent);
    return h + 6;
  }
  const speech::TalkState st = talk->state();
  if (talk_finishing) {
    const float h = 34;
    if (measure) return h + 6;
    const Rect frame{x, bottom - h, x + width, bottom};
    fill(p, frame, k_inset, 5);
    outline(p, frame, k_border, 5);
    pw::paint_text(p, pw::k_left_center, st.partial.empty() ? "Finishing\u2026" : st.partial, k_muted,
                   {x + 10, frame.top + h / 2}, 12.5f);
    return h + 6;
  }
  const std::string shown = st.partial.empty() ? "Say it how you'd say it in the room." : st.partial;
  // Text of unknown length sets the height of this box, so it is measured before the frame can be
  // placed. The size chosen here must equal the one used for painting below.
  const float text_h =
      pw::paint_wrapped_text(nullptr, shown, k_text, {}, inner, st.partial.empty() ? 12.5f : 13);
  const float h = 8 + 22 + 3 + text_h + 2 + 14 + 8;
  if (measure) return h + 6;
  const Rect frame{x, bottom - h, x + width, bottom};
  fill(p, frame, k_inset, 5);
  outline(p, frame, k_border, 5);
  const float top = frame.top + 8, left = x + 10;
  // A slow pulse behind the microphone: the sine term moves between 0.55 and 1, which gives an
  // alpha from about 0.15 to 0.22.
  const float alpha = static_cast<float>(((std::sin(5 * now) * 0.5 + 0.5) * 0.45 + 0.55) * 0.16 + 0.06);
  p->AddCircleFilled(ImVec2(left + 9, top + 11), 9,
                     theme::packed(theme::rgb(227, 165, 69, static_cast<std::uint8_t>(alpha * 255))));
  widgets::paint_mic_icon(p, k_accent, {left + 9, top + 11}, 1);
  const Rect label = pw::caps(p, pw::k_left_center, "LISTENING", k_accent, {left + 26, top + 11});
  // Whole seconds shown as minutes and seconds: 75 gives "1:15".
  const int elapsed = static_cast<int>(std::max(now - talk_started, 0.0));
  const Rect clock =
      pw::paint_text(p, pw::k_right_center, fmt::format("{}:{:02}", elapsed / 60, elapsed % 60), k_muted,
                     {x + width - 10, top + 11}, 10);
  // The bars get the room left between the caption and the clock; level_bars draws nothing when
  // that is under 6 points.
  level_bars(p, {label.right + 12, top + 2, clock.left - 10, top + 20}, levels, k_accent);
  float y = top + 22 + 3;
  y += pw::paint_wrapped_text(p, shown, st.partial.empty() ? k_faint : k_text, {left, y}, inner,
                              st.partial.empty() ? 12.5f : 13);
  const auto key = speech::talk_key_choice_label(voice);
  const std::string hint = talk_by_key && key
                               ? fmt::format("Let go of {} when you're done  \u00b7  Esc cancels", *key)
                               : std::string("Click the mic or pause when you're done  \u00b7  Esc cancels");
  pw::paint_text(p, pw::k_left_top, hint, k_faint, {left, y + 2}, 10);
  return h + 6;
}

// Where the composer's parts go, worked out from the panel's bottom up: the editor frame, the
// voice row over it, the chips, the changes of the last turn and a step's question.
struct AssistantState::ChatLayout {
  float x = 0, width = 0;
  float editor_h = 78;
  float composer_top = 0, voice_bottom = 0, voice_h = 0;
  std::vector<Rect> chip_rects;
  float changes_y = 0, ask_y = 0;
};

namespace {

// The suggestion chips: by the selected clip's kind, else the selected track, then two of
// every project.
std::vector<std::string> chip_texts(const views::Snapshot& snapshot) {
  std::vector<std::string> chips;
  if (snapshot.selection.clip) {
    // When the selected clip is not found in the project, only the two general suggestions below
    // are offered; the selected track is not tried instead.
    if (auto found = app::find_clip(snapshot.project, *snapshot.selection.clip)) {
      if (found->second->kind == model::ClipKind::midi)
        chips = {"tighten this up, keep the feel", "even out the velocities"};
      else
        chips = {"clean this up and tighten it", "tune it, keep it natural"};
    }
  } else if (snapshot.selection.track) {
    chips = {"Check the selected track's level and tone"};
  }
  chips.push_back("rough mix");
  chips.push_back("master it for spotify");
  return chips;
}

// What the transcript's rows read: the column, the list's box, the rows with the step runs
// they fold into, and the frame's snapshot.
struct TranscriptFrame {
  float x = 0, width = 0;
  Rect list;
  const std::vector<assistant::ChatEntry>& rows;
  const std::vector<std::optional<Group>>& groups;
  const views::Snapshot& snapshot;
};

// A finished turn's record: Good and Not right, and the note under a rated reply.
float rated_reply(AssistantState& view, ImDrawList* painter, std::size_t i, float y,
                  const TranscriptFrame& frame) {
  const float x = frame.x, width = frame.width;
  const Rect& list = frame.list;
  const std::shared_ptr<assistant::ChatState>& chat = view.chat;
  const assistant::Startup& settings = view.settings;
  const assistant::ChatEntry& e = frame.rows[i];
  using Rating = assistant::TurnRecord::Rating;
  // Read before the chips are handled, so the height returned matches the measuring pass even on
  // the frame in which a rating is clicked.
  const bool rated = e.record.rating != Rating::unset;
  if (painter != nullptr) {
    // The rows are seen as const through the frame; the record is fetched again from the chat
    // state because the chips and the note field write to it.
    auto& record = chat->entries[i].record;
    const char* tip =
        ". Sends this request, the reply and the steps it ran to Tembrix, to make the assistant "
        "better. "
        "No audio and no project files.";
    const widgets::Response good = widgets::chip(fmt::format("asst_good{}", i), {x, y, x + 50, y + 18},
                                                 "Good", record.rating == Rating::up);
    widgets::hover_text(good, std::string("Good") + tip);
    const widgets::Response bad = widgets::chip(fmt::format("asst_bad{}", i), {x + 56, y, x + 136, y + 18},
                                                "Not right", record.rating == Rating::down);
    widgets::hover_text(bad, std::string("Not right") + tip);
    // At most one post leaves per frame; a note sent in the same frame would take the place of the
    // rating's post.
    std::optional<nlohmann::json> post;
    if (good.clicked) post = assistant::rate_turn(record, Rating::up);
    if (bad.clicked) post = assistant::rate_turn(record, Rating::down);
    if (!rated)
      pw::paint_text(painter, pw::k_left_center, "shares this request with Tembrix", k_faint,
                     {x + 144, y + 9}, 9);
    else if (record.sent)
      pw::paint_text(painter, pw::k_left_center, "Thanks, sent.", k_faint, {x + 144, y + 9}, 9.5f);
    // The note under a rated reply; its field only while wholly in the transcript's view.
    if (rated) {
      const float ny = y + 24;
      const Rect box{x, ny, x + width - 56, ny + 24};
      bool send_it = false;
      if (box.top >= list.top && box.bottom <= list.bottom)
        send_it =
            line_field(fmt::format("asst_note{}", i), box, record.note,
                       record.rating == Rating::up ? "What worked? (optional)" : "What was off? (optional)");
      // The button stands first in the expression so that it is drawn even when Return in the
      // field has already asked to send.
      send_it = pill_button(painter, fmt::format("asst_note_send{}", i),
                            {x + width - 50, ny + 2, x + width, ny + 22}, "Send", true, false) ||
                send_it;
      if (send_it)
        if (auto sent = assistant::send_note(record)) post = std::move(sent);
    }
    if (post) send_rating(settings.connection, std::move(*post));
  }
  // 28 points for the chips and, under a rated reply, 30 more for the note: 58 in all.
  y += 18 + 10 + (rated ? 30 : 0);
  return y;
}

float working_row(AssistantState& view, ImDrawList* painter, float y, const TranscriptFrame& frame) {
  const float x = frame.x, width = frame.width;
  const std::vector<assistant::ChatEntry>& rows = frame.rows;
  const std::shared_ptr<assistant::ChatState>& chat = view.chat;
  const views::Snapshot& snapshot = frame.snapshot;
  // The working row while a request runs (a running step shows its own).
  if (chat->busy && !(!rows.empty() && rows.back().kind == assistant::ChatEntry::Kind::step &&
                      rows.back().step.state == assistant::ToolStep::State::running)) {
    if (painter != nullptr) {
      const float t = static_cast<float>(snapshot.frame_time);
      for (int k = 0; k < 3; ++k) {
        // The three dots share one wave, each a step behind the one before it, with alpha moving
        // between 0.35 and 1.
        const float a = 0.35f + 0.65f * (0.5f + 0.5f * std::sin(t * 6 - static_cast<float>(k)));
        painter->AddCircleFilled(ImVec2(x + 3 + static_cast<float>(k) * 7, y + 8), 2.5f,
                                 theme::packed(theme::rgb(227, 165, 69, static_cast<std::uint8_t>(a * 255))));
      }
      pw::paint_text(painter, pw::k_left_top, (chat->status.empty() ? "Thinking" : chat->status) + "\u2026",
                     k_muted, {x + 26, y + 1}, 11);
    }
    y += 18;
    // Shown once the running request has a cost above zero, so the row grows by one line at that
    // point.
    if (chat->request_cost_usd > 0) {
      y = text_block(painter, "about " + assistant::money_text(chat->request_cost_usd) + " so far", k_faint,
                     x, y, width, 9.5f);
    }
  }
  return y;
}

// The transcript's rows from `y` down, drawn by `painter`, only measured when it is null; the
// chat lock is held. Gives the bottom.
float transcript_rows(AssistantState& view, ImDrawList* painter, float y, const TranscriptFrame& frame) {
  const float x = frame.x, width = frame.width;
  const std::vector<assistant::ChatEntry>& rows = frame.rows;
  const auto& groups = frame.groups;
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // Whether a folded run is open is remembered in ImGui's own storage under the index of its first
  // row, closed at first. Rows added at the end do not change that index, so an opened run stays
  // open.
  auto open_of = [&](std::size_t first) -> bool& {
    return *storage->GetBoolRef(ImGui::GetID(fmt::format("assistant-run{}", first).c_str()), false);
  };
  y += 10;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const assistant::ChatEntry& e = rows[i];
    if (groups[i]) {
      const Group& g = *groups[i];
      bool& open = open_of(g.first);
      if (i == g.first) {
        // The first row of a run also draws the line that stands for the whole of it; the line
        // turns to the error colour when one step failed.
        const std::string label =
            assistant::describe::step_run_label(e.step.describe_run, e.step.description, g.count, g.failed);
        const std::string line = (open ? "\u25be " : "\u25b8 ") + label;
        const float h =
            pw::paint_wrapped_text(nullptr, line, g.failed > 0 ? k_error : k_muted, {}, width, 11.5f);
        if (painter != nullptr) {
          pw::paint_wrapped_text(painter, line, g.failed > 0 ? k_error : k_muted, {x, y}, width, 11.5f);
          if (widgets::sense(fmt::format("asst_run{}", g.first), {x, y, x + width, y + h}).clicked)
            open = !open;
        }
        y += h + 4;
      }
      // The steps of a closed run take no space; those of an open one go on to be drawn like
      // single steps.
      if (!open) continue;
    }
    switch (e.kind) {
      case assistant::ChatEntry::Kind::user: {
        // Measured first in both passes, because the filled box has to be painted under the text
        // and needs its height.
        const float h = pw::paint_wrapped_text(nullptr, e.text, k_text, {}, width - 20, 12.5f);
        if (painter != nullptr) {
          fill(painter, {x, y, x + width, y + h + 14}, k_field, 6);
          pw::paint_wrapped_text(painter, e.text, k_text, {x + 10, y + 7}, width - 20, 12.5f);
        }
        y += h + 14 + 8;
        break;
      }
      case assistant::ChatEntry::Kind::text:
        y += 2;
        y += draw_markdown(painter, e.text, {x, y}, width, k_text, 12.5f);
        y += 4 + 6;
        break;
      case assistant::ChatEntry::Kind::step: {
        const auto state = e.step.state;
        const theme::Color mark = state == assistant::ToolStep::State::done     ? k_success
                                  : state == assistant::ToolStep::State::failed ? k_error
                                                                                : k_accent;
        const std::string line = e.step.description.empty() ? e.step.name : e.step.description;
        const float h = pw::paint_wrapped_text(nullptr, line, k_text, {}, width - 14, 11.5f);
        if (painter != nullptr) {
          painter->AddCircleFilled(ImVec2(x + 4, y + 8), 3, theme::packed(mark));
          pw::paint_wrapped_text(painter, line, k_text, {x + 14, y}, width - 14, 11.5f);
        }
        y += h;
        // A failed step shows its result, where the reason is; other steps show their summary.
        // More than 160 bytes are cut short with an ellipsis.
        std::string under = state == assistant::ToolStep::State::failed ? e.step.result : e.step.summary;
        if (!under.empty()) {
          if (under.size() > 160) under = std::string(assistant::utf8_prefix(under, 160)) + "\u2026";
          const theme::Color c = state == assistant::ToolStep::State::failed ? k_error : k_muted;
          const float hh = pw::paint_wrapped_text(nullptr, under, c, {}, width - 14, 10.5f);
          if (painter != nullptr) pw::paint_wrapped_text(painter, under, c, {x + 14, y}, width - 14, 10.5f);
          y += hh;
        }
        y += 5;
        break;
      }
      case assistant::ChatEntry::Kind::notice:
        y = text_block(painter, e.text, e.error ? k_error : k_muted, x, y, width, 11.5f) + 6;
        break;
      case assistant::ChatEntry::Kind::footer:
        y = text_block(painter, footer_text(e), k_faint, x, y, width, 9.5f) + 4;
        break;
      case assistant::ChatEntry::Kind::record:
        y = rated_reply(view, painter, i, y, frame);
        break;
    }
  }
  y = working_row(view, painter, y, frame);
  return y + 10;
}

}  // namespace

// The composer from the bottom up: editor frame, chips, changes of the last turn, question.
void AssistantState::chat_layout(ImDrawList* p, ChatLayout& layout, const Rect& body, double now, bool busy,
                                 const std::vector<std::string>& chips, std::uint64_t changes,
                                 const std::optional<assistant::ConfirmAsk>& ask) {
  const float x = layout.x, width = layout.width, editor_h = layout.editor_h;
  float& composer_top = layout.composer_top;
  composer_top = body.bottom - 10 - editor_h;
  layout.voice_bottom = composer_top - 6;
  const float voice_bottom = layout.voice_bottom;
  layout.voice_h = voice_row(p, x, voice_bottom, width, now, true);
  const float voice_h = layout.voice_h;
  composer_top -= voice_h;
  std::vector<Rect>& chip_rects = layout.chip_rects;
  if (!busy) {
    float cx = x, cy = composer_top - 6 - 20;
    std::vector<std::pair<float, float>> placed;
    for (const std::string& c : chips) {
      const float w = pw::text_width(c, 11) + 18;
      // A chip that does not fit begins a new row above. The test for cx > x lets a chip wider
      // than the column stay at the start of its row instead of leaving an empty row.
      if (cx > x && cx + w > x + width) {
        cx = x;
        cy -= 25;
      }
      placed.emplace_back(cx, w);
      chip_rects.push_back({cx, cy, cx + w, cy + 20});
      cx += w + 5;
    }
    // Rows were placed upwards from the last; put them back in reading order.
    const float top = chip_rects.empty() ? composer_top : chip_rects.back().top;
    const float rows_h = composer_top - 6 - top;
    // Mirrors the rows. With two rows at 474 and 449 the top is 449: the first row, 0 from the
    // bottom, moves to 449, and the second, 25 from the bottom, moves to 474.
    for (Rect& r : chip_rects) {
      const float from_bottom = (composer_top - 6) - r.bottom;
      r.top = top + from_bottom;
      r.bottom = r.top + 20;
    }
    composer_top = top - 6;
    (void)rows_h;
  }
  if (changes > 0 && !busy) {
    composer_top -= 24;
    layout.changes_y = composer_top;
  }
  if (ask) {
    const float h =
        pw::paint_wrapped_text(nullptr, "Allow this step? " + ask->description, k_text, {}, width, 11.5f);
    // Room for the text, a gap of 6, buttons of 22 and another 6 below them; conversation draws
    // the question with the same numbers.
    composer_top -= h + 34;
    layout.ask_y = composer_top;
  }
}

// The editor and the controls row in one inset frame: the mode, the talk button, Send or Stop.
void AssistantState::composer_box(ImDrawList* p, const ChatLayout& layout, const Rect& body,
                                  const views::Snapshot& snapshot, const Services& services, bool busy,
                                  std::optional<std::string>& send_slot) {
  const float x = layout.x, width = layout.width, editor_h = layout.editor_h;
  const double now = snapshot.frame_time;
  const Rect frame{x, body.bottom - 10 - editor_h, x + width, body.bottom - 10};
  fill(p, frame, k_inset, 5);
  outline(p, frame, k_border, 5);
  ImGui::SetCursorScreenPos(ImVec2(frame.left + 4, frame.top + 4));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::packed(k_inset));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  // Focus goes to the next widget submitted, so this must stay directly before the editor. The
  // flag is cleared to leave the cursor alone on later frames.
  if (focus_composer) {
    ImGui::SetKeyboardFocusHere();
    focus_composer = false;
  }
  {
    views::TextSizeScope size(12.5f);
    const bool enter = ImGui::InputTextMultiline(
        "##asst_composer", &composer, ImVec2(frame.width() - 8, editor_h - 32),
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CtrlEnterForNewLine);
    if (composer.empty())
      pw::paint_text(p, pw::k_left_top, "Say it how you'd say it: \"100 on the drums\", \"tighten this up\"",
                     k_faint, {frame.left + 8, frame.top + 7}, 12);
    // While a request runs, Return leaves the text in the composer instead of losing it to a send
    // that would be refused.
    if (enter && !busy) send_slot = std::exchange(composer, std::string());
  }
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  const float row_y = frame.bottom - 24;
  const auto& config = settings.settings.config;
  const std::string mode = !settings.advanced ? "VELA 1" : std::string(::cloud::mode(config.mode).label);
  const Rect mode_rect =
      pw::paint_text(p, pw::k_left_center, mode, k_muted, {frame.left + 8, row_y + 10}, 10.5f);
  const Rect hint =
      pw::paint_text(p, pw::k_left_center, "Return to send", k_faint, {mode_rect.right + 12, row_y + 10}, 10);
  widgets::hover_text(widgets::sense("asst_send_hint", hint), "Ctrl-Return for a new line");
  const Rect mic{frame.right - 100, row_y, frame.right - 74, row_y + 20};
  {
    const bool active = talk != nullptr;
    const widgets::Response r = widgets::sense("asst_talk", mic);
    fill(p, mic, active ? k_accent : (r.hovered ? k_border : k_field), 10);
    widgets::paint_mic_icon(p, active ? k_on_accent : k_text,
                            {(mic.left + mic.right) * 0.5f, (mic.top + mic.bottom) * 0.5f}, 1);
    const auto key = speech::talk_key_choice_label(voice);
    widgets::hover_text(r, active ? std::string("Click when you're done talking")
                           : key
                               ? fmt::format("Talk: click here, or hold {} anywhere outside a text box", *key)
                               : std::string("Talk: click, say the request, click again"));
    // The first click starts listening and the second schedules the end; further clicks during the
    // finish are ignored, as the end is already under way.
    if (r.clicked) {
      if (!talk) {
        start_talk(services, now, false, speech::contextual_words(&snapshot.project));
      } else if (!talk_finishing && !finish_at) {
        finish_at = now + 0.25;  // the last word is not cut
      }
    }
  }
  const Rect button{frame.right - 66, row_y, frame.right - 6, row_y + 20};
  if (busy) {
    const bool stopping = stop->load(std::memory_order_acquire);
    if (pill_button(p, "asst_stop", button, stopping ? "Stopping" : "Stop", !stopping, false)) {
      stop->store(true, std::memory_order_release);
      chat->status = "Stopping";  // under the chat lock, held through the composer
      confirm->changed.notify_all();
    }
  } else if (pill_button(p, "asst_send", button, "Send", !trimmed(composer).empty())) {
    send_slot = std::exchange(composer, std::string());
  }
}

// Lays out the page, then draws it. Short locks copy what the layout needs; from the transcript
// on, chat->mutex is held to the end because the rows are read in place.
void AssistantState::conversation(ImDrawList* p, const Rect& body, const views::Snapshot& snapshot,
                                  views::CommandSink& sink, const Services& services, bool busy) {
  const float x = body.left + k_margin, width = body.width() - 2 * k_margin;
  std::uint64_t changes = 0;
  {
    std::lock_guard lock(chat->mutex);
    changes = chat->last_turn_changes;
  }
  std::optional<assistant::ConfirmAsk> ask;
  {
    std::lock_guard lock(confirm->mutex);
    ask = confirm->ask;
  }
  const std::vector<std::string> chips = chip_texts(snapshot);

  const double now = snapshot.frame_time;
  ChatLayout layout;
  layout.x = x;
  layout.width = width;
  chat_layout(p, layout, body, now, busy, chips, changes, ask);
  const float composer_top = layout.composer_top, voice_bottom = layout.voice_bottom,
              voice_h = layout.voice_h;
  const float changes_y = layout.changes_y, ask_y = layout.ask_y;
  const std::vector<Rect>& chip_rects = layout.chip_rects;

  // The transcript, newest at the bottom; the wheel scrolls back.
  const Rect list{body.left, body.top, body.right, composer_top - 4};
  std::lock_guard lock(chat->mutex);
  const auto& rows = chat->entries;
  const auto groups = step_groups(rows);
  const TranscriptFrame shown{x, width, list, rows, groups, snapshot};
  // Measured with no painter, then drawn from the same data. With rows of 900 in a list of 600 the
  // overflow is 300: scroll_back 0 starts 300 above the list and shows the end, 300 shows the
  // beginning. Shorter transcripts start at the top.
  const float total = transcript_rows(*this, nullptr, 0, shown);
  const float overflow = std::max(0.0f, total - list.height());
  if (ImGui::IsMouseHoveringRect(ImVec2(list.left, list.top), ImVec2(list.right, list.bottom)))
    scroll_back = std::clamp(scroll_back + ImGui::GetIO().MouseWheel * 40, 0.0f, overflow);
  // Applied even when the mouse is elsewhere, since the overflow can shrink as the panel or the
  // rows change.
  scroll_back = std::min(scroll_back, overflow);
  p->PushClipRect(ImVec2(list.left, list.top), ImVec2(list.right, list.bottom), true);
  transcript_rows(*this, p, list.top - overflow + scroll_back, shown);
  p->PopClipRect();

  if (voice_h > 0) voice_row(p, x, voice_bottom, width, now, false);

  // The question of a step that touches files outside the project.
  if (ask) {
    float y = text_block(p, "Allow this step? " + ask->description, k_text, x, ask_y, width, 11.5f) + 6;
    const bool yes = pill_button(p, "asst_allow", {x, y, x + 70, y + 22}, "Allow", true);
    const bool no = pill_button(p, "asst_deny", {x + 78, y, x + 178, y + 22}, "Don't allow", true, false);
    if (yes || no) {
      // The waiting request reads the answer under this same mutex; it is told after the value is
      // stored.
      std::lock_guard answer(confirm->mutex);
      confirm->answer = yes;
      confirm->changed.notify_all();
    }
  }
  if (changes > 0 && !busy) {
    const std::string line = plural(changes, "change") + " in the last turn";
    pw::paint_text(p, pw::k_left_center, line, k_muted, {x, changes_y + 10}, 11);
    const float ux = x + pw::text_width(line, 11) + 10;
    const widgets::Response undo = widgets::chip("asst_undo", {ux, changes_y, ux + 170, changes_y + 20},
                                                 "Undo assistant changes", false);
    if (undo.clicked) {
      // One undo command goes out per counted change. Setting the count to zero removes the row on
      // the next frame, so the same changes are not asked for twice.
      for (std::uint64_t k = 0; k < changes; ++k) sink.send("undo", nlohmann::json::object());
      chat->last_turn_changes = 0;
      assistant::ChatEntry done;
      done.kind = assistant::ChatEntry::Kind::notice;
      done.text = fmt::format("Undid {} from the last turn.", plural(changes, "change"));
      chat->entries.push_back(std::move(done));
    }
  }
  // Filled by a chip, by Return or by the Send button, and acted on once at the end, when the page
  // has been drawn.
  std::optional<std::string> send_slot;
  for (std::size_t i = 0; i < chip_rects.size(); ++i) {
    const Rect& r = chip_rects[i];
    const widgets::Response resp = widgets::sense(fmt::format("asst_chip{}", i), r);
    fill(p, r, resp.hovered ? k_border : k_field, 10);
    pw::paint_text(p, pw::k_center, chips[i], k_text, {(r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f},
                   11);
    if (resp.clicked) send_slot = chips[i];
  }

  composer_box(p, layout, body, snapshot, services, busy, send_slot);
  if (send_slot) {
    // send takes chat->mutex itself, so it has to be let go here or the thread would wait for
    // itself. It is taken back because the guard above unlocks it when the function returns.
    chat->mutex.unlock();
    send(snapshot, services, *send_slot);
    chat->mutex.lock();
  }
}

// Sign-in in two steps on one page: an email address first, then, once chat state holds a sign-in
// session, the code as well. The state is copied under the lock so that the fields are drawn
// without it.
void AssistantState::connect_screen(ImDrawList* p, const Rect& body, const Services& services) {
  const float x = body.left + k_margin, width = body.width() - 2 * k_margin;
  bool code_sent = false, running = false;
  std::optional<std::string> message;
  bool ok = false;
  {
    std::lock_guard lock(chat->mutex);
    code_sent = chat->sign_in_session.has_value();
    running = chat->sign_in_running;
    message = chat->sign_in_message;
    ok = chat->sign_in_ok;
  }
  float y = body.top + 16;
  y = text_block(p, "Turn on the assistant", k_text, x, y, width, 12.5f, theme::Face::bold) + 4;
  y = text_block(
          p,
          "It does the tedious work on the project you see (clean-up, timing, tuning, gain staging, mixing, "
          "mastering), one undoable step at a time. Enter your email to sign in or create an account; "
          "you'll get a code.",
          k_muted, x, y, width, 11) +
      5;
  const bool email_ok = valid_email(email);
  // "Ask the assistant" puts the cursor here while there is no connection.
  if (std::exchange(focus_composer, false) && !code_sent) ImGui::SetKeyboardFocusHere();
  bool start =
      line_field("asst_email", {x, y, x + width, y + 24}, email, "you@example.com") && email_ok && !code_sent;
  y += 30;
  bool verify = false;
  // At least six characters, not counting white space around them.
  const bool code_ok = trimmed(code).size() > 5;
  if (code_sent) {
    verify = line_field("asst_code", {x, y, x + width, y + 24}, code, "code from the email") && code_ok;
    y += 30;
  }
  y += 3;
  if (!code_sent) {
    // The button comes before the earlier value of start, so it is drawn even when Return has set
    // start already.
    start =
        pill_button(p, "asst_email_me", {x, y, x + 130, y + 24}, "Email me a code", email_ok && !running) ||
        start;
  } else {
    verify = pill_button(p, "asst_sign_in", {x, y, x + 80, y + 24}, "Sign in", code_ok && !running) || verify;
    start = pill_button(p, "asst_new_code", {x + 88, y, x + 178, y + 24}, "New code", email_ok && !running,
                        false) ||
            start;
  }
  y += 32;
  // While a sign-in call is running neither step can be started again.
  if (start && !running) (void)assistant::spawn_sign_in_start(email, chat, repaint_of(services));
  if (verify && !running) (void)assistant::spawn_sign_in_verify(email, code, chat, repaint_of(services));
  if (message) y = text_block(p, *message, ok ? k_muted : k_error, x, y, width, 11) + 6;
  const Rect link =
      pw::paint_text(p, pw::k_left_top, "Use my own Amazon Bedrock access instead", k_accent, {x, y}, 11);
  if (widgets::sense("asst_own_key", link).clicked) {
    // The form kind is set first, so the settings page opens on the API key fields.
    form.kind = assistant::OwnKeyForm::api_key_kind;
    open_settings = true;
  }
  y += 22;
  text_block(p, "The rest of Tembrix works without it.", k_faint, x, y, width, 10);
}

// What the settings page's sections share: the column, the page's top and the running top of
// the next line, whether the own key is in use, and what the user asked for on this frame.
struct AssistantState::SettingsFlow {
  float x = 0, width = 0, top = 0, y = 0;
  bool own_access = false;
  bool save = false, region_changed = false, save_key = false, test = false, sign_out = false;
};

// Who the assistant runs as: not connected, an account with its Sign out, or the own key.
void AssistantState::settings_account(ImDrawList* p, SettingsFlow& s) {
  const float x = s.x, width = s.width;
  float& y = s.y;
  const bool own_access = s.own_access;
  bool& sign_out = s.sign_out;
  pw::caps(p, pw::k_left_top, "ACCOUNT", k_muted, {x, y});
  y += 18;
  if (!settings.connection) {
    y = text_block(p, "Not connected. Sign in with an account, or use your own Amazon Bedrock key below.",
                   k_muted, x, y, width, 10.5f) +
        6;
    // What the last sign-out did (or why the secret store refused), until the next connection.
    std::lock_guard lock(chat->mutex);
    if (chat->connection_message)
      y = text_block(p, *chat->connection_message, chat->connection_ok ? k_muted : k_error, x, y, width,
                     10.5f) +
          6;
  } else if (!own_access) {
    // Relies on a connection that is not the user's own key holding Credits; std::get throws for
    // another alternative.
    y = text_block(p, std::get<::cloud::Credits>(*settings.connection).email, k_text, x, y, width, 11.5f) + 4;
    if (settings.advanced) {
      std::lock_guard lock(chat->mutex);
      if (chat->sign_in_message)
        y = text_block(p, *chat->sign_in_message, chat->sign_in_ok ? k_muted : k_error, x, y, width, 10.5f) +
            4;
    }
    sign_out = pill_button(p, "asst_sign_out", {x, y, x + 90, y + 22}, "Sign out", true, false);
    y += 30;
  } else {
    const std::string who = "Using your own key: " + ::cloud::describe_auth(*settings.connection);
    const float indent = settings.advanced ? 8 : 0;
    if (settings.advanced) p->AddCircleFilled(ImVec2(x + 3, y + 8), 3, theme::packed(k_success));
    y = text_block(p, who, k_text, x + indent, y, width - indent, 11.5f) + (settings.advanced ? 10 : 4);
    if (!settings.advanced)
      y = text_block(p,
                     "VELA 1 runs on a Tembrix account. Turn on Advanced below to manage or remove your key.",
                     k_muted, x, y, width, 10.5f) +
          6;
  }
}

// The model modes, with Advanced on.
void AssistantState::settings_mode(ImDrawList* p, SettingsFlow& s) {
  const float x = s.x, width = s.width;
  float& y = s.y;
  bool& save = s.save;
  if (settings.advanced) {
    auto& config = settings.settings.config;
    const bool custom = !trimmed(settings.settings.custom_model).empty();
    pw::caps(p, pw::k_left_top, "MODE", k_muted, {x, y});
    y += 18;
    for (std::string_view key : {"auto", "quick", "standard", "best", "mix1"}) {
      const ::cloud::ModeInfo& m = ::cloud::mode(key);
      // A custom model overrides the modes, so no mode is marked as chosen while one is set;
      // picking a mode clears it.
      const bool chosen = !custom && config.mode == key;
      const float dh = pw::paint_wrapped_text(nullptr, m.description, k_muted, {}, width - 16, 10);
      const Rect row{x, y, x + width, y + 18 + dh};
      const widgets::Response r = widgets::sense("asst_mode_" + std::string(key), row);
      if (chosen || r.hovered) fill(p, row, chosen ? k_field : k_border, 4);
      pw::paint_text(p, pw::k_left_top, m.label, chosen ? k_accent : k_text, {x + 8, y + 3}, 11.5f,
                     chosen ? theme::Face::bold : theme::Face::regular);
      pw::paint_wrapped_text(p, m.description, k_muted, {x + 8, y + 17}, width - 16, 10);
      widgets::hover_text(r, assistant::mode_note(key, settings.settings.available_models));
      if (r.clicked && !chosen) {
        config.mode = std::string(key);
        settings.settings.custom_model.clear();
        save = true;
      }
      y = row.bottom + 3;
    }
    if (custom)
      y = text_block(p, "A custom model is set under Your own AWS key; clear it to use a mode.", k_muted, x,
                     y + 2, width, 10.5f);
  }
}

void AssistantState::settings_voice(ImDrawList* p, SettingsFlow& s, const Rect& body,
                                    const Services& services) {
  const float x = s.x, width = s.width;
  float& y = s.y;
  const float top = s.top;
  bool& save = s.save;
  // Voice requests, for every connection, in a section that folds; a request to show it opens
  // it and scrolls here once.
  y += 8;
  // The page height is known from the previous frame, so the request to show this section waits
  // until the page has been drawn once. The scroll is the section's distance from the page's top,
  // held within the page.
  if (show_voice_settings && settings_height > 0) {
    show_voice_settings = false;
    voice_open = true;
    settings_scroll = std::clamp(y - top, 0.0f, std::max(0.0f, settings_height - body.height()));
  }
  {
    // The heading folds the section: a triangle, then VOICE like the page's other headings.
    const Rect head{x, y - 2, x + width, y + 14};
    const widgets::Response r = widgets::sense("asst_voice", head);
    pw::paint_text(p, pw::k_left_center, voice_open ? "\u25be" : "\u25b8", r.hovered ? k_text : k_muted,
                   {x, y + 6}, 10);
    pw::caps(p, pw::k_left_top, "VOICE", r.hovered ? k_text : k_muted, {x + 12, y});
    if (r.clicked) voice_open = !voice_open;
    y += 18;
  }
  if (voice_open) {
    bool voice_changed = false;
    const nlohmann::json none;
    y = voice_settings_panel(p, voice_section, voice, services.audio_devices ? *services.audio_devices : none,
                             x, y + 2, width, voice_changed);
    save = save || voice_changed;
  }
}

// What a request and a month may cost, with Advanced on.
void AssistantState::settings_limits(ImDrawList* p, SettingsFlow& s) {
  const float x = s.x, width = s.width;
  float& y = s.y;
  bool& save = s.save;
  if (settings.advanced) {
    auto& config = settings.settings.config;
    y += 8;
    pw::caps(p, pw::k_left_top, "SPENDING LIMITS", k_muted, {x, y});
    y += 18;
    // Money rows: 0 is no limit, and says so.
    auto cap_field = [&](const char* caption, const char* tip, const char* id, std::optional<double>& cap,
                         double most) {
      const Rect label = pw::paint_text(p, pw::k_left_center, caption, k_muted, {x, y + 11}, 10.5f);
      widgets::hover_text(widgets::sense(std::string(id) + "_tip", label), tip);
      // ImGui-style editing needs a plain number, so a missing cap is edited as 0 and a result of
      // 0 goes back to a missing cap.
      double value = cap.value_or(0);
      const Rect field{x + width - 110, y, x + width, y + 22};
      const views::FieldResponse f = views::money_field_body(id, field, value, 0, most, 0.05f);
      if (f.changed) cap = value > 0 ? std::optional<double>(value) : std::nullopt;
      // The value takes effect while it is being changed, but is saved once, when the edit ends.
      if (f.finished) save = true;
      if (!cap) pw::paint_text(p, pw::k_right_center, "no limit", k_faint, {field.left - 8, y + 11}, 10.5f);
      y += 28;
    };
    cap_field("Per request", "A request stops when its estimated cost passes this. $0 = no limit.",
              "asst_request_cap", config.per_request_cap_usd, 100);
    cap_field("Per month", "No new request starts once this month's estimate reaches this. $0 = no limit.",
              "asst_monthly_cap", config.monthly_cap_usd, 5000);
    {
      pw::paint_text(p, pw::k_left_center, "Steps per request", k_muted, {x, y + 11}, 10.5f);
      // Edited as a fractional number for a smooth drag and rounded for storing: 12.4 is kept as
      // 12, and the result stays between 1 and 300.
      double steps = std::clamp<double>(config.max_steps, 1, 300);
      const views::FieldResponse f = views::number_field_body(
          "asst_max_steps", {x + width - 110, y, x + width, y + 22}, steps, 1, 300, 0.2f, "");
      if (f.changed) config.max_steps = static_cast<std::uint32_t>(std::clamp(std::round(steps), 1.0, 300.0));
      if (f.finished) save = true;
      y += 28;
    }
    {
      std::lock_guard lock(chat->mutex);
      y = text_block(p,
                     "This request  about " + assistant::money_text(chat->request_cost_usd) +
                         "    This month  about " + assistant::money_text(chat->month_spend_usd),
                     k_muted, x, y, width, 10.5f) +
          2;
    }
    y = text_block(p, "Estimates counted on this computer.", k_faint, x, y, width, 10.5f) + 8;
  }
}

// The own key: its test and removal while in use, then the form of the chosen kind.
void AssistantState::settings_key_form(ImDrawList* p, SettingsFlow& s) {
  const float x = s.x, width = s.width;
  float& y = s.y;
  const bool own_access = s.own_access;
  bool &test = s.test, &sign_out = s.sign_out;
  pw::caps(p, pw::k_left_top, "YOUR OWN AWS KEY", k_muted, {x, y});
  y += 18;
  y = text_block(
          p,
          "The assistant can run on your own Amazon Bedrock access. AWS bills the usage to your account; "
          "nothing is added.",
          k_muted, x, y, width, 10.5f) +
      6;
  if (own_access) {
    bool testing = false;
    {
      std::lock_guard lock(chat->mutex);
      testing = chat->connection_check_running;
    }
    test = pill_button(p, "asst_test", {x, y, x + 120, y + 24}, "Test connection", !testing, false);
    const Rect disconnect{x + 128, y, x + 228, y + 24};
    // Adds to a sign-out already asked for in the account section, since both buttons raise the
    // same flag.
    sign_out = pill_button(p, "asst_disconnect", disconnect, "Disconnect", true, false) || sign_out;
    widgets::hover_text(widgets::sense("asst_disconnect_tip", disconnect),
                        "Remove the key from this computer's secret store");
    y += 32;
  }
  // No kind chosen yet counts as the API key, so one of the three chips is lit and one form is
  // shown.
  if (form.kind == assistant::OwnKeyForm::none) form.kind = assistant::OwnKeyForm::api_key_kind;
  static constexpr std::pair<int, const char*> k_kinds[] = {
      {assistant::OwnKeyForm::api_key_kind, "Bedrock API key"},
      {assistant::OwnKeyForm::access_key_kind, "AWS access key"},
      {assistant::OwnKeyForm::profile_kind, "AWS profile"}};
  float cx = x;
  for (const auto& [kind, label] : k_kinds) {
    const float w = pw::text_width(label, 11) + 18;
    if (widgets::chip(fmt::format("asst_kind{}", kind), {cx, y, cx + w, y + 20}, label, form.kind == kind)
            .clicked)
      form.kind = kind;
    cx += w + 5;
  }
  y += 28;
  // A caption with its field under it. The result of Return is ignored here; the form is taken
  // over by the save button in settings_key_check.
  auto labelled = [&](const char* caption, const char* id, std::string& text, const char* hint, bool secret) {
    pw::paint_text(p, pw::k_left_top, caption, k_muted, {x, y}, 10.5f);
    y += 16;
    line_field(id, {x, y, x + width, y + 24}, text, hint, secret);
    y += 30;
  };
  if (form.kind == assistant::OwnKeyForm::api_key_kind) {
    labelled("API key", "asst_api_key", form.api_key, "paste the key", true);
  } else if (form.kind == assistant::OwnKeyForm::access_key_kind) {
    labelled("Access key ID", "asst_key_id", form.access_key_id, "AKIA\u2026", false);
    labelled("Secret access key", "asst_secret", form.secret_access_key, "", true);
    labelled("Session token (optional)", "asst_token", form.session_token, "only for temporary credentials",
             true);
  } else if (settings.profile_names.empty()) {
    y = text_block(p, "No profiles with access keys were found in ~/.aws/credentials.", k_muted, x, y, width,
                   10.5f) +
        6;
  } else {
    pw::paint_text(p, pw::k_left_top, "Profile", k_muted, {x, y}, 10.5f);
    y += 16;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::SetNextItemWidth(180);
    views::TextSizeScope size(11);
    if (ImGui::BeginCombo("##asst_profile", form.profile.c_str())) {
      for (const std::string& name : settings.profile_names)
        if (ImGui::Selectable(name.c_str(), form.profile == name)) form.profile = name;
      ImGui::EndCombo();
    }
    y += 28;
  }
}

// The region, saving the key, how its checks stand and where the key goes.
void AssistantState::settings_key_check(ImDrawList* p, SettingsFlow& s) {
  const float x = s.x, width = s.width;
  float& y = s.y;
  bool &region_changed = s.region_changed, &save_key = s.save_key;
  pw::paint_text(p, pw::k_left_top, "Region", k_muted, {x, y}, 10.5f);
  y += 16;
  region_changed =
      line_field("asst_region", {x, y, x + 120, y + 24}, settings.settings.config.region, "us-east-1");
  // Leaving the field after an edit counts like Return. ImGui answers for the last widget
  // submitted, so this must directly follow the field.
  region_changed = ImGui::IsItemDeactivatedAfterEdit() || region_changed;
  ImGui::SetCursorScreenPos(ImVec2(x + 128, y));
  ImGui::SetNextItemWidth(90);
  {
    views::TextSizeScope size(11);
    if (ImGui::BeginCombo("##asst_region_presets", "Presets")) {
      for (const char* preset : {"us-east-1", "us-east-2", "us-west-2", "eu-west-1", "eu-central-1",
                                 "ap-northeast-1", "ap-southeast-2"})
        // The region already chosen changes nothing.
        if (ImGui::Selectable(preset, settings.settings.config.region == preset) &&
            settings.settings.config.region != preset) {
          settings.settings.config.region = preset;
          region_changed = true;
        }
      ImGui::EndCombo();
    }
  }
  y += 32;
  // The save button stays disabled until the fields of the chosen kind make up credentials.
  const bool complete = assistant::credentials_from_form(form).has_value();
  const bool account = settings.connection && std::holds_alternative<::cloud::Credits>(*settings.connection);
  save_key = pill_button(p, "asst_save_key", {x, y, x + 140, y + 24},
                         account ? "Switch to this key" : "Save and connect", complete);
  y += 32;
  {
    std::lock_guard lock(chat->mutex);
    if (chat->connection_check_running)
      y = text_block(p, "Checking the connection\u2026", k_muted, x, y, width, 10.5f) + 4;
    else if (chat->connection_message && settings.connection)
      y = text_block(p, *chat->connection_message, chat->connection_ok ? k_success : k_error, x, y, width,
                     10.5f) +
          4;
    if (chat->model_check_running)
      y = text_block(p, "Checking which models this key can use\u2026", k_muted, x, y, width, 10.5f) + 4;
  }
  y = text_block(
          p,
          "The key is kept in the desktop's secret store and sent only to Amazon Bedrock. What leaves this "
          "computer is the text of your request, a summary of the session and the measurements the assistant "
          "reads, never your audio.",
          k_faint, x, y, width, 10) +
      4;
  {
    // The provider's page on API keys, through the desktop's browser; the address is a setting.
    const std::string& url = settings.settings.api_key_help_url;
    const Rect lead =
        pw::paint_text(p, pw::k_left_top, "How to create a Bedrock API key:", k_faint, {x, y}, 10);
    std::string shown = url;
    if (shown.starts_with("https://")) shown.erase(0, 8);
    const float link_w = pw::text_width(shown, 10);
    // The address goes beside the caption when it fits in the column, else on the line below it.
    const bool same_line = lead.right + 4 + link_w <= x + width;
    const Vec2 at = same_line ? Vec2{lead.right + 4, y} : Vec2{x, y + 15};
    const Rect link = pw::paint_text(p, pw::k_left_top, shown, k_accent, at, 10);
    const widgets::Response r = widgets::sense("asst_key_help", link);
    widgets::hover_text(r, url);
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (r.clicked) {
      const util::Status opened = platform::open_web_address(url);
      link_error = opened ? std::nullopt : std::optional<std::string>(opened.error());
    }
    y = link.bottom + 4;
    if (link_error) y = text_block(p, *link_error, k_error, x, y, width, 10) + 4;
    y += 4;
  }
}

// Draws the sections in turn, each moving the shared y on and raising flags for what was clicked.
// The flags are acted on after the page is complete, so the settings do not change under sections
// still to be drawn by saving, connecting or signing out.
void AssistantState::settings_page(ImDrawList* p, const Rect& body, const Services& services) {
  const float x = body.left + k_margin, width = body.width() - 2 * k_margin;
  // The page scrolls with the wheel when it is taller than the panel.
  if (ImGui::IsMouseHoveringRect(ImVec2(body.left, body.top), ImVec2(body.right, body.bottom)))
    settings_scroll = std::clamp(settings_scroll - ImGui::GetIO().MouseWheel * 40, 0.0f,
                                 std::max(0.0f, settings_height - body.height()));
  p->PushClipRect(ImVec2(body.left, body.top), ImVec2(body.right, body.bottom), true);
  const float top = body.top + 14 - settings_scroll;
  // Both the top and the running y start at the scrolled position; their difference at the end
  // gives the page height free of the scroll.
  SettingsFlow s{x, width, top, top};
  s.own_access = settings.connection && assistant::own_credentials(*settings.connection);
  settings_account(p, s);
  settings_mode(p, s);
  settings_voice(p, s, body, services);
  settings_limits(p, s);
  settings_key_form(p, s);
  settings_key_check(p, s);
  float& y = s.y;
  bool &save = s.save, &region_changed = s.region_changed, &save_key = s.save_key, &test = s.test,
       &sign_out = s.sign_out;
  if (settings.advanced) {
    pw::paint_text(p, pw::k_left_top, "Custom model ID (overrides the mode)", k_muted, {x, y}, 10.5f);
    y += 16;
    const std::string before = settings.settings.custom_model;
    (void)line_field("asst_custom_model", {x, y, x + width, y + 24}, settings.settings.custom_model, "");
    // Compared with the text before the field was drawn, so a typed change is saved without
    // waiting for Return.
    if (settings.settings.custom_model != before) save = true;
    y += 32;
  }
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  {
    views::TextSizeScope size(10.5f);
    if (ImGui::Checkbox("Advanced: other AI models", &settings.advanced)) {
      // With Advanced off the mode list is hidden, so the mode goes back to "mix1", the one used
      // without it.
      if (!settings.advanced) settings.settings.config.mode = "mix1";
      save = true;
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", settings.advanced
                                  ? "Turn off to go back to VELA 1."
                                  : "Your own AWS key, a choice of models and spending limits. Off by "
                                    "default.");
  }
  y += 26;
  // Kept for the next frame, where the wheel's limit is worked out from it: a height of 800 in a
  // body of 500 allows a scroll of 300.
  settings_height = y - top + 14;
  // A page that got shorter (a section folded, the panel grew) never stays scrolled past its end.
  settings_scroll = std::clamp(settings_scroll, 0.0f, std::max(0.0f, settings_height - body.height()));
  if (settings_at_end) settings_scroll = std::max(0.0f, settings_height - body.height());
  p->PopClipRect();

  auto repaint = repaint_of(services);
  if (save) save_all(*this, services);
  if (region_changed) {
    std::string& region = settings.settings.config.region;
    region = trimmed(region);
    std::transform(region.begin(), region.end(), region.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // The known models were found for the former region, so they are dropped, saved as unknown and
    // checked again.
    settings.settings.available_models.reset();
    save_all(*this, services);
    (void)assistant::start_model_check(settings.connection, settings.settings.config, chat, repaint);
  }
  // The checks start only when the connection was stored, and after the save, so they run with the
  // new key.
  if (save_key && assistant::save_connection(settings, form, *chat)) {
    save_all(*this, services);
    const auto rc = assistant::request_config(settings.settings.config, settings.settings.custom_model,
                                              settings.settings.available_models, "");
    (void)assistant::refresh_connection_status(settings.connection, rc.config, chat, repaint);
    (void)assistant::start_model_check(settings.connection, settings.settings.config, chat, repaint);
  }
  if (test) {
    const auto rc = assistant::request_config(settings.settings.config, settings.settings.custom_model,
                                              settings.settings.available_models, "");
    (void)assistant::refresh_connection_status(settings.connection, rc.config, chat, repaint);
  }
  if (sign_out) sign_out_now(services);
}

namespace {

// The keyboard key of a talk key name (none for "Off" or an unknown name): GLFW's codes.
std::optional<int> talk_key_code(const std::string& name) {
  // Names missing from this table switch the talk key off; a name offered in the voice settings
  // needs an entry here to work.
  static constexpr std::pair<std::string_view, int> k_codes[] = {
      {"Backtick", 96}, {"Backslash", 92}, {"F5", 294}, {"F6", 295}, {"F7", 296}, {"F13", 302}, {"V", 'V'}};
  for (const auto& [n, code] : k_codes)
    if (n == name) return code;
  return std::nullopt;
}

}  // namespace

void AssistantPanelView::draw(const views::ViewIo& io, const views::Area& area) {
  // An area too small to show anything is skipped, along with the loading and queued request that
  // draw would handle.
  if (area.rect.width() < 2 || area.rect.height() < 2) return;
  record_.draw(io.snap, io.sink, io.requests.assistant_services(), area);
}

AssistantPanelView& assistant_panel(views::ViewTable& table) {
  return table.find_or_make<AssistantPanelView>(views::Slot::assistant);
}

// Called for each frame apart from drawing, so that the key and the countdown also work while the
// panel is closed.
void talk_frame(const views::ViewIo& io, AssistantState& view) {
  const Services services = io.requests.assistant_services();
  if (services.offline) return;  // screenshot fixtures keep their voice state as set
  if (const std::optional<int> code = talk_key_code(view.voice.key)) {
    ImGuiIO& keys = ImGui::GetIO();
    // In the table above the function keys are those from 294 on; the other codes are keys that
    // type a character.
    const bool function_key = *code >= 294;
    // With Ctrl or Super the key is a shortcut's (Ctrl-V pastes), never the talk key.
    const bool chord = keys.KeyCtrl || keys.KeySuper;
    const bool down = !chord && ImGui::IsKeyDown(*code);
    const bool pressed = !chord && ImGui::IsKeyPressed(*code, false);
    const bool held = view.talk != nullptr && view.talk_by_key;
    // Characters are taken away on the press and while a held key repeats, but not when the key
    // belongs to a text field with the keyboard.
    if ((pressed || (held && down)) && (function_key || held || !keys.WantTextInput)) {
      // The press is the talk key's: it types nothing into the field that has the keyboard.
      const ImWchar typed[] = {static_cast<ImWchar>(*code), static_cast<ImWchar>(*code == 'V' ? 'v' : *code)};
      auto& queue = keys.InputQueueCharacters;
      // Runs from the end so that erasing an entry does not shift those still to be looked at.
      for (int k = queue.Size - 1; k >= 0; --k)
        if (queue[k] == typed[0] || queue[k] == typed[1]) queue.erase(queue.Data + k);
    }
    // A session that the key started opens the panel, so the user sees that it is listening.
    if (view.talk_key_step(services, io.snap.frame_time, down, pressed, keys.WantTextInput, function_key,
                           &io.snap.project))
      io.requests.set_window_open(views::AppRequests::Window::assistant, true);
  }
  bool busy = false;
  {
    std::lock_guard lock(view.chat->mutex);
    busy = view.chat->busy;
  }
  // After the key step, so a session started or released on this frame is already seen by its
  // timers.
  view.voice_frame(io.snap, services, busy);
}

}  // namespace app::assistant_ui
