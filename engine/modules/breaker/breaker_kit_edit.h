#pragma once
// In-place edits of a kit's kit.json that calibration makes: the top-level level_db and one
// whole top-level member (the mixes list). Only the text of the one value changes; key order,
// spacing, line breaks and number spellings elsewhere stay byte for byte. Each edit parses
// its result again before writing and replaces the file in one rename, so readers (kit
// loaders, listings) see the old file or the new, never a mix. Caller's thread.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/util/result.h"

namespace dsp::breaker::calibrate {

// Sets the top-level "level_db" to `value` rounded to one decimal, inserting it as the first
// member when the file has none.
util::Status write_level_db(const std::filesystem::path& dir, double value);
// Sets the top-level member `key` to `value` (pretty, lined up under the key), appending it
// as the last member when the file has none.
util::Status write_top_key(const std::filesystem::path& dir, const std::string& key,
                           const nlohmann::ordered_json& value);

}  // namespace dsp::breaker::calibrate
