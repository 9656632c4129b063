/*
 * Works out where the control port's token is kept, draws a new token as hex text, and tests an
 * Authorization value against a token. The functions share no state, and none of them opens the
 * token file.
 */
#include "engine/control/token.h"

#include <array>
#include <cstdint>

#include "engine/platform/folders.h"
#include "engine/platform/random.h"

namespace control {

std::filesystem::path token_path(const platform::FolderSource& from) {
  std::filesystem::path data;
  if (const char* dir = from.variable("XDG_DATA_HOME")) {
    data = dir;
  } else if (auto home = platform::home_dir(from)) {
    data = *home / ".local" / "share";
  } else {
    data = platform::home_or_stand_in(from);  // no home: the private temporary folder
  }
  return data / "Tembrix" / "control-token";
}

util::Result<std::string> make_token() {
  std::array<std::uint8_t, 32> bytes{};
  // A failed draw returns here, so the zeros the array starts with never become a token.
  if (util::Status drawn = platform::random_bytes(bytes); !drawn.ok()) return util::fail(drawn.error());
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // The high half goes first: 0x3a becomes "3a".
    token.push_back(k_hex[b >> 4]);
    token.push_back(k_hex[b & 0x0f]);
  }
  return token;
}

bool bearer_matches(std::string_view authorization, std::string_view token) {
  constexpr std::string_view k_prefix = "Bearer ";
  while (authorization.starts_with(k_prefix)) authorization.remove_prefix(k_prefix.size());
  constexpr std::string_view k_space = " \t\r\n\v\f";
  const std::size_t first = authorization.find_first_not_of(k_space);
  if (first == std::string_view::npos) {
    authorization = {};
  } else {
    authorization = authorization.substr(first, authorization.find_last_not_of(k_space) - first + 1);
  }
  // The token's length is fixed and public; only its bytes are secret.
  if (authorization.size() != token.size()) return false;
  // XOR leaves a bit set wherever two bytes differ and OR keeps it, so the result is 0 only if the
  // bytes all agree. Returning at the first difference would make the time depend on how many
  // leading bytes were right.
  unsigned difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    difference |= static_cast<unsigned char>(authorization[i]) ^ static_cast<unsigned char>(token[i]);
  }
  return difference == 0;
}

}  // namespace control
