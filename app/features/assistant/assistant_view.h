#pragma once
// The assistant panel as a view object: the connect screen until the assistant has
// credentials, then the transcript of the conversation (replies drawn from markdown, one line
// per step, notices and the request summary) with the composer, or the settings page. The view
// owns the panel's record, which holds the chat state it shares with the request threads; a
// request runs on a thread of its own and the panel draws what it wrote on the next frame,
// never waiting for it. Main thread, inside a frame.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/features/assistant/voice_settings.h"
#include "app/features/views/view_io.h"
#include "app/kit/views/view.h"
#include "app/kit/views/view_context.h"
#include "engine/assistant/connection.h"
#include "engine/assistant/conversation.h"
#include "engine/assistant/settings.h"
#include "panels/theme.h"

struct ImDrawList;

namespace engine {
class Engine;
}
namespace library {
class Host;
}
namespace speech {
class Source;
class TalkSession;
struct TalkState;
}  // namespace speech

namespace app::assistant {

// A step that asks the user first: the request thread waits here until the panel answers or
// the request is stopped.
struct ConfirmSlot {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<::assistant::ConfirmAsk> ask;
  std::optional<bool> answer;
};

// What the panel needs of the application beyond the snapshot and the sink.
struct Services {
  std::shared_ptr<engine::Engine> engine;
  library::Host* host = nullptr;
  std::function<void()> repaint;
  bool keychain_allowed = true;  // false in screenshot runs: nothing is read or written
  bool offline = false;          // screenshot runs: the voice state stays as the fixture set it
  // A scripted run's library works on a throw-away settings file: the assistant reads the
  // user's own here instead (never writing it).
  std::optional<std::filesystem::path> user_settings_file;
  std::optional<std::string> profile;
  // Opens the talk microphone (the named input, "" for the default, and its channel); the
  // real input device unless a test hands in another source.
  std::function<std::unique_ptr<speech::Source>(const std::string& mic, std::uint32_t channel)> microphone;
  // The last `audio_devices` result the application holds (null when none): the talk mics.
  const nlohmann::json* audio_devices = nullptr;
};

// The panel's record: the settings and credentials as read, the chat, the composer, the
// settings page's fields and the voice requests, with what the panel does with them.
struct AssistantUi {
  std::shared_ptr<::assistant::ChatState> chat = std::make_shared<::assistant::ChatState>();
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<ConfirmSlot> confirm = std::make_shared<ConfirmSlot>();
  ::assistant::Startup settings;
  bool loaded = false;
  bool open_settings = false;
  // The panel's text field takes the keyboard when the panel draws next: the composer, or the
  // connect screen's email field while there is no connection.
  bool focus_composer = false;
  float scroll_back = 0;         // points the transcript is scrolled up from its newest row
  float settings_offset = 0;     // points the settings page is scrolled down
  float settings_height = 0;     // of the settings page as last drawn
  bool settings_at_end = false;  // the settings page stays scrolled to its end (screenshots)
  ::assistant::OwnKeyForm form;
  std::string sign_in_email;
  std::string sign_in_code;
  std::string composer;

  // Voice: the running session, the message of the last one and a request waiting to be
  // sent after the auto-send delay (dropped when the composer text changes meanwhile).
  struct AutoSend {
    std::string text;
    double pending_started_at = 0;
    double pending_due_at = 0;
  };
  std::shared_ptr<speech::TalkSession> talk;
  // Abandoned sessions whose threads are still ending (a microphone still opening, the
  // recogniser still loading): kept here so that letting one go never waits in the frame, and
  // dropped once they are done.
  std::vector<std::shared_ptr<speech::TalkSession>> ending;
  double talk_started = 0;
  bool talk_finishing = false;
  std::optional<std::string> voice_message;
  std::optional<AutoSend> pending;
  speech::TalkSettings voice;  // the talk record, read with the settings
  VoiceSection voice_section;
  std::optional<std::string> link_error;  // the help link could not be opened
  bool voice_open = false;                // the settings page's Voice section is unfolded
  bool limits_open = true;                // the settings page's Spending limits section is unfolded
  bool ownkey_open = true;                // the settings page's own-key section is unfolded
  bool show_voice_settings = false;       // the settings page scrolls to the VOICE section once
  bool talk_by_key = false;               // the running request is held by the talk key
  bool talk_key_down = false;             // the talk key as of the last frame
  std::optional<double> finish_by;        // when the audio of a let-go request ends
  bool finish_requested = false;          // let go before the microphone opened
  double finishing_since = 0;             // when the request began to finish (its let-go)
  std::optional<double> listening_since;  // the first frame that saw the microphone open
  std::string partial_text;               // the newest partial text of the running request
  double last_voice = 0;                  // when speech was last noticed
  std::deque<float> levels;               // level history 0..1, newest last, at most 96
  double last_push = 0;
  float level_peak = 0;            // the highest level since the last push
  std::uint64_t level_blocks = 0;  // of the session's audio, as last read
  bool voice_message_error = false;
  double voice_message_at = 0;
  // Text from elsewhere (the command palette) to send once the panel draws, or to leave in
  // the composer while the assistant cannot take it.
  std::optional<std::string> queued_request;

  // The heard text into the composer: after the composer's text, then sent after the grace
  // time unless a request runs or auto-send is off (then the composer takes the focus).
  void finish_talk(const std::string& heard, double now, bool busy);
  void notice(std::string text, bool error, double now);
  // Ends the running request without a text.
  void abandon_talk();
  // What time does to a running request: levels, the end after a pause or after 60 s, giving
  // up when nothing was heard for 8 s or no final text came; and the notice's expiry.
  void talk_timers(double now, bool busy);
  // Starts listening with the talk mic and channel of the settings, expecting `words` (the
  // project's names and the program's vocabulary).
  void start_talk(const Services& services, double now, bool by_key, std::vector<std::string> words = {});
  // The talk key, once a frame wherever the panel is: a press outside a text field (any text
  // field for the function keys) starts a request held by the key, letting go ends it. True
  // when a request started this frame. `text_focus`: a text field has the keyboard.
  bool talk_key_step(const Services& services, double now, bool key_down, bool key_pressed, bool text_focus,
                     bool function_key, const model::Project* project = nullptr);
  // The talk button clicked while a request runs: before the microphone opens, the request
  // ends as soon as it opens; while listening it is finishing from the click, its audio ending
  // a quarter second later; once finishing, nothing.
  void finish_clicked(double now);
  // A session's end, Esc and the due auto-send; sends through `send_request`.
  void voice_frame(const views::Snapshot& snapshot, const Services& services, bool busy);

  // Signs out of the account or forgets the own key, and saves the settings (the Sign out and
  // Disconnect buttons here, the cloud panel's Sign out).
  void sign_out_now(const Services& services);
  // Reads the stored settings and credentials once and starts the model check.
  void load(const Services& services);
  void draw(const views::Snapshot& snapshot, views::CommandSink& sink, const Services& services,
            const views::Area& area);
  // Starts a request with the words (ignored when empty or while one runs).
  void send_request(const views::Snapshot& snapshot, const Services& services, const std::string& words);
  bool connected() const { return settings.connection.has_value(); }

  // The connect screen drawn from the top left of `inner`, `inner`'s width wide. Gives the
  // bottom of what it drew.
  float connect_panel(ImDrawList* painter, const panels::Rect& inner, const Services& services);
  // The connect screen under the header while nothing is connected and the settings are
  // closed: in a framed card with own access chosen, else in a plain block. Gives its bottom.
  float connect_block(ImDrawList* painter, const panels::Rect& space, const Services& services);
  // The composer under the connect screen: it takes "Ask the assistant"'s focus and keeps a
  // request, with a line saying how to connect. The top of what it drew.
  float offline_composer(ImDrawList* painter, const panels::Rect& body, const views::Snapshot& snapshot,
                         const Services& services);
  void settings_view(ImDrawList* painter, const panels::Rect& body, const Services& services);
  // The settings page in its scroll area (id "asst_settings_scroll") at the top of `space`: as
  // tall as the page, at most settings_scroll_height(panel_height) and never past `space`.
  // Gives the area's bottom.
  float settings_scroll(ImDrawList* painter, const panels::Rect& space, float panel_height,
                        const Services& services);
  // The transcript in `list`, newest at the bottom; the wheel scrolls back. Locks the chat.
  void chat_list(ImDrawList* painter, const panels::Rect& list, float x, float width,
                 const views::Snapshot& snapshot, views::CommandSink& sink);
  // The settings page's sections, in the order they draw, over what they share.
  struct SettingsFlow;
  void account_panel(ImDrawList* painter, SettingsFlow& flow);
  void settings_mode(ImDrawList* painter, SettingsFlow& flow);
  void settings_voice(ImDrawList* painter, SettingsFlow& flow, const panels::Rect& body,
                      const Services& services);
  void limits_section(ImDrawList* painter, SettingsFlow& flow);
  float sign_in_rows(ImDrawList* painter, float x, float y, float width, const Services& services);
  void settings_key_form(ImDrawList* painter, SettingsFlow& flow);
  void settings_key_check(ImDrawList* painter, SettingsFlow& flow);
  void own_key_panel(ImDrawList* painter, SettingsFlow& flow);
  // The voice overlay over the composer; gives its height (0 when there is none).
  float voice_overlay(ImDrawList* painter, float x, float bottom, float width, double now, bool measure);
  // The composer at the bottom of `body`, the settings page above it while `open_settings`
  // (`panel_height` bounds its scroll area) and the transcript in what is left.
  void conversation(ImDrawList* painter, const panels::Rect& body, float panel_height,
                    const views::Snapshot& snapshot, views::CommandSink& sink, const Services& services,
                    bool busy);
  // The conversation's parts: where the composer's rows go, and the editor with its controls
  // (it sets `send_slot` to a request to send).
  struct ChatLayout;
  void chat_layout(ImDrawList* painter, ChatLayout& layout, const panels::Rect& body, double now, bool busy,
                   const std::vector<std::string>& chips, std::uint64_t changes,
                   const std::optional<::assistant::ConfirmAsk>& ask);
  // Under the transcript, with the chat locked: gives the request the chips or the editor sent.
  std::optional<std::string> composer_area(ImDrawList* painter, const ChatLayout& layout,
                                           const panels::Rect& body, const views::Snapshot& snapshot,
                                           views::CommandSink& sink, const Services& services, bool busy,
                                           const std::vector<std::string>& chips, std::uint64_t changes,
                                           const std::optional<::assistant::ConfirmAsk>& ask);
  void composer_editor(ImDrawList* painter, const ChatLayout& layout, const panels::Rect& body,
                       const views::Snapshot& snapshot, const Services& services, bool busy,
                       std::optional<std::string>& send_slot);
};

// The most the settings page's scroll area may take of an assistant panel `panel_height`
// points tall: the panel less 250, at least 160.
inline float settings_scroll_height(float panel_height) {
  return panel_height - 250 > 160 ? panel_height - 250 : 160;
}

// The assistant slot's view object: it owns the panel's record.
class AssistantPanelView final : public views::View {
 public:
  // One frame of the assistant's slot in `area`.
  void draw(const views::ViewIo& io, const views::Area& area) override;

  // The record the panel keeps between frames (the account the cloud panel and the studio
  // share, the keys, the scripted runs, the screenshot scenes and tests reach it).
  AssistantUi& record() { return record_; }
  const AssistantUi& record() const { return record_; }

 private:
  AssistantUi record_;
};

// The assistant panel's view object in the application's table (made there when it has none).
AssistantPanelView& assistant_panel(views::ViewTable& table);

// The header's status words: the stage while a request runs, "Ready" when connected, else
// "Not connected" for the user's own access and "Not signed in" for an account.
std::string_view assistant_state_text(bool busy, std::string_view stage, bool connected, bool own_access);

// The voice step of the frame, before the window-wide keys: the talk key, the end of a
// session, Esc and the due auto-send, whether the panel shows or not.
void talk_frame(const views::ViewIo& io, AssistantUi& view);

// The notice of a request that ended with an error before anything was heard: a start that
// failed ("Voice requests are unavailable: …") or a recogniser that failed while listening
// ("Voice request failed: …").
std::string talk_failure_text(const speech::TalkState& state);

// The level history as bars 3 points apart, the newest at the right, fading with age; quiet
// ones grey.
void level_bars(ImDrawList* painter, const panels::Rect& rect, const std::deque<float>& levels,
                panels::theme::Color colour);

}  // namespace app::assistant
