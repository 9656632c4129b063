#pragma once
// The installed sampled instruments: instrument folders directly under the instruments root or
// one level down in group folders. Listing, one instrument's summary, and finding an
// instrument again by folder, id or loosely typed name. Reads the disk on the calling thread;
// nothing is cached.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/dsp/sampled/format.h"

namespace dsp::sampled::library {

struct Info {
  std::string id;
  std::string name;
  std::string family;
  std::string profile;
  std::string about;
  std::vector<std::string> tags;
  std::string license;
  std::string credit;
  std::vector<std::string> outputs;
  std::array<std::uint8_t, 2> range{0, 127};
  std::vector<std::string> strings;  // string names of a fretted instrument
  std::uint64_t samples = 0;         // round-robin entries over all layers
  std::uint64_t disk_bytes = 0;
  std::filesystem::path path;
  std::vector<std::string> articulations;  // the ones a user can choose
  std::uint64_t problems = 0;
  std::optional<std::filesystem::path> thumb;
};

// The summary of the instrument in `folder` whose manifest is `manifest`.
Info info(const std::filesystem::path& folder, const format::Manifest& manifest);

// Every readable instrument under `root`, sorted by lower-case name (stable).
std::vector<Info> installed(const std::filesystem::path& root);

// An instrument folder path, or an id or name compared by its letters and digits only, or a
// unique partial match; else none.
std::optional<Info> find(const std::filesystem::path& root, const std::string& query);

// The text lowered with only Unicode letters and digits kept ("Finger-Picked 2" → "fingerpicked2").
std::string match_key(const std::string& text);

}  // namespace dsp::sampled::library
