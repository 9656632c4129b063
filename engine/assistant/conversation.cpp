/*
 * Drives one assistant request from the first model call to the footer row. A loop sends the
 * history, folds each reply into the shared chat state, runs the requested tools as engine
 * commands and appends their results for the next call, until the model ends its turn or a limit,
 * Stop or an error breaks in. Whichever way the loop ends, the closing step then measures the
 * change and clears the busy flag. The chat state is touched only in short sections under its
 * mutex, with model calls and commands made outside them. The remaining functions build the rows
 * and texts the panel shows.
 */
#include "engine/assistant/conversation.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <utility>

#include "engine/assistant/confirm.h"
#include "engine/assistant/prompt.h"
#include "engine/assistant/request.h"
#include "engine/assistant/step_text.h"
#include "engine/assistant/summary.h"
#include "engine/assistant/tool_results.h"
#include "engine/assistant/tools.h"
#include "engine/cloud/model_request.h"
#include "engine/cloud/prices.h"
#include "engine/commands/edit.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/engine/thread_name.h"
#include "engine/usage/command_use.h"
#include "engine/util/unicode.h"

namespace assistant {

namespace {

constexpr const char* k_kept = "The changes made so far are kept, and you can undo them.";

// Joins the clock in nanoseconds and a process-wide counter, both in hex. The atomic counter keeps
// two ids apart even when threads read the same clock value; the first id of a run ends in "-1".
std::string record_id() {
  static std::atomic<std::uint64_t> counter{0};
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return fmt::format("{:x}-{:x}", static_cast<std::uint64_t>(now), counter.fetch_add(1) + 1);
}

// Answers a tool call that was not run. The id must be the call's own, since the model pairs
// results with calls by it.
nlohmann::json error_result(const std::string& id, std::string text) {
  return {{"type", "tool_result"},
          {"tool_use_id", id},
          {"content", nlohmann::json::array({text_block(std::move(text))})},
          {"is_error", true}};
}

// The working state of one request. An instance is good for a single run, because the closing step
// moves the collected commands out.
class Turn {
 public:
  explicit Turn(RequestJob request) : r_(std::move(request)) {}

  void run() {
    // Taken before the first model call, so that the closing step counts only what was added from
    // here on.
    undo_before_ = request_mark(*r_.state, *r_.engine);
    // With the history full, the turn's step pushes the oldest out and the depth stays put;
    // then only the project itself tells whether the turn changed anything.
    if (undo_before_ >= commands::k_undo_limit) start_ = r_.engine->project();
    loop();
    finish();
  }

 private:
  // A job without a stop flag can't be stopped.
  bool stopped() const { return r_.stop && r_.stop->load(std::memory_order_acquire); }
  void repaint() const {
    if (r_.repaint) r_.repaint();
  }
  void notice(std::string text) { push_notice(*r_.state, std::move(text), false); }
  void error_notice(std::string text) { push_error_notice(*r_.state, std::move(text)); }

  void loop() {
    if (stopped()) return notice("Stopped.");
    // A configured limit of 0 counts as 1, so the model is asked at least once.
    const std::uint32_t max_steps = std::max<std::uint32_t>(1, r_.config.max_steps);
    for (;;) {
      // Both limits are tested before a call, never in the middle of a reply: the tools of the
      // last reply have run and their results are in the history, so a later request can carry on
      // from there.
      if (calls_ >= max_steps)
        return error_notice(
            fmt::format("Stopped after {} steps, your limit for one request. {} Ask it to continue, or "
                        "raise Max steps in Assistant settings.",
                        calls_, k_kept));
      // The cost of a call is known only afterwards, so a request can end above its cap. With a
      // cap of $0.50 and $0.52 spent after the third reply, that reply's tools still run and the
      // fourth call is not made. Spending exactly the cap does not stop it.
      if (cloud::cap_in_force(r_.config.per_request_cap_usd) && cost_ > *r_.config.per_request_cap_usd)
        return error_notice(
            fmt::format("Stopped: this request reached about {}, over your {} per-request limit. {} "
                        "Ask it to continue, or raise the limit in Assistant settings.",
                        money_text(cost_), money_text(*r_.config.per_request_cap_usd), k_kept));
      nlohmann::json messages;
      {
        // The request gets its own copy of the history, so the lock is free again before the slow
        // network call.
        std::lock_guard lock(r_.state->mutex);
        r_.state->status = "Thinking";
        messages = request_messages(r_.state->messages);
      }
      repaint();
      auto sent = cloud::send(r_.credentials, r_.config, system_prompt(), messages,
                              r_.tools ? *r_.tools : nlohmann::json::array());
      if (!sent) {
        // A switch to another model retries the same history. The failed call adds no step, and
        // the retries end because each switch uses up a candidate.
        if (sent.error().model_unavailable && fall_back()) {
          if (stopped()) return notice("Stopped.");
          continue;
        }
        return error_notice(sent.error().message);
      }
      ++calls_;
      cost_ += sent->cost_usd;
      // Read before the lock is taken, which keeps the locked section to plain assignments.
      const double month = cloud::spent_this_month_usd();
      {
        std::lock_guard lock(r_.state->mutex);
        r_.state->spent_usd = cost_;
        r_.state->steps = calls_;
        r_.state->month_spent_usd = month;
      }
      // Stop pressed during the call: its cost and step are already counted, but the reply is
      // dropped before it reaches the history, so none of its tool calls is left there without a
      // result.
      if (stopped()) return notice("Stopped.");
      if (!reply(sent->reply)) return;
      if (stopped()) return notice("Stopped.");
    }
  }

  // The next fallback candidate not known to be unavailable becomes the model.
  bool fall_back() {
    // A copy, because the configuration's model is overwritten below while the failed name is
    // still compared.
    const std::string failed = r_.config.model;
    std::vector<std::string> unavailable;
    {
      std::lock_guard lock(r_.state->mutex);
      auto& list = r_.state->unavailable_models;
      // The list lives in the shared state, so later requests skip this model as a fallback too;
      // the search keeps it free of duplicates. The copy lets the loop below work without the
      // lock.
      if (std::find(list.begin(), list.end(), failed) == list.end()) list.push_back(failed);
      unavailable = list;
    }
    // Candidates are removed as they are looked at, skipped or not. If A failed, B is known to be
    // unavailable and the list is A, B, C, then C is chosen and the list ends up empty; should C
    // fail as well, there is nothing left and the request ends with its error.
    while (!r_.fallbacks.empty()) {
      cloud::OwnedChoice next = std::move(r_.fallbacks.front());
      r_.fallbacks.erase(r_.fallbacks.begin());
      if (next.model == failed ||
          std::find(unavailable.begin(), unavailable.end(), next.model) != unavailable.end())
        continue;
      r_.config.model = std::move(next.model);
      r_.config.effort = std::move(next.effort);
      return true;
    }
    return false;
  }

  // Folds one reply in; true when the loop asks the model again.
  bool reply(const nlohmann::json& response) {
    // A reply of an unexpected shape counts as one with no blocks.
    nlohmann::json content = nlohmann::json::array();
    if (response.is_object() && response.contains("content") && response["content"].is_array())
      content = response["content"];
    {
      std::lock_guard lock(r_.state->mutex);
      r_.state->messages.push_back({{"role", "assistant"}, {"content", content}});
      for (const nlohmann::json& block : content) {
        // A missing type reads as null, which differs from "text", so such a block is skipped
        // rather than raising an error.
        if (!block.is_object() || block.value("type", nlohmann::json()) != "text") continue;
        const nlohmann::json& text = block.value("text", nlohmann::json());
        if (!text.is_string()) continue;
        std::string trimmed(util::unicode_trim(text.get_ref<const std::string&>()));
        if (trimmed.empty()) continue;
        // Copied here for the turn record before the row takes the string by move.
        texts_.push_back(trimmed);
        ChatRow entry;
        entry.kind = ChatRow::Kind::text;
        entry.text = std::move(trimmed);
        r_.state->rows.push_back(std::move(entry));
      }
    }
    repaint();
    const nlohmann::json reason =
        response.is_object() ? response.value("stop_reason", nlohmann::json()) : nullptr;
    if (reason == "refusal") {
      error_notice("The assistant declined this request.");
      return false;
    }
    if (reason == "max_tokens") {
      error_notice("The reply was cut off at the length limit. Ask it to continue, or split the request.");
      return false;
    }
    // Other reasons, a normal end of turn or a missing one included, finish the request.
    if (reason != "tool_use") return false;
    run_tools(content);
    return true;
  }

  // Gives each tool call exactly one result, in the order asked, and sends them back as a single
  // user message. The model's interface expects every call to be answered, so calls after a Stop
  // get an error result instead of being left out.
  void run_tools(const nlohmann::json& content) {
    nlohmann::json results = nlohmann::json::array();
    for (const nlohmann::json& block : content) {
      if (!block.is_object() || block.value("type", nlohmann::json()) != "tool_use") continue;
      const nlohmann::json& id_value = block.value("id", nlohmann::json());
      const nlohmann::json& name_value = block.value("name", nlohmann::json());
      const std::string id = id_value.is_string() ? id_value.get<std::string>() : std::string();
      const std::string name = name_value.is_string() ? name_value.get<std::string>() : std::string();
      // A copy, so that the argument removed below still stands in the reply's content.
      nlohmann::json input = block.contains("input") ? block["input"] : nlohmann::json();
      if (stopped()) {
        results.push_back(error_result(id, "Not run: the user pressed Stop."));
        continue;
      }
      const commands::Command* record = command_record(*r_.engine, name);
      // Removed before anything else sees the input: the description, the argument check, the use
      // count, the turn record and the command all work without it.
      if (record != nullptr && !record->model_drops.empty() && input.is_object())
        input.erase(std::string(record->model_drops));
      results.push_back(run_tool(id, record, name, input));
    }
    std::lock_guard lock(r_.state->mutex);
    r_.state->messages.push_back({{"role", "user"}, {"content", std::move(results)}});
  }

  nlohmann::json run_tool(const std::string& id, const commands::Command* record, const std::string& name,
                          const nlohmann::json& input) {
    // The project as it stands before the command, which both the description and the confirmation
    // test are based on.
    const model::Project before = r_.engine->project();
    const std::string description = describe::describe_command(record, name, input, before);
    // The row's place is kept so that the outcome lands in the same row once the command has run.
    const std::size_t index =
        push_step(*r_.state, "Working", name, description, describe::describe_run_of(record, name), input);
    repaint();
    usage::count_assistant_command_use(record != nullptr ? record->feature : nullptr, input);
    // Recorded before the checks, so the turn record also lists steps that were refused or failed.
    commands_.push_back(nlohmann::json::array({name, input}));

    // A placeholder; each branch below replaces it.
    commands::CmdResult result = util::fail(std::string());
    const nlohmann::json* tool = r_.tools ? find_tool(*r_.tools, name) : nullptr;
    // A name that is not in the tool list has no argument description to check against and passes
    // this test.
    std::optional<std::string> wrong = tool != nullptr ? argument_error(*tool, input) : std::nullopt;
    // The order matters: the user is asked to confirm only after the availability and argument
    // checks have passed, and the engine is reached only when no check objects.
    if (record != nullptr && !record->for_assistant) {
      result = util::fail(name + " is not available to the assistant; use analyze or spectrogram");
    } else if (wrong) {
      result = util::fail(std::move(*wrong));
    } else if (needs_confirmation(record, input, before) &&
               !(r_.confirm && r_.confirm(ConfirmAsk{name, input, description}))) {
      result =
          util::fail("Not run: this step changes files outside the project and the user did not confirm it.");
    } else {
      result = r_.engine->command(name, input);
    }

    // A failure goes back to the model as a result marked as an error, so it can read the reason
    // and try something else.
    auto [content, is_error] = tool_result_content(record, name, result);
    nlohmann::json answer = {{"type", "tool_result"}, {"tool_use_id", id}, {"content", std::move(content)}};
    if (is_error) answer["is_error"] = true;
    finish_step(*r_.state, index, record, name, result);
    repaint();
    return answer;
  }

  void finish() {
    // A depth of 5 before and 8 after gives 3 changes. A depth that did not grow gives 0, unless
    // the project was copied at the start because the history was full; then any difference from
    // that copy counts as 1.
    const std::uint64_t undo_after = r_.engine->undo_depth();
    std::uint64_t changes = undo_after > undo_before_ ? undo_after - undo_before_ : 0;
    if (changes == 0 && start_ && r_.engine->project() != *start_) changes = 1;
    // One lock covers the whole ending, so the panel can't see the request as idle before its
    // change count and footer are in place.
    std::lock_guard lock(r_.state->mutex);
    r_.state->turn_finished = true;
    r_.state->turn_changes = changes;
    // With no answered call there is nothing to price or rate, so a request that failed at once
    // leaves only its notice.
    if (calls_ > 0) {
      ChatRow footer;
      footer.kind = ChatRow::Kind::footer;
      footer.cost_usd = cost_;
      footer.calls = calls_;
      footer.mode = r_.state->label;
      r_.state->rows.push_back(std::move(footer));
      r_.state->rows.push_back(turn_record(r_.state->label, r_.config.model, r_.request_text, texts_,
                                           std::move(commands_), calls_));
    }
    r_.state->busy = false;
    r_.state->status.clear();
    repaint();
  }

  // Not constant during the run: a fallback replaces the model and effort in its configuration,
  // and the turn record names the model in use at the end.
  RequestJob r_;
  std::uint64_t undo_before_ = 0;
  // Set only when the undo history was already full at the start.
  std::optional<model::Project> start_;
  // Model calls that were answered; failed ones are not counted.
  std::uint32_t calls_ = 0;
  double cost_ = 0;
  std::vector<std::string> texts_;
  nlohmann::json commands_ = nlohmann::json::array();
};

}  // namespace

void run_conversation(RequestJob request) { Turn(std::move(request)).run(); }

namespace {

// Body of the "tembrix-assistant" thread.
void conversation_thread_main(RequestJob request) {
  engine::name_this_thread("tembrix-assistant");
  run_conversation(std::move(request));
}

}  // namespace

// The thread owns the job, whose shared pointers keep the engine, the chat state and the stop flag
// alive until the turn ends, even if the starter lets go of them.
void start_conversation(RequestJob request) {
  std::thread(conversation_thread_main, std::move(request)).detach();
}

// Appends the row and reads its index under one lock, so no other row can slip in between.
std::size_t push_step(ChatState& state, std::string status, const std::string& name,
                      const std::string& description, step_text::RunLine describe_run,
                      const nlohmann::json& input) {
  std::lock_guard lock(state.mutex);
  state.status = std::move(status);
  ChatRow entry;
  entry.kind = ChatRow::Kind::step;
  entry.step.name = name;
  entry.step.description = description;
  entry.step.describe_run = describe_run;
  entry.step.input = json_for_display(input, 4000);
  state.rows.push_back(std::move(entry));
  return state.rows.size() - 1;
}

void finish_step(ChatState& state, std::size_t index, const commands::Command* record,
                 const std::string& name, const commands::CmdResult& result) {
  std::lock_guard lock(state.mutex);
  // The transcript may have been cleared meanwhile; then the step is no longer shown.
  if (index >= state.rows.size() || state.rows[index].kind != ChatRow::Kind::step) return;
  // This reference holds only while the lock does, since appending a row may move the whole list
  // in memory.
  ToolStep& step = state.rows[index].step;
  if (result) {
    step.state = ToolStep::State::done;
    step.summary = tool_result_summary(record, name, *result);
    step.result = result_display_text(*result);
  } else {
    step.state = ToolStep::State::failed;
    step.result = result.error();
  }
}

ChatRow turn_record(std::string engine, std::string model, std::string request,
                    const std::vector<std::string>& said, nlohmann::json commands, std::uint32_t steps) {
  ChatRow entry;
  entry.kind = ChatRow::Kind::record;
  TurnRecord& record = entry.record;
  record.id = record_id();
  record.engine = std::move(engine);
  record.model = std::move(model);
  record.request = std::move(request);
  // Joins the texts with a blank line between them and none at the ends: "A" and "B" become "A",
  // an empty line, "B".
  for (std::size_t i = 0; i < said.size(); ++i) record.say += (i > 0 ? "\n\n" : "") + said[i];
  record.commands = std::move(commands);
  record.steps = steps;
  return entry;
}

// Only the conversation is reset; the month's spend, the unavailable models and the connection
// fields stay as they are.
void start_new_conversation(ChatState& state) {
  std::lock_guard lock(state.mutex);
  state.messages = nlohmann::json::array();
  state.rows.clear();
  state.memos.clear();
  state.turn_changes = 0;
  state.spent_usd = 0;
  state.steps = 0;
}

// Takes the lock itself, and the mutex is not recursive, so a caller must not be holding it.
void push_notice(ChatState& state, std::string text, bool error) {
  std::lock_guard lock(state.mutex);
  ChatRow entry;
  entry.kind = ChatRow::Kind::notice;
  entry.text = std::move(text);
  entry.error = error;
  state.rows.push_back(std::move(entry));
}

void push_error_notice(ChatState& state, std::string text) { push_notice(state, std::move(text), true); }

std::string money_text(double usd) {
  // Halves away from zero, as the amounts are read aloud (0.995 reads $1.00, not $0.99).
  if (usd < 0.995) return fmt::format("${:.3f}", std::round(usd * 1000) / 1000);
  // Rounded first so that the formatting has no halves left to decide: 1.234 gives "$1.23", while
  // 0.41234 takes the branch above and gives "$0.412".
  return fmt::format("${:.2f}", std::round(usd * 100) / 100);
}

std::string footer_text(const ChatRow& footer) {
  // The plural is dropped for exactly one: "1 step", but "0 steps" and "3 steps".
  const std::string steps = fmt::format("{} step{}", footer.calls, footer.calls == 1 ? "" : "s");
  if (!footer.priced) return fmt::format("{}  \u00b7  {}", footer.mode, steps);
  return fmt::format("{}  \u00b7  about {}  \u00b7  {}", footer.mode, money_text(footer.cost_usd), steps);
}

}  // namespace assistant
