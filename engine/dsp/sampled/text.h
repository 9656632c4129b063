#pragma once
// Small text helpers of the sampled-instrument modules: file names and paths shown as UTF-8
// (malformed bytes replaced by U+FFFD), note names. Pure; any thread.

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/util/utf8.h"

namespace dsp::sampled {

// The text with every malformed UTF-8 byte replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

using util::valid_utf8;

// A path as text, lossily.
std::string path_text(const std::filesystem::path& path);

// The note's name with sharps and octave (note 60 is C4, 0 is C-1).
std::string note_name(int note);

}  // namespace dsp::sampled
