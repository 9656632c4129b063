#pragma once
// The instrument folder's manifest, instrument.json: who the instrument is, how it plays, and
// for every articulation its key zones, velocity layers and round-robin samples. Reading fills
// defaults and normalises; writing replaces the file in one rename; `problems` lists what a
// player or a person should know about. Values only; any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/util/result.h"

namespace dsp::sampled::format {

struct StringDef {
  std::string name;
  std::uint8_t open = 0;  // MIDI note of the open string
};

struct Fretted {
  std::vector<StringDef> strings;  // as the instrument lists them; a position's string indexes this
  std::uint8_t frets = 24;
};

struct Position {
  std::uint8_t string = 0;  // index into Fretted::strings
  std::uint8_t fret = 0;
};

struct Sample {
  std::map<std::string, std::string> files;  // output name → file, relative to the folder
  float gain_db = 0;
  float tune_cents = 0;  // how sharp the recording is; the player lowers it by this much
  std::optional<std::array<std::uint64_t, 2>> loop_frames;  // first frame, end frame (exclusive)
  std::optional<float> peak_db;
  std::optional<std::uint8_t> heard_vel;
  std::optional<std::uint8_t> root;  // the note the recording sounds at, when not the zone's
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> end;
  bool operator==(const Sample&) const = default;
};

struct Layer {
  std::array<std::uint8_t, 2> vel{1, 127};
  std::vector<Sample> rr;  // round robins
  bool operator==(const Layer&) const = default;
};

struct Zone {
  std::uint8_t root = 60;
  std::optional<std::array<std::uint8_t, 2>> keys;  // none: the root alone
  std::optional<Position> position;
  std::optional<std::string> pedal;
  std::optional<std::uint8_t> from;  // legato zones: the note the transition starts from
  std::vector<Layer> layers;
};

struct Articulation {
  std::string id;
  std::string name;
  std::string kind;  // sustain, oneshot, legato, release, noise
  std::string mode = "switch";
  std::optional<std::uint8_t> keyswitch;
  std::optional<std::string> for_;  // JSON key "for"
  std::optional<std::string> on;
  std::optional<std::string> via;
  std::vector<Zone> zones;
};

struct Art {
  std::string hero, thumb, backdrop, accent;
  std::vector<std::string> palette;
  std::string credit, about;
  bool empty() const;
};

// The default texts of the format.
std::string switch_mode();            // "switch"
std::string generic();                // "generic"
std::vector<std::string> main_out();  // ["main"]

struct Manifest {
  std::uint32_t format = 1;
  std::string id;
  std::string name;
  std::string profile = "generic";
  std::string family;
  std::vector<std::string> tags;
  std::string about, license, credit, source;
  std::vector<std::string> outputs{"main"};
  std::array<std::uint8_t, 2> range{0, 127};
  float level_db = 0;
  std::optional<Fretted> fretted;
  std::vector<Articulation> articulations;
  std::map<std::string, double> play;
  std::map<std::string, std::string> made;
  std::optional<Art> art;

  // The folder's instrument.json with defaults filled and normalised. Errors: "cannot read
  // <file>: <reason>", "<file> is not a valid instrument: <reason>".
  static util::Result<Manifest> read(const std::filesystem::path& folder);
  // Parses manifest text (no defaults from a folder); the reason text on failure.
  static util::Result<Manifest> parse(const std::string& text);
  // Pretty JSON of the manifest, in the format's key order and omissions.
  std::string to_json() const;
  // Creates the folder, writes instrument.json.tmp and renames it over instrument.json.
  util::Status write(const std::filesystem::path& folder) const;
  // Readable problems; with a folder, missing sample files are reported too.
  std::vector<std::string> problems(const std::optional<std::filesystem::path>& folder = std::nullopt) const;
  // Drops empty layers and zones, sorts layers by velocity and zones by root and string.
  void normalise();
};

// The manifest's file in an instrument folder.
std::filesystem::path manifest_path(const std::filesystem::path& folder);

// True when `path` is an existing regular file (links followed).
bool is_file(const std::filesystem::path& path);

// The last name in a path, trailing separators and "." skipped ("a/Bass/" and "a/Bass/."
// give "Bass"); empty for a path that ends in ".." or has no name (the root).
std::filesystem::path last_name(const std::filesystem::path& path);

// The instruments root: TEMBRIX_INSTRUMENTS_DIR, else the library's Instruments folder.
std::filesystem::path instruments_root();

}  // namespace dsp::sampled::format
