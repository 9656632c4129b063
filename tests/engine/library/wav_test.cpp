/*
 * Checks how samples are reduced to low and high columns for drawing, and what media::write_wav
 * puts on disk. Written files are examined in two ways: the external soxi tool reads the header as
 * an independent judge, and data_chunk cuts out the raw sample bytes so that single values can be
 * compared. The write tests each work in a temporary directory of their own, so they share no
 * files and can run in any order.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/library/peaks.h"
#include "engine/media/wav_writer.h"
#include "tests/engine/platform/test_env.h"

namespace fs = std::filesystem;

namespace {

TEST(Peaks, ColumnsAndRanges) {
  // Asking for 100 columns of 10 frames gives one column per frame, so low and high are the same
  // value.
  std::vector<float> ten(10);
  for (int i = 0; i < 10; ++i) ten[i] = static_cast<float>(i);
  auto [lo, hi] = library::peaks({ten}, 100);
  ASSERT_EQ(lo.size(), 10u);
  EXPECT_EQ(lo[3], 3.0f);
  EXPECT_EQ(hi[3], 3.0f);

  // 1000 frames over 3 columns put the first border at 1000 / 3, rounded down to 333. Frame 700
  // falls in the last column, where the low comes from the second channel and the high from the
  // first: extremes are taken across channels, not averaged.
  std::vector<float> thousand(1000, 0.0f);
  thousand[332] = 0.5f;   // last frame of column 0
  thousand[333] = -0.7f;  // first frame of column 1
  thousand[999] = 0.9f;
  std::vector<float> other(1000, 0.0f);
  other[700] = -0.25f;
  auto [l3, h3] = library::peaks({thousand, other}, 3);
  EXPECT_EQ(l3, (std::vector<float>{0.0f, -0.7f, -0.25f}));
  EXPECT_EQ(h3, (std::vector<float>{0.5f, 0.0f, 0.9f}));

  // Zero columns count as one over the whole length, and empty input still yields a single 0
  // column, so the result is not empty. The last case shows the upper limit: 30000 columns asked
  // for, 20000 given.
  auto [l0, h0] = library::peaks({thousand}, 0);
  EXPECT_EQ(l0, std::vector<float>{-0.7f});
  EXPECT_EQ(h0, std::vector<float>{0.9f});
  auto [le, he] = library::peaks({std::vector<float>{}}, 50);
  EXPECT_EQ(le, std::vector<float>{0.0f});
  EXPECT_EQ(he, std::vector<float>{0.0f});
  auto [ln, hn] = library::peaks({}, 4);
  EXPECT_EQ(ln, std::vector<float>(1, 0.0f));
  EXPECT_EQ(library::peaks({std::vector<float>(50000)}, 30000).first.size(), 20000u);
}

// Error output is merged in, so a failing soxi shows its message in the mismatch; if the pipe
// cannot be opened the result is empty.
std::string soxi(const fs::path& file, const char* option) {
  std::string command = "soxi " + std::string(option) + " '" + file.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pipe) pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Walks the RIFF chunks after the 12-byte file header; each has a 4-byte name and a 4-byte size
// before its content. Without a "data" chunk the result is empty, which the size assertions of the
// callers catch.
std::vector<char> data_chunk(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t i = 12; i + 8 <= bytes.size();) {
    std::uint32_t size;
    std::memcpy(&size, &bytes[i + 4], 4);
    if (std::memcmp(&bytes[i], "data", 4) == 0) return {bytes.begin() + i + 8, bytes.begin() + i + 8 + size};
    // Chunks of odd size are followed by a pad byte: size 9 advances by 8 + 9 + 1 = 18.
    i += 8 + size + (size & 1);
  }
  return {};
}

TEST(WriteWav, FormatsReadBackWithSox) {
  platform_test::TempDir dir;
  std::vector<float> left(4800, 0.25f);
  std::vector<float> right(4800, -0.25f);
  std::vector<std::span<const float>> stereo{left, right};
  struct Case {
    std::uint16_t bits;
    double rate;
    const char* encoding;
  } cases[] = {{16, 44100.7, "Signed Integer PCM"},
               {24, 48000, "Signed Integer PCM"},
               {32, 96000, "Floating Point PCM"},
               {8, 22050, "Unsigned Integer PCM"}};
  for (const Case& c : cases) {
    // Neither directory exists before the first write, so write_wav has to create the parents.
    fs::path file = dir.path() / "deep" / "er" / (std::to_string(c.bits) + ".wav");
    ASSERT_TRUE(media::write_wav(file, stereo, c.bits, c.rate)) << c.bits;
    EXPECT_EQ(soxi(file, "-c"), "2");
    // The header holds a whole number, so 44100.7 is expected to read back as 44100.
    EXPECT_EQ(soxi(file, "-r"), std::to_string(static_cast<int>(c.rate)));
    EXPECT_EQ(soxi(file, "-b"), std::to_string(c.bits));
    EXPECT_EQ(soxi(file, "-s"), "4800");
    EXPECT_EQ(soxi(file, "-e"), c.encoding);
  }
}

TEST(WriteWav, SampleValues) {
  platform_test::TempDir dir;
  std::vector<float> samples{1.5f, -1.0f, 0.5f};
  std::vector<std::span<const float>> mono{samples};
  ASSERT_TRUE(media::write_wav(dir.path() / "24.wav", mono, 24, 48000));
  auto d24 = data_chunk(dir.path() / "24.wav");
  ASSERT_EQ(d24.size(), 9u);
  // Joins three little-endian bytes; only the top one is signed, which extends the sign. Bytes 01
  // 00 80 give -8388607.
  auto s24 = [&](int i) {
    std::int32_t v = static_cast<unsigned char>(d24[3 * i]) |
                     static_cast<unsigned char>(d24[3 * i + 1]) << 8 |
                     static_cast<signed char>(d24[3 * i + 2]) << 16;
    return v;
  };
  // 1.5 is limited to full scale, and -1.0 maps to -8388607 because the scale is the same in both
  // directions.
  EXPECT_EQ(s24(0), 8388607);
  EXPECT_EQ(s24(1), -8388607);
  EXPECT_EQ(s24(2), 4194304);  // 0.5 × 8388607 = 4194303.5, halves away from zero

  ASSERT_TRUE(media::write_wav(dir.path() / "32.wav", mono, 32, 48000));
  auto d32 = data_chunk(dir.path() / "32.wav");
  ASSERT_EQ(d32.size(), 12u);
  float first;
  std::memcpy(&first, d32.data(), 4);
  // The float format keeps values above full scale.
  EXPECT_EQ(first, 1.5f);

  // Silence at 16 bits must not come out as all zeros: samples stay within one step of 0 and at
  // least one differs, as dither makes them.
  std::vector<float> silence(20000, 0.0f);
  std::vector<std::span<const float>> quiet{silence};
  ASSERT_TRUE(media::write_wav(dir.path() / "16.wav", quiet, 16, 48000));
  auto d16 = data_chunk(dir.path() / "16.wav");
  ASSERT_EQ(d16.size(), 40000u);
  bool any_nonzero = false;
  for (std::size_t i = 0; i < d16.size(); i += 2) {
    std::int16_t v;
    std::memcpy(&v, &d16[i], 2);
    ASSERT_TRUE(v >= -1 && v <= 1) << v;
    any_nonzero |= v != 0;
  }
  EXPECT_TRUE(any_nonzero);
}

TEST(WriteWav, Refusals) {
  platform_test::TempDir dir;
  std::vector<float> a(10), b(5);
  std::vector<std::span<const float>> uneven{a, b};
  EXPECT_FALSE(media::write_wav(dir.path() / "x.wav", uneven, 16, 48000));
  EXPECT_FALSE(media::write_wav(dir.path() / "x.wav", {}, 16, 48000));
  std::vector<std::span<const float>> one{a};
  EXPECT_FALSE(media::write_wav(dir.path() / "x.wav", one, 12, 48000));
  // A regular file standing where a directory is needed blocks the write even for root, which a
  // permission bit would not.
  platform_test::write_file(dir.path() / "file", "x");
  auto blocked = media::write_wav(dir.path() / "file" / "x.wav", one, 16, 48000);
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().empty());
}

}  // namespace
