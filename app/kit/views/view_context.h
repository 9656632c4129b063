#pragma once
// What a view object draws from and where its changes go. A view object owns its state (it is
// the record its accessor hands out) and draws from a `Snapshot`: the newest project and what
// the frame read beside it, all read-only. It changes nothing outside itself but through a
// `CommandSink`: commands to the engine, whose replies come back to the view, and the status
// line, and asks for the next frame. The application makes both each frame (app/app/view_sink.h).

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/util/cmd_result.h"

namespace model {
struct Project;
}
namespace app::app {
struct Selection;
struct TransportStatus;
}  // namespace app::app

namespace app::views {

struct Snapshot {
  const model::Project& project;
  const app::Selection& selection;
  const app::TransportStatus& transport;
  double frame_time = 0;
  // Counts the snapshots taken: a new number is a new project (or the same one read again).
  std::uint64_t generation = 0;
  // The seconds since the previous frame (at most 0.1), for views that animate (the update and
  // what's-new cards).
  double dt = 0;
};

class CommandSink {
 public:
  // Runs on the main thread in the frame that drains the reply; none: a failure shows in the
  // status line.
  using Reply = std::function<void(const commands::CmdResult&)>;
  virtual ~CommandSink() = default;
  // Sends a command in order on the edit thread; never waits.
  virtual void send(std::string_view name, nlohmann::json args, Reply on_reply = {}) = 0;
  // The same on a thread of its own, for commands that may take long.
  virtual void send_threaded(std::string_view name, nlohmann::json args, Reply on_reply = {}) = 0;
  // A reply that reports through the sink it is handed when it runs: a sink may last one frame
  // only, so a reply never keeps the one it was sent through.
  using ReportingReply = std::function<void(CommandSink& sink, const commands::CmdResult&)>;
  // `send_threaded` with such a reply; a sink that outlives its replies may keep the default.
  virtual void send_threaded_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply);
  // `send` (in order on the edit thread) with such a reply.
  virtual void send_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply);
  virtual void show_status(std::string text, bool error) = 0;
  // Asks for another frame soon: a view that moves without input (a meter, a drag, a pulse).
  virtual void request_repaint() {}
  // Asks for a frame after `seconds` at the latest: a view that polls while nothing moves.
  virtual void request_repaint_after(double seconds) { (void)seconds; }
};

}  // namespace app::views
