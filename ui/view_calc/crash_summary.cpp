#include "ui/view_calc/crash_summary.h"

#include <nlohmann/json.hpp>

#include "engine/util/utf8.h"

namespace app::app {

namespace {

constexpr std::size_t k_max_chars = 1500;

// A key that is missing or not a string reads as empty.
std::string text_of(const nlohmann::json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<std::string> crash_report_text(const nlohmann::json& record) {
  if (!record.is_object()) return std::nullopt;
  const std::string location = text_of(record, "location");
  if (location.empty() && text_of(record, "message").empty()) return std::nullopt;
  std::string text = "Last crash (app " + text_of(record, "version") + "): " + location;
  const std::pair<const char*, const char*> lines[] = {
      {"in", "in_app"}, {"message", "message"}, {"thread", "thread"}, {"frames", "frames"}};
  for (const auto& [label, key] : lines) {
    const std::string value = text_of(record, key);
    if (!value.empty()) text += std::string("\n  ") + label + ": " + value;
  }
  // Cut at a character boundary: count code points, never split one.
  std::size_t pos = 0;
  for (std::size_t n = 0; n < k_max_chars && pos < text.size(); ++n) util::next_code_point(text, pos);
  text.resize(pos);
  return text;
}

}  // namespace app::app
