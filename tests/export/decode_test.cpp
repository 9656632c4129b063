/*
 * Decodes files through the exporter's decoder and checks both outcomes: an error text for a path
 * that cannot be opened or holds no audio, and channels with a sample rate for a real recording.
 */
#include "engine/export/decode.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/export/tools.h"

namespace {

class Decode : public export_test::Scratch {};

TEST_F(Decode, MessagesForFilesThatDoNotDecode) {
  const auto missing = (dir_ / "missing.wav").string();
  auto r = export_::decode_file(missing);
  ASSERT_FALSE(r.ok());
  // rfind from position 0 matches only at the very start, so the reason after the colon may vary.
  EXPECT_EQ(r.error().rfind("cannot open " + missing + ": ", 0), 0u) << r.error();

  const auto text = dir_ / "notes.wav";
  { std::ofstream(text) << "these are not samples"; }
  r = export_::decode_file(text.string());
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
}

TEST_F(Decode, MonoFileGivesOneChannel) {
  REQUIRE_TOOL("sox");
  const auto path = dir_ / "mono.flac";
  ASSERT_EQ(export_test::run("sox -n -r 22050 -c 1 -b 16 " + export_test::quoted(path) +
                             " synth 0.5 sine 440 vol 0.5")
                .code,
            0);
  auto r = export_::decode_file(path.string());
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->channels.size(), 1u);
  EXPECT_EQ(r->sample_rate, 22050);
  // Half a second at 22050 Hz is 11025 samples.
  EXPECT_EQ(r->channels[0].size(), 11025u);
}

}  // namespace
