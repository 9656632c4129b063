/*
 * Keeps unsent events as one JSON text per line and rewrites the whole file for each change, so
 * appending, trimming and sending all go through read_lines and write_lines. Entries join at the
 * end in queue_append and leave from the front in send_queue; check_daily_active adds its entry by
 * the same path. No lock is taken here and each change is a read followed by a replace, so calls
 * on one folder must not overlap.
 */
#include "engine/analytics/queue.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

#include "engine/analytics/event.h"
#include "engine/platform/temp_file.h"
#include "engine/util/ascii.h"
#include "engine/util/json_depth.h"
#include "engine/util/utf8.h"

namespace fs = std::filesystem;

namespace analytics {
namespace {

// Where batches go when neither the build nor the environment names a service.
#ifndef TEMBRIX_ANALYTICS_ENDPOINT
#define TEMBRIX_ANALYTICS_ENDPOINT "https://analytics.tembrix.app/batch/"
#endif
#ifndef TEMBRIX_ANALYTICS_KEY
#define TEMBRIX_ANALYTICS_KEY ""
#endif

// A queue of 120 lines goes out as posts of 50, 50 and 20.
constexpr std::size_t k_batch = 50;

fs::path with_extension(fs::path p, const char* ext) { return p.replace_extension(ext); }

void make_folder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
}

}  // namespace

Options Options::make(fs::path dir, std::string app_version) {
  Options o;
  o.dir = std::move(dir);
  o.app_version = std::move(app_version);
  const char* url = std::getenv("TEMBRIX_ANALYTICS_URL");
  // A variable that is set but empty counts as unset.
  o.endpoint = url != nullptr && *url != '\0' ? url : TEMBRIX_ANALYTICS_ENDPOINT;
  o.api_key = TEMBRIX_ANALYTICS_KEY;
  if (const char* s = std::getenv("TEMBRIX_ANALYTICS_FLUSH_S"); s != nullptr && *s != '\0') {
    char* end = nullptr;
    const double secs = std::strtod(s, &end);
    // The whole text must be a number, so "30s" keeps the default while "2.5" gives 2500 ms. NaN
    // fails the comparisons, and the upper bound of one day keeps the cast within range.
    if (end != s && *end == '\0' && secs >= 0 && secs <= 86400)
      o.flush_after = std::chrono::milliseconds(static_cast<long long>(secs * 1000));
  }
  return o;
}

std::string_view build_version() { return TEMBRIX_APP_VERSION; }

fs::path queue_path(const Options& options) { return options.dir / "queue.jsonl"; }
fs::path crash_path(const fs::path& dir) { return dir / "crash.jsonl"; }
// The extension is replaced, not added: crash.jsonl becomes crash.prev.
fs::path crash_prev_path(const fs::path& dir) { return with_extension(crash_path(dir), ".prev"); }

std::vector<std::string> read_lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One malformed sequence anywhere makes the whole file count as having no lines.
  if (in.bad() || util::mended_utf8(text) != text) return {};
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    // A last line without a newline still counts; `at` then passes the end and stops the loop.
    if (nl == std::string::npos) nl = text.size();
    std::string_view line(text.data() + at, nl - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!util::trim_ascii(line).empty()) lines.emplace_back(line);
    at = nl + 1;
  }
  return lines;
}

void write_lines(const fs::path& file, const std::vector<std::string>& lines) {
  std::error_code ec;
  if (lines.empty()) {
    fs::remove(file, ec);
    return;
  }
  // The temporary lies in the same folder, so the rename swaps whole files and a reader meets
  // either the old queue or the new one.
  const fs::path tmp = with_extension(file, ".tmp");
  std::string text;
  for (const std::string& l : lines) text += l + '\n';
  if (!platform::write_temporary(tmp, text).ok()) return;  // a full disk keeps the old queue
  fs::rename(tmp, file, ec);
}

void queue_append(const fs::path& file, const std::vector<nlohmann::json>& values, std::size_t max_queue) {
  if (values.empty()) return;
  make_folder(file.parent_path());
  std::vector<std::string> lines = read_lines(file);
  // dump() without an indent escapes line breaks inside strings, which keeps each value on one
  // line.
  for (const nlohmann::json& v : values) lines.push_back(v.dump());
  // The oldest lines go first: 498 stored plus 5 new with a limit of 500 drops the first 3.
  if (lines.size() > max_queue)
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lines.size() - max_queue));
  write_lines(file, lines);
}

bool send_queue(const Options& options, Transport& transport, const std::function<bool()>& still_owner) {
  const fs::path file = queue_path(options);
  // Read once; later rewrites come from this copy, so a line appended to the file during the loop
  // would be overwritten.
  std::vector<std::string> lines = read_lines(file);
  while (!lines.empty()) {
    const std::size_t take = std::min(k_batch, lines.size());
    nlohmann::json batch = nlohmann::json::array();
    for (std::size_t i = 0; i < take; ++i) {
      nlohmann::json v = util::read_json(lines[i]);
      // A discarded line still counts towards `take`, so it leaves the queue with its batch; a
      // batch of nothing else is removed without a post.
      if (!v.is_discarded()) batch.push_back(std::move(v));
    }
    if (!batch.empty()) {
      const nlohmann::json body{{"api_key", options.api_key}, {"batch", std::move(batch)}};
      if (!transport.post(options.endpoint, body.dump())) return false;
      if (still_owner && !still_owner()) return true;
    }
    // Lines go only after their post succeeded. A stop between the post and the rewrite therefore
    // sends them again instead of losing them.
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(take));
    write_lines(file, lines);
  }
  return true;
}

bool check_daily_active(const Options& options, const std::string& install_id,
                        std::chrono::system_clock::time_point now) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // Whole days since 1970, so the day changes at midnight UTC: 90000 s is day 1. Times before 1970
  // count as day 0.
  const std::uint64_t today = secs < 0 ? 0 : static_cast<std::uint64_t>(secs) / 86400;
  const fs::path state = options.dir / "state.json";
  {
    std::ifstream in(state, std::ios::binary);
    if (in) {
      std::stringstream text;
      text << in.rdbuf();
      const nlohmann::json doc = util::read_json(text.str());
      if (doc.is_object()) {
        const auto day = doc.find("day");
        // Only an equal day suppresses the event; a missing or negative number, or a later day
        // left by a clock since set back, queues again.
        if (day != doc.end() && day->is_number_unsigned() && day->get<std::uint64_t>() == today) return false;
      }
    }
  }
  // Queued before the day is recorded: a stop in between repeats the event rather than skipping
  // the day.
  queue_append(queue_path(options), {envelope(events::DailyActive{}, install_id, options.app_version, now)},
               options.max_queue);
  make_folder(options.dir);
  std::ofstream out(state, std::ios::binary | std::ios::trunc);
  out << nlohmann::json{{"day", today}}.dump();
  return true;
}

void remove_local_data(const fs::path& dir) {
  // The error_code overloads do not throw for a file that is absent or locked, so the remaining
  // removals still run.
  std::error_code ec;
  fs::remove(dir / "queue.jsonl", ec);
  fs::remove(crash_path(dir), ec);
  fs::remove(crash_prev_path(dir), ec);
  fs::remove(dir / "state.json", ec);
  fs::remove(dir / "queue.tmp", ec);
  fs::remove(dir, ec);  // only when nothing else is in it
}

}  // namespace analytics
