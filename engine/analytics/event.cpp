/*
 * Turns a typed event into the JSON object that is queued. `envelope` takes the event's name and
 * own properties, lays the common properties over them and adds the time. Free text is narrowed on
 * the way: names become words from fixed lists or "other", and times to the first sound become
 * ranges, partly in the factory functions and partly in `props`. The crash path shares
 * `add_common_props`, run ahead of time, and `iso8601_into`, run at the fault and therefore free
 * of allocation.
 */
#include "engine/analytics/event.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/util/ascii.h"

namespace analytics {
namespace {

// Joins lambdas into one visitor for `std::visit`. Visitors built from it have no catch-all here,
// so a new variant alternative without its own lambda fails to compile instead of being sent
// without properties.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// The complete set of step words that can be sent. A step missing here is still counted, but as
// "other", so a new one has to be added before it can be told apart.
constexpr std::string_view k_onboarding_words[] = {"welcome_shown",
                                                   "audio_problem_shown",
                                                   "test_sound",
                                                   "audio_settings_opened",
                                                   "system_sound_settings",
                                                   "sample_opened",
                                                   "new_project",
                                                   "template",
                                                   "first_play",
                                                   "dismissed",
                                                   "audio_retry",
                                                   "beat_started",
                                                   "audio_ok"};
constexpr std::string_view k_error_words[] = {
    "record_needs_arm",  "audio_permission",  "audio_input",   "audio_no_device",
    "audio_device_busy", "audio_open_failed", "record_failed", "export",
    "file_import",       "file_save",         "file_open",     "plugin",
    "assistant",         "settings",          "project",       "other"};
constexpr std::string_view k_heard_words[] = {"search", "ai",     "youtube", "social",
                                              "forum",  "friend", "other"};

// Returns the table's own word, not the caller's text, so the result stays valid after `text` is
// gone and no unlisted text gets through. The match is exact, including case.
template <std::size_t N>
std::string_view listed_or_other(std::string_view text, const std::string_view (&words)[N]) {
  for (std::string_view w : words)
    if (text == w) return w;
  return "other";
}

// A kit id is not checked against a list, only by shape: 1 to 40 lower-case letters, digits and
// dashes, not starting with a dash. "lo-fi-01" passes; "Lo-Fi" and "-kit" do not, and `props`
// sends "other" for them.
bool kit_id_ok(std::string_view id) {
  if (id.empty() || id.size() > 40 || id.front() == '-') return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-')) return false;
  return true;
}

std::string_view first_sound_bucket(double s) {
  // NaN fails every comparison below and would otherwise end up as "15m+". Lower bounds belong to
  // their range: exactly 10 gives "10-30s". A negative time counts as "0-10s".
  if (!std::isfinite(s)) return "unknown";
  if (s < 10) return "0-10s";
  if (s < 30) return "10-30s";
  if (s < 60) return "30-60s";
  if (s < 120) return "1-2m";
  if (s < 300) return "2-5m";
  if (s < 900) return "5-15m";
  return "15m+";
}

std::string_view export_word(ExportKind k) {
  switch (k) {
    case ExportKind::Wav:
      return "wav";
    case ExportKind::Flac:
      return "flac";
    case ExportKind::Mp3:
      return "mp3";
  }
  return "wav";
}

std::string_view sound_word(SoundKind k) {
  // Indexed by the enumerator's value, so the words must follow the order of SoundKind, and a new
  // kind needs its word at the same position. The first eight must also match the table in
  // `sound_kind_from_name`.
  constexpr std::string_view words[] = {"instrument",    "preset", "kit",   "pattern", "effect",
                                        "effect_preset", "chain",  "audio", "other"};
  return words[static_cast<std::size_t>(k)];
}

// The source words differ by event: a hosted plugin is "hosted" in the picker, "plugin" when added.
std::string_view source_word(DeviceSource s, bool added) {
  switch (s) {
    case DeviceSource::Builtin:
      return "builtin";
    case DeviceSource::Hosted:
      return added ? "plugin" : "hosted";
    case DeviceSource::Community:
      return "community";
  }
  return "builtin";
}

std::string_view stage_word(UpdateStage s) {
  // Indexed by the enumerator's value: the words must keep the order of UpdateStage.
  constexpr std::string_view words[] = {"check", "download", "verify", "install"};
  return words[static_cast<std::size_t>(s)];
}

std::string_view update_word(const UpdateKind& k) {
  constexpr std::string_view words[] = {"available", "clicked", "skipped", "installed", "failed"};
  // `index()` is the position of the alternative in the UpdateKind variant, so reordering the
  // variant without this table would rename events. Index 3 gives "installed", which `name` turns
  // into "update_installed".
  return words[k.index()];
}

// Writes the feature, the route it was used by and, where the feature carries a detail, one more
// property. That property is "kind" for every detail except a TideCategory, which goes under
// "category"; an empty detail adds nothing.
void feature_props(const events::FeatureUsed& f, nlohmann::json& p) {
  p["feature"] = feature_word(f.feature.kind);
  p["via"] = f.via == Via::Ui ? "ui" : f.via == Via::Assistant ? "assistant" : "agent";
  // Only AddEffect counts as added here; under any other feature a hosted device is reported as
  // "hosted".
  const bool added = f.feature.kind == FeatureKind::AddEffect;
  std::visit(Overload{[](std::monostate) {}, [&](ExportKind k) { p["kind"] = export_word(k); },
                      [&](TideCategory c) { p["category"] = c.word; },
                      [&](SoundKind k) { p["kind"] = sound_word(k); },
                      [&](DeviceSource s) { p["kind"] = source_word(s, added); },
                      [&](analytics::insight::InstrumentKind k) {
                        p["kind"] = analytics::insight::instrument_kind_word(k);
                      },
                      [&](TurnResult r) { p["kind"] = r == TurnResult::Done ? "done" : "error"; },
                      [&](StudioTool t) { p["kind"] = t.word; }},
             f.feature.detail);
}

}  // namespace

// The words are looked up by the enumerator's value, so a new FeatureKind needs its word at the
// matching position; one inserted in the middle of only one of the two lists shifts every later
// name. The views point at string literals and stay valid after the local array is gone.
std::string_view feature_word(FeatureKind kind) {
  constexpr std::string_view words[] = {"assistant_request",
                                        "talk_used",
                                        "export",
                                        "stems",
                                        "delivery_targets",
                                        "vocal_tune_added",
                                        "tide_preset_loaded",
                                        "automation_written",
                                        "comp_auto",
                                        "tempo_conform",
                                        "reference_match",
                                        "sound_browser_add",
                                        "record_now",
                                        "plugin_picker_used",
                                        "record",
                                        "import_audio",
                                        "add_instrument",
                                        "add_effect",
                                        "open_mixer",
                                        "open_piano_roll",
                                        "save_project",
                                        "undo",
                                        "studio_opened",
                                        "studio_request",
                                        "studio_turn_ended",
                                        "studio_submit",
                                        "studio_agent_tool",
                                        "agent_connected",
                                        "signin_started",
                                        "signin_done",
                                        "cloud_opened",
                                        "cloud_backup",
                                        "cloud_restore",
                                        "cloud_share"};
  return words[static_cast<std::size_t>(kind)];
}

// Case does not matter: "MP3" and "mp3" are the same. Anything unrecognised, an empty format
// included, counts as WAV.
ExportKind export_kind_from_format(std::string_view format) {
  const std::string low = util::ascii_lower(format);
  if (low == "mp3") return ExportKind::Mp3;
  if (low == "flac") return ExportKind::Flac;
  return ExportKind::Wav;
}

SoundKind sound_kind_from_name(std::string_view name) {
  constexpr std::string_view words[] = {"instrument", "preset",        "kit",   "pattern",
                                        "effect",     "effect_preset", "chain", "audio"};
  // The position in the table is the enumerator's value: "effect_preset" at 5 becomes SoundKind 5,
  // which `sound_word` turns back into the same word. "other" has no entry and reaches the same
  // result through the fallback.
  for (std::size_t i = 0; i < std::size(words); ++i)
    if (name == words[i]) return static_cast<SoundKind>(i);
  return SoundKind::Other;
}

// With `user` set the name is not looked at, so a user's own category name is never passed on.
// Otherwise the result is a view of a literal in the table, not of `name`.
TideCategory TideCategory::from_name(std::string_view name, bool user) {
  if (user) return {"user"};
  constexpr std::string_view words[] = {"fx",      "pad",     "arp",     "dnb",      "edm",      "bass",
                                        "lead",    "keys",    "bell",    "huge",     "funk",     "pluck",
                                        "brass",   "drums",   "vocal",   "house",    "drone",    "strings",
                                        "texture", "electro", "dubstep", "supersaw", "synthwave"};
  for (std::string_view w : words)
    if (name == w) return {w};
  return {"other"};
}

// Drops the seven characters of "studio_" as often as they lead the command, so "studio_submit"
// and "submit" give the same word.
StudioTool StudioTool::from_command(std::string_view command) {
  while (command.starts_with("studio_")) command.remove_prefix(7);
  constexpr std::string_view words[] = {"guide",       "list",       "write_plugin", "listen", "make_art",
                                        "write_panel", "view_panel", "add_image",    "submit"};
  for (std::string_view w : words)
    if (command == w) return {w};
  return {"other"};
}

// Accepts three dot-separated runs of one to five digits and reduces anything else to "unknown",
// so no arbitrary text travels as a version. " v1.4.2-beta+7" loses its spaces, the "v" and
// everything from the first "-" or "+", leaving "1.4.2".
VersionTag VersionTag::make(std::string_view v) {
  v = util::trim_ascii(v);
  while (v.starts_with('v')) v.remove_prefix(1);
  v = v.substr(0, v.find_first_of("+-"));
  int parts = 0;
  std::size_t run = 0;
  for (char c : v) {
    if (c == '.') {
      // `run` counts the digits since the last dot; 0 here means a leading or doubled dot, as in
      // "1..2".
      if (run == 0) return {"unknown"};
      ++parts;
      // Starts the count afresh, so the limit of five digits holds for each part. A sixth digit in
      // a row falls through to "unknown".
      run = 0;
    } else if (c >= '0' && c <= '9' && run < 5) {
      ++run;
    } else {
      return {"unknown"};
    }
  }
  if (run == 0 || parts != 2) return {"unknown"};
  return {std::string(v)};
}

// Most lambdas state std::string as their result because `std::visit` needs one return type for
// all of them. BeatStarted shares the name "onboarding_step" with OnboardingStep; the two differ
// in their properties.
std::string Event::name() const {
  return std::visit(
      Overload{[](const events::AppLaunched&) -> std::string { return "app_launched"; },
               [](const events::AppQuit&) -> std::string { return "app_quit"; },
               [](const events::ProjectCreated&) -> std::string { return "project_created"; },
               [](const events::ProjectOpened&) -> std::string { return "project_opened"; },
               [](const events::FeatureUsed&) -> std::string { return "feature_used"; },
               [](const events::Crash&) -> std::string { return "crash"; },
               [](const events::DailyActive&) -> std::string { return "daily_active"; },
               [](const events::Update& u) { return "update_" + std::string(update_word(u.kind)); },
               [](const events::FirstRun&) -> std::string { return "first_run"; },
               [](const events::AudioDevice&) -> std::string { return "audio_device"; },
               [](const events::FirstSound&) -> std::string { return "first_sound"; },
               [](const events::OnboardingStep&) -> std::string { return "onboarding_step"; },
               [](const events::BeatStarted&) -> std::string { return "onboarding_step"; },
               [](const events::ErrorShown&) -> std::string { return "error_shown"; },
               [](const events::SessionEnd&) -> std::string { return "session_end"; },
               [](const events::HeardFrom&) -> std::string { return "heard_from"; }},
      kind_);
}

// Gives the event's own properties only; `envelope` adds the common ones. AppLaunched, DailyActive
// and FirstRun have none and yield an empty object, not null.
nlohmann::json Event::props() const {
  nlohmann::json p = nlohmann::json::object();
  std::visit(
      Overload{
          [](const events::AppLaunched&) {}, [](const events::DailyActive&) {},
          [](const events::FirstRun&) {},
          [&](const events::AppQuit& e) {
            // Capped at the minutes of one day: a session of 2000 minutes is sent as 1440.
            p["session_minutes"] = std::min<std::uint64_t>(e.session_minutes, 1440);
          },
          [&](const events::ProjectCreated& e) { p["tracks"] = analytics::insight::tracks_bucket(e.tracks); },
          [&](const events::ProjectOpened& e) { p["tracks"] = analytics::insight::tracks_bucket(e.tracks); },
          [&](const events::FeatureUsed& e) { feature_props(e, p); },
          [&](const events::Crash& e) { e.info.props(p); },
          [&](const events::Update& e) {
            // Clicked and Skipped match none of the branches and add no property; their name says
            // it all.
            if (const auto* a = std::get_if<update_kind::Available>(&e.kind)) {
              p["from"] = a->from.text;
              p["to"] = a->to.text;
            } else if (const auto* i = std::get_if<update_kind::Installed>(&e.kind)) {
              p["from"] = i->from.text;
              p["to"] = i->to.text;
            } else if (const auto* f = std::get_if<update_kind::Failed>(&e.kind)) {
              p["stage"] = stage_word(f->stage);
            }
          },
          [&](const events::AudioDevice& e) { e.device.props(p); },
          [&](const events::FirstSound& e) {
            p["seconds_since_launch_bucket"] = first_sound_bucket(e.seconds);
          },
          [&](const events::OnboardingStep& e) { p["step"] = listed_or_other(e.step, k_onboarding_words); },
          [&](const events::BeatStarted& e) {
            // The same word that an OnboardingStep with this step would send, so both count as one
            // step; the kit is what this event adds.
            p["step"] = "beat_started";
            p["kit"] = kit_id_ok(e.kit) ? e.kit : "other";
          },
          [&](const events::ErrorShown& e) { p["kind"] = listed_or_other(e.kind, k_error_words); },
          [&](const events::SessionEnd& e) { e.summary.props(p); },
          [&](const events::HeardFrom& e) { p["kind"] = listed_or_other(e.answer, k_heard_words); }},
      kind_);
  return p;
}

// Sets the properties that every event carries, replacing any of the same name already in `p`.
// `prepare_crash` calls it on an empty object and keeps the result as text, so a crash entry has
// the values from the time of preparation, not of the fault.
void add_common_props(nlohmann::json& p, std::string_view install_id, std::string_view version) {
#if defined(__APPLE__)
  // The system and the processor are fixed when the program is built: they name the build's
  // target, not the machine it runs on.
  constexpr std::string_view os = "macos";
#elif defined(_WIN32)
  constexpr std::string_view os = "windows";
#else
  constexpr std::string_view os = "linux";
#endif
#if defined(__aarch64__)
  constexpr std::string_view arch = "aarch64";
#elif defined(__x86_64__)
  constexpr std::string_view arch = "x86_64";
#else
  constexpr std::string_view arch = "other";
#endif
  p["distinct_id"] = install_id;
  p["site"] = "tembrix-app";
  p["brand"] = "palvek";
  p["app_version"] = version;
  p["os"] = os;
  p["arch"] = arch;
  p["$lib"] = "tembrix-app";
  p["$process_person_profile"] = false;
  // The service would otherwise place each event by the sender's network address; no event
  // says where the user is.
  p["$geoip_disable"] = true;
  p["$ip"] = "0.0.0.0";
  analytics::insight::add_context(p);
}

// The install id is written twice, at the top and among the properties. `crash_line_into` spells
// out the same four members by hand, so a change to this shape has to be made there as well.
nlohmann::json envelope(const Event& event, std::string_view install_id, std::string_view version,
                        std::chrono::system_clock::time_point when) {
  nlohmann::json props = event.props();
  // Runs after `props`, so where a name occurs in both, the common value wins.
  add_common_props(props, install_id, version);
  return nlohmann::json{{"event", event.name()},
                        {"distinct_id", install_id},
                        {"timestamp", iso8601(when)},
                        {"properties", std::move(props)}};
}

// Formats UTC as YYYY-MM-DDTHH:MM:SS.mmmZ, 24 characters, by integer arithmetic in a local buffer.
// It neither allocates nor calls the C library's calendar functions, so the crash hook can use it
// inside a signal handler.
std::size_t iso8601_into(std::int64_t seconds, std::int64_t nanoseconds, char* out,
                         std::size_t cap) noexcept {
  // If either part is negative both become 0, giving the epoch itself; the divisions below
  // therefore only see values from 0 up.
  if (seconds < 0 || nanoseconds < 0) seconds = nanoseconds = 0;
  // For 90061 seconds `days` is 1 and `rest` 3661, printed as 01:01:01.
  const std::int64_t days = seconds / 86400, rest = seconds % 86400;
  // Days to a civil date, in eras of 146,097 days.
  const std::int64_t z = days + 719468;
  // An era is 400 years, after which the calendar repeats; `doe` is the day within it, 0 to
  // 146096. Day 0 of the epoch gives z 719468, era 4 and doe 135080.
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  // The year within the era. The divisions take out the leap days first, so that 365 divides
  // evenly. Doe 135080 gives (135080 - 92 + 3 - 0) / 365 = 369.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // The day within a year that starts in March, which puts the leap day last, where it shifts no
  // other month. In the example 135080 - (134685 + 92 - 3) = 306.
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months counted from March as 0; 153 is the number of days in five months running from March.
  // Day 306 gives month 10, and the next line gives day 306 - 306 + 1 = 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // Back to January as 1: 10 becomes 1.
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March year before, hence the added 1: 369 + 1600 + 1 =
  // 1970.
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char text[32];
  std::size_t n = 0;
  // Writes the last digit first and pads with zeros to the full width, so every field keeps its
  // place: 7 in width 2 gives "07".
  auto digits = [&](std::int64_t v, int width) {
    for (int k = width - 1; k >= 0; --k) {
      text[n + static_cast<std::size_t>(k)] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    n += static_cast<std::size_t>(width);
  };
  digits(y, 4);
  text[n++] = '-';
  digits(m, 2);
  text[n++] = '-';
  digits(d, 2);
  text[n++] = 'T';
  digits(rest / 3600, 2);
  text[n++] = ':';
  digits(rest / 60 % 60, 2);
  text[n++] = ':';
  digits(rest % 60, 2);
  text[n++] = '.';
  // Cut to whole milliseconds, not rounded: 1999999 ns gives "001".
  digits(nanoseconds / 1000000 % 1000, 3);
  text[n++] = 'Z';
  // Keeps one byte for the terminator, which the returned length leaves out. A short buffer gets
  // the beginning of the text, cap 11 just the ten characters of the date; cap 0 writes nothing.
  const std::size_t w = cap == 0 ? 0 : std::min(n, cap - 1);
  for (std::size_t i = 0; i < w; ++i) out[i] = text[i];
  if (cap > 0) out[w] = '\0';
  return w;
}

std::string iso8601(std::chrono::system_clock::time_point when) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  char buf[32];
  // Times before the epoch are set to 0 as a whole, since dividing a negative count would leave a
  // negative fraction.
  const std::int64_t s = ns < 0 ? 0 : ns / 1000000000, frac = ns < 0 ? 0 : ns % 1000000000;
  // The call fills `buf` while the arguments are evaluated, before the string's constructor copies
  // from it.
  return std::string(buf, iso8601_into(s, frac, buf, sizeof buf));
}

}  // namespace analytics
