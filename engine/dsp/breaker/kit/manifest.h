#pragma once
// A kit folder's kit.json: who made the kit, its mics, pads with velocity layers and round
// robins, per-pad defaults, the default mic mix and named mix presets; and the user's sample
// assignments kept in the device state. Readers fill in and correct what a file leaves out
// (ids from the folder name, pads sorted and unique by note, velocity ranges ordered).
// Plain values; `manifest` shares one parsed copy per folder through a process-wide cache.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/util/result.h"

namespace dsp::breaker::kit {

using Settings = std::map<std::string, double>;

struct RrDef {
  std::map<std::string, std::string>
      files;  // mic name -> sample file (relative to the kit folder unless "/...")
  float gain_db = 0;
  bool operator==(const RrDef&) const = default;
};

struct LayerDef {
  std::array<uint8_t, 2> vel{1, 127};  // inclusive velocity range
  std::vector<RrDef> rr;
  bool operator==(const LayerDef&) const = default;
};

struct PadDef {
  uint8_t note = 0;
  std::string name;
  std::string group;
  std::optional<int64_t> choke{};
  std::vector<LayerDef> layers{};
  Settings settings{};  // pad parameter defaults by name
  bool operator==(const PadDef&) const = default;
};

struct MixDef {
  std::string name;
  std::string about;
  std::map<std::string, Settings> pads;  // "all", "group:<word>", or a pad name or note
  std::map<std::string, Settings> mics;
  Settings bus;
  bool operator==(const MixDef&) const = default;
};

struct Manifest {
  uint32_t format = 1;
  std::string id;
  std::string name;
  std::string category;
  std::vector<std::string> tags;
  std::string about;
  std::string license;
  std::string credit;
  std::string source;
  std::vector<std::string> mics{"main"};
  float level_db = 0;
  std::vector<PadDef> pads;
  std::map<std::string, Settings> mix;
  std::vector<MixDef> mixes;
  bool operator==(const Manifest&) const = default;

  // Reads <dir>/kit.json, fills id and name from the folder, keeps 1..8 mics, normalises.
  // Errors: "cannot read <path>: <reason>", "<path> is not a valid kit: <reason>".
  static util::Result<Manifest> read(const std::filesystem::path& dir);
  // Parses kit.json text (no filling from a folder, no normalising); the reader's message on failure.
  static util::Result<Manifest> parse(std::string_view text);
  // Drops notes above 127, sorts pads by note keeping the first of equal notes, clamps and
  // orders velocity ranges, drops empty layers and sorts them, names unnamed pads "Pad <note>".
  void normalise();
  // Pretty JSON (two-space indent) as the program writes kit.json.
  std::string write() const;
};

// One sample the user put on a pad ("replace", "layer", "rr" or "add_layer").
struct Assign {
  uint8_t note = 0;
  std::string file;
  std::string mode = "replace";
  std::optional<uint64_t> layer;
  std::optional<std::array<uint8_t, 2>> vel;
  std::optional<std::string> mic;
  std::optional<std::string> name;
  bool operator==(const Assign&) const = default;

  // Compact JSON, keys in declaration order, absent values as null.
  std::string write() const;
};

inline std::vector<std::string> main_mic() { return {"main"}; }
inline std::string replace() { return "replace"; }

// A list of assignments from JSON text (an array); the reader's message on failure.
util::Result<std::vector<Assign>> parse_assigns(std::string_view text);
// Compact JSON array of assignments.
std::string write_assigns(const std::vector<Assign>& list);

using ManifestRef = std::shared_ptr<const Manifest>;

// Manifest::read through a cache of at most 64 folders, keyed by the folder and the
// modification time of its kit.json. Any thread.
util::Result<ManifestRef> manifest(const std::filesystem::path& dir);

// The folder as its components: "k/", "k/." and "a//k" name the folders "k" and "a/k". ".."
// stays as it is ("link/../k" is not "k" when link is a symbolic link).
std::filesystem::path folder_components(const std::filesystem::path& dir);

// The folder's last component as text (bytes that are not UTF-8 replaced) when it is an
// ordinary name; empty for "..", a root or no name.
std::string folder_name(const std::filesystem::path& dir);

// The modification time of <dir>/kit.json (seconds, nanoseconds), when the system gives one.
std::optional<std::pair<int64_t, uint32_t>> kit_json_time(const std::filesystem::path& dir);

// The user's assignments applied to a manifest: the pads as the user hears them. Normalised.
Manifest effective(const Manifest& manifest, const std::vector<Assign>& samples);

}  // namespace dsp::breaker::kit
