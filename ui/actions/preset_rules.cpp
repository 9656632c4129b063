/*
 * Reads JSON about a plugin's presets and turns it into badges, filtered rows, counts and status
 * sentences. Fields are checked for their type before they are read, so a missing or odd one leads
 * to a fallback text or value. Filtering and counting go through the same presets array, so
 * filtered indices and totals refer to the same entries.
 */
#include "ui/actions/preset_rules.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/util/unicode.h"
#include "ui/actions/actions.h"
#include "ui/actions/match.h"

namespace app::presets_ui {
namespace {

std::string text(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return {};
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The result refers into list, or to one static empty array that outlives the call, so callers can
// loop without a null check. It must not be kept longer than list.
const nlohmann::json& presets_of(const nlohmann::json& list) {
  static const nlohmann::json none = nlohmann::json::array();
  if (!list.is_object()) return none;
  const auto it = list.find("presets");
  return it != list.end() && it->is_array() ? *it : none;
}

}  // namespace

std::string preset_badge_text(std::string_view source, std::string_view file_type) {
  if (source == "fxp" || source == "fxb") return "FXP";
  if (source == "nksf") return "NKS";
  if (source == "program") return "PROG";
  if (source == "browser") return "BROWSER";
  if (source == "aupreset") return "AU";
  if (source == "snapshot") return "MINE";
  if (source == "vstpreset") return "VST3";
  // Six characters, not bytes: a multi-byte character is never cut.
  std::string out;
  std::size_t chars = 0;
  // chars counts characters while i moves on by the byte length read from the lead byte. "Prélude"
  // has 8 bytes; its first six characters take 7 of them and give "PRÉLUD". substr stops at the
  // end of the text if the last character is cut short.
  for (std::size_t i = 0; i < file_type.size() && chars < 6; ++chars) {
    std::size_t n = 1;
    const auto c = static_cast<unsigned char>(file_type[i]);
    if (c >= 0xf0)
      n = 4;
    else if (c >= 0xe0)
      n = 3;
    else if (c >= 0xc0)
      n = 2;
    out += file_type.substr(i, n);
    i += n;
  }
  return util::unicode_upper(out);
}

// Each word has to occur somewhere in the joined fields, as a plain substring and in any order.
// The fields are lower-cased here but the words are not, so they have to arrive in lower case.
bool preset_matches_words(const nlohmann::json& preset, const std::vector<std::string>& words) {
  if (words.empty()) return true;
  std::string tags;
  if (preset.is_object())
    if (const auto it = preset.find("tags"); it != preset.end()) tags = it->dump();
  const std::string hay =
      util::unicode_lower(text(preset, "name") + " " + text(preset, "folder") + " " + tags + " " +
                          text(preset, "sounds") + " " + text(preset, "source"));
  for (const std::string& w : words)
    if (hay.find(w) == std::string::npos) return false;
  return true;
}

std::vector<std::size_t> filtered_presets(const nlohmann::json& list, std::string_view search) {
  const std::vector<std::string> words = palette::query_words(search);
  const nlohmann::json& presets = presets_of(list);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < presets.size(); ++i)
    if (preset_matches_words(presets[i], words)) out.push_back(i);
  return out;
}

PresetCounts preset_counts(const nlohmann::json& list) {
  PresetCounts c;
  for (const nlohmann::json& p : presets_of(list)) {
    ++c.total;
    // An entry that is no object still counts towards the total, which therefore equals the
    // array's size.
    if (!p.is_object()) {
      ++c.unchecked;
      continue;
    }
    if (const auto it = p.find("sounds"); it != p.end() && it->is_string()) ++c.described;
    // Missing and null both mean unchecked; any other value, false included, counts as checked.
    if (const auto it = p.find("verified"); it == p.end() || it->is_null()) ++c.unchecked;
  }
  return c;
}

std::string preset_footer_text(const PresetCounts& c) {
  if (c.total == 0) return "No preset files or programs for this plugin.";
  // Counts of 12, 5 and 3 read "12 presets · 5 described by sound · 3 not checked yet"; the last
  // part is left out at zero.
  std::string out =
      std::to_string(c.total) + " presets \u00b7 " + std::to_string(c.described) + " described by sound";
  if (c.unchecked > 0) out += " \u00b7 " + std::to_string(c.unchecked) + " not checked yet";
  return out;
}

std::string loaded_text(const nlohmann::json& result) {
  // contains has to come before the [] access, which on a const object requires the key to exist.
  const bool named = result.is_object() && result.contains("loaded") && result["loaded"].is_string();
  return (named ? result["loaded"].get<std::string>() : std::string("Preset")) + " loaded. " +
         shortcuts::shortcut_text("undo") + " takes it back.";
}

std::string saved_text(const nlohmann::json& result) {
  return "Saved \u201c" + text(result, "saved") + "\u201d to your presets";
}

std::string browse_result_text(const nlohmann::json& result) {
  long long seconds = 0;
  if (result.is_object())
    if (const auto it = result.find("seconds"); it != result.end() && it->is_number())
      seconds = std::llround(it->get<double>());
  // The first field that fits decides: a loaded preset, then a count of names, then the note. With
  // "loaded" set, 3 candidates and 12.4 seconds, the text says "3 tried in 12 s".
  if (result.is_object() && result.contains("loaded") && result["loaded"].is_string()) {
    const std::size_t k =
        result.contains("candidates") && result["candidates"].is_array() ? result["candidates"].size() : 0;
    return result["loaded"].get<std::string>() + " loaded (" + std::to_string(k) + " tried in " +
           std::to_string(seconds) + " s). " + shortcuts::shortcut_text("undo") + " takes it back.";
  }
  if (result.is_object() && result.contains("count") && result["count"].is_number())
    return "Read " + std::to_string(result["count"].get<long long>()) + " names from its browser in " +
           std::to_string(seconds) + " s";
  const std::string note = text(result, "note");
  return note.empty() ? std::string("Nothing found") : note;
}

std::string preview_result_text(const nlohmann::json& result) {
  // Only a JSON true counts as silent; a number or a string under that key goes on to the playing
  // text.
  if (result.is_object() && result.contains("silent") && result["silent"] == true)
    return "That preset made no sound with a plain note.";
  return "Playing " + text(result, "previewing");
}

std::string browse_note_text(std::string_view error) {
  // Both conditions are needed: an error that also contains "can't see" is passed on word for
  // word, like all other errors.
  if (error.find("could not find a preset list") != std::string_view::npos &&
      error.find("can't see") == std::string_view::npos)
    return "Tembrix could not find a preset list in this plugin's window. Ask the assistant to look at it "
           "(it can "
           "see the window and mark where the list is).";
  return std::string(error);
}

}  // namespace app::presets_ui
