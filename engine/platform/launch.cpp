#include "engine/platform/launch.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// The path as the tool gets it: absolute, so that no path can pass for one of its options.
std::filesystem::path absolute_of(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs;
}

std::atomic<bool> g_desktop_launch{true};

// Starts `args` (the tool first, looked up on PATH) and reaps it in the background; the
// error number of a failed start, 0 once it runs.
int start_tool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return rc;
  // Reap it in the background so that the finished tool leaves no zombie behind.
  try {
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the tool still runs; its exit status stays unread until we exit.
  }
  return 0;
}

util::Status start_xdg_open(std::string arg) {
  if (!g_desktop_launch.load(std::memory_order_relaxed)) return {};
  const int rc = start_tool({"xdg-open", std::move(arg)});
  if (rc == ENOENT)
    return util::fail("xdg-open is not installed; install xdg-utils to open folders and files");
  if (rc != 0) return util::fail(std::system_category().message(rc));
  return {};
}

// Whether XDG_CURRENT_DESKTOP (a colon-separated list) names `desktop`.
bool desktop_is(std::string_view desktop) {
  const char* env = std::getenv("XDG_CURRENT_DESKTOP");
  std::string_view rest = env != nullptr ? env : "";
  while (!rest.empty()) {
    const std::size_t colon = std::min(rest.find(':'), rest.size());
    if (rest.substr(0, colon) == desktop) return true;
    rest.remove_prefix(std::min(colon + 1, rest.size()));
  }
  return false;
}

}  // namespace

void set_desktop_launch(bool on) noexcept { g_desktop_launch.store(on, std::memory_order_relaxed); }

util::Status open_folder(const std::filesystem::path& path) {
  if (path.empty()) return util::fail(std::system_category().message(ENOENT));
  return start_xdg_open(absolute_of(path).string());
}

util::Status reveal(const std::filesystem::path& path) {
  if (path.empty()) return util::fail(std::system_category().message(ENOENT));
  std::filesystem::path abs = absolute_of(path);
  // Trailing separators would make the item its own parent.
  while (abs.has_relative_path() && !abs.has_filename()) abs = abs.parent_path();
  return start_xdg_open((abs.has_parent_path() ? abs.parent_path() : abs).string());
}

util::Status open_sound_settings(bool input) {
  std::vector<std::vector<std::string>> tools;
  if (desktop_is("GNOME")) tools.push_back({"gnome-control-center", "sound"});
  if (desktop_is("KDE")) tools.push_back({"systemsettings", "kcm_pulseaudio"});
  // pavucontrol's tab 4 lists the input devices, tab 3 the output devices.
  tools.push_back({"pavucontrol", input ? "--tab=4" : "--tab=3"});
  tools.push_back({"pavucontrol-qt"});
  if (!g_desktop_launch.load(std::memory_order_relaxed)) return {};
  for (std::vector<std::string>& tool : tools) {
    const int rc = start_tool(std::move(tool));
    if (rc == 0) return {};
    if (rc != ENOENT) return util::fail(std::system_category().message(rc));
  }
  return util::fail(
      "no sound settings program is installed; install pavucontrol to change the sound devices");
}

util::Status open_web_address(std::string_view address) {
  constexpr std::string_view k_scheme = "https://";
  const bool plain = std::none_of(address.begin(), address.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
  if (!address.starts_with(k_scheme) || address.size() == k_scheme.size() || address.size() > 2048 || !plain)
    return util::fail("not a web address that can be opened");
  return start_xdg_open(std::string(address));
}

}  // namespace platform
