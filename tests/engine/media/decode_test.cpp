#include "engine/media/decode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "tests/engine/media/media_fixture.h"

namespace {

using media_test::db;
using media_test::FixtureDir;
using media_test::k_stereo_sine;
using media_test::read_bytes;
using media_test::rms;
using media_test::write_bytes;

struct Format {
  const char* name;
  const char* tool;  // "ffmpeg" or "sox"
  std::string source_or_before;
  std::string args_or_after;
  std::string file;
  size_t channels;
  double rate;
  size_t frames;
  size_t frame_slack;  // lossy and block codecs may end on a block boundary or trim their tail
  double level_slack_db;
  double left_rms;  // expected RMS per channel
  double right_rms;
};

const double k_half = 0.5 / std::sqrt(2.0), k_quarter = 0.25 / std::sqrt(2.0);
const std::string k_one_second = std::string(k_stereo_sine) + ":s=44100:d=1";

TEST(Decode, EveryFormatByContent) {
  FixtureDir dir;
  const Format formats[] = {
      {"wav pcm16", "ffmpeg", k_one_second, "-c:a pcm_s16le", "pcm16.wav", 2, 44100, 44100, 0, 0.01, k_half,
       k_quarter},
      {"wav float", "ffmpeg", k_one_second, "-c:a pcm_f32le", "float.wav", 2, 44100, 44100, 0, 0.01, k_half,
       k_quarter},
      {"wav adpcm", "ffmpeg", k_one_second, "-c:a adpcm_ima_wav", "adpcm.wav", 2, 44100, 44100, 2048, 0.2,
       k_half, k_quarter},
      {"wav u8 mono", "sox", "-r 22050 -c 1 -b 8 -e unsigned-integer", "synth 1 sine 441 vol 0.5", "u8.wav",
       1, 22050, 22050, 0, 0.1, k_half, k_half},
      {"aiff 24 mono", "sox", "-r 44100 -c 1 -b 24", "synth 1 sine 441 vol 0.5", "mono.aiff", 1, 44100, 44100,
       0, 0.01, k_half, k_half},
      {"caf", "ffmpeg", k_one_second, "-c:a pcm_s24le -f caf", "pcm.caf", 2, 44100, 44100, 0, 0.01, k_half,
       k_quarter},
      {"flac", "ffmpeg", k_one_second, "-c:a flac", "x.flac", 2, 44100, 44100, 0, 0.01, k_half, k_quarter},
      {"mp3", "ffmpeg", k_one_second, "-c:a libmp3lame -b:a 192k", "x.mp3", 2, 44100, 44100, 1152, 0.3,
       k_half, k_quarter},
      {"mp2", "ffmpeg", k_one_second, "-c:a mp2 -b:a 256k", "x.mp2", 2, 44100, 44100, 1152, 0.3, k_half,
       k_quarter},
      {"ogg vorbis", "ffmpeg", k_one_second, "-c:a libvorbis -q:a 5", "x.ogg", 2, 44100, 44100, 256, 0.3,
       k_half, k_quarter},
      {"aac in mp4", "ffmpeg", k_one_second, "-c:a aac -b:a 192k", "aac.m4a", 2, 44100, 44100, 1024, 0.3,
       k_half, k_quarter},
      {"adts aac", "ffmpeg", k_one_second, "-c:a aac -b:a 192k", "x.aac", 2, 44100, 44100, 2048, 0.3, k_half,
       k_quarter},
      {"alac in mp4", "ffmpeg", k_one_second, "-c:a alac", "alac.m4a", 2, 44100, 44100, 0, 0.01, k_half,
       k_quarter},
      {"opus in matroska", "ffmpeg", std::string(k_stereo_sine) + ":s=48000:d=1", "-c:a libopus -b:a 192k",
       "x.mka", 2, 48000, 48000, 960, 0.3, k_half, k_quarter},
      {"six channels", "ffmpeg",
       "aevalsrc=0.5*sin(2*PI*441*t)|0.25*sin(2*PI*441*t)|0.1*sin(2*PI*441*t)|0.1*sin(2*PI*441*t)"
       "|0.1*sin(2*PI*441*t)|0.1*sin(2*PI*441*t):s=44100:d=1",
       "-c:a pcm_s16le", "six.wav", 2, 44100, 44100, 0, 0.01, k_half, k_quarter},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    bool made = std::string(f.tool) == "sox" ? dir.sox(f.source_or_before, f.file, f.args_or_after)
                                             : dir.ffmpeg(f.source_or_before, f.args_or_after, f.file);
    ASSERT_TRUE(made) << "could not make the fixture";
    // Named so that only the content can tell what it is.
    std::filesystem::rename(dir / f.file, dir / (std::string("fixture-") + std::to_string(&f - formats)));
    auto decoded = media::decode(dir / (std::string("fixture-") + std::to_string(&f - formats)));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    ASSERT_EQ(decoded->channels.size(), f.channels);
    EXPECT_EQ(decoded->sample_rate, f.rate);
    const size_t frames = decoded->channels[0].size();
    EXPECT_NEAR(double(frames), double(f.frames), double(f.frame_slack));
    for (const auto& channel : decoded->channels) EXPECT_EQ(channel.size(), frames);
    // Level over the middle, away from codec start-up and fades.
    const size_t from = frames / 5, to = frames * 4 / 5;
    EXPECT_NEAR(db(rms(decoded->channels[0], from, to) / f.left_rms), 0.0, f.level_slack_db);
    if (f.channels == 2) {
      EXPECT_NEAR(db(rms(decoded->channels[1], from, to) / f.right_rms), 0.0, f.level_slack_db);
    }
  }
}

TEST(Decode, FilmGivesItsSoundtrack) {
  FixtureDir dir;
  // Picture first, sound second: the sound is taken, the picture passed over.
  std::string cmd =
      "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=d=1:s=64x64:r=10 -f lavfi -i '" +
      k_one_second + "' -map 0:v -map 1:a -c:v mpeg4 -c:a aac -b:a 192k '" + (dir / "film.mp4").string() +
      "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto decoded = media::decode(dir / "film.mp4");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ASSERT_EQ(decoded->channels.size(), 2u);
  EXPECT_NEAR(double(decoded->channels[0].size()), 44100.0, 1024.0);
  EXPECT_NEAR(db(rms(decoded->channels[1], 8820, 35280) / k_quarter), 0.0, 0.3);
}

TEST(Decode, IntegerSamplesMapToFullScaleWithoutGainOrClipping) {
  FixtureDir dir;
  // Full-scale square wave in 16-bit: +32767 and -32768.
  ASSERT_TRUE(dir.ffmpeg("aevalsrc=if(lt(mod(t*100\\,1)\\,0.5)\\,1\\,-1):s=8000:d=0.1", "-c:a pcm_s16le",
                         "square.wav"));
  auto decoded = media::decode(dir / "square.wav");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  float lo = 0, hi = 0;
  for (float v : decoded->channels[0]) lo = std::min(lo, v), hi = std::max(hi, v);
  EXPECT_FLOAT_EQ(lo, -1.0f);
  EXPECT_FLOAT_EQ(hi, 32767.0f / 32768.0f);

  // Float above full scale stays as it is.
  ASSERT_TRUE(dir.ffmpeg("aevalsrc=1.5:s=8000:d=0.1", "-c:a pcm_f32le", "loud.wav"));
  decoded = media::decode(dir / "loud.wav");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_FLOAT_EQ(decoded->channels[0][100], 1.5f);
}

// A canonical WAV header for 16-bit PCM over data_bytes of samples.
std::string wav_header(uint32_t data_bytes, uint16_t channels = 1, uint32_t rate = 44100) {
  std::string h;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) h += char((v >> (8 * i)) & 0xFF);
  };
  auto u16 = [&](uint16_t v) {
    h += char(v & 0xFF);
    h += char(v >> 8);
  };
  h += "RIFF";
  u32(36 + data_bytes);
  h += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(channels);
  u32(rate);
  u32(rate * 2 * channels);
  u16(uint16_t(2 * channels));
  u16(16);
  h += "data";
  u32(data_bytes);
  return h;
}

bool same_bits(const media::Decoded& a, const media::Decoded& b) {
  if (a.sample_rate != b.sample_rate || a.channels.size() != b.channels.size()) return false;
  for (size_t c = 0; c < a.channels.size(); ++c) {
    const auto &x = a.channels[c], &y = b.channels[c];
    if (x.size() != y.size() || std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) != 0) return false;
  }
  return true;
}

// A WAV's header shortens FFmpeg's look at its samples; what comes out is what the full look
// gives, bit for bit, for every kind of WAV, for compressed streams stored as 16-bit PCM (which
// FFmpeg finds by that look), and for files whose header lies or that are cut short.
TEST(Decode, AWaveReadsAsTheFullProbeReadsIt) {
  FixtureDir dir;
  const std::string six =
      "aevalsrc=0.5*sin(2*PI*441*t)|0.25*sin(2*PI*441*t)|0.1*sin(2*PI*300*t)|0.1*sin(2*PI*200*t)"
      "|0.1*sin(2*PI*100*t)|0.1*sin(2*PI*50*t):s=48000:d=1";
  const std::string mono = "aevalsrc=0.5*sin(2*PI*441*t):s=48000:d=1";
  const std::string stereo = std::string(k_stereo_sine) + ":s=48000:d=1";
  struct Made {
    const char* file;
    std::string source;
    std::string args;
  };
  // WAVE_FORMAT_EXTENSIBLE: FFmpeg writes it for more than two channels or 16 bits.
  const Made made[] = {
      {"u8.wav", mono, "-c:a pcm_u8"},
      {"s16.wav", k_one_second, "-c:a pcm_s16le"},
      {"s24.wav", k_one_second, "-c:a pcm_s24le"},
      {"s32.wav", k_one_second, "-c:a pcm_s32le"},
      {"f32.wav", k_one_second, "-c:a pcm_f32le"},
      {"f64-mono.wav", mono, "-c:a pcm_f64le"},
      {"s16-six.wav", six, "-c:a pcm_s16le"},
      {"s24-six.wav", six, "-c:a pcm_s24le"},
      {"adpcm.wav", k_one_second, "-c:a adpcm_ima_wav"},
      {"tagged.wav", k_one_second, "-c:a pcm_s16le -metadata title=odd -metadata artist=abcd"},
      {"rf64.wav", k_one_second, "-c:a pcm_s16le -rf64 always"},
      {"flac-named.wav", k_one_second, "-c:a flac -f flac"},
      {"mp3-named.wav", k_one_second, "-c:a libmp3lame -f mp3"},
      {"ac3.raw", stereo, "-c:a ac3 -f ac3"},
      {"dts.raw", stereo, "-c:a dca -strict -2 -f dts"},
      {"spdif.raw", stereo, "-c:a ac3 -f spdif"},
  };
  for (const Made& m : made) ASSERT_TRUE(dir.ffmpeg(m.source, m.args, m.file)) << m.file;
  std::mt19937 random(3);
  std::string samples(44100 * 4, '\0');
  for (char& c : samples) c = char(random());
  // A chunk of odd length (with its pad byte) before the samples.
  std::string odd = wav_header(uint32_t(samples.size()), 2) + samples;
  odd.insert(36, std::string("odd ") + '\3' + std::string(3, '\0') + "abc" + '\0');
  write_bytes(dir / "odd-chunk.wav", odd);
  // Compressed streams stored as 16-bit PCM, and a digital link's AC-3 frames.
  for (const char* raw : {"ac3", "dts", "spdif"}) {
    const std::string bytes = read_bytes(dir / (std::string(raw) + ".raw"));
    write_bytes(dir / (std::string(raw) + ".wav"), wav_header(uint32_t(bytes.size()), 2, 48000) + bytes);
  }
  // Cut inside a sample frame.
  for (const char* name : {"s16.wav", "s24-six.wav"}) {
    const std::string bytes = read_bytes(dir / name);
    write_bytes(dir / (std::string("cut-") + name), bytes.substr(0, bytes.size() / 3 + 1));
  }
  // Headers that lie: "WAVE" over noise; PCM samples under a header that claims far more.
  std::string noise(20000, '\0');
  for (char& c : noise) c = char(random());
  write_bytes(dir / "noise.wav", "RIFF" + std::string(4, '\x7f') + "WAVE" + noise);
  write_bytes(dir / "long-claim.wav", wav_header(0x7ffffff0u, 2) + samples.substr(0, 1001));
  write_bytes(dir / "header-only.wav", wav_header(0));

  const char* files[] = {"u8.wav",          "s16.wav",      "s24.wav",        "s32.wav",
                         "f32.wav",         "f64-mono.wav", "s16-six.wav",    "s24-six.wav",
                         "adpcm.wav",       "tagged.wav",   "rf64.wav",       "odd-chunk.wav",
                         "ac3.wav",         "dts.wav",      "spdif.wav",      "cut-s16.wav",
                         "cut-s24-six.wav", "noise.wav",    "long-claim.wav", "header-only.wav",
                         "flac-named.wav",  "mp3-named.wav"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const auto quick = media::decode(dir / file);
    const auto full = media::decode(dir / file, media::Probe::full);
    ASSERT_EQ(quick.ok(), full.ok()) << (quick.ok() ? full.error() : quick.error());
    if (full.ok()) {
      EXPECT_TRUE(same_bits(*quick, *full));
    } else {
      EXPECT_EQ(quick.error(), full.error());
    }
  }
  // The compressed streams were found as such: two channels of a 441 Hz tone, not noise.
  for (const char* file : {"ac3.wav", "dts.wav", "spdif.wav"}) {
    SCOPED_TRACE(file);
    const auto decoded = media::decode(dir / file);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const size_t frames = decoded->channels[0].size();
    EXPECT_NEAR(double(frames), 48000.0, 2048.0);
    EXPECT_NEAR(db(rms(decoded->channels[0], frames / 5, frames * 4 / 5) / k_half), 0.0, 0.5);
  }
}

TEST(Decode, FilesThatHoldNoAudioSayWhy) {
  FixtureDir dir;
  std::mt19937 random(7);
  std::string garbage(20000, '\0');
  for (char& c : garbage) c = char(random());
  write_bytes(dir / "garbage.wav", garbage);
  write_bytes(dir / "empty.wav", "");
  write_bytes(dir / "text.mp3", "This is a note, not a song.\n");
  write_bytes(dir / "header-only.wav", wav_header(0));
  ASSERT_TRUE(dir.ffmpeg(k_one_second, "-c:a pcm_s16le", "full.wav"));
  write_bytes(dir / "cut-in-header.wav", read_bytes(dir / "full.wav").substr(0, 20));
  ASSERT_TRUE(dir.ffmpeg("testsrc=d=0.2:s=64x64", "-c:v ffv1", "video-only.mkv"));
  ASSERT_TRUE(dir.ffmpeg("testsrc=d=0.2:s=64x64", "-frames:v 1", "picture.png"));
  // A playlist would make a general media reader open the files (or addresses) it lists.
  write_bytes(dir / "list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nfull.wav\n#EXT-X-ENDLIST\n");
  // Nothing waits for a writer that never comes.
  ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);

  const std::string unsupported = "unsupported audio file: ";
  struct Case {
    const char* file;
    std::string error;  // the whole text, or its beginning when it ends in ": "
  };
  const Case cases[] = {
      {"garbage.wav", unsupported},
      {"empty.wav", unsupported},
      {"text.mp3", unsupported},
      {"cut-in-header.wav", unsupported},
      {"picture.png", unsupported},
      {"list.m3u8", unsupported},
      {"header-only.wav", "file decoded to zero samples"},
      {"video-only.mkv", "no audio track in file"},
      {"missing.wav", "cannot open " + (dir / "missing.wav").string() + ": No such file or directory"},
      {"pipe.wav", "cannot open " + (dir / "pipe.wav").string() +
                       ": it is not a regular file (a FIFO, a device or a socket)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto decoded = media::decode(dir / c.file);
    ASSERT_FALSE(decoded.ok());
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(decoded.error().starts_with(c.error)) << decoded.error();
      EXPECT_GT(decoded.error().size(), c.error.size()) << "the reason is missing";
    } else {
      EXPECT_EQ(decoded.error(), c.error);
    }
  }
}

// Without FFmpeg's libraries (the variable names a library that is not there) a readable file
// is refused as unsupported, with the loader's reason, every time; a missing one keeps its own
// reason. Run in a fresh process, since FFmpeg is opened once per process.
TEST(Decode, WithoutFFmpegEveryFileIsUnsupported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [] {
    ::setenv("TEMBRIX_LIBAVFORMAT", "libtembrix-missing.so.0", 1);
    FixtureDir dir;
    write_bytes(dir / "header-only.wav", wav_header(0));
    const std::string expected =
        "unsupported audio file: FFmpeg is not available (libtembrix-missing.so.0: cannot open shared object "
        "file";
    int faults = 0;
    for (int round = 0; round < 2; ++round) {
      auto decoded = media::decode(dir / "header-only.wav");
      if (decoded.ok() || !decoded.error().starts_with(expected)) {
        std::fprintf(stderr, "got: %s\n", decoded.ok() ? "audio" : decoded.error().c_str());
        ++faults;
      }
    }
    const auto missing = media::decode(dir / "missing.wav");
    if (missing.ok() ||
        missing.error() != "cannot open " + (dir / "missing.wav").string() + ": No such file or directory") {
      std::fprintf(stderr, "missing file got: %s\n", missing.ok() ? "audio" : missing.error().c_str());
      ++faults;
    }
    return faults;
  };
  EXPECT_EXIT(std::exit(run()), testing::ExitedWithCode(0), "");
}

TEST(Decode, DamagedFilesKeepWhatCanBeRead) {
  FixtureDir dir;
  const std::string two_seconds = std::string(k_stereo_sine) + ":s=44100:d=2";
  ASSERT_TRUE(dir.ffmpeg(two_seconds, "-c:a flac", "x.flac"));
  ASSERT_TRUE(dir.ffmpeg(two_seconds, "-c:a pcm_s16le", "x.wav"));
  ASSERT_TRUE(dir.ffmpeg(two_seconds, "-c:a libmp3lame -b:a 192k", "x.mp3"));

  // Cut off half way: the first half decodes.
  for (const char* name : {"x.flac", "x.wav"}) {
    SCOPED_TRACE(name);
    std::string bytes = read_bytes(dir / name);
    write_bytes(dir / "cut", bytes.substr(0, bytes.size() / 2));
    auto decoded = media::decode(dir / "cut");
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_NEAR(double(decoded->channels[0].size()), 44100.0, 44100 * 0.1);
    EXPECT_NEAR(db(rms(decoded->channels[0], 4410, 39690) / k_half), 0.0, 0.05);
  }

  // Noise over a stretch in the middle of an MP3: the packets after it still decode.
  std::string bytes = read_bytes(dir / "x.mp3");
  std::mt19937 random(11);
  for (size_t i = bytes.size() * 2 / 5; i < bytes.size() * 2 / 5 + 1500; ++i) bytes[i] = char(random());
  write_bytes(dir / "damaged.mp3", bytes);
  auto decoded = media::decode(dir / "damaged.mp3");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  const auto& left = decoded->channels[0];
  EXPECT_GT(left.size(), 88200u * 9 / 10);
  EXPECT_NEAR(db(rms(left, left.size() - 22050, left.size() - 4410) / k_half), 0.0, 0.5);
}

}  // namespace
