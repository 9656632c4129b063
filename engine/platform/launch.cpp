#include "engine/platform/launch.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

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

util::Status start_xdg_open(std::string arg) {
  if (!g_desktop_launch.load(std::memory_order_relaxed)) return {};
  std::string tool = "xdg-open";
  char* argv[] = {tool.data(), arg.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, tool.c_str(), nullptr, nullptr, argv, environ);
  if (rc == ENOENT)
    return util::fail("xdg-open is not installed; install xdg-utils to open folders and files");
  if (rc != 0) return util::fail(std::system_category().message(rc));
  // Reap it in the background so that the finished tool leaves no zombie behind.
  try {
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the tool still runs; its exit status stays unread until we exit.
  }
  return {};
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
