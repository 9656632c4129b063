#pragma once
// Test material for the sampled-instrument tests: WAV files with an optional sampler chunk
// (root key and loop), sine tones whose pitch tells which sample played, and text files.
// Header-only so the device, command and benchmark tests share it.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace sampled_corpus {

namespace fs = std::filesystem;

inline void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}
inline void put16(std::string& s, std::uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}

struct Smpl {
  std::uint32_t root = 60;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> loop;  // start, end (inclusive)
};

// A 16-bit PCM WAV of one channel (or two equal ones), with a sampler chunk when given and an
// odd-sized chunk before it when `odd_chunk`.
inline void write_wav(const fs::path& path, const std::vector<float>& samples, std::uint32_t rate,
                      std::optional<Smpl> smpl = std::nullopt, bool odd_chunk = false, int channels = 1) {
  fs::create_directories(path.parent_path());
  std::string data;
  for (float x : samples) {
    const auto v = std::int16_t(std::lround(std::fmax(-1.0, std::fmin(1.0, x)) * 32767));
    for (int c = 0; c < channels; ++c) put16(data, std::uint16_t(v));
  }
  std::string body = "WAVE";
  body += "fmt ";
  put32(body, 16);
  put16(body, 1);
  put16(body, std::uint16_t(channels));
  put32(body, rate);
  put32(body, rate * 2 * std::uint32_t(channels));
  put16(body, std::uint16_t(2 * channels));
  put16(body, 16);
  if (odd_chunk) {
    body += "junk";
    put32(body, 3);
    body += "abc";
    body += '\0';
  }
  if (smpl) {
    body += "smpl";
    put32(body, smpl->loop ? 60 : 36);
    for (int i = 0; i < 3; ++i) put32(body, 0);
    put32(body, smpl->root);
    for (int i = 0; i < 3; ++i) put32(body, 0);
    put32(body, smpl->loop ? 1 : 0);
    put32(body, 0);
    if (smpl->loop) {
      put32(body, 0);
      put32(body, 0);
      put32(body, smpl->loop->first);
      put32(body, smpl->loop->second);
      put32(body, 0);
      put32(body, 0);
    }
  }
  body += "data";
  put32(body, std::uint32_t(data.size()));
  body += data;
  std::string file = "RIFF";
  put32(file, std::uint32_t(body.size()));
  file += body;
  std::ofstream(path, std::ios::binary) << file;
}

// A sine of `hz` for `frames` frames at `amp`.
inline std::vector<float> tone(double hz, std::size_t frames, double rate = 48000, double amp = 0.5) {
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) out[i] = float(amp * std::sin(2 * M_PI * hz * double(i) / rate));
  return out;
}

// A sine whose period divides `loop` frames exactly, so a loop over it is seamless.
inline std::vector<float> loopable(std::size_t periods_in_loop, std::size_t loop, std::size_t frames,
                                   double amp = 0.5) {
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i)
    out[i] = float(amp * std::sin(2 * M_PI * double(periods_in_loop) * double(i) / double(loop)));
  return out;
}

inline void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Frequency from the rising zero crossings of `x` between `from` and `to`.
inline double frequency(const std::vector<float>& x, std::size_t from, std::size_t to, double rate = 48000) {
  std::size_t first = 0, last = 0, count = 0;
  for (std::size_t i = from + 1; i < to && i < x.size(); ++i) {
    if (x[i - 1] <= 0 && x[i] > 0) {
      if (count == 0) first = i;
      last = i;
      ++count;
    }
  }
  if (count < 2) return 0;
  return double(count - 1) * rate / double(last - first);
}

inline float peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
  float p = 0;
  for (std::size_t i = from; i < to && i < x.size(); ++i) p = std::fmax(p, std::fabs(x[i]));
  return p;
}

}  // namespace sampled_corpus
