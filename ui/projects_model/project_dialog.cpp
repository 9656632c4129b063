/*
 * Builds the values behind the project dialogs, words them, and shapes the JSON that confirming
 * them needs. An opener fills a ProjectDialog, then the id, width, title and body functions each
 * switch on its kind. From there the argument and change helpers turn the fields into command
 * arguments, and the done texts and job_status word the outcome. The dialog's optional reply links
 * these steps: for a dry run, empty means that the answer is still awaited. Nothing is kept
 * between calls, so each function depends on its arguments alone.
 */
#include "ui/projects_model/project_dialog.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>

#include "engine/library/paths.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"
#include "ui/projects_model/project_texts.h"

namespace app::projects_ui {
namespace {

using Json = nlohmann::json;
using Kind = ProjectDialog::Kind;

// An absent step and the kinds other than Quit and Close share the last phrase, so a new kind
// reads as opening another project until it gets its own. The result completes the sentence in
// dialog_body: Quit gives "Save your changes before quitting?".
std::string step_reason(const std::optional<PendingStep>& step) {
  if (step && step->kind == PendingStep::Kind::Quit) return "before quitting";
  if (step && step->kind == PendingStep::Kind::Close) return "before closing it";
  return "before opening another project";
}

// " (yesterday)" from "Yesterday 21:40"; nothing for today's autosave.
std::string recovery_day(const Json& description) {
  // The day is what stands before the first space. In "Yesterday 21:40" that space is at index 9,
  // so substr(0, 9) keeps "Yesterday". The clock time is left out because the callers' texts take
  // it from "clock".
  const std::string when = text_of(description, "when");
  if (when.rfind("Today", 0) == 0) return {};
  return " (" + util::unicode_lower(when.substr(0, when.find(' '))) + ")";
}

std::string recovery_name(const Json& description) {
  if (description.is_object() && description.contains("name") && description["name"].is_string())
    return description["name"].get<std::string>();
  return "Untitled";
}

}  // namespace

// Each array element gives one entry, even an element that is no object, so positions in the
// result match positions in the reply. read_library differs: it drops such elements.
std::vector<TemplateInfo> read_template_list(const Json& reply) {
  std::vector<TemplateInfo> out;
  // contains() has to come before the lookup: operator[] on a const json object has undefined
  // behaviour when the key is absent.
  if (!reply.is_object() || !reply.contains("templates") || !reply["templates"].is_array()) return out;
  for (const Json& t : reply["templates"]) {
    TemplateInfo info{text_of(t, "name"), text_of(t, "title"), text_of(t, "about"), {}};
    // A track that is no string is kept as an empty text, so the number of tracks still matches
    // the reply.
    if (t.is_object() && t.contains("tracks") && t["tracks"].is_array())
      for (const Json& n : t["tracks"])
        info.tracks.push_back(n.is_string() ? n.get<std::string>() : std::string());
    out.push_back(std::move(info));
  }
  return out;
}

// An element without a usable path keeps its place with an empty path, so callers must expect one.
std::vector<ProjectRef> read_recent(const Json& settings) {
  std::vector<ProjectRef> out;
  if (!settings.is_object() || !settings.contains("recent") || !settings["recent"].is_array()) return out;
  for (const Json& r : settings["recent"]) out.push_back({text_of(r, "name"), text_of(r, "path")});
  return out;
}

std::string parent_folder(std::string_view path) {
  std::filesystem::path p{std::string(path)};
  if (!p.has_filename()) p = p.parent_path();  // "/a/b/" names b
  // "/a/b/" has become "/a/b" by now and gives "/a". The root is its own parent, which the second
  // test catches, and a bare "song" has no parent at all; both give an empty text.
  if (!p.has_parent_path() || p.parent_path() == p) return {};
  return p.parent_path().string();
}

ProjectDialog rename_dialog(const LibraryEntry& entry) {
  ProjectDialog d;
  d.kind = Kind::Rename;
  d.path = entry.path;
  d.name = entry.name;
  return d;
}

// The path stays that of the source project; only the suggested name changes, from "Song" to "Song
// copy". Whether that name is already taken is not checked here.
ProjectDialog duplicate_dialog(const LibraryEntry& entry) {
  ProjectDialog d;
  d.kind = Kind::Duplicate;
  d.path = entry.path;
  d.name = entry.name + " copy";
  return d;
}

// The size is carried along because dialog_body quotes it. Focus is off so that no text field is
// asked to take the keyboard.
ProjectDialog trash_dialog(const LibraryEntry& entry) {
  ProjectDialog d;
  d.kind = Kind::Trash;
  d.path = entry.path;
  d.name = entry.name;
  d.size = entry.size_bytes;
  d.focus = false;
  return d;
}

// The held step travels inside the dialog, so whoever handles the answer finds it there, and
// dialog_body words its question from it.
ProjectDialog unsaved_dialog(PendingStep step) {
  ProjectDialog d;
  d.kind = Kind::Unsaved;
  d.step = std::move(step);
  d.focus = false;
  return d;
}

ProjectDialog restore_autosave_dialog(nlohmann::json offer) {
  ProjectDialog d;
  d.kind = Kind::Recovery;
  // Anything but an object becomes an empty object, so the reply is always set for this dialog.
  // The texts then fall back to "Untitled" and an empty clock time.
  d.reply = offer.is_object() ? std::move(offer) : nlohmann::json::object();
  return d;
}

ProjectDialog notice_dialog(std::string title, std::string message) {
  ProjectDialog d;
  d.kind = Kind::Notice;
  d.title = std::move(title);
  d.message = std::move(message);
  d.focus = false;
  return d;
}

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new Kind. The return after it serves only a value outside the enum. The width, title and body
// functions follow the same pattern.
std::string_view dialog_id(Kind kind) {
  switch (kind) {
    case Kind::New:
      return "new";
    case Kind::SaveAs:
      return "saveas";
    case Kind::Rename:
      return "rename";
    case Kind::Duplicate:
      return "dup";
    case Kind::Trash:
      return "trash";
    case Kind::Unsaved:
      return "unsaved";
    case Kind::CleanUp:
      return "cleanup";
    case Kind::Collect:
      return "collect";
    case Kind::Recovery:
      return "recovery";
    case Kind::Template:
      return "template";
    case Kind::Library:
      return "library";
    case Kind::Notice:
      return "info";
  }
  return "info";
}

float dialog_width(Kind kind) {
  switch (kind) {
    case Kind::New:
      return 660;
    case Kind::SaveAs:
      return 520;
    case Kind::Rename:
      return 440;
    case Kind::Duplicate:
      return 500;
    case Kind::Trash:
      return 470;
    case Kind::Unsaved:
      return 470;
    case Kind::CleanUp:
      return 560;
    case Kind::Collect:
      return 580;
    case Kind::Recovery:
      return 500;
    case Kind::Template:
      return 440;
    case Kind::Library:
      return 560;
    case Kind::Notice:
      return 480;
  }
  return 480;
}

// Trash names the project from the dialog, since the entry may be any one in the library. Unsaved
// is about the open project and so uses `project_name`.
std::string dialog_title(const ProjectDialog& d, std::string_view project_name) {
  switch (d.kind) {
    case Kind::New:
      return "New Project";
    case Kind::SaveAs:
      // first_save wins over as_copy when both are set. dialog_body tests them in the same order,
      // which keeps title and text in step.
      return d.first_save ? "Save Project" : d.as_copy ? "Save a Copy" : "Save As";
    case Kind::Rename:
      return "Rename Project";
    case Kind::Duplicate:
      return "Duplicate Project";
    case Kind::Trash:
      return fmt::format("Move \u201c{}\u201d to the {}?", d.name, k_trash);
    case Kind::Unsaved:
      return fmt::format("\u201c{}\u201d has unsaved changes", project_name);
    case Kind::CleanUp:
      return "Clean Up Unused Audio";
    case Kind::Collect:
      return "Collect Files";
    case Kind::Recovery:
      return "Tembrix didn't close properly";
    case Kind::Template:
      return "Save as Template";
    case Kind::Library:
      return "Library and Autosave";
    case Kind::Notice:
      return d.title;
  }
  return {};
}

std::string dialog_body(const ProjectDialog& d, std::string_view) {
  switch (d.kind) {
    case Kind::SaveAs:
      if (d.first_save)
        return "Give the project a name and a place. Its audio, bounces and backups will live in the same "
               "folder.";
      if (d.as_copy) return "Writes a copy and leaves you in the project you have open.";
      return "Saves under a new name and carries on there. The project you have open stays as it was last "
             "saved.";
    case Kind::Rename:
      return "The project folder is renamed too. Its audio stays linked.";
    case Kind::Trash:
      return fmt::format(
          "The whole project folder ({}) goes to the {}. Nothing is deleted: to get it back, open the {} and "
          "choose Put Back.",
          library::human_size(d.size), k_trash, k_trash);
    case Kind::Unsaved:
      return fmt::format(
          "Save your changes {}? If you don't, they are gone, apart from the most recent autosave in the "
          "project's backups folder.",
          step_reason(d.step));
    case Kind::CleanUp:
      // The dry run has three states: no reply yet, a count above 0, and a count of 0. The missing
      // reply must be tested first, because reply_count gives 0 for it too and the dialog would
      // say that there is nothing to clean up while the search is still running. Collect below
      // works the same way.
      if (!d.reply) return "Looking through the project's audio folder\u2026";
      if (reply_count(d.reply) > 0)
        return "No clip, original take, note edit, reference or other project uses these files any more.";
      return "Nothing to clean up. Every file in the audio folder is used by a clip, kept as an original "
             "take, or needed by note edits or another project.";
    case Kind::Collect:
      if (!d.reply) return "Checking where the project's audio lives\u2026";
      if (reply_count(d.reply) > 0)
        return "These files are used by the project but live outside its folder. Collecting copies them into "
               "the project's audio folder and saves, so the folder can be moved, backed up or sent on its "
               "own. The originals stay where they are.";
      return "Everything this project plays is already inside its folder.";
    case Kind::Recovery: {
      // A description with name "Song", clock "21:40" and when "Yesterday 21:40" asks to restore
      // the autosave of “Song” from 21:40 (yesterday). Without a reply the null value still works,
      // as the readers accept a value that is no object.
      const Json desc = d.reply.value_or(Json());
      return fmt::format("Restore the autosave of \u201c{}\u201d from {}{}?", recovery_name(desc),
                         text_of(desc, "clock"), recovery_day(desc));
    }
    case Kind::Template:
      return "Keeps the tracks, routing, effects, tempo and key. Clips and audio are left out.";
    case Kind::Notice:
      return d.message;
    case Kind::New:
    case Kind::Duplicate:
    case Kind::Library:
      return {};
  }
  return {};
}

// new_project_args and new_project_path_line both go through here, so the folder name shown is the
// name sent.
std::string name_or_untitled(std::string_view text) {
  const std::string_view t = util::trim_ascii(text);
  return t.empty() ? std::string("Untitled") : std::string(t);
}

std::string count_text(std::uint64_t n, std::string_view word) {
  return fmt::format("{} {}{}", n, word, n == 1 ? "" : "s");
}

std::uint64_t count_of(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return 0;
  // The unsigned test comes first: a value of 2^63 or more read as int64 could come out negative
  // and be lost. A signed value of 5 passes the second test, and -5 gives 0.
  return it->is_number_unsigned() || it->get<std::int64_t>() >= 0 ? it->get<std::uint64_t>() : 0;
}

// No reply and a reply that found nothing both give 0. A caller that must tell them apart tests
// the optional itself.
std::uint64_t reply_count(const std::optional<Json>& reply) { return reply ? count_of(*reply, "count") : 0; }

// The type is checked before get(), which throws on a value of another type.
std::string text_of(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag_of(const Json& object, const char* key) {
  if (!object.is_object()) return false;
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Each index is checked against its table before use: a key or scale out of range falls back to
// the first entry ("C", "major"), and a template index beyond the list sends the empty template's
// name. A tempo that is not finite goes out as null.
Json new_project_args(const ProjectDialog& d) {
  Json args{{"name", name_or_untitled(d.name)},
            {"location", std::string(util::trim_ascii(d.location))},
            {"bpm", std::isfinite(d.bpm) ? Json(d.bpm) : Json(nullptr)},
            {"key", k_keys[d.key < std::size(k_keys) ? d.key : 0]},
            {"scale", k_scales[d.scale < std::size(k_scales) ? d.scale : 0]},
            {"template", d.template_index < d.templates.size() ? d.templates[d.template_index].name
                                                               : std::string(empty_template_name)}};
  // Index 0 is "Device rate", which is expressed by leaving "sample_rate" out. Index 2 sends
  // 48000, so k_rates and k_rate_labels must keep the same order.
  if (d.rate > 0 && d.rate < std::size(k_rates)) args["sample_rate"] = k_rates[d.rate];
  return args;
}

std::string new_project_path_line(const ProjectDialog& d, const DisplayPrefix& prefix) {
  // Trailing slashes go because one is added below; a location typed with or without them gives
  // the same line.
  std::string_view loc = d.location;
  while (!loc.empty() && loc.back() == '/') loc.remove_suffix(1);
  return tilde_path(loc, prefix) + "/" + name_or_untitled(d.name);
}

// A count of 1 with unsaved changes gives "Save and Move 1 File to Trash"; a count of 3 without
// them gives "Move 3 Files to Trash".
std::string cleanup_confirm_label(const Json& reply) {
  const std::uint64_t n = reply_count(reply);
  const bool unsaved = flag_of(reply, "unsaved_changes");
  return fmt::format("{}Move {} File{} to {}", unsaved ? "Save and " : "", n, n == 1 ? "" : "s", k_trash);
}

std::string cleanup_done_text(std::uint64_t count) {
  return fmt::format("Moved {} to the {}", count_text(count, "unused file"), k_trash);
}

std::string collect_done_text(std::uint64_t count) {
  return fmt::format("Collected {} into the project", count_text(count, "file"));
}

std::string restore_done_text(const Json& description) {
  return fmt::format("Restored the {} autosave of {} \u2014 save to keep it", text_of(description, "clock"),
                     recovery_name(description));
}

// An empty "missing_audio" array counts as success, just like an absent one. With two entries,
// "Opened" becomes "Opened — 2 audio files could not be found" and the error flag is set.
JobStatus job_status(std::string_view done_text, const Json& reply) {
  if (reply.is_object() && reply.contains("missing_audio") && reply["missing_audio"].is_array() &&
      !reply["missing_audio"].empty())
    return {fmt::format("{} \u2014 {} could not be found", done_text,
                        count_text(reply["missing_audio"].size(), "audio file")),
            true};
  return {std::string(done_text), false};
}

}  // namespace app::projects_ui

namespace app::projects_ui {

// Picking C from the folders A, B, C gives C, A, B: the pick moves to the front without appearing
// twice. Paths are compared as exact texts, so "/a" and "/a/" count as different folders. Rows
// without a path are dropped.
nlohmann::json default_folder_change(const nlohmann::json& settings, const std::string& picked) {
  nlohmann::json folders = nlohmann::json::array({picked});
  if (settings.is_object() && settings.contains("folders") && settings["folders"].is_array())
    for (const nlohmann::json& f : settings["folders"]) {
      const std::string path = text_of(f, "path");
      if (!path.empty() && path != picked) folders.push_back(path);
    }
  return {{"folders", folders}};
}

// A value that is no finite number is written as null: rounding it would give a count from
// nowhere (llround of a NaN or an infinity has no defined result).
nlohmann::json autosave_minutes_change(double minutes) {
  if (!std::isfinite(minutes)) return {{"autosave_minutes", nullptr}};
  // Doubling before rounding gives half-minute steps: 2.3 becomes 4.6, rounds to 5 and is halved
  // to 2.5.
  return {{"autosave_minutes", std::round(minutes * 2) / 2}};
}

nlohmann::json autosave_keep_change(double keep) {
  if (!std::isfinite(keep)) return {{"autosave_keep", nullptr}};
  // llround takes halves away from zero, so 2.5 gives 3, and the value is written as an integer.
  return {{"autosave_keep", std::llround(keep)}};
}

std::vector<FolderTag> folder_tags(std::size_t index, const nlohmann::json& folder) {
  std::vector<FolderTag> tags;
  if (index == 0) tags.push_back(FolderTag::new_projects);
  // Only an explicit false marks the folder as gone; a row that lacks "exists" gets no such tag.
  const bool gone = folder.is_object() && folder.contains("exists") && folder["exists"].is_boolean() &&
                    !folder["exists"].get<bool>();
  if (gone) tags.push_back(FolderTag::not_found);
  return tags;
}

// Silence means off here, while files_status_line treats only an explicit false in its status
// object as off.
bool autosave_on(const nlohmann::json& settings) {
  if (!settings.is_object()) return false;
  const auto it = settings.find("autosave");
  return it != settings.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace app::projects_ui
