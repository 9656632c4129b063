/*
 * Finds, checks and parses the splitter network, then shares one parsed copy through a
 * process-wide cache. get answers from the cache if it can; otherwise it reads the override file,
 * or the copy in the models folder, or downloads that copy. The mutex guards only the cache fields
 * and is not held while reading, downloading or parsing, so two first callers may both load, and
 * the later one's network stays cached.
 */
#include "engine/dsp/breaker/extract/model.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "engine/dsp/breaker/extract/net.h"
#include "engine/dsp/breaker/library/packs.h"
#include "engine/net/fetch.h"
#include "engine/platform/folders.h"
#include "engine/platform/regular_file.h"
#include "engine/util/utf8.h"

namespace dsp::breaker::extract::model {
namespace fs = std::filesystem;

namespace {

struct Cache {
  std::mutex mutex;
  NetRef net;
  std::string digest;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe.
Cache& cache() {
  static Cache c;
  return c;
}

// $TEMBRIX_BREAKER_MODEL_SHA256 when it holds a digest (any letter case); empty otherwise.
std::string digest_from_environment() {
  const char* env = std::getenv("TEMBRIX_BREAKER_MODEL_SHA256");
  if (env == nullptr) return {};
  std::string digest(env);
  if (digest.size() != 64) return {};
  for (char& c : digest) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
  }
  return digest;
}

// The digest set in the program, else the environment's.
std::string digest_in_use(const Cache& c) { return c.digest.empty() ? digest_from_environment() : c.digest; }

// A path that mended_utf8 would alter counts as not set.
std::optional<std::string> override_path() {
  const char* env = std::getenv("TEMBRIX_BREAKER_MODEL");
  if (env == nullptr) return std::nullopt;
  const std::string_view v(env);
  if (util::mended_utf8(v) != v) return std::nullopt;
  return std::string(v);
}

util::Result<std::string> read_all(const fs::path& path) { return platform::read_regular_file(path); }

// An empty expected digest switches the comparison off.
bool digest_accepts(const std::string& bytes, const std::string& expected) {
  return expected.empty() || library::sha256_hex(bytes) == expected;
}

// The model file in the models folder: fetched to a ".part" file beside it, checked, renamed.
util::Result<std::string> download(const Progress& progress, const std::string& expected) {
  std::error_code ec;
  fs::create_directories(dir(), ec);
  if (ec) return util::fail(ec.message());
  const fs::path target = dir() / k_file_name;
  fs::path part = target;
  part.replace_extension("part");
  const std::string url = library::packs_url() + "models/" + k_file_name;
  auto got = library::fetch_to_file(url, part, progress);
  if (!got) {
    // A file that could not be stored is the system's failure, not the download's.
    if (got.error().rfind("cannot write ", 0) == 0) return util::fail(got.error());
    return util::fail("could not download the drum splitter (" + got.error() + ")");
  }
  auto bytes = read_all(part);
  if (!bytes) {
    // Each failure after the fetch removes the ".part" file, so rejected bytes are not left
    // behind.
    fs::remove(part, ec);
    return util::fail(bytes.error());
  }
  if (!digest_accepts(*bytes, expected)) {
    fs::remove(part, ec);
    return util::fail("the downloaded drum splitter did not match its checksum; try again");
  }
  // The final name is given only after the digest check, so a download that stops halfway does not
  // replace the file that get looks for.
  fs::rename(part, target, ec);
  if (ec) {
    fs::remove(part, ec);
    return util::fail(ec.message());
  }
  return bytes;
}

}  // namespace

fs::path dir() { return platform::cache_dir() / "models"; }

std::string expected_digest() {
  // digest_in_use takes no lock itself; its callers hold the mutex.
  std::lock_guard lock(cache().mutex);
  return digest_in_use(cache());
}

// A network already cached stays in use, because get looks at the cache before any digest. Call
// forget as well to load under the new digest.
void set_expected_digest(std::string digest) {
  std::lock_guard lock(cache().mutex);
  cache().digest = std::move(digest);
}

// Only presence is tested: an override counts without a look at its file, and the digest is left
// to get.
bool installed() {
  if (override_path()) return true;
  std::error_code ec;
  return fs::is_regular_file(dir() / k_file_name, ec);
}

void forget() {
  std::lock_guard lock(cache().mutex);
  cache().net.reset();
}

util::Result<NetRef> get(const Progress& progress) {
  std::string expected;
  {
    std::lock_guard lock(cache().mutex);
    if (cache().net) return cache().net;
    // Copied under the lock, so this load works with one digest even if another thread sets a new
    // one.
    expected = digest_in_use(cache());
  }
  std::string bytes;
  // An override is read without the digest check, and a failed read is an error, not a reason to
  // download.
  if (const auto path = override_path()) {
    auto read = read_all(*path);
    if (!read) return util::fail("cannot read the splitter model " + *path + ": " + read.error());
    bytes = std::move(*read);
  } else {
    auto local = read_all(dir() / k_file_name);
    // A missing, unreadable or mismatched local file leads to a new download, which replaces it.
    if (local && digest_accepts(*local, expected)) {
      bytes = std::move(*local);
    } else {
      auto fetched = download(progress, expected);
      if (!fetched) return util::fail(fetched.error());
      bytes = std::move(*fetched);
    }
  }
  auto parsed = net::Net::from_bytes(bytes);
  if (!parsed) return util::fail(parsed.error());
  auto ref = std::make_shared<const net::Net>(std::move(*parsed));
  std::lock_guard lock(cache().mutex);
  cache().net = ref;
  return NetRef(ref);
}

}  // namespace dsp::breaker::extract::model
