#pragma once
// The chord-set and progression texts the program carries (see library.h for their grammar).

#include <string_view>

namespace current::library {

extern const std::string_view k_sets_txt;
extern const std::string_view k_progressions_txt;

}  // namespace current::library
