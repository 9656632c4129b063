/*
 * Narrows the sound list to devices and turns the scan status into texts. The status may be absent
 * or hold unexpected types; its readers here then fall back to "never" or 0, and the texts build
 * on those values. plugin_list returns indices into the entries it was given, so they go stale
 * when that list changes.
 */
#include "ui/actions/plugin_list.h"

#include "engine/model/project.h"
#include "ui/actions/match.h"
#include "ui/actions/picker_model.h"
#include "ui/actions/selection.h"

namespace app::browser {

long long plugin_count(const picker::PluginScanStatus* s) {
  if (s == nullptr || !s->is_object()) return 0;
  const auto it = s->find("count");
  // The JSON type decides, not the value: 3.0 is stored as a float and gives 0.
  return it != s->end() && it->is_number_integer() ? it->get<long long>() : 0;
}

namespace {

std::string scanned_of(const picker::PluginScanStatus* s) {
  if (s == nullptr || !s->is_object()) return "never";
  const auto it = s->find("scanned");
  return it != s->end() && it->is_string() ? it->get<std::string>() : "never";
}

}  // namespace

std::vector<std::size_t> plugin_list(const std::vector<sounds_ui::SoundEntry>& entries, PluginFilter filter,
                                     std::string_view query) {
  const std::vector<std::string> words = palette::query_words(query);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const sounds_ui::SoundEntry& e = entries[i];
    if (e.kind != "effect" && e.kind != "instrument") continue;
    if (filter == PluginFilter::effects && e.kind == "instrument") continue;
    if (filter == PluginFilter::instruments && e.kind != "instrument") continue;
    // Joining the fields lets one word hit the name and another the about text. A query without
    // words skips the matching and keeps what passed the filter.
    if (!words.empty() && !palette::match_score(words, e.name + " " + e.about + " " + e.tags).matched)
      continue;
    out.push_back(i);
  }
  return out;
}

// The first entry with the id decides, so the id of a preset or chain gives false although it is
// in the list.
bool listed_device(const std::vector<sounds_ui::SoundEntry>& entries, std::string_view id) {
  for (const sounds_ui::SoundEntry& e : entries)
    if (e.id == id) return e.kind == "effect" || e.kind == "instrument";
  return false;
}

std::string status_long(const picker::PluginScanStatus* status, bool narrow) {
  if (!picker::hosting_available(status)) return "Plugin hosting is not available in this build";
  const std::string when = scanned_of(status);
  // Keeps "never scanned" apart from a scan that found nothing, which reads "0 plugins found".
  if (when == "never") return "No scan yet";
  const long long n = plugin_count(status);
  if (narrow) return std::to_string(n) + " found";
  return std::to_string(n) + " plugin" + (n == 1 ? "" : "s") + " found (last scanned " + when + ")";
}

std::string status_short(const picker::PluginScanStatus* status) {
  const std::string when = scanned_of(status);
  if (when == "never") return "No scan yet";
  return std::to_string(plugin_count(status)) + " found \u00b7 " + when;
}

std::string use_label(const model::Project& project, const std::optional<std::string>& selected,
                      const sounds_ui::SoundEntry& entry) {
  const model::Track* t = selected ? app::find_track(project, *selected) : nullptr;
  // An effect can go on whichever track is selected and falls back to the master. An instrument
  // needs an instrument track, so any other selection gives the new-track label.
  if (entry.kind != "instrument") return t != nullptr ? "Add to " + t->name : std::string("Add to Master");
  if (t != nullptr && t->kind == model::TrackKind::instrument) return "Use on " + t->name;
  return "New instrument track";
}

std::pair<std::string, std::string> row_vendor_format(const sounds_ui::SoundEntry& entry) {
  if (!picker::is_plugin(entry)) return {"Tembrix", "Built-in"};
  return picker::vendor_and_format(entry);
}

std::array<float, 5> column_fractions(bool narrow) {
  // At width 724 the usable 700 puts the second column at 308 and the fifth at 1400, far past the
  // right edge.
  if (narrow) return {0, 0.44f, 0.74f, 0.86f, 2.0f};
  return {0, 0.26f, 0.42f, 0.50f, 0.60f};
}

std::string empty_plugins_text(const picker::PluginScanStatus* status) {
  if (scanned_of(status) == "never")
    return "VST3 and AU plugins show up here after a scan. Press \u201cScan for plugins\u201d above; it only "
           "runs "
           "when you ask.";
  return "The last scan found no VST3 or AU plugins. Install one and scan again.";
}

}  // namespace app::browser
