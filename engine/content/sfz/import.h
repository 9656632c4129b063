#pragma once
// The SFZ import job: one SFZ file becomes an instrument folder under the instruments root
// (instrument.json and sfz-import.json), its samples played where they are or converted into
// the folder as 48 kHz 24-bit FLAC by up to four worker threads. Runs on the caller's thread
// until done; no progress, no cancel.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/sfz/report.h"
#include "engine/dsp/sampled/format.h"
#include "engine/util/result.h"

namespace dsp::sampled::sfz {

struct ImportOptions {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> license;
  std::optional<std::string> credit;
  bool copy = false;
};

struct Imported {
  std::filesystem::path folder;
  dsp::sampled::format::Manifest manifest;
  ImportReport report;
};

struct CopyJob {
  std::string source;
  std::optional<std::uint64_t> start;
  std::optional<std::uint64_t> end;
  bool operator==(const CopyJob&) const = default;
};

util::Result<Imported> import(const std::filesystem::path& sfz_file, const std::filesystem::path& root,
                              const ImportOptions& options);

// The .sfz files of a folder and its subfolders down to three levels, sorted.
std::vector<std::filesystem::path> find_sfz(const std::filesystem::path& folder);

// A file stem as a display name: "grand_piano-v2" gives "Grand Piano V2".
std::string pretty(std::string_view text);

// Converts every distinct sample of the manifest into the folder's samples/ as 48 kHz FLAC and
// points the manifest at the copies; the number of files written, or the first failure.
util::Result<std::size_t> copy_samples(dsp::sampled::format::Manifest& manifest,
                                       const std::filesystem::path& folder);

}  // namespace dsp::sampled::sfz
