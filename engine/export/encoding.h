#pragma once
// How an exported file is encoded and what a delivery target asks for, read from the JSON
// arguments of the export commands. Every message here reaches the user as the command's
// error before anything is rendered.
//
// The namespace is `export_` because `export` is a C++ keyword.
// Any thread; no state (the MP3 check loads the encoder library once per process).

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace export_ {

enum class Format { Wav, Flac, Mp3 };
// Cbr: constant 320 kbit/s. Vbr: the encoder's highest VBR quality.
enum class Mp3Mode { Cbr, Vbr };

struct Tags {
  std::optional<std::string> title, artist, album, year, track;

  bool any() const { return title || artist || album || year || track; }
};

struct Encoding {
  // Whole Hz from 8000 to 384000; absent = the render rate.
  std::optional<double> sample_rate;
  Tags tags;
  // 16, 24 or 32 (32 only for WAV; ignored for MP3).
  std::uint16_t bit_depth = 24;
  Mp3Mode mp3_mode = Mp3Mode::Cbr;
  // TPDF dither when writing 16-bit files.
  bool dither = true;
  Format format = Format::Wav;
};

struct Target {
  // Integrated loudness goal, -40 to -3 LUFS; absent = the mix's own level.
  std::optional<double> lufs;
  Encoding encoding;
  std::string name;
  // True-peak ceiling in dBTP, -12 to 0.
  double ceiling_db = -1.0;
};

// "wav", "flac", "mp3" as written in JSON and file extensions.
std::string_view format_name(Format format);
std::string_view mp3_mode_name(Mp3Mode mode);

// Trims white space, drops leading dots, lowercases; "wav"/"wave", "flac", "mp3".
std::optional<Format> parse_format(std::string_view text);

// args: the command's object or a target's merged object (anything else takes defaults);
// extension: the output file's extension without the dot, when a file is named.
util::Result<Encoding> encoding_from_args(const nlohmann::json& args,
                                          const std::optional<std::string>& extension, Tags tags);

// The five delivery presets as a JSON array, built fresh on each call.
nlohmann::json target_presets();
// A copy of the first preset whose "name" equals name ignoring ASCII case (no trimming).
std::optional<nlohmann::json> find_preset(const nlohmann::json& presets, std::string_view name);

// A preset name or an object (optionally on a "preset") → one delivery target.
util::Result<Target> target_from_value(const nlohmann::json& value, const Tags& tags);
// The targets in list order, or the message of the first element that fails.
util::Result<std::vector<Target>> targets_from_list(const nlohmann::json& list, const Tags& tags);

}  // namespace export_
