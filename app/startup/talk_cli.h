#pragma once
// The command-line check of voice input (--talk-file): each recording is recognised whole and
// as a stream fed at its own pace, and what was heard is printed with the request made of it.
// Runs before the engine exists; main thread.

#include <string>
#include <vector>

namespace app::main {

// 0 when every file was recognised, 1 when one failed, 2 when recognition cannot run here.
int cli_talk_file(const std::vector<std::string>& paths);

}  // namespace app::main
