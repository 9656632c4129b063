/*
 * Helps drive a plugin's editor window: it gets the driver, opens the window and reads its size,
 * and turns JSON into points. The layout half compares texts and works on captured text boxes,
 * whose coordinates are fractions of the window. beside scales them to points with a Size such as
 * open returns, while find_list stays in fractions throughout. No state is kept between calls.
 */
#include "engine/plugdrive/drive.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/host_seam/plugin_host.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace plugdrive {

std::shared_ptr<EditorDriver> driver_of(const std::shared_ptr<engine::ExtPlugin>& plugin) {
  return plugin ? plugin->editor_driver() : nullptr;
}

std::optional<Point> point(const nlohmann::json& v) {
  // Array elements after the second are ignored; an array that does not fit falls through to
  // nullopt.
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
  // A failed or incomplete window list is not reported by itself: size then stays 0 by 0 and the
  // check below refuses it.
  auto windows = driver->windows();
  Size size;
  if (windows && windows->is_object()) {
    const auto w = windows->find("points_w");
    const auto h = windows->find("points_h");
    if (w != windows->end() && h != windows->end() && w->is_number() && h->is_number()) {
      size = {w->get<double>(), h->get<double>()};
    }
  }
  // Written as a negation so that a NaN side is refused too.
  if (!(size.points_w >= 2 && size.points_h >= 2)) return util::fail(quoted + "s window did not open");
  return size;
}

namespace layout {
namespace {

// Reduces a text to what similarity compares, so "Cut-Off" and "cutoff" give the same key. A text
// of punctuation alone gives an empty one.
std::u32string key(std::string_view text) {
  const std::string lower = util::unicode_lower(text);
  std::u32string out;
  for (std::size_t pos = 0; pos < lower.size();) {
    const char32_t cp = util::next_code_point(lower, pos);
    if (util::is_letter_or_digit(cp)) out += cp;
  }
  return out;
}

// Counts bytes, not characters, so a two-byte letter weighs double in the length ratio of
// similarity.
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
  // Containment scores above 0.6 however short the inner text is: "gain" in "inputgain" gives 0.6
  // + 0.4 * 4 / 9, about 0.78.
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
  // Two different one-character keys have no pairs, and the division below would be by zero.
  if (total == 0) return 0.0f;
  std::size_t common = 0;
  for (const std::u32string& p : pa) {
    if (auto it = std::find(pb.begin(), pb.end(), p); it != pb.end()) {
      ++common;
      pb.erase(it);  // each pair matched once
    }
  }
  // "night" and "nacht" have four pairs each and share only "ht", so the result is 2 * 1 / 8 =
  // 0.25.
  return static_cast<float>(2.0 * static_cast<double>(common) / static_cast<double>(total));
}

std::vector<Point> beside(const TextBox& box, Size window) {
  const double left = box.x * window.points_w;
  const double right = (box.x + box.w) * window.points_w;
  const double centre = (box.y + box.h / 2) * window.points_h;
  // The floor keeps the steps useful for tiny text: a box 0.02 high in a 300-point window is 6
  // points, taken as 8, so the first point lies 7.2 points past the edge.
  const double height = std::max(8.0, box.h * window.points_h);
  std::vector<Point> out;
  for (double k : {0.9, 1.6, 2.4, 3.4, 4.6, 6.0}) {
    out.push_back({right + k * height, centre});
    out.push_back({left - k * height, centre});
  }
  return out;
}

namespace {

constexpr double k_list_edge = 0.02;  // left edges this close share a column
constexpr double k_list_gap_low = 0.6, k_list_gap_high = 1.5;

double list_centre(const TextBox& b) { return b.y + b.h / 2; }

bool list_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
}

double list_median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // With an even count this is the upper of the two middle values, not their mean.
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

std::optional<FoundList> find_list(const std::vector<TextBox>& boxes) {
  std::vector<const TextBox*> texts;
  for (const TextBox& b : boxes)
    if (!list_blank(b.text)) texts.push_back(&b);
  std::sort(texts.begin(), texts.end(), [](const TextBox* a, const TextBox* b) { return a->x < b->x; });

  // Columns: runs of left edges each within the tolerance of the one before.
  std::vector<const TextBox*> best;
  double best_gap = 0;
  for (std::size_t start = 0; start < texts.size();) {
    // Each edge is compared with its neighbour, not with the column's first, so 0.10, 0.115 and
    // 0.13 form one column although its ends are 0.03 apart.
    std::size_t end = start + 1;
    while (end < texts.size() && texts[end]->x - texts[end - 1]->x <= k_list_edge) ++end;
    // A copy, because the column is re-sorted by height while texts must stay in left-to-right
    // order for the later columns and the extras.
    std::vector<const TextBox*> column(texts.begin() + static_cast<std::ptrdiff_t>(start),
                                       texts.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
    std::sort(column.begin(), column.end(),
              [](const TextBox* a, const TextBox* b) { return list_centre(*a) < list_centre(*b); });
    // One text per row: a text that overlaps the row above vertically is not a row of its own.
    std::vector<const TextBox*> rows;
    for (const TextBox* b : column)
      if (rows.empty() || b->y >= rows.back()->y + rows.back()->h * 0.5) rows.push_back(b);
    if (rows.size() < 3) continue;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < rows.size(); ++i)
      gaps.push_back(list_centre(*rows[i]) - list_centre(*rows[i - 1]));
    const double gap = list_median(gaps);
    if (!(gap > 0)) continue;
    // The longest stretch of even spacing.
    std::size_t run_best = 0, run_len = 0;
    // gaps[j - 1] lies between rows j - 1 and j. Gaps of 0.05, 0.05, 0.12, 0.05 have median 0.05
    // and limits 0.03 to 0.075, so the third gap splits five rows into runs of three and two.
    for (std::size_t i = 0; i < rows.size();) {
      std::size_t j = i + 1;
      while (j < rows.size() && gaps[j - 1] >= k_list_gap_low * gap && gaps[j - 1] <= k_list_gap_high * gap)
        ++j;
      if (j - i > run_len) run_best = i, run_len = j - i;
      i = j;
    }
    // Columns come left to right, so refusing an equal length keeps the leftmost on a tie.
    if (run_len < 3 || run_len <= best.size()) continue;
    best.assign(rows.begin() + static_cast<std::ptrdiff_t>(run_best),
                rows.begin() + static_cast<std::ptrdiff_t>(run_best + run_len));
    // This is the median over the whole column, including rows outside the chosen run.
    best_gap = gap;
  }
  if (best.empty()) return std::nullopt;

  FoundList out;
  out.spacing = best_gap;
  out.left = best.front()->x;
  out.top = best.front()->y;
  out.bottom = best.back()->y + best.back()->h;
  for (const TextBox* row : best) {
    // The topmost row need not be the leftmost, since edges within a column may differ.
    out.left = std::min(out.left, row->x);
    out.right = std::max(out.right, row->x + row->w);
    ListRow r{row->text, {}, list_centre(*row)};
    std::vector<const TextBox*> extras;
    for (const TextBox* b : texts) {
      // Rows are told apart by address, so a box elsewhere with the same text as a row can still
      // be an extra.
      if (b == row || b->x <= row->x || std::find(best.begin(), best.end(), b) != best.end()) continue;
      // Centres may differ by half the taller box: a row 0.04 high accepts a text 0.02 high up to
      // 0.02 away.
      if (std::abs(list_centre(*b) - r.y) <= std::max(row->h, b->h) / 2) extras.push_back(b);
    }
    for (const TextBox* b : extras) {  // already left to right
      r.extras.push_back(b->text);
      out.right = std::max(out.right, b->x + b->w);
    }
    out.rows.push_back(std::move(r));
  }
  return out;
}

}  // namespace layout
}  // namespace plugdrive
