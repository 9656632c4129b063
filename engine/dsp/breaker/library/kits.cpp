/*
 * Finds installed kits on disk and describes each from its kit.json. The scan covers the kits root
 * and then its "user" subfolder, reading every manifest and measuring its samples afresh on each
 * call, as no list is kept here. A lookup first tries the query as a folder path and otherwise
 * searches that scan by id and name. Folders that cannot be read are left out instead of reported.
 */
#include "engine/dsp/breaker/library/kits.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "engine/dsp/breaker/kit/manifest.h"
#include "engine/dsp/breaker/library/names.h"
#include "engine/platform/folders.h"
#include "engine/platform/shellexpand.h"
#include "engine/util/unicode.h"

namespace dsp::breaker::library {
namespace fs = std::filesystem;

namespace {

// Appends the kits directly under `dir`, sorted by name among themselves. A missing folder adds
// nothing, which is normal for "user" before any user kit exists.
void scan(const fs::path& dir, bool user, std::vector<KitInfo>& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  std::vector<KitInfo> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path p = it->path();
    // A separate error code, so one unreadable entry is skipped without ending the scan.
    std::error_code e2;
    if (!fs::is_directory(p, e2) || !fs::is_regular_file(p / "kit.json", e2)) continue;
    if (p.filename().string().starts_with(".")) continue;
    if (auto info = kit_info(p, user)) found.push_back(std::move(*info));
  }
  // Kits whose names differ only in case keep the order the directory listing gave them.
  std::stable_sort(found.begin(), found.end(), [](const KitInfo& a, const KitInfo& b) {
    return util::unicode_lower(a.name) < util::unicode_lower(b.name);
  });
  for (auto& k : found) out.push_back(std::move(k));
}

std::string trimmed_lower(std::string_view text) { return util::unicode_lower(util::unicode_trim(text)); }

// Whether `path` lies inside `folder`, component by component.
bool inside(const fs::path& path, const fs::path& folder) {
  // Works on the text of the paths, without following links. Comparing components keeps
  // "/k/user2/a" out of "/k/user", where a plain prefix test would accept it; the folder itself
  // counts as inside.
  const fs::path a = path.lexically_normal(), b = folder.lexically_normal();
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // a trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

}  // namespace

fs::path kits_root() {
  // The environment variable, when set, replaces the default folder entirely.
  if (const char* dir = std::getenv("TEMBRIX_KITS_DIR")) return dir;
  return platform::library_dir() / "Kits";
}

std::optional<KitInfo> kit_info(const fs::path& dir, bool user) {
  auto m = kit::Manifest::read(dir);
  if (!m) return std::nullopt;
  KitInfo k;
  k.id = m->id;
  k.name = m->name;
  k.category = util::unicode_lower(m->category);
  // A manifest without a category gets one from where the kit lives.
  if (k.category.empty()) k.category = user ? "user" : "electronic";
  k.tags = m->tags;
  k.about = m->about;
  k.license = m->license;
  k.credit = m->credit;
  k.source = m->source;
  k.mics = m->mics;
  k.pads = m->pads.size();
  k.path = dir;
  // Counts only the "samples" subfolder; a kit without one reports 0 bytes.
  k.bytes = tree_size(dir / "samples");
  k.user = user;
  return k;
}

// A folder that cannot be opened counts as 0, and an error midway returns the sum so far, so the
// result can be lower than the real size.
uint64_t tree_size(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return 0;
  uint64_t total = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code e2;
    if (fs::is_directory(it->path(), e2)) {
      total += tree_size(it->path());
    } else {
      // The entry's own size, a symbolic link's own included (not its target's).
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
    }
  }
  return total;
}

std::vector<KitInfo> installed(const fs::path& root) {
  std::vector<KitInfo> out;
  scan(root, false, out);
  // Kits from the root come before user kits, and find_installed relies on this order when several
  // match.
  scan(root / "user", true, out);
  return out;
}

std::optional<KitInfo> find_installed(const fs::path& root, std::string_view query) {
  const util::Result<std::string> given = engine::command_path(query);
  // A query that cannot be expanded as a path leaves this empty, and the search by id and name
  // still runs.
  const fs::path expanded = given ? fs::path(*given) : fs::path();
  std::error_code ec;
  if (!query.empty() && !expanded.empty() && fs::is_regular_file(expanded / "kit.json", ec))
    return kit_info(expanded, inside(expanded, root / "user"));
  const std::vector<KitInfo> kits = installed(root);
  const std::string q = trimmed_lower(query);
  const std::string slug = slugify(q);
  // Each rule gets its own pass over all kits, so an exact match late in the list beats a partial
  // one earlier: with "Deep Rock" listed before "Rock", the query "rock" picks "Rock".
  for (const KitInfo& k : kits)
    if (util::unicode_lower(k.id) == q || k.id == slug) return k;
  for (const KitInfo& k : kits)
    if (util::unicode_lower(k.name) == q) return k;
  // The last resort is a partial match, where the first kit in list order wins.
  for (const KitInfo& k : kits)
    if (util::unicode_lower(k.name).find(q) != std::string::npos || k.id.find(slug) != std::string::npos)
      return k;
  return std::nullopt;
}

}  // namespace dsp::breaker::library
