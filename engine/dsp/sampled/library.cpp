/*
 * Builds instrument summaries from manifests and folder contents, and picks one instrument by path
 * or by loosely typed text. Listing and path lookup both read a manifest and pass it to info,
 * which also walks the folder for its size. A text search builds the whole listing first, so it
 * costs a full disk scan. No state is kept between calls.
 */
#include "engine/dsp/sampled/library.h"

#include <sys/stat.h>

#include <algorithm>

#include "engine/util/unicode.h"

namespace dsp::sampled::library {

namespace fs = std::filesystem;

namespace {

// Walks with an explicit stack instead of recursion. A link inside the folder counts as its own
// size and is not followed, so a link back to a parent cannot cause an endless walk. Entries that
// cannot be read add nothing.
std::uint64_t folder_bytes(const fs::path& folder) {
  std::uint64_t total = 0;
  std::vector<fs::path> stack{folder};
  while (!stack.empty()) {
    const fs::path dir = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code e2;
      const fs::file_status st = it->symlink_status(e2);
      if (e2) continue;
      if (fs::is_directory(st)) {
        stack.push_back(it->path());
      } else if (fs::is_symlink(st)) {
        struct stat sb {};
        if (::lstat(it->path().c_str(), &sb) == 0) total += std::uint64_t(sb.st_size);
      } else {
        const auto size = fs::file_size(it->path(), e2);
        if (!e2) total += size;
      }
    }
  }
  return total;
}

// Directory iteration has no defined order; sorting here gives installed a repeatable order for
// instruments whose names compare equal.
std::vector<fs::path> sorted_entries(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

// A folder whose manifest is missing or invalid is left out without an error.
void add(std::vector<Info>& out, const fs::path& folder) {
  auto m = format::Manifest::read(folder);
  if (m) out.push_back(info(folder, m.value()));
}

}  // namespace

std::string match_key(const std::string& text) {
  const std::string low = util::unicode_lower(text);
  std::string out;
  for (std::size_t pos = 0; pos < low.size();) {
    const std::size_t at = pos;
    const char32_t cp = util::next_code_point(low, pos);
    if (util::is_letter_or_digit(cp)) out.append(low, at, pos - at);
  }
  return out;
}

Info info(const fs::path& folder, const format::Manifest& m) {
  Info i;
  i.id = m.id;
  i.name = m.name;
  i.family = m.family;
  i.profile = m.profile;
  i.about = m.about;
  i.tags = m.tags;
  i.license = m.license;
  i.credit = m.credit;
  i.outputs = m.outputs;
  i.range = m.range;
  if (m.fretted)
    for (const auto& s : m.fretted->strings) i.strings.push_back(s.name);
  for (const auto& a : m.articulations) {
    for (const auto& z : a.zones)
      for (const auto& l : z.layers) i.samples += l.rr.size();
    // Stacked articulations and the legato, release and noise kinds still count towards samples,
    // but are not offered as choices.
    if ((a.kind == "sustain" || a.kind == "oneshot") && a.mode != "stack") i.articulations.push_back(a.id);
  }
  i.disk_bytes = folder_bytes(folder);
  i.path = folder;
  i.problems = m.problems().size();
  if (m.art && !m.art->thumb.empty() && format::is_file(folder / m.art->thumb))
    i.thumb = folder / m.art->thumb;
  return i;
}

std::vector<Info> installed(const fs::path& root) {
  std::vector<Info> out;
  for (const fs::path& entry : sorted_entries(root)) {
    if (format::is_file(format::manifest_path(entry))) {
      add(out, entry);
    } else {
      // Only an entry without its own manifest is searched one level deeper. A plain file yields
      // no entries here.
      for (const fs::path& inner : sorted_entries(entry)) add(out, inner);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const Info& a, const Info& b) {
    return util::unicode_lower(a.name) < util::unicode_lower(b.name);
  });
  return out;
}

std::optional<Info> find(const fs::path& root, const std::string& query) {
  const fs::path as_folder(query);
  if (format::is_file(format::manifest_path(as_folder))) {
    auto m = format::Manifest::read(as_folder);
    // A path that has a manifest settles the query: if it cannot be read, no name search follows.
    if (!m) return std::nullopt;
    return info(as_folder, m.value());
  }
  const std::string key = match_key(query);
  // An empty key is a substring of every id and name, so it would match everything below.
  if (key.empty()) return std::nullopt;
  std::vector<Info> all = installed(root);
  // Exact matches come first, so "bass" finds "Bass" even when "Upright Bass" is installed too.
  // Among duplicates the first in listing order wins.
  for (Info& i : all)
    if (match_key(i.id) == key || match_key(i.name) == key) return std::move(i);
  std::vector<Info*> partial;
  for (Info& i : all)
    if (match_key(i.id).find(key) != std::string::npos || match_key(i.name).find(key) != std::string::npos)
      partial.push_back(&i);
  if (partial.size() == 1) return std::move(*partial.front());
  return std::nullopt;
}

}  // namespace dsp::sampled::library
