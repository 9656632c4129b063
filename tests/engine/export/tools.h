#pragma once
// Running the independent command-line tools that check our files (sox, ffprobe, flac,
// metaflac), and a scratch folder per test.

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace export_test {

struct Output {
  int code = -1;
  std::string text;  // stdout and stderr together
};

inline Output run(const std::string& command) {
  Output out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  while (std::size_t got = fread(buf, 1, sizeof buf, pipe)) out.text.append(buf, got);
  const int status = pclose(pipe);
  out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

inline bool have(const std::string& tool) { return run("command -v " + tool).code == 0; }

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A fresh folder under the system's temporary folder, removed when the test ends.
class Scratch : public ::testing::Test {
 protected:
  test_support::TempDir tmp_{"tembrix-export"};
  std::filesystem::path dir_ = tmp_.path();
};

}  // namespace export_test

// Skips the current test when a checking tool is missing.
#define REQUIRE_TOOL(tool) \
  if (!export_test::have(tool)) GTEST_SKIP() << tool << " is not installed"
