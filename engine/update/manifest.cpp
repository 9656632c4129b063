/*
 * Fetches the release description, parses it into a Manifest and decides whether it holds an offer
 * for one kind of installation. Parsing is lenient about missing members and strict about wrong
 * types and repeated keys; whether the needed values are present and acceptable is decided later,
 * in check_manifest(). The URL and checksum tests are used again when the download starts, so both
 * stages apply the same rules. Errors travel as result values, with the JSON library's exceptions
 * caught at the parse.
 */
#include "engine/update/manifest.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/net/address.h"
#include "engine/net/fetch.h"
#include "engine/platform/process.h"
#include "engine/update/update_request.h"
#include "engine/update/version.h"
#include "engine/util/ascii.h"
#include "engine/util/json_depth.h"

namespace update {
namespace {

constexpr const char* k_default_host = "https://updates.tembrix.app";

// Reads the members of one record, naming it in its errors as the JSON reader of the release
// tooling does ("struct Manifest").
class Fields {
 public:
  // Keeps a reference to the object, which must outlive the reader. In the readers below a missing
  // or null member counts as success and leaves the target at its default.
  Fields(const nlohmann::json& object, const char* record) : o_(object), record_(record) {}
  util::Status text(const char* key, std::string& into) const {
    const auto it = o_.find(key);
    if (it == o_.end() || it->is_null()) return {};
    if (!it->is_string()) return wrong(key, "a string");
    into = it->get<std::string>();
    return {};
  }
  util::Status count(const char* key, std::uint64_t& into) const {
    const auto it = o_.find(key);
    if (it == o_.end() || it->is_null()) return {};
    // A non-negative number stored as signed is accepted too; -1 and 5.0 are refused.
    if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0))
      return wrong(key, "an unsigned integer");
    into = it->get<std::uint64_t>();
    return {};
  }
  util::Status texts(const char* key, std::vector<std::string>& into) const {
    const auto it = o_.find(key);
    if (it == o_.end() || it->is_null()) return {};
    if (!it->is_array()) return wrong(key, "a sequence");
    for (const auto& v : *it) {
      if (!v.is_string()) return wrong(key, "a sequence of strings");
      into.push_back(v.get<std::string>());
    }
    return {};
  }
  // A null result has two meanings: the member is absent and `st` is untouched, or it has the
  // wrong type and `st` holds the failure. Callers must look at `st` as well. A returned pointer
  // is valid only while the document lives.
  const nlohmann::json* object(const char* key, util::Status& st, const char* what) const {
    const auto it = o_.find(key);
    if (it == o_.end() || it->is_null()) return nullptr;
    if (!it->is_object()) {
      st = wrong(key, what);
      return nullptr;
    }
    return &*it;
  }

 private:
  util::Status wrong(const char* key, const char* expected) const {
    return util::fail(std::string("invalid type for `") + key + "`: expected " + expected + " in " + record_);
  }
  const nlohmann::json& o_;
  const char* record_;
};

// Leaves the enclosing function with the failure, turned from a Status into whatever Result that
// function returns. The do/while makes it a single statement that takes a semicolon.
#define TEMBRIX_TRY(expr)                                                \
  do {                                                                   \
    if (util::Status st_ = (expr); !st_) return util::fail(st_.error()); \
  } while (false)

util::Result<MacAsset> read_mac(const nlohmann::json& o) {
  Fields f(o, "struct MacAsset");
  MacAsset a;
  TEMBRIX_TRY(f.text("version", a.version));
  TEMBRIX_TRY(f.text("url", a.url));
  TEMBRIX_TRY(f.text("sha256", a.sha256));
  TEMBRIX_TRY(f.count("size", a.size));
  TEMBRIX_TRY(f.text("min_os", a.min_os));
  return a;
}

util::Result<WinAsset> read_win(const nlohmann::json& o) {
  Fields f(o, "struct WinAsset");
  WinAsset a;
  TEMBRIX_TRY(f.text("version", a.version));
  TEMBRIX_TRY(f.text("url", a.url));
  TEMBRIX_TRY(f.text("sha256", a.sha256));
  TEMBRIX_TRY(f.count("size", a.size));
  TEMBRIX_TRY(f.text("portable_url", a.portable_url));
  TEMBRIX_TRY(f.text("portable_sha256", a.portable_sha256));
  TEMBRIX_TRY(f.count("portable_size", a.portable_size));
  return a;
}

// Dotted numbers ("14.2"); none when any part is not an unsigned number.
std::optional<std::vector<std::uint64_t>> dotted(std::string_view trimmed_from) {
  const std::string text(util::trim_ascii(trimmed_from));
  if (text.empty()) return std::nullopt;
  std::vector<std::uint64_t> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t dot = text.find('.', at);
    const std::string part = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    // Twenty digits are the length of the largest 64-bit number. An empty part, as in "14." or
    // "14..2", makes the whole text invalid.
    if (part.empty() || part.size() > 20) return std::nullopt;
    for (char c : part)
      if (c < '0' || c > '9') return std::nullopt;
    // strtoull sets errno only on overflow, so an old value must be cleared to make the test below
    // meaningful.
    errno = 0;
    const unsigned long long v = std::strtoull(part.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    parts.push_back(v);
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return parts;
}

bool below(std::vector<std::uint64_t> a, std::vector<std::uint64_t> b) {
  // The shorter list is padded with zeros, so 14 equals 14.0; parts compare as numbers, so 14.2 is
  // below 14.10.
  const std::size_t n = std::max(a.size(), b.size());
  a.resize(n, 0);
  b.resize(n, 0);
  return a < b;
}

const char* extension_of(InstallKind kind) {
  switch (kind) {
    case InstallKind::DiskImage:
      return ".dmg";
    case InstallKind::Installer:
      return ".exe";
    case InstallKind::Portable:
      return ".zip";
  }
  return "";
}

}  // namespace

// A SHA-256 digest is 32 bytes, hence 64 hex digits; both cases are accepted.
bool is_checksum_text(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Chosen at compile time. The portable kind is never returned here, so a caller that wants it has
// to set it itself.
std::optional<InstallKind> this_install_kind() {
#if defined(__APPLE__)
  return InstallKind::DiskImage;
#elif defined(_WIN32)
  return InstallKind::Installer;
#else
  return std::nullopt;
#endif
}

UpdateEndpoint UpdateEndpoint::defaults() {
  // An empty variable counts as unset. Trailing slashes are dropped because the paths bring their
  // own, and download URLs must match the prefix exactly. `https_only` stays true for a replaced
  // host, so fetch_manifest() refuses a plain http one.
  std::string host = k_default_host;
  if (const char* env = std::getenv("TEMBRIX_UPDATE_HOST"); env != nullptr && *env != '\0') host = env;
  while (host.ends_with('/')) host.pop_back();
  return UpdateEndpoint{host + "/download/latest.json", host + "/download/", true, this_install_kind()};
}

util::Result<Manifest> read_manifest(const std::string& text) {
  // A key given twice is an error, which the JSON library would settle silently.
  std::vector<std::set<std::string>> seen;
  std::string doubled;
  const auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    // One set per open object, so "version" may appear at the top and again under "mac", while two
    // in the same object are caught. Only the first repeated key is kept for the message.
    if (event == E::object_start) seen.emplace_back();
    if (event == E::object_end && !seen.empty()) seen.pop_back();
    if (event == E::key && !seen.empty() && !seen.back().insert(parsed.get<std::string>()).second &&
        doubled.empty())
      doubled = parsed.get<std::string>();
    return true;
  };
  if (util::json_too_deep(text) != std::string_view::npos) return util::fail(util::json_depth_error());
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text, watch);
  } catch (const nlohmann::json::exception& e) {
    return util::fail(e.what());
  }
  // Reported after the parse, so a syntax error takes precedence.
  if (!doubled.empty()) return util::fail("duplicate field `" + doubled + "`");
  if (!doc.is_object()) return util::fail("invalid type: expected struct Manifest");
  Fields f(doc, "struct Manifest");
  Manifest m;
  TEMBRIX_TRY(f.text("version", m.version));
  TEMBRIX_TRY(f.text("released", m.released));
  TEMBRIX_TRY(f.text("notes_url", m.notes_url));
  TEMBRIX_TRY(f.texts("notes", m.notes));
  util::Status st;
  if (const nlohmann::json* mac = f.object("mac", st, "struct MacAsset")) {
    auto a = read_mac(*mac);
    if (!a) return util::fail(a.error());
    m.mac = std::move(*a);
  }
  // Tells a "mac" member of the wrong type from an absent one, since both skip the block above.
  if (!st) return util::fail(st.error());
  if (const nlohmann::json* win = f.object("windows", st, "struct WinAsset")) {
    auto a = read_win(*win);
    if (!a) return util::fail(a.error());
    m.windows = std::move(*a);
  }
  if (!st) return util::fail(st.error());
  return m;
}

util::Result<Manifest> fetch_manifest(const UpdateEndpoint& endpoint) {
  if (endpoint.https_only && !endpoint.manifest_url.starts_with("https://"))
    return util::fail("refusing a non-https update address");
  net::HttpRequest request =
      update_agent(endpoint.manifest_url, endpoint.https_only, std::chrono::seconds(20));
  request.max_body = k_manifest_limit;
  const std::string host = net::host_of(endpoint.manifest_url);
  auto reply = net::exchange(request);
  if (!reply) return util::fail("could not reach " + host + " (" + reply.error() + ")");
  if (reply->status >= 400)
    return util::fail("could not reach " + host + " (HTTP " + std::to_string(reply->status) + ")");
  // A good status can still come with an incomplete body, and a truncated text must not reach the
  // parser.
  if (!reply->body_whole) {
    const std::string reason = reply->body_over_limit ? "larger than 256 KiB" : "the answer was cut off";
    return util::fail("could not read the update information (" + reason + ")");
  }
  auto manifest = read_manifest(reply->body);
  if (!manifest) return util::fail("the update information is not valid (" + manifest.error() + ")");
  // Only the top-level version is required here; a version given for one platform is checked in
  // check_manifest().
  if (!parse_version(manifest->version)) return util::fail("the update information has no version");
  return manifest;
}

std::optional<std::string> macos_version() {
  // Only macOS has the tool; elsewhere it does not start and no minimum applies.
  return platform::tool_output("/usr/bin/sw_vers", "-productVersion");
}

bool download_url_allowed(const UpdateEndpoint& endpoint, const std::string& url) {
  if (endpoint.https_only && !url.starts_with("https://")) return false;
  if (!url.starts_with(endpoint.download_prefix)) return false;
  // What follows the prefix must be a single file name. The prefix should end in a slash, as the
  // default does, or the remainder could continue a folder's name.
  const std::string rest = url.substr(endpoint.download_prefix.size());
  // Four characters are the length of an extension alone, so the ending tested on the whole URL
  // below lies inside this part.
  if (rest.size() < 4 || rest.size() > 128) return false;
  for (char c : rest)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
  if (rest.find("..") != std::string::npos) return false;
  return url.ends_with(".dmg") || url.ends_with(".exe") || url.ends_with(".zip");
}

// Picks the asset for the kind, then checks the system minimum, the version, the URL and the
// remaining values, reporting the first problem met. It does not compare the offer with the
// running version; an equal or older one is returned as an offer too.
CheckOutcome check_manifest(const Manifest& m, std::optional<InstallKind> kind,
                            const UpdateEndpoint& endpoint, const std::optional<std::string>& os_version) {
  if (!kind) return outcome::Nothing{};
  std::string asset_version, url, sha256, min_os;
  std::uint64_t size = 0;
  switch (*kind) {
    case InstallKind::DiskImage:
      if (!m.mac) return outcome::Nothing{};
      asset_version = m.mac->version, url = m.mac->url, sha256 = m.mac->sha256, size = m.mac->size;
      min_os = m.mac->min_os;
      break;
    case InstallKind::Installer:
      // An asset without a URL counts as nothing on offer here, whereas a disk image without one
      // goes on to the URL check and becomes a problem.
      if (!m.windows || m.windows->url.empty()) return outcome::Nothing{};
      asset_version = m.windows->version, url = m.windows->url, sha256 = m.windows->sha256,
      size = m.windows->size;
      break;
    case InstallKind::Portable:
      if (!m.windows || m.windows->portable_url.empty()) return outcome::Nothing{};
      asset_version = m.windows->version, url = m.windows->portable_url, sha256 = m.windows->portable_sha256;
      size = m.windows->portable_size;
      break;
    default:
      return outcome::Nothing{};
  }
  // The platform's own version wins, so one platform can be at a different release than the
  // manifest as a whole.
  const std::string version = asset_version.empty() ? m.version : asset_version;
  if (*kind == InstallKind::DiskImage && os_version) {
    const auto running = dotted(*os_version), needed = dotted(min_os);
    // Blocks only when both versions can be read: 13.6 against "14" is refused, while an empty or
    // odd minimum sets no limit.
    if (running && needed && below(*running, *needed))
      return outcome::Problem{"Tembrix " + version + " needs macOS " + min_os + " or later"};
  }
  if (!parse_version(version)) return outcome::Problem{"the update information has a bad version"};
  if (!download_url_allowed(endpoint, url))
    return outcome::Problem{"the update information points somewhere unexpected"};
  // The URL test accepts any of three extensions; this ties it to the one for the kind. A size of
  // 0 passes, and the downloader then skips its size comparison.
  if (url.size() <= 3 || !url.ends_with(extension_of(*kind)) || !is_checksum_text(sha256) ||
      size > k_largest_update)
    return outcome::Problem{"the update information is incomplete"};
  UpdateOffer offer;
  offer.version = version;
  offer.url = url;
  offer.sha256 = util::ascii_lower(sha256);
  // At most the first six notes are passed on; the minimum keeps the end iterator inside a shorter
  // list.
  offer.notes.assign(m.notes.begin(),
                     m.notes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(6, m.notes.size())));
  offer.notes_url = m.notes_url;
  offer.size = size;
  offer.kind = *kind;
  return outcome::Offer{std::move(offer)};
}

}  // namespace update
