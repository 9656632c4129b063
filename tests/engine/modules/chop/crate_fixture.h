#pragma once
// The chop and salvage command records for a test engine, and a small generated Salvage crate: drum-loop
// records encoded as MP3 with LAME, JPEG covers, catalog.json, and the archive of them (with its crate.json)
// in a folder that file:// addresses can serve.

#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/export/mp3_encoder.h"
#include "engine/modules/chop/chop_cmds.h"
#include "engine/net/fetch.h"
#include "tests/engine/net/zip_fixture.h"
#include "tests/support/signals.h"

namespace crate_test {

// The records of both command modules, for a harness engine.
inline commands::CommandList chop_and_salvage() {
  commands::CommandList out = chop_cmd::command_list();
  commands::append(out, salvage_cmd::command_list());
  return out;
}

namespace fs = std::filesystem;
using nlohmann::json;

struct RecordDef {
  std::string id, title, style, key, scale;
  unsigned era;
  bool vocals;
  double bpm;
};

inline const std::vector<RecordDef>& records() {
  static const std::vector<RecordDef> defs = {
      {"003-funk", "Horn Street", "funk horns", "G", "major", 1974, false, 100.0},
      {"012-gospel", "Gospel Train", "gospel soul", "A", "minor", 1968, true, 98.76},
      {"020-italo", "Night Drive", "italo disco", "F#", "major", 1983, false, 120.0},
  };
  return defs;
}

// Eight bars of kick and snare at the record's tempo, louder in bars 5 to 8.
inline std::string mp3_of(const RecordDef& r) {
  constexpr double rate = 44100;
  const double beat = 60.0 / r.bpm;
  std::vector<float> x(static_cast<std::size_t>(32 * beat * rate + rate * 0.5), 0.0f);
  for (int b = 0; b < 32; ++b) {
    const double gain = b >= 16 ? 0.8 : 0.3;
    test_signals::add_hit(x, b % 2 == 0 ? test_signals::Drum::kick : test_signals::Drum::snare, b * beat,
                          rate, gain);
  }
  auto bytes = export_::mp3_encode(x, x, static_cast<int>(rate), export_::Mp3Mode::Cbr);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

inline std::string jpeg() {
  std::vector<unsigned char> rgb(16 * 16 * 3, 128);
  std::string out;
  stbi_write_jpg_to_func(
      [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size);
      },
      &out, 16, 16, 3, rgb.data(), 80);
  return out;
}

inline json catalog_json() {
  json list = json::array();
  for (const RecordDef& r : records()) {
    json beats = json::array(), downbeats = json::array();
    for (int b = 0; b < 32; ++b) beats.push_back(b * 60.0 / r.bpm);
    for (int b = 0; b < 32; b += 4) downbeats.push_back(b);
    list.push_back({{"id", r.id},
                    {"title", r.title},
                    {"style", r.style},
                    {"era", r.era},
                    {"vocals", r.vocals},
                    {"key", r.key},
                    {"scale", r.scale},
                    {"bpm", r.bpm},
                    {"beats", beats},
                    {"downbeats", downbeats},
                    {"seconds", 32 * 60.0 / r.bpm},
                    {"file", "records/" + r.id + ".mp3"},
                    {"artist", "skipped"}});
  }
  return list;
}

// The entries of a whole crate archive.
inline std::vector<breaker_test::ZipItem> crate_items() {
  std::vector<breaker_test::ZipItem> items;
  items.push_back({"catalog.json", catalog_json().dump()});
  for (const RecordDef& r : records()) {
    items.push_back({"records/" + r.id + ".mp3", mp3_of(r), false});
    items.push_back({"covers/" + r.id + ".jpg", jpeg(), false});
  }
  return items;
}

inline void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Serves `archive` from `folder` with a crate.json that describes it (the size and digest
// given, or its own); the file:// address of the folder.
inline std::string serve(const fs::path& folder, const std::string& archive,
                         std::optional<std::uint64_t> bytes = {}, std::optional<std::string> sha = {}) {
  write_file(folder / "crate.zip", archive);
  const json described = {{"file", "crate.zip"},
                          {"bytes", bytes.value_or(archive.size())},
                          {"sha256", sha.value_or(net::sha256_hex(archive))}};
  write_file(folder / "crate.json", described.dump());
  return "file://" + folder.string();
}

}  // namespace crate_test
