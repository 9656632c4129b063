/*
 * Walks the chunks of a RIFF/WAVE file until it meets a sampler chunk, then takes the root key and
 * the first loop from it. A read that fails ends the walk, and a value that does not qualify
 * leaves its field unset.
 */
#include "engine/content/sfz/wav_info.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "engine/platform/regular_file.h"

namespace dsp::sampled::sfz {

namespace {

std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// At most this many chunks are looked at before giving up.
constexpr int k_max_chunks = 64;

}  // namespace

WavInfo wav_info(const std::filesystem::path& path) {
  WavInfo out;
  if (!platform::regular_file(path).ok()) return out;
  std::ifstream in(path, std::ios::binary);
  if (!in) return out;
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12)) return out;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return out;
  for (int n = 0; n < k_max_chunks; ++n) {
    unsigned char ch[8];
    if (!in.read(reinterpret_cast<char*>(ch), 8)) break;
    const std::uint32_t size = le32(ch + 4);
    if (std::memcmp(ch, "smpl", 4) == 0 && size >= 36) {
      // The cap keeps a wrong size from forcing a huge allocation; the fields used below lie
      // within the first 52 bytes.
      std::vector<unsigned char> data(std::min<std::uint32_t>(size, 4096));
      if (!in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()))) break;
      const std::uint32_t unity = le32(data.data() + 12);
      if (unity <= 127) out.root = std::uint8_t(unity);
      if (size >= 60 && data.size() >= 60 && le32(data.data() + 28) != 0) {
        const std::uint32_t start = le32(data.data() + 44);
        const std::uint32_t end = le32(data.data() + 48);
        // The stored end is the last frame played, so 100 to 199 becomes {100, 200}. Widening
        // before the + 1 keeps the largest 32-bit end from wrapping to 0.
        if (start < end) out.loop_frames = std::array<std::uint64_t, 2>{start, std::uint64_t(end) + 1};
      }
      break;
    }
    // Chunks are padded to an even length: a size of 7 skips 8 bytes.
    if (!in.seekg(std::streamoff(size) + (size & 1), std::ios::cur)) break;
  }
  return out;
}

}  // namespace dsp::sampled::sfz
