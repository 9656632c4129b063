#pragma once
// One project of the library as the projects home shows it: read from one object of the
// engine's "projects_list" reply. Main thread only.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "ui/projects_model/thumbnail.h"

namespace app::projects_ui {

struct LibraryEntry {
  std::string name;
  std::string path;        // the project folder; the entry's identity in every widget id
  std::string when_label;  // "opened_label" when opened later than modified, else "modified_label"
  std::string key;         // "C"
  std::string scale;       // "major", "minor" ...
  // The arrangement's picture when the list was asked with thumbnails; shared, never copied.
  std::shared_ptr<const Thumbnail> thumbnail;
  std::uint64_t modified = 0;
  std::uint64_t opened = 0;
  std::uint64_t created = 0;
  double length_s = 0.0;
  double bpm = 0.0;
  std::uint64_t tracks = 0;
  double sample_rate = 0.0;  // 0 or less: not given
  std::uint64_t size_bytes = 0;
  bool missing = false;
  bool open = false;
  bool operator==(const LibraryEntry&) const = default;
};

// One project object; missing or mistyped keys give empty texts, zeros and false.
LibraryEntry read_project_entry(const nlohmann::json& project);
// The "projects" of a projects_list reply, in library order (objects only).
std::vector<LibraryEntry> read_library(const nlohmann::json& reply);

}  // namespace app::projects_ui
