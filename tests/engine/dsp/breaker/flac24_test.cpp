/*
 * Writes float channels to 24-bit FLAC files and reads them back to check samples, channel count,
 * rate and length. Two independent readers judge the output: the media decoder for the values and
 * the flac command-line tool for the validity of the stream. Empty input and failures are covered
 * as well, the latter by the start of their messages, since the system's own wording may differ.
 */
#include "engine/dsp/breaker/library/flac24.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/media/decode.h"
#include "tests/support/temp_dir.h"

namespace {

using Channels = std::vector<std::vector<float>>;

using dsp::breaker::library::write_flac24;

// The independent check: the reference tool accepts the stream.
bool flac_accepts(const std::filesystem::path& file) {
  // -t decodes without writing and -s keeps the tool quiet. The tool has to be installed: if the
  // shell cannot find it the status is not zero and the check fails.
  const std::string cmd = "flac -t -s '" + file.string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

TEST(WriteFlac24, WritesTwentyFourBitSamplesAsGiven) {
  test_support::TempDir dir("breaker-flac");
  const std::string path = (dir / "deep/er/kick.flac").string();  // folders made on the way
  // 8193 frames is one more than 8192, so the last frame falls into a chunk of its own. The third
  // channel is there to be dropped: the file read back has two.
  std::vector<float> left(8193, 0.0f), right(8193, 0.0f), third(8193, 0.9f);
  // Values outside the range are clipped rather than wrapped: 1.5 ends at 8388607 and -3 at
  // -8388608, the two ends of 24 bits. The NaN in the fifth frame becomes silence.
  left[0] = 1.5f;
  left[1] = -3.0f;
  left[2] = 0.5f;
  left[3] = -0.5f;
  left[4] = std::numeric_limits<float>::quiet_NaN();
  left[8192] = 0.25f;  // the lone frame of the second chunk
  right[0] = -1.0f;
  right[8192] = -0.125f;
  ASSERT_TRUE(write_flac24(path, Channels{left, right, third}, 48000).ok());
  EXPECT_TRUE(flac_accepts(path));
  auto back = media::decode(path);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->sample_rate, 48000.0);
  ASSERT_EQ(back->channels.size(), 2u);
  ASSERT_EQ(back->channels[0].size(), 8193u);
  const auto& l = back->channels[0];
  // Scaling by 2^23 turns the decoded floats back into integer sample values, so 0.5 reads as
  // 4194304.
  EXPECT_FLOAT_EQ(l[0] * 8388608.0f, 8388607.0f);
  EXPECT_FLOAT_EQ(l[1] * 8388608.0f, -8388608.0f);
  EXPECT_FLOAT_EQ(l[2] * 8388608.0f, 4194304.0f);
  EXPECT_FLOAT_EQ(l[3] * 8388608.0f, -4194304.0f);
  EXPECT_EQ(l[4], 0.0f);
  EXPECT_FLOAT_EQ(l[8192], 0.25f);
  EXPECT_FLOAT_EQ(back->channels[1][0], -1.0f);
  EXPECT_FLOAT_EQ(back->channels[1][8192], -0.125f);

  // Writing again replaces the whole file: now mono and short.
  ASSERT_TRUE(write_flac24(path, Channels{std::vector<float>(100, 0.1f)}, 48000).ok());
  auto again = media::decode(path);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->channels.size(), 1u);
  EXPECT_EQ(again->channels[0].size(), 100u);
}

TEST(WriteFlac24, EmptyInputGivesAValidEmptyFile) {
  test_support::TempDir dir("breaker-flac");
  const auto none = dir / "none.flac";
  const auto zero = dir / "zero.flac";
  // No channels at all is not an error: a stream that the tool accepts is still written.
  ASSERT_TRUE(write_flac24(none.string(), Channels{}, 48000).ok());
  ASSERT_TRUE(
      write_flac24(zero.string(), Channels{std::vector<float>{}, std::vector<float>(50, 0.3f)}, 48000).ok());
  EXPECT_TRUE(flac_accepts(none));
  EXPECT_TRUE(flac_accepts(zero));
  EXPECT_GT(std::filesystem::file_size(none), 0u);
}

TEST(WriteFlac24, ReportsWhatFails) {
  test_support::TempDir dir("breaker-flac");
  // The temporary stream closes at the end of the statement, so "plain" exists as a file before it
  // is used as a folder below.
  std::ofstream(dir / "plain") << "x";
  // A parent that is a file: the system's text alone.
  auto blocked = write_flac24((dir / "plain/sub/a.flac").string(), Channels{std::vector<float>(4)}, 48000);
  ASSERT_FALSE(blocked.ok());
  // Making the parent folders fails before the file is opened, so the "cannot write" prefix of the
  // next case must be absent.
  EXPECT_EQ(blocked.error().find("cannot"), std::string::npos) << blocked.error();
  // The path is a folder: the file cannot be made.
  auto folder = write_flac24(dir.path().string(), Channels{std::vector<float>(4)}, 48000);
  ASSERT_FALSE(folder.ok());
  // rfind from position 0 tests for a prefix; the system's reason after it is left open.
  EXPECT_EQ(folder.error().rfind("cannot write " + dir.path().string() + ": ", 0), 0u) << folder.error();
  // A rate FLAC cannot carry.
  auto rate = write_flac24((dir / "r.flac").string(), Channels{std::vector<float>(4)}, 0);
  ASSERT_FALSE(rate.ok());
  EXPECT_EQ(rate.error().rfind("FLAC encoding failed: ", 0), 0u) << rate.error();
}

}  // namespace
