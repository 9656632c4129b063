#pragma once
// The project files panel's pure side: the groups it lists from a project_files answer (missing
// audio first, files outside the folder third), each file row's marker, columns and hover text,
// the three tiles, the autosave line, and the summary lines of the Clean Up and Collect
// dialogs. Missing or mistyped fields read as absent: counts 0, texts empty, arrays empty.
// No toolkit; main thread in practice.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ui/projects_model/project_texts.h"

namespace app::projects_ui {

struct FileGroup {
  std::string id;  // "project", "audio", "bounces", "references", "backups", "other", "external", "missing"
  std::string label;
  nlohmann::json files = nlohmann::json::array();  // file objects
  std::uint64_t bytes = 0;
  bool warning = false;  // the missing audio
};

// Whether a "groups" element is listed: a positive "count", or the id "audio" or "bounces".
bool keep_file_group(const nlohmann::json& group);
FileGroup read_file_group(const nlohmann::json& group);
// The groups of an answer in the order the panel lists them.
std::vector<FileGroup> file_group_list(const nlohmann::json& answer);

// How a file row looks and what it says.
struct FileRow {
  enum class Marker { missing, used, unused, plain };
  Marker marker = Marker::plain;
  bool tracked = false;     // has a "used" field outside the missing group: can go onto a track
  bool unused_tag = false;  // "UNUSED" beside the columns (audio group only)
  std::string path;         // the file's "path"; empty when it has none
  std::string name;         // "Autosave  ·  <when>" in the backups group
  std::string size;         // human size; empty without "bytes"
  std::string duration;     // "4.2 s", "3:07"; empty without "duration"
  std::string rate;         // "44.1 kHz", "48 kHz", "—"
  std::string hover;
};
FileRow file_row(const nlohmann::json& file, std::string_view group, const DisplayPrefix& prefix = {});

// The tiles: ON DISK, UNUSED AUDIO ("None" when nothing is unused), EXTERNAL ("<n> file<s>").
struct FileTiles {
  std::string on_disk;
  std::string unused;    // "None" or a size
  std::string external;  // "None" or "1 file", "3 files"
  bool can_collect = false;
  bool can_clean_up = false;
};
FileTiles file_tiles(const nlohmann::json& answer);

// The status strip's line: "Edited  ·  Autosave every 3 min while there are changes".
std::string files_status_line(bool dirty, const nlohmann::json& project_status);

// "<n> file<s>" of the dialogs' summary lines.
std::string file_count_text(std::uint64_t count);

}  // namespace app::projects_ui
