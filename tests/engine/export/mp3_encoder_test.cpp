/*
 * Checks how an MP3 library is found and opened, which sample rate an encode uses, and what the
 * encoded bytes contain. The candidate list is tested as plain data, so those tests need no
 * installed encoder. The tests that encode first ask mp3_available and skip when it says no; their
 * other checks are placed before that question. One test writes its result to a scratch folder and
 * has ffprobe read it back, so the format is judged by a second program.
 */
#include "engine/export/mp3_encoder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <vector>

#include "tests/engine/export/tools.h"

namespace {

using export_test::quoted;
using export_test::run;
using export_test::Scratch;

TEST(Mp3Rate, KeepsTheThreeRatesAndMapsTheRest) {
  const std::pair<double, double> cases[] = {
      {32000, 32000},  {44100, 44100},  {48000, 48000}, {44100.3, 44100.3}, {47999.6, 47999.6},
      {88200, 44100},  {176400, 44100}, {96000, 48000}, {22050, 48000},     {11025, 48000},
      {192000, 48000}, {8000, 48000},   {44099, 48000}, {0, 44100},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(export_::mp3_rate(in), out) << in;
}

TEST(Mp3Library, CandidatesStartWithTheEnvironmentVariable) {
  const char* old = getenv("TEMBRIX_MP3_LIB");
  // Copied at once, because the setenv below may invalidate the memory that getenv returned. After
  // that, old serves only to tell an unset variable from an empty one.
  const std::string saved = old ? old : "";
  setenv("TEMBRIX_MP3_LIB", "/nonexistent/libmp3lame.so.0", 1);
  const auto with = export_::mp3_library_candidates();
  // Not valid UTF-8: not used.
  setenv("TEMBRIX_MP3_LIB", "/tmp/\xff.so", 1);
  const auto invalid = export_::mp3_library_candidates();
  unsetenv("TEMBRIX_MP3_LIB");
  const auto without = export_::mp3_library_candidates();
  if (old) setenv("TEMBRIX_MP3_LIB", saved.c_str(), 1);

  ASSERT_FALSE(with.empty());
  EXPECT_EQ(with.front(), "/nonexistent/libmp3lame.so.0");
  // The variable adds one entry in front and replaces none of the built-in places.
  EXPECT_EQ(with.size(), without.size() + 1);
  EXPECT_EQ(invalid.size(), without.size());
  const std::filesystem::path system_lib = "/usr/lib/x86_64-linux-gnu/libmp3lame.so.0";
  EXPECT_NE(std::find(without.begin(), without.end(), system_lib), without.end());
}

TEST(Mp3Library, SystemFoldersAreTriedInOrderUnversionedNameFirst) {
  const auto all = export_::mp3_library_candidates();
  const std::vector<std::filesystem::path> expected = {
      "/usr/local/lib/libmp3lame.so",
      "/usr/local/lib/libmp3lame.so.0",
      "/usr/lib/libmp3lame.so",
      "/usr/lib/libmp3lame.so.0",
      "/usr/lib/x86_64-linux-gnu/libmp3lame.so",
      "/usr/lib/x86_64-linux-gnu/libmp3lame.so.0",
      "/usr/lib/aarch64-linux-gnu/libmp3lame.so",
      "/usr/lib/aarch64-linux-gnu/libmp3lame.so.0",
  };
  // The two extra entries are the pair beside the program. The lower bound, with the checks below
  // counting back from the end, lets the test pass whether or not the environment variable adds an
  // entry in front.
  ASSERT_GE(all.size(), expected.size() + 2);
  EXPECT_EQ(std::vector(all.end() - static_cast<std::ptrdiff_t>(expected.size()), all.end()), expected);
  // Beside the program: the same two names in the same order, ahead of the system folders.
  const auto beside = all.end() - static_cast<std::ptrdiff_t>(expected.size()) - 2;
  EXPECT_EQ(beside[0].filename(), "libmp3lame.so");
  EXPECT_EQ(beside[1].filename(), "libmp3lame.so.0");
  EXPECT_EQ(beside[0].parent_path(), beside[1].parent_path());
}

class Mp3Open : public Scratch {};

TEST_F(Mp3Open, SkipsMissingAndBrokenFiles) {
  const auto broken = dir_ / "libmp3lame.so.0";
  { std::ofstream(broken) << "not a library"; }
  // Both entries fail in different ways: one path does not exist, the other exists but holds text.
  // This part needs no installed library, so it runs before the skip.
  EXPECT_EQ(export_::open_first_library({dir_ / "missing.so", broken}), nullptr);
  if (!export_::mp3_available()) GTEST_SKIP() << "the MP3 encoder library is not installed";
  const auto all = export_::mp3_library_candidates();
  std::vector<std::filesystem::path> list = {dir_ / "missing.so", broken};
  list.insert(list.end(), all.begin(), all.end());
  // The bad entries stand first, so a result other than null shows that the search goes on after a
  // failure.
  EXPECT_NE(export_::open_first_library(list), nullptr);
}

TEST(Mp3Encode, StreamCarriesTheInfoHeaderFrame) {
  if (!export_::mp3_available()) GTEST_SKIP() << "the MP3 encoder library is not installed";
  std::vector<float> l(48000 * 2), r(48000 * 2);
  for (std::size_t i = 0; i < l.size(); ++i)
    l[i] = r[i] = 0.3f * std::sin(2 * std::numbers::pi * 440 * i / 48000.0);
  for (const auto mode : {export_::Mp3Mode::Cbr, export_::Mp3Mode::Vbr}) {
    auto s = export_::mp3_encode(l, r, 48000, mode);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_GT(s->size(), 1000u);
    // An MPEG audio frame starts with a sync pattern whose first byte is 0xFF, so nothing may
    // precede the first frame here.
    EXPECT_EQ((*s)[0], 0xFF);
    // CBR files name their header "Info", VBR files "Xing".
    const std::string head(s->begin(), s->begin() + 200);
    EXPECT_NE(head.find(mode == export_::Mp3Mode::Cbr ? "Info" : "Xing"), std::string::npos);
  }
  // Empty input still gives a valid (header-only) stream.
  EXPECT_TRUE(export_::mp3_encode({}, {}, 44100, export_::Mp3Mode::Cbr).ok());
}

class ListeningCopy : public Scratch {};

TEST_F(ListeningCopy, MonoAndHighRatesBecomeStereoAtAnMp3Rate) {
  // The first call passes no channels, the second one channel without samples. Both must give the
  // same message, and both are answered without needing the library.
  EXPECT_EQ(export_::mp3_listening_copy({}, 44100).error(), "there is no audio in the file");
  EXPECT_EQ(export_::mp3_listening_copy({{}}, 44100).error(), "there is no audio in the file");
  if (!export_::mp3_available()) GTEST_SKIP() << "the MP3 encoder library is not installed";
  REQUIRE_TOOL("ffprobe");
  struct Case {
    double rate;
    int channels;
    int file_rate;
  };
  for (const Case c : {Case{44100, 1, 44100}, Case{96000, 2, 48000}, Case{48000, 3, 48000}}) {
    SCOPED_TRACE(c.rate);
    // As many samples as the rate makes one second in each case. If 96000 samples were only
    // relabelled as 48000 Hz, the duration below would be 2 s.
    std::vector<std::vector<float>> ch(c.channels, std::vector<float>(static_cast<std::size_t>(c.rate)));
    for (auto& v : ch)
      for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = 0.2f * std::sin(2 * std::numbers::pi * 330 * i / c.rate);
    auto bytes = export_::mp3_listening_copy(std::move(ch), c.rate);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    const auto path = dir_ / "copy.mp3";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // ffprobe reads it. Each round overwrites the last one's file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    const auto probe = nlohmann::json::parse(
        run("ffprobe -v error -show_entries stream=sample_rate,channels:format=duration -of json " +
            quoted(path))
            .text);
    EXPECT_EQ(probe["streams"][0]["channels"], 2);
    EXPECT_EQ(probe["streams"][0]["sample_rate"], std::to_string(c.file_rate));
    // A frame holds 1152 samples at these rates, about 24 to 26 ms, so the tolerance leaves room
    // for two frames of encoder padding.
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 1.0, 0.06);
    // Variable bit rate: the header frame is a Xing header.
    const std::string head(bytes->begin(), bytes->begin() + 200);
    EXPECT_NE(head.find("Xing"), std::string::npos);
  }
}

}  // namespace
