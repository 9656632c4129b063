#include "engine/assistant/summary.h"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "engine/assistant/rows.h"

namespace assistant {

namespace {

// One decimal, halves away from zero, shortest form without a trailing ".0".
std::optional<std::string> one_decimal(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double r = describe::rounded(it->get<double>(), 1);
  if (!std::isfinite(r)) return std::nullopt;
  if (r == std::floor(r) && std::abs(r) < 1e15) return std::to_string(static_cast<long long>(r));
  return nlohmann::json(r).dump();
}

std::optional<std::uint64_t> count(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) return std::nullopt;
  return static_cast<std::uint64_t>(it->get<std::int64_t>());
}

std::optional<std::size_t> length(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return std::nullopt;
  return it->size();
}

class Items {
 public:
  void add(std::string item) { items_.push_back(std::move(item)); }
  void add(const std::optional<std::string>& value, std::string_view before, std::string_view after) {
    if (value) add(std::string(before) + *value + std::string(after));
  }
  std::string text() const {
    std::string out;
    for (std::size_t i = 0; i < items_.size(); ++i) out += (i > 0 ? " \u00b7 " : "") + items_[i];
    return out;
  }

 private:
  std::vector<std::string> items_;
};

}  // namespace

std::string tool_result_summary(std::string_view name, const nlohmann::json& result) {
  Items items;
  if (name == "onsets") {
    items.add(std::to_string(count(result, "count").value_or(0)) + " hits");
    items.add(one_decimal(result, "mean_abs_off_grid_ms"), "avg ", " ms off grid");
  } else if (name == "pitch_notes") {
    items.add(std::to_string(count(result, "notes_found").value_or(0)) + " notes");
    items.add(one_decimal(result, "mean_abs_cents_off"), "avg ", " cents off");
  } else if (name == "analyze") {
    const nlohmann::json loudness =
        result.is_object() ? result.value("loudness", nlohmann::json()) : nlohmann::json();
    items.add(one_decimal(loudness, "integrated_lufs"), "", " LUFS");
    items.add(one_decimal(loudness, "true_peak_dbtp"), "TP ", " dB");
  } else if (name == "master_match_loudness") {
    items.add(one_decimal(result, "integrated_lufs"), "", " LUFS");
    items.add(one_decimal(result, "true_peak_dbtp"), "TP ", " dB");
  } else if (name == "export_mix") {
    items.add(one_decimal(result, "integrated_lufs"), "", " LUFS");
    items.add(one_decimal(result, "true_peak_dbtp"), "", " dBTP");
  } else if (name == "export_stems" || name == "export_targets") {
    if (auto n = length(result, "files")) items.add(fmt::format("{} file{}", *n, *n == 1 ? "" : "s"));
    if (result.is_object() && result.contains("all_within_tolerance") &&
        result["all_within_tolerance"].is_boolean())
      items.add(result["all_within_tolerance"] == true ? "on target" : "a target was missed");
  } else if (name == "audio_denoise") {
    items.add(one_decimal(result, "noise_floor_reduced_db"), "floor down ", " dB");
  } else if (name == "audio_normalize") {
    if (result.is_object() && result.contains("gain_db") && result["gain_db"].is_number())
      items.add(fmt::format("clip gain {:+.1f} dB", result["gain_db"].get<double>()));
  } else if (name == "audio_strip_silence") {
    if (auto n = count(result, "phrases")) items.add(std::to_string(*n) + " phrases kept");
    items.add(one_decimal(result, "removed_seconds"), "", " s removed");
  } else if (name == "mix_gain_stage") {
    if (auto n = length(result, "tracks")) items.add(std::to_string(*n) + " tracks trimmed");
  } else if (name == "spectrogram") {
    items.add("image");
  }
  return items.text();
}

}  // namespace assistant
