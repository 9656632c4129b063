/*
 * Turns a scan status into footer lines and bar fractions without keeping anything between calls.
 * The public functions reach into the JSON through member and integer, which turn a null status, a
 * missing key or a wrong type into null or 0, so a partial reply still gives a text. The two bar
 * functions share done_share and differ in what they show when there is no total.
 */
#include "ui/actions/scan_status.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

namespace app::picker {
namespace {

// The pointer leads into the caller's JSON and lasts only as long as that value is left unchanged.
const nlohmann::json* member(const PluginScanStatus* s, const char* key) {
  if (s == nullptr || !s->is_object()) return nullptr;
  const auto it = s->find(key);
  return it == s->end() ? nullptr : &*it;
}

// Only JSON integers count: 3.0 reads as 0.
long long integer(const nlohmann::json* v) {
  return v != nullptr && v->is_number_integer() ? v->get<long long>() : 0;
}

}  // namespace

// Compares with the JSON boolean, so a number 1 or a text "true" does not count as scanning.
bool status_scanning(const PluginScanStatus* status) {
  const nlohmann::json* v = member(status, "scanning");
  return v != nullptr && *v == true;
}

bool scan_ever_ran(const PluginScanStatus* status) {
  const nlohmann::json* v = member(status, "scanned");
  return v != nullptr && v->is_string() && v->get<std::string>() != "never";
}

bool hosting_available(const PluginScanStatus* status) {
  const nlohmann::json* v = member(status, "available");
  return v == nullptr || *v != false;
}

std::size_t skipped_count(const PluginScanStatus* status) {
  const nlohmann::json* v = member(status, "failed");
  return v != nullptr && v->is_array() ? v->size() : 0;
}

// The order matters: the last line dereferences "scanned" without a test, which holds because
// scan_ever_ran has already found it to be a string.
std::string scan_status_line(const PluginScanStatus* status) {
  if (!hosting_available(status)) return "Plugin hosting is not available in this build";
  if (!scan_ever_ran(status)) return "No scan yet";
  const long long n = integer(member(status, "count"));
  return std::to_string(n) + " plugin" + (n == 1 ? "" : "s") + " found \u00b7 scanned " +
         member(status, "scanned")->get<std::string>();
}

std::string scan_progress_line(const PluginScanStatus* status) {
  const nlohmann::json* p = member(status, "progress");
  if (p != nullptr && p->is_object()) {
    // The contains test must come first: operator[] on a const JSON object requires the key to
    // exist.
    const long long total = integer(p->contains("total") ? &(*p)["total"] : nullptr);
    if (total > 0)
      return "Scanning " + std::to_string(integer(p->contains("done") ? &(*p)["done"] : nullptr)) + " of " +
             std::to_string(total);
  }
  return "Scanning\u2026";
}

// "/a/b.vst3" gives "b.vst3", a name without a slash is kept whole, and a missing or non-text file
// gives an empty string.
std::string scan_file_line(const PluginScanStatus* status) {
  const nlohmann::json* p = member(status, "progress");
  if (p == nullptr || !p->is_object() || !p->contains("file") || !(*p)["file"].is_string()) return {};
  const std::string file = (*p)["file"].get<std::string>();
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

namespace {

// done / total of the progress, when it has a total above 0.
std::optional<double> done_share(const PluginScanStatus* status) {
  const nlohmann::json* p = member(status, "progress");
  if (p == nullptr || !p->is_object()) return std::nullopt;
  const long long total = integer(p->contains("total") ? &(*p)["total"] : nullptr);
  if (total <= 0) return std::nullopt;
  return static_cast<double>(integer(p->contains("done") ? &(*p)["done"] : nullptr)) /
         static_cast<double>(total);
}

}  // namespace

// Without a total the bar follows the clock: a frame_time of 3.0 s gives 1.5, of which fmod keeps
// 0.5. fmod keeps the sign, so a negative time is moved up by 1 into range. The clamp also holds a
// done count above the total at 1.
float scan_fraction(const PluginScanStatus* status, double frame_time) {
  double t = std::fmod(frame_time * 0.5, 1.0);
  if (t < 0) t += 1.0;
  return static_cast<float>(std::clamp(done_share(status).value_or(t), 0.02, 1.0));
}

// Takes no time, so without a total the bar stands still.
float scan_share(const PluginScanStatus* status) {
  return static_cast<float>(std::clamp(done_share(status).value_or(0.05), 0.02, 1.0));
}

// A missing or zero failed count leaves out the skipped part.
std::string scan_finished_text(const nlohmann::json& result) {
  const nlohmann::json* found = member(&result, "found");
  const nlohmann::json* failed = member(&result, "failed");
  std::string out = "Scan finished: " + std::to_string(integer(found)) + " plugins";
  if (const long long f = integer(failed); f != 0)
    out += ", " + std::to_string(f) + " skipped (see the Plugins tab)";
  return out;
}

}  // namespace app::picker
