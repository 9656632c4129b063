/*
 * Turns parsed JSON replies into the panel's rows and formats their sizes and day words for
 * display. The row readers share the small lookup helpers at the top, which treat a missing key
 * and a value of the wrong type alike, so a bad optional field falls back to its default instead
 * of costing the row. Nothing is kept between calls.
 */
#include "app/features/cloud/cloud_rows.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/cloud/notes.h"
#include "engine/util/json_depth.h"
#include "engine/util/utf8.h"
#include "ui/projects_model/thumbnail.h"

namespace app::cloud_ui {
namespace {

using nlohmann::json;

// The pointer refers into `object`, so it is valid only while that value lives unchanged.
const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text_of(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::int64_t time_of(const json& object, const char* key) {
  const auto text = text_of(object, key);
  return text ? parse_timestamp(*text) : 0;
}

// A non-negative integer, however the JSON value holds it.
bool is_count(const json& v) {
  // The unsigned test has to come first: a value above the int64 range would read as negative
  // through the signed getter. A float such as 3.0 is not an integer here and is refused.
  return v.is_number_integer() && (v.is_number_unsigned() || v.get<std::int64_t>() >= 0);
}

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // The year is shifted to start in March, so that a leap day falls at its end. For 1970-01-01
  // this gives y 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Integer division truncates towards zero, so a negative year is moved down first: -1 must land
  // in era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::uint64_t read_count(const json& object, const char* key) {
  const json* v = object.is_object() ? member(object, key) : nullptr;
  return v && is_count(*v) ? v->get<std::uint64_t>() : 0;
}

std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  // Steps by whole code points, so the cut does not split a multi-byte character.
  for (std::size_t i = 0; i < n && pos < text.size(); ++i) (void)util::next_code_point(text, pos);
  return std::string(text.substr(0, pos));
}

std::optional<ProjectRow> read_project_row(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto id = text_of(value, "id");
  if (!id || !::cloud::valid_project_id(*id)) return std::nullopt;
  ProjectRow row;
  row.id = *id;
  const auto name = text_of(value, "name");
  row.name = name ? first_chars(*name, 120) : "Untitled";
  row.updated = time_of(value, "updated");
  row.bytes = read_count(value, "bytes");
  row.snapshots = read_count(value, "snapshots");
  // The thumbnail is a string holding JSON text of its own, hence the second parse. If that fails,
  // the row stays and `thumb` is null.
  if (const auto thumb = text_of(value, "thumb")) {
    const json parsed = util::read_json(*thumb);
    if (!parsed.is_discarded()) row.thumb = projects_ui::read_thumbnail(parsed);
  }
  return row;
}

std::optional<LinkRow> read_link_row(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto id = text_of(value, "id");
  const auto url = text_of(value, "url");
  if (!id || !url || !url->starts_with("https://")) return std::nullopt;
  LinkRow row;
  row.id = *id;
  row.url = *url;
  row.title = first_chars(text_of(value, "title").value_or(""), 120);
  if (const json* peaks = member(value, "peaks"); peaks && peaks->is_array()) {
    // An unusable element becomes 0 rather than being skipped, so later peaks keep their
    // positions. The limit is applied before the narrowing cast: 300 gives 255, where the cast
    // alone would give 44.
    for (const json& p : *peaks)
      row.peaks.push_back(
          is_count(p) ? static_cast<std::uint8_t>(std::min<std::uint64_t>(p.get<std::uint64_t>(), 255)) : 0);
  }
  if (const json* s = member(value, "seconds"); s && s->is_number()) row.seconds = s->get<double>();
  row.opens = read_count(value, "opens");
  const json* download = member(value, "download");
  row.download = download && download->is_boolean() && download->get<bool>();
  return row;
}

std::optional<VersionRow> read_version_row(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto id = text_of(value, "id");
  if (!id) return std::nullopt;
  VersionRow row;
  row.id = *id;
  if (const auto note = text_of(value, "note")) row.note = first_chars(*note, 200);
  row.at = time_of(value, "at");
  row.bytes = read_count(value, "bytes");
  row.files = read_count(value, "files");
  return row;
}

std::vector<VersionRow> read_versions(const json& value) {
  std::vector<VersionRow> rows;
  if (!value.is_object()) return rows;
  const json* list = member(value, "snapshots");
  if (!list || !list->is_array()) return rows;
  for (const json& v : *list)
    if (auto row = read_version_row(v)) rows.push_back(std::move(*row));
  return rows;
}

std::int64_t parse_timestamp(std::string_view t) {
  // The length test comes first, since the code below reads up to index 18.
  if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T') return 0;
  bool ok = true;
  const auto field = [&](std::size_t at, std::size_t n) {
    std::int64_t v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      // A non-digit only clears `ok`; the wrong sum is thrown away once all the fields are read.
      if (t[i] < '0' || t[i] > '9') ok = false;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  const std::int64_t year = field(0, 4), month = field(5, 2), day = field(8, 2), hour = field(11, 2),
                     minute = field(14, 2), second = field(17, 2);
  if (!ok) return 0;
  const std::int64_t secs = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return secs < 0 ? 0 : secs;
}

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t k_mb = 1048576, k_gb = 1073741824;
  if (bytes == 0) return "0 MB";
  if (bytes < k_mb) return "under 1 MB";
  if (bytes < k_gb)
    return std::to_string(static_cast<std::uint64_t>(std::llround(double(bytes) / k_mb))) + " MB";
  const double gb = double(bytes) / k_gb;
  char buf[32];
  // Near a whole number the decimal is dropped: 2.04 gives "2 GB", 2.06 gives "2.1 GB".
  if (std::abs(gb - std::round(gb)) < 0.05)
    std::snprintf(buf, sizeof buf, "%.0f GB", std::round(gb));
  else
    std::snprintf(buf, sizeof buf, "%.1f GB", gb);
  return buf;
}

std::string transfer_text(std::uint64_t done, std::uint64_t total) {
  return size_text(std::min(done, total)) + " of " + size_text(total);
}

std::string day_word_lower(std::string_view text) {
  std::string out(text);
  if (text.starts_with("Today") || text.starts_with("Yesterday"))
    out[0] = static_cast<char>(out[0] - 'A' + 'a');
  return out;
}

}  // namespace app::cloud_ui
