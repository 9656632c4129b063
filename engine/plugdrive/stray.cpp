/*
 * Turns an editor's window list into one sentence about the extra windows, quoting each title it
 * can read and leaving out entries that have none.
 */
#include <nlohmann/json.hpp>

#include "engine/plugdrive/editor_driver.h"

namespace plugdrive {

std::optional<std::string> stray(const nlohmann::json& windows) {
  if (!windows.is_object()) return std::nullopt;
  const auto it = windows.find("stray");
  if (it == windows.end() || !it->is_array() || it->empty()) return std::nullopt;
  std::string titles;
  for (const auto& w : *it) {
    if (!w.is_object()) continue;
    const auto t = w.find("title");
    if (t == w.end() || !t->is_string() || t->get_ref<const std::string&>().empty()) continue;
    if (!titles.empty()) titles += ", ";
    titles += "\"" + t->get<std::string>() + "\"";
  }
  std::string text = "it opened a window of its own";
  // Two titled entries give ("A", "B"); if none has a title, the brackets are left out altogether.
  if (!titles.empty()) text += " (" + titles + ")";
  return text + " (most likely a licence or activation prompt)";
}

}  // namespace plugdrive
