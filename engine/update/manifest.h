#pragma once
// The update manifest on the update host ("/download/latest.json", at most 256 KiB), the
// settings of every update request, the rule a download address must satisfy, and the check
// that turns a manifest into an offer for this installation. Every failure is a lower-case
// message without a final full stop. Blocking; on the update worker threads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/util/result.h"

namespace update {

struct MacAsset {
  std::string version, url, sha256;
  std::uint64_t size = 0;
  std::string min_os;
};

struct WinAsset {
  std::string version, url, sha256;
  std::uint64_t size = 0;
  std::string portable_url, portable_sha256;
  std::uint64_t portable_size = 0;
};

struct Manifest {
  std::string version, released, notes_url;
  std::vector<std::string> notes;
  std::optional<MacAsset> mac;
  std::optional<WinAsset> windows;
};

enum class InstallKind : std::uint8_t { DiskImage = 0, Installer = 1, Portable = 2 };
// The kind of this build's installation, or none where the program has no installer of its own
// (such a build is offered nothing).
std::optional<InstallKind> this_install_kind();

struct UpdateEndpoint {
  std::string manifest_url;     // https://<host>/download/latest.json
  std::string download_prefix;  // https://<host>/download/
  bool https_only = true;
  std::optional<InstallKind> kind;
  // The update host's addresses: `TEMBRIX_UPDATE_HOST` (an https base), else the maker's host.
  static UpdateEndpoint defaults();
};

struct UpdateOffer {
  std::string version, url, sha256;  // checksum in lower case
  std::vector<std::string> notes;    // at most 6
  std::string notes_url;
  std::uint64_t size = 0;  // at most 2 GiB; 0 = unknown
  InstallKind kind = InstallKind::DiskImage;
  bool operator==(const UpdateOffer&) const = default;
};

namespace outcome {
struct Nothing {};
struct Problem {
  std::string message;
};
struct Offer {
  UpdateOffer offer;
};
}  // namespace outcome
using CheckOutcome = std::variant<outcome::Nothing, outcome::Problem, outcome::Offer>;

inline constexpr std::uint64_t k_manifest_limit = 262144;
inline constexpr std::uint64_t k_largest_update = 2147483648ull;

// Reads the manifest's JSON (every key optional, unknown keys ignored, a doubled key refused).
util::Result<Manifest> read_manifest(const std::string& text);
util::Result<Manifest> fetch_manifest(const UpdateEndpoint& endpoint);
// The running macOS version; none on other systems.
std::optional<std::string> macos_version();
bool download_url_allowed(const UpdateEndpoint& endpoint, const std::string& url);
CheckOutcome check_manifest(const Manifest& manifest, std::optional<InstallKind> kind,
                            const UpdateEndpoint& endpoint, const std::optional<std::string>& os_version);

// A SHA-256 checksum as text: 64 hexadecimal digits of either case.
bool is_checksum_text(std::string_view text);

}  // namespace update
