#pragma once
// What an SFZ import made of its file: regions read and used, skip reasons, honoured and
// ignored opcodes, notes, missing files and the articulations that came out. Filled by the
// conversion, completed by the import job, written as sfz-import.json and returned by the
// import command.

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace dsp::sampled {

namespace sfz {

struct ArtReport {
  std::string id;
  std::string name;
  std::string kind;
  std::optional<std::uint8_t> keyswitch;
  std::optional<std::string> for_;
  std::uint64_t zones = 0;
  std::uint64_t layers = 0;
  std::uint64_t round_robins = 0;
};

struct ImportReport {
  std::string sfz;
  std::uint64_t regions = 0;
  std::uint64_t imported_regions = 0;
  std::map<std::string, std::uint64_t> skipped;
  std::string profile;
  std::string family;
  std::array<std::uint8_t, 2> range{0, 127};
  std::vector<ArtReport> articulations;
  std::map<std::string, std::uint64_t> used;
  std::map<std::string, std::uint64_t> ignored;
  std::vector<std::string> ignored_control;
  std::map<std::string, std::uint64_t> skipped_headers;
  std::vector<std::string> notes;
  std::vector<std::string> missing_files;
  std::uint64_t files = 0;
};

// The file form: pretty JSON with the keys in the record's order.
std::string report_text(const ImportReport& report);

}  // namespace sfz

// The report as a JSON value (the same content as sfz-import.json).
nlohmann::json sfz_report(const sfz::ImportReport& report);

}  // namespace dsp::sampled
