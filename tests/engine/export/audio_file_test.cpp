/*
 * Checks the audio export end to end: test signals go through the writer and the results are
 * examined as raw bytes, by the project's own decoder and meters, and by outside tools such as
 * sox, flac, ffprobe and ffmpeg. Small helpers build the stereo signals and encodings and pick
 * RIFF files apart, so the layout checks don't depend on the writer's own code. The file tests
 * take their paths from the fixture's dir_, and most call write_audio_file and compare both the
 * file and the figures it returns. Expected levels follow from the amplitude of the generated
 * sine, so a change to a signal means working out the figures again. The stored hashes
 * additionally depend on the exact fixture samples and encoder versions.
 */
#include "engine/export/audio_file.h"

#include <FLAC/format.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <regex>
#include <string_view>

#include "engine/analysis/loudness.h"
#include "engine/analysis/true_peak.h"
#include "engine/export/mp3_encoder.h"
#include "engine/export/output_file.h"
#include "engine/export/quantize.h"
#include "engine/export/wav_file.h"
#include "engine/media/decode.h"
#include "tests/engine/export/tools.h"
#include "tests/support/small_disk.h"

namespace {

using export_::Encoding;
using export_::Format;
using export_test::quoted;
using export_test::run;
using export_test::Scratch;

// One buffer per channel, not interleaved. Both must have the same length, since index i in each
// forms one frame.
struct Stereo {
  std::vector<float> left, right;
};

// Both channels have the same frequency and amplitude, but the right one runs 0.5 rad ahead, so
// the samples differ while the levels agree. The frame count is cut down to a whole number: 0.2 s
// at 48000 Hz gives 9600 frames.
Stereo sine(double freq, double rate, double amplitude, double seconds) {
  Stereo s;
  const auto n = static_cast<std::size_t>(seconds * rate);
  s.left.resize(n);
  s.right.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    s.left[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * freq * t));
    s.right[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * freq * t + 0.5));
  }
  return s;
}

// Sets only the format and bit depth; dither, tags, sample rate and MP3 mode keep the defaults of
// Encoding, so a test that depends on one of them sets it itself.
Encoding encoding(Format format, int bits = 24) {
  Encoding e;
  e.format = format;
  e.bit_depth = static_cast<std::uint16_t>(bits);
  return e;
}

// A file that can't be opened comes back as an empty vector, not as an error, so callers check the
// write first or look at the size.
std::vector<std::uint8_t> bytes_of(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Reads four bytes, lowest first, as RIFF stores its numbers. The top byte is made unsigned before
// the shift so that a value of 128 or more doesn't land in the sign bit of an int. The caller
// makes sure that at + 3 is inside the buffer.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Offset of a RIFF chunk's body, walking the chunks after "WAVE"; npos when absent.
std::size_t chunk(const std::vector<std::uint8_t>& b, const char* id, std::uint32_t* size = nullptr) {
  // Starts after the 12 bytes of "RIFF", the size and "WAVE", and needs a full 8-byte chunk header
  // to go on. The id is compared over four bytes, so short names carry their space, as in "fmt ".
  // When nothing matches, *size is left as it was.
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t n = u32(b, at + 4);
    if (std::memcmp(&b[at], id, 4) == 0) {
      if (size) *size = n;
      return at + 8;
    }
    // Chunk bodies are padded to an even length, and the pad byte isn't counted in the size. A
    // 3-byte body at chunk offset 12 puts the next header at 12 + 8 + 3 + 1 = 24; without the pad
    // the walk would read every later header one byte off.
    at += 8 + n + (n & 1);
  }
  return std::string::npos;
}

// Fills five text fields, which the tests look for again as INFO entries, Vorbis comments and ID3
// tags. The track holds number and total in one string, which has to come through unsplit.
export_::Tags all_tags() {
  export_::Tags t;
  t.title = "Blue Hour";
  t.artist = "Tembrix Band";
  t.album = "Night Songs";
  t.year = "2026";
  t.track = "3/12";
  return t;
}

class AudioFile : public Scratch {};

// The samples' rounding is std::round bit for bit: halves away from zero, signed zeros,
// whole numbers up to and beyond 2^52, the largest values, infinities and NaN.
TEST(SampleRounding, IsStdRoundBitForBit) {
  // 0.49999999999999994 is the largest double below 0.5: adding 0.5 and taking the floor would
  // give 1 where std::round gives 0. 4503599627370495.5 is the last half below 2^52; from there on
  // doubles are whole numbers, and adding 0.5 could move them. The values near 8388608 and 32768
  // lie at the edges of the 24-bit and 16-bit ranges.
  std::vector<double> xs = {0.0,
                            -0.0,
                            0.25,
                            -0.25,
                            0.5,
                            -0.5,
                            0.49999999999999994,
                            1.5,
                            -1.5,
                            2.5,
                            -2.5,
                            8388607.5,
                            -8388608.5,
                            32767.4999,
                            -0.7,
                            1e-300,
                            4503599627370495.5,
                            -4503599627370495.5,
                            4503599627370496.0,
                            9007199254740993.0,
                            1e300,
                            -1e300,
                            HUGE_VAL,
                            -HUGE_VAL,
                            std::nan("")};
  // The fixed seed and the unsigned wrap-around modulo 2^32 give the same sequence on each run, so
  // a failure can be repeated.
  unsigned seed = 7;
  for (int i = 0; i < 100000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Spreads the values over -1e7 to 1e7, a little wider than the 24-bit range of ±8388608.
    xs.push_back((double(seed) / 4294967296.0 - 0.5) * 2e7);
    // Adds the double right next to a half, where rounding mistakes show. After 3.2 it is the
    // neighbour of 3.5: just below it when i is odd, just above it when i is even.
    xs.push_back(std::nextafter(std::floor(xs.back()) + 0.5, i % 2 ? 0.0 : 1e9));
  }
  for (const double x : xs) {
    const double want = std::round(x), got = export_::round_sample(x);
    // The bits are compared instead of the values, because == takes 0.0 and -0.0 as equal and
    // never takes NaN as equal to itself.
    std::uint64_t a, b;
    std::memcpy(&a, &want, 8);
    std::memcpy(&b, &got, 8);
    EXPECT_EQ(a, b) << x;
  }
}

TEST_F(AudioFile, Wav16QuantisesExactlyWithoutDither) {
  Stereo s;
  // Covers plain values, both ends of the range, overloads on both sides and a value too small for
  // one step: 0.00001 × 32768 is about 0.33 and rounds to 0.
  s.left = {0.5f, 1.0f, -1.0f, -0.5f, 1.5f, 0.0f};
  s.right = {0.25f, 0.0f, 0.0f, 0.0f, -1.5f, 0.00001f};
  Encoding e = encoding(Format::Wav, 16);
  // With dither on, the samples could be a step away from the plain rounding, and the exact list
  // below wouldn't hold.
  e.dither = false;
  const auto path = dir_ / "q.wav";
  auto w = export_::write_audio_file(path, s.left, s.right, e, false, 48000);
  ASSERT_TRUE(w.ok()) << w.error();
  const auto b = bytes_of(path);
  const std::size_t data = chunk(b, "data");
  ASSERT_NE(data, std::string::npos);
  std::vector<int> got;
  // Six frames of two channels make twelve samples, left before right, low byte first. The cast to
  // int16_t brings back the sign.
  for (std::size_t i = 0; i < 12; ++i)
    got.push_back(static_cast<int16_t>(b[data + 2 * i] | (b[data + 2 * i + 1] << 8)));
  // The scale is 32768: 0.5 gives 16384 and 0.25 gives 8192. 1.0 would give 32768, which a 16-bit
  // sample can't hold, so it stops at 32767, while -1.0 fits exactly as -32768. The overloads of
  // ±1.5 stop at the same ends and don't wrap.
  const std::vector<int> want = {16384, 8192, 32767, 0, -32768, 0, -16384, 0, 32767, -32768, 0, 0};
  EXPECT_EQ(got, want);
  EXPECT_EQ(w->frames, 6u);
  // The reported byte count is that of the whole file, headers included, not just the sample data.
  EXPECT_EQ(w->bytes, b.size());
}

// Quantising while writing gives the file and the samples of quantising first, then writing:
// across slices, with halves, overloads, signed zeros and NaN, in the frames taken four at a
// time and the few left over; with dither, the file holds exactly the samples left behind.
TEST_F(AudioFile, QuantisingWhileWritingMatchesQuantisingFirst) {
  Stereo s = sine(997, 48000, 1.2, 0.9);  // three slices of the writer, the last of an odd length
  // 43197 = 4 × 10799 + 1, so one frame is left over after the groups of four.
  s.left.resize(43197);
  s.right.resize(43197);
  // The first two are exactly half a 16-bit step and the third is one and a half 24-bit steps, so
  // these are ties at the depth they are made for.
  const float special[] = {0.5f / 32768, -0.5f / 32768, 1.5f / 8388608, -0.0f,
                           1.0f,         -1.0f,         3.0f,           std::nanf("")};
  // The values are put near the start of the left channel, in the middle of the right one and in
  // its last eight frames. The NaN thus falls on the very last frame, the one left over from the
  // groups of four.
  for (std::size_t i = 0; i < std::size(special); ++i)
    s.left[100 + i] = s.right[20000 + i] = s.right[s.right.size() - 8 + i] = special[i];
  const export_::Tags tags = all_tags();
  for (const int bits : {16, 24}) {
    // Both ways of writing change the buffers they are given, so each works on its own copy and s
    // stays untouched for the next bit depth.
    Stereo first = s, together = s;
    export_::quantize(first.left, first.right, bits, false);
    const auto a = dir_ / "first.wav", b = dir_ / "together.wav";
    ASSERT_TRUE(export_::write_wav(a.string(), first.left, first.right, bits, 48000, tags).ok());
    ASSERT_TRUE(
        export_::quantize_write_wav(b.string(), together.left, together.right, bits, false, 48000, tags)
            .ok());
    EXPECT_EQ(bytes_of(a), bytes_of(b)) << bits;
    // Compares the bytes of the floats (4 each), since the buffers may hold signed zeros that ==
    // wouldn't tell apart. A difference here means the two ways leave other samples behind even if
    // the files agree.
    EXPECT_EQ(std::memcmp(first.left.data(), together.left.data(), first.left.size() * 4), 0) << bits;
    EXPECT_EQ(std::memcmp(first.right.data(), together.right.data(), first.right.size() * 4), 0) << bits;
  }
  // Here the buffers left behind by the dithered write are written once more without quantising.
  // If the noise had gone into the file alone, the second file would differ.
  Stereo dithered = s;
  const auto b = dir_ / "dithered.wav", a = dir_ / "again.wav";
  ASSERT_TRUE(
      export_::quantize_write_wav(b.string(), dithered.left, dithered.right, 16, true, 48000, tags).ok());
  ASSERT_TRUE(export_::write_wav(a.string(), dithered.left, dithered.right, 16, 48000, tags).ok());
  EXPECT_EQ(bytes_of(a), bytes_of(b));
}

TEST_F(AudioFile, DitherStaysWithinOneLsbAndOnlyAt16Bits) {
  // At 0.999 the peak is about 32735 of 32767, so one step of dither never meets the clamp and the
  // bound below is tested on free samples.
  const Stereo s = sine(997, 48000, 0.999, 0.5);
  const auto samples16 = [&](bool dither) {
    Encoding e = encoding(Format::Wav, 16);
    e.dither = dither;
    const auto path = dir_ / (dither ? "d.wav" : "n.wav");
    EXPECT_TRUE(export_::write_audio_file(path, s.left, s.right, e, false, 48000).ok());
    const auto b = bytes_of(path);
    const std::size_t data = chunk(b, "data");
    std::vector<int> v;
    // Reads from the data body to the end of the file, which is right only while no chunk follows
    // it; the encoding used here carries no tags.
    for (std::size_t at = data; at + 1 < b.size(); at += 2)
      v.push_back(static_cast<int16_t>(b[at] | (b[at + 1] << 8)));
    return v;
  };
  const auto plain = samples16(false), dithered = samples16(true);
  ASSERT_EQ(plain.size(), dithered.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_LE(std::abs(plain[i] - dithered[i]), 1) << i;
    changed += plain[i] != dithered[i];
  }
  // The bound above would also hold if dither did nothing, so at least a tenth of the samples must
  // have moved.
  EXPECT_GT(changed, plain.size() / 10);

  // 24-bit output is the plain rounding even with dither asked for.
  Encoding e24 = encoding(Format::Wav, 24);
  e24.dither = true;
  const auto path = dir_ / "24.wav";
  ASSERT_TRUE(export_::write_audio_file(path, s.left, s.right, e24, false, 48000).ok());
  const auto b = bytes_of(path);
  const std::size_t data = chunk(b, "data");
  for (std::size_t i = 0; i < 1000; ++i) {
    // A 24-bit stereo frame takes 6 bytes, and the left sample is the first three of them.
    const std::size_t at = data + 6 * i;
    // Puts the three bytes at the top of a 32-bit word and shifts back down, which carries the
    // sign along: FF FF FF becomes 0xFFFFFF00 and then -1.
    const int32_t v = static_cast<int32_t>((b[at] << 8) | (b[at + 1] << 16) | (b[at + 2] << 24)) >> 8;
    ASSERT_EQ(v, static_cast<int32_t>(std::round(s.left[i] * 8388608.0))) << i;
  }
  // The report tells what was done to the samples, not what was asked for: dither is set in e24,
  // yet 24-bit output reports false.
  EXPECT_EQ(export_::file_report({}, e24, 48000)["dithered"], false);
}

TEST_F(AudioFile, Wav32FloatLayoutKeepsOverloads) {
  Stereo s;
  // Four of the six values are outside or at odds with the integer range of ±1, or negative, so a
  // clamp on the float path would show.
  s.left = {1.5f, -2.0f, 0.25f};
  s.right = {0.0f, 3.0f, -0.25f};
  const auto path = dir_ / "f.wav";
  ASSERT_TRUE(export_::write_audio_file(path, s.left, s.right, encoding(Format::Wav, 32), false, 48000).ok());
  const auto b = bytes_of(path);
  std::uint32_t fmt_size = 0, fact_size = 0;
  const std::size_t fmt = chunk(b, "fmt ", &fmt_size);
  // The 16 bytes of the plain format block plus a 2-byte extension length, which formats other
  // than integer PCM carry.
  EXPECT_EQ(fmt_size, 18u);
  EXPECT_EQ(b[fmt], 3);  // IEEE float
  // Offset 14 in the format block holds the bits per sample.
  EXPECT_EQ(b[fmt + 14], 32);
  const std::size_t fact = chunk(b, "fact", &fact_size);
  ASSERT_NE(fact, std::string::npos);
  // The fact chunk counts frames, not samples: 3 for the six values written.
  EXPECT_EQ(u32(b, fact), 3u);
  const std::size_t data = chunk(b, "data");
  // The first frame is left 1.5 and then right 0.0. It is copied with memcpy because the body may
  // not be aligned for a float.
  float first[2];
  std::memcpy(first, &b[data], 8);
  EXPECT_EQ(first[0], 1.5f);
  // The RIFF size leaves out its own 8 leading bytes, the "RIFF" name and the size field.
  EXPECT_EQ(u32(b, 4), b.size() - 8);

  // Asked for after the byte checks, so that these run before the tool matters.
  REQUIRE_TOOL("sox");
  const auto info = run("sox --i " + quoted(path));
  EXPECT_NE(info.text.find("32-bit Floating Point PCM"), std::string::npos) << info.text;
}

TEST_F(AudioFile, WavInfoTags) {
  const Stereo s = sine(440, 48000, 0.5, 0.2);
  // Text lengths 3 and 4: the entry holds the text, a zero, and a pad byte for even lengths.
  Encoding e = encoding(Format::Wav, 24);
  // With "abc" and "abcd" the body of LIST is laid out as: "INFO" at 0, INAM at 4 with its size 4
  // at 8, the text with its zero at 12, IART at 16 with its size at 20. That size is 6: four
  // letters, the zero and the pad byte. Together 4 + 8 + 4 + 8 + 6 = 30 bytes.
  e.tags.title = "abc";
  e.tags.artist = "abcd";
  const auto path = dir_ / "t.wav";
  ASSERT_TRUE(export_::write_audio_file(path, s.left, s.right, e, false, 48000).ok());
  const auto b = bytes_of(path);
  std::uint32_t list_size = 0;
  const std::size_t list = chunk(b, "LIST", &list_size);
  ASSERT_NE(list, std::string::npos);
  EXPECT_EQ(std::string(b.begin() + list, b.begin() + list + 4), "INFO");
  EXPECT_EQ(std::string(b.begin() + list + 4, b.begin() + list + 8), "INAM");
  EXPECT_EQ(u32(b, list + 8), 4u);
  EXPECT_EQ(std::string(b.begin() + list + 16, b.begin() + list + 20), "IART");
  EXPECT_EQ(u32(b, list + 20), 6u);
  EXPECT_EQ(list_size, 4u + 8 + 4 + 8 + 6);

  const auto plain = dir_ / "plain.wav";
  ASSERT_TRUE(export_::write_audio_file(plain, s.left, s.right, encoding(Format::Wav), false, 48000).ok());
  // Without tags there is no LIST chunk at all, not an empty one.
  EXPECT_EQ(chunk(bytes_of(plain), "LIST"), std::string::npos);

  REQUIRE_TOOL("ffprobe");
  Encoding full = encoding(Format::Wav, 16);
  full.tags = all_tags();
  const auto tagged = dir_ / "tagged.wav";
  ASSERT_TRUE(export_::write_audio_file(tagged, s.left, s.right, full, false, 48000).ok());
  const auto probe = run("ffprobe -v error -show_entries format_tags -of json " + quoted(tagged));
  const auto tags = nlohmann::json::parse(probe.text)["format"]["tags"];
  EXPECT_EQ(tags["title"], "Blue Hour");
  EXPECT_EQ(tags["artist"], "Tembrix Band");
  EXPECT_EQ(tags["album"], "Night Songs");
  EXPECT_EQ(tags["date"], "2026");
  EXPECT_EQ(tags["track"], "3/12");
}

// Format, rate, length and level as sox sees them, for every PCM layout and a rate change.
TEST_F(AudioFile, SoxReadsFormatsAndLevels) {
  REQUIRE_TOOL("sox");
  // An empty rate keeps the render rate. The precision and encoding strings are sox's own wording;
  // it gives 32-bit float as 25 bits, the precision of a float's mantissa with its sign.
  struct Case {
    Format format;
    int bits;
    std::optional<double> rate;
    const char* precision;
    const char* encoding;
  };
  const Case cases[] = {
      {Format::Wav, 16, std::nullopt, "16-bit", "Signed Integer PCM"},
      {Format::Wav, 24, 44100.0, "24-bit", "Signed Integer PCM"},
      {Format::Wav, 32, 96000.0, "25-bit", "Floating Point PCM"},
      {Format::Flac, 16, 44100.0, "16-bit", "FLAC"},
      {Format::Flac, 24, std::nullopt, "24-bit", "FLAC"},
  };
  // 20 × log10(0.5) = -6.02. For a 1 kHz sine in both channels the integrated loudness in LUFS
  // comes out close to the peak in dBFS, because the 3 dB from peak to RMS are made up by summing
  // two channels. One number therefore serves for peak, loudness and true peak.
  const Stereo s = sine(1000, 48000, 0.5, 2.0);  // -6.02 dBFS
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(k);
    Encoding e = encoding(c.format, c.bits);
    e.sample_rate = c.rate;
    const auto path = dir_ / ("s" + std::to_string(k++) + (c.format == Format::Flac ? ".flac" : ".wav"));
    auto w = export_::write_audio_file(path, s.left, s.right, e, false, 48000);
    ASSERT_TRUE(w.ok()) << w.error();
    const double rate = c.rate.value_or(48000);
    EXPECT_EQ(w->sample_rate, rate);
    // The 2 s signal has 96000 frames at 48000 Hz, so the file must have 88200 at 44100 Hz and
    // 192000 at 96000 Hz; the rate change may not add or lose a frame.
    EXPECT_EQ(w->frames, static_cast<std::uint64_t>(std::llround(96000 * rate / 48000)));
    const auto info = run("sox --i " + quoted(path)).text;
    EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : " + std::to_string(static_cast<int>(rate))), std::string::npos)
        << info;
    EXPECT_NE(info.find("Precision      : " + std::string(c.precision)), std::string::npos) << info;
    EXPECT_NE(info.find(c.encoding), std::string::npos) << info;
    EXPECT_NE(info.find("= " + std::to_string(w->frames) + " samples"), std::string::npos) << info;
    const auto stats = run("sox " + quoted(path) + " -n stats").text;
    std::smatch m;
    // Takes the first number on the line, which is sox's figure for both channels together.
    ASSERT_TRUE(std::regex_search(stats, m, std::regex(R"(Pk lev dB\s+(-?[0-9.]+))"))) << stats;
    EXPECT_NEAR(std::stod(m[1]), -6.02, 0.05) << stats;
    // The in-memory measurement of the written buffers.
    EXPECT_NEAR(w->integrated_lufs, -6.02, 0.05);
    EXPECT_NEAR(w->true_peak_dbtp, -6.02, 0.05);
  }
}

TEST_F(AudioFile, FlacPassesItsOwnTestAndCarriesVorbisComments) {
  REQUIRE_TOOL("flac");
  REQUIRE_TOOL("metaflac");
  const Stereo s = sine(440, 48000, 0.7, 1.0);
  for (const int bits : {16, 24}) {
    SCOPED_TRACE(bits);
    Encoding e = encoding(Format::Flac, bits);
    e.tags = all_tags();
    const auto path = dir_ / ("t" + std::to_string(bits) + ".flac");
    ASSERT_TRUE(export_::write_audio_file(path, s.left, s.right, e, true, 48000).ok());
    EXPECT_EQ(run("flac -s -t " + quoted(path)).code, 0);
    EXPECT_EQ(run("metaflac --export-tags-to=- " + quoted(path)).text,
              "TITLE=Blue Hour\nARTIST=Tembrix Band\nALBUM=Night Songs\nDATE=2026\nTRACKNUMBER=3/12\n");
    // metaflac prints the values one per line: bit depth, channels, rate and total samples. The
    // total counts each frame once, so one second is 48000 and not 96000.
    EXPECT_EQ(
        run("metaflac --show-bps --show-channels --show-sample-rate --show-total-samples " + quoted(path))
            .text,
        std::to_string(bits) + "\n2\n48000\n48000\n");
    // The padding block leaves room for a tag editor to change the tags without moving the audio.
    EXPECT_NE(run("metaflac --list --block-type=PADDING " + quoted(path)).text.find("length: 4096"),
              std::string::npos);
  }
  const auto plain = dir_ / "plain.flac";
  ASSERT_TRUE(export_::write_audio_file(plain, s.left, s.right, encoding(Format::Flac), false, 48000).ok());
  EXPECT_EQ(run("metaflac --export-tags-to=- " + quoted(plain)).text, "");
}

// One and a half seconds that clip now and then, with every tag.
Stereo hash_fixture() {
  Stereo s;
  // 1.5 s at 44100 Hz. The stored hashes are taken from these samples, so any change to the
  // length, the seed or the formulas changes them all.
  const std::size_t n = 66150;
  s.left.resize(n);
  s.right.resize(n);
  std::uint32_t seed = 11;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Drops the low 8 bits of the generator, which vary least, and scales the other 24 to the
    // range from -0.5 up to but not including 0.5.
    const double noise = static_cast<double>(seed >> 8) / double(1u << 24) - 0.5;
    const double t = static_cast<double>(i) / 44100.0;
    // The sine's 0.9 plus up to 0.15 of noise reaches about 1.05, so only the left channel goes
    // over full scale; the right one stays within 0.55.
    s.left[i] = static_cast<float>(0.9 * std::sin(2 * std::numbers::pi * 440.0 * t) + 0.3 * noise);
    s.right[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1234.0 * t) - 0.1 * noise);
  }
  return s;
}

// 64-bit FNV-1a: each byte is mixed in before the multiplication, which wraps modulo 2^64. The
// other order would be a different hash, and the stored values wouldn't match.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

struct HashCase {
  const char* name;
  Format format;
  int bits;
  std::optional<double> rate;
  export_::Mp3Mode mode;
  std::uint64_t hash;
};

// The bytes of every kind of file stay those the writer has always made. FLAC and MP3 carry
// the encoders' own bytes, so theirs are checked with the library versions they were taken
// from.
TEST_F(AudioFile, FixtureFilesKeepTheirBytes) {
  // This is a variable of the loaded FLAC library, so the comparison is with the version that
  // really encodes.
  const bool flac_known = std::string_view(FLAC__VERSION_STRING) == "1.4.2";
  bool lame_known = false;
  // The MP3 library is looked up at run time. If none of the candidates opens, or it has no
  // version function, lame_known stays false and the MP3 cases are passed over.
  if (void* lib = export_::open_first_library(export_::mp3_library_candidates())) {
    using Version = const char* (*)();
    if (auto version = reinterpret_cast<Version>(dlsym(lib, "get_lame_version")))
      lame_known = std::string_view(version()) == "3.100";
  }
  const HashCase cases[] = {
      {"wav16", Format::Wav, 16, std::nullopt, export_::Mp3Mode::Cbr, 0xa165e6f67f8ddb87ull},
      {"wav24", Format::Wav, 24, std::nullopt, export_::Mp3Mode::Cbr, 0x96e09952239db6ccull},
      {"wav32", Format::Wav, 32, std::nullopt, export_::Mp3Mode::Cbr, 0x6ebc50d6396e4da3ull},
      {"wav24 at 48000", Format::Wav, 24, 48000.0, export_::Mp3Mode::Cbr, 0xa54832cde9186ad0ull},
      {"flac16", Format::Flac, 16, std::nullopt, export_::Mp3Mode::Cbr, 0x855604d0e3500b19ull},
      {"flac24", Format::Flac, 24, std::nullopt, export_::Mp3Mode::Cbr, 0x9d7a2d7413da4e2dull},
      {"mp3 cbr", Format::Mp3, 24, std::nullopt, export_::Mp3Mode::Cbr, 0xd7842ca901de054eull},
      {"mp3 vbr", Format::Mp3, 24, std::nullopt, export_::Mp3Mode::Vbr, 0x24a881ad46883438ull},
  };
  for (const HashCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A different encoder version may rightly give other bytes, so only the WAV cases are checked
    // everywhere.
    if ((c.format == Format::Flac && !flac_known) || (c.format == Format::Mp3 && !lame_known)) continue;
    Encoding e = encoding(c.format, c.bits);
    e.sample_rate = c.rate;
    e.mp3_mode = c.mode;
    e.dither = false;
    e.tags = all_tags();
    const Stereo s = hash_fixture();
    const auto path = dir_ / (std::string("f.") + std::string(export_::format_name(c.format)));
    ASSERT_TRUE(export_::write_audio_file(path, s.left, s.right, e, false, 44100).ok());
    // On a mismatch the message shows the new hash in hex, in the form the table uses.
    EXPECT_EQ(fnv1a(bytes_of(path)), c.hash) << std::hex << fnv1a(bytes_of(path));
  }
}

// The figures in the answer are those a meter reads from the finished file decoded, with and
// without read-back, dithered or not: measured while writing, they are the file's own.
TEST_F(AudioFile, FiguresAreThoseOfTheDecodedFile) {
  struct Case {
    Format format;
    int bits;
    bool dither, read_back;
  };
  std::vector<Case> cases = {{Format::Wav, 16, true, false},
                             {Format::Wav, 24, false, true},
                             {Format::Wav, 32, false, false},
                             {Format::Flac, 16, true, true},
                             {Format::Flac, 24, false, false}};
  if (export_::mp3_available()) cases.push_back({Format::Mp3, 24, false, false});
  // This signal clips in the left channel, so the integer formats store other samples than they
  // were given; figures measured from the input would differ from those of the file.
  const Stereo s = hash_fixture();
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(k);
    Encoding e = encoding(c.format, c.bits);
    e.dither = c.dither;
    const auto path = dir_ / ("m" + std::to_string(k++) + "." + std::string(export_::format_name(c.format)));
    auto w = export_::write_audio_file(path, s.left, s.right, e, c.read_back, 44100);
    ASSERT_TRUE(w.ok()) << w.error();
    auto decoded = media::decode(path);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const auto& ch = decoded->channels;
    ASSERT_EQ(ch.size(), 2u);
    // The same meters run over the decoded channels, with the louder channel deciding the true
    // peak.
    const double lufs =
        analysis::loudness(ch[0], ch[1], static_cast<float>(decoded->sample_rate)).integrated_lufs;
    const double dbtp =
        20 *
        std::log10(static_cast<double>(std::max(analysis::true_peak(ch[0]), analysis::true_peak(ch[1]))));
    // Compared without a tolerance: both sides must have measured the same samples at the same
    // rate.
    EXPECT_EQ(w->integrated_lufs, lufs);
    EXPECT_EQ(w->true_peak_dbtp, dbtp);
    EXPECT_EQ(w->bytes, std::filesystem::file_size(path));
  }
}

// The read-back compares the finished file with the bytes written: the head as the encoder
// left it after rewriting it, and everything after it.
TEST_F(AudioFile, WrittenFileCheckCatchesChangedBytes) {
  const auto path = (dir_ / "digest.bin").string();
  std::vector<std::uint8_t> data(200000);
  // i * 7 alone repeats every 256 bytes. The i / 251 term shifts the pattern along the way, so a
  // block read from the wrong place doesn't look the same.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  export_::OutputFile file;
  ASSERT_TRUE(file.open(path, true).ok());
  ASSERT_TRUE(file.write(data.data(), 1001).ok());  // pieces that split the hash's words
  ASSERT_TRUE(file.write(data.data() + 1001, data.size() - 1001).ok());
  // Goes back and writes over bytes 4 to 6, as an encoder does when it completes its header. The
  // digest must then describe the final bytes, and its size stays 200000, not 200003.
  ASSERT_TRUE(file.seek(4).ok());
  const std::uint8_t header[3] = {9, 9, 9};
  ASSERT_TRUE(file.write(header, 3).ok());
  ASSERT_TRUE(file.close().ok());
  const export_::FileDigest digest = file.digest();
  EXPECT_EQ(digest.size, data.size());
  EXPECT_TRUE(export_::check_written(path, digest).ok());

  struct Change {
    std::size_t at;  // a byte flipped there, or the file cut short when past its end
    const char* reason;
  };
  // Offset 5 is inside the rewritten head and 150000 in the part written once, so both are shown
  // to be covered. The last entry lies past the end and cuts off one byte, leaving 199999.
  const Change changes[] = {{5, "its bytes differ from those written"},
                            {150000, "its bytes differ from those written"},
                            {data.size(), "it holds 199999 bytes of the 200000 written"}};
  for (const Change& c : changes) {
    SCOPED_TRACE(c.at);
    std::vector<std::uint8_t> bytes = bytes_of(path);
    if (c.at < bytes.size()) {
      // Flips a single bit and keeps the length, so only the comparison of contents can notice it.
      bytes[c.at] ^= 1;
    } else {
      bytes.pop_back();
    }
    const auto changed = (dir_ / "changed.bin").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is checked.
    std::ofstream(changed, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const util::Status st = export_::check_written(changed, digest);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), c.reason);
  }
}

TEST_F(AudioFile, ReadBackMeasuresTheFile) {
  const Stereo s = sine(1000, 48000, 0.1, 3.0);  // -20 dBFS in both channels: -20 LUFS
  for (const Format f : {Format::Wav, Format::Flac}) {
    auto w = export_::write_audio_file(dir_ / (f == Format::Wav ? "r.wav" : "r.flac"), s.left, s.right,
                                       encoding(f), true, 48000);
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_NEAR(w->integrated_lufs, -20.0, 0.05);
    EXPECT_NEAR(w->true_peak_dbtp, -20.0, 0.05);
  }
  // Silence has no level in decibels, as the logarithm of zero is minus infinity. The writer gives
  // fixed floors instead, -180 for the peak and -120 for the loudness, and the report passes the
  // peak on as a plain number.
  const std::vector<float> silence(48000, 0.0f);
  auto w =
      export_::write_audio_file(dir_ / "silent.wav", silence, silence, encoding(Format::Wav), true, 48000);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w->true_peak_dbtp, -180.0);
  EXPECT_EQ(w->integrated_lufs, -120.0);
  EXPECT_EQ(export_::file_report(*w, encoding(Format::Wav), 48000)["true_peak_dbtp"], -180.0);
}

// FFmpeg's ebur128 filter on the finished file agrees with the writer's read-back.
TEST_F(AudioFile, ReadBackLoudnessAgreesWithFfmpeg) {
  REQUIRE_TOOL("ffmpeg");
  Stereo s = sine(180, 44100, 0.3, 6.0);
  // Halves the right channel and adds a tone of about 6.3 kHz, so the channels differ in level and
  // in spectrum and the meters' frequency weighting counts in the result.
  for (std::size_t i = 0; i < s.left.size(); ++i) s.right[i] = 0.5f * s.right[i] + 0.2f * std::sin(0.9f * i);
  std::vector<std::pair<Encoding, const char*>> cases = {{encoding(Format::Flac, 16), "r.flac"},
                                                         {encoding(Format::Wav, 32), "r.wav"}};
  if (export_::mp3_available()) cases.push_back({encoding(Format::Mp3), "r.mp3"});
  for (const auto& [e, name] : cases) {
    SCOPED_TRACE(name);
    const auto path = dir_ / name;
    auto w = export_::write_audio_file(path, s.left, s.right, e, true, 44100);
    ASSERT_TRUE(w.ok()) << w.error();
    const auto out = run("ffmpeg -hide_banner -nostats -i " + quoted(path) + " -af ebur128 -f null -").text;
    // Looks for the last such heading because the filter's summary comes at the end of its log.
    // The search for "I:" begins there, so it doesn't pick up a running value from an earlier
    // line, and + 2 steps over the label.
    const auto summary = out.rfind("Integrated loudness:");
    ASSERT_NE(summary, std::string::npos) << out;
    const double ffmpeg_lufs = std::strtod(out.c_str() + out.find("I:", summary) + 2, nullptr);
    EXPECT_NEAR(w->integrated_lufs, ffmpeg_lufs, 0.1);
  }
}

TEST_F(AudioFile, Mp3WithId3TagAndRateRule) {
  if (!export_::mp3_available()) GTEST_SKIP() << "the MP3 encoder library is not installed";
  REQUIRE_TOOL("ffprobe");
  struct Case {
    double render_rate;
    int file_rate;
    export_::Mp3Mode mode;
  };
  // Rendering at 44100 Hz or its double gives a 44100 Hz file; 96000 Hz goes to 48000, and so does
  // 22050 Hz, although it divides 44100.
  const Case cases[] = {{96000, 48000, export_::Mp3Mode::Cbr},
                        {88200, 44100, export_::Mp3Mode::Vbr},
                        {22050, 48000, export_::Mp3Mode::Cbr},
                        {44100, 44100, export_::Mp3Mode::Cbr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.render_rate);
    const Stereo s = sine(1000, c.render_rate, 0.1, 4.0);
    Encoding e = encoding(Format::Mp3);
    e.mp3_mode = c.mode;
    e.tags = all_tags();
    e.tags.title = "Blaue Stunde \xC3\xA4 \xF0\x9F\x8E\xB5";  // beyond Latin-1 and beyond U+FFFF
    const auto path = dir_ / ("m" + std::to_string(c.file_rate) + std::to_string(int(c.mode)) + ".mp3");
    // Read-back happens for MP3 whatever the flag.
    auto w = export_::write_audio_file(path, s.left, s.right, e, false, c.render_rate);
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_EQ(w->sample_rate, c.file_rate);
    // The tolerance is wider than for the other formats, since the lossy encoding changes the
    // samples.
    EXPECT_NEAR(w->integrated_lufs, -20.0, 0.3);
    EXPECT_EQ(export_::file_report(*w, e, c.render_rate)["sample_rate"], c.file_rate);

    const auto b = bytes_of(path);
    ASSERT_GT(b.size(), 10u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "ID3");
    // The byte after "ID3" is the major version, so the tag is ID3v2.3.
    EXPECT_EQ(b[3], 3);
    const auto probe =
        nlohmann::json::parse(run("ffprobe -v error -show_entries "
                                  "format=duration,bit_rate:format_tags:stream=sample_rate,channels -of "
                                  "json " +
                                  quoted(path))
                                  .text);
    const auto tags = probe["format"]["tags"];
    EXPECT_EQ(tags["title"], *e.tags.title);
    EXPECT_EQ(tags["artist"], "Tembrix Band");
    EXPECT_EQ(tags["album"], "Night Songs");
    EXPECT_EQ(tags["date"], "2026");
    EXPECT_EQ(tags["track"], "3/12");
    // ffprobe's JSON gives the sample rate, duration and bit rate as strings but the channel count
    // as a number, hence the conversions.
    EXPECT_EQ(probe["streams"][0]["sample_rate"], std::to_string(c.file_rate));
    EXPECT_EQ(probe["streams"][0]["channels"], 2);
    // MP3 is made of whole frames of 1152 samples, about 26 ms at 44100 Hz, and the encoder adds
    // delay and padding, so the length can't be exact.
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 4.0, 0.06);
    // Only the constant mode has a rate to expect, 320 kbit/s; in the variable mode it follows the
    // signal.
    if (c.mode == export_::Mp3Mode::Cbr) {
      EXPECT_NEAR(std::stod(probe["format"]["bit_rate"].get<std::string>()), 320000, 4000);
    }
  }
  // Without tags the file begins with the first MP3 frame.
  const Stereo s = sine(1000, 48000, 0.1, 1.0);
  const auto plain = dir_ / "plain.mp3";
  ASSERT_TRUE(export_::write_audio_file(plain, s.left, s.right, encoding(Format::Mp3), false, 48000).ok());
  const auto b = bytes_of(plain);
  // A frame begins with eleven set bits: the whole first byte and the top three bits of the
  // second.
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1] & 0xE0, 0xE0);
}

TEST_F(AudioFile, Report) {
  export_::WrittenFile w;
  // The byte 0xFF can't occur in UTF-8. The report must replace it with U+FFFD (EF BF BD), since
  // the JSON library throws when it dumps invalid text. The folder is left out of the reported
  // name.
  w.path = (dir_ / "sub" / "mix \xFF.wav").string();
  w.sample_rate = 44100;
  // 22 frames over 3 s make 3.0005 s, which the report rounds to 3.0.
  w.frames = 44100 * 3 + 22;
  w.bytes = 1234;
  // Levels are reported to two decimals: -14.004999 becomes -14.0 and -1.006 becomes -1.01.
  w.integrated_lufs = -14.004999;
  w.true_peak_dbtp = -1.006;
  Encoding e = encoding(Format::Wav, 16);
  e.sample_rate = 44100.0;
  const auto r = export_::file_report(w, e, 48000);
  EXPECT_EQ(r["format"], "wav");
  EXPECT_EQ(r["bit_depth"], 16);
  EXPECT_EQ(r["dithered"], true);
  EXPECT_EQ(r["sample_rate"], 44100);
  EXPECT_EQ(r["channels"], 2);
  EXPECT_EQ(r["duration"], 3.0);
  EXPECT_EQ(r["bytes"], 1234);
  EXPECT_EQ(r["integrated_lufs"], -14.0);
  EXPECT_EQ(r["true_peak_dbtp"], -1.01);
  EXPECT_EQ(r["file"], "mix \xEF\xBF\xBD.wav");
  EXPECT_FALSE(r.contains("mp3_mode"));
  EXPECT_NO_THROW((void)r.dump());

  // JSON has no infinity, so an unmeasurable loudness is reported as null.
  w.integrated_lufs = -INFINITY;
  Encoding m = encoding(Format::Mp3);
  m.mp3_mode = export_::Mp3Mode::Vbr;
  // w still says 44100 Hz, but the report gives 48000: the rate comes from the encoding and the
  // render rate, here 96000. The bit depth set by encoding() is left out, as it means nothing for
  // MP3.
  const auto r2 = export_::file_report(w, m, 96000);
  EXPECT_EQ(r2["mp3_mode"], "vbr");
  EXPECT_EQ(r2["sample_rate"], 48000);
  EXPECT_FALSE(r2.contains("bit_depth"));
  EXPECT_FALSE(r2.contains("dithered"));
  EXPECT_TRUE(r2["integrated_lufs"].is_null());
}

TEST_F(AudioFile, FailuresLeaveNoPartFileAndKeepTheOldFile) {
  const Stereo s = sine(440, 48000, 0.5, 0.1);
  const auto path = dir_ / "keep.wav";
  { std::ofstream(path) << "old"; }

  // The temporary name is taken by a folder with something in it: creating the file fails.
  std::filesystem::create_directories(dir_ / "keep.wav.part" / "x");
  auto w = export_::write_audio_file(path, s.left, s.right, encoding(Format::Wav), false, 48000);
  ASSERT_FALSE(w.ok());
  // rfind with position 0 tests whether the message starts with this text. The system's own reason
  // follows it and isn't compared.
  EXPECT_EQ(w.error().rfind("cannot write " + path.string() + ".part: ", 0), 0u) << w.error();
  // Still the three bytes of "old": the target isn't touched until the temporary file is complete.
  EXPECT_EQ(bytes_of(path).size(), 3u);
  std::filesystem::remove_all(dir_ / "keep.wav.part");

  // The final name is a folder: the rename fails and the temporary file goes.
  const auto taken = dir_ / "taken.flac";
  // The folder has an entry so that it can't be removed as an empty one to make room for the file.
  std::filesystem::create_directories(taken / "x");
  w = export_::write_audio_file(taken, s.left, s.right, encoding(Format::Flac), false, 48000);
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error().rfind("cannot write " + taken.string() + ": ", 0), 0u) << w.error();
  EXPECT_FALSE(std::filesystem::exists(taken.string() + ".part"));

  // A successful write replaces the old file.
  w = export_::write_audio_file(path, s.left, s.right, encoding(Format::Wav), false, 48000);
  ASSERT_TRUE(w.ok()) << w.error();
  EXPECT_GT(bytes_of(path).size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
}

// A full disk is named as such by every format, and no part file is left on it.
TEST_F(AudioFile, AFullDiskSaysSo) {
  test_support::SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "a small disk needs root to mount";
  // As 24-bit WAV this is 96000 × 6 = 576000 bytes of samples, which must be more than the disk
  // holds for the write to fail.
  const Stereo s = sine(440, 48000, 0.5, 2.0);
  for (Format format : {Format::Wav, Format::Flac}) {
    const auto path = disk.path() / (format == Format::Wav ? "mix.wav" : "mix.flac");
    auto w = export_::write_audio_file(path, s.left, s.right, encoding(format), false, 48000);
    ASSERT_FALSE(w.ok()) << path;
    EXPECT_NE(w.error().find("No space left on device"), std::string::npos) << w.error();
    // Covers the final name and the temporary one alike, and means the next format starts with an
    // empty disk.
    EXPECT_TRUE(std::filesystem::is_empty(disk.path())) << path;
  }
}

TEST_F(AudioFile, FolderIsCreatedOrReported) {
  const Stereo s = sine(440, 48000, 0.5, 0.1);
  // Neither a nor b exists yet, so the writer has to create the whole chain.
  const auto deep = dir_ / "a" / "b" / "c.wav";
  EXPECT_TRUE(export_::write_audio_file(deep, s.left, s.right, encoding(Format::Wav), false, 48000).ok());
  EXPECT_TRUE(std::filesystem::exists(deep));

  { std::ofstream(dir_ / "file") << "x"; }
  // The parent is an ordinary file, so no folder can be made there; the error names that parent,
  // not the file asked for.
  auto w = export_::write_audio_file(dir_ / "file" / "c.wav", s.left, s.right, encoding(Format::Wav), false,
                                     48000);
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error().rfind("cannot create " + (dir_ / "file").string() + ": ", 0), 0u) << w.error();
}

TEST_F(AudioFile, WavOverFourGigabytesIsRefusedBeforeAnythingIsCreated) {
  // RIFF size = 36 + data for 16/24-bit PCM, 50 + data for float, plus 8 + n with INFO tags.
  EXPECT_EQ(export_::wav_riff_size(1, 16, {}), 40u);
  EXPECT_EQ(export_::wav_riff_size(1, 24, {}), 42u);
  EXPECT_EQ(export_::wav_riff_size(1, 32, {}), 58u);
  export_::Tags t;
  t.title = "abc";
  // The tag adds 8 for the LIST header, 4 for "INFO", 8 for the entry's header and 4 for "abc"
  // with its zero.
  EXPECT_EQ(export_::wav_riff_size(0, 16, t), 36u + 8 + 4 + 8 + 4);
  // The largest 24-bit file that fits, and one frame more.
  const std::uint64_t fits = (export_::kMaxRiffSize - 36) / 6;
  // A 24-bit stereo frame is 6 bytes. The division rounds down, so fits is the last count within
  // the limit and one more frame crosses it.
  EXPECT_LE(export_::wav_riff_size(fits, 24, {}), export_::kMaxRiffSize);
  EXPECT_GT(export_::wav_riff_size(fits + 1, 24, {}), export_::kMaxRiffSize);

  // Buffers that large are only reserved, never touched: the check comes first.
  const std::size_t frames = fits + 1;
  const std::size_t bytes = frames * sizeof(float);
  // Reserves address space without backing it with memory. The mapping is read-only, so a writer
  // that tried to quantise in place before checking the size would crash here.
  void* mem = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  // The same span stands for both channels, which halves the address space needed.
  const std::span<const float> huge(static_cast<const float*>(mem), frames);
  const auto path = dir_ / "huge.wav";
  const auto st = export_::write_wav(path.string(), huge, huge, 24, 48000, {});
  // Released before the assertions, because a failing ASSERT returns from the test at once and
  // would leave the mapping in place.
  munmap(mem, bytes);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), export_::kWavTooLarge);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
