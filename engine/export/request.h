#pragma once
// The arguments of export_mix, export_stems and export_targets turned into one export
// request: the range, its tail, what is written where, and the pace. Every refusal of an
// export happens here, before any job begins.
//
// Any thread; reads only the project copy it is given.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/export/encoding.h"
#include "engine/util/result.h"

namespace model {
struct Project;
}

namespace export_ {

// What follows the end of the range.
struct TailNone {};
struct TailAuto {
  double floor_db = -80.0;  // the level the tail must fall below, dBFS
  double max_seconds = 15.0;
};
struct TailSeconds {
  double seconds = 0.0;  // above 0, at most 120
};
using Tail = std::variant<TailNone, TailAuto, TailSeconds>;

enum class StemSplit { Tracks, Buses };

struct MixKind {
  Encoding encoding;
  std::string path;  // with its extension
  bool master = true;
};

struct StemsKind {
  Encoding encoding;
  std::string folder;
  std::string prefix;  // empty, or the sanitised prefix and one space
  StemSplit split = StemSplit::Tracks;
  std::optional<std::vector<std::string>> tracks;  // chosen track ids, in the order given
  bool master = false;
  bool click = false;
};

struct TargetsKind {
  std::string folder;
  std::string base_name;
  std::vector<Target> targets;  // names made unique per file
};

using Kind = std::variant<MixKind, StemsKind, TargetsKind>;

struct Request {
  Tail tail;
  double start = 0.0;  // seconds
  double end = 0.0;    // more than 0.001 s after start
  Kind kind;
  bool realtime = false;
};

// "mix", "stems" or "targets" (static text).
std::string_view kind_name(const Kind& kind);

// The export a command asks for: export_mix, export_stems or export_targets.
enum class Asked { Mix, Stems, Targets };

// Arguments that are not an object count as an empty object.
util::Result<Request> build_request(Asked asked, const nlohmann::json& args, const model::Project& project);

// A saved project's "bounces" folder; for an unsaved one "Exports/<name>" in the library.
std::filesystem::path exports_dir(const model::Project& project);
// exports_dir joined with the sanitised project name, without extension.
std::filesystem::path default_mix_path(const model::Project& project);
// File-name-safe text: never empty, at most 80 characters.
std::string sanitize(std::string_view text);
// A tag of the "tags" object: a non-blank text (trimmed) or a number as its decimal text.
std::optional<std::string> tag_arg(const nlohmann::json& args, std::string_view key);
// A track id by exact id, else by name ignoring case.
util::Result<std::string> find_track(const model::Project& project, std::string_view text);
// {"start", "end", "tail_seconds"} rounded to 3 decimals; not finite → null.
nlohmann::json range_report(double start, double end, double tail_seconds);

// Times given as text. The command entry normally turns time texts into seconds before a
// command runs; these readers cover direct callers with the same time language: bars and
// beats through the tempo map ("bar 17", "17.3", "end - 8 bars"), seconds ("12.5", "12.5s"),
// minutes and seconds ("1:23.5"), or the start of a section by its marker name ("chorus 2").
util::Result<double> read_time(const model::Project& project, std::string_view text);

}  // namespace export_
