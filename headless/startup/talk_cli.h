#pragma once
// The command-line checks of voice input. --talk-file: each recording is recognised whole and
// as a stream fed at its own pace, and what was heard is printed with the request made of it;
// it runs before the engine exists. --talk-live: the default input is listened to for a time
// with partial texts and levels printed, then the final text and the engine's audio streams.
// Main thread.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Engine;
}
namespace speech {
class Source;
}

namespace app::main {

// 0 when every file was recognised, 1 when one failed, 2 when recognition cannot run here.
int cli_talk_file(const std::vector<std::string>& paths);

// Listens to `source` for `seconds` (finite, not negative), printing to `out`; 0 after a
// completed run, 1 when listening could not start.
int cli_talk_live(engine::Engine& engine, double seconds, std::unique_ptr<speech::Source> source,
                  std::FILE* out = stdout);
// The live check as the command line runs it: an engine with the plugin hosts and a silent
// output, the default input; 2 when the seconds are not a finite number of 0 or more.
int run_talk_live(double seconds);

}  // namespace app::main
