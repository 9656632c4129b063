#include "engine/assistant/vela.h"

#include <mutex>
#include <thread>
#include <utility>

#include "engine/assistant/confirm.h"
#include "engine/assistant/conversation.h"
#include "engine/assistant/request.h"
#include "engine/assistant/step_text.h"
#include "engine/assistant/tools.h"
#include "engine/cloud/session.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/engine/thread_name.h"
#include "engine/usage/command_use.h"
#include "engine/util/ascii.h"

namespace assistant {

namespace {

using nlohmann::json;

class VelaRoute {
 public:
  VelaRoute(RequestJob& request, const std::string& text) : r_(request), text_(text) {}

  std::vector<std::string> run() {
    undo_before_ = request_mark(*r_.state, *r_.engine);
    steps();
    finish();
    return said_;
  }

 private:
  bool stopped() const { return r_.stop && r_.stop->load(std::memory_order_acquire); }
  void repaint() const {
    if (r_.repaint) r_.repaint();
  }
  void stop_notice() { push_notice(*r_.state, "Stopped.", false); }

  json project_value() {
    auto got = r_.engine->command("project_get", json::object());
    return got ? *got : json();
  }

  void steps() {
    json first = json::object();
    first["request"] = text_;
    first["project"] = project_value();
    auto sections = r_.engine->command("sections_suggest", json::object());
    first["sections"] =
        sections ? (sections->is_object() ? sections->value("sections", json()) : json()) : json::array();
    {
      std::lock_guard lock(r_.state->mutex);
      first["previous"] = json(r_.state->memos);
    }
    if (stopped()) return stop_notice();
    json next = std::move(first);
    while (n_ < k_vela_steps) {
      {
        std::lock_guard lock(r_.state->mutex);
        r_.state->status = n_ == 0 ? "Listening" : "Thinking";
      }
      repaint();
      auto reply = cloud::mix1_step(r_.credentials, next);
      if (!reply) return push_error_notice(*r_.state, reply.error().message);
      {
        std::lock_guard lock(r_.state->mutex);
        r_.state->steps = ++n_;
        if (reply->is_object() && reply->contains("memo") && (*reply)["memo"].is_object()) {
          r_.state->memos.push_back((*reply)["memo"]);
          while (r_.state->memos.size() > 4) r_.state->memos.erase(r_.state->memos.begin());
        }
      }
      if (stopped()) return stop_notice();
      const json& value = *reply;
      say(value);
      json results = json::array();
      if (value.is_object() && value.contains("run") && value["run"].is_array())
        for (const json& item : value["run"]) {
          if (stopped()) break;
          if (!item.is_array() || item.empty() || !item[0].is_string()) continue;
          results.push_back(run_command(item[0].get<std::string>(), item.size() > 1 ? item[1] : json()));
        }
      if (stopped()) return stop_notice();
      if (!value.is_object() || value.empty()) return;
      // A "done" that is not a boolean is ignored, like every other mistyped member.
      if (const auto done = value.find("done"); done != value.end() && *done == true) return;
      const json state = value.value("state", json());
      if (state.is_null()) return;
      next = json::object();
      next["state"] = state;
      next["project"] = project_value();
      next["results"] = std::move(results);
      if (stopped()) return stop_notice();
    }
  }

  void say(const json& reply) {
    if (!reply.is_object() || !reply.contains("say") || !reply["say"].is_string()) return;
    std::string text(util::trim_ascii(reply["say"].get<std::string>()));
    if (text.empty()) return;
    {
      std::lock_guard lock(r_.state->mutex);
      ChatRow entry;
      entry.kind = ChatRow::Kind::text;
      entry.text = text;
      r_.state->rows.push_back(std::move(entry));
    }
    said_.push_back(std::move(text));
    repaint();
  }

  // [true, value] or [false, error] for the service.
  json run_command(const std::string& name, const json& args) {
    const commands::Command* record = command_record(*r_.engine, name);
    if (record != nullptr && record->project_read) return json::array({true, project_value()});
    const bool listens = record != nullptr && record->listens;
    const model::Project before = r_.engine->project();
    const std::string description = describe::describe_command(record, name, args, before);
    const std::size_t index = push_step(*r_.state, listens ? "Listening" : "Working", name, description,
                                        describe::describe_run_of(record, name), args);
    repaint();
    usage::count_assistant_command_use(record != nullptr ? record->feature : nullptr, args);
    if (!listens) commands_.push_back(json::array({name, args}));

    commands::CmdResult result = util::fail(std::string());
    // The service may only ask for what the model could: the catalogue's commands, and those
    // that touch files outside the project only once the user agrees.
    const json* tool = r_.tools ? find_tool(*r_.tools, name) : nullptr;
    if (tool == nullptr) {
      result = util::fail(name + " is not a command the mixing engineer may run.");
    } else if (auto wrong = argument_error(*tool, args)) {
      result = util::fail(std::move(*wrong));
    } else if (needs_confirmation(record, args, before) &&
               !(r_.confirm && r_.confirm(ConfirmAsk{name, args, description}))) {
      result =
          util::fail("Not run: this step changes files outside the project and the user did not confirm it.");
    } else {
      result = r_.engine->command(name, args.is_null() ? json::object() : args);
    }
    finish_step(*r_.state, index, record, name, result);
    repaint();
    return result ? json::array({true, *result}) : json::array({false, result.error()});
  }

  void finish() {
    const std::uint64_t undo_after = r_.engine->undo_depth();
    {
      std::lock_guard lock(r_.state->mutex);
      r_.state->turn_changes = undo_after > undo_before_ ? undo_after - undo_before_ : 0;
      if (n_ > 0) {
        ChatRow footer;
        footer.kind = ChatRow::Kind::footer;
        footer.priced = false;
        footer.calls = n_;
        footer.mode = "VELA 1";
        r_.state->rows.push_back(std::move(footer));
        r_.state->rows.push_back(turn_record("VELA 1", "mix1", text_, said_, std::move(commands_), n_));
      }
      r_.state->busy = false;
      r_.state->status.clear();
    }
    repaint();
  }

  RequestJob& r_;
  const std::string& text_;
  std::uint64_t undo_before_ = 0;
  std::uint32_t n_ = 0;
  std::vector<std::string> said_;
  json commands_ = json::array();
};

}  // namespace

std::vector<std::string> vela_request(RequestJob& request, const std::string& text) {
  return VelaRoute(request, text).run();
}

namespace {

// Body of the "tembrix-mix1" thread.
void vela_thread_main(RequestJob request, const std::string& text) {
  engine::name_this_thread("tembrix-mix1");
  (void)vela_request(request, text);
}

}  // namespace

void start_vela(RequestJob request, std::string text) {
  std::thread(vela_thread_main, std::move(request), std::move(text)).detach();
}

}  // namespace assistant
