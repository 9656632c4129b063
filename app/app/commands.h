#pragma once
// How the interface changes the project: every edit leaves as a named command, runs on the
// command thread "tembrix-edits" (or a one-shot thread for long commands) and comes back as a
// reply that the frame loop hands to the callback kept under its request id.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/kit/app/channel.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}
namespace app::shell {
class Context;
}

namespace app::app {

struct App;

struct CommandRequest {
  std::string name;
  nlohmann::json args;
  std::uint64_t id = 0;
};

struct CommandReply {
  commands::CmdResult result;
  std::uint64_t id = 0;
};

using CommandChannel = Channel<CommandRequest>;
using ReplyChannel = Channel<CommandReply>;

// Runs once, on the main thread, in the frame that drains its reply.
using ReplyFn = std::function<void(App&, const commands::CmdResult&)>;

// Body of "tembrix-edits": runs requests in the order sent, posts each reply and asks for a
// repaint; ends when every request sender is gone.
void edits_thread_main(CommandChannel::Receiver requests, ReplyChannel::Sender replies,
                       std::shared_ptr<engine::Engine> engine, std::shared_ptr<shell::Context> ui);

// Body of a one-shot thread: one command, its reply, a repaint.
void command_once_thread_main(ReplyChannel::Sender replies, std::string name, nlohmann::json args,
                              std::uint64_t id, std::shared_ptr<engine::Engine> engine,
                              std::shared_ptr<shell::Context> ui);

ReplyFn report_command_error_fn();

// Main thread; never waits. The request id, with `on_reply` kept under it. Both count the
// command for the usage statistics before it is queued.
std::uint64_t send_command(App& app, std::string_view name, nlohmann::json args,
                           ReplyFn on_reply = report_command_error_fn());
// Main thread; never waits. The same on a thread of its own, for commands that may take long.
std::uint64_t send_command_threaded(App& app, std::string_view name, nlohmann::json args,
                                    ReplyFn on_reply = report_command_error_fn());

// The standard reply callback: an error shows in the status line as an error; success says
// nothing.
void report_command_error(App& app, const commands::CmdResult& result);

}  // namespace app::app
