#pragma once
// Command-line options of the program's window runs that put one built-in device on the demo
// song and select it in the inspector (for the panel tests and the panel benchmark), and
// screenshot runs that picture several devices a start.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "tests/support/shots.h"

namespace test_support {

// Instruments go on the demo's "Keys" track, effects on the master; the chord device waits
// for its own command and joins the Keys chain like an effect until then.
struct DeviceOptions {
  std::string track, fx, cmd;  // --track, --fx and the --cmd entry
};
inline DeviceOptions device_parts(const dsp::BuiltinInfo& info) {
  const std::string type(info.name);
  if (info.instrument)
    return {"Keys", "instrument", R"(track_set_instrument {"track": "Keys", "type": ")" + type + R"("})"};
  const std::string target = type == "current" ? "Keys" : "master";
  return {target, type, R"(fx_add {"target": ")" + target + R"(", "type": ")" + type + R"("})"};
}
inline std::string device_options(const DeviceOptions& d) {
  return "--track " + shell_quote(d.track) + " --cmd " + shell_quote(d.cmd) + " --fx " + shell_quote(d.fx);
}
inline std::string device_options(const dsp::BuiltinInfo& info) { return device_options(device_parts(info)); }

// Screenshot runs picturing `shots` `runs` at a time: shot i goes to run i % runs, the run's
// first on its command line (`lead`, then the shot's options), the others as its later
// pictures (TEMBRIX_SHOT_STEPS, a file under `dir`), each starting from the project the lead
// made. `env` goes to every run.
std::vector<ShotRun> device_step_runs(const std::filesystem::path& dir,
                                      const std::vector<DeviceOptions>& shots, std::size_t runs,
                                      const std::string& lead, const std::string& env);
// Where shot i of device_step_runs is written.
std::filesystem::path device_step_picture(const std::filesystem::path& dir, std::size_t i, std::size_t runs);

// The pictures in a run's standard output, in order, with each one's panel rectangle: the last
// one printed before its "wrote <file>" line, none when none came since the picture before.
struct ShotPicture {
  std::string file;
  std::optional<Rect> rect;
};
std::vector<ShotPicture> shot_pictures(const std::string& out);

}  // namespace test_support
