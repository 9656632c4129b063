/*
 * Builds a new project from the command's arguments and puts it in the engine in place of the open
 * one. new_project first settles what can be refused (tempo, key, template, target folder), then
 * has the open project backed up, switches the device rate and fills in the model. With a target
 * folder, the project file is written before install_project runs. The reply carries notes on a
 * sample rate that could not be met.
 */
#include "engine/library/new_project.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "engine/analysis/key_name.h"
#include "engine/automation/grid_move.h"
#include "engine/catalog/args.h"
#include "engine/library/atomic_write.h"
#include "engine/library/autosave.h"
#include "engine/library/host.h"
#include "engine/library/paths.h"
#include "engine/library/project_io.h"
#include "engine/library/session.h"
#include "engine/library/settings_store.h"
#include "engine/library/templates.h"
#include "engine/model/project_file.h"
#include "engine/platform/shellexpand.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace library {

namespace {

// Requested and actual device rates closer than this are the same rate (Hz).
constexpr double k_rate_tolerance = 0.5;

// A rate as a plain number: the shortest digits that read back as the value, never with an
// exponent (1e12 is "1000000000000"), a whole number without ".0".
std::string plain_number(double value) {
  if (!std::isfinite(value)) return std::to_string(value);
  // The longest fixed form of a double, sign and point included, needs fewer than 400 characters,
  // so even 1e308 fits written out.
  char text[400];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(text, end);
}

// One half of a time signature. Whole numbers are limited to 1..32, whether written as 7 or 7.0: 0
// gives 1 and 64 gives 32. Anything else, such as 3.5, -3 or a string, gives 4.
std::uint32_t meter_part(const json& value) {
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(value.get<std::uint64_t>(), 1, 32));
  }
  if (value.is_number_float()) {
    double v = value.get<double>();
    if (v >= 0 && std::floor(v) == v) return static_cast<std::uint32_t>(std::clamp(v, 1.0, 32.0));
  }
  return 4;
}

double engine_rate(Host& host) {
  auto access = host.lock_state();
  return access->sample_rate();
}

// Switches the engine to the requested rate when it can; notes say what happened instead.
void apply_sample_rate(Host& host, double requested, std::vector<std::string>& notes) {
  const double current = engine_rate(host);
  if (std::fabs(requested - current) < k_rate_tolerance) return;
  // Written as a negated range so that NaN, which fails both comparisons, is refused too. NaN also
  // gets past the tolerance test above, since no comparison with it is true.
  if (!(requested >= 8000 && requested <= 384000)) {
    notes.push_back("sample rate " + plain_number(requested) + " is out of range; staying at " +
                    plain_number(current));
    return;
  }
  if (!host.audio_running()) {
    auto access = host.lock_state();
    access->adopt_sample_rate(requested);
    return;
  }
  if (auto switched = host.reconfigure_rate(static_cast<std::uint32_t>(std::lround(requested))); !switched) {
    notes.push_back("the audio device would not switch to " + plain_number(requested) + " Hz (" +
                    switched.error() + "); staying at " + plain_number(current) + " Hz");
  }
  const double actual = engine_rate(host);
  // The rate is read back so that a switch reported as done but running at another rate is told
  // too. A failed switch has already left its note.
  if (notes.empty() && std::fabs(actual - requested) > k_rate_tolerance) {
    notes.push_back("the audio device runs at " + plain_number(actual) + " Hz, not " +
                    plain_number(requested) + " Hz");
  }
}

}  // namespace

void set_project_bpm(model::Project& project, double bpm) {
  // A tempo that is not a number changes nothing (clamping would store it as it is).
  if (std::isnan(bpm)) return;
  // The old map has to be taken before the tempo and its points change, since retiming needs both
  // maps. At 120 bpm beat 4 falls at 2 s, at 60 bpm at 4 s, and a clip there has to move with it.
  const tempo::TempoMap before = tempo::map_of(project);
  project.bpm = std::clamp(bpm, 20.0, 999.0);
  project.tempo.points.clear();
  tempo::normalize(project);
  // A template's clips keep their bars and beats at the new tempo.
  tempo::retime_between(project, before, tempo::map_of(project), {});
}

util::Result<json> new_project(Host& host, const json& args) {
  const std::string name =
      commands::arg_str(args, "name", commands::Blank::empty_absent).value_or("Untitled");
  const std::optional<double> bpm = commands::arg_f64(args, "bpm");
  // Tighter than the 20..999 that set_project_bpm allows. The negated test refuses NaN as well.
  if (bpm && !(*bpm >= 20.0 && *bpm <= 400.0)) return util::fail("bpm must be 20\u2013400");
  std::optional<std::string> key;
  if (auto given = commands::arg_str(args, "key", commands::Blank::empty_absent)) {
    std::optional<int> pc = analysis::key_pitch_class(*given);
    if (!pc) return util::fail("unknown key '" + *given + "'");
    // The key is stored under the table's name for its pitch class, so two spellings of one pitch
    // class end up the same.
    key = std::string(analysis::k_key_names[static_cast<std::size_t>(*pc)]);
  }

  const std::optional<std::string> template_arg =
      commands::arg_str(args, "template", commands::Blank::empty_absent);
  std::optional<model::Project> from_template;
  if (template_arg && template_key(*template_arg) != "empty") {
    auto access = host.lock_state();
    auto built = build_template(host, *access, *template_arg);
    if (!built) return util::fail(built.error());
    from_template = std::move(*built);
  }

  std::optional<fs::path> folder;
  if (auto location = commands::arg_str(args, "location", commands::Blank::empty_absent)) {
    auto place = engine::command_path(*location);
    if (!place) return util::fail(place.error());
    // The folder gets the cleaned name while the project keeps the given one: "AC/DC" goes into
    // "AC-DC".
    folder = fs::path(*place) / safe_name(name);
  } else if (commands::arg_bool(args, "save") == true) {
    const Settings current = settings(host);
    fs::path base = current.library_folders.empty()
                        ? default_library()
                        : fs::path(engine::shellexpand(current.library_folders.front()));
    folder = base / safe_name(name);
  }
  if (folder) {
    std::error_code ec;
    // The link itself is looked at, so a dangling link also counts as taken.
    if (fs::symlink_status(*folder, ec).type() != fs::file_type::not_found && !ec) {
      return util::fail(folder->string() + " already exists \u2014 pick another name or location");
    }
  }

  // Comes after the argument checks, so a refused command makes no backup. A failed backup stops
  // the command before the device rate or the project changes.
  auto backup = backup_before_replacing(host);
  if (!backup) return util::fail(backup.error());

  std::vector<std::string> notes;
  // The switch has to come before the project is built, because engine_rate below supplies the
  // rate of an empty project.
  if (auto rate = commands::arg_f64(args, "sample_rate")) apply_sample_rate(host, *rate, notes);

  const bool templated = from_template.has_value();
  model::Project project =
      templated ? std::move(*from_template) : model::Project::new_(name, engine_rate(host));
  project.name = name;
  project.path.reset();
  if (bpm) set_project_bpm(project, *bpm);
  if (key) project.key = *key;
  if (auto scale = commands::arg_str(args, "scale", commands::Blank::empty_absent))
    project.scale = util::unicode_lower(*scale);
  if (args.is_object() && args.contains("time_sig") && args["time_sig"].is_array() &&
      args["time_sig"].size() == 2) {
    project.time_sig = {meter_part(args["time_sig"][0]), meter_part(args["time_sig"][1])};
  }

  // The new folder is written whole before the open project is replaced, so a failure here
  // leaves the old project open; the half-made folder (ours, just created) is removed.
  json saved_file;
  if (folder) {
    project.path = folder->string();
    project.sample_rate = engine_rate(host);
    std::optional<std::size_t> interruption;
    {
      auto lock = host.lock_library();
      // Taking and clearing the value under one lock hands it to this write alone; it is not left
      // behind for a later save.
      interruption = host.library_state().save_interruption;
      host.library_state().save_interruption.reset();
    }
    std::error_code ec;
    fs::create_directories(*folder, ec);
    util::Status written =
        ec ? util::Status(util::fail("cannot create " + folder->string() + ": " + ec.message()))
           : write_atomic(*folder / "project.json", model::write_project(project), interruption);
    if (!written) {
      std::error_code gone;
      // Removes the project folder alone; parents that create_directories made stay. The removal's
      // own error is dropped so the reply gives the first cause.
      fs::remove_all(*folder, gone);
      return util::fail(written.error() + "; the open project was kept");
    }
    saved_file = (*folder / "project.json").string();
  }

  install_project(host, project);
  if (folder) {
    {
      auto access = host.lock_state();
      if (auto thumb = access->thumbnail(access->project())) {
        (void)write_atomic(*folder / ".tembrix" / "thumbnail.json", *thumb);
      }
    }
    (void)remember_recent(host, folder->string(), name);
  }
  write_session(host);

  json result;
  {
    // Read from the installed project, so the reply shows the limited and normalised values rather
    // than the arguments.
    auto access = host.lock_state();
    const model::Project& open = access->project();
    json tracks = json::array();
    for (const model::Track& t : open.tracks) tracks.push_back(t.name);
    result = json{{"ok", true},
                  {"name", open.name},
                  {"bpm", util::finite_or_null(open.bpm)},
                  {"key", open.key},
                  {"scale", open.scale},
                  {"sample_rate", util::finite_or_null(access->sample_rate())},
                  {"tracks", std::move(tracks)}};
  }
  if (folder) {
    result["path"] = folder->string();
    result["saved"] = saved_file;
  }
  if (templated) result["template"] = *template_arg;
  // The outer result was checked above; the inner optional is empty when there is no backup to
  // name.
  if (*backup) result["previous_project"] = **backup;
  if (!notes.empty()) result["notes"] = notes;
  return result;
}

}  // namespace library
