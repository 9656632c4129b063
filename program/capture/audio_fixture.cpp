/*
 * Puts the app into the state an audio or MIDI screenshot needs by sending real engine commands
 * and then setting the few view fields that decide what is open. The MIDI learn word takes its own
 * path and returns early; the "audio-null" words share one path, on which the device is removed
 * only after the driver was configured with it. A failed set-up command is printed to stderr and
 * the run goes on.
 */
#include "program/capture/audio_fixture.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/audio_window.h"
#include "app/app/midi_strip.h"
#include "app/kit/app/usage_state.h"
#include "engine/engine/engine.h"
#include "engine/io_driver/null_host.h"
#include "engine/model/project.h"

namespace app::capture {

void apply_audio_fixture(app::App& app, std::string_view select) {
  if (select == "midi-learn-window") {
    // Free learning with two links of the demo's first track, a knob and its volume.
    const model::Project& p = *app.project;
    if (p.tracks.empty()) return;
    const model::Track& t = p.tracks.front();
    nlohmann::json links = nlohmann::json::array();
    links.push_back(
        {{"cc", 7}, {"ch", 1}, {"track", t.id}, {"param", "volume"}, {"min", -60.0}, {"max", 6.0}});
    // The second link needs a device to point at, so a track with an empty chain gets the volume
    // link alone.
    if (!t.chain.empty())
      links.push_back({{"cc", 74},
                       {"port", "USB Keys"},
                       {"track", t.id},
                       {"plugin", t.chain.front().id},
                       {"param", "threshold_db"},
                       {"min", -60.0},
                       {"max", 0.0}});
    for (nlohmann::json& l : links) {
      commands::CmdResult r = app.engine->command("midi_map_add", {{"map", std::move(l)}});
      if (!r) std::fprintf(stderr, "tembrix: fixture midi_map_add: %s\n", r.error().c_str());
    }
    app.swap_snapshot();
    midi_ui::toggle_midi_learn(app);
    return;
  }
  if (!select.starts_with("audio-null")) return;
  const auto run = [&](std::string_view name, nlohmann::json args) {
    commands::CmdResult r = app.engine->command(name, std::move(args));
    if (!r)
      std::fprintf(stderr, "tembrix: fixture %.*s: %s\n", static_cast<int>(name.size()), name.data(),
                   r.error().c_str());
    return r;
  };
  (void)run("audio_configure", {{"driver", "null"}});
  // Matched as a prefix, so "audio-null-gone-settings" counts as gone too.
  const bool gone = select.starts_with("audio-null-gone");
  if (gone) {
    io_driver::NullHardware::instance().remove_device(io_driver::k_null_device_name);
    // The retry of the set-up fails like the background one would; its error is the problem text.
    commands::CmdResult retry = app.engine->command("audio_configure", nlohmann::json::object());
    // Taken after the retry has finished, so the engine command does not run under this lock.
    const auto held = app::lock_usage_state();
    if (!retry) app::usage_state(held).audio_problem = retry.error();
  }
  if (commands::CmdResult devices = run("audio_devices", nlohmann::json::object()))
    app::audio_state(app).audio_devices = *devices;
  app::audio_state(app).audio_watch.fixture_report = true;
  // Open for "audio-null" and "audio-null-gone-settings", closed for "audio-null-gone", where the
  // banner is the subject.
  app::audio_state(app).audio_open = !gone || select.ends_with("-settings");
}

}  // namespace app::capture
