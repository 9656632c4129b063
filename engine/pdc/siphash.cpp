/*
 * Hashes a byte stream piece by piece: bytes gather in tail_ until eight form a word, which one
 * round mixes into the state. finish() mixes in the leftover bytes and length, then runs three
 * closing rounds. How the input is split between writes does not matter.
 */
#include "engine/pdc/siphash.h"

#include <bit>

namespace pdc {

namespace {

inline void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) noexcept {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

}  // namespace

void SipHash13::compress(std::uint64_t m) noexcept {
  v3_ ^= m;
  round(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void SipHash13::write_byte(std::uint8_t b) noexcept {
  // Earlier bytes take lower bits: 0x01 then 0x02 gives 0x0201.
  tail_ |= static_cast<std::uint64_t>(b) << (8 * (length_ & 7));
  ++length_;
  if ((length_ & 7) == 0) {
    compress(tail_);
    tail_ = 0;
  }
}

void SipHash13::write(std::string_view bytes) noexcept {
  for (char c : bytes) write_byte(static_cast<std::uint8_t>(c));
}

void SipHash13::write_text(std::string_view text) noexcept {
  write(text);
  write_byte(0xff);
}

void SipHash13::write_u64(std::uint64_t v) noexcept {
  for (int i = 0; i < 8; ++i) write_byte(static_cast<std::uint8_t>(v >> (8 * i)));
}

void SipHash13::write_f32(float v) noexcept {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) write_byte(static_cast<std::uint8_t>(bits >> (8 * i)));
}

std::uint64_t SipHash13::finish() const noexcept {
  // Working on copies leaves the state untouched, so more can be written afterwards.
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // At most seven bytes are left over, so the top byte is free for the length modulo 256.
  const std::uint64_t b = (length_ << 56) | tail_;
  v3 ^= b;
  round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xff;
  round(v0, v1, v2, v3);
  round(v0, v1, v2, v3);
  round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace pdc
