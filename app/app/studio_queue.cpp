/*
 * Collects requests from any thread under a mutex and answers them with an error on the next
 * frame.
 */
#include "app/app/studio_queue.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace app::app {

namespace {
std::mutex g_studio_mutex;
std::vector<StudioRequest> g_requests;
}  // namespace

void push_studio_request(StudioRequest request) {
  std::lock_guard lock(g_studio_mutex);
  g_requests.push_back(std::move(request));
}

void studio_step(App&) {
  std::vector<StudioRequest> taken;
  {
    std::lock_guard lock(g_studio_mutex);
    // Swapping lets the replies run unlocked; one that pushes a new request would otherwise
    // deadlock.
    taken.swap(g_requests);
  }
  for (StudioRequest& r : taken)
    if (r.reply)
      r.reply(commands::error("Plugin Studio is not part of this build, so " + r.name + " cannot run."));
}

}  // namespace app::app
