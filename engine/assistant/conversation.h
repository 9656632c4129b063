#pragma once
// One assistant request: the model is asked what to do, each tool call runs as an engine
// command, the results go back, and this repeats until the model ends its turn or a stop rule
// applies (step limit, per-request cost limit, Stop, a refused or failed call). Each command
// runs as it was asked for, one undo step per edit; the turn counts the steps it added, so
// that they can be undone together. What the user sees goes into the shared chat state, which
// the panel draws.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/cloud/config.h"
#include "engine/cloud/modes.h"
#include "engine/cloud/stored.h"
#include "engine/step_text/step_text.h"
#include "engine/util/cmd_result.h"

namespace commands {
struct Command;
}
namespace engine {
class Engine;
}

namespace assistant {

struct ToolStep {
  enum class State : std::uint8_t { running, done, failed };
  State state = State::running;
  std::string result;  // display text when done, the error when failed
  std::string name;
  std::string description;
  std::string input;    // display text of the arguments
  std::string summary;  // empty until done
  bool expanded = false;
  // The line a run of such steps folds into (its command's record's); null: the generic one.
  step_text::RunLine describe_run = nullptr;
};

struct TurnRecord {
  enum class Rating : std::uint8_t { unset, up, down };
  std::string id;
  Rating rating = Rating::unset;
  std::string engine;  // the mode label
  std::string model;
  std::string request;
  std::string say;
  nlohmann::json commands = nlohmann::json::array();  // [name, input] pairs in the order run
  std::uint32_t steps = 0;
  std::string note;
  bool sent = false;  // a note was sent
};

struct ChatRow {
  enum class Kind : std::uint8_t { text, step, notice, footer, record, user };
  Kind kind = Kind::text;
  std::string text;            // assistant text, notice, or the user's request
  bool error = false;          // notices
  std::uint32_t pictures = 0;  // the user's request: pictures that went with it
  ToolStep step;
  double cost_usd = 0;  // footer
  bool priced = true;   // footer: false for the mixing engineer's step count, which has no cost
  std::uint32_t calls = 0;
  std::string mode;
  TurnRecord record;
};

// Shared by the panel and the request thread; every field under `mutex`, held only for short
// updates, never across a model call or a command.
struct ChatState {
  std::mutex mutex;
  nlohmann::json messages = nlohmann::json::array();  // Messages-form history, kept across requests
  std::vector<ChatRow> rows;
  std::string status;  // "Thinking", "Working", or empty
  std::vector<std::string> unavailable_models;
  std::string label;  // the mode or model serving the running request
  double spent_usd = 0;
  double month_spent_usd = 0;
  std::uint32_t steps = 0;
  bool busy = false;
  bool vela = false;  // the route test's last answer, kept across requests
  bool turn_finished = false;
  std::uint64_t turn_changes = 0;  // undo steps the last turn added
  // The engine's undo depth when the running (or last) request began; none before the first.
  std::optional<std::uint64_t> undo_mark;

  // The mixing engineer's notes from earlier requests, oldest first (at most 4).
  std::vector<nlohmann::json> memos;
  // The background checks and the account sign-in (engine/assistant/connection.h).
  std::optional<std::string> connection_message;
  bool connection_ok = false;
  bool connection_check_running = false;
  bool model_check_running = false;
  std::optional<std::vector<std::string>> available_models;  // the last model check's answer
  std::optional<std::string> sign_in_session;
  std::optional<std::string> sign_in_message;
  bool sign_in_ok = false;
  bool sign_in_running = false;
  std::optional<cloud::Credits> signed_in;  // waiting for the main thread to store
};

// A step that would touch files outside the project, put to the user before it runs.
struct ConfirmAsk {
  std::string name;
  nlohmann::json input;
  std::string description;
};

struct RequestJob {
  cloud::Config config;
  std::vector<cloud::OwnedChoice> fallbacks;  // tried in order when the model is unavailable
  std::string request_text;                   // the user's text as sent, for the turn record
  cloud::Stored credentials;
  std::shared_ptr<engine::Engine> engine;
  std::shared_ptr<ChatState> state;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<const nlohmann::json> tools;
  std::function<void()> repaint;  // may be empty
  // Blocks until the user answers; empty refuses every such step.
  std::function<bool(const ConfirmAsk&)> confirm;
};

// Runs the request on the calling thread; the user turn is already in the conversation.
void run_conversation(RequestJob request);
// The same on a detached thread named "tembrix-assistant".
void start_conversation(RequestJob request);

void push_notice(ChatState& state, std::string text, bool error);
// A notice with the error flag set.
void push_error_notice(ChatState& state, std::string text);
// Forgets the conversation for a fresh one: the messages, the rows and the notes of earlier
// requests, with the last turn's change count, its spend and its steps. Takes the lock.
void start_new_conversation(ChatState& state);
// A running step's row with the status text; gives its place for `finish_step`. `describe_run`
// folds a run of such steps into one line (`describe::describe_run_of`).
std::size_t push_step(ChatState& state, std::string status, const std::string& name,
                      const std::string& description, step_text::RunLine describe_run,
                      const nlohmann::json& input);
// The step's outcome: its summary and result text when done, the error when it failed.
// `record` answers `name` (null: no record does).
void finish_step(ChatState& state, std::size_t index, const commands::Command* record,
                 const std::string& name, const commands::CmdResult& result);
// The finished reply's record for rating: what was asked, said and run.
ChatRow turn_record(std::string engine, std::string model, std::string request,
                    const std::vector<std::string>& said, nlohmann::json commands, std::uint32_t steps);
// "$1.23"; three decimals below 0.995 ("$0.412").
std::string money_text(double usd);
// A footer's line: "<mode>  ·  about $0.41  ·  3 steps", without the cost when it has none.
std::string footer_text(const ChatRow& footer);

}  // namespace assistant
