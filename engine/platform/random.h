#pragma once
// Cryptographically strong random bytes from the kernel. Safe from any thread.

#include <cstdint>
#include <span>

#include "engine/util/result.h"

namespace platform {

// Fills the whole buffer; errors read "no random source: <reason>".
util::Status random_bytes(std::span<std::uint8_t> buffer);

}  // namespace platform
