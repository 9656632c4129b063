// The tembrix executable. Until the application window exists the application role runs
// headless: see app/startup.h.
#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/startup.h"
#include "host/isolate/helper.h"

int main(int argc, char** argv) {
  // A plugin or scan helper started by the program itself runs its role and nothing else.
  if (auto helper = host::isolate::helper::run_helper_if_requested(argc, argv)) return *helper;
  std::vector<std::string> args(argv + 1, argv + argc);
  app::main::Parsed parsed = app::main::parse_options(args, stderr);
  if (parsed.help) {
    std::printf("%s\n", app::main::k_usage);
    return 0;
  }
  return app::main::run(parsed.options);
}
