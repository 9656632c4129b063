#pragma once
// The assistant panel as a view object: the connect screen until the assistant has
// credentials, then the transcript of the conversation (replies drawn from markdown, one line
// per step, notices and the request summary) with the composer, or the settings page. It owns
// its state and the chat state it shares with the request threads; a request runs on a thread
// of its own and the panel draws what it wrote on the next frame, never waiting for it.
// Main thread, inside a frame.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/views/view.h"
#include "app/views/view_context.h"
#include "engine/assistant/connection.h"
#include "engine/assistant/conversation.h"
#include "engine/assistant/settings.h"

struct ImDrawList;

namespace engine {
class Engine;
}
namespace library {
class Host;
}
namespace speech {
class TalkSession;
}

namespace app::assistant_ui {

// A step that asks the user first: the request thread waits here until the panel answers or
// the request is stopped.
struct ConfirmSlot {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<assistant::ConfirmAsk> ask;
  std::optional<bool> answer;
};

// What the panel needs of the application beyond the snapshot and the sink.
struct Services {
  std::shared_ptr<engine::Engine> engine;
  library::Host* host = nullptr;
  std::function<void()> repaint;
  bool keychain_allowed = true;  // false in screenshot runs: nothing is read or written
  bool offline = false;          // screenshot runs: no request is sent
  std::optional<std::string> profile;
};

struct AssistantView {
  std::shared_ptr<assistant::ChatState> chat = std::make_shared<assistant::ChatState>();
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<ConfirmSlot> confirm = std::make_shared<ConfirmSlot>();
  assistant::Startup settings;
  bool loaded = false;
  bool open_settings = false;
  bool focus_composer = false;
  float scroll_back = 0;  // points the transcript is scrolled up from its newest row
  float settings_scroll = 0;
  float settings_height = 0;  // of the settings page as last drawn
  assistant::OwnKeyForm form;
  std::string email;
  std::string code;
  std::string composer;

  // Voice: the running session, the message of the last one and a request waiting to be
  // sent after the auto-send delay (dropped when the composer text changes meanwhile).
  struct PendingSend {
    std::string text;
    double started = 0;
    double due = 0;
  };
  std::shared_ptr<speech::TalkSession> talk;
  double talk_started = 0;
  bool talk_finishing = false;
  std::optional<std::string> voice_message;
  std::optional<PendingSend> pending;
  bool auto_send = true;
  float auto_send_delay = 1.5f;  // seconds, taken within 0..10

  // The heard text into the composer: after the composer's text, then sent after the delay
  // unless a request runs or auto-send is off (then the composer takes the focus).
  void finish_talk(const std::string& heard, double now, bool busy);

  // Reads the stored settings and credentials once and starts the model check.
  void load(const Services& services);
  void draw(const views::Snapshot& snapshot, views::CommandSink& sink, const Services& services,
            const views::Area& area);
  // Starts a request with the words (ignored when empty or while one runs).
  void send(const views::Snapshot& snapshot, const Services& services, const std::string& words);
  bool connected() const { return settings.connection.has_value(); }

  // The three bodies under the header.
  void connect_screen(ImDrawList* painter, const panels::Rect& body, const Services& services);
  void settings_page(ImDrawList* painter, const panels::Rect& body, const Services& services);
  // The voice row over the composer; gives its height (0 when there is none).
  float voice_row(ImDrawList* painter, float x, float bottom, float width, double now, bool measure);
  void conversation(ImDrawList* painter, const panels::Rect& body, const views::Snapshot& snapshot,
                    views::CommandSink& sink, const Services& services, bool busy);
};

AssistantView& view_state(app::App& app);
// What the panel needs of the application, as this run allows it.
Services services_of(app::App& app);

// The registered view of the assistant's slot.
void assistant_view(app::App& app, const views::Area& area);

}  // namespace app::assistant_ui
