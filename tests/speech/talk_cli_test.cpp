// `tembrix --talk-file`: a spoken recording prints what was heard with the request made of it
// and exits 0; a file that is not audio prints why and exits 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "engine/speech/recognizer.h"
#include "tests/support/temp_dir.h"

namespace {

// status is the program's exit code. It stays -1 when the shell could not be started or the
// program did not exit by itself, so no expected code can match by accident.
struct ProgramRun {
  int status = -1;
  std::string out;
};

// args go through the shell as they are, so callers put paths in single quotes. The output is read
// to its end before pclose, since a child still writing to a pipe nobody reads could not finish.
// stderr is dropped and never shows in out.
ProgramRun run(const std::string& args) {
  ProgramRun r;
  FILE* pipe = ::popen((std::string(TEMBRIX_EXE) + " " + args + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) r.out.append(buf, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(TalkFile, PrintsWhatWasHeardAndTheRequest) {
  if (auto reason = speech::unavailable_reason()) GTEST_SKIP() << *reason;
  if (std::system("command -v espeak-ng >/dev/null 2>&1") != 0) GTEST_SKIP() << "espeak-ng is not installed";
  test_support::TempDir dir("tembrix-talk-file");
  const std::string said = (dir / "said.wav").string(), junk = (dir / "junk.wav").string();
  ASSERT_EQ(
      std::system(("espeak-ng -v en-us+klatt -s 120 -w '" + said + "' 'set the volume to minus six decibels'")
                      .c_str()),
      0);
  std::ofstream(junk) << "not audio";

  const ProgramRun ok = run("--talk-file '" + said + "'");
  EXPECT_EQ(ok.status, 0) << ok.out;
  // regex_match must cover the whole output, so an extra line fails too. Each [^\n]* stays within
  // its own line.
  const std::regex lines(
      "speech permission: allowed   microphone permission: allowed   can ask: false\n"
      "on-device recognition: available\n" +
      said +
      "\n  heard:   [^\n]*six decibels\n  request: [^\n]*-6 dB\n"
      "  live:    final \"[^\"\n]*\"   last partial \"[^\"\n]*\"\n");
  EXPECT_TRUE(std::regex_match(ok.out, lines)) << ok.out;

  // The bad file comes first: the exit code must stay 1 although the good file after it succeeds.
  const ProgramRun bad = run("--talk-file '" + junk + "' --talk-file '" + said + "'");
  EXPECT_EQ(bad.status, 1) << bad.out;
  EXPECT_NE(bad.out.find(junk + "\n  failed:  "), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("  request: "), std::string::npos) << "the next file is still tried:\n" << bad.out;
}

}  // namespace
