#include "engine/platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

TEST(PidAlive, OwnProcessIsAlive) { EXPECT_TRUE(platform::pid_alive(static_cast<std::uint32_t>(getpid()))); }

// The id of a process this user may not signal is someone else's now: what it once named of
// this user's has ended.
TEST(PidAlive, ProcessOfAnotherUserIsNot) {
  if (getuid() != 0) {
    struct stat init {};
    if (stat("/proc/1", &init) == 0 && init.st_uid == getuid()) GTEST_SKIP() << "this user owns process 1";
    EXPECT_FALSE(platform::pid_alive(1));  // init, which only root may signal
    return;
  }
  // As root every process may be signalled: a child that becomes "nobody" asks about us.
  const auto parent = static_cast<std::uint32_t>(getpid());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(platform::pid_alive(parent) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become another user here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PidAlive, ZeroAndIdsOutsideTheProcessRangeAreNot) {
  EXPECT_FALSE(platform::pid_alive(0));
  // As pid_t these are -1 and a process group; they must not count as "some process exists".
  EXPECT_FALSE(platform::pid_alive(0xFFFFFFFFu));
  EXPECT_FALSE(platform::pid_alive(0x80000000u + static_cast<std::uint32_t>(getpgrp())));
}

TEST(PidAlive, ChildIsAliveUntilReaped) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  EXPECT_TRUE(platform::pid_alive(static_cast<std::uint32_t>(child)));
  kill(child, SIGKILL);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(platform::pid_alive(static_cast<std::uint32_t>(child)));
}

TEST(EndedPid, NamesAProcessThatIsGone) {
  std::uint32_t pid = platform::ended_pid();
  EXPECT_NE(pid, 0u);
  EXPECT_NE(pid, 1u);
  EXPECT_FALSE(platform::pid_alive(pid));
}

// What a tool prints, trimmed; its exit status does not matter, and a tool that does not start
// or prints only white space gives none.
TEST(ToolOutput, TrimmedPrintedTextOrNone) {
  const test_support::TempDir dir("tool-output");
  const std::string script = (dir.path() / "version.sh").string();
  std::ofstream(script) << "printf ' 14.2\\n'\nexit 3\n";
  const std::string blank = (dir.path() / "blank.sh").string();
  std::ofstream(blank) << "printf ' \\n\\t'\n";
  const std::string bad = (dir.path() / "bad.sh").string();
  std::ofstream(bad) << "printf '13\\377'\n";
  struct Case {
    const char* tool;
    std::string arg;
    std::optional<std::string> printed;
  } const cases[] = {
      {"/bin/sh", script, "14.2"},
      {"/bin/sh", blank, std::nullopt},
      {"/bin/sh", bad, "13\uFFFD"},
      {"/bin/echo", "  13.6.1  ", "13.6.1"},
      {"/no/such/tool", "-productVersion", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::tool_output(c.tool, c.arg.c_str()), c.printed) << c.tool << c.arg;
}

}  // namespace
