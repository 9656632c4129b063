/*
 * Reads export options from JSON into Encoding and Target values. target_from_value lays an
 * object's keys over those of its preset and passes the merged object to encoding_from_args, so
 * presets, custom targets and plain command arguments meet the same checks. In encoding_from_args
 * an option of the wrong JSON type counts as absent, while a value of the right type that cannot
 * be used fails with a message for the user.
 */
#include "engine/export/encoding.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/export/mp3_encoder.h"
#include "engine/util/ascii.h"

namespace export_ {
namespace {

using nlohmann::json;

std::string preset_names(const json& presets) {
  std::string names;
  for (const auto& p : presets) {
    if (!names.empty()) names += ", ";
    names += p.value("name", "");
  }
  return names;
}

// Truncation toward zero, negative and not-a-number to 0, at most 65535.
std::uint16_t bit_depth_of(double value) {
  // Written as a negation because a comparison with NaN is false, which sends NaN down this path
  // too.
  if (!(value > 0)) return 0;
  if (value >= 65535.0) return 65535;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string_view format_name(Format format) {
  switch (format) {
    case Format::Wav:
      return "wav";
    case Format::Flac:
      return "flac";
    case Format::Mp3:
      return "mp3";
  }
  // Reached only by a value outside the enumerators.
  return "wav";
}

std::string_view mp3_mode_name(Mp3Mode mode) { return mode == Mp3Mode::Vbr ? "vbr" : "cbr"; }

// For example " .WAV " is trimmed to ".WAV", loses its dot and matches as "wav".
std::optional<Format> parse_format(std::string_view text) {
  text = util::trim_ascii(text);
  while (!text.empty() && text.front() == '.') text.remove_prefix(1);
  const std::string name = util::ascii_lower(text);
  if (name == "wav" || name == "wave") return Format::Wav;
  if (name == "flac") return Format::Flac;
  if (name == "mp3") return Format::Mp3;
  return std::nullopt;
}

util::Result<Encoding> encoding_from_args(const json& args, const std::optional<std::string>& extension,
                                          Tags tags) {
  Encoding enc;
  enc.tags = std::move(tags);

  // The format is settled first because the bit depth rules below depend on it. An explicit
  // "format" wins over the file extension, which is then not even parsed.
  const bool object = args.is_object();
  if (object && args.contains("format") && args["format"].is_string()) {
    const auto& text = args["format"].get_ref<const std::string&>();
    const auto format = parse_format(text);
    if (!format) return util::fail(fmt::format("unknown format '{}' — use wav, flac or mp3", text));
    enc.format = *format;
  } else if (extension) {
    const auto format = parse_format(*extension);
    if (!format)
      return util::fail(fmt::format("cannot write .{} files — use .wav, .flac or .mp3", *extension));
    enc.format = *format;
  }

  if (object) {
    if (const auto it = args.find("bit_depth"); it != args.end() && it->is_number()) {
      // Fractions are cut off, so 16.9 counts as 16. A negative number becomes 0 and is refused
      // below unless the format is MP3.
      const std::uint16_t bits = bit_depth_of(it->get<double>());
      if (bits == 16 || bits == 24) {
        enc.bit_depth = bits;
      } else if (enc.format == Format::Mp3) {
        enc.bit_depth = 24;  // MP3 has no bit depth: any value is accepted and ignored.
      } else if (bits == 32 && enc.format == Format::Wav) {
        enc.bit_depth = 32;
      } else if (bits == 32) {
        return util::fail("FLAC is 16 or 24 bit — use bit_depth 24, or wav for 32-bit float");
      } else {
        return util::fail("bit_depth must be 16, 24 or 32");
      }
    }

    if (const auto it = args.find("mp3_mode"); it != args.end() && it->is_string()) {
      // Lowercased before matching, so the error message quotes the lowercase form too.
      const std::string mode = util::ascii_lower(it->get_ref<const std::string&>());
      if (mode == "cbr" || mode == "320" || mode == "cbr320") {
        enc.mp3_mode = Mp3Mode::Cbr;
      } else if (mode == "vbr" || mode == "v0") {
        enc.mp3_mode = Mp3Mode::Vbr;
      } else {
        return util::fail(fmt::format("unknown mp3_mode '{}' — use cbr (320 kbps) or vbr", mode));
      }
    }

    if (const auto it = args.find("sample_rate"); it != args.end() && it->is_number()) {
      const double rate = it->get<double>();
      // The negated range test also refuses NaN.
      if (!(rate >= 8000.0 && rate <= 384000.0))
        return util::fail(fmt::format("sample_rate {} is out of range (8000–384000)", rate));
      // Rounded to whole Hz, so 44100.4 becomes 44100. Both limits are whole numbers, so rounding
      // cannot leave the range.
      enc.sample_rate = std::round(rate);
    }
  }

  // Asked only for MP3, so WAV and FLAC exports do not depend on the encoder library.
  if (enc.format == Format::Mp3 && !mp3_available()) return util::fail(std::string(kMp3Unavailable));

  if (object) {
    if (const auto it = args.find("dither"); it != args.end() && it->is_boolean())
      enc.dither = it->get<bool>();
  }
  return enc;
}

// The keys are those a custom target may use, so a preset is read by the same code. A preset
// without "lufs" keeps the mix's own level.
json target_presets() {
  return json::array({
      {{"name", "streaming"},
       {"about", "Streaming services"},
       {"lufs", -14.0},
       {"ceiling_db", -1.0},
       {"format", "wav"},
       {"bit_depth", 24}},
      {{"name", "loud"},
       {"about", "A louder master for cars, clubs and phones"},
       {"lufs", -9.0},
       {"ceiling_db", -1.0},
       {"format", "wav"},
       {"bit_depth", 24}},
      {{"name", "archive"}, {"about", "The mix at its own level"}, {"format", "wav"}, {"bit_depth", 24}},
      {{"name", "cd"},
       {"about", "16-bit 44.1 kHz at the mix's own level"},
       {"format", "wav"},
       {"bit_depth", 16},
       {"sample_rate", 44100}},
      {{"name", "mp3"},
       {"about", "320 kbps to send around"},
       {"lufs", -14.0},
       {"ceiling_db", -1.0},
       {"format", "mp3"},
       {"mp3_mode", "cbr"}},
  });
}

// Returns a copy, which the caller may move from or overwrite without touching the list.
std::optional<json> find_preset(const json& presets, std::string_view name) {
  const std::string wanted = util::ascii_lower(name);
  for (const auto& p : presets) {
    const auto it = p.find("name");
    if (it != p.end() && it->is_string() && util::ascii_lower(it->get_ref<const std::string&>()) == wanted)
      return p;
  }
  return std::nullopt;
}

util::Result<Target> target_from_value(const json& value, const Tags& tags) {
  const json presets = target_presets();
  json merged;
  if (value.is_string()) {
    auto preset = find_preset(presets, value.get_ref<const std::string&>());
    if (!preset)
      return util::fail(fmt::format(
          "unknown target '{}'. Presets: {}. Or give an object with name, lufs, ceiling_db, format",
          value.get_ref<const std::string&>(), preset_names(presets)));
    merged = std::move(*preset);
  } else if (value.is_object()) {
    // Starts from the preset, if one is named, so the object's own keys replace the preset's one
    // by one and the rest stay.
    merged = json::object();
    if (const auto it = value.find("preset"); it != value.end() && it->is_string()) {
      auto preset = find_preset(presets, it->get_ref<const std::string&>());
      if (!preset)
        return util::fail(fmt::format("unknown preset '{}'. Presets: {}", it->get_ref<const std::string&>(),
                                      preset_names(presets)));
      merged = std::move(*preset);
    }
    // The object's keys come in sorted order, so "target_lufs" lands after "lufs" and wins.
    for (const auto& [key, v] : value.items()) merged[key == "target_lufs" ? std::string("lufs") : key] = v;
  } else {
    return util::fail("each target is a preset name or an object");
  }

  Target target;
  // Null counts as no goal, which lets an object cancel its preset's value: {"preset": "loud",
  // "lufs": null} keeps the mix's level.
  if (const auto it = merged.find("lufs"); it != merged.end() && !it->is_null()) {
    // Anything but a number becomes NAN, which fails the range test below and gets the same
    // message as a value out of range.
    const double lufs = it->is_number() ? it->get<double>() : NAN;
    if (!(lufs >= -40.0 && lufs <= -3.0))
      return util::fail("a target's lufs must be a number between -40 and -3");
    target.lufs = lufs;
  }
  const auto ceiling = merged.find("ceiling_db");
  target.ceiling_db = ceiling != merged.end() && ceiling->is_number() ? ceiling->get<double>() : -1.0;
  // Unlike the loudness, a ceiling out of range is pulled in rather than refused: 3 becomes 0 and
  // -20 becomes -12.
  target.ceiling_db = std::clamp(target.ceiling_db, -12.0, 0.0);

  // No extension is passed, so the format comes from the merged object or else stays WAV.
  auto encoding = encoding_from_args(merged, std::nullopt, tags);
  if (!encoding) return util::fail(encoding.error());
  target.encoding = std::move(*encoding);

  std::string name;
  if (const auto it = merged.find("name"); it != merged.end() && it->is_string())
    name = std::string(util::trim_ascii(it->get_ref<const std::string&>()));
  // A preset brings its own name through the merge, so this covers objects without a preset or
  // with a blank name.
  if (name.empty()) name = target.lufs ? fmt::format("{} LUFS", *target.lufs) : std::string("mix level");
  target.name = std::move(name);
  return target;
}

util::Result<std::vector<Target>> targets_from_list(const json& list, const Tags& tags) {
  std::vector<Target> targets;
  // Anything but an array gives an empty list, not an error, so the caller has to tell "no
  // targets" apart itself.
  if (!list.is_array()) return targets;
  targets.reserve(list.size());
  for (const auto& item : list) {
    auto target = target_from_value(item, tags);
    if (!target) return util::fail(target.error());
    targets.push_back(std::move(*target));
  }
  return targets;
}

}  // namespace export_
