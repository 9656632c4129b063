#pragma once
// Reading SFZ text: one file with everything it includes becomes a flat list of regions, each
// with every opcode that applies to it after inheritance from the global, master and group
// sections. Only the structure is interpreted here (headers, #include, #define, comments and
// the control section's default_path and note offsets); what opcodes mean is the
// conversion's business. Runs on the calling thread; no shared state.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/util/result.h"

namespace dsp::sampled::sfz {

using Opcodes = std::map<std::string, std::string>;

struct Region {
  Opcodes opcodes;
  std::string default_path;      // backslashes turned into '/'
  std::int32_t note_offset = 0;  // note_offset + 12 × octave_offset in force
};

struct Sfz {
  std::vector<Region> regions;
  std::vector<std::string> warnings;  // one per include that was not found
  std::filesystem::path dir;
  Opcodes control;
  std::map<std::string, std::uint64_t> skipped_headers;
};

using Defines = std::vector<std::pair<std::string, std::string>>;

// Deepest nesting of includes that is read.
inline constexpr int k_max_include_depth = 16;

// Errors: "#include nests too deep at <path>", "cannot read <path>: <reason>".
util::Result<Sfz> parse(const std::filesystem::path& path);

// Appends the expanded text of one file (comments gone, defines applied, includes read).
util::Status expand(const std::filesystem::path& path, const std::filesystem::path& top, Defines& defines,
                    std::string& out, int depth, std::vector<std::string>& warnings);

// The line with $names replaced by the longest matching definition.
std::string substitute(const std::string& line, const Defines& defines);

// A note number written as a number or a name (c4 = 60, C#4 = 61, bb3 = 58).
std::optional<std::int32_t> note(std::string_view text);

// The existing file or folder an SFZ names, relative to `folder`, matching names without regard
// to ASCII case when the exact spelling does not exist.
std::optional<std::filesystem::path> resolve_path(const std::filesystem::path& folder, std::string_view text);

}  // namespace dsp::sampled::sfz
