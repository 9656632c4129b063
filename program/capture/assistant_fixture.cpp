#include "program/capture/assistant_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/app/app.h"
#include "app/app/audio_window.h"
#include "app/features/assistant/assistant_view.h"
#include "engine/assistant/confirm.h"
#include "engine/assistant/step_text.h"
#include "engine/model/project.h"
#include "engine/speech/talk_session.h"

namespace app::capture {

namespace {

using ::assistant::ChatRow;
using ::assistant::ToolStep;
using nlohmann::json;

ChatRow step(const engine::Engine& engine, const model::Project& project, const char* name, json args,
             ToolStep::State state, std::string summary) {
  ChatRow e;
  e.kind = ChatRow::Kind::step;
  e.step.name = name;
  e.step.description =
      ::assistant::describe::describe_command(::assistant::command_record(engine, name), name, args, project);
  e.step.state = state;
  if (state == ToolStep::State::failed)
    e.step.result = std::move(summary);
  else
    e.step.summary = std::move(summary);
  return e;
}

// A quiet room: silence in microphone-sized blocks until stopped.
class QuietRoom final : public speech::Source {
 public:
  util::Status start(Sink sink) override {
    thread_ = std::thread([this, sink = std::move(sink)] {
      const std::vector<float> block(1024, 0.0f);
      while (!stopped_) {
        sink(block);
        std::this_thread::sleep_for(std::chrono::milliseconds(64));
      }
    });
    return {};
  }
  void stop() override {
    stopped_ = true;
    if (thread_.joinable()) thread_.join();
  }
  ~QuietRoom() override { stop(); }

 private:
  std::atomic<bool> stopped_{false};
  std::thread thread_;
};

ChatRow row(ChatRow::Kind kind, std::string text, bool error = false) {
  ChatRow e;
  e.kind = kind;
  e.text = std::move(text);
  e.error = error;
  return e;
}

void fill_chat(assistant::AssistantUi& view, const engine::Engine& engine, const model::Project& project) {
  const std::string first = project.tracks.empty() ? "Drums" : project.tracks.front().name;
  const std::string second = project.tracks.size() > 1 ? project.tracks[1].name : "Bass";
  auto& rows = view.chat->rows;
  rows.push_back(row(ChatRow::Kind::user, "make the drums punchier and sit the " + second + " under them"));
  rows.push_back(row(ChatRow::Kind::text, "Here is the plan:\n\n1. **Tighten** the " + first +
                                              " with a `compressor`\n2. Pull the " + second +
                                              " down a little\n\n- keep the *feel* of the groove"));
  for (int band = 1; band <= 4; ++band)
    rows.push_back(step(engine, project, "track_set", {{"track", first}, {"pan", band * 0.1}},
                        ToolStep::State::done, ""));
  rows.push_back(step(engine, project, "fx_add", {{"target", first}, {"type", "compressor"}},
                      ToolStep::State::done, "added as fx-12"));
  rows.push_back(step(engine, project, "fx_add", {{"target", first}, {"type", "warp_drive"}},
                      ToolStep::State::failed, "unknown device type warp_drive"));
  rows.back().step.expanded = true;  // its error open below the row, as after a click
  rows.push_back(
      row(ChatRow::Kind::text, "Done. The " + first + " hit harder and the " + second + " sits 3 dB lower."));
  ChatRow footer;
  footer.kind = ChatRow::Kind::footer;
  footer.mode = "Best";
  footer.cost_usd = 0.412;
  footer.calls = 3;
  rows.push_back(footer);
  ChatRow record;
  record.kind = ChatRow::Kind::record;
  rows.push_back(record);
  view.chat->turn_changes = 6;
  view.composer = "";
}

}  // namespace

bool apply_assistant_fixture(::app::app::App& app, std::string_view word) {
  if (!word.starts_with("assistant-")) return false;
  assistant::AssistantUi& view = assistant::assistant_panel(app.view_table).record();
  view.loaded = true;  // the fixture's state stands; nothing is read from the secret store
  app.panels.assistant_open = true;
  app.panels.rail = false;
  if (word == "assistant-chat") {
    view.settings.connection = ::cloud::ApiKey{"fixture"};
    fill_chat(view, *app.engine, *app.project);
  } else if (word == "assistant-voice") {
    // A spoken request waiting for its auto-send (screenshot runs never send).
    view.settings.connection = ::cloud::ApiKey{"fixture"};
    view.chat->rows.push_back(row(ChatRow::Kind::text, "What should I change?"));
    view.composer = "make the drums louder by 3 dB";
    view.pending = assistant::AssistantUi::AutoSend{view.composer, app.frame_time, app.frame_time + 3600};
  } else if (word == "assistant-listen") {
    view.settings.connection = ::cloud::ApiKey{"fixture"};
    view.talk = speech::TalkSession::start(std::make_unique<QuietRoom>(), {});
    view.talk_started = app.frame_time;
  } else if (word == "assistant-join") {
    // The account's sign-in step with an address typed in, before a code is asked for.
    view.sign_in_email = "you@example.com";
  } else if (word == "assistant-own") {
    // Own access chosen and nothing connected yet: the connect screen in its framed card.
    view.settings.advanced = true;
  } else if (word == "assistant-connect") {
    view.sign_in_email = "you@example.com";
    view.chat->sign_in_session = "fixture";
    view.chat->sign_in_message = "We emailed a code to you@example.com.";
    view.chat->sign_in_ok = true;
  } else if (word == "assistant-settings" || word == "assistant-settings-end") {
    view.settings.connection = ::cloud::Keys{"AKIAFIXTURE", "secret", std::nullopt};
    view.open_settings = true;
    view.settings.advanced = true;
    view.settings.settings.config.mode = "standard";
    view.form.kind = ::assistant::OwnKeyForm::access_key_kind;
    view.chat->connection_message =
        "Connected to Amazon Bedrock in us-east-1 (this check cost about $0.0012).";
    view.chat->connection_ok = true;
    view.settings.settings.config.per_request_cap_usd = 2.5;
    view.settings_at_end = word == "assistant-settings-end";
  } else if (word == "assistant-settings-basic") {
    // Own access with Advanced off, and the profile form with two profiles found.
    view.settings.connection = ::cloud::ApiKey{"fixture"};
    view.open_settings = true;
    view.form.kind = ::assistant::OwnKeyForm::profile_kind;
    view.settings.profile_names = {"default", "studio"};
    view.form.profile = "studio";
  } else if (word == "assistant-rated") {
    // A reply rated Good with its note sent, under the finished conversation.
    view.settings.connection = ::cloud::ApiKey{"fixture"};
    fill_chat(view, *app.engine, *app.project);
    auto& record = view.chat->rows.back().record;
    record.rating = ::assistant::TurnRecord::Rating::up;
    record.note = "the kick sits right now";
    record.sent = true;
    view.chat->turn_changes = 0;
  } else if (word == "assistant-voice-settings") {
    // The Voice section with a four-input interface listed and its third input chosen.
    view.settings.connection = ::cloud::ApiKey{"fixture"};
    view.open_settings = true;
    view.show_voice_settings = true;
    view.voice.key = "F13";
    view.voice.mic = "USB Audio Interface";
    view.voice.channel = 3;
    view.voice.grace_s = 2.5f;
    app::audio_state(app).audio_devices = {
        {"inputs", json::array({{{"name", "USB Audio Interface"}, {"channels", 4}}, {{"name", "Webcam"}}})}};
  } else {
    return false;
  }
  return true;
}

bool apply_talk_fixture(::app::app::App& app, std::string_view word) {
  if (word == "talk-settings" || word == "talk-off") {
    // The voice settings open, with a talk key or with voice requests switched off (no key).
    apply_assistant_fixture(app, "assistant-voice-settings");
    if (word == "talk-off") assistant::assistant_panel(app.view_table).record().voice.key.clear();
    return true;
  }
  if (word != "talk" && word != "talk-send") return false;
  // A spoken request with the panel closed, which the top bar's voice pill shows: listening,
  // with a made-up level trace that holds still (the voice step leaves screenshot runs alone),
  // or heard and waiting to be sent.
  assistant::AssistantUi& view = assistant::assistant_panel(app.view_table).record();
  view.loaded = true;
  view.settings.connection = ::cloud::ApiKey{"fixture"};
  app.panels.assistant_open = false;
  if (word == "talk") {
    view.talk = speech::TalkSession::start(std::make_unique<QuietRoom>(), {});
    view.talk_started = app.frame_time;
  } else {
    view.composer = "make the drums louder by 3 dB";
    view.pending = assistant::AssistantUi::AutoSend{view.composer, app.frame_time, app.frame_time + 3600};
  }
  view.levels.clear();
  for (int i = 0; i < 96; ++i) {
    const float speech =
        0.5f + 0.35f * std::sin(static_cast<float>(i) * 0.7f) * std::sin(static_cast<float>(i) * 0.13f);
    view.levels.push_back(i % 11 < 8 ? std::clamp(speech, 0.0f, 1.0f) : 0.02f);
  }
  return true;
}

}  // namespace app::capture
