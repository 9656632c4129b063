// The transport, the audio and MIDI devices, and the loop and click settings.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/catalog/schema.h"
#include "engine/commands/core_handlers.h"
#include "engine/commands/core_records.h"
#include "engine/commands/edit.h"
#include "engine/engine/audio_io.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/step_text/step_text.h"
#include "engine/usage/command_use.h"
#include "engine/util/json_number.h"

namespace commands {

namespace {

// An address taken this way is never null, so the `fns` tests in the callers always pass; what
// decides is whether the one AudioIo function they want is set.
const AudioIo* io(engine::Engine& engine) { return &engine.services().audio_io; }

constexpr const char* k_no_io = "no audio input/output is running in this build";

// Seconds (clamped below at 0, NaN as 0) to samples at the engine rate, truncated and
// saturating.
std::uint64_t to_samples(engine::Engine& engine, double seconds) {
  // The guard lives only in the inner scope: the rate is copied out under the lock and the
  // conversion runs without it.
  double rate = 48000;
  {
    const engine::ReadGuard state = engine.read_state();
    rate = state->sample_rate;
  }
  // NaN is sorted out first because std::max(NaN, 0.0) returns NaN. At 48000, 1.5 s gives 72000
  // samples and -2 s gives 0.
  const double s = std::isnan(seconds) ? 0.0 : std::max(seconds, 0.0) * rate;
  // The bound is 2^64, the first value a uint64 cannot hold; casting it or anything larger is
  // undefined. Written as a negated less-than, the test also catches a NaN product, and infinity
  // ends here too.
  if (!(s < 18446744073709551616.0)) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(s);
}

// Stores the target twice: `seek` is signed, so it is capped at the int64 maximum, while
// `position` takes the full value. Without the cap the saturated result of to_samples would turn
// into -1 in `seek`.
void move_playhead(engine::Engine& engine, std::uint64_t samples) {
  constexpr auto k_seek_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  engine.shared().seek.store(static_cast<std::int64_t>(std::min(samples, k_seek_max)));
  engine.shared().position.store(samples);
}

// Truncates to 32 bits with both ends pinned, since casting a NaN or an out-of-range double is
// undefined: 44100.9 gives 44100, -5 gives 0 and 1e12 gives 4294967295.
std::uint32_t to_u32(double v) {
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

// A number argument that is finite; others count as absent (a loop point of infinity could
// not be written to the project file).
std::optional<double> finite_f64(const Json& args, std::string_view key) {
  // An infinite loop_end therefore leaves the stored loop end as it was, with no error.
  auto v = arg_f64(args, key);
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace

// The order counts: the preview stops, the playhead moves, and `playing` is raised last, so a
// thread that sees it set finds the new position already stored. Without `from` the playhead is
// left alone.
CmdResult cmd_transport_play(engine::Engine& engine, const Json& args) {
  // An audition or count-in still sounding fades out under the transport.
  engine.shared().preview.stop();
  if (auto from = arg_f64(args, "from")) move_playhead(engine, to_samples(engine, *from));
  // With no output open, `playing` stays as it was and the caller gets the error.
  if (!engine.shared().output_open.load()) return util::fail("no audio output is open — use audio_configure");
  engine.shared().playing.store(true);
  return Json{{"playing", true}};
}

// One command with three outcomes. During a recording, finish_recording ends it and its answer is
// returned as is, with `playing` and `reset` untouched here; while playing, it stops; while
// already stopped, it rewinds to sample 0.
CmdResult cmd_transport_stop(engine::Engine& engine) {
  engine.shared().preview.stop();
  if (engine.shared().recording.load()) {
    // If finish_recording is not set, control falls through to the plain stop below.
    if (const AudioIo* fns = io(engine); fns && fns->finish_recording) return fns->finish_recording(engine);
  }
  // exchange reads and clears the flag in one step, so of two stops arriving together just one
  // sees it set; the other counts as the second stop.
  const bool was_playing = engine.shared().playing.exchange(false);
  // Raised on every plain stop, the second one included.
  engine.shared().reset.store(true);
  // A second stop returns the playhead to the start.
  if (!was_playing) move_playhead(engine, 0);
  return Json{{"playing", false}};
}

// The clamp happens here as well as in to_samples because the answer reports the time used: a
// `time` of -3 answers position 0. A missing `time` fails before anything moves.
CmdResult cmd_transport_seek(engine::Engine& engine, const Json& args) {
  auto time = req_f64(args, "time");
  if (!time) return util::fail(time.error());
  const double seconds = std::isnan(*time) ? 0.0 : std::max(*time, 0.0);
  move_playhead(engine, to_samples(engine, seconds));
  return Json{{"position", util::finite_or_null(seconds)}};
}

// start_recording, when set, does the whole job and gets `args` untouched. The rest only chooses
// which error to give and starts nothing: a project whose sole armed track is a bus reports no
// armed track, one with an armed audio track reports no audio input.
CmdResult cmd_transport_record(engine::Engine& engine, const Json& args) {
  if (const AudioIo* fns = io(engine); fns && fns->start_recording) return fns->start_recording(engine, args);
  bool armed = false;
  {
    const engine::ReadGuard state = engine.read_state();
    // A bus does not record, armed or not.
    for (const auto& t : state->project.tracks) armed = armed || (t.armed && t.kind != model::TrackKind::bus);
  }
  if (!armed) return util::fail(k_no_armed_track);
  return util::fail(k_no_audio_input);
}

// This and the next two commands each forward to one AudioIo function and return its answer
// unchanged. The functions are tested one by one, so one can be set without the others.
CmdResult cmd_audio_devices(engine::Engine& engine) {
  if (const AudioIo* fns = io(engine); fns && fns->devices) return fns->devices(engine);
  return util::fail(k_no_io);
}

CmdResult cmd_midi_devices(engine::Engine& engine) {
  if (const AudioIo* fns = io(engine); fns && fns->midi_devices) return fns->midi_devices(engine);
  return util::fail(k_no_io);
}

CmdResult cmd_audio_control_panel(engine::Engine& engine) {
  if (const AudioIo* fns = io(engine); fns && fns->control_panel) return fns->control_panel(engine);
  return util::fail(k_no_io);
}

// Builds the request from what was passed: a number left out is not written, so its AudioConfig
// field keeps its default, while a negative one becomes 0 through to_u32. Driver and device names
// are not checked here; they go to `configure` as given.
CmdResult cmd_audio_configure(engine::Engine& engine, const Json& args) {
  AudioConfig config;
  config.driver = arg_str(args, "driver");
  config.input = arg_str(args, "input");
  config.output = arg_str(args, "output");
  if (auto rate = arg_f64(args, "sample_rate")) config.sample_rate = to_u32(*rate);
  if (auto size = arg_f64(args, "buffer_size")) config.buffer_size = to_u32(*size);
  if (const AudioIo* fns = io(engine); fns && fns->configure) return fns->configure(engine, config);
  return util::fail(k_no_io);
}

CmdResult cmd_transport_set(engine::Engine& engine, const Json& args) {
  // All six settings are handled inside one call of edit, and an absent argument leaves its
  // setting alone.
  return edit(engine, [&args](engine::EngineState& state) -> CmdResult {
    model::Project& p = state.project;
    if (auto v = arg_bool(args, "loop_enabled")) p.loop_enabled = *v;
    if (auto v = finite_f64(args, "loop_start")) p.loop_start = std::max(*v, 0.0);
    if (auto v = finite_f64(args, "loop_end")) p.loop_end = std::max(*v, 0.0);
    if (auto v = arg_bool(args, "metronome")) p.metronome = *v;
    // std::clamp lets NaN through, so it is filtered first. Infinity needs no filter here, unlike
    // for the loop points, because the clamp turns it into a bound: 20 and infinity both give 6
    // dB.
    if (auto v = arg_f64(args, "metronome_db"); v && !std::isnan(*v))
      p.metronome_db = std::clamp(*v, -60.0, 6.0);
    if (auto v = arg_f64(args, "metronome_pan"); v && !std::isnan(*v))
      p.metronome_pan = std::clamp(*v, -1.0, 1.0);
    // Reports all the settings after the change, not just the ones passed, so a call with no
    // arguments reads them back.
    return Json{{"loop_enabled", p.loop_enabled},
                {"loop_start", util::finite_or_null(p.loop_start)},
                {"loop_end", util::finite_or_null(p.loop_end)},
                {"metronome", p.metronome},
                {"metronome_db", util::finite_or_null(p.metronome_db)},
                {"metronome_pan", util::finite_or_null(p.metronome_pan)}};
  });
}

namespace {

// The assistant's step lines of the commands below.
std::string transport_play_line(const Json& args, const model::Project& project) {
  using step_text::bar_of;
  // An empty text from bar_of leaves the plain "Play".
  const std::string from = bar_of(project, args, "from");
  return "Play" + (from.empty() ? from : " from " + from);
}

std::string transport_seek_line(const Json& args, const model::Project& project) {
  using step_text::bar_of;
  return "Move playhead to " + bar_of(project, args, "time");
}

std::string transport_set_line(const Json& args, const model::Project&) {
  using step_text::settings_list;
  return "Transport: " + settings_list(args, true);
}

}  // namespace

// The command uses no arguments, so the schema declares none and the lambda drops them. The
// handler lambdas in these records only adapt the cmd_ functions to the common handler signature.
Command audio_devices_record() {
  using namespace schema;
  return {
      .spec = schema_object(
          "audio_devices", "List audio inputs/outputs and the current device settings with measured latency.",
          none(), {}, true),
      .handler = [](engine::Engine& e, std::string_view, const Json&) { return cmd_audio_devices(e); },
      .describe = [](const Json&, const model::Project&) -> std::string { return "Read audio devices"; }};
}

Command audio_configure_record() {
  using namespace schema;
  // No field is required, which matches cmd_audio_configure filling in only what was given. The
  // input word "none" gets no special treatment there and reaches `configure` as plain text.
  return {
      .spec = schema_object(
          "audio_configure",
          "Choose audio interface, sample rate and buffer size. Fields that are left out keep their value; "
          "input \"none\" switches the input off. On Windows `driver` picks the driver type: \"wasapi\" "
          "(shared, works with every device) or \"asio\" (the interface's own driver, lowest latency, one "
          "device for input and output). Switching the driver type starts from that type's default device "
          "unless `output` is given.",
          props({
              {"driver",
               str("Driver type from audio_devices.drivers: coreaudio (macOS), wasapi or asio (Windows)")},
              {"input", str("Input device name")},
              {"output", str("Output device name")},
              {"sample_rate", integer("e.g. 44100, 48000, 96000")},
              {"buffer_size", integer("Frames per buffer, 32–4096. Lower = less latency, more CPU")},
          }),
          {}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_audio_configure(e, a); },
      .describe = [](const Json&, const model::Project&) -> std::string {
        return "Change audio device settings";
      }};
}

Command audio_control_panel_record() {
  using namespace schema;
  // `describe` is left out here, so it keeps the default that Command gives it, unlike in the
  // other records of this file.
  return {
      .spec = schema_object("audio_control_panel",
                            "Open the audio driver's own settings window (ASIO drivers: buffer size, clock, "
                            "routing). Errors for driver types without one.",
                            none(), {}, true),
      .handler = [](engine::Engine& e, std::string_view, const Json&) { return cmd_audio_control_panel(e); }};
}

Command midi_devices_record() {
  using namespace schema;
  return {.spec = schema_object("midi_devices",
                                "List connected MIDI inputs. Every armed or monitoring instrument track "
                                "hears all of them unless track_set midi_in picks one.",
                                none(), {}, true),
          .handler = [](engine::Engine& e, std::string_view, const Json&) { return cmd_midi_devices(e); },
          .describe = [](const Json&, const model::Project&) -> std::string { return "Read MIDI devices"; }};
}

Command transport_play_record() {
  using namespace schema;
  // `from` stays optional: cmd_transport_play moves the playhead only when it is present.
  return {
      .spec = schema_object("transport_play", "Start playback, optionally from a time in seconds.",
                            props({{"from", num("Seconds")}}), {}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_transport_play(e, a); },
      .describe = &transport_play_line};
}

Command transport_stop_record() {
  using namespace schema;
  return {.spec = schema_object("transport_stop",
                                "Stop playback. If recording, finishes the take and creates clips. Stopping "
                                "while stopped returns to the start.",
                                none(), {}, false),
          .handler = [](engine::Engine& e, std::string_view, const Json&) { return cmd_transport_stop(e); },
          .describe = [](const Json&, const model::Project&) -> std::string { return "Stop"; }};
}

Command transport_seek_record() {
  using namespace schema;
  // `time` is listed as required, and cmd_transport_seek still checks it through req_f64, so a
  // call that arrives without it gets an error text.
  return {
      .spec = schema_object("transport_seek", "Move the playhead.", props({{"time", num("Seconds")}}),
                            {"time"}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_transport_seek(e, a); },
      .describe = &transport_seek_line};
}

Command transport_record_record() {
  using namespace schema;
  // `takes` and `midi` are not read in cmd_transport_record; they pass through to start_recording
  // with the rest of the arguments.
  return {
      .spec = schema_object(
          "transport_record",
          "Record every armed track from the playhead: audio tracks from their hardware inputs, instrument "
          "tracks from MIDI in. Stop with transport_stop. With the loop on, the transport cycles and every "
          "pass becomes a take in one take group on the track; recording again over an existing region adds "
          "a take to it (see takes_list). The newest full pass plays until a comp is made.",
          props({
              {"takes", boolean("Default true. false = the loop is ignored while recording and each "
                                "recording is a separate clip")},
              {"midi", with(str("Instrument tracks: takes (default) = a new take per pass; merge = overdub, "
                                "every pass adds its notes to one clip"),
                            "enum", Json::array({"takes", "merge"}))},
          }),
          {}, false),
      .handler = [](engine::Engine& e, std::string_view,
                    const Json& a) { return cmd_transport_record(e, a); },
      .describe = [](const Json&, const model::Project&) -> std::string { return "Record"; },
      .feature = &usage::counts_as<analytics::FeatureKind::Record>};
}

Command transport_set_record() {
  using namespace schema;
  // The level and pan ranges in these texts are kept by the clamps in cmd_transport_set: a value
  // outside is pulled to the nearest bound and shows up that way in the answer, without an error.
  return {
      .spec = schema_object("transport_set", "Loop range and metronome (on/off, level, pan).",
                            props({
                                {"loop_enabled", boolean()},
                                {"loop_start", num("Seconds")},
                                {"loop_end", num("Seconds")},
                                {"metronome", boolean()},
                                {"metronome_db", num("Metronome level in dB, -60 to +6 (0 = default)")},
                                {"metronome_pan", num("Metronome pan, -1 left to 1 right")},
                            }),
                            {}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_transport_set(e, a); },
      .describe = &transport_set_line};
}

}  // namespace commands
