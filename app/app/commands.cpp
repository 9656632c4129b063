/*
 * Carries commands from the main thread to the engine and their results back as replies. A send
 * counts the use, takes a fresh id, stores the callback under it and hands the request to the
 * queue or to a thread of its own. Both thread bodies post the reply before asking for a repaint.
 * Since a one-shot command can finish before earlier queued ones, replies are matched by id and
 * not by order.
 */
#include "app/app/commands.h"

#include <cstdio>
#include <memory>
#include <thread>

#include "app/app/app.h"
#include "app/kit/app/usage.h"
#include "app/kit/shell/shell.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/engine/thread_name.h"

namespace app::app {

namespace {

// What a call of `name` counts as: its record's feature; none for a name no record answers.
usage::FeatureOf feature_of_command(const App& app, std::string_view name) {
  // Null also covers an engine that is not there yet or has no command table, so counting never
  // stops a send.
  if (!app.engine || !app.engine->services().commands) return nullptr;
  const commands::Command* record = app.engine->services().commands->find(name);
  return record != nullptr ? record->feature : nullptr;
}

}  // namespace

void edits_thread_main(CommandChannel::Receiver requests, ReplyChannel::Sender replies,
                       std::shared_ptr<engine::Engine> engine, std::shared_ptr<shell::Context> ui) {
  // Blocks until a request comes; an empty result ends the loop and with it the thread.
  while (std::optional<CommandRequest> request = requests.recv()) {
    commands::CmdResult result = engine->command(request->name, std::move(request->args));
    (void)replies.send(CommandReply{std::move(result), request->id});
    // Comes after the reply is posted, so the frame it wakes can find that reply.
    ui->request_repaint();
  }
}

void command_once_thread_main(ReplyChannel::Sender replies, std::string name, nlohmann::json args,
                              std::uint64_t id, std::shared_ptr<engine::Engine> engine,
                              std::shared_ptr<shell::Context> ui) {
  commands::CmdResult result = engine->command(name, std::move(args));
  (void)replies.send(CommandReply{std::move(result), id});
  ui->request_repaint();
}

std::uint64_t send_command(App& app, std::string_view name, nlohmann::json args, ReplyFn on_reply) {
  // Counting reads the arguments, so it must come before they are moved into the request.
  count_command_use(feature_of_command(app, name), args);
  const std::uint64_t id = app.next_request++;
  app.reply_fns.insert_or_assign(id, std::move(on_reply));
  (void)app.command_tx.send(CommandRequest{std::string(name), std::move(args), id});
  return id;
}

std::uint64_t send_command_threaded(App& app, std::string_view name, nlohmann::json args, ReplyFn on_reply) {
  count_command_use(feature_of_command(app, name), args);
  const std::uint64_t id = app.next_request++;
  // Kept before the request leaves, so the callback is in place whenever the reply is drained.
  app.reply_fns.insert_or_assign(id, std::move(on_reply));
  // The request stays ours until its thread has started with it.
  auto request = std::make_shared<CommandRequest>(CommandRequest{std::string(name), std::move(args), id});
  try {
    // The thread gets its own sender and shared owners and no reference to App, because it is
    // detached and nothing waits for it. Name and arguments are moved out only once it runs, so
    // after a failed start the request is still whole for the queue.
    std::thread([request, replies = app.reply_tx, engine = app.engine, ui = app.ui]() mutable {
      command_once_thread_main(std::move(replies), std::move(request->name), std::move(request->args),
                               request->id, std::move(engine), std::move(ui));
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the command waits its turn on the command thread instead, so nothing
    // asked for is lost.
    std::fprintf(stderr, "tembrix: no thread for %s; it runs after the edits queued before it\n",
                 request->name.c_str());
    (void)app.command_tx.send(std::move(*request));
  }
  return id;
}

void report_command_error(App& app, const commands::CmdResult& result) {
  if (!result) app.show_status(result.error(), true);
}

ReplyFn report_command_error_fn() { return &report_command_error; }

}  // namespace app::app
