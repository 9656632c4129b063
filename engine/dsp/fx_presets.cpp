/*
 * Keeps user presets as JSON files, in one folder per type under the settings directory. Reading
 * goes from a folder scan through the record codec into a sorted list, and find, save, remove and
 * rename look presets up through that list, so a file that does not parse is invisible to them.
 * Nothing is cached: each lookup reads the files again. Saving goes through a temporary file and a
 * rename, and the file it replaces is deleted last. Listing first moves presets and favourites
 * over from their former location.
 */
#include "engine/dsp/fx_presets.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/dsp/videz/legacy.h"
#include "engine/model/codec.h"
#include "engine/platform/folders.h"
#include "engine/platform/regular_file.h"
#include "engine/platform/temp_file.h"
#include "engine/platform/trash.h"
#include "engine/util/quote.h"
#include "engine/util/unicode.h"

namespace fx_presets {
namespace fs = std::filesystem;
namespace {

// ---- Files --------------------------------------------------------------------------------

std::string system_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

// Drops the reason for a failure; unreadable() reads the file again when the message is wanted.
std::optional<std::string> read_text(const fs::path& path) {
  util::Result<std::string> text = platform::read_regular_file(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

bool write_text(const fs::path& path, std::string_view text, std::error_code& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Buffered bytes may reach the disk only at the close, so the stream is tested again after it.
  if (out) out.close();
  if (!out) {
    // EIO stands in when errno is 0, so that a failure does not carry the code for success.
    error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
    return false;
  }
  return true;
}

// The full paths of a folder's entries in the order the system lists them; unreadable
// entries are skipped and an unreadable folder gives none.
std::vector<fs::path> scan_names(const fs::path& folder) {
  std::vector<fs::path> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return names;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    names.push_back(it->path());
  }
  return names;
}

fs::path presets_dir() { return settings_dir() / "presets"; }

// Removes `old_file` when it is a file other than `kept` (on a file system that ignores
// letter case the two may name one file).
void remove_replaced(const fs::path& old_file, const fs::path& kept) {
  std::error_code error;
  if (!fs::exists(old_file, error)) return;
  // If the comparison itself fails, the old file stays: a leftover is better than deleting the one
  // just written.
  if (fs::equivalent(old_file, kept, error) || error) return;
  fs::remove(old_file, error);
}

}  // namespace

fs::path settings_dir() { return platform::settings_dir(); }

// Makes a name usable as a file or folder name: it is trimmed, then each code point outside the
// kept set becomes one underscore, so " A/B: 50% " gives "A_B_ 50_". The name cannot be recovered
// from the result, which is why the real one is stored inside the JSON. A blank name gives
// "preset".
std::string safe_name(std::string_view name) {
  const std::string_view trimmed = util::unicode_trim(name);
  std::string out;
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const std::size_t start = pos;
    const char32_t cp = util::next_code_point(trimmed, pos);
    const bool kept = util::is_letter_or_digit(cp) || cp == ' ' || cp == '&' || cp == '\'' || cp == '+' ||
                      cp == '-' || cp == '.';
    if (kept) {
      // Copies the whole UTF-8 sequence of the code point, so accented letters stay intact.
      out.append(trimmed.substr(start, pos - start));
    } else {
      out += '_';
    }
  }
  if (out.empty()) return "preset";
  return out;
}

fs::path dir(std::string_view type) {
  migrate_legacy();
  return presets_dir() / safe_name(type);
}

fs::path file_path(std::string_view type, std::string_view name) {
  return presets_dir() / safe_name(type) / (safe_name(name) + ".json");
}

// The preset file is a record of the project file's JSON form: keys in this order, all
// written; a missing required key, a key given twice or a value of the wrong type refused.
const model::codec::RecordDesc& record_desc(const UserPreset*) {
  using model::codec::Written;
  static const model::codec::RecordDesc desc = model::codec::Table<UserPreset>("UserPreset")
                                                   .req<&UserPreset::name>("name")
                                                   .req<&UserPreset::type>("type")
                                                   .opt<&UserPreset::category>("category", Written::always)
                                                   .opt<&UserPreset::about>("about", Written::always)
                                                   .opt<&UserPreset::tags>("tags", Written::always)
                                                   .req<&UserPreset::params>("params")
                                                   .opt<&UserPreset::state>("state", Written::always)
                                                   .build();
  return desc;
}

std::string to_json(const UserPreset& preset) { return model::codec::write_record(preset); }

// Turns a codec error into an empty result; unreadable() is the call that keeps the message.
std::optional<UserPreset> parse_preset(std::string_view text) {
  util::Result<UserPreset> preset = model::codec::read_record<UserPreset>(text);
  if (!preset.ok()) return std::nullopt;
  return std::move(preset).value();
}

std::optional<UserPreset> read_json_file(const fs::path& path) {
  const std::optional<std::string> text = read_text(path);
  if (!text) return std::nullopt;
  return parse_preset(*text);
}

// Without a type, every folder under the presets directory is read. Files that cannot be read or
// parsed are left out silently.
std::vector<UserPreset> list(std::optional<std::string_view> type) {
  migrate_legacy();
  std::vector<fs::path> folders;
  if (type) {
    folders.push_back(presets_dir() / safe_name(*type));
  } else {
    for (const fs::path& entry : scan_names(presets_dir())) {
      std::error_code error;
      if (fs::is_directory(entry, error)) folders.push_back(entry);
    }
  }
  std::vector<UserPreset> presets;
  for (const fs::path& folder : folders) {
    for (const fs::path& entry : scan_names(folder)) {
      // Also passes over the temporaries of save(), since the extension of "x.json.tmp" is ".tmp".
      if (entry.filename().extension() != ".json") continue;
      if (std::optional<UserPreset> preset = read_json_file(entry)) presets.push_back(std::move(*preset));
    }
  }
  // Names are lowered once here rather than in each comparison. Sorting positions instead of
  // presets keeps the records still until the end.
  std::vector<std::pair<std::string, std::size_t>> order;  // lowered name, position
  for (std::size_t i = 0; i < presets.size(); ++i)
    order.emplace_back(util::unicode_lower(presets[i].name), i);
  // Orders by the type stored in the file, not by its folder, then by lowered name; equal pairs
  // stay in scan order.
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    const std::string& type_a = presets[a.second].type;
    const std::string& type_b = presets[b.second].type;
    if (type_a != type_b) return type_a < type_b;
    return a.first < b.first;
  });
  std::vector<UserPreset> sorted;
  sorted.reserve(presets.size());
  // The presets may be moved from only now, because the comparison above reads their types.
  for (const auto& [unused, i] : order) sorted.push_back(std::move(presets[i]));
  return sorted;
}

// Explains why an existing preset file does not show up in list(). An empty result means either
// that there is no such file or that it reads well. The path is built from the name directly,
// since find() cannot see a file that fails to parse.
std::optional<std::string> unreadable(std::string_view type, std::string_view name) {
  const fs::path path = file_path(type, name);
  std::error_code error;
  if (!fs::exists(path, error)) return std::nullopt;
  util::Result<std::string> text = platform::read_regular_file(path);
  if (!text) return text.error();
  util::Result<UserPreset> preset = model::codec::read_record<UserPreset>(*text);
  if (!preset) return preset.error();
  return std::nullopt;
}

// Matches without regard to letter case or to blanks around the name asked for, so " warm BASS"
// finds "Warm Bass". It compares the names stored in the files, not the file names.
std::optional<UserPreset> find(std::string_view type, std::string_view name) {
  const std::string wanted = util::unicode_lower(util::unicode_trim(name));
  for (UserPreset& preset : list(type)) {
    if (util::unicode_lower(preset.name) == wanted) return std::move(preset);
  }
  return std::nullopt;
}

util::Result<fs::path> save(const UserPreset& preset) {
  if (util::unicode_trim(preset.name).empty()) return util::fail("the preset needs a name");
  if (util::name_too_long(util::unicode_trim(preset.name)))
    return util::fail("a preset's name is at most " + std::to_string(util::k_name_chars) + " characters");
  const fs::path folder = presets_dir() / safe_name(preset.type);
  std::error_code error;
  fs::create_directories(folder, error);
  // A folder that already exists is not an error here, so the error code is tested and not the
  // returned bool.
  if (error) return util::fail("could not create " + folder.string() + ": " + system_error_text(error));

  // Looked up before the new file is written, as afterwards the search could find that one
  // instead. Saving "warm" over "Warm" may leave two files where letter case counts, and this
  // record gives the path of the older.
  const std::optional<UserPreset> existing = find(preset.type, preset.name);
  const fs::path target = file_path(preset.type, preset.name);
  // The temporary sits beside the target, so the rename stays within one file system and replaces
  // the old contents in one step.
  fs::path temporary = target;
  temporary.replace_extension(".json.tmp");

  int write_error = 0;
  if (util::Status written = platform::write_temporary(temporary, to_json(preset), &write_error);
      !written.ok())
    return util::fail("could not write " + temporary.string() + ": " +
                      system_error_text(std::error_code(write_error, std::system_category())));
  fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return util::fail("could not write " + target.string() + ": " + system_error_text(error));
  }
  // Only once the new file stands does the one it replaces go, so a failed write loses nothing.
  if (existing) remove_replaced(file_path(preset.type, existing->name), target);
  return target;
}

util::Status remove(std::string_view type, std::string_view name) {
  const std::optional<UserPreset> found = find(type, name);
  if (!found) return util::fail("no user preset " + util::quoted(name) + " for " + std::string(type));
  std::optional<fs::path> trash;
  // With the settings directory overridden, deleted presets go to a trash folder inside it. An
  // empty variable counts as unset, and then no folder is passed on.
  if (const char* dir = std::getenv("TEMBRIX_SETTINGS_DIR"); dir != nullptr && *dir != '\0') {
    trash = fs::path(dir) / "trash";
    std::error_code ignored;
    fs::create_directories(*trash, ignored);
  }
  // Uses the stored spelling for the path, because the name asked for may differ in letter case.
  util::Result<std::optional<fs::path>> moved = platform::move_to_trash(file_path(type, found->name), trash);
  if (!moved) return util::fail(moved.error());
  return {};
}

util::Status rename(std::string_view type, std::string_view old_name, std::string_view new_name) {
  std::optional<UserPreset> found = find(type, old_name);
  if (!found) return util::fail("no user preset " + util::quoted(old_name) + " for " + std::string(type));
  if (util::unicode_trim(new_name).empty()) return util::fail("the new name is empty");
  // A match that is the preset being renamed does not count as a clash, so "warm" can become
  // "Warm".
  if (const std::optional<UserPreset> other = find(type, new_name);
      other && util::unicode_lower(other->name) != util::unicode_lower(util::unicode_trim(old_name))) {
    return util::fail("there is already a user preset called " + util::quoted(new_name));
  }
  // Taken before the name changes below, since the path is derived from it.
  const fs::path old_file = file_path(type, found->name);
  found->name = std::string(util::unicode_trim(new_name));
  util::Result<fs::path> saved = save(*found);
  if (!saved.ok()) return util::fail(saved.error());
  // Reached only after a successful save, so a failed rename keeps the old file. After a change of
  // case alone, save() may have removed it already, or both paths may name one file;
  // remove_replaced copes with both.
  remove_replaced(old_file, saved.value());
  return {};
}

// Runs on each dir() and list() call, so it must be cheap when nothing is left to move and
// harmless when repeated. Each old file goes only after its replacement has been written, and
// whatever fails is tried again next time.
void migrate_legacy() {
  const fs::path presets = presets_dir();
  std::error_code error;
  const fs::path former = presets / "derazir";
  if (fs::is_directory(former, error)) {
    const fs::path current = presets / "videz";
    fs::create_directories(current, error);
    for (const fs::path& entry : scan_names(former)) {
      std::optional<UserPreset> preset = read_json_file(entry);
      // A file that does not parse stays where it is, which also keeps the former folder from
      // being removed.
      if (!preset) continue;
      const fs::path moved = current / entry.filename();
      // A preset already at the new place wins; the old one is neither copied nor deleted.
      if (fs::exists(moved, error)) continue;
      preset->type = "videz";
      dsp::videz::legacy::upgrade_user_params(preset->params);
      std::error_code write_error;
      if (write_text(moved, to_json(*preset), write_error)) fs::remove(entry, error);
    }
    fs::remove(former, error);  // only when empty
  }

  const fs::path former_favourites = presets / "derazir-favourites.txt";
  if (fs::is_regular_file(former_favourites, error)) {
    const fs::path favourites = presets / "videz-favourites.txt";
    // Splits at line feeds and drops a carriage return before them: "a\r\nb\n" gives "a" and "b",
    // with no empty last line.
    const auto lines_of = [](const std::string& text) {
      std::vector<std::string> lines;
      std::size_t start = 0;
      while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
      }
      return lines;
    };
    // Favourites already in the new file come first and keep their order; a missing file counts as
    // empty.
    std::vector<std::string> names = lines_of(read_text(favourites).value_or(""));
    for (const std::string& line : lines_of(read_text(former_favourites).value_or(""))) {
      std::string name = dsp::videz::legacy::preset_name(line);
      // Skipping names already listed also makes a second run harmless when the former file could
      // not be deleted.
      if (util::unicode_trim(name).empty() || std::find(names.begin(), names.end(), name) != names.end())
        continue;
      names.push_back(std::move(name));
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : "\n") + names[i];
    text += '\n';
    std::error_code write_error;
    if (write_text(favourites, text, write_error)) fs::remove(former_favourites, error);
  }
}

}  // namespace fx_presets
