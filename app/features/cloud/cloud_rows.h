#pragma once
// The rows the cloud panel lists, read from the cloud's JSON replies: cloud projects, shared
// mixes (links) and versions, with the small readers and texts they need (timestamps, sizes,
// day words). Pure functions of their input; readers never fail, a row without a usable id
// (or, for a link, an address) is dropped.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace app::projects_ui {
struct Thumbnail;
}

namespace app::cloud_ui {

struct ProjectRow {
  std::string id;
  std::string name;
  std::int64_t updated = 0;  // Unix seconds
  std::uint64_t bytes = 0;
  std::uint64_t snapshots = 0;
  std::shared_ptr<const projects_ui::Thumbnail> thumb;
};

struct LinkRow {
  std::string id;
  std::string url;
  std::string title;
  std::vector<std::uint8_t> peaks;
  double seconds = 0;
  std::uint64_t opens = 0;
  bool download = false;
};

struct VersionRow {
  std::string id;
  std::optional<std::string> note;
  std::int64_t at = 0;
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};

std::optional<ProjectRow> read_project_row(const nlohmann::json& value);
std::optional<LinkRow> read_link_row(const nlohmann::json& value);
std::optional<VersionRow> read_version_row(const nlohmann::json& value);
// A member that is a non-negative integer, else 0.
std::uint64_t read_count(const nlohmann::json& object, const char* key);
// The rows of the "snapshots" array; empty when there is none.
std::vector<VersionRow> read_versions(const nlohmann::json& value);

// "2026-12-12T14:05:00..." (UTC; anything after the seconds ignored) as Unix seconds; 0 for a
// malformed text or a time before 1970.
std::int64_t parse_timestamp(std::string_view text);
// "0 MB", "under 1 MB", "<n> MB", "<x.y> GB".
std::string size_text(std::uint64_t bytes);
// "<done> of <total>" in size texts, done limited to total.
std::string transfer_text(std::uint64_t done, std::uint64_t total);
// A leading "Today" or "Yesterday" with its first letter in lower case, for inside a sentence.
std::string day_word_lower(std::string_view text);
// The first `n` characters (code points) of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t n);

}  // namespace app::cloud_ui
