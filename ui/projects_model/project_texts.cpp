/*
 * Turns paths and lengths into the short texts the project views show. folder_paths walks a JSON
 * array and passes each path it finds through tilde_path, so both shorten a path by the same
 * rules, while format_length stands alone. Nothing is kept between calls, and HOME is read anew
 * each time.
 */
#include "ui/projects_model/project_texts.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/util/utf8.h"

namespace app::projects_ui {

std::string tilde_path(std::string_view path, const DisplayPrefix& prefix) {
  if (!prefix.folder.empty() && path.starts_with(prefix.folder))
    return prefix.display + std::string(path.substr(prefix.folder.size()));
  // An unset HOME, or one that util::mended_utf8 would change, leaves the path unshortened.
  const char* home = std::getenv("HOME");
  const std::string_view h = home != nullptr ? std::string_view(home) : std::string_view();
  if (!h.empty() && util::mended_utf8(h) == h && path.starts_with(h))
    return "~" + std::string(path.substr(h.size()));
  return std::string(path);
}

std::string format_length(double seconds) {
  // Written as a negated test so that NaN also gives the dash.
  if (!(seconds > 0.05)) return "\u2014";
  // The cap keeps infinity within the integer's range. Rounding comes before the hour test, so
  // 3599.6 reads "1:00:00".
  const auto s = static_cast<long long>(std::round(std::min(seconds, 1e15)));
  if (s < 3600) return fmt::format("{}:{:02}", s / 60, s % 60);
  return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
}

}  // namespace app::projects_ui

namespace app::firstrun {

std::vector<std::string> folder_paths(const nlohmann::json& folders,
                                      const projects_ui::DisplayPrefix& prefix) {
  std::vector<std::string> out;
  if (!folders.is_array()) return out;
  for (const nlohmann::json& f : folders) {
    if (!f.is_object()) continue;
    const auto it = f.find("path");
    if (it != f.end() && it->is_string())
      out.push_back(projects_ui::tilde_path(it->get_ref<const std::string&>(), prefix));
  }
  return out;
}

}  // namespace app::firstrun
