#pragma once
// Outside agents' studio tools on the control port: the handler of their records (run on the
// request's own thread), the queue that carries a request to the window, and the window's
// answers, which start the long work on a studio worker.

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cloud/config.h"
#include "engine/cloud/stored.h"
#include "engine/util/cmd_result.h"
#include "studio/shared.h"

namespace tembrix_studio {

// Any thread: the answer to the studio tool `name`, waiting at most 320 s for the window.
// "studio_guide" is answered at once.
commands::CmdResult outside_studio_request(std::string_view name, const nlohmann::json& args);

// The window, on its first frame: its repaint; from then on requests wait for answers.
void set_window(Repaint repaint);
// The window has gone: queued requests are answered that it is not open, and new ones are
// refused at once, so no port connection waits for a frame that never comes.
void close_window();

struct OutsideRequest {
  std::string name;
  nlohmann::json args;
  Reply reply;
};
// Main thread: every queued request, oldest first.
std::vector<OutsideRequest> take_outside_requests();

// What the window's studio offers an outside request.
class StudioScreen {
 public:
  virtual ~StudioScreen() = default;
  virtual std::filesystem::path plugins_dir() = 0;
  // The account's credentials when the assistant is connected with an account.
  virtual std::optional<cloud::Stored> account() = 0;
  // The shared record of the plugin the studio shows now.
  virtual std::shared_ptr<StudioShared> current() = 0;
  // Opens the plugin in the studio when it is not the one shown; the shared record after.
  virtual std::shared_ptr<StudioShared> show(const std::string& slug) = 0;
  virtual void mark_submitted() = 0;
  virtual Repaint repaint() = 0;
};

// Main thread: answers one request, starting a worker for the long ones.
void answer_outside_request(StudioScreen& screen, OutsideRequest request);

// The outside agents' guide: the preface and the studio's system text.
std::string outside_guide();

}  // namespace tembrix_studio
