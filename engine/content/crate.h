#pragma once
// Salvage's crate: the folder of short records (catalog.json, records/*.mp3, covers/*.jpg),
// the catalogue's record type, the process-wide shared record list (read again when the
// catalogue file changes), finding a record by id, number or title, and getting the crate:
// its archive downloaded from the crate address, checked by size and SHA-256 and unpacked
// into the Salvage folder with the catalogue put in place last.
//
// Threads: reading and finding from any thread (the cache has its own lock); downloading and
// installing block, on the caller's job thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace dsp::salvage {

struct Record {
  std::string id;  // "012-gospel": the digits before the first dash are its number
  std::string title;
  std::string style;
  std::string label;
  std::uint32_t era = 0;
  bool vocals = false;
  std::string key;    // a pitch name: C, F#, Bb
  std::string scale;  // "major" or "minor"
  double bpm = 0;
  std::vector<double> beats;             // seconds from the start of the file, ascending
  std::vector<std::uint64_t> downbeats;  // indices into beats, ascending
  double seconds = 0;
  std::string file;  // relative to the Salvage folder: records/012-gospel.mp3

  bool operator==(const Record&) const = default;

  // "1972 soul": the era, then the label, or the style when there is no label.
  static std::string kind(const Record& record);
};

using RecordList = std::shared_ptr<const std::vector<Record>>;

// $TEMBRIX_SALVAGE_DIR as it stands, else $XDG_MUSIC_DIR/Tembrix/Salvage, else
// <home>/Music/Tembrix/Salvage; with no home folder known, a per-user folder in the temporary
// folder. Creates nothing.
std::filesystem::path root();

// $TEMBRIX_SALVAGE_URL (with "/" added when missing), else the built-in address: where the
// crate's description (crate.json: the archive's file name, size and SHA-256) lies.
std::string crate_url();

// The catalogue text read: the records, or what is wrong with it. Refused besides the
// reader's own faults: a record whose file is not a plain relative path inside the crate
// (no root, "..", backslash or empty part). Downbeats that name no beat are kept as they are.
util::Result<std::vector<Record>> parse_catalog(std::string_view text);

// The records of the installed crate; empty for a missing or broken catalogue. Never fails.
RecordList crate_records();

// A copy of the record the text names: exact id, then number ("12", "#12", "+12", "012"),
// then exact title, then part of a title (letter case aside). None when nothing matches.
std::optional<Record> find(std::string_view text);

// The unsigned 32-bit number a text is (digits, one leading "+"), or none.
std::optional<std::uint32_t> read_number(std::string_view text);

// Unpacks a crate archive file into `folder`: records/<name>.mp3 and covers/<name>.jpg
// (written as <name>.part, then renamed), then catalog.json last. Returns the number of
// records. Errors: the zip reader's, "cannot make <folder>: <reason>", "cannot write <path>:
// <reason>", "this archive has no catalog.json", "the crate's catalog is broken: <fault>",
// "the crate archive is empty".
util::Result<std::uint64_t> install_into(const std::filesystem::path& archive,
                                         const std::filesystem::path& folder);

// Bytes received so far and the expected total (0 unknown).
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Largest crate archive a download accepts.
inline constexpr std::uint64_t k_crate_limit = 1ull << 30;

// Reads <address>crate.json, streams the archive it names to a hidden file in the Salvage
// folder, checks its size and digest and installs it (the file is removed in every case).
// The number of records installed, or the download's or the installation's error, or
// "the crate description is not valid: <reason>", "download size <n> does not match the
// crate description (<m>)", "checksum mismatch: the download is damaged or not the published
// crate (got <digest>)".
util::Result<std::uint64_t> download(const std::string& address, const Progress& progress);

}  // namespace dsp::salvage
