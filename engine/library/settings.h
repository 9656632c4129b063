#pragma once
// The library settings record kept in settings.json: where projects live, the recent
// projects, reopening and autosave. The file also carries other owners' settings; the record
// keeps every key it does not own and writes it back unchanged.

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/recent.h"
#include "engine/util/result.h"

namespace library {

struct Settings {
  std::vector<std::string> library_folders;  // the first receives new projects
  std::vector<Recent> recent;                // newest first, at most 30
  bool reopen_last = false;
  bool autosave = true;
  double autosave_minutes = 3.0;
  std::uint64_t autosave_keep = 10;
  // Other owners' keys, as read. Each value keeps its members in the order it was read or
  // written, so an owner that gives its record a fixed key order finds it in the file.
  std::map<std::string, nlohmann::ordered_json, std::less<>> extra;

  bool operator==(const Settings&) const;  // defaulted where the JSON type is complete

  // The record used whenever none was read: the default library, autosave every 3 minutes.
  static Settings defaults();
};

// The recent entry as settings.json and library_get show it.
nlohmann::json recent_json(const Recent& recent);

// The whole text of settings.json; refused when it is not one object, when one of the
// library's own keys is doubled, null or of another type, or when a recent entry is malformed.
util::Result<Settings> read_settings(std::string_view text);
// Pretty JSON, the library's keys first in their order, then the other keys sorted (each
// value with its members in its own order).
std::string write_settings(const Settings& settings);

}  // namespace library
