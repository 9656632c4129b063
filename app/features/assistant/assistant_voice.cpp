// The assistant's voice requests: the talk key, a request's timers and notices, the voice
// row over the composer with its level bars, and the frame's voice step.

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <utility>

#include "app/features/assistant/assistant_kit.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/cloud/dialog_widgets.h"
#include "app/kit/shell/shell.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/widgets.h"
#include "engine/analytics/event.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/speech/request_words.h"
#include "engine/speech/talk_session.h"
#include "engine/speech/talk_settings.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/key_codes.h"

namespace app::assistant {

namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;
using panels::Vec2;

// How long after a let-go (or a limit) the request is finished: the last words still reach
// the recogniser.
constexpr double k_finish_delay = 0.25;

// The keyboard key of a talk key name (none for "Off" or an unknown name): GLFW's codes.
std::optional<int> talk_key_from_name(const std::string& name) {
  static constexpr std::pair<std::string_view, int> k_codes[] = {
      {"Backtick", 96}, {"Backslash", 92}, {"F5", 294}, {"F6", 295}, {"F7", 296}, {"F13", 302}, {"V", 'V'}};
  for (const auto& [n, code] : k_codes)
    if (n == name) return code;
  return std::nullopt;
}

}  // namespace

void level_bars(ImDrawList* p, const panels::Rect& r, const std::deque<float>& levels, theme::Color colour) {
  if (r.width() < 6) return;
  const int n = static_cast<int>(r.width() / 3);
  const float mid = (r.top + r.bottom) * 0.5f, room = r.height() * 0.5f - 2;
  for (int j = 0; j < n; ++j) {
    const std::size_t count = levels.size();
    const float level =
        static_cast<std::size_t>(j) < count ? levels[count - 1 - static_cast<std::size_t>(j)] : 0;
    const float x = r.right - 1 - 3 * static_cast<float>(j);
    const float half = std::max(level * room, 0.75f);
    const float a = 1 - 0.6f * static_cast<float>(j) / static_cast<float>(n);
    const bool quiet = level < 0.03f;
    const theme::Color c = quiet ? theme::k_text_faint : colour;
    const auto alpha = static_cast<std::uint8_t>(std::clamp((quiet ? a * 0.5f : a) * 255.0f, 0.0f, 255.0f));
    p->AddRectFilled(ImVec2(x - 0.9f, mid - half), ImVec2(x + 0.9f, mid + half),
                     theme::packed(theme::rgb(c.r, c.g, c.b, alpha)), 1);
  }
}

std::string talk_failure_text(const speech::TalkState& st) {
  const std::string error = st.error.value_or(std::string());
  return st.listening ? "Voice request failed: " + error : "Voice requests are unavailable: " + error;
}

void AssistantUi::notice(std::string text, bool error, double now) {
  voice_message = std::move(text);
  voice_message_error = error;
  voice_message_at = now;
}

void AssistantUi::abandon_talk() {
  if (talk) {
    talk->cancel();
    // Its thread may still be opening the microphone or loading the recogniser: the session
    // ends there, not here.
    if (!talk->state().done) ending.push_back(std::move(talk));
  }
  talk.reset();
  talk_finishing = false;
  finish_by.reset();
  finish_requested = false;
  listening_since.reset();
  partial_text.clear();
}

void AssistantUi::finish_talk(const std::string& text, double now, bool busy) {
  abandon_talk();
  pending.reset();
  const std::string request = speech::normalize_request(text);
  if (request.empty()) {
    notice("Didn't catch that.", false, now);
    return;
  }
  count_use(analytics::FeatureKind::TalkUsed);
  // What the box holds as it stands, one space and what was heard; a box of only white space
  // holds nothing to keep.
  composer = trimmed(composer).empty() ? request : composer + " " + request;
  if (busy || !voice.auto_send) {
    focus_composer = true;
    return;
  }
  pending = AutoSend{composer, now, now + speech::auto_send_delay(voice)};
}

void AssistantUi::start_talk(const Services& services, double now, bool by_key,
                             std::vector<std::string> words) {
  pending.reset();
  voice_message.reset();
  abandon_talk();
  std::unique_ptr<speech::Source> source = services.microphone ? services.microphone(voice.mic, voice.channel)
                                                               : speech::microphone(voice.mic, voice.channel);
  talk = speech::TalkSession::start(std::move(source), services.repaint, std::move(words));
  talk_started = now;
  talk_finishing = false;
  talk_by_key = by_key;
  partial_text.clear();
  last_voice = now;
  levels.clear();
  level_peak = 0;
  level_blocks = 0;
}

bool AssistantUi::talk_key_step(const Services& services, double now, bool key_down, bool key_pressed,
                                bool text_focus, bool function_key, const model::Project* project) {
  const bool held = talk != nullptr && talk_by_key;
  const bool accepted = function_key || held || !text_focus;
  bool started = false;
  if (accepted && key_pressed && !talk_key_down && !held) {
    // A waiting auto-send gives way; its text leaves the composer unless it was edited.
    if (pending && composer == pending->text) composer.clear();
    pending.reset();
    start_talk(services, now, true, speech::contextual_words(project));
    started = true;
  }
  // Let go: the audio runs a quarter second longer so the last word is not cut.
  if (held && !key_down && !talk_finishing && !finish_by && !finish_requested)
    finish_by = now + k_finish_delay;
  talk_key_down = key_down;
  return started;
}

void AssistantUi::finish_clicked(double now) {
  if (!talk || talk_finishing || finish_by || finish_requested) return;
  if (!talk->state().listening)
    finish_requested = true;
  else
    finish_by = now + k_finish_delay;  // the last word is not cut
}

void AssistantUi::talk_timers(double now, bool busy) {
  // A session's thread wakes the window as it ends; only then is the session let go.
  std::erase_if(ending, [](const std::shared_ptr<speech::TalkSession>& s) { return s->state().done; });
  // The level bars keep moving while a request runs or waits to be sent: every 45 ms the
  // level since the last entry is recorded and halved, so they fall away once the audio ends.
  const auto push_level = [this, now] {
    if (now - last_push <= 0.045) return;
    last_push = now;
    levels.push_back(level_peak);
    level_peak *= 0.5f;
    while (levels.size() > 96) levels.pop_front();
  };
  if (!talk) {
    if (pending) push_level();
    // Notices go after 5 s, errors after 20 s, while no request runs.
    if (voice_message && !pending && now - voice_message_at > (voice_message_error ? 20.0 : 5.0))
      voice_message.reset();
    return;
  }
  const speech::TalkState st = talk->state();
  if (st.level_count != level_blocks) {
    level_blocks = st.level_count;
    // -54 dBFS reads 0 and -6 dBFS reads 1.
    const double db = 20 * std::log10(std::max(static_cast<double>(st.level), 0.000001));
    const float level = static_cast<float>(std::clamp((db + 54) / 48, 0.0, 1.0));
    level_peak = std::max(level_peak, level);
    if (!talk_finishing && level > 0.42f) last_voice = now;
  }
  if (!st.partial.empty() && st.partial != partial_text) {
    partial_text = st.partial;
    if (!talk_finishing) last_voice = now;
  }
  push_level();
  if (st.done) {
    if (st.error && !trimmed(partial_text).empty())
      finish_talk(partial_text, now, busy);  // the words heard before the failure still count
    else if (st.error) {
      abandon_talk();
      notice(talk_failure_text(st), true, now);
    } else {
      finish_talk(st.final_text.value_or(""), now, busy);
    }
    return;
  }
  if (st.listening && !listening_since) listening_since = now;
  if (!st.listening) {
    // Let go (or clicked again) before the microphone opened: the request ends as soon as it
    // opens, a quarter second later.
    if (finish_by) {
      finish_by.reset();
      finish_requested = true;
    }
    if (now - talk_started > 6) {
      abandon_talk();
      notice("Voice requests are unavailable: the microphone did not open.", true, now);
      return;
    }
  } else if (finish_requested) {
    finish_requested = false;
    finish_by = now + k_finish_delay;
  }
  if (finish_by && now >= *finish_by) {
    // The wait for the final text runs from the let-go, not from the end of the audio.
    finishing_since = *finish_by - k_finish_delay;
    finish_by.reset();
    talk->finish();
    talk_finishing = true;
    return;
  }
  if (talk_finishing) {
    // A final text that never comes: what was heard is the request.
    if (now - finishing_since > 3.25) finish_talk(partial_text, now, busy);
    return;
  }
  if (finish_by) return;
  // The silence and length limits count from the microphone's opening, not from the request.
  const double listening = now - listening_since.value_or(now);
  if (listening > 60) {
    finish_by = now + k_finish_delay;
  } else if (!talk_by_key) {
    // A click-started request ends by itself: after a pause that follows words, or when
    // nothing was heard at all.
    if (!partial_text.empty() && now - last_voice > 1.6) {
      finish_by = now + k_finish_delay;
    } else if (partial_text.empty() && listening > 8) {
      abandon_talk();
      notice("Didn't hear anything. Check the talk microphone in Assistant \u2192 Settings.", false, now);
    }
  }
}

void AssistantUi::voice_frame(const views::Snapshot& snapshot, const Services& services, bool busy) {
  const double now = snapshot.frame_time;
  talk_timers(now, busy);
  // Only a bare Escape cancels; with a modifier held it is another key's.
  const ImGuiIO& keys = ImGui::GetIO();
  const bool bare = !keys.KeyCtrl && !keys.KeyShift && !keys.KeyAlt && !keys.KeySuper;
  if (talk && bare && ::app::shell::take_view_escape()) {
    abandon_talk();
    notice("Cancelled.", false, now);
  }
  if (pending) {
    if (composer != pending->text || busy) {
      pending.reset();
    } else if (bare && ::app::shell::take_view_escape()) {
      pending.reset();
      focus_composer = true;
    } else if (now >= pending->pending_due_at) {
      pending.reset();
      // Without a connection the heard words go the way of any request from elsewhere: they
      // stay in the composer and the status line says how to connect.
      if (!connected())
        queued_request = composer;
      else
        send_request(snapshot, services, std::exchange(composer, std::string()));
    }
  }
}

namespace {

// The auto-send countdown in its frame over the composer: the time left and a bar running
// out; gives the height it takes.
float countdown_row(ImDrawList* p, float x, float bottom, float width, double now,
                    const AssistantUi::AutoSend& pending, bool measure) {
  const float h = 16 + 3 + 3 + 16;
  if (measure) return h + 6;
  const float inner = width - 20;
  const Rect frame{x, bottom - h, x + width, bottom};
  fill(p, frame, k_inset, 5);
  outline(p, frame, k_border, 5);
  const float top = frame.top + 8;
  const double remaining = std::max(pending.pending_due_at - now, 0.0);
  const double fraction = std::clamp(
      (pending.pending_due_at - now) / std::max(pending.pending_due_at - pending.pending_started_at, 0.05),
      0.0, 1.0);
  widgets::paint_mic_icon(p, k_muted, {x + 16, top + 8}, 1);
  pw::paint_text(p, pw::k_left_center, fmt::format("Sending in {:.1f} s", remaining), k_text,
                 {x + 30, top + 8}, 11.5f);
  pw::paint_text(p, pw::k_right_center, "Esc to keep editing", k_faint, {x + width - 10, top + 8}, 10);
  const Rect bar{x + 10, top + 19, x + 10 + inner, top + 22};
  fill(p, bar, k_field);
  fill(p, {bar.left, bar.top, bar.left + static_cast<float>(fraction) * inner, bar.bottom}, k_accent);
  return h + 6;
}

// While the last words are recognised: a spinner and what was heard so far, or "Finishing…";
// gives the height it takes.
float finishing_row(ImDrawList* p, float x, float bottom, float width, const std::string& partial, double now,
                    bool measure) {
  const float h = 34;
  if (measure) return h + 6;
  const Rect frame{x, bottom - h, x + width, bottom};
  fill(p, frame, k_inset, 5);
  outline(p, frame, k_border, 5);
  const float mid = frame.top + h / 2;
  ::app::cloud_ui::paint_spinner(p, ImVec2(x + 15, mid), now, 10);
  pw::paint_text(p, pw::k_left_center, partial.empty() ? "Finishing\u2026" : partial, k_muted, {x + 28, mid},
                 12.5f);
  return h + 6;
}

}  // namespace

float AssistantUi::voice_overlay(ImDrawList* p, float x, float bottom, float width, double now,
                                 bool measure) {
  if (!talk && !pending) {
    if (!voice_message) return 0;
    const float h = 18;
    if (!measure)
      pw::paint_text(p, pw::k_left_top, *voice_message, voice_message_error ? k_error : k_muted,
                     {x, bottom - h}, 11);
    return h + 5;
  }
  const float inner = width - 20;
  if (pending) return countdown_row(p, x, bottom, width, now, *pending, measure);
  const speech::TalkState st = talk->state();
  // Finishing from the click or let-go on, while the last quarter second of audio still runs.
  if (talk_finishing || finish_by) return finishing_row(p, x, bottom, width, st.partial, now, measure);
  const std::string shown = st.partial.empty() ? "Say it how you'd say it in the room." : st.partial;
  const float text_h =
      pw::paint_wrapped_text(nullptr, shown, k_text, {}, inner, st.partial.empty() ? 12.5f : 13);
  const float h = 8 + 22 + 3 + text_h + 2 + 14 + 8;
  if (measure) return h + 6;
  const Rect frame{x, bottom - h, x + width, bottom};
  fill(p, frame, k_inset, 5);
  outline(p, frame, k_border, 5);
  const float top = frame.top + 8, left = x + 10;
  const float alpha = static_cast<float>(((std::sin(5 * now) * 0.5 + 0.5) * 0.45 + 0.55) * 0.16 + 0.06);
  p->AddCircleFilled(ImVec2(left + 9, top + 11), 9,
                     theme::packed(theme::rgb(227, 165, 69, static_cast<std::uint8_t>(alpha * 255))));
  widgets::paint_mic_icon(p, k_accent, {left + 9, top + 11}, 1);
  const Rect label = pw::caps(p, pw::k_left_center, "LISTENING", k_accent, {left + 26, top + 11});
  const int elapsed = static_cast<int>(std::max(now - talk_started, 0.0));
  const Rect clock =
      pw::paint_text(p, pw::k_right_center, fmt::format("{}:{:02}", elapsed / 60, elapsed % 60), k_muted,
                     {x + width - 10, top + 11}, 10);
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

void talk_frame(const views::ViewIo& io, AssistantUi& view) {
  const Services services = io.requests.assistant_services();
  if (services.offline) return;  // screenshot fixtures keep their voice state as set
  if (const std::optional<int> code = talk_key_from_name(view.voice.key)) {
    ImGuiIO& keys = ImGui::GetIO();
    const bool function_key = *code >= 294;
    // With Ctrl or Super the key is a shortcut's (Ctrl-V pastes), never the talk key.
    const bool chord = keys.KeyCtrl || keys.KeySuper;
    const bool down = !chord && ImGui::IsKeyDown(*code);
    const bool pressed = !chord && ImGui::IsKeyPressed(*code, false);
    const bool held = view.talk != nullptr && view.talk_by_key;
    if ((pressed || (held && down)) && (function_key || held || !keys.WantTextInput)) {
      // The press is the talk key's: it types nothing into the field that has the keyboard.
      const ImWchar typed[] = {static_cast<ImWchar>(*code), static_cast<ImWchar>(*code == 'V' ? 'v' : *code)};
      auto& queue = keys.InputQueueCharacters;
      for (int k = queue.Size - 1; k >= 0; --k)
        if (queue[k] == typed[0] || queue[k] == typed[1]) queue.erase(queue.Data + k);
    }
    if (view.talk_key_step(services, io.snap.frame_time, down, pressed, keys.WantTextInput, function_key,
                           &io.snap.project))
      io.requests.set_window_open(views::AppRequests::Window::assistant, true);
  }
  bool busy = false;
  {
    std::lock_guard lock(view.chat->mutex);
    busy = view.chat->busy;
  }
  view.voice_frame(io.snap, services, busy);
  // While voice input listens, finishes or counts down to sending, its level and countdown move:
  // about 30 frames a second.
  if (view.talk || view.pending) io.sink.request_repaint_after(0.033);
}

}  // namespace app::assistant
