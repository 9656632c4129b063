#pragma once
// The last stage of a kit extraction: planned and named pads become velocity layers and round
// robins, every chosen hit is cut, converted to 48 kHz and written as 24-bit FLAC, and the kit
// is placed in Kits/user through the user-kit writer (built under a hidden name, renamed into
// place). Runs on the extraction job's thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/extract/hits.h"
#include "engine/util/result.h"

namespace content::extract::hits {

// How a pad plays its hits.
struct Plays {
  enum Mode : uint8_t { Auto = 0, One = 1, Cycle = 2 };
  Mode mode = Auto;
  // "", "auto"; "one", "best", "single", "programmed"; "cycle", "rr", "all", "natural",
  // "round_robin" (trimmed, any letter case); none for anything else.
  static std::optional<Plays> parse(std::string_view text);
};

struct Pick {
  std::string file;  // relative to the kit folder
  uint64_t layer = 0;
  uint64_t rr = 0;
  uint64_t start = 0;
  uint64_t cls = 0;
};

struct PadReport {
  uint8_t note = 0;
  std::string name;
  std::string cls;
  uint64_t hits_found = 0;
  uint64_t layers = 0;
  uint64_t round_robins = 0;
  double clean = 0;
  std::string plays;  // "one" or "cycle"
  double alike = 0;
  std::vector<Pick> picks;
};

struct KitReport {
  std::string kit;  // the slug, which is the kit's id
  std::string dir;
  std::vector<PadReport> pads;
  std::map<std::string, uint64_t> hits_found;
};

nlohmann::json pad_json(const PadReport& pad);
// {"dir", "hits_found", "kit", "pads"}.
nlohmann::json result_json(const KitReport& report);

// Errors: "give the kit a name", "no drum hits clean enough to sample were found", "cannot
// create <path>: <reason>", the FLAC writer's, the system's, "cannot move the kit into place:
// <reason>".
util::Result<KitReport> write_kit_as(const std::filesystem::path& kits_root, const std::string& name,
                                     const std::string& source, const std::vector<Channels>& stems,
                                     const std::vector<Hit>& hits, Plays plays);

}  // namespace content::extract::hits
