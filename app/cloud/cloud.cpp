/*
 * Shows a modal saying that there is no cloud service, and recognises the link that asks for it. A
 * request only sets a flag; cloud_step turns that flag into the open state, draws the modal while
 * it is open and closes it through reset_panel. Both flags sit in one process-wide record and are
 * touched only under its mutex.
 */
#include "app/cloud/cloud.h"

#include <imgui.h>

#include <mutex>

#include "app/app/modal.h"
#include "engine/library/settings.h"
#include "engine/library/settings_store.h"
#include "engine/platform/launch.h"

namespace app::cloud {
namespace {

struct CloudState {
  std::mutex lock;
  bool requested = false;
  bool open = false;
};

CloudState& state() {
  static CloudState s;
  return s;
}

}  // namespace

bool is_cloud_link(std::string_view url) {
  constexpr std::string_view k_ws = " \t\r\n";
  const auto first = url.find_first_not_of(k_ws);
  if (first == std::string_view::npos) return false;
  url = url.substr(first, url.find_last_not_of(k_ws) - first + 1);
  if (url.ends_with('/')) url.remove_suffix(1);
  constexpr std::string_view k_link = "tembrix://cloud";
  if (url.size() != k_link.size()) return false;
  for (std::size_t i = 0; i < url.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != k_link[i]) return false;
  }
  return true;
}

void request_open_cloud() {
  CloudState& s = state();
  std::lock_guard hold(s.lock);
  s.requested = true;
}

bool cloud_open() {
  CloudState& s = state();
  std::lock_guard hold(s.lock);
  return s.open;
}

void reset_panel() {
  CloudState& s = state();
  std::lock_guard hold(s.lock);
  // Clearing the request too keeps one that is still pending from reopening the panel in the next
  // frame.
  s.open = false;
  s.requested = false;
}

bool is_busy() { return false; }

std::string unavailable_text(std::string_view action) {
  return std::string(action) + " needs Tembrix Cloud, which this build does not have: nothing was uploaded.";
}

void cloud_step(views::CommandSink& sink, library::Host& host) {
  CloudState& s = state();
  {
    // The lock ends with this block. reset_panel below takes the same non-recursive mutex, so
    // holding it while drawing would deadlock on Close.
    std::lock_guard hold(s.lock);
    if (s.requested) s.open = true;
    s.requested = false;
    if (!s.open) return;
  }
  const library::Settings settings = library::settings(host);
  const std::string folder =
      settings.library_folders.empty() ? std::string() : settings.library_folders.front();
  // Set by the modal itself or by the Close button, and acted on only after end_modal, so a modal
  // that was begun is also ended in its last frame.
  bool close = false;
  app::begin_modal("cloud_modal", 520, &close);
  ImGui::TextUnformatted("Tembrix Cloud");
  ImGui::Separator();
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(
      "This build has no cloud service: projects are not backed up online and mixes are not shared "
      "by link. Nothing is uploaded.");
  if (!folder.empty()) ImGui::Text("Your projects are kept in %s.", folder.c_str());
  ImGui::PopTextWrapPos();
  if (!folder.empty() && ImGui::Button("Show the library folder")) {
    if (util::Status shown = platform::open_folder(folder); !shown) sink.show_status(shown.error(), true);
  }
  if (!folder.empty()) ImGui::SameLine();
  if (ImGui::Button("Close")) close = true;
  app::end_modal();
  if (close) reset_panel();
}

}  // namespace app::cloud
