/*
 * Supplies fixed plugin and preset rows, plus a matching scan status, in place of what the
 * computer really has installed. The mode string drives both halves: fixture_plugins rewrites a
 * sound list in place, and fixture_scan_result builds the status object. Rows come from two
 * constant tables and take their ids from table position. The counts in the status are written by
 * hand, so they have to be kept in step with the plugin table.
 */
#include "program/capture/plugin_fixtures.h"

#include <array>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/util/utf8.h"

namespace app::capture {

namespace {

struct FixturePlugin {
  const char* name;
  const char* vendor;
  const char* format;
  bool instrument;
};
// Order matters: the position plus one becomes the id, so "Reverb Five" is "ext:fixture-5" and
// inserting a row renumbers those after it. The four instruments, four effects and three vendors
// here are repeated as literals in fixture_scan_result.
constexpr std::array<FixturePlugin, 8> k_plugins = {{
    {"Plugin One", "Vendor A", "VST3", true},
    {"Plugin Two Keys", "Vendor A", "AU", true},
    {"Strings Three", "Vendor B", "VST3", true},
    {"Sampler Four", "Vendor C", "VST3", true},
    {"Reverb Five", "Vendor A", "VST3", false},
    {"Compressor Six", "Vendor B", "AU", false},
    {"Tape Seven", "Vendor B", "VST3", false},
    {"Delay Eight", "Vendor C", "VST3", false},
}};

struct FixturePreset {
  const char* name;
  // Holds the name of a row in k_plugins, and the instrument flag agrees with that row; nothing
  // checks either at compile time.
  const char* plugin;
  const char* source;
  bool instrument;
  const char* words;
};
constexpr std::array<FixturePreset, 10> k_presets = {{
    {"Glass Cathedral", "Plugin One", "nksf", true, "pad dark wide evolving"},
    {"Low Drift", "Plugin One", "nksf", true, "bass deep mono"},
    {"Tin Pluck", "Plugin One", "nksf", true, "pluck bright punchy"},
    {"Night Bus", "Plugin One", "nksf", true, "pad dark sustained"},
    {"Felt Upright", "Plugin Two Keys", "program", true, "keys dark"},
    {"Stage Tines", "Plugin Two Keys", "program", true, "keys bright"},
    {"Long Bloom", "Strings Three", "vstpreset", true, "strings slow attack wide"},
    {"Warm Plate", "Reverb Five", "program", false, "long tail wide"},
    {"Slapback Room", "Reverb Five", "program", false, "dark"},
    {"My Vocal Space", "Reverb Five", "snapshot", false, "wide"},
}};

// Turns a source key into the text shown in a preset's about line; an unlisted key reads "preset".
std::string_view source_label(std::string_view source) {
  if (source == "nksf") return "NKS";
  if (source == "program") return "program";
  if (source == "snapshot") return "snapshot";
  if (source == "vstpreset") return "VST3 preset";
  return "preset";
}

}  // namespace

std::optional<std::string> plugin_fixture_mode(bool test_run) {
  if (const char* v = std::getenv("TEMBRIX_PLUGIN_FIXTURE"); v != nullptr && *v != '\0') {
    const std::string text(v);
    // Text that mending would alter is not valid UTF-8, so it is ignored and the choice falls to
    // test_run.
    if (util::mended_utf8(text) == text) return text;
  }
  if (test_run) return "demo";
  return std::nullopt;
}

sounds_ui::SoundEntry fixture_plugin_item(int n, std::string_view name, std::string_view vendor,
                                          std::string_view format, bool instrument) {
  sounds_ui::SoundEntry e;
  // The "ext:" prefix is what fixture_plugins erases by, so a second call replaces these rows
  // instead of doubling them.
  e.id = "ext:fixture-" + std::to_string(n);
  e.name = name;
  e.kind = instrument ? "instrument" : "effect";
  e.category = instrument ? "Plugin Instruments" : "Plugin Effects";
  e.tags = std::string(vendor) + " " + std::string(format);
  e.about = vendor;
  return e;
}

sounds_ui::SoundEntry fixture_preset_item(int n, std::string_view name, std::string_view plugin,
                                          std::string_view source, bool instrument, std::string_view words) {
  sounds_ui::SoundEntry e;
  e.id = "pp:fixture" + std::to_string(n);
  e.name = name;
  e.kind = "plugin_preset";
  e.category = plugin;
  // Tags carry the raw source key while the about line carries its label: the first preset gets
  // "nksf instrument pad dark wide evolving" here and "Plugin One · NKS" below.
  e.tags = std::string(source) + (instrument ? " instrument " : " effect ") + std::string(words);
  e.about = std::string(plugin) + " \u00b7 " + std::string(source_label(source));
  e.previewable = true;
  return e;
}

std::vector<sounds_ui::SoundEntry> fixture_presets() {
  std::vector<sounds_ui::SoundEntry> out;
  for (std::size_t i = 0; i < k_presets.size(); ++i) {
    const FixturePreset& p = k_presets[i];
    out.push_back(
        fixture_preset_item(static_cast<int>(i + 1), p.name, p.plugin, p.source, p.instrument, p.words));
  }
  return out;
}

void fixture_plugins(std::vector<sounds_ui::SoundEntry>& items, std::string_view mode) {
  // Runs before the mode is looked at, so real plugins and presets disappear even in a mode that
  // adds nothing.
  std::erase_if(items, [](const sounds_ui::SoundEntry& e) {
    return e.id.starts_with("ext:") || e.id.starts_with("pp:");
  });
  if (mode != "demo" && mode != "scanning") return;
  for (std::size_t i = 0; i < k_plugins.size(); ++i) {
    const FixturePlugin& p = k_plugins[i];
    items.push_back(fixture_plugin_item(static_cast<int>(i + 1), p.name, p.vendor, p.format, p.instrument));
  }
  // The loop keeps the returned temporary vector alive until it ends, so moving its entries out is
  // valid.
  for (sounds_ui::SoundEntry& e : fixture_presets()) items.push_back(std::move(e));
}

nlohmann::json fixture_scan_result(std::string_view mode) {
  using Json = nlohmann::json;
  if (mode == "empty")
    return {{"available", true}, {"count", 0},         {"instruments", 0},
            {"effects", 0},      {"scanned", "never"}, {"failed", Json::array()},
            {"scanning", false}};
  // An unfinished scan: 14 of 52 files done, with the eight plugins already counted. Only this
  // reply has a "progress" object.
  if (mode == "scanning")
    return {
        {"available", true},       {"count", 8},
        {"instruments", 4},        {"effects", 4},
        {"scanned", "3 days ago"}, {"failed", Json::array()},
        {"scanning", true},        {"progress", {{"done", 14}, {"total", 52}, {"file", "Plugin Nine.vst3"}}}};
  // Reached by every mode other than "empty" and "scanning". It is the one reply with failed
  // entries, one per plugin format, and with a vendor count.
  return {{"available", true},
          {"count", 8},
          {"instruments", 4},
          {"effects", 4},
          {"vendors", 3},
          {"scanned", "3 days ago"},
          {"failed",
           Json::array({{{"format", "VST3"},
                         {"file", "/Library/Audio/Plug-Ins/VST3/Plugin Ten.vst3"},
                         {"status", "unavailable"},
                         {"detail", "did not answer within 20 s (a licence window may have been waiting)"}},
                        {{"format", "AU"},
                         {"file", "aufx,Elvn,VndD"},
                         {"status", "crashed"},
                         {"detail", "the scan helper exited while loading it"}}})},
          {"scanning", false}};
}

}  // namespace app::capture
