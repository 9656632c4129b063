#include "engine/plugdrive/drive.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/host_seam/plugin_host.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace plugdrive {

std::shared_ptr<EditorDriver> driver_of(const std::shared_ptr<engine::ExtPlugin>& plugin) {
  return std::dynamic_pointer_cast<EditorDriver>(plugin);
}

std::optional<Point> point(const nlohmann::json& v) {
  if (v.is_array() && v.size() >= 2 && v[0].is_number() && v[1].is_number())
    return Point{v[0].get<double>(), v[1].get<double>()};
  if (v.is_object()) {
    const auto x = v.find("x");
    const auto y = v.find("y");
    if (x != v.end() && y != v.end() && x->is_number() && y->is_number())
      return Point{x->get<double>(), y->get<double>()};
  }
  return std::nullopt;
}

util::Result<Size> open(EditorDriver* driver, std::string_view name) {
  const std::string quoted = "'" + std::string(name) + "'";
  if (driver == nullptr)
    return util::fail(quoted + "s window cannot be driven here (this plugin host does not support it)");
  if (auto r = driver->open_quiet(name); !r) return util::fail(r.error());
  auto windows = driver->windows();
  Size size;
  if (windows && windows->is_object()) {
    const auto w = windows->find("points_w");
    const auto h = windows->find("points_h");
    if (w != windows->end() && h != windows->end() && w->is_number() && h->is_number()) {
      size = {w->get<double>(), h->get<double>()};
    }
  }
  if (!(size.points_w >= 2 && size.points_h >= 2)) return util::fail(quoted + "s window did not open");
  return size;
}

namespace layout {
namespace {

std::u32string key(std::string_view text) {
  const std::string lower = util::unicode_lower(text);
  std::u32string out;
  for (std::size_t pos = 0; pos < lower.size();) {
    const char32_t cp = util::next_code_point(lower, pos);
    if (util::is_letter_or_digit(cp)) out += cp;
  }
  return out;
}

std::size_t utf8_length(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) util::append_utf8(out, c);
  return out.size();
}

}  // namespace

float similarity(std::string_view a, std::string_view b) {
  const std::u32string ka = key(a), kb = key(b);
  if (ka.empty() || kb.empty()) return 0.0f;
  if (ka == kb) return 1.0f;
  if (ka.find(kb) != std::u32string::npos || kb.find(ka) != std::u32string::npos) {
    const double la = static_cast<double>(utf8_length(ka)), lb = static_cast<double>(utf8_length(kb));
    return static_cast<float>(0.6 + 0.4 * std::min(la, lb) / std::max(la, lb));
  }
  auto pairs = [](const std::u32string& s) {
    std::vector<std::u32string> out;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) out.push_back(s.substr(i, 2));
    return out;
  };
  std::vector<std::u32string> pa = pairs(ka), pb = pairs(kb);
  const std::size_t total = pa.size() + pb.size();
  if (total == 0) return 0.0f;
  std::size_t common = 0;
  for (const std::u32string& p : pa) {
    if (auto it = std::find(pb.begin(), pb.end(), p); it != pb.end()) {
      ++common;
      pb.erase(it);  // each pair matched once
    }
  }
  return static_cast<float>(2.0 * static_cast<double>(common) / static_cast<double>(total));
}

std::vector<Point> beside(const TextBox& box, Size window) {
  const double left = box.x * window.points_w;
  const double right = (box.x + box.w) * window.points_w;
  const double centre = (box.y + box.h / 2) * window.points_h;
  const double height = std::max(8.0, box.h * window.points_h);
  std::vector<Point> out;
  for (double k : {0.9, 1.6, 2.4, 3.4, 4.6, 6.0}) {
    out.push_back({right + k * height, centre});
    out.push_back({left - k * height, centre});
  }
  return out;
}

}  // namespace layout
}  // namespace plugdrive
