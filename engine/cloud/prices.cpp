/*
 * Prices model calls from their token counts and keeps a running total per month in a small JSON
 * file. The pricing functions look a model up in PRICES, whose figures are dollars per million
 * tokens, and turn the result into a cost or a short hint. The spend functions share that file and
 * the UTC month key: recording reads it, adds one amount and writes it back under a lock, and
 * nothing is held in memory between calls.
 */
#include "engine/cloud/prices.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/platform/folders.h"
#include "engine/platform/private_file.h"
#include "engine/util/json_depth.h"
#include "engine/util/utf8.h"

namespace cloud {
namespace {

std::mutex spend_mutex;  // one read-change-write at a time, so no amount is lost

// A count that is missing or not a number is 0, so a partial usage is still priced by the counts
// it has.
double count_of(const nlohmann::json& usage, const char* name) {
  if (!usage.is_object()) return 0;
  auto it = usage.find(name);
  return it != usage.end() && it->is_number() ? it->get<double>() : 0;
}

}  // namespace

// Ids must match exactly. An unlisted model is charged at the first row's prices, so the order of
// PRICES matters.
const ModelPrice& price_of(std::string_view model) {
  for (const auto& row : PRICES)
    if (row.id == model) return row;
  return PRICES[0];
}

bool names_a_priced_model(const std::vector<std::string>& models) {
  for (const auto& row : PRICES)
    if (std::find(models.begin(), models.end(), row.id) != models.end()) return true;
  return false;
}

// Writing to the cache costs 1.25 times the input price. With input at 2 and output at 10, 1000
// input and 500 output tokens give (2000 + 5000) / 1,000,000 = 0.007 dollars.
double cost_usd(std::string_view model, const nlohmann::json& usage) {
  const ModelPrice& p = price_of(model);
  return ((p.input * count_of(usage, "input_tokens") +
           p.input * count_of(usage, "cache_creation_input_tokens") * 1.25) +
          p.cache_read * count_of(usage, "cache_read_input_tokens") +
          p.output * count_of(usage, "output_tokens")) /
         1'000'000;
}

// The price with 30 percent on top. A reply without "usage" is priced from the null `none` and
// costs 0.
double relay_cost_usd(std::string_view model, const nlohmann::json& reply) {
  static const nlohmann::json none;
  const auto it = reply.is_object() ? reply.find("usage") : reply.end();
  return 1.3 * cost_usd(model, reply.is_object() && it != reply.end() ? *it : none);
}

double typical_request_usd(std::string_view model) {
  for (const auto& p : PRICES)
    if (p.id == model) return (p.output * 1200 + (p.input * 3000 + p.cache_read * 30000)) * 3 / 1'000'000;
  // An unlisted model gets this fixed figure, not the first row's prices as in price_of;
  // price_hint rounds it to 13 cents.
  return 0.126;
}

std::string price_hint(std::string_view model) {
  const double t = typical_request_usd(model);
  if (t < 0.01) return "under a cent a request";
  if (t < 1) return fmt::format("about {}¢ a request", std::max(1.0, std::round(t * 100)));
  return fmt::format("about ${:.2f} a request", t);
}

// In the user's own settings folder, also when TEMBRIX_SETTINGS_DIR moves the other settings: the
// month's spend is the user's money whichever settings a run uses.
std::filesystem::path spend_path() { return platform::user_settings_dir() / "assistant-spend.json"; }

// Counted in UTC, so half an hour into March in a zone two hours ahead still belongs to February.
// Times before 1970 are taken as its first second.
std::string month_key(std::chrono::system_clock::time_point now) {
  const auto secs =
      std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm utc{};
  gmtime_r(&t, &utc);
  return fmt::format("{:04}-{:02}", utc.tm_year + 1900, utc.tm_mon + 1);
}

// All or nothing: a file that is absent or wrong in one place gives the empty record, never part
// of the months.
SpendFile read_spend() {
  std::ifstream in(spend_path(), std::ios::binary);
  if (!in) return {};
  std::ostringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();
  if (util::mended_utf8(text) != text) return {};
  const auto j = util::read_json(text);
  if (!j.is_object()) return {};
  const auto months = j.find("months");
  const auto calls = j.find("calls");
  if (months == j.end() || !months->is_object() || calls == j.end() || !calls->is_number_unsigned())
    return {};
  SpendFile out;
  for (auto it = months->begin(); it != months->end(); ++it) {
    if (!it->is_number()) return {};
    out.months[it.key()] = it->get<double>();
  }
  out.calls = calls->get<uint64_t>();
  return out;
}

void record_spend(double usd, std::chrono::system_clock::time_point now) {
  std::lock_guard lock(spend_mutex);
  SpendFile file = read_spend();
  // JSON has no NaN or infinity: such an amount (a usage with absurd counts) would be written as
  // null and make the whole record unreadable, losing the month's total and with it the cap.
  double& month = file.months[month_key(now)];
  // With 2.50 on record and an infinite amount, the month stays at 2.50 while the call is still
  // counted.
  if (std::isfinite(month + usd)) month += usd;
  file.calls += 1;
  nlohmann::ordered_json out;
  out["months"] = nlohmann::ordered_json::object();
  for (const auto& [key, amount] : file.months) out["months"][key] = amount;
  out["calls"] = file.calls;
  std::error_code ec;
  std::filesystem::create_directories(spend_path().parent_path(), ec);
  (void)platform::write_private(spend_path(), out.dump(2));  // the call's cost is returned all the same
}

// A month without an entry has spent 0, which is how a new month starts over without a reset.
double spent_this_month_usd(std::chrono::system_clock::time_point now) {
  const SpendFile file = read_spend();
  const auto it = file.months.find(month_key(now));
  return it == file.months.end() ? 0 : it->second;
}

}  // namespace cloud
