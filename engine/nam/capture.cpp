/*
 * Turns the JSON text of a NAM capture into a Capture and reads details back out of one. parse
 * checks the required keys, fills the descriptive fields leniently, stores the config as JSON text
 * and the weights as base64, and accepts the result once Net::build does. decode_weights undoes
 * the weight encoding, while about and has_cab work from the stored fields alone.
 */
#include "engine/nam/capture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/base64/base64.h"
#include "engine/nam/net.h"
#include "engine/util/json_depth.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace tonecast::nam {

namespace {

using nlohmann::json;

// Four bytes per float, lowest first whatever the host's byte order: 1.0f becomes 00 00 80 3F.
// decode_weights reads the same order, so the two must change together.
std::string capture_encode_floats(const std::vector<float>& values) {
  if (values.empty()) return {};
  std::vector<std::uint8_t> bytes(values.size() * 4);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &values[i], 4);
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
  }
  return base64::encode_unpadded(bytes);
}

// Leading and trailing Unicode white space removed.
std::string capture_trim(std::string_view text) { return std::string(util::unicode_trim(text)); }

// A missing key, a value that is not a string and plain white space all give an empty string,
// which callers take as absent.
std::string capture_meta_text(const json& meta, const char* key) {
  if (!meta.is_object()) return {};
  const auto it = meta.find(key);
  return it != meta.end() && it->is_string() ? capture_trim(it->get_ref<const std::string&>())
                                             : std::string{};
}

// Counts must be written as non-negative integers: 16 is read, while -1, 16.0 and "16" give 0.
std::uint64_t capture_config_count(const json& config, const char* key) {
  if (!config.is_object()) return 0;
  const auto it = config.find(key);
  return it != config.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

}  // namespace

util::Result<Capture> Capture::parse(std::string_view text, std::string_view path) {
  // Deeper documents than any capture are refused before they are read.
  if (util::json_too_deep(text) != std::string_view::npos)
    return util::fail("not a NAM capture (the file is not valid JSON: " + util::json_depth_error() + ")");
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {  // a syntax error, or a number beyond a double
    // The library's own prefix names its exception class, which says nothing to a user.
    std::string reason = e.what();
    // Cuts up to the first "] ", so the text starts at the library's "parse error at line ..."; a
    // message of another form is kept whole.
    if (const auto close = reason.find("] ");
        reason.starts_with("[json.exception") && close != std::string::npos)
      reason.erase(0, close + 2);
    return util::fail("not a NAM capture (the file is not valid JSON: " + reason + ")");
  }
  if (!doc.is_object() || !doc.contains("architecture") || !doc["architecture"].is_string())
    return util::fail("not a NAM capture: no \"architecture\"");
  if (!doc.contains("config")) return util::fail("not a NAM capture: no \"config\"");
  const auto weights_it = doc.find("weights");
  if (weights_it == doc.end() || !weights_it->is_array())
    return util::fail("not a NAM capture: no \"weights\"");
  std::vector<float> values;
  values.reserve(weights_it->size());
  for (const json& w : *weights_it) {
    // One entry that is not a number refuses the whole file, since dropping it would shift every
    // weight after it.
    if (!w.is_number()) return util::fail("not a NAM capture: weights are not numbers");
    values.push_back(static_cast<float>(w.get<double>()));
  }

  // A lasting null value for meta to refer to; the lookups below then find nothing and the fields
  // stay unset.
  static const json k_no_meta;
  const auto meta_it = doc.find("metadata");
  const json& meta = meta_it != doc.end() && meta_it->is_object() ? *meta_it : k_no_meta;

  Capture c;
  // Going through char8_t makes the path bytes count as UTF-8 rather than the platform's narrow
  // encoding.
  const std::filesystem::path p{
      std::u8string_view(reinterpret_cast<const char8_t*>(path.data()), path.size())};
  const std::filesystem::path last = p.filename();
  const std::string last_text = last.string();
  // An empty path or one ending in a slash has no last part, and "." and ".." name no file.
  const bool normal = !last_text.empty() && last_text != "." && last_text != "..";
  if (normal && util::mended_utf8(last_text) == last_text) c.file = last_text;
  // The stem alone must be UTF-8: a file name whose extension is not still names the capture.
  const std::string stem = last.stem().string();
  // The metadata's own name wins, then the stem, then the fixed text: "amps/Clean.nam" without
  // metadata gives the name "Clean" and the file "Clean.nam".
  c.name = normal && util::mended_utf8(stem) == stem ? stem : "NAM capture";
  if (std::string meta_name = capture_meta_text(meta, "name"); !meta_name.empty())
    c.name = std::move(meta_name);

  const std::string make = capture_meta_text(meta, "gear_make");
  const std::string model = capture_meta_text(meta, "gear_model");
  // The space goes in when both parts are there, so a lone make or model has no stray blank.
  c.gear = make.empty() ? model : model.empty() ? make : make + " " + model;

  c.architecture = doc["architecture"].get<std::string>();
  c.config = doc["config"].dump();
  c.weights = capture_encode_floats(values);
  if (const auto it = doc.find("sample_rate"); it != doc.end() && it->is_number()) {
    const double rate = it->get<double>();
    // A rate outside 8000 to 384000 is not an error; the field keeps its default.
    if (rate >= 8000 && rate <= 384000) c.sample_rate = rate;
  }
  if (const auto it = doc.find("version"); it != doc.end() && it->is_string())
    c.version = it->get<std::string>();
  c.gear_type = capture_meta_text(meta, "gear_type");
  c.tone_type = capture_meta_text(meta, "tone_type");
  c.modeled_by = capture_meta_text(meta, "modeled_by");
  if (const auto it = meta.is_object() ? meta.find("loudness") : meta.end();
      meta.is_object() && it != meta.end() && it->is_number() && std::isfinite(it->get<double>()))
    c.loudness = it->get<double>();

  // Built just to learn whether the capture can play; the net itself is dropped. It has to come
  // after architecture, config and weights are set.
  auto built = Net::build(c);
  if (!built) return util::fail(built.error());
  return c;
}

std::optional<std::vector<float>> Capture::decode_weights() const {
  const std::optional<std::vector<std::uint8_t>> bytes = base64::decode_unpadded(weights);
  if (!bytes) return std::nullopt;
  // Whole floats are taken and 1 to 3 leftover bytes ignored: 10 bytes give 2 values.
  std::vector<float> out(bytes->size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>((*bytes)[i * 4 + b]) << (8 * b);
    std::memcpy(&out[i], &bits, 4);
  }
  return out;
}

std::string Capture::about() const {
  // Parsed without exceptions: a config that is not valid JSON is no object, so the counts below
  // come out as 0 instead of throwing.
  const json cfg = json::parse(config, nullptr, false);
  const auto count = [&cfg](const json& at, const char* key) {
    return std::to_string(capture_config_count(at, key));
  };
  if (architecture == "LSTM")
    return "LSTM, " + count(cfg, "num_layers") + " x " + count(cfg, "hidden_size") + " hidden";
  if (architecture == "Linear") return "Linear, " + count(cfg, "receptive_field") + " taps";
  if (architecture != "WaveNet") return architecture;
  static const json k_no_layers = json::array();
  const json& layers =
      cfg.is_object() && cfg.contains("layers") && cfg["layers"].is_array() ? cfg["layers"] : k_no_layers;
  // The first entry's channels speak for the whole net. Two entries of 16 channels with 10
  // dilations each read "WaveNet (standard), 16 channels, 10 + 10 layers".
  const std::uint64_t channels = layers.empty() ? 0 : capture_config_count(layers[0], "channels");
  const char* size = channels == 4    ? " (nano)"
                     : channels == 8  ? " (feather)"
                     : channels == 12 ? " (lite)"
                     : channels == 16 ? " (standard)"
                                      : "";
  std::string counts;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const json& entry = layers[i];
    // An entry without a dilations array still takes its place in the sum, as 0.
    const bool has = entry.is_object() && entry.contains("dilations") && entry["dilations"].is_array();
    if (i > 0) counts += " + ";
    counts += std::to_string(has ? entry["dilations"].size() : 0);
  }
  return "WaveNet" + std::string(size) + ", " + std::to_string(channels) + " channels, " + counts + " layers";
}

bool Capture::has_cab() const {
  const std::string type = util::unicode_lower(gear_type);
  // "cab" matches anywhere in the type, as in "Amp_Cab", but "studio" and "full_rig" must be the
  // whole word. An empty type gives false.
  return type.find("cab") != std::string::npos || type == "studio" || type == "full_rig";
}

}  // namespace tonecast::nam
