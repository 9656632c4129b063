/*
 * Writes stereo WAV files front to back and packs samples into little-endian bytes slice by slice.
 * Both public writers end in write_frames, which works out every size, refuses an oversized file,
 * builds the header, then loops over slices; the callable it is given is what differs between
 * them. One packs samples as they stand, the other quantises each slice first and packs the
 * integer levels. The size sum is shared with the public size query, so a prediction made there
 * matches the header written here.
 */
#include "engine/export/wav_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/export/output_file.h"
#include "engine/export/quantize.h"
#include "engine/util/cpu_features.h"

namespace export_ {
namespace {

// Only the 32-bit path depends on this, because it copies floats with memcpy; the PCM paths build
// their bytes with shifts.
static_assert(std::endian::native == std::endian::little, "float samples are copied as little-endian words");

void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so 0x12345678 goes out as 78 56 34 12.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}
// Copies exactly four characters and no terminator, so `id` must hold at least four.
void put_id(std::vector<std::uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(id[i]));
}

// The INFO list's body ("INFO" and its entries); empty without tags.
std::vector<std::uint8_t> info_list(const Tags& tags) {
  std::vector<std::uint8_t> out;
  if (!tags.any()) return out;
  put_id(out, "INFO");
  const std::pair<const char*, const std::optional<std::string>*> fields[] = {{"INAM", &tags.title},
                                                                              {"IART", &tags.artist},
                                                                              {"IPRD", &tags.album},
                                                                              {"ICRD", &tags.year},
                                                                              {"ITRK", &tags.track}};
  for (const auto& [id, value] : fields) {
    // An absent tag gets no entry, but a tag that is present and empty still gets one, with two
    // zero bytes as its text.
    if (!*value) continue;
    const std::string& text = **value;
    // Text, its terminating zero, and a pad byte that keeps the entry at an even size.
    const std::size_t size = text.size() + 1 + (text.size() % 2 == 0 ? 1 : 0);
    put_id(out, id);
    // The stored size counts the terminator and the pad: "abc" gives 4, "abcd" gives 6. Every
    // entry is therefore even, and the LIST chunk needs no padding of its own.
    put_u32(out, static_cast<std::uint32_t>(size));
    out.insert(out.end(), text.begin(), text.end());
    out.resize(out.size() + (size - text.size()), 0);
  }
  return out;
}

// The fixed 20 bytes are "WAVE" (4) plus the id and size fields of the fmt and data chunks (8
// each). For 48000 frames at 16 bits without tags: 20 + 16 + 192000 = 192036, a file of 192044
// bytes. This sum must change together with the header built in write_frames. It is done in 64
// bits so that an oversized export shows up as too large instead of wrapping.
std::uint64_t riff_size(std::uint64_t frames, int bits, std::size_t list_bytes) {
  const std::uint64_t fmt = bits == 32 ? 18 : 16;
  const std::uint64_t fact = bits == 32 ? 12 : 0;
  const std::uint64_t list = list_bytes ? 8 + list_bytes : 0;
  const std::uint64_t data = frames * static_cast<std::uint64_t>(bits / 8) * 2;
  return 20 + fmt + fact + list + data;
}

// Clamping follows rounding, and comes before the cast. At 16 bits, 1.0 scales to 32768, one above
// the top level, and is held at 32767; a far larger sample is also brought into range before it
// becomes an integer.
std::int32_t pcm(float x, double scale, double lo, double hi) {
  return static_cast<std::int32_t>(std::clamp(round_sample(static_cast<double>(x) * scale), lo, hi));
}

// One PCM level as little-endian bytes; returns the end.
template <int Bits>
std::uint8_t* put_level(std::int32_t v, std::uint8_t* p) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  if constexpr (Bits == 24) p[2] = static_cast<std::uint8_t>(v >> 16);
  return p + Bits / 8;
}

// One slice of frames as little-endian bytes, both channels in turn; returns the end.
template <int Bits>
std::uint8_t* pack(const float* left, const float* right, std::size_t n, std::uint8_t* p) {
  for (std::size_t i = 0; i < n; ++i) {
    const float pair[2] = {left[i], right[i]};
    for (const float x : pair) {
      if constexpr (Bits == 32) {
        std::memcpy(p, &x, 4);  // little-endian host: the float's bits as they are
        p += 4;
      } else if constexpr (Bits == 24) {
        p = put_level<24>(pcm(x, 8388608.0, -8388608.0, 8388607.0), p);
      } else {
        p = put_level<16>(pcm(x, 32768.0, -32768.0, 32767.0), p);
      }
    }
  }
  return p;
}

#if defined(__x86_64__)
// put_level<24> of sixteen levels at a time: each level's three low bytes, in order. Returns
// the levels done.
[[gnu::target("avx2")]] std::size_t put_levels24_wide(const std::int32_t* levels, std::size_t count,
                                                      std::uint8_t* p) noexcept {
  // Picks bytes 0 to 2 of each four-byte level and drops the top one. The -1 entries yield zeros
  // in the last four bytes, which lets neighbouring groups be ORed together.
  const __m128i low_three = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16, p += 48) {
    // Four groups of twelve bytes joined into three words of sixteen.
    const __m128i* at = reinterpret_cast<const __m128i*>(levels + i);
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(at), low_three);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(at + 1), low_three);
    const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(at + 2), low_three);
    const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(at + 3), low_three);
    // The three stores hold 12 bytes of a and 4 of b, then 8 of b and 8 of c, then 4 of c and 12
    // of d. That is exactly 48 bytes, so nothing is written past the sixteen levels.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16),
                     _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32),
                     _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  return i;
}
#endif

// PCM levels as little-endian bytes; returns the end.
template <int Bits>
std::uint8_t* put_levels(const std::int32_t* levels, std::size_t count, std::uint8_t* p) {
  std::size_t i = 0;
#if defined(__x86_64__)
  if constexpr (Bits == 24) {
    // The wide routine is compiled for AVX2 whatever the build targets, so it may run only after
    // this run-time check.
    if (util::has_avx2()) {
      i = put_levels24_wide(levels, count, p);
      // The wide routine advanced its own copy of `p`. With 18 levels it does 16, `p` moves 48
      // bytes here, and the loop below writes the last two.
      p += i * 3;
    }
  }
#endif
  for (; i < count; ++i) p = put_level<Bits>(levels[i], p);
  return p;
}

// The header, then the frames as `pack_slice(at, n, bytes)` turns them into bytes.
template <class PackSlice>
util::Status write_frames(const std::string& path, std::span<const float> left, std::span<const float> right,
                          int bits, double rate, const Tags& tags, const WriteWatch& watch,
                          PackSlice pack_slice) {
  // If the channels differ in length, the tail of the longer one is left out.
  const std::size_t frames = std::min(left.size(), right.size());
  const std::vector<std::uint8_t> list = info_list(tags);
  const std::uint64_t riff = riff_size(frames, bits, list.size());
  // Comes before the file is opened and before any size is narrowed: past this point the RIFF,
  // data and frame counts all fit their 32-bit fields.
  if (riff > kMaxRiffSize) return util::fail(kWavTooLarge);
  const std::uint32_t bytes_per_sample = static_cast<std::uint32_t>(bits / 8);
  // Fractions are cut off (44100.7 becomes 44100) and a negative rate becomes 0. With 0.0 as the
  // first argument, std::max also turns NaN into 0.
  const auto whole_rate = static_cast<std::uint32_t>(std::max(0.0, std::trunc(rate)));
  std::vector<std::uint8_t> header;
  put_id(header, "RIFF");
  put_u32(header, static_cast<std::uint32_t>(riff));
  put_id(header, "WAVE");
  put_id(header, "fmt ");
  put_u32(header, bits == 32 ? 18 : 16);
  // Format tag 3 is IEEE float, 1 is integer PCM.
  put_u16(header, bits == 32 ? 3 : 1);
  put_u16(header, 2);
  put_u32(header, whole_rate);
  put_u32(header, whole_rate * bytes_per_sample * 2);
  put_u16(header, bytes_per_sample * 2);
  put_u16(header, static_cast<std::uint32_t>(bits));
  if (bits == 32) {
    // An extension size of zero, which makes the float fmt chunk 18 bytes instead of 16. The fact
    // chunk after it gives the frames per channel.
    put_u16(header, 0);
    put_id(header, "fact");
    put_u32(header, 4);
    put_u32(header, static_cast<std::uint32_t>(frames));
  }
  if (!list.empty()) {
    put_id(header, "LIST");
    put_u32(header, static_cast<std::uint32_t>(list.size()));
    header.insert(header.end(), list.begin(), list.end());
  }
  put_id(header, "data");
  put_u32(header, static_cast<std::uint32_t>(frames * bytes_per_sample * 2));
  const auto failed = [&](const util::Status& st) {
    return util::fail(fmt::format("cannot write {}: {}", path, st.error()));
  };
  OutputFile out;
  if (auto st = out.open(path, watch.digest != nullptr); !st) return failed(st);
  if (auto st = out.write(header.data(), header.size()); !st) return failed(st);
  // Samples go out in slices so the converted bytes stay small next to the file buffer.
  constexpr std::size_t kSlice = 16384;
  std::vector<std::uint8_t> bytes(kSlice * 2 * bytes_per_sample);
  // With zero frames the loop is skipped and the file is a header with an empty data chunk.
  for (std::size_t at = 0; at < frames; at += kSlice) {
    const std::size_t n = std::min(kSlice, frames - at);
    // Must run before the watch is called: when quantising, this step rewrites the slice in place,
    // and the watch should see the samples that the file holds.
    std::uint8_t* p = pack_slice(at, n, bytes.data());
    if (watch.samples) watch.samples(left.subspan(at, n), right.subspan(at, n));
    if (auto st = out.write(bytes.data(), static_cast<std::size_t>(p - bytes.data())); !st) return failed(st);
  }
  if (auto st = out.close(); !st) return failed(st);
  // Set only after a successful close; on any failure the caller's digest is left untouched.
  if (watch.digest) *watch.digest = out.digest();
  return {};
}

}  // namespace

std::uint64_t wav_riff_size(std::uint64_t frames, int bits, const Tags& tags) {
  return riff_size(frames, bits, info_list(tags).size());
}

util::Status write_wav(const std::string& path, std::span<const float> left, std::span<const float> right,
                       int bits, double rate, const Tags& tags, const WriteWatch& watch) {
  // `bits` must be 16, 24 or 32. Any other value would select the 16-bit packer, while the header
  // and the slice buffer are sized from `bits`.
  return write_frames(path, left, right, bits, rate, tags, watch,
                      [&](std::size_t at, std::size_t n, std::uint8_t* bytes) {
                        const float* l = left.data() + at;
                        const float* r = right.data() + at;
                        return bits == 32   ? pack<32>(l, r, n, bytes)
                               : bits == 24 ? pack<24>(l, r, n, bytes)
                                            : pack<16>(l, r, n, bytes);
                      });
}

util::Status quantize_write_wav(const std::string& path, std::span<float> left, std::span<float> right,
                                int bits, bool dither, double rate, const Tags& tags,
                                const WriteWatch& watch) {
  if (bits == 32) return write_wav(path, left, right, bits, rate, tags, watch);
  // One quantiser serves all slices, in order from the first frame to the last.
  Quantizer q(bits, dither);
  // A slice is quantised in place and packed from its levels, so nothing is rounded twice.
  std::vector<std::int32_t> levels;
  return write_frames(path, left, right, bits, rate, tags, watch,
                      [&](std::size_t at, std::size_t n, std::uint8_t* bytes) {
                        // Two levels per frame, left then right, since put_levels writes them out
                        // in the order they stand. The vector is reused, and only a shorter last
                        // slice changes its size.
                        levels.resize(2 * n);
                        q.level_frames(left.data() + at, right.data() + at, n, levels.data());
                        return bits == 24 ? put_levels<24>(levels.data(), 2 * n, bytes)
                                          : put_levels<16>(levels.data(), 2 * n, bytes);
                      });
}

}  // namespace export_
