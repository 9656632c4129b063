#pragma once
// Recognising the Creative Commons licence of a sample library from the licence and readme
// files beside its SFZ (or one or two folders up). Never fails. Any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dsp::sampled::sfz {

struct License {
  std::optional<std::string> id;             // "CC0-1.0", "CC-BY-4.0" or "CC-BY-3.0"
  std::vector<std::filesystem::path> files;  // licence and readme files of the folder that had any
};

License detect_license(const std::filesystem::path& sfz_folder);

}  // namespace dsp::sampled::sfz
