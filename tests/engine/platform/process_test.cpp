#include "engine/platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(PidAlive, OwnProcessAndParentsAreAlive) {
  EXPECT_TRUE(platform::pid_alive(static_cast<std::uint32_t>(getpid())));
  EXPECT_TRUE(platform::pid_alive(1));  // init: alive, though we may not signal it unless root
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

}  // namespace
