#include "app/app/kontrol_queue.h"

#include <mutex>
#include <utility>

namespace app::app {

namespace {
std::mutex g_mutex;
std::vector<std::uint64_t> g_actions;
}  // namespace

void push_kontrol_action(std::uint64_t action) {
  std::lock_guard lock(g_mutex);
  g_actions.push_back(action);
}

std::vector<std::uint64_t> take_kontrol_actions() {
  std::lock_guard lock(g_mutex);
  return std::exchange(g_actions, {});
}

void kontrol_step(App&) { (void)take_kontrol_actions(); }

}  // namespace app::app
