#pragma once
// SipHash-1-3 with both keys zero: a stable 64-bit hash of device ids for chain signatures.

#include <cstdint>
#include <string_view>

namespace pdc {

class SipHash13 {
 public:
  void write(std::string_view bytes) noexcept;
  void write_byte(std::uint8_t b) noexcept;
  // A text's bytes closed by 0xFF, so texts in a row hash apart from their joins.
  void write_text(std::string_view text) noexcept;
  // A value's eight bytes, little-endian.
  void write_u64(std::uint64_t v) noexcept;
  // A float's four bytes, little-endian.
  void write_f32(float v) noexcept;
  std::uint64_t finish() const noexcept;

 private:
  void compress(std::uint64_t m) noexcept;

  std::uint64_t v0_ = 0x736f6d6570736575ULL;
  std::uint64_t v1_ = 0x646f72616e646f6dULL;
  std::uint64_t v2_ = 0x6c7967656e657261ULL;
  std::uint64_t v3_ = 0x7465646279746573ULL;
  std::uint64_t tail_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace pdc
