#pragma once
// Object ids: a prefix, an underscore and six characters from a 31-letter alphabet that
// leaves out the look-alikes i, l, o, 0 and 1. Nothing checks ids for uniqueness: with
// 31^6 endings per prefix collisions are left to chance.

#include <cstddef>
#include <string>
#include <string_view>

namespace model {

// The characters an id ending is drawn from.
inline constexpr std::string_view k_id_alphabet = "abcdefghjkmnpqrstuvwxyz23456789";

// Any thread; no lock (each thread has its own generator, seeded on first use).
std::string random_id(std::size_t count);

// "<prefix>_" followed by six characters of random_id.
std::string new_id(std::string_view prefix);

}  // namespace model
