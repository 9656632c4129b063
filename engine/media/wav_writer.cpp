/*
 * Turns float channels into a RIFF/WAVE file; both public writers go through one routine and
 * differ only in how it quantizes. The arguments are checked before the file is opened, so a
 * refused call leaves an existing file alone. Chunk sizes are computed up front, so the header is
 * written once and not patched later. Header fields and integer samples pass through a byte
 * buffer, which 32-bit float data skips on little-endian machines.
 */
#include "engine/media/wav_writer.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace media {

namespace {

constexpr std::uint16_t k_format_pcm = 1;
constexpr std::uint16_t k_format_float = 3;

// A fast per-thread generator for dither, seeded at random on first use.
class Dither {
 public:
  Dither() {
    std::random_device device;
    state_ = (static_cast<std::uint64_t>(device()) << 32) ^ device() ^ 0x9E3779B97F4A7C15ull;
  }
  // Uniform in [0, 1).
  float next() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216 and rounding
    // can't yield 1.0.
    return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);
  }

 private:
  std::uint64_t state_;
};

Dither& dither() {
  thread_local Dither generator;
  return generator;
}

// Collects output bytes and hands them to the FILE in blocks. It neither flushes nor closes on
// destruction, so the user must call flush() before fclose().
class Out {
 public:
  explicit Out(std::FILE* file) : file_(file) { buffer_.reserve(k_size); }
  void u16(std::uint16_t v) { bytes(v, 2); }
  void u32(std::uint32_t v) { bytes(v, 4); }
  void tag(const char* four) { buffer_.insert(buffer_.end(), four, four + 4); }
  // Emits the low `count` bytes, lowest first, whatever the machine's byte order: 0x1234 with
  // count 2 gives 34 12.
  void bytes(std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) buffer_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    if (buffer_.size() >= k_size) flush();
  }
  // A short write marks the writer failed for good. The buffer is emptied even then, so it can't
  // keep growing.
  bool flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      ok_ = false;
    buffer_.clear();
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  static constexpr std::size_t k_size = 1 << 16;
  std::FILE* file_;
  std::vector<std::uint8_t> buffer_;
  bool ok_ = true;
};

std::string reason() { return strerror(errno); }

}  // namespace

namespace {

// How integer samples are made from floats: the dithered, rounded form of rendered audio, or
// the plain truncated form of fixed material that must come out the same on every run.
struct Quantize {
  bool dither = true;
  double full_scale = 0;  // 0: 2^(bits-1) - 1
};

util::Status write_wav_as(const fs::path& path, std::span<const std::span<const float>> channels,
                          std::uint16_t bits, double sample_rate, Quantize quantize) {
  if (channels.empty()) return util::fail("no audio to write");
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return util::fail("WAV files hold 8, 16, 24 or 32 bits per sample, not " + std::to_string(bits));
  }
  const std::size_t frames = channels.front().size();
  for (const auto& channel : channels) {
    // Only a shorter channel is refused, since it would be read past its end; a longer one is cut
    // to the first channel's length.
    if (channel.size() < frames) return util::fail("the channels differ in length");
  }
  const bool is_float = bits == 32;
  const std::uint32_t block = static_cast<std::uint32_t>(channels.size()) * (bits / 8);
  const std::uint64_t data_bytes = static_cast<std::uint64_t>(frames) * block;
  // 12 bytes of RIFF header, 24 of format chunk and 8 of data header make 44; float adds a 2-byte
  // extension size and a 12-byte fact chunk.
  const std::uint32_t header_bytes = is_float ? 58 : 44;
  if (data_bytes + header_bytes > std::numeric_limits<std::uint32_t>::max()) {
    return util::fail("too much audio for a WAV file (4 GB at most)");
  }

  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return util::fail(ec.message());
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return util::fail("cannot write " + path.string() + ": " + reason());

  const auto rate = static_cast<std::uint32_t>(std::clamp(sample_rate, 0.0, 4294967295.0));
  Out out(file);
  out.tag("RIFF");
  // The RIFF size leaves out its own tag and size field: 100 stereo frames at 16 bits are 400 data
  // bytes, giving 436.
  out.u32(static_cast<std::uint32_t>(header_bytes - 8 + data_bytes));
  out.tag("WAVE");
  out.tag("fmt ");
  out.u32(is_float ? 18 : 16);
  out.u16(is_float ? k_format_float : k_format_pcm);
  out.u16(static_cast<std::uint16_t>(channels.size()));
  out.u32(rate);
  out.u32(rate * block);
  out.u16(static_cast<std::uint16_t>(block));
  out.u16(bits);
  if (is_float) {
    out.u16(0);  // no extension bytes
    out.tag("fact");
    out.u32(4);
    out.u32(static_cast<std::uint32_t>(frames));
  }
  out.tag("data");
  out.u32(static_cast<std::uint32_t>(data_bytes));

  // One less than the power of two, so that +1.0 still fits: 32767 at 16 bits.
  const double scale = quantize.full_scale > 0 ? quantize.full_scale : std::ldexp(1.0, bits - 1) - 1.0;
  Dither& noise = dither();
  // The buffered header must be flushed first, because these samples go straight to the FILE and
  // would otherwise land ahead of it.
  if (is_float && std::endian::native == std::endian::little) {
    // Floats go to the file as they lie in memory, interleaved a chunk at a time.
    bool written = out.flush();
    std::vector<float> chunk;
    chunk.reserve(1 << 14);
    // Stereo gets 8192 frames per chunk; the minimum of 1 keeps the loop advancing however many
    // channels there are.
    const std::size_t per_chunk = std::max<std::size_t>((1 << 14) / channels.size(), 1);
    for (std::size_t f0 = 0; f0 < frames && written; f0 += per_chunk) {
      chunk.clear();
      const std::size_t f1 = std::min(frames, f0 + per_chunk);
      for (std::size_t f = f0; f < f1; ++f) {
        for (const auto& channel : channels) chunk.push_back(channel[f]);
      }
      written = std::fwrite(chunk.data(), sizeof(float), chunk.size(), file) == chunk.size();
    }
    // fclose comes first in the condition so the file is closed even after a failed write; it can
    // itself report data that never got out.
    if (std::fclose(file) != 0 || !written)
      return util::fail("cannot write " + path.string() + ": " + reason());
    return {};
  }
  for (std::size_t f = 0; f < frames; ++f) {
    for (const auto& channel : channels) {
      float sample = channel[f];
      if (is_float) {
        std::uint32_t raw;
        std::memcpy(&raw, &sample, 4);
        out.u32(raw);
        continue;
      }
      double value = sample;
      // The difference of two uniform draws is triangular noise within one quantization step
      // either way; dividing by the scale brings it to sample units. Clamping comes afterwards, so
      // noise can't push a peak out of range.
      if (quantize.dither && bits <= 16) value += (noise.next() - noise.next()) / scale;
      value = std::clamp(value, -1.0, 1.0);  // a NaN stays NaN and is written as 0 below
      // At scale 32767, 0.5 becomes 16383.5, which rounds to 16384 but truncates to 16383.
      double scaled = quantize.dither ? std::round(value * scale) : std::trunc(value * scale);
      auto integer = static_cast<std::int32_t>(std::isnan(scaled) ? 0.0 : scaled);
      if (bits == 8) {
        // 8-bit WAV samples are unsigned with silence at 128, so -127 to 127 is stored as 1 to
        // 255.
        out.bytes(static_cast<std::uint8_t>(integer + 128), 1);
      } else {
        out.bytes(static_cast<std::uint32_t>(integer), bits / 8);
      }
    }
  }
  out.flush();
  bool ok = out.ok();
  if (std::fclose(file) != 0) ok = false;
  if (!ok) return util::fail("cannot write " + path.string() + ": " + reason());
  return {};
}

}  // namespace

util::Status write_wav(const fs::path& path, std::span<const std::span<const float>> channels,
                       std::uint16_t bits, double sample_rate) {
  return write_wav_as(path, channels, bits, sample_rate, Quantize{});
}

util::Status write_wav_truncated16(const fs::path& path, std::span<const std::span<const float>> channels,
                                   double full_scale, double sample_rate) {
  // The lower bound of 1 keeps the scale positive, since 0 would select the default; the upper
  // bound keeps results within 16 bits.
  return write_wav_as(path, channels, 16, sample_rate, Quantize{false, std::clamp(full_scale, 1.0, 32767.0)});
}

}  // namespace media
