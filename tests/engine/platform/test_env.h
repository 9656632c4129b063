#pragma once
// Helpers for tests that change the environment and the file system.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace platform_test {

// The threads of this process now (from /proc), 0 when it cannot be read.
inline int process_threads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return 0;
}

// Sets environment variables for one test and puts the old values back afterwards.
class EnvGuard {
 public:
  // The same, for a value that a thread started afterwards reads: changing the environment
  // while another thread may read it is a data race, so none may run yet. An engine of an
  // earlier case in this process leaves threads that end on their own within a quarter
  // second of it (its latency watch, automation tick and MIDI control), so they get 2 s.
  void set_before_threads(const char* name, const char* value) {
    for (int i = 0; i < 100 && process_threads() > 1; ++i) ::usleep(20'000);
    EXPECT_LE(process_threads(), 1) << name << " set while other threads run";
    set(name, value);
  }
  void set(const char* name, const char* value) {
    const char* old = getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

using test_support::TempDir;

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Sets a file's access and modification times, to the nanosecond.
inline void set_mtime(const std::filesystem::path& path, time_t when, long nanos = 0) {
  const timespec times[2] = {{when, nanos}, {when, nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

}  // namespace platform_test
