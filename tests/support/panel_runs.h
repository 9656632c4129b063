#pragma once
// Command-line options of the program's window runs that put one built-in device on the demo
// song and select it in the inspector (for the panel tests and the panel benchmark).

#include <string>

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
inline std::string device_options(const dsp::BuiltinInfo& info) {
  const DeviceOptions d = device_parts(info);
  return "--track " + shell_quote(d.track) + " --cmd " + shell_quote(d.cmd) + " --fx " + shell_quote(d.fx);
}

}  // namespace test_support
