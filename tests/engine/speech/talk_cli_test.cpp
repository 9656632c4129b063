// `tembrix --talk-file`: a spoken recording prints what was heard with the request made of it
// and exits 0; a file that is not audio prints why and exits 1. The live check, fed through
// the talk session's audio source as a microphone would feed it: partial texts, levels, the
// final text after the audio ends and the engine's streams; a source that fails ends it with 1.
#include "headless/startup/talk_cli.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/media/load.h"
#include "engine/setup/engine_setup.h"
#include "engine/speech/recognizer.h"
#include "engine/speech/talk_session.h"
#include "tests/support/talk_source.h"
#include "tests/support/temp_dir.h"

namespace {

struct ProgramRun {
  int status = -1;
  std::string out;
};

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
  const std::string said = (dir / "said.wav").string(), junk = (dir / "junk.wav").string(),
                    next = (dir / "next.wav").string();
  ASSERT_EQ(
      std::system(("espeak-ng -v en-us+klatt -s 120 -w '" + said + "' 'set the volume to minus six decibels'")
                      .c_str()),
      0);
  // The file after a broken one only has to be tried: one word is enough, and it is heard
  // in a third of the phrase's time.
  ASSERT_EQ(std::system(("espeak-ng -v en-us+klatt -s 120 -w '" + next + "' 'stop'").c_str()), 0);
  std::ofstream(junk) << "not audio";

  const ProgramRun ok = run("--talk-file '" + said + "'");
  EXPECT_EQ(ok.status, 0) << ok.out;
  const std::regex lines(
      "speech permission: allowed   microphone permission: allowed   can ask: false\n"
      "on-device recognition: available\n" +
      said +
      "\n  heard:   [^\n]*six decibels\n  request: [^\n]*-6 dB\n"
      "  live:    final \"[^\"\n]*\"   last partial \"[^\"\n]*\"\n");
  EXPECT_TRUE(std::regex_match(ok.out, lines)) << ok.out;

  const ProgramRun bad = run("--talk-file '" + junk + "' --talk-file '" + next + "'");
  EXPECT_EQ(bad.status, 1) << bad.out;
  EXPECT_NE(bad.out.find(junk + "\n  failed:  "), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("  request: "), std::string::npos) << "the next file is still tried:\n" << bad.out;
}

class NoInput final : public speech::Source {
 public:
  util::Status start(Sink) override { return util::fail("No microphone input was found."); }
  void stop() override {}
};

std::string printed(std::FILE* f) {
  std::rewind(f);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  return out;
}

TEST(TalkLive, ListensForItsTimeThenPrintsTheFinalTextAndTheStreams) {
  if (auto reason = speech::unavailable_reason()) GTEST_SKIP() << *reason;
  if (std::system("command -v espeak-ng >/dev/null 2>&1") != 0) GTEST_SKIP() << "espeak-ng is not installed";
  test_support::TempDir dir("tembrix-talk-live");
  const std::string said = (dir / "said.wav").string();
  ASSERT_EQ(
      std::system(("espeak-ng -v en-us+klatt -s 120 -w '" + said + "' 'set the volume to minus six decibels'")
                      .c_str()),
      0);
  auto loaded = media::load(said, speech::k_sample_rate);
  ASSERT_TRUE(loaded) << loaded.error();
  const auto engine = setup::new_engine(48000);

  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  // On a loaded two-core machine the recogniser took 1.8 s to start and had not taken in a
  // block 4 s after the request, so it gets 10 s.
  const int status = app::main::cli_talk_live(
      *engine, 10.0,
      std::make_unique<test_support::SpeakingRoom>(loaded->audio->mono(0, loaded->audio->frames())), out);
  const std::string text = printed(out);
  std::fclose(out);
  EXPECT_EQ(status, 0) << text;
  const std::regex lines(
      "speech permission: allowed   microphone permission: allowed   can ask: false\n"
      "listening started in [0-9]+ ms\n"
      "(  partial: [^\n]*\n)*"
      "level callbacks: [1-9][0-9]*   peak input: -?[0-9]+\\.[0-9] dBFS\n"
      "final after [0-9]+ ms: \"[^\"\n]*six[^\"\n]*\"  \u2192  request: \"[^\"\n]*-6 dB[^\"\n]*\"\n"
      "engine streams after talking: output \"[^\"\n]*\", input [^\n]*, input_error [^\n]*\n");
  EXPECT_TRUE(std::regex_match(text, lines)) << text;

  // Nothing to listen to: said, and 1. No time at all: no level is read while listening.
  out = std::tmpfile();
  EXPECT_EQ(app::main::cli_talk_live(*engine, 1.0, std::make_unique<NoInput>(), out), 1);
  EXPECT_NE(printed(out).find("could not start: No microphone input was found.\n"), std::string::npos);
  std::fclose(out);
  out = std::tmpfile();
  EXPECT_EQ(app::main::cli_talk_live(*engine, 0.0,
                                     std::make_unique<test_support::SpeakingRoom>(std::vector<float>{}), out),
            0);
  EXPECT_NE(printed(out).find("level callbacks: 0   peak input: -120.0 dBFS\n"), std::string::npos);
  std::fclose(out);
  for (double refused :
       {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(app::main::run_talk_live(refused), 2) << refused;
}

TEST(TalkLive, AMicrophoneSlowToOpenTakesNoneOfTheListeningTime) {
  if (auto reason = speech::unavailable_reason()) GTEST_SKIP() << *reason;
  const auto engine = setup::new_engine(48000);
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  // A microphone that takes 1.5 s to open.
  const auto slow = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };
  EXPECT_EQ(app::main::cli_talk_live(*engine, 1.0, std::make_unique<test_support::LateRoom>(slow), out), 0);
  const std::string text = printed(out);
  std::fclose(out);
  EXPECT_TRUE(std::regex_search(text, std::regex("level callbacks: [1-9][0-9]*   peak input"))) << text;
}

}  // namespace
