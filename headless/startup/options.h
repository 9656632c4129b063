#pragma once
// The command line of the application role: `tembrix [project folder] [options]`, read by a
// small hand-written parser into one record that the start-up acts on.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app::main {

// The parsed command line. Every field starts empty; texts are owned copies of the arguments.
struct Options {
  std::optional<std::string> project;
  std::optional<std::string> url;
  bool demo = false;
  std::optional<std::string> screenshot;
  std::optional<std::string> tab;
  std::optional<std::string> select;
  std::optional<std::string> ask;
  std::optional<std::string> assistant_profile;
  bool assistant_settings = false;
  bool no_assistant = false;
  bool no_inspector = false;
  bool play = false;
  bool empty = false;
  bool rec_demo = false;
  std::optional<std::pair<float, float>> size;
  std::optional<std::string> track;
  std::optional<std::string> fx;
  std::optional<std::uint64_t> clip;
  std::vector<std::string> cmds;
  std::optional<double> at;
  std::optional<double> play_for;
  std::optional<float> track_h;
  std::optional<float> lower;
  std::optional<std::string> export_;
  std::optional<std::string> export_run;
  std::optional<std::uint32_t> bench;
  std::vector<std::string> talk_files;
  std::optional<double> talk_live;

  bool operator==(const Options&) const = default;
};

struct Parsed {
  Options options;
  bool help = false;  // -h or --help was met; the arguments after it were not read
};

// The usage text, without its final newline.
extern const char* const k_usage;

// Reads the arguments after the program name in order. An unknown "--" word is reported on
// `diagnostics` as "tembrix: unknown option <word>" and skipped; malformed numbers and missing
// values leave their field absent without a word.
Parsed parse_options(const std::vector<std::string>& args, std::FILE* diagnostics);

// A whole number as the command line writes one: decimal digits with an optional leading "+",
// nothing else; none when the text is no such number or exceeds 64 bits.
std::optional<std::uint64_t> parse_count(std::string_view text);

}  // namespace app::main
