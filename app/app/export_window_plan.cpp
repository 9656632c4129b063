// The export dialog's settings turned into the export command, the file plan, the status line
// and the written-file report's lines. Pure: reads the record, the project and the status.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/app/export_window.h"
#include "engine/export/request.h"
#include "engine/model/project.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace app::export_ui {

namespace {

using Json = nlohmann::json;
namespace th = ::panels::theme;

constexpr const char* k_dot = "  \u00b7  ";
// Indexed by the dialog's format number. The same text is the command's "format" value and the
// extension in the file name, so the order must stay WAV, FLAC, MP3.
constexpr const char* k_extensions[] = {"wav", "flac", "mp3"};

// JSON has no NaN or infinity. A non-finite setting goes out as null, which number_of later reads
// as missing.
Json number_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// A path goes out as JSON text, which must be UTF-8: a folder picked from disk may not be.
std::string path_text(const std::filesystem::path& path) { return util::mended_utf8(path.string()); }

// A number past the end counts as MP3, which matches the `>= 2` test in format_args.
const char* extension_of(std::size_t format) { return k_extensions[std::min<std::size_t>(format, 2)]; }

// A name of only white space counts as empty and gives way to the project's name. Either one is
// sanitised, as it becomes part of a file name.
std::string base_name(const ExportDialog& d, const model::Project& project) {
  const std::string name = trimmed(d.name);
  return export_::sanitize(name.empty() ? project.name : name);
}

// The settings a plan row is summarised with: the project's rate when none is given, and
// whether a 16-bit file is dithered.
Json row_settings(Json settings, const ExportDialog& d, const model::Project& project) {
  // The settings come in by value, so the filled-in rate and the "dithered" mark below stay in
  // this copy and do not reach the command.
  if (!settings.contains("sample_rate")) settings["sample_rate"] = project.sample_rate;
  const bool sixteen = settings.contains("bit_depth") && settings["bit_depth"] == 16;
  settings["dithered"] = d.dither && sixteen && settings.value("format", std::string()) != "mp3";
  return settings;
}

// A missing key, another type or a status that is not an object gives an empty string. `contains`
// must come first: operator[] on a const object requires the key to exist.
std::string text_of(const Json& object, const char* key) {
  return object.is_object() && object.contains(key) && object[key].is_string()
             ? object[key].get<std::string>()
             : std::string();
}

// The same guards as text_of. The empty optional lets each caller pick its own fallback, such as 0
// for progress or -120 for a level.
std::optional<double> number_of(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_number()) return std::nullopt;
  return object[key].get<double>();
}

std::string state_of(const Json& status) {
  const std::string s = text_of(status, "state");
  return s.empty() ? "idle" : s;
}

}  // namespace

// 48000 gives "48" and 44100 gives "44.1". The small tolerance keeps a division error from turning
// a whole rate into "48.0".
std::string khz_text(double hz) {
  const double x = hz / 1000.0;
  return std::abs(x - std::round(x)) < 1e-6 ? fmt::format("{:.0f}", x) : fmt::format("{:.1f}", x);
}

// The second-last number of each entry is an index into TARGET_FORMATS: 0 is WAV 24-bit, 1 is WAV
// 16-bit, 5 is MP3 320. Reordering that table changes what these targets write. The key ends up in
// the planned file name, as in "<base> - streaming.wav".
std::vector<DeliveryTarget> default_targets() {
  return {{"streaming", "Streaming services", true, -14.0, -1.0, 0, std::nullopt},
          {"loud", "Cars, clubs, phones", true, -9.0, -1.0, 0, std::nullopt},
          {"archive", "The mix at its own level", true, std::nullopt, -1.0, 0, std::nullopt},
          {"cd", "16-bit 44.1 kHz", false, std::nullopt, -1.0, 1, 44100u},
          {"mp3", "To send around", false, -14.0, -1.0, 5, std::nullopt}};
}

std::string trimmed(std::string_view text) { return std::string(util::unicode_trim(text)); }

// Muted tracks and tracks that would not become stems count as well.
double song_end(const model::Project& project) {
  double end = 0;
  for (const model::Track& t : project.tracks)
    for (const model::Clip& c : t.clips) end = std::max(end, c.start + c.length);
  return end;
}

// The rows follow the project's track order and point into its `tracks`, so they are valid only
// while that list is unchanged.
std::vector<StemRow> stem_rows(const model::Project& project, const ExportDialog& d) {
  // Looks at the whole project, so a soloed track that gets no row still switches off the defaults
  // of the others.
  const bool any_solo =
      std::any_of(project.tracks.begin(), project.tracks.end(), [](const model::Track& t) { return t.solo; });
  std::vector<StemRow> rows;
  for (const model::Track& t : project.tracks) {
    const bool bus = t.kind == model::TrackKind::bus;
    const bool has_clips = !t.clips.empty();
    // With buses chosen, each bus gets a row even without clips, and so does a track with clips
    // that goes straight to the master; a track routed into a bus gets none. Otherwise the rows
    // are the non-bus tracks that have clips.
    const bool stem = d.stems_buses ? (bus || (t.output == "master" && has_clips)) : (!bus && has_clips);
    if (!stem) continue;
    StemRow row;
    row.track = &t;
    row.bus = d.stems_buses && bus;
    // Mute wins over solo. With one track soloed, an unmuted track without solo starts unticked,
    // while an unmuted bus row stays ticked. Reads row.bus, so that must be set first.
    row.default_on = !t.mute && (!any_solo || t.solo || row.bus);
    const auto choice = d.stem_choices.find(t.id);
    // Only tracks the user has ticked or unticked have an entry. The others keep following mute
    // and solo as those change.
    row.chosen = choice != d.stem_choices.end() ? choice->second : row.default_on;
    rows.push_back(row);
  }
  return rows;
}

Json format_args(const ExportDialog& d) {
  Json a = Json::object();
  a["format"] = extension_of(d.format);
  if (d.format == 0) a["bit_depth"] = d.bits == 0 ? 16 : d.bits == 1 ? 24 : 32;
  // FLAC has no 32-bit choice here: a `bits` of 2 left over from WAV becomes 24.
  if (d.format == 1) a["bit_depth"] = d.bits == 0 ? 16 : 24;
  if (d.format >= 2) a["mp3_mode"] = d.mp3_vbr ? "vbr" : "cbr";
  // Index 0 and an index past the table both leave the key out; row_settings then shows the
  // project's rate.
  if (d.rate != 0 && d.rate < std::size(SAMPLE_RATES)) a["sample_rate"] = SAMPLE_RATES[d.rate].hz;
  a["dither"] = d.dither;
  return a;
}

Json target_object(const DeliveryTarget& t) {
  // A preset past the end falls back to the last entry, MP3 VBR.
  const TargetFormat& f = TARGET_FORMATS[std::min(t.preset, std::size(TARGET_FORMATS) - 1)];
  Json o = {{"name", t.key},
            {"format", f.format},
            {"bit_depth", f.bit_depth},
            {"ceiling_db", number_or_null(t.ceiling_db)}};
  // Without a loudness goal the key is absent, and delivery_plan_rows then writes "mix level".
  if (t.lufs) o["lufs"] = number_or_null(*t.lufs);
  if (f.mp3_mode) o["mp3_mode"] = f.mp3_mode;
  if (t.sample_rate) o["sample_rate"] = *t.sample_rate;
  return o;
}

// Builds the range, tail and tags that the tabs share, then adds the current tab's own keys.
// export_plan calls this too, so a change to the keys here must be carried over there.
std::pair<std::string, Json> export_command(const ExportDialog& d, const model::Project& project) {
  Json a = Json::object();
  switch (d.range) {
    case Range::song:
      a["range"] = "song";
      break;
    case Range::loop:
      a["range"] = "loop";
      break;
    // A custom range is told by "start" and "end" alone; no "range" key is sent with it.
    case Range::custom:
      a["start"] = number_or_null(d.start);
      a["end"] = number_or_null(d.end);
      break;
  }
  // "tail" holds either a word or a number: "auto" with its threshold and limit, "none", or the
  // fixed length in seconds, such as 2.0.
  switch (d.tail) {
    case Tail::auto_:
      a["tail"] = "auto";
      a["tail_db"] = number_or_null(d.tail_db);
      a["tail_max"] = number_or_null(d.tail_max);
      break;
    case Tail::none:
      a["tail"] = "none";
      break;
    case Tail::fixed:
      a["tail"] = number_or_null(d.tail_secs);
      break;
  }
  if (d.realtime) a["realtime"] = true;
  Json tags = Json::object();
  const std::pair<const char*, const std::string*> fields[] = {{"title", &d.title},
                                                               {"artist", &d.artist},
                                                               {"album", &d.album},
                                                               {"year", &d.year},
                                                               {"track", &d.track}};
  // Blank fields are dropped, and with no field left the whole "tags" object is omitted.
  for (const auto& [key, value] : fields)
    if (std::string v = trimmed(*value); !v.empty()) tags[key] = v;
  if (!tags.empty()) a["tags"] = tags;

  const std::filesystem::path dir(d.dir);
  if (d.tab == Tab::mix) {
    a.update(format_args(d));
    // Adding the extension as text, not through replace_extension, leaves any dot in the name
    // alone.
    a["path"] = path_text(dir / (base_name(d, project) + "." + extension_of(d.format)));
    a["master"] = d.mix_master;
    return {"export_mix", a};
  }
  if (d.tab == Tab::stems) {
    a.update(format_args(d));
    a["dir"] = path_text(dir / "Stems");
    a["stems"] = d.stems_buses ? "buses" : "tracks";
    a["master"] = d.stems_master;
    if (std::string prefix = trimmed(d.stems_prefix); !prefix.empty()) a["prefix"] = prefix;
    const std::vector<StemRow> rows = stem_rows(project, d);
    // Only a changed choice names the stems; otherwise the engine picks the same ones itself.
    if (std::any_of(rows.begin(), rows.end(), [](const StemRow& r) { return r.chosen != r.default_on; })) {
      // May stay empty: with every row unticked after a change, "tracks" goes out as an empty
      // list, which is not the same as leaving the key out.
      Json ids = Json::array();
      for (const StemRow& r : rows)
        if (r.chosen) ids.push_back(r.track->id);
      a["tracks"] = ids;
    }
    return {"export_stems", a};
  }
  // format_args is not merged here, since each target object carries its own format, depth and
  // rate.
  a["dir"] = path_text(dir);
  if (std::string name = trimmed(d.name); !name.empty()) a["name"] = name;
  Json targets = Json::array();
  for (const DeliveryTarget& t : d.targets)
    if (t.enabled) targets.push_back(target_object(t));
  // Set even when no target is enabled, because delivery_plan_rows reads the key without checking
  // for it.
  a["targets"] = targets;
  return {"export_targets", a};
}

namespace {

// One row per target of the delivery command's "targets": "<base> - <name>.<format>" with its
// settings and level.
std::vector<PlanRow> delivery_plan_rows(const ExportDialog& d, const model::Project& project,
                                        const Json& args) {
  std::vector<PlanRow> rows;
  const std::string base = base_name(d, project);
  for (const Json& t : args["targets"]) {
    // A "lufs" that is absent or null keeps this text. The streaming default gives "-14.0 LUFS,
    // -1.0 dBTP".
    std::string level = "mix level";
    if (t.contains("lufs") && t["lufs"].is_number())
      level = fmt::format("{:.1f} LUFS, {:.1f} dBTP", t["lufs"].get<double>(),
                          number_of(t, "ceiling_db").value_or(-1.0));
    rows.push_back(
        {fmt::format("{} - {}.{}", base, text_of(t, "name"), t.value("format", std::string("wav"))),
         plan_summary(row_settings(t, d, project)) + k_dot + level});
  }
  return rows;
}

}  // namespace

// Derives the rows from the command itself, so format, rate and targets are read back from what
// export_command produced rather than worked out twice.
std::vector<PlanRow> export_plan(const ExportDialog& d, const model::Project& project) {
  const auto [name, args] = export_command(d, project);
  std::vector<PlanRow> rows;
  if (d.tab == Tab::mix) {
    const std::string path = text_of(args, "path");
    const std::filesystem::path p(path);
    rows.push_back({path.ends_with('/') ? std::string() : p.filename().string(),
                    plan_summary(row_settings(args, d, project))});
    return rows;
  }
  if (d.tab == Tab::stems) {
    const std::string prefix_text = trimmed(d.stems_prefix);
    const std::string prefix = prefix_text.empty() ? std::string() : export_::sanitize(prefix_text) + " ";
    const std::string ext = args.value("format", std::string("wav"));
    const std::string summary = plan_summary(row_settings(args, d, project));
    for (const StemRow& r : stem_rows(project, d)) {
      if (!r.chosen) continue;
      // The distance from the first track gives the 1-based place in the project, not in the list
      // of rows. Unticking one stem therefore leaves the numbers of the others as they are: the
      // third track is "03" even when it is the only one. It needs rows made from this same
      // project.
      const std::size_t number = static_cast<std::size_t>(r.track - project.tracks.data()) + 1;
      rows.push_back(
          {fmt::format("{}{:02} {}.{}", prefix, number, export_::sanitize(r.track->name), ext), summary});
    }
    return rows;
  }
  return delivery_plan_rows(d, project, args);
}

std::string plan_summary(const Json& s) {
  std::vector<std::string> parts;
  std::string format = text_of(s, "format");
  const std::string raw = format;
  // The cast to unsigned char matters: toupper is undefined for negative char values.
  std::transform(format.begin(), format.end(), format.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  parts.push_back(format);
  // MP3 is tested before the bit depth because MP3 targets also carry a "bit_depth" of 24, which
  // must not show. Any mode but "vbr" reads as 320 kbps.
  if (raw == "mp3") {
    parts.push_back(text_of(s, "mp3_mode") == "vbr" ? "VBR" : "320 kbps");
  } else if (const auto bits = number_of(s, "bit_depth"); bits && *bits == std::floor(*bits)) {
    if (*bits == 32) {
      parts.push_back("32-bit float");
    } else {
      const bool dithered = s.contains("dithered") && s["dithered"] == true;
      parts.push_back(fmt::format("{:.0f}-bit{}", *bits, dithered ? " dithered" : ""));
    }
  }
  if (const auto rate = number_of(s, "sample_rate"); rate && *rate > 0)
    parts.push_back(khz_text(*rate) + " kHz");
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? k_dot : "") + parts[i];
  return out;
}

std::string tilde_dir(std::string_view dir, std::string_view home) {
  // The character after the home folder must be a slash or the end. With home "/home/me",
  // "/home/me/Mixes" becomes "~/Mixes" but "/home/median" stays whole.
  if (!home.empty() && dir.starts_with(home) && (dir.size() == home.size() || dir[home.size()] == '/'))
    return "~" + std::string(dir.substr(home.size()));
  return std::string(dir);
}

bool needs_mp3(const ExportDialog& d) {
  if (d.tab != Tab::delivery) return d.format == 2;
  // 5 and 6 are the two MP3 entries of TARGET_FORMATS and must move with that table. Disabled
  // targets do not count.
  return std::any_of(d.targets.begin(), d.targets.end(),
                     [](const DeliveryTarget& t) { return t.enabled && (t.preset == 5 || t.preset == 6); });
}

std::string minutes_text(double seconds, int decimals) {
  const double scale = std::pow(10.0, decimals);
  // Rounding comes before the split into minutes, so 59.96 with one decimal carries over to
  // "1:00.0" instead of showing "0:60.0". Negative and non-finite times count as 0.
  const double s = std::round(std::max(0.0, std::isfinite(seconds) ? seconds : 0.0) * scale) / scale;
  const double minutes = std::floor(s / 60.0);
  // The width is two digits, the point and the decimals, so 185.2 gives "3:05.2". It presumes at
  // least one decimal.
  return fmt::format("{:.0f}:{:0{}.{}f}", minutes, s - minutes * 60.0, decimals + 3, decimals);
}

std::string size_text(double bytes) {
  if (!(bytes < 1e6))
    return bytes < 1e9 ? fmt::format("{:.1f} MB", bytes / 1e6) : fmt::format("{:.2f} GB", bytes / 1e9);
  // Units are decimal, and a tiny or empty file still shows as 1 kB.
  return fmt::format("{:.0f} kB", std::max(1.0, std::round(bytes / 1000.0)));
}

bool export_running(const Json& status) {
  const std::string s = state_of(status);
  return s == "running" || s == "cancelling";
}

// `waiting` covers the gap between sending the command and the engine's status turning to
// "running".
bool dialog_busy(const ExportDialog& d, const Json& status) { return d.waiting || export_running(status); }

StatusLine status_line(const ExportDialog& d, const Json& status, std::size_t plan_rows,
                       std::string_view folder) {
  const std::string s = state_of(status);
  const double progress = number_of(status, "progress").value_or(0.0);
  // The order of the checks matters. A pending start or its error comes before the engine's state,
  // which may still describe an earlier run; otherwise an old "Done" would hide a refused start.
  if (d.waiting) return {"Starting\u2026", Tone::dim, 0};
  if (d.start_error) return {*d.start_error, Tone::red, 0};
  if (s == "cancelling") return {"Stopping\u2026", Tone::dim, progress};
  if (s == "running") {
    std::string stage = text_of(status, "stage");
    return {status.contains("stage") && status["stage"].is_string() ? stage : "Rendering", Tone::text,
            progress};
  }
  if (s == "cancelled") return {"Cancelled. Nothing was left on disk.", Tone::dim, 0};
  if (s == "failed") {
    const bool has = status.contains("error") && status["error"].is_string();
    return {has ? status["error"].get<std::string>() : "The export failed", Tone::red, 0};
  }
  if (s == "done") {
    std::size_t n = 0;
    if (status.contains("result") && status["result"].is_object()) {
      // `value` returns a copy here, and binding it to a const reference keeps that copy alive to
      // the end of the block. Anything but an array counts as 0 files.
      const Json& files = status["result"].value("files", Json());
      if (files.is_array()) n = files.size();
    }
    return {fmt::format("Done: {} file{} in {:.1f} s", n, n == 1 ? "" : "s",
                        number_of(status, "elapsed").value_or(0.0)),
            Tone::green, 1};
  }
  // Reached when idle and for any state not handled above.
  if (plan_rows == 0) return {"Nothing is selected to export.", Tone::dim, 0};
  return {fmt::format("Ready: {} file{} to {}", plan_rows, plan_rows == 1 ? "" : "s", folder), Tone::dim, 0};
}

std::string level_text(const Json& file, const char* key) {
  // A missing value becomes -120 and so reads as "silent".
  const double v = number_of(file, key).value_or(-120.0);
  if (v <= -100.0) return "silent";
  // Without this, -0.04 would print as "-0.0".
  if (std::fabs(v) < 0.05) return "0.0";
  return v > 0 ? fmt::format("{:+.1f}", v) : fmt::format("{:.1f}", v);
}

ReportEntry report_entry(const Json& f) {
  ReportEntry e;
  const std::optional<double> target = number_of(f, "target_lufs");
  const bool has_note = f.contains("note") && f["note"].is_string();
  // Two flags, because a missing or non-boolean "within_tolerance" is neither: `missed` is true
  // only for an explicit false.
  const bool within = f.contains("within_tolerance") && f["within_tolerance"] == true;
  const bool missed = f.contains("within_tolerance") && f["within_tolerance"] == false;
  if (target && (has_note || missed)) e.height = 86;
  if (target && f.contains("within_tolerance") && f["within_tolerance"].is_boolean())
    e.level = within ? th::k_ok : th::k_error;
  if (target)
    e.peak = e.level;
  else if (number_of(f, "true_peak_dbtp").value_or(-120.0) > 0.0)
    e.peak = th::k_error;
  if (!target) {
    e.detail = text_of(f, "level");
    if (e.detail.empty()) e.detail = text_of(f, "kind");
    return e;
  }
  const double t = *target, i = number_of(f, "integrated_lufs").value_or(-120.0);
  const double p = number_of(f, "true_peak_dbtp").value_or(-120.0),
               c = number_of(f, "ceiling_db").value_or(-1.0);
  // The same value as dlg::k_gold in export_window_draw.h, which is not included here; change both
  // together.
  constexpr th::Color gold = th::rgb(0xd9, 0xb8, 0x3c);
  // An accepted file with a note comes first: target -9.0 measured at -9.4 gives "0.4 LU under
  // -9.0 LUFS, within tolerance". For a file not within tolerance the peak is tested before
  // loudness, so one that misses both reports the peak. The 0.005 slack lets a peak that equals
  // the ceiling up to rounding pass.
  if (within && has_note)
    e.verdict = {fmt::format("{:.1f} LU under {:.1f} LUFS, within tolerance", std::max(0.0, t - i), t), gold};
  else if (within)
    e.verdict = {fmt::format("on target  {:.1f} LUFS, under {:.1f} dBTP", t, c), th::k_ok};
  else if (p > c + 0.005)
    e.verdict = {fmt::format("true peak is over the {:.1f} dBTP ceiling", c), th::k_error};
  else
    e.verdict = {fmt::format("off target: {:.1f} LU from {:.1f} LUFS", std::abs(i - t), t), th::k_error};
  // The taller height doubles as the sign that there is an advice line, so the two heights must
  // change together. The encoder advice depends on the note containing the exact words "true
  // peak"; rewording that note would switch it to the limiter advice.
  if (e.height > 68) {
    if (within)
      e.advice = "The limiter has no more loudness to give on this mix.";
    else if (text_of(f, "note").find("true peak") != std::string::npos)
      e.advice = "The encoder overshoots here. Lower the ceiling a little.";
    else
      e.advice = "The limiter ran out. The mix needs level or compression first.";
  }
  return e;
}

}  // namespace app::export_ui
