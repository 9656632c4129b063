/*
 * Builds a throwaway library on disk and returns the screen state that shows it.
 * build_fixture_library first points the engine's settings, Trash and library at the new folder,
 * then drives the engine through run_step commands: it saves the open project, makes the made-up
 * ones and loads the first one again. File times and the recent list are changed after that,
 * because saving would renew them. screen_for comes last, sets the screen's fields for the chosen
 * fixture and runs the few commands that its dialog needs.
 */
#include "program/capture/fixture_library.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/library/host.h"
#include "engine/library/paths.h"
#include "engine/library/saved_state.h"
#include "engine/library/session.h"
#include "engine/library/settings_store.h"
#include "engine/library_engine/engine_host.h"
#include "engine/model/id_seed.h"
#include "engine/platform/private_file.h"
#include "engine/platform/process.h"
#include "engine/util/utf8.h"
#include "program/capture/fixture_steps.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace app::capture {
namespace {

// The fixture's ids come from this seed, so a fixture makes the same project files every run.
constexpr std::uint64_t k_id_seed = 0x73686f74666978ull;

// Each name here needs a branch in build_fixture_library or screen_for. A name without one would
// get the filled library but a screen with nothing opened.
constexpr std::string_view k_library_fixtures[] = {
    "home",      "beat",      "files",      "trash",       "rename",      "cleanup",
    "collect",   "unsaved",   "save-as",    "library",     "recovery",    "template",
    "duplicate", "shortcuts", "home-empty", "home-search", "new-project", "home-beat-wait"};

struct FixtureProject {
  const char* name;
  const char* template_;
  double bpm;
  const char* key;
  const char* scale;
  double age_hours;     // the files' modification times
  double opened_hours;  // the recent list's entry
};
// fill_projects picks these rows by position, while the ageing steps find them by name, so a
// reordered or renamed row has to be matched there. The name also serves as the folder name under
// Library.
constexpr FixtureProject k_projects[] = {
    {"Glass Hours", "singer-songwriter", 84, "D", "major", 19.5, 19},
    {"Night Bus Home", "beat", 92, "E", "minor", 46, 44},
    {"Paper Boats", "band", 128, "A", "minor", 97, 96},
    {"Low Tide (live take 2)", "singer-songwriter", 76, "G", "major", 216, 216},
    {"Untitled sketch 14", "beat", 110, "F", "dorian", 552, 552},
};

// These strings go into JSON, and the JSON library throws when it dumps text that is not valid
// UTF-8, so file names are mended first.
std::string text(const fs::path& p) { return util::mended_utf8(p.string()); }

// Spans of `length` seconds starting at step × k for k in first..last.
std::vector<Span> every(double step, int first, int last, double length) {
  std::vector<Span> out;
  // Multiplying instead of adding up keeps rounding errors from growing along the row. every(7.5,
  // 1, 20, 7.5) gives 20 spans, the first at 7.5 s and the last ending at 157.5 s; first above
  // last gives an empty list.
  for (int k = first; k <= last; ++k) out.push_back({step * k, length});
  return out;
}

std::vector<Span> at(std::initializer_list<double> starts, double length) {
  std::vector<Span> out;
  for (double s : starts) out.push_back({s, length});
  return out;
}

void new_project(engine::Engine& engine, const FixtureProject& p) {
  run_step(engine, "project_new",
           {{"name", p.name},
            {"template", p.template_},
            {"bpm", p.bpm},
            {"key", p.key},
            {"scale", p.scale},
            {"save", true}});
}

// Needs the stems already written to `sources`. Each group creates a project, fills it and saves
// it before the next project_new replaces it, so the last project is the one left open at the end.
void fill_projects(engine::Engine& engine, const fs::path& sources) {
  const fs::path guitar = sources / "guitar.wav", vocal = sources / "vocal.wav",
                 drums = sources / "drums.wav", bass = sources / "bass.wav", keys = sources / "keys.wav";
  new_project(engine, k_projects[0]);
  place_audio(engine, "Guitar", guitar, every(8, 0, 8, 8));
  place_audio(engine, "Vocal", vocal, std::vector<Span>{{8, 11.5}, {24, 11.5}, {44, 12}, {60, 7}});
  run_step(engine, "project_save", Json::object());
  run_step(engine, "project_collect", Json::object());

  new_project(engine, k_projects[1]);
  const PatternNote drum_bar[] = {{0, 36, 0.25}, {0.5, 42, 0.2},  {1, 38, 0.25}, {1.5, 42, 0.2},
                                  {2, 36, 0.25}, {2.5, 36, 0.25}, {3, 38, 0.25}, {3.5, 46, 0.2}};
  const PatternNote bass_bar[] = {{0, 40, 1.5}, {1.5, 40, 0.5}, {2, 43, 1}, {3, 38, 1}};
  const PatternNote keys_bar[] = {{0, 64, 2}, {0, 67, 2}, {0, 71, 2}, {2, 62, 2}, {2, 66, 2}, {2, 69, 2}};
  // At 92 bpm a bar of four beats lasts about 2.61 s, so 20.8 s is close to eight bars and 41.7 s
  // to sixteen. The spans have to be worked out again if the tempo in k_projects changes.
  pattern_clips(engine, "Drums", std::vector<Span>{{0, 20.8}, {20.9, 41.7}, {73, 20.8}}, drum_bar);
  pattern_clips(engine, "Bass", std::vector<Span>{{10.4, 31.2}, {41.7, 20.8}, {73, 20.8}}, bass_bar);
  pattern_clips(engine, "Keys", std::vector<Span>{{20.9, 20.8}, {52.2, 41.6}}, keys_bar);
  run_step(engine, "project_save", Json::object());

  new_project(engine, k_projects[2]);
  // At 128 bpm, 7.5 s is exactly four bars of four beats, so these clips meet on bar lines.
  place_audio(engine, "Kick", drums, every(7.5, 1, 20, 7.5));
  place_audio(engine, "Snare", drums, every(7.5, 2, 20, 7.5));
  place_audio(engine, "Overheads", drums, every(7.5, 2, 20, 7.5));
  place_audio(engine, "Bass", bass, every(7.5, 1, 20, 7.5));
  place_audio(engine, "Guitar L", guitar, every(7.5, 0, 20, 7.5));
  place_audio(engine, "Guitar R", guitar, at({30, 37.5, 45, 52.5, 90, 97.5, 105, 112.5, 120, 127.5}, 7.5));
  place_audio(engine, "Lead Vocal", vocal,
              std::vector<Span>{{15, 11}, {30, 12}, {45, 11}, {75, 12}, {90, 12}, {105, 11}, {135, 9}});
  run_step(engine, "project_save", Json::object());
  run_step(engine, "project_collect", Json::object());

  new_project(engine, k_projects[3]);
  place_audio(engine, "Guitar", guitar, every(8, 0, 23, 8));
  std::vector<Span> takes;
  // Fifteen takes of 12 s laid end to end, from 6 s to 186 s, inside the 192 s that the guitar
  // clips cover.
  for (int k = 0; k <= 14; ++k) takes.push_back({6.0 + 12.0 * k, 12});
  place_audio(engine, "Vocal", vocal, takes);
  run_step(engine, "project_save", Json::object());

  new_project(engine, k_projects[4]);
  run_step(engine, "track_add", {{"kind", "audio"}, {"name", "Keys idea"}});
  place_audio(engine, "Keys idea", keys, std::vector<Span>{{0, 8}, {8, 8}, {16, 5}});
  run_step(engine, "project_save", Json::object());
}

// The unused audio, bounces and references of the files view.
void write_extra_files(const fs::path& p) {
  struct Tone {
    const char* path;
    float seconds, hz;
  };
  constexpr Tone k_tones[] = {
      {"audio/Lead Vox take 2_ast_k3m9pq.wav", 31, 330},
      {"audio/Lead Vox take 3_ast_x8d2fw.wav", 33.5f, 349},
      {"audio/Gtr L comp old_ast_p4n7ts.wav", 47.9f, 196},
      {"audio/Bass DI tuned_ast_h2c5vb.wav", 16, 55},
      {"audio/Chorus Vox tuned_ast_r7w3ke.wav", 15.9f, 440},
      {"bounces/Tidewater Motel v1.wav", 48, 220},
      {"bounces/Tidewater Motel v2 louder.wav", 48, 220},
      {"references/warm indie reference.wav", 60, 262},
  };
  // The tones go straight to disk without an engine command, so no clip is made for them and they
  // can stand as unused files.
  for (const Tone& t : k_tones) write_tone(p / t.path, t.seconds, t.hz);
}

std::int64_t now_seconds() {
  const auto s =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 gives 0 instead of a negative time.
  return std::max<std::int64_t>(s.count(), 0);
}

// The recent list of settings.json with believable ages, newest first, and a missing project
// at the end; the engine then reads the file again.
void age_recent_list(library::Host& host, const fs::path& settings_file, const fs::path& library) {
  // The block closes the input stream before the same file is opened for writing further down.
  std::string body;
  {
    std::ifstream in(settings_file, std::ios::binary);
    if (!in) return;
    body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // With false as the last argument a broken file yields a discarded value instead of an
  // exception, and the settings are then left as they are.
  Json settings = Json::parse(body, nullptr, false);
  if (settings.is_discarded() || !settings.is_object()) return;
  Json& recent = settings["recent"];
  if (recent.is_array()) {
    const std::int64_t now = now_seconds();
    for (Json& entry : recent) {
      if (!entry.is_object()) continue;
      // An entry whose name is not in k_projects keeps 0 hours, so it counts as opened just now
      // and sorts to the front. Glass Hours, at 19 hours, gets now minus 68,400 s.
      double hours = 0;
      if (auto name = entry.find("name"); name != entry.end() && name->is_string()) {
        for (const FixtureProject& p : k_projects)
          if (*name == p.name) hours = p.opened_hours;
      }
      entry["opened"] = std::max<std::int64_t>(now - static_cast<std::int64_t>(hours * 3600), 0);
    }
    // Gives the time of an entry, or nothing when the entry is no object or its time is missing,
    // not an integer or negative. The sort puts such entries last instead of failing on them.
    const auto opened = [](const Json& e) -> std::optional<std::uint64_t> {
      if (!e.is_object()) return std::nullopt;
      auto it = e.find("opened");
      if (it == e.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) return std::nullopt;
      return it->get<std::uint64_t>();
    };
    // Entries with the same time, or both without one, keep their order, so the list comes out the
    // same for the same input.
    std::stable_sort(recent.begin(), recent.end(), [&](const Json& a, const Json& b) {
      const auto x = opened(a), y = opened(b);
      if (!x || !y) return x.has_value() && !y.has_value();
      return *x > *y;
    });
    // Added after the sort, and at 744 hours older than the 552 of the oldest made-up project, so
    // it is last by age too. No step here creates its folder, which makes it the missing project.
    recent.push_back({{"path", text(library / "Kitchen Demo")},
                      {"name", "Kitchen Demo"},
                      {"opened", std::max<std::int64_t>(now - 2678400, 0)}});  // 31 days
  }
  {
    // The block closes the file, so its full text is on disk before the engine reads it again.
    // Invalid UTF-8 is replaced in the dump instead of throwing.
    std::ofstream out(settings_file, std::ios::binary | std::ios::trunc);
    out << settings.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  library::use_settings_file(host, settings_file);
}

// Stages what a process that ended without saving leaves behind: an edit, its autosave and a
// session file naming both. If the autosave fails, no session file is written here; the home is
// shown either way, and the dialog depends on session_begin making an offer.
void recovery(engine::Engine& engine, library::Host& host, const fs::path& d, const std::string& p,
              FixtureScreen& screen) {
  // An unsaved edit, so the autosave holds other text than project.json (an autosave the same as
  // the saved project is not offered): 121 bpm, or one more than the saved tempo if it is that.
  double bpm = 121;
  if (auto got = run_step(engine, "project_get", Json::object()); got && got->is_object())
    if (const double saved = got->value("bpm", 0.0); saved == bpm) bpm = saved + 1;
  run_step(engine, "project_set", {{"bpm", bpm}});
  if (auto saved = run_step(engine, "project_autosave", {{"force", true}})) {
    if (auto file = saved->find("file"); file != saved->end() && file->is_string()) {
      const std::string autosave = file->get<std::string>();
      set_file_age(autosave, 2280);  // 38 minutes
      // The project's files become 84 minutes old against 38 for the autosave, so the autosave is
      // the newer of the two by 46 minutes.
      age_project(p, 1.4);
      // The id belongs to a process that has ended, so the session reads as left behind and not as
      // one still running.
      const Json session = {{"pid", platform::ended_pid()},
                            {"project", p},
                            {"name", "Tidewater Motel"},
                            {"autosave", autosave}};
      // The temporary stream closes at the end of this statement, so the file is complete when
      // session_begin runs.
      std::ofstream(d / "settings" / "session.json", std::ios::binary | std::ios::trunc) << session.dump();
    }
  }
  // Replaces the edited project, so the changed tempo remains in the autosave alone.
  run_step(engine, "project_new", Json::object());
  screen.show_home = true;
  if (std::optional<Json> offer = library::session_begin(host)) {
    screen.dialog = FixtureDialog::restore_autosave;
    screen.recovery = offer->dump();
  }
}

// Runs after the files and the recent list have been aged. Most branches just set fields; those
// that call run_step need the engine itself in a matching state. The dialogs about one project all
// use Paper Boats, so that project has to stay in k_projects.
void screen_for(engine::Engine& engine, library::Host& host, const std::string& select, const fs::path& d,
                const std::string& p, FixtureScreen& screen) {
  const std::string p0 = text(d / "Library" / "Paper Boats");
  if (select == "home") {
    screen.show_home = true;
  } else if (select == "files") {
    screen.show_files = true;
  } else if (select == "cleanup") {
    screen.show_files = true;
    screen.dialog = FixtureDialog::clean_up_audio;
    run_step(engine, "project_cleanup", Json::object());
  } else if (select == "collect") {
    screen.show_files = true;
    screen.dialog = FixtureDialog::collect_files;
    run_step(engine, "project_collect", {{"dry_run", true}});
  } else if (select == "trash") {
    screen.show_home = true;
    screen.highlighted = p0;
    screen.dialog = FixtureDialog::move_to_trash;
    screen.dialog_folder = p0;
    screen.dialog_name = "Paper Boats";
    // Measured on the real folder, so the size shown follows the audio that fill_projects placed
    // there.
    screen.size_bytes = library::dir_size(d / "Library" / "Paper Boats");
  } else if (select == "rename") {
    screen.show_home = true;
    screen.dialog = FixtureDialog::rename_project;
    screen.dialog_folder = p0;
    screen.dialog_name = "Paper Boats";
  } else if (select == "duplicate") {
    screen.show_home = true;
    screen.dialog = FixtureDialog::duplicate_project;
    screen.dialog_folder = p0;
    screen.dialog_name = "Paper Boats copy";
    screen.copy_audio = true;
  } else if (select == "unsaved") {
    // This edit has to stay unsaved, which is why build_fixture_library leaves out assume_saved
    // for this fixture.
    run_step(engine, "project_set", {{"bpm", 121}});
    screen.dialog = FixtureDialog::unsaved_changes;
  } else if (select == "save-as") {
    screen.dialog = FixtureDialog::save_as;
  } else if (select == "library") {
    screen.show_home = true;
    screen.dialog = FixtureDialog::library_settings;
  } else if (select == "template") {
    screen.dialog = FixtureDialog::save_as_template;
  } else if (select == "shortcuts") {
    screen.dialog = FixtureDialog::shortcuts;
  } else if (select == "home-search") {
    screen.show_home = true;
    screen.search = "ti";
  } else if (select == "new-project") {
    screen.show_home = true;
    screen.dialog = FixtureDialog::new_project;
    // Key 4 is E and scale 1 is minor. The 2 is a position in the dialog's template list, so it
    // picks another template if that list is reordered.
    screen.prefill = NewProjectPrefill{"Harbour Lights", 4, 1, 2, 92};
  } else if (select == "recovery") {
    recovery(engine, host, d, p, screen);
  }
}

}  // namespace

// The match is exact: an empty string or a mere beginning of a listed name is not a library
// fixture.
bool is_library_fixture(std::string_view select) {
  return std::find(std::begin(k_library_fixtures), std::end(k_library_fixtures), select) !=
         std::end(k_library_fixtures);
}

util::Result<fs::path> fixture_folder() {
  auto own = platform::private_temp_dir();
  if (!own) return util::fail(own.error());
  // The process id gives runs going on at the same time a folder each, so one does not clear the
  // other's files.
  return *own / ("tembrix-shots-" + std::to_string(::getpid()));
}

void remove_stale_fixture_folders(const fs::path& temp) {
  const std::time_t now = std::time(nullptr);
  std::error_code ec;
  // The error-code forms keep the loop from throwing; a folder that cannot be opened or read
  // further simply ends it.
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 14 || !name.starts_with("tembrix-shots-")) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) continue;  // the entry itself, links not followed
    // A folder changed within the last half hour may belong to a run still going on, so it stays.
    if (now - info.st_mtime > 1800) {
      // A separate error code, because a failed removal stored in `ec` would end the whole loop.
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
}

FixtureScreen build_fixture_library(engine::Engine& engine, const std::optional<std::string>& select) {
  FixtureScreen screen;
  // Held until the function returns, so the ids made by all the steps below come from the seed.
  const model::SeededIds repeatable(k_id_seed);
  util::Result<fs::path> folder = fixture_folder();
  if (!folder) {
    std::fprintf(stderr, "tembrix: fixture library: %s\n", folder.error().c_str());
    return screen;
  }
  remove_stale_fixture_folders(folder->parent_path());
  fs::path d = std::move(*folder);
  std::error_code ec;
  // Process ids are reused, so a folder of this name may remain from a recent run; its files would
  // mix with the new ones.
  fs::remove_all(d, ec);
  fs::create_directories(d / "Library", ec);
  // Resolves links in the temporary path, so paths built from `d` match resolved ones. It works on
  // existing paths, hence after create_directories; on failure `d` stays as it was.
  if (fs::path real = fs::canonical(d, ec); !ec) d = real;
  screen.folder = d;

  std::shared_ptr<library::Host> host = library::host_of(engine);
  if (!host) return screen;
  const fs::path settings_file = d / "settings" / "settings.json";
  // Comes before the first command, so that library_set below already works with the fixture's
  // settings.
  library::use_settings_file(*host, settings_file);
  {
    // The lock covers this one write and is released at the end of the block, before the commands
    // below run.
    auto lock = host->lock_library();
    host->library_state().trash_override = d / "Trash";
  }
  const fs::path library = d / "Library";
  run_step(engine, "library_set", {{"folders", Json::array({text(library)})}});
  const std::string what = select.value_or("");
  if (!is_library_fixture(what)) {
    library::assume_saved(*host);
    return screen;
  }
  screen.library_fixture = true;

  // These three show a library without projects, so they return before anything is filled in.
  if (what == "home-empty" || what == "home-beat-wait" || what == "beat") {
    run_step(engine, "project_new", Json::object());
    screen.show_home = true;
    screen.first_sound_shown = what == "home-beat-wait";
    if (what == "beat") {
      // The home stays up behind the starter: a made beat closes it, a failed one is reported
      // over it.
      auto beat = ::app::demo::first_beat_project(engine, ::app::demo::fixture_kit_names(), std::nullopt);
      if (beat) {
        screen.beat = std::move(*beat);
      } else {
        screen.beat_error = beat.error();
      }
    }
    return screen;
  }

  write_source_stems(d / "sources");
  std::string p;
  // The project open on entry is saved first, and `p` keeps its folder for later. If the save
  // fails, `p` stays empty and the reload and the extra files are skipped.
  if (auto saved = run_step(engine, "project_save", Json::object())) {
    if (auto path = saved->find("path"); path != saved->end() && path->is_string())
      p = path->get<std::string>();
  }
  // The collect fixture leaves this project uncollected, so its dry run still has files to report.
  if (what != "collect") run_step(engine, "project_collect", Json::object());
  fill_projects(engine, d / "sources");
  // fill_projects leaves Untitled sketch 14 open, so the first project has to be loaded again
  // before its screens are set up.
  if (!p.empty()) run_step(engine, "project_load", {{"path", p}});

  if ((what == "files" || what == "cleanup") && !p.empty()) {
    write_extra_files(p);
    // Writes four autosaves from oldest to newest, 26 to 17 minutes back. Nothing changes between
    // them, hence the force, and each is aged as soon as its file is known.
    for (int minutes : {26, 23, 20, 17}) {
      auto saved = run_step(engine, "project_autosave", {{"force", true}});
      if (!saved) continue;
      if (auto file = saved->find("file"); file != saved->end() && file->is_string())
        set_file_age(file->get<std::string>(), minutes * 60.0);
    }
  }
  // Has to follow every save and load above, since writing a file renews its modification time.
  for (const FixtureProject& proj : k_projects) age_project(library / proj.name, proj.age_hours);
  age_recent_list(*host, settings_file, library);
  screen.refresh_library = true;

  screen_for(engine, *host, what, d, p, screen);
  // The rest count as saved, so no unsaved-changes state shows on their screens; these two keep
  // what their own steps left.
  if (what != "unsaved" && what != "recovery") library::assume_saved(*host);
  return screen;
}

}  // namespace app::capture
