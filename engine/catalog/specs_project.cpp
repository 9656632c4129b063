// Entries 1-11 of the catalogue: project, history, audio and MIDI devices.

#include "engine/catalog/core_specs.h"

namespace commands::core {

namespace {

// Describes a pair of integers. Equal lower and upper bounds fix the length, so [3,4] fits while
// [4] and [4,4,4] do not; the bounds count the items and say nothing about their values. `array`
// returns a schema object, so further keys can be added to it by name.
Json time_sig() {
  Json p = array("e.g. [4,4]");
  p["items"] = Json{{"type", "integer"}};
  p["minItems"] = 2;
  p["maxItems"] = 2;
  return p;
}

}  // namespace

// Fills the first eleven places of the catalogue, so it has to run on an empty list for the stated
// numbers to hold. Entries without arguments pass none() for the properties and an empty list of
// required names.
void add_project_specs(Specs& out) {
  out.push_back(schema_object(
      "project_get",
      "Return the whole project: tempo, key, tracks, clips, plugins and their parameters, assets.", none(),
      {}, true));
  out.push_back(schema_object("project_new", "Start an empty project.",
                              props({{"name", str("Project name")}}), {}, false));
  // `path` is optional here but required by project_load, because an open project may already have
  // a folder while loading has nothing to fall back on.
  out.push_back(
      schema_object("project_save",
                    "Save the project. `path` is a project folder; omit to save where it already lives "
                    "(or ~/Music/Tembrix/<name>).",
                    props({{"path", str("Project folder")}}), {}, false));
  out.push_back(schema_object("project_load", "Open a project folder (or its project.json).",
                              props({{"path", str("Project folder")}}), {"path"}, false));
  // No single property is required, so a call can change the tempo alone. The tempo range spans
  // beats from 3 s (20 BPM) down to 150 ms (400 BPM). Clip times elsewhere are in seconds and note
  // times in beats, which is why the tempo affects the two differently.
  out.push_back(
      schema_object("project_set", "Set song-level properties.",
                    props({
                        {"name", str()},
                        {"bpm", num("Tempo, 20–400")},
                        {"time_sig", time_sig()},
                        {"key", str("Tonic, e.g. C, F#, Bb")},
                        {"scale", str("major, minor, dorian, mixolydian, minor pentatonic, chromatic, …")},
                    }),
                    {}, false));
  out.push_back(schema_object("undo", "Undo the last change.", none(), {}, false));
  out.push_back(schema_object("redo", "Redo the last undone change.", none(), {}, false));
  out.push_back(schema_object(
      "audio_devices", "List audio inputs/outputs and the current device settings with measured latency.",
      none(), {}, true));
  // Buffer size and sample rate set the delay together: 256 frames at 48000 Hz is about 5.3 ms per
  // buffer, and the same 256 frames at 96000 Hz half that. When switching driver type, pass
  // `output` in the same call, or that type's default device is used instead of the one in use
  // before.
  out.push_back(schema_object(
      "audio_configure",
      "Choose audio interface, sample rate and buffer size. Fields that are left out keep their value; input "
      "\"none\" switches the input off. On Windows `driver` picks the driver type: \"wasapi\" (shared, works "
      "with "
      "every device) or \"asio\" (the interface's own driver, lowest latency, one device for input and "
      "output). "
      "Switching the driver type starts from that type's default device unless `output` is given.",
      props({
          {"driver",
           str("Driver type from audio_devices.drivers: coreaudio (macOS), wasapi or asio (Windows)")},
          {"input", str("Input device name")},
          {"output", str("Output device name")},
          {"sample_rate", integer("e.g. 44100, 48000, 96000")},
          {"buffer_size", integer("Frames per buffer, 32–4096. Lower = less latency, more CPU")},
      }),
      {}, false));
  // Passes true like the listing entries although it opens a window; settings changed in that
  // window are made through the driver and not through this command.
  out.push_back(
      schema_object("audio_control_panel",
                    "Open the audio driver's own settings window (ASIO drivers: buffer size, clock, "
                    "routing). Errors for driver types without one.",
                    none(), {}, true));
  // With two keyboards connected and two tracks armed, each keyboard plays both tracks until
  // midi_in narrows one of them.
  out.push_back(
      schema_object("midi_devices",
                    "List connected MIDI inputs. Every armed or monitoring instrument track hears all of "
                    "them unless track_set midi_in picks one.",
                    none(), {}, true));
}

}  // namespace commands::core
