/*
 * Computes the contents of the home page from the project library: which entries appear, in what
 * order, and the texts beside them. home_lists filters and sorts by index, so its results are
 * valid only for the library vector it was given. The text functions are independent of it and
 * share the separator and the number rounding.
 */
#include "ui/projects_model/home_model.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/library/paths.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"
#include "ui/projects_model/project_texts.h"

namespace app::projects_ui {
namespace {

constexpr std::string_view k_sep = "  \u00b7  ";

std::string_view trimmed(std::string_view s) { return util::trim_ascii(s); }

// One decimal when the value is `step` or more away from a whole number, else the whole number.
std::string short_number(double v, double step) {
  // With a step of 0.05, 120.04 gives "120" and 120.5 gives "120.5".
  const double whole = std::round(v);
  return std::abs(v - whole) >= step ? fmt::format("{:.1f}", v)
                                     : fmt::format("{}", static_cast<long long>(whole));
}

}  // namespace

float content_width(float avail) { return std::clamp(avail - 72.0f, 640.0f, 1400.0f); }

// A width of 928 gives 944 / 300 = 3.1, so 3 columns; the result stays within 2 to 5.
std::size_t card_columns(float w) {
  return static_cast<std::size_t>(std::clamp(std::floor((w + 16.0f) / 300.0f), 2.0f, 5.0f));
}

HomeLists home_lists(const std::vector<LibraryEntry>& library, std::string_view search, int sort, float w) {
  HomeLists out;
  // Lowered like the names below, so case does not matter. An empty query is found in every name
  // and shows the whole library.
  out.query = util::unicode_lower(trimmed(search));
  std::vector<std::string> lower_names;
  lower_names.reserve(library.size());
  for (std::size_t i = 0; i < library.size(); ++i) {
    // Added for unmatched entries too, because the name sort looks names up by library index.
    lower_names.push_back(util::unicode_lower(library[i].name));
    if (lower_names.back().find(out.query) != std::string::npos) out.shown.push_back(i);
    // Counts the whole library, whatever the search.
    if (!library[i].missing) ++out.present;
  }
  const auto by = [&](auto key_greater) {
    std::stable_sort(out.shown.begin(), out.shown.end(), key_greater);
  };
  // Any sort value other than name or created falls to the last case, most recent first.
  if (sort == k_sort_name)
    by([&](std::size_t a, std::size_t b) { return lower_names[a] < lower_names[b]; });
  else if (sort == k_sort_created)
    by([&](std::size_t a, std::size_t b) { return library[a].created > library[b].created; });
  else
    by([&](std::size_t a, std::size_t b) {
      // The later of the two times counts, so merely opening an old project brings it up.
      return std::max(library[a].modified, library[a].opened) >
             std::max(library[b].modified, library[b].opened);
    });
  if (out.query.empty()) {
    // Cards fill one row in the library's own order, unaffected by the chosen sort, and skip
    // missing projects. A search leaves them empty.
    const std::size_t n = card_columns(w);
    for (std::size_t i = 0; i < library.size() && out.cards.size() < n; ++i)
      if (!library[i].missing) out.cards.push_back(i);
  }
  return out;
}

// Missing projects count towards neither the number nor the size. A reply without folders leaves
// the text after the last separator empty.
std::string summary_line(const std::vector<LibraryEntry>& library, const nlohmann::json& reply,
                         const DisplayPrefix& prefix) {
  std::size_t n = 0;
  std::uint64_t bytes = 0;
  for (const LibraryEntry& e : library)
    if (!e.missing) {
      ++n;
      bytes += e.size_bytes;
    }
  std::string folders;
  if (reply.is_object())
    if (const auto it = reply.find("folders"); it != reply.end())
      for (const std::string& f : firstrun::folder_paths(*it, prefix))
        folders.append(folders.empty() ? "" : ", ").append(f);
  return fmt::format("{} project{}{}{}{}{}", n, n == 1 ? "" : "s", k_sep, library::human_size(bytes), k_sep,
                     folders);
}

std::string list_caption(std::string_view search) {
  const std::string_view t = trimmed(search);
  if (t.empty()) return "ALL PROJECTS";
  return "MATCHING \"" + util::unicode_upper(t) + "\"";
}

std::string no_match_text(std::string_view search) {
  return "No project is called anything like \"" + std::string(trimmed(search)) + "\".";
}

std::string tempo_text(double bpm) { return short_number(bpm, 0.05) + " bpm"; }

std::string key_text(std::string_view key, std::string_view scale) {
  // Scales other than major and minor are shown as they are.
  const std::string_view s = scale == "major" ? "maj" : scale == "minor" ? "min" : scale;
  return std::string(key) + " " + std::string(s);
}

std::string rate_text(double sample_rate) {
  // The negated test also catches NaN, along with zero and negative rates.
  if (!(sample_rate > 0.0)) return "\u2014";
  // 44100 gives "44.1 kHz" and 48000 gives "48 kHz".
  return short_number(sample_rate / 1000.0, 0.01) + " kHz";
}

std::string card_detail(const LibraryEntry& e) {
  return fmt::format("{}{}{}{}{}{}{} track{}", projects_ui::format_length(e.length_s), k_sep,
                     tempo_text(e.bpm), k_sep, key_text(e.key, e.scale), k_sep, e.tracks,
                     e.tracks == 1 ? "" : "s");
}

}  // namespace app::projects_ui

namespace app::firstrun {

bool name_less(const projects_ui::LibraryEntry& a, const projects_ui::LibraryEntry& b) {
  // Names that differ only in case compare as equal, so their relative order is left to the sort
  // that uses this.
  return util::unicode_lower(a.name) < util::unicode_lower(b.name);
}

}  // namespace app::firstrun
