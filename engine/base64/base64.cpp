#include "engine/base64/base64.h"

#include <openssl/evp.h>

#include <limits>

namespace base64 {

namespace {

int value_of(char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// OpenSSL counts in int; longer texts are refused.
constexpr std::size_t k_int_max = static_cast<std::size_t>(std::numeric_limits<int>::max());

// The bytes of a padded text already checked, or none when OpenSSL refuses it.
std::optional<std::vector<std::uint8_t>> decode_block(std::string_view text) {
  std::vector<std::uint8_t> out(text.size() / 4 * 3);
  if (text.empty()) return out;
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0 || static_cast<std::size_t>(n) != out.size()) return std::nullopt;
  return out;
}

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() / 3 * 4 > k_int_max - 8) return {};
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock writes a terminating NUL after the text, hence the one byte of room.
  out.push_back('\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

std::string encode(std::string_view bytes) {
  return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
  if (text.size() % 4 != 0 || text.size() > k_int_max) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  // EVP_DecodeBlock itself skips white space and takes "=" anywhere in the last group, so
  // the text is checked here first.
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    if (value_of(text[i]) < 0) return std::nullopt;
  }
  auto out = decode_block(text);
  // The decoder counts padding as zero bytes.
  if (out) out->resize(out->size() - padding);
  return out;
}

std::string encode_unpadded(std::span<const std::uint8_t> bytes) {
  std::string out = encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

std::optional<std::vector<std::uint8_t>> decode_unpadded(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.size() % 4 == 1 || text.size() > k_int_max - 4) return std::nullopt;
  for (const char ch : text)
    if (value_of(ch) < 0) return std::nullopt;
  // The bits of the last character that fall past the last byte must be zero.
  if (text.size() % 4 == 2 && (value_of(text.back()) & 0x0f) != 0) return std::nullopt;
  if (text.size() % 4 == 3 && (value_of(text.back()) & 0x03) != 0) return std::nullopt;
  const std::size_t pad = (4 - text.size() % 4) % 4;
  std::string padded(text);
  padded.append(pad, '=');
  auto out = decode_block(padded);
  if (out) out->resize(out->size() - pad);
  return out;
}

}  // namespace base64
