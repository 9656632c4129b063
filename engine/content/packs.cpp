/*
 * Finds kit packs in an online index, installs them into the kits folder and reports each step in
 * status records. `pack_index` answers from memory, then from a file, and goes to the network only
 * on a refresh; `install_pack` looks the pack up there, downloads, checks and unpacks it, and
 * moves it into place. `install` adds the final status and the notices, and `install_async` runs
 * it on a background thread. The cached index and the sets of running and requested installs are
 * shared by all threads, each behind a mutex.
 */
#include "engine/content/packs.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <tuple>

#include "engine/dsp/breaker/kit/manifest.h"
#include "engine/dsp/breaker/kit/manifest_json.h"
#include "engine/dsp/breaker/library/kits.h"
#include "engine/dsp/breaker/library/names.h"
#include "engine/net/fetch.h"
#include "engine/net/unzip.h"
#include "engine/platform/temp_file.h"
#include "engine/util/ascii.h"
#include "engine/util/background.h"
#include "engine/util/json_depth.h"
#include "engine/util/json_repeated_key.h"
#include "engine/util/utf8.h"

namespace content::kits {
namespace fs = std::filesystem;
namespace kit = dsp::breaker::kit;
namespace kj = kit::json;
using dsp::breaker::library::find_installed;
using dsp::breaker::library::kits_root;
using dsp::breaker::library::notify_installed;
using dsp::breaker::library::update_status;

namespace {

constexpr std::string_view k_builtin_packs = "https://packs.tembrix.app/breaker/";

struct IndexCache {
  std::mutex mutex;
  // Holds the index of one base address; remembering another base replaces it.
  std::optional<std::pair<std::string, std::vector<PackInfo>>> slot;
};
// The two registries below are never destroyed: pack installs run on detached threads, which
// may still read and write them while the process exits.
IndexCache& index_cache() {
  static IndexCache& c = *new IndexCache;
  return c;
}

struct Installs {
  std::mutex mutex;
  std::set<std::string> busy;  // pack ids whose install runs now (they share a staging folder)
  std::mutex requests_mutex;
  // Entries are not removed, so `download_kit` starts each combination of root, base and name at
  // most once per process.
  std::set<std::tuple<std::string, std::string, std::string>> download_requests;
};
Installs& installs() {
  static Installs& i = *new Installs;
  return i;
}

template <class F>
void set_record(const std::string& id, F&& change) {
  update_status(id, std::function<void(InstallStatus&)>(std::forward<F>(change)));
}

PackInfo pack_from(const nlohmann::json& raw) {
  nlohmann::json scratch;
  const nlohmann::json& v = kj::record_object(
      raw, "PackInfo", scratch,
      {"id", "name", "category", "tags", "about", "license", "credit", "bytes", "sha256"}, 1);
  PackInfo p;
  // Only `id` is required; other absent fields keep their defaults. The errors thrown here are
  // turned into a failed result by `parse_index`.
  auto it = v.find("id");
  if (it == v.end()) throw kj::ReadError("missing field `id`");
  p.id = kj::text_from(*it, "a string");
  auto text = [&](const char* key, std::string& out) {
    if (auto f = v.find(key); f != v.end()) out = kj::text_from(*f, "a string");
  };
  text("name", p.name);
  text("category", p.category);
  text("about", p.about);
  text("license", p.license);
  text("credit", p.credit);
  text("sha256", p.sha256);
  if (auto f = v.find("tags"); f != v.end()) {
    if (!f->is_array())
      throw kj::ReadError(fmt::format("invalid type: {}, expected a sequence", kj::type_name(*f)));
    for (const auto& t : *f) p.tags.push_back(kj::text_from(t, "a string"));
  }
  if (auto f = v.find("bytes"); f != v.end()) p.bytes = kj::u64_from(*f, "u64");
  return p;
}

// The keys must match those `pack_from` reads, since the index file written from this is parsed
// through it again.
nlohmann::ordered_json pack_to(const PackInfo& p) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["id"] = p.id;
  o["name"] = p.name;
  o["category"] = p.category;
  o["tags"] = p.tags;
  o["about"] = p.about;
  o["license"] = p.license;
  o["credit"] = p.credit;
  o["bytes"] = p.bytes;
  o["sha256"] = p.sha256;
  return o;
}

void remember(const std::string& base, const std::vector<PackInfo>& list) {
  IndexCache& c = index_cache();
  std::lock_guard lock(c.mutex);
  c.slot = std::make_pair(base, list);
}

void remove_quietly(const fs::path& p) {
  // The error code is ignored on purpose: a missing path is no error, and cleaning up must not
  // hide the result already at hand.
  std::error_code ec;
  fs::remove_all(p, ec);
}

}  // namespace

std::string packs_url() {
  std::string base(k_builtin_packs);
  if (const char* env = std::getenv("TEMBRIX_PACKS_URL")) {
    const std::string_view v(env);
    bool valid = true;
    for (std::size_t pos = 0; pos < v.size();) {
      const std::size_t at = pos;
      // A replacement character normally means the decoder met bad bytes, but the text may hold a
      // real one, encoded as exactly these three bytes. Only the first case makes the override
      // count as invalid, and then the built-in address stays.
      if (util::next_code_point(v, pos) == util::k_replacement_char &&
          !(pos - at == 3 && v.substr(at, 3) == "\xEF\xBF\xBD"))
        valid = false;
    }
    if (valid) base = v;
  }
  // Callers append file names directly, so the base must end with a slash.
  if (base.empty() || base.back() != '/') base += '/';
  return base;
}

util::Result<std::vector<PackInfo>> parse_index(std::string_view text) {
  try {
    const nlohmann::json v = kj::parse_strict(text, kj::Root::list);
    if (!v.is_array())
      return util::fail(kj::error_at(
          kj::ReadError(fmt::format("invalid type: {}, expected a sequence", kj::type_name(v)), {&v}), text,
          v));
    std::vector<PackInfo> out;
    for (const auto& e : v) {
      try {
        out.push_back(pack_from(e));
      } catch (const kj::ReadError& bad) {
        // Placed at the end of the pack record that could not be read.
        return util::fail(kj::error_at(kj::ReadError(bad.what(), {&e}), text, v));
      }
    }
    return out;
  } catch (const kj::ReadError& e) {
    return util::fail(e.what());
  }
}

util::Result<std::vector<PackInfo>> pack_index(const fs::path& root, const std::string& base, bool refresh) {
  // Without a refresh nothing here touches the network and nothing fails: a missing, damaged or
  // foreign file gives an empty list, which `install_pack` takes as a reason to refresh.
  if (!refresh) {
    {
      IndexCache& c = index_cache();
      std::lock_guard lock(c.mutex);
      if (c.slot && c.slot->first == base) return c.slot->second;
    }
    std::ifstream in(root / ".packs-index.json", std::ios::binary);
    if (!in) return std::vector<PackInfo>{};
    std::stringstream s;
    s << in.rdbuf();
    try {
      const std::string text = s.str();
      if (util::json_too_deep(text) != std::string_view::npos) return std::vector<PackInfo>{};
      // A pack record there that repeats a key is as damaged as one in the index itself.
      util::RepeatedKeyFinder repeated([](const std::vector<util::JsonLevel>& open) {
        return open.size() == 2 && !open[0].object && !open[1].object;
      });
      const nlohmann::json v = nlohmann::json::parse(text, repeated.callback());
      // Has to be caught while parsing: the parsed object keeps one value per key, so the text
      // dumped for `parse_index` below would no longer show the repeat.
      if (repeated.found()) return std::vector<PackInfo>{};
      // The file is a pair of base address and pack list; one saved for another base is ignored.
      if (!v.is_array() || v.size() != 2 || !v[0].is_string() || v[0].get<std::string>() != base)
        return std::vector<PackInfo>{};
      auto list = parse_index(v[1].dump());
      if (!list) return std::vector<PackInfo>{};
      remember(base, *list);
      return list;
    } catch (const std::exception&) {
      return std::vector<PackInfo>{};
    }
  }
  auto bytes = net::fetch(base + "index.json");
  if (!bytes) return util::fail(bytes.error());
  auto list = parse_index(*bytes);
  if (!list) return util::fail("the pack index is not valid: " + list.error());
  std::error_code ec;
  fs::create_directories(root, ec);
  nlohmann::ordered_json file = nlohmann::ordered_json::array();
  file.push_back(base);
  nlohmann::ordered_json packs = nlohmann::ordered_json::array();
  for (const PackInfo& p : *list) packs.push_back(pack_to(p));
  file.push_back(std::move(packs));
  {
    // Replaced whole: written beside and renamed, so a reader never sees half a file. Each
    // refresh writes a file of its own, as two threads of one process may refresh at once.
    static std::atomic<unsigned> written_count{0};
    const fs::path tmp =
        root / fmt::format(".packs-index.json.{}-{}.tmp", ::getpid(), written_count.fetch_add(1));
    const bool written = platform::write_temporary(tmp, file.dump()).ok();
    // A successful rename clears `ec`, so an earlier error from creating the folder does not
    // count. Failing to save is not reported, as the list is still valid and is remembered in
    // memory.
    if (written) fs::rename(tmp, root / ".packs-index.json", ec);
    if (!written || ec) fs::remove(tmp, ec);
  }
  remember(base, *list);
  return list;
}

util::Result<std::string> install_pack(const fs::path& root, const std::string& base, const std::string& id) {
  auto index = pack_index(root, base, false);
  std::vector<PackInfo> packs = index ? *index : std::vector<PackInfo>{};
  // Only the id is compared here, so a request by display name, or for a pack newer than the
  // cached index, fetches a fresh index first.
  if (std::none_of(packs.begin(), packs.end(), [&](const PackInfo& p) { return p.id == id; })) {
    auto fresh_index = pack_index(root, base, true);
    if (!fresh_index) return util::fail(fresh_index.error());
    packs = *fresh_index;
  }
  // The exact id wins over a name that happens to read the same, wherever the two stand.
  auto found = std::find_if(packs.begin(), packs.end(), [&](const PackInfo& p) { return p.id == id; });
  if (found == packs.end())
    found = std::find_if(packs.begin(), packs.end(),
                         [&](const PackInfo& p) { return util::ascii_equal_ci(p.name, id); });
  if (found == packs.end()) {
    set_record(id, [](InstallStatus& s) { s.missing = true; });
    std::string ids;
    for (const PackInfo& p : packs) ids += (ids.empty() ? "" : ", ") + p.id;
    return util::fail(fmt::format("no pack '{}' in the index. Packs: {}", id, ids));
  }
  const PackInfo pack = *found;
  // Until the pack's folder name is claimed, only the record under the requested name is changed;
  // the record under the pack's id may belong to a running install.
  set_record(id, [&](InstallStatus& s) {
    s.name = pack.name;
    s.total = pack.bytes;
    s.missing = false;
  });
  // The id names the kit's folder in the kits root as it stands: one plain name, nothing that
  // a path would read as another place ("kit/", "./kit") or as no folder at all.
  const std::string_view id_text = pack.id;
  if (id_text.empty() || id_text == "." || id_text == ".." || id_text.find('/') != std::string_view::npos ||
      id_text.find('\0') != std::string_view::npos)
    return util::fail(fmt::format("pack id '{}' is not a folder name", pack.id));
  const std::string& P = pack.id;
  {
    Installs& in = installs();
    std::lock_guard lock(in.mutex);
    // A second install of the same pack stops here, before it touches the files of the first. From
    // here on each path must reach the `erase` below, which is why the work sits in a lambda whose
    // early returns end only the lambda.
    if (!in.busy.insert(P).second)
      return util::fail(fmt::format("the pack '{}' is already being installed", P));
  }
  // Starts from a blank record, so the path or error of an earlier install does not linger.
  set_record(P, [&](InstallStatus& s) {
    s = InstallStatus{};
    s.id = P;
    s.name = pack.name;
    s.total = pack.bytes;
  });
  // Inside the kits root, so that the final rename stays on one file system.
  const fs::path staging = root / (".installing-" + P);
  // The archive is streamed to a hidden file beside the kits, never held in memory.
  const fs::path download = root / fmt::format(".download-{}-{}.zip", P, ::getpid());
  auto outcome = [&]() -> util::Result<std::string> {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return util::fail(ec.message());
    const uint64_t cap = pack.bytes != 0 ? std::min(pack.bytes, k_pack_limit) : k_pack_limit;
    if (pack.bytes > k_pack_limit)
      return util::fail(fmt::format("the pack is {} MiB, more than the {} MiB a pack may have",
                                    pack.bytes >> 20, k_pack_limit >> 20));
    const auto record_progress = [&](uint64_t received, uint64_t total) {
      // The caller may have asked by display name, so progress goes to both records. A total of 0
      // means unknown and leaves the size from the index.
      for (const std::string* who : {&P, &id})
        set_record(*who, [&](InstallStatus& s) {
          s.bytes = received;
          if (total != 0) s.total = total;
        });
    };
    auto got = net::fetch_to_file(
        base + P + ".zip", download, record_progress,
        cap == pack.bytes ? cap + 1 : cap);  // one byte over the index's size shows as a size mismatch
    // Relies on the exact start of the message from `net::fetch_to_file`; if that wording changes,
    // the general message below is returned instead.
    if (!got && pack.bytes != 0 && got.error().starts_with("download interrupted: larger than"))
      return util::fail(fmt::format("download size is more than the index says ({})", pack.bytes));
    if (!got) return util::fail(got.error());
    set_record(P, [](InstallStatus& s) { s.stage = "verifying"; });
    if (pack.bytes != 0 && *got != pack.bytes)
      return util::fail(fmt::format("download size {} does not match the index ({})", *got, pack.bytes));
    auto digest = net::sha256_file(download);
    if (!digest) return util::fail(digest.error());
    // Surrounding white space and letter case do not matter. An empty checksum in the index leaves
    // nothing to compare.
    const std::string want(util::trim_ascii(pack.sha256));
    if (!want.empty() && !util::ascii_equal_ci(want, *digest))
      return util::fail(fmt::format(
          "checksum mismatch: the download is damaged or not the published pack (got {})", *digest));
    set_record(P, [](InstallStatus& s) { s.stage = "unpacking"; });
    auto all = net::unzip::names(download);
    if (!all) return util::fail(all.error());
    std::optional<std::string> prefix;
    // A kit.json at the top of the archive wins; otherwise the first one exactly one folder deep
    // sets the prefix.
    if (std::find(all->begin(), all->end(), "kit.json") != all->end()) prefix = "";
    for (const std::string& n : *all) {
      if (prefix) break;
      if (n.ends_with("/kit.json") && std::count(n.begin(), n.end(), '/') == 1)
        prefix = n.substr(0, n.size() - 8);
    }
    if (!prefix) return util::fail("the pack has no kit.json");
    // An install cut short by the end of the process may have left files there, which would
    // otherwise end up in this kit.
    remove_quietly(staging);
    fs::create_directories(staging, ec);
    if (ec) return util::fail(ec.message());
    uint64_t written = 0;
    auto st = net::unzip::extract(
        download,
        [&](const std::string& name) -> util::Result<std::optional<fs::path>> {
          // An empty optional skips the entry, while a failure ends the whole extraction. Entries
          // outside the kit's folder and macOS metadata are skipped; a path that `safe_path`
          // refuses fails the pack.
          if (!name.starts_with(*prefix)) return std::optional<fs::path>{};
          const std::string rest = name.substr(prefix->size());
          const std::string last =
              rest.substr(rest.rfind('/') == std::string::npos ? 0 : rest.rfind('/') + 1);
          if (rest.starts_with("__MACOSX") || last.starts_with("._")) return std::optional<fs::path>{};
          const auto rel = net::unzip::safe_path(rest);
          if (!rel) return util::fail("unsafe path in pack: " + name);
          const fs::path file = staging / *rel;
          std::error_code e2;
          fs::create_directories(file.parent_path(), e2);
          if (e2) return util::fail(e2.message());
          ++written;
          return std::optional<fs::path>(file);
        },
        k_entry_limit);
    if (!st) return util::fail(st.error());
    remove_quietly(download);
    // Read before the installed kit is removed, so a pack with an unreadable manifest leaves the
    // old kit in place.
    if (auto m = kit::Manifest::read(staging); !m) return util::fail(m.error());
    const fs::path final_dir = root / P;
    // A folder cannot be renamed onto one that still has content.
    remove_quietly(final_dir);
    fs::rename(staging, final_dir, ec);
    if (ec) return util::fail("cannot move the kit into place: " + ec.message());
    return final_dir.string();
  }();
  if (!outcome) {
    // Nothing of a failed install stays behind: neither the download nor the staging folder.
    remove_quietly(download);
    remove_quietly(staging);
  }
  {
    Installs& in = installs();
    std::lock_guard lock(in.mutex);
    // Released only after the clean-up above; otherwise a new install of the same pack could lose
    // its staging folder to this one.
    in.busy.erase(P);
  }
  // Here only the pack's own record gets its final state; the one under the requested name is
  // finished by `install`, which covers both when the names are equal.
  if (id != P)
    set_record(P, [&](InstallStatus& s) {
      if (outcome) {
        s.stage = "done";
        s.path = *outcome;
        s.error.reset();
      } else {
        s.stage = "failed";
        s.error = outcome.error();
      }
    });
  return outcome;
}

util::Result<std::string> install(const fs::path& root, const std::string& base, const std::string& id) {
  auto result = install_pack(root, base, id);
  set_record(id, [&](InstallStatus& s) {
    if (result) {
      s.stage = "done";
      s.path = *result;
      s.error.reset();
    } else {
      s.stage = "failed";
      s.error = result.error();
    }
  });
  if (result) {
    const std::string pack = fs::path(*result).filename().string();
    notify_installed(pack);
    // Whoever waits under the requested name is told too, when the folder is called something
    // else.
    if (pack != id) notify_installed(id);
  }
  return result;
}

void install_async(const fs::path& root, const std::string& base, const std::string& id) {
  // Set before the thread starts, so a caller who looks right after this call sees the download
  // and no stale error.
  set_record(id, [](InstallStatus& s) {
    s.stage = "downloading";
    s.error.reset();
    s.bytes = 0;
    s.missing = false;
  });
  net::prepare_http();
  // The lambda holds copies, as the thread outlives this call. Its result can be dropped because
  // `install` has written it to the record.
  const bool started =
      util::background::start("breaker-pack-install", [root, base, id] { (void)install(root, base, id); });
  if (!started) {
    set_record(id, [](InstallStatus& s) {
      s.stage = "failed";
      s.error = "the download could not be started";
    });
  }
}

namespace {

void download_kit(const std::string& name) {
  const fs::path root = kits_root();
  const std::string base = packs_url();
  if (find_installed(root, name)) return;
  Installs& in = installs();
  {
    std::lock_guard lock(in.requests_mutex);
    // A request made before, even one that failed, is not started again from here. The lock is
    // released before the install starts.
    if (!in.download_requests.emplace(root.string(), base, name).second) return;
  }
  install_async(root, base, name);
}

}  // namespace

void offer_downloads() { dsp::breaker::library::offer_downloads(&download_kit); }

}  // namespace content::kits
