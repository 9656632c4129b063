#pragma once
// The projects home's pure side: which projects it lists in which order, how many recent
// cards fit, and every text of its header, rows and cards. The home's window code draws
// these; nothing here needs the toolkit. Main thread only.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/projects_model/library_entry.h"
#include "ui/projects_model/project_texts.h"

namespace app::firstrun {

// What the home asks the frame loop to do (at most one per frame).
struct HomeAction {
  // The last three come from the projects view's bar around the home: back to the open
  // project, the Library and Autosave dialog, the cloud button.
  enum class Kind {
    Open,
    New,
    OpenOther,
    Sample,
    Rename,
    Duplicate,
    Trash,
    Reveal,
    Locate,
    Forget,
    Hide,
    Library,
    Cloud,
  };
  Kind kind = Kind::Open;
  std::string path;                           // open, reveal, locate, forget
  std::optional<std::size_t> template_index;  // new_project
  projects_ui::LibraryEntry entry;            // rename, duplicate, trash
};

}  // namespace app::firstrun

namespace app::projects_ui {

using ::app::projects_ui::LibraryEntry;

// The sort choice: 0 Recent (any other value too), 1 Name, 2 Date created.
inline constexpr int k_sort_recent = 0, k_sort_name = 1, k_sort_created = 2;

// The lists of one frame: indices into the library list.
struct HomeLists {
  std::string query;               // the trimmed search text, lower-cased
  std::vector<std::size_t> shown;  // matching entries (missing ones too), sorted
  std::vector<std::size_t> cards;  // recent cards: the first present entries, none while searching
  std::size_t present = 0;         // entries whose folder is there
};
HomeLists home_lists(const std::vector<LibraryEntry>& library, std::string_view search, int sort,
                     float content_width);

// Content width for the available width: avail − 72 kept within 640..1400.
float content_width(float avail);
// Recent cards in a row: (w + 16) / 300, kept within 2..5.
std::size_t card_columns(float content_width);

// "<n> project<s>  ·  <size>  ·  <folders>" over the present entries and the library_get reply.
std::string summary_line(const std::vector<LibraryEntry>& library, const nlohmann::json& library_reply,
                         const DisplayPrefix& prefix = {});
// "ALL PROJECTS", or "MATCHING \"<SEARCH>\"" for a search.
std::string list_caption(std::string_view search);
// "No project is called anything like \"<search>\"."
std::string no_match_text(std::string_view search);

// Column and card texts.
std::string tempo_text(double bpm);                                  // "120 bpm", "92.5 bpm"
std::string key_text(std::string_view key, std::string_view scale);  // "C maj", "A min", "D dorian"
std::string rate_text(double sample_rate);                           // "44.1 kHz", "48 kHz", "—"
std::string card_detail(const LibraryEntry& entry);  // "3:07  ·  120 bpm  ·  C maj  ·  4 tracks"

}  // namespace app::projects_ui

namespace app::firstrun {

// The Name order: a's name before b's, the lower-cased names compared byte by byte (a shorter
// prefix first).
bool name_less(const projects_ui::LibraryEntry& a, const projects_ui::LibraryEntry& b);

}  // namespace app::firstrun
