#pragma once
// The plugin helper role of the tembrix executable: "--tembrix-plugin-host 3 4" hosts one
// plugin for the program that started it, with descriptor 3 its end of the control socket
// and descriptor 4 the shared audio block; "--tembrix-scan-one VST3 <file> <result>" scans
// one plugin file.

#include <atomic>
#include <optional>

namespace host::isolate::helper {

// Called first thing in main. When the arguments name a helper role it runs and the process
// ends with its status through _exit (it never returns); none otherwise.
std::optional<int> run_plugin_helper_if_requested(int argc, char** argv);

// Set by run_plugin_helper_if_requested, whatever the command line: this executable can serve as its
// own plugin helper.
inline std::atomic<bool> HELPER_MODE_READY{false};

}  // namespace host::isolate::helper
