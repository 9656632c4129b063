/*
 * Keeps a folder of short music records on disk and looks records up in it. Installing and reading
 * meet in catalog.json: an install unpacks the audio and covers, then swaps that file in, and the
 * next lookup sees its changed modification time and parses it again. Both sides use the same
 * parser, so a catalogue that readers would reject stops the install before it replaces the old
 * one. Lookups walk a shared, constant list, which stays valid for its holder while another thread
 * caches a newer one.
 */
#include "engine/content/crate.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <system_error>

#include "engine/dsp/chop/source.h"
#include "engine/model/codec.h"
#include "engine/net/fetch.h"
#include "engine/net/unzip.h"
#include "engine/platform/temp_file.h"
#include "engine/util/ascii.h"
#include "engine/util/json_depth.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace dsp::salvage {

// The argument is never read; only its type matters, to pick this overload. The table is built on
// the first call and shared afterwards.
const model::codec::RecordDesc& record_desc(const Record*) {
  using model::codec::Written;
  static const auto d = model::codec::Table<Record>("Record")
                            .req<&Record::id>("id")
                            .req<&Record::title>("title")
                            .req<&Record::style>("style")
                            .opt<&Record::label>("label", Written::always, true)
                            .req<&Record::era>("era")
                            .opt<&Record::vocals>("vocals", Written::always, true)
                            .req<&Record::key>("key")
                            .req<&Record::scale>("scale")
                            .req_strict<&Record::bpm>("bpm")
                            .req_strict<&Record::beats>("beats")
                            .req<&Record::downbeats>("downbeats")
                            .req_strict<&Record::seconds>("seconds")
                            .req<&Record::file>("file")
                            .build();
  return d;
}

namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_builtin_crate = "https://sounds.tembrix.app/salvage/";
// Largest single record or cover an archive may hold.
constexpr std::uint64_t k_entry_limit = 256ull << 20;

// The list last read, with the path and modification time it belongs to; lock guards the other
// fields. filled tells a cache never used from one that recorded a missing file, since time is
// empty in both cases. list is never null, so callers can walk it unchecked.
struct Cache {
  std::mutex lock;
  bool filled = false;
  fs::path path;
  std::optional<fs::file_time_type> time;
  RecordList list = std::make_shared<const std::vector<Record>>();
};

Cache& cache() {
  static Cache* const c = new Cache;  // never destroyed: job threads may read it at exit
  return *c;
}

// A plain relative path of named parts, "/" between them: nothing that could leave the crate.
bool inside_crate(std::string_view file) {
  if (file.empty() || file.front() == '/' || file.find('\\') != std::string_view::npos) return false;
  std::size_t pos = 0;
  // Running while pos equals the size gives a trailing slash its own empty last part: "records/"
  // has size 8, pos reaches 8, and the empty part is refused.
  while (pos <= file.size()) {
    const std::size_t next = std::min(file.find('/', pos), file.size());
    const std::string_view part = file.substr(pos, next - pos);
    if (part.empty() || part == "." || part == "..") return false;
    pos = next + 1;
  }
  return true;
}

std::string read_whole(const fs::path& p, bool& ok) {
  std::ifstream in(p, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

}  // namespace

std::string Record::kind(const Record& r) {
  return std::to_string(r.era) + " " + (r.label.empty() ? r.style : r.label);
}

fs::path root() { return chop::music_folder("TEMBRIX_SALVAGE_DIR", "Salvage"); }

std::string crate_url() {
  std::string base(k_builtin_crate);
  if (const char* env = std::getenv("TEMBRIX_SALVAGE_URL")) {
    const std::string_view v(env);
    if (util::mended_utf8(v) == v) base = v;
  }
  if (base.empty() || base.back() != '/') base += '/';
  return base;
}

util::Result<std::vector<Record>> parse_catalog(std::string_view text) {
  auto list = model::codec::read_record<std::vector<Record>>(text);
  if (!list) return util::fail(list.error());
  for (const Record& r : *list) {
    // Downbeats are taken as they stand: the cutting places a beat past the list on the
    // average beat and leaves out bars that do not move forward.
    if (!inside_crate(r.file))
      return util::fail(fmt::format("record {}: the file '{}' is not inside the crate", r.id, r.file));
  }
  return list;
}

RecordList crate_records() {
  const fs::path path = root() / "catalog.json";
  std::error_code ec;
  std::optional<fs::file_time_type> time;
  // The time is taken before the text is read. If the file is swapped in between, the new text is
  // stored under the old time, and the next call sees the difference and reads again; the other
  // order could keep old text under the new time. A missing file leaves time empty, which is
  // cached too.
  if (const auto t = fs::last_write_time(path, ec); !ec) time = t;
  Cache& c = cache();
  const std::lock_guard guard(c.lock);
  if (c.filled && c.path == path && c.time == time) return c.list;
  bool ok = false;
  const std::string text = read_whole(path, ok);
  auto parsed = ok ? parse_catalog(text) : util::Result<std::vector<Record>>(util::fail("unreadable"));
  // A fresh vector replaces the pointer; the old one is not altered, as other threads may still be
  // walking it. An unreadable or refused catalogue becomes an empty list that stays cached until
  // the path or time changes.
  c.list = std::make_shared<const std::vector<Record>>(parsed ? std::move(*parsed) : std::vector<Record>{});
  c.path = path;
  c.time = time;
  c.filled = true;
  return c.list;
}

std::optional<std::uint32_t> read_number(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(ch - '0');
    // Tested after each digit, so v is at most 4294967295 before the next step, and ten times that
    // plus 9 fits easily in 64 bits. "4294967295" is accepted, "4294967296" gives none.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

std::optional<Record> find(std::string_view text) {
  const std::string_view trimmed = util::unicode_trim(text);
  const std::string lower = util::unicode_lower(trimmed);
  std::string_view digits = trimmed;
  while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  const std::optional<std::uint32_t> number = read_number(digits);
  // Holding the pointer keeps the records alive for all the passes below, even if another thread
  // reloads the cache meanwhile.
  const RecordList list = crate_records();
  for (const Record& r : *list)
    if (r.id == trimmed) return r;
  if (number) {
    for (const Record& r : *list) {
      const std::string_view id = r.id;
      // Without a dash, find gives npos and the whole id is tried as the number. For "#12" the
      // digits are 12, and "012-gospel" yields 012, also 12, so they match.
      if (const auto n = read_number(id.substr(0, id.find('-'))); n && *n == *number) return r;
    }
  }
  // Whole titles go before parts of titles, so "Rain" finds the record of that name even when
  // "Rainy Day" stands earlier in the list.
  for (const Record& r : *list)
    if (util::unicode_lower(r.title) == lower) return r;
  for (const Record& r : *list)
    if (util::unicode_lower(r.title).find(lower) != std::string::npos) return r;
  return std::nullopt;
}

util::Result<std::uint64_t> install_into(const fs::path& archive, const fs::path& folder) {
  const fs::path incoming = folder / fmt::format(".catalog-{}.incoming", ::getpid());
  bool have_catalog = false;
  std::uint64_t installed = 0;
  std::optional<std::pair<fs::path, fs::path>> pending;  // the last entry written: .part, final
  std::error_code ec;
  // Moves the last entry to its final name. It runs when the next entry is asked for, and once
  // more after the walk, because only then is the entry known to be fully written. The path is
  // copied before the reset, as the error message still needs it.
  const auto finish_pending = [&]() -> util::Status {
    if (!pending) return {};
    fs::rename(pending->first, pending->second, ec);
    const fs::path final_path = pending->second;
    pending.reset();
    if (ec) return util::fail(fmt::format("cannot write {}: {}", final_path.string(), ec.message()));
    ++installed;
    return {};
  };
  const auto target = [&](const std::string& name) -> util::Result<std::optional<fs::path>> {
    if (auto st = finish_pending(); !st) return util::fail(st.error());
    const auto rel = net::unzip::safe_path(name);
    if (!rel) return std::optional<fs::path>{};
    const std::string text = rel->generic_string();
    if (text == "catalog.json") {
      fs::create_directories(folder, ec);
      if (ec) return util::fail(fmt::format("cannot make {}: {}", folder.string(), ec.message()));
      have_catalog = true;
      return std::optional<fs::path>(incoming);
    }
    const bool record = text.starts_with("records/") && text.ends_with(".mp3");
    const bool cover = text.starts_with("covers/") && text.ends_with(".jpg");
    // A path must have exactly two parts, the folder and the name: "records/a.mp3" is taken,
    // "records/x/a.mp3" is skipped without an error.
    if ((!record && !cover) || std::distance(rel->begin(), rel->end()) != 2) return std::optional<fs::path>{};
    const fs::path final_path = folder / *rel;
    fs::create_directories(final_path.parent_path(), ec);
    if (ec)
      return util::fail(fmt::format("cannot make {}: {}", final_path.parent_path().string(), ec.message()));
    fs::path part = final_path;
    part.replace_extension("part");
    pending.emplace(part, final_path);
    return std::optional<fs::path>(part);
  };
  util::Status walked = net::unzip::extract(archive, target, k_entry_limit);
  if (walked) walked = finish_pending();
  // Still set when the walk stopped before this entry was renamed, so its .part file may be
  // incomplete and is removed.
  if (pending) {
    // A file that cannot be written is named by where it was going, not by its .part name.
    const std::string written = fmt::format("cannot write {}: ", pending->first.string());
    if (!walked && walked.error().starts_with(written))
      walked = util::fail(fmt::format("cannot write {}: {}", pending->second.string(),
                                      walked.error().substr(written.size())));
    remove_quietly(pending->first);
  }
  if (!walked) {
    remove_quietly(incoming);
    return util::fail(walked.error());
  }
  if (!have_catalog) return util::fail("this archive has no catalog.json");
  bool ok = false;
  const std::string text = read_whole(incoming, ok);
  // The text is in memory from here on, so the temporary copy can go before the checks, and none
  // of the returns below has to clean it up.
  remove_quietly(incoming);
  if (!ok)
    return util::fail(
        fmt::format("cannot write {}: it could not be read back", (folder / "catalog.json").string()));
  auto parsed = parse_catalog(text);
  if (!parsed) return util::fail("the crate's catalog is broken: " + parsed.error());
  if (installed == 0 || parsed->empty()) return util::fail("the crate archive is empty");
  fs::create_directories(folder, ec);
  if (ec) return util::fail(ec.message());
  const fs::path catalog = folder / "catalog.json";
  // Written beside the final file so that the rename stays within one folder; a reader then opens
  // either the old catalogue or the complete new one.
  const fs::path part = folder / "catalog.json.part";
  if (util::Status written = platform::write_temporary(part, text); !written.ok())
    return util::fail(fmt::format("cannot write {}: {}", catalog.string(), written.error()));
  fs::rename(part, catalog, ec);
  if (ec) {
    remove_quietly(part);
    return util::fail(fmt::format("cannot write {}: {}", catalog.string(), ec.message()));
  }
  return static_cast<std::uint64_t>(parsed->size());
}

util::Result<std::uint64_t> download(const std::string& address, const Progress& progress) {
  std::string base = address;
  if (base.empty() || base.back() != '/') base += '/';
  auto described = net::fetch(base + "crate.json", {}, 64u << 10);
  if (!described) return util::fail(described.error());
  std::string file, sha256;
  std::uint64_t bytes = 0;
  if (util::json_too_deep(*described) != std::string_view::npos)
    return util::fail("the crate description is not valid: " + util::json_depth_error());
  try {
    const auto j = nlohmann::json::parse(*described);
    file = j.at("file").get<std::string>();
    bytes = j.at("bytes").get<std::uint64_t>();
    sha256 = j.at("sha256").get<std::string>();
  } catch (const std::exception& e) {
    return util::fail(std::string("the crate description is not valid: ") + e.what());
  }
  // inside_crate alone would allow folders; the slash test narrows it to one name, which is then
  // appended to the base address.
  if (!inside_crate(file) || file.find('/') != std::string::npos)
    return util::fail("the crate description is not valid: the archive's name is not a plain file name");
  if (sha256.size() != 64) return util::fail("the crate description is not valid: no SHA-256 digest");
  // The upper limit also keeps bytes + 1, used below as the download limit, from overflowing.
  if (bytes == 0 || bytes > k_crate_limit)
    return util::fail(fmt::format("the crate description is not valid: an archive of {} bytes", bytes));
  const fs::path folder = root();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return util::fail(fmt::format("cannot make {}: {}", folder.string(), ec.message()));
  // Streamed to the disk, never held whole; one byte over the described size is a mismatch.
  const fs::path temp = folder / fmt::format(".crate-download-{}.zip", ::getpid());
  // Wrapped in a lambda so that each return inside it, failure or success, still reaches the
  // removal of the temporary file below.
  auto outcome = [&]() -> util::Result<std::uint64_t> {
    auto got = net::fetch_to_file(base + file, temp, progress, bytes + 1);
    if (!got && got.error().starts_with("download interrupted: larger than"))
      return util::fail(fmt::format("download size is more than the crate description says ({})", bytes));
    if (!got) return util::fail(got.error());
    if (*got != bytes)
      return util::fail(
          fmt::format("download size {} does not match the crate description ({})", *got, bytes));
    auto digest = net::sha256_file(temp);
    if (!digest) return util::fail(digest.error());
    if (!util::ascii_equal_ci(*digest, sha256))
      return util::fail(fmt::format(
          "checksum mismatch: the download is damaged or not the published crate (got {})", *digest));
    return install_into(temp, folder);
  }();
  remove_quietly(temp);
  return outcome;
}

}  // namespace dsp::salvage
